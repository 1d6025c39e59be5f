/*
 * Shortens a dotted version text by consuming it from the front, one piece per pass.
 */
#include "ZedarIdev/support/CorvaneInfo.h"

namespace zedaridev::CorvaneInfo {

std::string shortVersionOf(std::string_view fullVersion) {
    std::string result;
    int pieces = 0;
    while (!fullVersion.empty() && pieces < 2) {
        const std::size_t dot = fullVersion.find('.');
        const std::string_view piece = fullVersion.substr(0, dot);
        // With no dot left, the view must be emptied: npos + 1 wraps to 0, so "7" would become
        // "7.7".
        fullVersion =
            dot == std::string_view::npos ? std::string_view() : fullVersion.substr(dot + 1);
        // Skipped before it is counted, so "2..1" still gives "2.1".
        if (piece.empty())
            continue;
        if (pieces++ > 0)
            result += '.';
        result += piece;
    }
    return result;
}

std::string shortVersion() {
    return shortVersionOf(version);
}

} // namespace zedaridev::CorvaneInfo
