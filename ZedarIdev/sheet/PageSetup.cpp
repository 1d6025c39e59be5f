/*
 * Converts page orientations to and from the file's words, supplies the table of known paper sizes
 * and feeds a page setup's fields to a hasher.
 */
#include "ZedarIdev/sheet/PageSetup.h"

#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"

#include <array>

namespace zedaridev {

namespace {

constexpr std::array<std::string_view, 3> orientationTexts = {"default", "portrait", "landscape"};

} // namespace

std::optional<PageSetup::Orientation>
PageSetup::orientationFromString(std::string_view text) noexcept {
    return fromRawText<Orientation>(orientationTexts, text);
}

std::string_view toString(PageSetup::Orientation orientation) noexcept {
    return rawText(orientationTexts, orientation);
}

// The map is built on the first call and lives until the program ends, so callers may keep the
// reference. Look codes up with find(), since a code such as 2 has no entry.
const std::map<std::int64_t, std::pair<double, double>> &PageSetup::paperSizes() {
    static const std::map<std::int64_t, std::pair<double, double>> sizes = {
        {1, {21.59, 27.94}}, // Letter
        {5, {21.59, 35.56}}, // Legal
        {8, {29.7, 42.0}},   // A3
        {9, {21.0, 29.7}},   // A4
        {11, {14.8, 21.0}},  // A5
        {12, {25.0, 35.3}},  // B4
        {13, {17.6, 25.0}},  // B5
    };
    return sizes;
}

void PageSetup::hashInto(Hasher &hasher) const {
    feedFields(hasher, orientation, paperSize, fitToWidth, fitToHeight, scale, firstPageNumber,
               usesFirstPageNumber);
}

} // namespace zedaridev
