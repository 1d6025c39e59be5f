/*
 * Checks the table that gives each distinct cell text its index and then writes the shared strings
 * part. Values enter as seeds, which hold their positions, or through intern, which returns the
 * index of the first equal item or appends a new one. partXML then writes the items in index
 * order, registering fonts in the StyleRegistry as it goes, so the registry's fonts are complete
 * only after that call. The last test covers the separate question of whether a sheet needs such a
 * table at all.
 */
#include "DovevADAZ/writer/SharedStringTable.h"

#include "DovevADAZ/reader/SharedStringsParser.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "ZedarIdev/preservation/ForeignSheet.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellValue;
using zedaridev::Font;
using zedaridev::Hyperlink;
using zedaridev::PhoneticText;
using zedaridev::Sheet;
using zedaridev::TextRun;

// Ends with a space because the count attributes follow directly in every expected text.
const std::string sharedStringsStart =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ";

// The base text is the single character U+6F22, so the guide has one run, written as sb="0"
// eb="1". It carries no font, which gives fontId 0.
PhoneticText guide(std::string reading) {
    return PhoneticText::fromText(std::move(reading), "\u6F22", PhoneticText::Kind::hiragana,
                                  PhoneticText::Alignment::left, std::nullopt);
}

// Seeds are not merged, because cells already refer to them by position. "A" sits at 0 and 2, the
// size stays 3, and a lookup returns 0; the first new text, "C", takes 3.
TEST(SharedStringTable, SeedsKeepTheirPositionsAndLookupsFindTheFirst) {
    const std::vector<CellValue> seeds = {CellValue::text("A"), CellValue::text("B"),
                                          CellValue::text("A")};
    SharedStringTable table(seeds, {});
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.intern(CellValue::text("A")), 0);
    EXPECT_EQ(table.intern(CellValue::text("B")), 1);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.intern(CellValue::text("C")), 3);

    StyleRegistry registry;
    // Both counts are the number of items, here 4. Repeated intern calls for "A" and "B" do not
    // raise count.
    EXPECT_EQ(table.partXML(registry), sharedStringsStart
                                           + "count=\"4\" uniqueCount=\"4\"><si><t>A</t></si>"
                                             "<si><t>B</t></si><si><t>A</t></si>"
                                             "<si><t>C</t></si></sst>");
}

TEST(SharedStringTable, SeedPhoneticsApplyByPosition) {
    const std::vector<CellValue> seeds = {CellValue::text("x"), CellValue::text("x")};
    // The guides run parallel to the seeds: the first "x" has none and the second has one. A
    // lookup must match text and guide together, so the same text finds item 1 with the guide and
    // item 0 without it.
    const std::vector<std::optional<PhoneticText>> phonetics = {std::nullopt, guide("a")};
    SharedStringTable table(seeds, phonetics);
    EXPECT_EQ(table.phonetic(0), nullptr);
    ASSERT_NE(table.phonetic(1), nullptr);
    EXPECT_EQ(table.intern(CellValue::text("x"), guide("a")), 1);
    EXPECT_EQ(table.intern(CellValue::text("x")), 0);
}

// U+00E9 and "e" followed by U+0301 are the same text in two spellings, so both must find one
// item, whichever spelling came first.
TEST(SharedStringTable, ItemsAreEqualUpToCanonicalEquivalence) {
    SharedStringTable table;
    const CellValue composed = CellValue::text("caf\u00e9");
    const CellValue decomposed = CellValue::text("cafe\u0301");
    EXPECT_EQ(table.intern(decomposed), 0);
    EXPECT_EQ(table.intern(composed), 0);
    EXPECT_EQ(table.intern(decomposed), 0);
    // The first spelling is the one written.
    EXPECT_EQ(table.value(0), decomposed);

    // The rule holds inside runs too: both spellings of the run share item 1, leaving two items in
    // all.
    const std::vector<TextRun> runs = {{"e\u0301", std::nullopt, std::nullopt}};
    const std::vector<TextRun> composedRuns = {{"\u00e9", std::nullopt, std::nullopt}};
    EXPECT_EQ(table.intern(CellValue::richText(runs)), 1);
    EXPECT_EQ(table.intern(CellValue::richText(composedRuns)), 1);
    EXPECT_EQ(table.size(), 2u);
}

