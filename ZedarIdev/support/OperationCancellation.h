#pragma once

#include <exception>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace zedaridev {

/// Thrown when a cancellable library operation notices that its task was cancelled.
class OperationCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "the operation was cancelled"; }
};

/// Cooperative cancellation of long library operations.
///
/// Each thread has a current task context: the stop token of the task it works for and a flag
/// that says whether the task runs a cancellable library operation. `check()` throws only when
/// both hold, so a synchronous call made outside `run` is never cut short, even when its task
/// was cancelled. `ThreadPool` carries the submitting thread's context to the worker that runs
/// a job, so a check inside parallel work sees the caller's token and flag.
namespace OperationCancellation {

struct Context {
    std::stop_token token;
    bool cancellable = false;
};

/// The calling thread's context: no token and no flag unless a binding is active.
Context current() noexcept;

/// Makes `context` the calling thread's context until destroyed, then restores the previous one.
class Binding {
public:
    explicit Binding(Context context) noexcept;
    /// Binds a task token without the flag: checks stay silent until `run`.
    explicit Binding(std::stop_token token) noexcept
        : Binding(Context{std::move(token), false}) {}
    ~Binding();
    Binding(const Binding &) = delete;
    Binding &operator=(const Binding &) = delete;

private:
    Context m_previous;
};

/// Throws OperationCancelled when the current task was cancelled and the flag is set.
void check();

/// Runs `operation` with the flag set, after refusing at once (OperationCancelled, operation
/// not started) when the current task is already cancelled, whatever the flag says. The
/// operation's result or exception passes through.
template <typename Operation>
decltype(auto) run(Operation &&operation) {
    Context context = current();
    if (context.token.stop_requested())
        throw OperationCancelled();
    context.cancellable = true;
    Binding binding(std::move(context));
    return std::forward<Operation>(operation)();
}

/// Runs `operation` as a task with `token`, as `run` above.
template <typename Operation>
decltype(auto) run(std::stop_token token, Operation &&operation) {
    Binding task(std::move(token));
    return run(std::forward<Operation>(operation));
}

} // namespace OperationCancellation

} // namespace zedaridev
