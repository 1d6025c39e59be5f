#include "DovevADAZ/reader/SheetExtensions.h"

#include "DovevADAZ/reader/ExtensionFragment.h"
#include "DovevADAZ/reader/SparklineParser.h"
#include "DovevADAZ/reader/X14ConditionalParser.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <memory>
#include <set>

namespace dovevadaz {

namespace {

const zedaridev::XMLFragment *firstExtensionListHolding(const zedaridev::Sheet &sheet,
                                                        std::string_view marker) {
    for (const zedaridev::XMLFragment &fragment : sheet.preserved->fragments)
        if (fragment.element == "extLst" && fragment.xml.find(marker) != std::string::npos)
            return &fragment;
    return nullptr;
}

// Parses the wrapped fragment; false when it does not parse. Only a cancellation passes.
bool parseExtensionList(const zedaridev::XMLFragment &fragment, zedaridev::SAXHandler &parser) {
    try {
        zedaridev::SAXDriver::parseData(wrapExtensionFragment(fragment.xml), "extLst", parser);
        return true;
    } catch (const zedaridev::OperationCancelled &) {
        throw;
    } catch (...) {
        return false;
    }
}

} // namespace

namespace {

// The sheet's 2010 records; null when it has none or its list does not parse.
std::unique_ptr<X14ConditionalParser> parsedConditionalExtensions(const zedaridev::Sheet &sheet) {
    const zedaridev::XMLFragment *fragment =
        firstExtensionListHolding(sheet, worksheetExtensions::conditionalFormatsURI);
    if (!fragment)
        return nullptr;
    auto parser = std::make_unique<X14ConditionalParser>();
    if (!parseExtensionList(*fragment, *parser))
        return nullptr;
    return parser;
}

// Calls `visit` with each rule of the sheet that names a record read, and the record.
template <typename Rules, typename Visit>
void forEachLinkedRule(Rules &formats, const X14ConditionalParser &parser, Visit &&visit) {
    const auto &byID = parser.byID();
    if (byID.empty())
        return;
    for (auto &format : formats)
        for (auto &rule : format.rules)
            if (rule.extensionID)
                if (const auto it = byID.find(*rule.extensionID); it != byID.end())
                    visit(rule, *it);
}

} // namespace

std::int64_t uncarriedConditionalExtensions(const zedaridev::Sheet &sheet) {
    const std::unique_ptr<X14ConditionalParser> parser = parsedConditionalExtensions(sheet);
    if (!parser)
        return 0;
    std::set<std::string_view> matched;
    forEachLinkedRule(*sheet.conditionalFormatting, *parser,
                      [&](const auto &, const auto &record) { matched.insert(record.first); });
    return static_cast<std::int64_t>(parser->byID().size() - matched.size()) + parser->unmodelled();
}

void readConditionalFormatExtensions(zedaridev::Sheet &sheet) {
    const std::unique_ptr<X14ConditionalParser> parser = parsedConditionalExtensions(sheet);
    if (!parser)
        return;
    std::set<std::string_view> matched;
    if (!parser->byID().empty() && !sheet.conditionalFormatting->empty())
        forEachLinkedRule(sheet.conditionalFormatting.write(), *parser,
                          [&](zedaridev::ConditionalFormattingRule &rule, const auto &record) {
                              X14ConditionalParts::merge(record.second, rule);
                              matched.insert(record.first);
                          });
    sheet.preserved.write().unmatchedConditionalExtensions =
        static_cast<std::int64_t>(parser->byID().size() - matched.size()) + parser->unmodelled();
}

void readSheetSparklines(zedaridev::Sheet &sheet) {
    const zedaridev::XMLFragment *fragment = firstExtensionListHolding(sheet, "sparklineGroups");
    if (!fragment)
        return;
    SparklineParser parser;
    if (!parseExtensionList(*fragment, parser))
        return;
    std::vector<zedaridev::SparklineGroup> groups = parser.takeGroups();
    sheet.preserved.write().sparklines = groups;
    sheet.sparklines.write() = std::move(groups);
}

void attachConditionalFormatExtensions(const SheetReadContext &,
                                       const SheetReadContext::SheetPart &, zedaridev::Sheet &sheet,
                                       SheetReadContext::Result &) {
    readConditionalFormatExtensions(sheet);
}

void attachSparklines(const SheetReadContext &, const SheetReadContext::SheetPart &,
                      zedaridev::Sheet &sheet, SheetReadContext::Result &) {
    readSheetSparklines(sheet);
}

} // namespace dovevadaz
