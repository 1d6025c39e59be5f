#include "Tavelle/app/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tavelle {

namespace {

/// The pipe's write end, read by the handler: a lock-free atomic is safe to read there.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void writeSignalNumber(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal the main thread has yet to read: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe.load(), &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int signal)> received)
    : m_received(std::move(received)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without a pipe the default handlers stay: the program ends as it always did
    // A second one at the same time (two applications in one test process) leaves the signals
    // to the first.
    int none = -1;
    if (!signalPipe.compare_exchange_strong(none, ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        unsigned char number = 0;
        while (::read(m_readEnd, &number, 1) == 1)
            m_received(number);
    });
    for (std::size_t index = 0; index < handled.size(); ++index) {
        struct sigaction action {};
        action.sa_handler = &writeSignalNumber;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(handled[index], &action, &m_previous[index]);
    }
}

TerminationSignals::~TerminationSignals() {
    if (m_readEnd < 0)
        return;
    for (std::size_t index = 0; index < handled.size(); ++index)
        ::sigaction(handled[index], &m_previous[index], nullptr);
    signalPipe.store(-1);
    m_notifier.reset();
    ::close(m_readEnd);
    ::close(m_writeEnd);
}

} // namespace tavelle
