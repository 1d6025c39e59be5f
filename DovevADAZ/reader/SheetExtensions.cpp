/*
 * Brings what a sheet's kept extension lists hold into the sheet itself. A list is found by
 * searching the fragment texts for a marker, parsed into a `SheetExtensionRecords`, and then
 * applied: conditional records are merged into the rules that name their ids, and sparkline groups
 * are moved into the sheet. The overloads without a records argument do the parse themselves, so a
 * caller that needs both results should parse once and pass the records on, as
 * `attachSheetExtensions` does. Applying the sparklines empties that part of the records, while
 * the conditional part is only read.
 */
#include "DovevADAZ/reader/SheetExtensions.h"

#include "DovevADAZ/reader/ExtensionFragment.h"
#include "DovevADAZ/reader/SparklineParser.h"
#include "ZedarIdev/support/OperationCancellation.h"

#include <set>

namespace dovevadaz {

namespace {

// A plain text search, so nothing is parsed to choose the fragment, and the first match wins. The
// result points into the sheet's own fragments: use it before anything changes them. Null when no
// `extLst` fragment contains the marker.
const zedaridev::XMLFragment *firstExtensionListHolding(const zedaridev::Sheet &sheet,
                                                        std::string_view marker) {
    for (const zedaridev::XMLFragment &fragment : sheet.preserved->fragments)
        if (fragment.element == "extLst" && fragment.xml.find(marker) != std::string::npos)
            return &fragment;
    return nullptr;
}

// Parses the wrapped fragment; false when it does not parse. Only a cancellation passes.
bool parseExtensionList(const zedaridev::XMLFragment &fragment, zedaridev::SAXHandler &parser) {
    // The handler for cancellation has to stand before the catch-all, which would otherwise turn a
    // cancelled read into a list that does not parse. After false the reader may hold what came
    // before the fault, so callers leave its content unused.
    try {
        parseExtensionFragment(fragment.xml, "extLst", parser);
        return true;
    } catch (const zedaridev::OperationCancelled &) {
        throw;
    } catch (...) {
        return false;
    }
}

// Hands every event to two readers, so that one scan of a list serves both. Neither reader
// uses the driver, and neither fails the parse, so the one parse succeeds or fails for both
// as their own parses of the same text would.
class ExtensionListFanOut final : public zedaridev::SAXHandler {
public:
    ExtensionListFanOut(zedaridev::SAXHandler &first, zedaridev::SAXHandler &second)
        : m_first(first)
        , m_second(second) {}

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override {
        m_first.didStartElement(name, attributes);
        m_second.didStartElement(name, attributes);
    }
    void foundCharacters(std::string_view text) override {
        m_first.foundCharacters(text);
        m_second.foundCharacters(text);
    }
    void didEndElement(std::string_view name) override {
        m_first.didEndElement(name);
        m_second.didEndElement(name);
    }

private:
    // Borrowed: both readers must outlive the parse this object is handed to.
    zedaridev::SAXHandler &m_first;
    zedaridev::SAXHandler &m_second;
};

// Calls `visit` with each rule of the sheet that names a record read, and the record.
template <typename Rules, typename Visit>
void forEachLinkedRule(Rules &formats, const X14ConditionalParser &parser, Visit &&visit) {
    // Several rules may name one id, and `visit` then runs once for each of them with the same
    // record; callers that count records have to remove the repeats.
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

SheetExtensionRecords readSheetExtensionRecords(const zedaridev::Sheet &sheet) {
    SheetExtensionRecords records;
    const zedaridev::XMLFragment *conditional =
        firstExtensionListHolding(sheet, worksheetExtensions::conditionalFormatsURI);
    const zedaridev::XMLFragment *sparklines = firstExtensionListHolding(sheet, "sparklineGroups");
    // On the heap because the whole parser is handed over in the records, whose later readers look
    // up ids in it; of the sparkline parser only the groups are kept.
    auto conditionalParser = std::make_unique<X14ConditionalParser>();
    SparklineParser sparklineParser;
    // A list of many megabytes costs its scan: one list holding both is scanned once.
    if (conditional && conditional == sparklines) {
        ExtensionListFanOut both(*conditionalParser, sparklineParser);
        // One parse serves both here, so its failure leaves both parts absent. With two separate
        // lists below, a failure in one leaves the other's result in place.
        if (!parseExtensionList(*conditional, both))
            return records;
        records.conditional = std::move(conditionalParser);
        records.sparklines = sparklineParser.takeGroups();
        return records;
    }
    if (conditional && parseExtensionList(*conditional, *conditionalParser))
        records.conditional = std::move(conditionalParser);
    if (sparklines && parseExtensionList(*sparklines, sparklineParser))
        records.sparklines = sparklineParser.takeGroups();
    return records;
}

std::int64_t uncarriedConditionalExtensions(const zedaridev::Sheet &sheet,
                                            const SheetExtensionRecords &records) {
    if (!records.conditional)
        return 0;
    const X14ConditionalParser &parser = *records.conditional;
    // A set, so a record named by several rules counts once. With 3 records by id, two rules
    // naming the same one and 1 unmodelled record, the result is 3 - 1 + 1 = 3. The views point at
    // the parser's own keys, which outlive the set.
    std::set<std::string_view> matched;
    forEachLinkedRule(*sheet.conditionalFormatting, parser,
                      [&](const auto &, const auto &record) { matched.insert(record.first); });
    return static_cast<std::int64_t>(parser.byID().size() - matched.size()) + parser.unmodelled();
}

std::int64_t uncarriedConditionalExtensions(const zedaridev::Sheet &sheet) {
    return uncarriedConditionalExtensions(sheet, readSheetExtensionRecords(sheet));
}

void readConditionalFormatExtensions(zedaridev::Sheet &sheet,
                                     const SheetExtensionRecords &records) {
    if (!records.conditional)
        return;
    const X14ConditionalParser &parser = *records.conditional;
    std::set<std::string_view> matched;
    // Both checks come before `write()`, which may copy rules shared with another sheet; nothing
    // is copied when no record or no block exists to match.
    if (!parser.byID().empty() && !sheet.conditionalFormatting->empty())
        forEachLinkedRule(sheet.conditionalFormatting.write(), parser,
                          [&](zedaridev::ConditionalFormattingRule &rule, const auto &record) {
                              X14ConditionalParts::merge(record.second, rule);
                              matched.insert(record.first);
                          });
    const std::int64_t unmatched =
        static_cast<std::int64_t>(parser.byID().size() - matched.size()) + parser.unmodelled();
    // A write to a preservation record still shared with another sheet copies it, kept list
    // and all: write only a count that changes.
    if (sheet.preserved->unmatchedConditionalExtensions != unmatched)
        sheet.preserved.write().unmatchedConditionalExtensions = unmatched;
}

void readConditionalFormatExtensions(zedaridev::Sheet &sheet) {
    readConditionalFormatExtensions(sheet, readSheetExtensionRecords(sheet));
}

void readSheetSparklines(zedaridev::Sheet &sheet, SheetExtensionRecords &records) {
    if (!records.sparklines)
        return;
    // The preservation record gets a copy first and the sheet takes the original last; in the
    // other order the copy would be made from a moved-from vector. The reset marks the groups as
    // taken, so a second call with these records does nothing.
    std::vector<zedaridev::SparklineGroup> groups = std::move(*records.sparklines);
    records.sparklines.reset();
    sheet.preserved.write().sparklines = groups;
    sheet.sparklines.write() = std::move(groups);
}

void readSheetSparklines(zedaridev::Sheet &sheet) {
    SheetExtensionRecords records = readSheetExtensionRecords(sheet);
    readSheetSparklines(sheet, records);
}

void attachSheetExtensions(const SheetReadContext &, const SheetReadContext::SheetPart &,
                           zedaridev::Sheet &sheet, SheetReadContext::Result &result) {
    // Taken out of the result, so the parsed lists are released when this function returns.
    std::shared_ptr<SheetExtensionRecords> records = std::move(result.extensionRecords);
    result.extensionRecords.reset();
    if (!records)
        records = std::make_shared<SheetExtensionRecords>(readSheetExtensionRecords(sheet));
    readConditionalFormatExtensions(sheet, *records);
    readSheetSparklines(sheet, *records);
}

} // namespace dovevadaz
