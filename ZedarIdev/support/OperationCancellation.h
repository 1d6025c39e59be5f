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

/// A token that reports a stop as soon as either of two tokens does, for as long as it lives.
class CombinedToken {
public:
    CombinedToken(const std::stop_token &first, const std::stop_token &second);
    CombinedToken(const CombinedToken &) = delete;
    CombinedToken &operator=(const CombinedToken &) = delete;

    std::stop_token token() const noexcept { return m_source.get_token(); }

private:
    struct Forward {
        std::stop_source *target;
        void operator()() const noexcept { target->request_stop(); }
    };

    // Declared first so that it outlives the callbacks that stop it.
    std::stop_source m_source;
    std::stop_callback<Forward> m_fromFirst;
    std::stop_callback<Forward> m_fromSecond;
};

/// Runs `operation` as a task with `token`, as `run` above. Inside another task the operation
/// stops when either task is cancelled: a nested run never shields its work from the outer task.
template <typename Operation>
decltype(auto) run(std::stop_token token, Operation &&operation) {
    const std::stop_token outer = current().token;
    if (!outer.stop_possible()) {
        Binding task(std::move(token));
        return run(std::forward<Operation>(operation));
    }
    const CombinedToken combined(outer, token);
    Binding task(combined.token());
    return run(std::forward<Operation>(operation));
}

} // namespace OperationCancellation

} // namespace zedaridev
