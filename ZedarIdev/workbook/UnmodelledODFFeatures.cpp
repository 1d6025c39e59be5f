/*
 * Turns the flags that are set into texts by walking a fixed table of flag and text pairs.
 */
#include "ZedarIdev/workbook/UnmodelledODFFeatures.h"

#include <utility>

namespace zedaridev {

std::vector<std::string> UnmodelledODFFeatures::descriptions() const {
    // Table order decides result order: a raw value of 10 (2 + 8) gives the DDE text, then the
    // linked range text.
    static constexpr std::pair<std::int64_t, const char *> texts[] = {
        {trackedChanges, "tracked changes (a document's revision history)"},
        {ddeLinks, "DDE links (values fed by another running application)"},
        {linkedSheets, "a sheet linked from another document"},
        {linkedRanges, "a range linked from another document"},
    };
    std::vector<std::string> result;
    for (const auto &[member, text] : texts)
        if (contains(member))
            result.emplace_back(text);
    return result;
}

} // namespace zedaridev
