/*
 * Turns a lent view into an owned buffer, and refuses ranges outside a source.
 */
#include "ZedarIdev/io/ByteSource.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/NumberText.h"

#include <vector>

namespace zedaridev {

ByteBuffer ByteSource::data(ByteRange range, std::string_view label) const {
    // The copy is made inside the callback because the view ends with it.
    return withBytes(
        range, [](std::span<const std::uint8_t> bytes) { return ByteBuffer::copyOf(bytes); },
        label);
}

void ByteSource::checkRange(ByteRange range, std::int64_t count, std::string_view label) {
    // Comparing without subtracting means extreme bounds cannot overflow; with count 10, 10..<10
    // passes and 8..<11 throws.
    if (range.lower >= 0 && range.lower <= range.upper && range.upper <= count)
        return;
    throw SheetError::corruptedContainer(
        std::string(label) + " lies outside the file (" + integerText(range.lower) + "..<"
        + integerText(range.upper) + " of " + integerText(count) + " bytes)");
}

} // namespace zedaridev
