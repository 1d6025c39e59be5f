/*
 * Serves ranges of a buffer held in memory. Both reads run checkRange before casting the bounds to
 * size_t, because the cast would turn a negative bound into a huge offset.
 */
#include "ZedarIdev/io/DataByteSource.h"

namespace zedaridev {

ByteBuffer DataByteSource::data(ByteRange range, std::string_view label) const {
    checkRange(range, count(), label);
    return m_data.slice(static_cast<std::size_t>(range.lower),
                        static_cast<std::size_t>(range.size()));
}

void DataByteSource::lend(ByteRange range, std::string_view label, BodyRef body) const {
    checkRange(range, count(), label);
    body(m_data.span().subspan(static_cast<std::size_t>(range.lower),
                               static_cast<std::size_t>(range.size())));
}

} // namespace zedaridev