// Each value here differs from the others in just one or two respects, such as the split into
// runs, the font or the link. None may be merged, or a cell would come back with another cell's
// formatting or kind.
TEST(SharedStringTable, CaseGuideFontAndLinkSeparateItems) {
    SharedStringTable table;
    Font bold;
    bold.bold = true;
    const Hyperlink link{"https://example.com", std::nullopt, std::nullopt, false};
    const std::vector<CellValue> distinct = {
        CellValue::text("ab"),
        CellValue::richText({{"ab", std::nullopt, std::nullopt}}),
        CellValue::richText({{"a", std::nullopt, std::nullopt}, {"b", std::nullopt, std::nullopt}}),
        CellValue::richText({{"ab", bold, std::nullopt}}),
        CellValue::richText({{"ab", std::nullopt, link}}),
        CellValue::text("AB"),
        CellValue::integer(1),
        CellValue::error("#N/A"),
    };
    // Every value is new, so the index returned equals its position, 0 to 7.
    for (std::size_t i = 0; i < distinct.size(); ++i)
        EXPECT_EQ(table.intern(distinct[i]), static_cast<std::int64_t>(i)) << i;
    // The same text with two different guides makes two more items, 8 and 9, apart from the
    // unguided item 0.
    EXPECT_EQ(table.intern(CellValue::text("ab"), guide("a")), 8);
    EXPECT_EQ(table.intern(CellValue::text("ab"), guide("b")), 9);
    // Looks everything up again now that the guided twins exist: "ab" without a guide must still
    // give 0, not 8 or 9.
    for (std::size_t i = 0; i < distinct.size(); ++i)
        EXPECT_EQ(table.intern(distinct[i]), static_cast<std::int64_t>(i)) << i;
    EXPECT_EQ(table.intern(CellValue::text("ab"), guide("a")), 8);

    // Copies of one value, with and without a guide, are still two items.
    const CellValue shared = CellValue::text("shared");
    // The guided form goes in first this time, so a lookup that went by the value alone would
    // wrongly return 10 for the unguided one.
    EXPECT_EQ(table.intern(shared, guide("a")), 10);
    EXPECT_EQ(table.intern(shared), 11);
    EXPECT_EQ(table.intern(CellValue(shared), guide("a")), 10);
    EXPECT_EQ(table.intern(CellValue(shared)), 11);
}

TEST(SharedStringTable, IndexGrowsWithoutLosingItems) {
    SharedStringTable table;
    // Large enough that the lookup index has to grow many times while items are being added.
    constexpr int count = 20'000;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(table.intern(CellValue::text("item-" + std::to_string(i))), i);
    // The second pass runs backwards and must find each item where the first pass put it; a lost
    // entry would be appended again and return an index of 20,000 or more. ASSERT stops at the
    // first mismatch instead of reporting thousands.
    for (int i = count - 1; i >= 0; --i)
        ASSERT_EQ(table.intern(CellValue::text("item-" + std::to_string(i))), i);
    EXPECT_EQ(table.size(), static_cast<std::size_t>(count));
}

