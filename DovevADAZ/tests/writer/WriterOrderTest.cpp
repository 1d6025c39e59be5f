/*
 * Pins down the orders the writer relies on by passing small unsorted inputs to its comparison and
 * sorting functions and comparing whole results. Table-driven cases name themselves through
 * SCOPED_TRACE, so a failure inside a loop shows which row broke. Several inputs hold equal keys,
 * because keeping their input order is part of what is checked.
 */
#include "DovevADAZ/writer/WriterOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

TEST(TextOrder, ComparesComposedScalarValues) {
    struct Case {
        std::string_view name;
        std::string a;
        std::string b;
        bool aFirst;
        bool bFirst;
    };
    // Two rows rule out simpler comparisons. By raw bytes, decomposed e-acute starts with 0x65 and
    // would precede "f" (0x66), but composed it is U+00E9 and follows. By UTF-16 units, U+10000
    // starts with 0xD800 and would precede U+FFFF.
    const std::vector<Case> cases = {
        {"upper case before lower case", "Z", "a", true, false},
        {"colon before letters", ":", "A", true, false},
        {"proper prefix first", "ab", "abc", true, false},
        {"equal texts", "same", "same", false, false},
        {"precomposed and decomposed e-acute are equal", "\xC3\xA9", "e\xCC\x81", false, false},
        {"decomposed e-acute after plain f", "f", "e\xCC\x81", true, false},
        {"U+FFFF before U+10000", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", true, false},
        {"ASCII before any non-ASCII", "z", "\xC3\xA0", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textPrecedes(c.a, c.b), c.aFirst);
        // The swapped call tells equal from greater: equal texts must give false both ways.
        EXPECT_EQ(textPrecedes(c.b, c.a), c.bFirst);
    }
}

TEST(TextOrder, SortedTextsIsStableForEquivalentTexts) {
    // The two spellings of e-acute compare equal, so the decomposed one stays first, as in the
    // input.
    const std::vector<std::string> sorted = sortedTexts({"e\xCC\x81", "b", "\xC3\xA9", "B", "a"});
    EXPECT_EQ(sorted, (std::vector<std::string>{"B", "a", "b", "e\xCC\x81", "\xC3\xA9"}));
    EXPECT_TRUE(sortedTexts({}).empty());
}

TEST(AttributeOrder, SortsNamespacesFirst) {
    struct Case {
        std::string_view name;
        std::vector<std::string> input;
        std::vector<std::string> sorted;
    };
    const std::vector<Case> cases = {
        {"declarations then the rest",
         {"r:id", "xmlns:r", "xmlns", "xmlns:mc"},
         {"xmlns", "xmlns:mc", "xmlns:r", "r:id"}},
        {"bare prefix declaration first among declarations",
         {"xmlns:a", "xmlns:", "xmlns"},
         {"xmlns", "xmlns:", "xmlns:a"}},
        {"look-alikes rank with ordinary names",
         {"xmlnsx", "Xmlns", "mc:Ignorable", "xmlns:x14ac", "a"},
         {"xmlns:x14ac", "Xmlns", "a", "mc:Ignorable", "xmlnsx"}},
        {"one name", {"ref"}, {"ref"}},
        {"no names", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names = c.input;
        sortAttributeNames(names);
        EXPECT_EQ(names, c.sorted);
    }
    // A name must not precede itself, or the comparison would be no strict weak ordering, which
    // standard sorting requires.
    EXPECT_FALSE(attributeNamePrecedes("xmlns", "xmlns"));
}

TEST(ChildOrder, ListsEndWithTheExtensionList) {
    // Fatal assertions, since the subscripts below would read out of bounds on a shorter list.
    ASSERT_EQ(workbookChildOrder().size(), 21U);
    ASSERT_EQ(worksheetChildOrder().size(), 39U);
    EXPECT_EQ(workbookChildOrder()[3], "AlternateContent");
    EXPECT_EQ(worksheetChildOrder()[35], "controls");
    EXPECT_EQ(worksheetChildOrder()[37], "tableParts");
    EXPECT_EQ(workbookChildOrder().back(), "extLst");
    EXPECT_EQ(worksheetChildOrder().back(), "extLst");
}

TEST(ItemOrder, CellsSortByRowThenColumn) {
    using zedaridev::CellRef;
    // Plain text order would put A2 before B1; the row decides first. The two B1 entries keep
    // their order, 2 then 3.
    std::vector<std::pair<std::string, int>> links = {{"A2", 1}, {"B1", 2}, {"B1", 3}, {"A1", 4}};
    sortByCellText(links);
    EXPECT_EQ(links, (std::vector<std::pair<std::string, int>>{
                         {"A1", 4}, {"B1", 2}, {"B1", 3}, {"A2", 1}}));

    std::vector<std::pair<CellRef, char>> notes = {{CellRef(2, 1), 'a'}, {CellRef(1, 2), 'b'}};
    sortByCell(notes);
    EXPECT_EQ(notes[0].second, 'b');
    EXPECT_EQ(notes[1].second, 'a');

    std::vector<zedaridev::FilterColumn> columns(3);
    columns[0].columnOffset = 4;
    columns[1].columnOffset = 0;
    columns[2].columnOffset = 2;
    sortFilterColumns(columns);
    EXPECT_EQ(columns[0].columnOffset, 0);
    EXPECT_EQ(columns[2].columnOffset, 4);

    EXPECT_EQ(sortedBreaks({10, 3, 7}), (std::vector<std::int64_t>{3, 7, 10}));
}

TEST(ItemOrder, PersonsSortByFirstTextAndSwap) {
    // Names go in first and come out second. The accented name sorts last because U+00C9 lies
    // above "Z".
    const auto persons = personsInOrder({{"Zoe", "{2}"}, {"Anna", "{9}"}, {"\xC3\x89mile", "{1}"}});
    EXPECT_EQ(persons, (std::vector<std::pair<std::string, std::string>>{
                           {"{9}", "Anna"}, {"{2}", "Zoe"}, {"{1}", "\xC3\x89mile"}}));
}

} // namespace
} // namespace dovevadaz
