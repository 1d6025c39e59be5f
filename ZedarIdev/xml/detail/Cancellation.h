#pragma once

namespace zedaridev::detail {

// SEAM(cancellation): the library-wide cancellation check is being built separately. The
// scanner already calls this at its check points (at most once per 65,536 bytes); once the
// shared check lands, this forwards to it. Until then nothing is cancelled.
inline void checkCancellation() {}

} // namespace zedaridev::detail
