#pragma once

#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tavelle {

/// Turns SIGTERM, SIGHUP and SIGINT (a shutdown, a logout or a closed terminal, Ctrl+C in the
/// terminal) into a call of `received` on the main thread, from its event loop. The handler
/// itself only writes the signal's number to a pipe, which is all a signal handler may safely
/// do. One at a time per process; the handlers it replaced come back when it is destroyed.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> received);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    static constexpr std::array<int, 3> handled{SIGTERM, SIGHUP, SIGINT};

private:
    std::function<void(int)> m_received;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::array<struct sigaction, handled.size()> m_previous{};
};

} // namespace tavelle
