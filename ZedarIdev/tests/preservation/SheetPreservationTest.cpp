/*
 * Checks the record kept for one sheet and the foreign sheet it may hold. The tests cover which
 * fields make a record non-empty, whether a change to a field shows in both equality and hash, and
 * how a foreign sheet is named in words. Most work through a table in which each row makes one
 * named change to a known starting value, so a failure points at the field concerned.
 */
#include "ZedarIdev/preservation/SheetPreservation.h"

#include "ZedarIdev/tests/support/ValueChanges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zedaridev {
namespace {

// A growing std::vector moves its elements only if the move cannot throw and otherwise copies them
// when it can, so losing this property would make lists of sheet records costly to extend.
static_assert(std::is_nothrow_move_constructible_v<SheetPreservation>);

// The smallest PNG header the picture model accepts: signature, IHDR, 2 x 1 pixels.
ByteBuffer tinyPNG() {
    return ByteBuffer(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                                0,    0,   0,   13,  'I',  'H',  'D',  'R',
                                                0,    0,   0,   2,   0,    0,    0,    1});
}

// Only the root name varies between callers. The body is fixed at <x/>, which the test with a body
// of the same bytes relies on.
ForeignSheet foreign(std::string root) {
    return {std::move(root), "urn:type", std::string(ForeignSheet::worksheetContentType),
            ByteBuffer::copyOf("<x/>")};
}

