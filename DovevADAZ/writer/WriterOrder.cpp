/*
 * Puts names, texts, filter columns and page breaks into the fixed sequences the output uses,
 * whatever order they arrive in. Text order rests on one rule, bytes for ASCII and NFC forms
 * otherwise: textPrecedes applies it pair by pair, sortedTexts through keys computed up front, and
 * the two have to agree. The element orders are constant tables built on first use.
 */
#include "DovevADAZ/writer/WriterOrder.h"

#include "ZedarIdev/support/Unicode.h"

namespace dovevadaz {
namespace {

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
// ASCII. Empty text counts as ASCII.
bool isASCII(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool textPrecedes(std::string_view a, std::string_view b) {
    // UTF-8 byte order is scalar-value order, so only non-ASCII text needs composing first.
    if (isASCII(a) && isASCII(b))
        return a < b;
    // ASCII text is its own NFC form, so a mixed pair gets the same order as the byte shortcut
    // would imply. Without composing, an "e" followed by U+0301 would start with 0x65 and sort
    // before "f"; composed it starts with 0xC3 and sorts after.
    return zedaridev::nfcNormalized(a) < zedaridev::nfcNormalized(b);
}

int attributeRank(std::string_view name) noexcept {
    if (name == "xmlns")
        return 0;
    // The colon is part of the prefix, so a name like "xmlnsfoo" falls through to rank 2.
    if (name.starts_with("xmlns:"))
        return 1;
    return 2;
}

bool attributeNamePrecedes(std::string_view a, std::string_view b) {
    const int rankA = attributeRank(a);
    const int rankB = attributeRank(b);
    // Rank outweighs text, so "xmlns:r" comes before "a" although "x" sorts after "a".
    if (rankA != rankB)
        return rankA < rankB;
    return textPrecedes(a, b);
}

void sortAttributeNames(std::vector<std::string> &names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return attributeNamePrecedes(a, b);
    });
}

// SpreadsheetML defines the workbook's children as a sequence, so a new name belongs at its schema
// position, not at the end. Names are stored without a namespace prefix. The static is built once
// and the returned reference stays valid for later callers.
const std::vector<std::string> &workbookChildOrder() {
    static const std::vector<std::string> order = {
        "fileVersion",        "fileSharing",   "workbookPr",     "AlternateContent",
        "revisionPtr",        "workbookProtection", "bookViews", "sheets",
        "functionGroups",     "externalReferences", "definedNames", "calcPr",
        "oleSize",            "customWorkbookViews", "pivotCaches", "smartTagPr",
        "smartTagTypes",      "webPublishing", "fileRecoveryPr", "webPublishObjects",
        "extLst"};
    return order;
}

const std::vector<std::string> &worksheetChildOrder() {
    static const std::vector<std::string> order = {
        "sheetPr",         "dimension",        "sheetViews",      "sheetFormatPr",
        "cols",            "sheetData",        "sheetCalcPr",     "sheetProtection",
        "protectedRanges", "scenarios",        "autoFilter",      "sortState",
        "dataConsolidate", "customSheetViews", "mergeCells",      "phoneticPr",
        "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions",
        "pageMargins",     "pageSetup",        "headerFooter",    "rowBreaks",
        "colBreaks",       "customProperties", "cellWatches",     "ignoredErrors",
        "smartTags",       "drawing",          "legacyDrawing",   "legacyDrawingHF",
        "drawingHF",       "picture",          "oleObjects",      "controls",
        "webPublishItems", "tableParts",       "extLst"};
    return order;
}

// Returns the texts as they were given, not their composed forms, and keeps duplicates. For "b",
// "a" the keys are ("b", 0) and ("a", 1); sorting puts index 1 first, giving "a", "b".
std::vector<std::string> sortedTexts(std::vector<std::string> texts) {
    // Compose once per text rather than once per comparison.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        keys.emplace_back(isASCII(texts[i]) ? texts[i] : zedaridev::nfcNormalized(texts[i]), i);
    // Only the key is compared, so texts with equal NFC forms keep their input order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(texts.size());
    // Each index occurs once among the keys, so no text is moved from twice.
    for (const auto &key : keys)
        sorted.push_back(std::move(texts[key.second]));
    return sorted;
}

void sortFilterColumns(std::vector<zedaridev::FilterColumn> &columns) {
    std::stable_sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) {
        return a.columnOffset < b.columnOffset;
    });
}

// Equal integers cannot be told apart, so a plain sort is enough; duplicates stay.
std::vector<std::int64_t> sortedBreaks(std::vector<std::int64_t> positions) {
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::vector<std::pair<std::string, std::string>>
personsInOrder(const std::map<std::string, std::string> &persons) {
    std::vector<std::pair<std::string, std::string>> swapped;
    swapped.reserve(persons.size());
    // The lookup cannot throw, since the keys come from the same map. An entry "A" to "x" comes
    // out as ("x", "A"), so the result is ordered by its second member.
    for (const std::string &key : sortedKeys(persons))
        swapped.emplace_back(persons.at(key), key);
    return swapped;
}

} // namespace dovevadaz