// A copy of an item's own value is found by its box alone; copies of other values, seeded
// duplicates among them, still go through the texts and find the first equal item.
TEST(SharedStringTable, CopiesFindTheFirstEqualItem) {
    const std::vector<CellValue> seeds = {CellValue::text("A"), CellValue::text("A"),
                                          CellValue::text("cafe\u0301")};
    SharedStringTable table(seeds, {});
    // seeds[1] is item 1's own value, yet the answer must be 0, since an equal item comes before
    // it.
    EXPECT_EQ(table.intern(CellValue(seeds[1])), 0);
    EXPECT_EQ(table.intern(CellValue(seeds[0])), 0);
    EXPECT_EQ(table.intern(CellValue(seeds[2])), 2);
    EXPECT_EQ(table.intern(CellValue::text("caf\u00e9")), 2);

    // Even positions hold plain text, odd ones a single unformatted run, and an error comes last,
    // so the 5,001 values cover the three kinds that the twin below can rebuild.
    std::vector<CellValue> values;
    for (int i = 0; i < 5'000; ++i)
        values.push_back(i % 2 == 0 ? CellValue::text("item-" + std::to_string(i))
                                    : CellValue::richText({{"run-" + std::to_string(i),
                                                            std::nullopt, std::nullopt}}));
    values.push_back(CellValue::error("#N/A"));
    // The three seeds hold 0 to 2, so values[0] gets 3 and the error at values[5000] gets 5003.
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(table.intern(values[i]), static_cast<std::int64_t>(i + 3));
    // Testing before decrementing lets the unsigned counter reach 0 without wrapping: the body
    // sees 5000 down to 0.
    for (std::size_t i = values.size(); i-- > 0;) {
        ASSERT_EQ(table.intern(CellValue(values[i])), static_cast<std::int64_t>(i + 3));
        // An equal value in a box of its own finds the same item.
        const CellValue &value = values[i];
        // Rebuilds the value from its text or runs, so nothing is shared with the original and
        // only the contents can lead to the item. textView serves both text and error, while rich
        // text is copied run by run.
        const CellValue twin = value.kind() == CellValue::Kind::text
                                   ? CellValue::text(std::string(value.textView()))
                               : value.kind() == CellValue::Kind::error
                                   ? CellValue::error(std::string(value.textView()))
                                   : CellValue::richText(std::vector<TextRun>(value.runs().begin(),
                                                                              value.runs().end()));
        ASSERT_EQ(table.intern(twin), static_cast<std::int64_t>(i + 3));
    }
    EXPECT_EQ(table.size(), values.size() + 3);
}

// Each case gets a table and registry of its own, so its item is the only one written and any font
// it uses is registered from the same starting point.
TEST(SharedStringTablePartXML, WritesEachItemForm) {
    struct Case {
        const char *label;
        CellValue value;
        std::string si;
    };
    // The parts left unset here produce no elements: the expected rPr holds only b, sz and rFont,
    // in that order.
    Font red("Arial", 9.0, true, false, std::nullopt, false, std::nullopt);
    // Whitespace decides the xml:space attribute, but escaping is separate: a carriage return
    // becomes &#13; without the attribute, and a line feed becomes &#10; with it. A value that is
    // not text still takes up an item, written with an empty t, so that later indexes stay right.
    const std::vector<Case> cases = {
        {"plain", CellValue::text("plain"), "<si><t>plain</t></si>"},
        {"escaped", CellValue::text("a & b < c"), "<si><t>a &amp; b &lt; c</t></si>"},
        {"leading space", CellValue::text(" x"), "<si><t xml:space=\"preserve\"> x</t></si>"},
        {"trailing space", CellValue::text("x "), "<si><t xml:space=\"preserve\">x </t></si>"},
        {"line feed", CellValue::text("a\nb"), "<si><t xml:space=\"preserve\">a&#10;b</t></si>"},
        {"tab", CellValue::text("a\tb"), "<si><t xml:space=\"preserve\">a&#9;b</t></si>"},
        {"ideographic space", CellValue::text("\u3000x"),
         "<si><t xml:space=\"preserve\">\u3000x</t></si>"},
        {"carriage return", CellValue::text("x\r"), "<si><t>x&#13;</t></si>"},
        {"no-break space", CellValue::text("\u00a0x"), "<si><t>\u00a0x</t></si>"},
        {"control characters",
         CellValue::text("a\x01"
                         "b\x1f"),
         "<si><t>a_x0001_b_x001f_</t></si>"},
        {"literal escape", CellValue::text("_x0041_"), "<si><t>_x0041_</t></si>"},
        {"rich text",
         CellValue::richText({{"Bold ", red, std::nullopt}, {"rest", std::nullopt, std::nullopt}}),
         "<si><r><rPr><b val=\"1\"/><sz val=\"9\"/><rFont val=\"Arial\"/></rPr>"
         "<t xml:space=\"preserve\">Bold </t></r><r><t>rest</t></r></si>"},
        {"rich text without runs", CellValue::richText({}), "<si></si>"},
        {"other case", CellValue::integer(7), "<si><t></t></si>"},
    };
    for (const Case &c : cases) {
        SharedStringTable table;
        table.intern(c.value);
        StyleRegistry registry;
        EXPECT_EQ(table.partXML(registry),
                  sharedStringsStart + "count=\"1\" uniqueCount=\"1\">" + c.si + "</sst>")
            << c.label;
    }
}

TEST(SharedStringTablePartXML, EmptyTableAndPhoneticContent) {
    StyleRegistry registry;
    // An empty table still writes a complete element with both counts at 0.
    EXPECT_EQ(SharedStringTable().partXML(registry),
              sharedStringsStart + "count=\"0\" uniqueCount=\"0\"></sst>");

    SharedStringTable table;
    // The guide's runs and properties follow the text itself, after the t of a plain item and
    // after the last r of a rich one.
    table.intern(CellValue::text("\u6F22"), guide("\u304B\u3093"));
    table.intern(CellValue::richText({{"\u6F22", std::nullopt, std::nullopt}}), guide("x"));
    table.intern(CellValue::integer(1), guide("y")); // seeds of other cases get no guide
    EXPECT_EQ(table.partXML(registry),
              sharedStringsStart
                  + "count=\"3\" uniqueCount=\"3\"><si><t>\u6F22</t><rPh sb=\"0\" eb=\"1\">"
                    "<t>\u304B\u3093</t></rPh><phoneticPr fontId=\"0\" type=\"hiragana\" "
                    "alignment=\"left\"/></si><si><r><t>\u6F22</t></r><rPh sb=\"0\" eb=\"1\">"
                    "<t>x</t></rPh><phoneticPr fontId=\"0\" type=\"hiragana\" "
                    "alignment=\"left\"/></si><si><t></t></si></sst>");
}

// Writes the values and reads them back with the reader, so the escaping is checked by its effect.
// The carriage return survives only because it is written as a character reference; an XML parser
// turns a raw one into a line feed.
TEST(SharedStringTablePartXML, ReadsBackThroughTheSharedStringsReader) {
    Font bold("Arial", 10.0, true, false, std::nullopt, false, std::nullopt);
    PhoneticText guideWithFont = guide("\u304B\u3093");
    guideWithFont.font = Font("MS PGothic", 6.0, false, false, std::nullopt, false, std::nullopt);
    const std::vector<CellValue> values = {
        CellValue::text(" lead and trail "),
        CellValue::text("line\nfeed\ttab\rreturn"),
        CellValue::text("\u3000ideographic\u3000"),
        CellValue::text("non-BMP \U0001F600 & <tags>"),
        CellValue::text(""),
        CellValue::richText({{"Bold ", bold, std::nullopt}, {"plain", std::nullopt, std::nullopt}}),
        CellValue::text("\u6F22"),
    };
    SharedStringTable table;
    // Stops one short: the last value is interned separately, with its guide. The values all
    // differ, so each item's index is its position in the vector.
    for (std::size_t i = 0; i + 1 < values.size(); ++i)
        table.intern(values[i]);
    table.intern(values.back(), guideWithFont);
    StyleRegistry registry;
    const std::string xml = table.partXML(registry);

    SharedStringsParser parser;
    // partXML returns the sst element alone, so the XML declaration is put in front here.
    zedaridev::SAXDriver::parseData(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + xml,
        "xl/sharedStrings.xml", parser);
    ASSERT_EQ(parser.strings().size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(parser.strings()[i], values[i]) << i;
    // The guide's font was registered while partXML ran, so the font list must be taken after that
    // call for the written fontId to resolve. The result has one entry per string, empty where
    // there is no guide.
    const auto phonetics = parser.phonetics(registry.fonts());
    ASSERT_EQ(phonetics.size(), values.size());
    EXPECT_EQ(phonetics.back(), guideWithFont);
    EXPECT_FALSE(phonetics.front().has_value());
}

// A formula counts only through its cached value: text makes the sheet need the table, a number
// does not. Errors are written in the cell itself and do not count.
TEST(SheetNeedsSharedStrings, CountsTextsAndCachedTexts) {
    struct Case {
        const char *label;
        CellValue value;
        bool needs;
    };
    const std::vector<Case> cases = {
        {"text", CellValue::text("a"), true},
        {"rich text", CellValue::richText({{"a", std::nullopt, std::nullopt}}), true},
        {"formula with cached text",
         CellValue::formula("A1&\"x\"", zedaridev::SheetFormat::xlsx, CellValue::text("x")), true},
        {"formula with cached number",
         CellValue::formula("1+1", zedaridev::SheetFormat::xlsx, CellValue::integer(2)), false},
        {"number", CellValue::integer(3), false},
        {"error", CellValue::error("#N/A"), false},
    };
    for (const Case &c : cases) {
        Sheet sheet("S");
        sheet.modifyPrimaryTable([&](zedaridev::Table &table) { table.setValue(c.value, 2, 2); });
        EXPECT_EQ(sheetNeedsSharedStrings(sheet), c.needs) << c.label;
        // Asks again about the same sheet once it holds a foreign sheet: the answer turns false
        // whatever its cells contain.
        sheet.preserved.write().foreignSheet = zedaridev::ForeignSheet{};
        EXPECT_FALSE(sheetNeedsSharedStrings(sheet)) << c.label << " in a kept part";
    }
    EXPECT_FALSE(sheetNeedsSharedStrings(Sheet("empty")));
}

} // namespace
} // namespace dovevadaz
