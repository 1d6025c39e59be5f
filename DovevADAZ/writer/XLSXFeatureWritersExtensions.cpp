// The extension-list records of `XLSXFeatureWriters`: thin forwards to the writers of the 2010
// conditional-format records and of sparkline groups.
#include "DovevADAZ/writer/SparklineXML.h"
#include "DovevADAZ/writer/X14ConditionalParts.h"
#include "DovevADAZ/writer/XLSXFeatureWriters.h"

namespace dovevadaz {

std::string
XLSXFeatureWriters::x14ConditionalRuleXML(const zedaridev::ConditionalFormattingRule &rule,
                                          std::string_view id) {
    return X14ConditionalParts::ruleXML(rule, id);
}

std::string XLSXFeatureWriters::x14ConditionalFormattingsExtXML(
    const std::vector<std::pair<std::string, std::vector<std::string>>> &items) {
    return X14ConditionalParts::extensionXML(items);
}

std::string
XLSXFeatureWriters::sparklineGroupsExtXML(const std::vector<zedaridev::SparklineGroup> &groups,
                                          std::string_view sheetName) {
    return sparklineExtensionXML(groups, sheetName);
}

} // namespace dovevadaz
