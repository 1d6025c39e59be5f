/*
 * Keeps one cancellation context per thread, which bindings replace and later restore and which
 * check() consults.
 */
#include "ZedarIdev/support/OperationCancellation.h"

namespace zedaridev::OperationCancellation {

namespace {

thread_local Context currentContext;

} // namespace

Context current() noexcept {
    return currentContext;
}

Binding::Binding(Context context) noexcept
    : m_previous(std::move(currentContext)) {
    currentContext = std::move(context);
}

Binding::~Binding() {
    currentContext = std::move(m_previous);
}

// If either token is already stopped, its callback runs inside this constructor, so the combined
// token starts out stopped.
CombinedToken::CombinedToken(const std::stop_token &first, const std::stop_token &second)
    : m_fromFirst(first, Forward{&m_source})
    , m_fromSecond(second, Forward{&m_source}) {}

void check() {
    if (currentContext.token.stop_requested() && currentContext.cancellable)
        throw OperationCancelled();
}

} // namespace zedaridev::OperationCancellation