// Being empty does not mean holding no data: a record with images, charts, notes or paths still
// reports itself as empty.
TEST(SheetPreservation, EmptyOnlyWithoutFragmentsRelationshipsOrForeignSheet) {
    const SheetPreservation fresh;
    EXPECT_TRUE(fresh.isEmpty());
    // The optionals are joined into one condition, so a single one set by default is enough to
    // fail it.
    EXPECT_FALSE(fresh.partPath || fresh.relationshipId || fresh.sheetId
                 || fresh.pageSetupRelationshipId || fresh.drawingPath || fresh.foreignSheet);
    EXPECT_EQ(fresh.unmatchedConditionalExtensions, 0);
    EXPECT_FALSE(fresh.isUnread);

    struct Case {
        std::string_view name;
        std::function<void(SheetPreservation &)> change;
        bool staysEmpty;
    };
    // The rows marked true add real content or set several fields at once, and none of that may
    // alter the answer.
    const std::vector<Case> cases = {
        {"a fragment",
         [](auto &s) {
             s.fragments.push_back({"x", "<x/>"});
         },
         false},
        {"a relationship",
         [](auto &s) {
             s.relationships.push_back({"rId1", "t", "a.xml", {}});
         },
         false},
        {"a foreign sheet", [](auto &s) { s.foreignSheet = foreign("chartsheet"); }, false},
        {"images", [](auto &s) { s.images.emplace_back(tinyPNG()); }, true},
        {"charts", [](auto &s) { s.charts.emplace_back(Chart::Kind::pie()); }, true},
        {"comments", [](auto &s) { s.comments[CellRef(1, 1)] = CellNote("n", "a"); }, true},
        {"threads", [](auto &s) { s.threads[CellRef(2, 2)] = CommentThread("t", "a", {}); }, true},
        {"paths, attributes and the unread flag",
         [](auto &s) {
             s.partPath = "xl/worksheets/sheet1.xml";
             s.drawingPath = "xl/drawings/drawing1.xml";
             s.rootAttributes["xmlns"] = "urn:x";
             s.isUnread = true;
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for every row keeps an earlier change from making a later one look
        // non-empty.
        SheetPreservation record;
        c.change(record);
        EXPECT_EQ(record.isEmpty(), c.staysEmpty);
    }
}

TEST(SheetPreservation, ComparesAndHashesEveryField) {
    SheetPreservation base;
    // Two entries are needed here so that the row that swaps them produces a different order.
    base.drawingParts = {"xl/drawings/drawing1.xml", "xl/charts/chart1.xml"};
    using Change = testsupport::ValueChange<SheetPreservation>;
    // Only the row that changes nothing must stay equal. The order of drawingParts is part of the
    // value, so swapping its two entries has to show as a difference. A field added to the record
    // needs a row here as well.
    const std::vector<Change> changes = {
        {"nothing", [](auto &) {}, true},
        {"partPath", [](auto &s) { s.partPath = "xl/worksheets/sheet1.xml"; }},
        {"relationshipId", [](auto &s) { s.relationshipId = "rId1"; }},
        {"sheetId", [](auto &s) { s.sheetId = 1; }},
        {"fragments",
         [](auto &s) {
             s.fragments.push_back({"x", "<x/>"});
         }},
        {"relationships",
         [](auto &s) {
             s.relationships.push_back({"rId1", "t", "a", {}});
         }},
        {"rootAttributes", [](auto &s) { s.rootAttributes["a"] = "b"; }},
        {"pageSetupRelationshipId", [](auto &s) { s.pageSetupRelationshipId = "rId2"; }},
        {"comments", [](auto &s) { s.comments[CellRef(1, 1)] = CellNote("n", "a"); }},
        {"a note's size", [](auto &s) { s.comments[CellRef(1, 1)] = CellNote("n", "a", 10, 10); }},
        {"threads", [](auto &s) { s.threads[CellRef(1, 1)] = CommentThread("t", "a", {}); }},
        {"images", [](auto &s) { s.images.emplace_back(tinyPNG()); }},
        {"charts", [](auto &s) { s.charts.emplace_back(Chart::Kind::bar()); }},
        {"shapes", [](auto &s) { s.shapes.emplace_back(Shape::Geometry::ellipse()); }},
        {"sparklines",
         [](auto &s) {
             s.sparklines.emplace_back(SparklineGroup::Kind::line(), "A1:C1", CellRef(1, 4));
         }},
        {"unmatchedConditionalExtensions", [](auto &s) { s.unmatchedConditionalExtensions = 1; }},
        {"drawingPath", [](auto &s) { s.drawingPath = "xl/drawings/drawing1.xml"; }},
        {"drawingParts in another order",
         [](auto &s) { std::swap(s.drawingParts[0], s.drawingParts[1]); }},
        {"drawingUnmodelled", [](auto &s) { s.drawingUnmodelled.push_back("SmartArt"); }},
        {"foreignSheet", [](auto &s) { s.foreignSheet = foreign("chartsheet"); }},
        {"isUnread", [](auto &s) { s.isUnread = true; }},
    };
    testsupport::expectChangesCompareAndHash<SheetPreservation>(base, changes);

    // A fragment moved to the other list is a different record.
    SheetPreservation a;
    // Both records hold the single text p, but in different lists. A hash that ran the lists
    // together without marking where each one ends would give the same result for both.
    a.drawingParts = {"p"};
    SheetPreservation b;
    b.drawingUnmodelled = {"p"};
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<SheetPreservation>{}(a), std::hash<SheetPreservation>{}(b));
}

// Four known root names have a fixed wording; other names are quoted as they stand inside angle
// brackets.
TEST(ForeignSheet, KindPhrase) {
    struct Case {
        std::string_view root;
        std::string_view phrase;
    };
    // The match is exact: a capital letter or a trailing space is enough to miss the known
    // wording, and an empty root leaves the brackets empty.
    const std::vector<Case> cases = {
        {"worksheet", "an unread worksheet"},   {"chartsheet", "a chart sheet"},
        {"dialogsheet", "a dialog sheet"},      {"macrosheet", "a macro sheet"},
        {"sheet", "a <sheet> sheet"},           {"", "a <> sheet"},
        {"ChartSheet", "a <ChartSheet> sheet"}, {"chartsheet ", "a <chartsheet > sheet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(foreign(std::string(c.root)).kindPhrase(), c.phrase);
    }
}

TEST(ForeignSheet, ComparesAndHashesEveryField) {
    using Change = testsupport::ValueChange<ForeignSheet>;
    // The body is compared by its bytes, so a separately made buffer holding <x/> must equal the
    // starting one and hash the same, while <y/> must not.
    const std::vector<Change> changes = {
        {"nothing", [](auto &) {}, true},
        {"root", [](auto &f) { f.root = "dialogsheet"; }},
        {"relationshipType", [](auto &f) { f.relationshipType = "urn:other"; }},
        {"contentType", [](auto &f) { f.contentType = "application/xml"; }},
        {"body", [](auto &f) { f.body = ByteBuffer::copyOf("<y/>"); }},
        {"body with the same bytes", [](auto &f) { f.body = ByteBuffer::copyOf("<x/>"); }, true},
    };
    testsupport::expectChangesCompareAndHash<ForeignSheet>(foreign("chartsheet"), changes);
}

} // namespace
} // namespace zedaridev
