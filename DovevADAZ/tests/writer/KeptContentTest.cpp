/*
 * Checks the helpers that carry XML and relationships from a package that was read into one being
 * written: ordering child elements, rendering attributes and relationships, converting Strict
 * URIs, and dropping kept items that the writer replaces. The tests pass small literal lists to
 * free functions and compare the exact result. Written children render as bare tags while kept
 * ones carry an extra attribute, so one merged string shows both the order and the origin of its
 * pieces. The tests share only the small builder helpers and no state, so they can run in any
 * order.
 */
#include "DovevADAZ/writer/KeptContent.h"

#include "DovevADAZ/writer/WriterOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Relationship;
using zedaridev::XMLFragment;

/// Children whose text is their own name, so a merged text reads as the order.
std::vector<WrittenChild> written(std::initializer_list<const char *> names) {
    std::vector<WrittenChild> children;
    for (const char *name : names)
        children.push_back({name, std::string("<") + name + "/>"});
    return children;
}

// The kept attribute tells these fragments apart from written children of the same name. Without
// it, a merge that put them in the wrong list order could still produce the expected text.
std::vector<XMLFragment> kept(std::initializer_list<const char *> names) {
    std::vector<XMLFragment> fragments;
    for (const char *name : names)
        fragments.push_back({name, std::string("<") + name + " kept=\"1\"/>"});
    return fragments;
}

TEST(MergeChildElements, PlacesKeptChildrenInCanonicalOrder) {
    struct Case {
        std::string_view name;
        std::vector<WrittenChild> written;
        std::vector<XMLFragment> kept;
        std::vector<std::string> order;
        std::string merged;
    };
    // A child's rank is the position of its name in the order list, and a name missing from the
    // list goes after all listed ones. That is why foo follows extLst whether extLst was written
    // or kept. For the order a, b, a the last position counts: b ranks 1 and a ranks 2, so b comes
    // out first although a was written first. With an empty order no name is listed, all children
    // tie, and ties keep written before kept.
    const std::vector<Case> cases = {
        {"unlisted kept element follows the kept extLst before it",
         written({"sheetData", "mergeCells"}), kept({"sheetPr", "extLst", "foo"}),
         worksheetChildOrder(),
         "<sheetPr kept=\"1\"/><sheetData/><mergeCells/><extLst kept=\"1\"/><foo kept=\"1\"/>"},
        {"written extLst before an unlisted kept element", written({"extLst"}), kept({"foo"}),
         worksheetChildOrder(), "<extLst/><foo kept=\"1\"/>"},
        {"customSheetViews between autoFilter and mergeCells; phoneticPr after mergeCells",
         written({"autoFilter", "mergeCells", "conditionalFormatting"}),
         kept({"phoneticPr", "customSheetViews"}), worksheetChildOrder(),
         "<autoFilter/><customSheetViews kept=\"1\"/><mergeCells/><phoneticPr kept=\"1\"/>"
         "<conditionalFormatting/>"},
        {"workbook AlternateContent between workbookPr and workbookProtection",
         written({"workbookPr", "workbookProtection", "bookViews"}), kept({"AlternateContent"}),
         workbookChildOrder(),
         "<workbookPr/><AlternateContent kept=\"1\"/><workbookProtection/><bookViews/>"},
        {"equal ranks: written first, then kept, each in list order",
         written({"conditionalFormatting", "conditionalFormatting"}),
         {{"conditionalFormatting", "<k1/>"}, {"conditionalFormatting", "<k2/>"}},
         worksheetChildOrder(),
         "<conditionalFormatting/><conditionalFormatting/><k1/><k2/>"},
        {"a name listed twice takes its last position",
         written({"a", "b"}),
         {},
         {"a", "b", "a"},
         "<b/><a/>"},
        {"empty order keeps list order, written first",
         written({"y", "x"}),
         kept({"w"}),
         {},
         "<y/><x/><w kept=\"1\"/>"},
        {"nothing at all", {}, {}, worksheetChildOrder(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeChildElementsInOrder(c.written, c.kept, c.order), c.merged);
    }
}

// An AlternateContent wrapper says nothing about where its content belongs, so the merge ranks it
// by the local name of the first element inside its first Choice. The Fallback does not count:
// wrappedControls ranks as controls although its Fallback holds oleObjects.
TEST(MergeChildElements, KeptAlternateContentRanksByItsFirstChoice) {
    const std::string wrappedControls =
        "<mc:AlternateContent xmlns:mc=\"m\"><!-- c --><mc:Choice Requires=\"x14\">"
        "<controls><control r:id=\"rId3\"/></controls></mc:Choice>"
        "<mc:Fallback><oleObjects/></mc:Fallback></mc:AlternateContent>";
    // The quoted value contains a closing angle bracket, so a scan that ends the tag at the first
    // such character would stop inside the attribute. The x prefix must also be dropped before the
    // name can match an entry of the order list.
    const std::string wrappedObjects =
        "<mc:AlternateContent><mc:Choice Requires=\"a>b\"><x:oleObjects/></mc:Choice>"
        "</mc:AlternateContent>";
    const std::string emptyChoice = "<mc:AlternateContent><mc:Choice/></mc:AlternateContent>";

    EXPECT_EQ(alternateContentChoiceElement(wrappedControls), "controls");
    EXPECT_EQ(alternateContentChoiceElement(wrappedObjects), "oleObjects");
    // An empty Choice and a tag cut off before its end both give an empty name instead of an
    // error, so callers must expect an empty result.
    EXPECT_EQ(alternateContentChoiceElement(emptyChoice), "");
    EXPECT_EQ(alternateContentChoiceElement("<mc:AlternateContent"), "");

    // The list puts controls before oleObjects while the expected text has them the other way
    // round, which proves that rank decides and not list position. The fragment with the empty
    // Choice has no usable name, so it lands behind extLst like any unlisted element.
    const std::vector<XMLFragment> fragments = {{"AlternateContent", wrappedControls},
                                                {"AlternateContent", wrappedObjects},
                                                {"AlternateContent", emptyChoice}};
    const std::string merged = mergeChildElementsInOrder(
        written({"sheetData", "tableParts", "extLst"}), fragments, worksheetChildOrder());
    // Before, every wrapped control landed after the generated tableParts.
    EXPECT_EQ(merged, "<sheetData/>" + wrappedObjects + wrappedControls + "<tableParts/>"
                          + "<extLst/>" + emptyChoice);
}

// The ampersand in the target must be written as an entity or the part would not be well-formed
// XML. TargetMode appears only when the optional holds a value, as the second check shows with
// nullopt.
TEST(RelationshipXML, WritesAttributesInOrderEscaped) {
    EXPECT_EQ(
        relationshipXML({"rId1", "http://t/hyperlink", "https://x.test/?a=1&b=2", "External"}),
        "<Relationship Id=\"rId1\" Type=\"http://t/hyperlink\" "
        "Target=\"https://x.test/?a=1&amp;b=2\" TargetMode=\"External\"/>");
    EXPECT_EQ(relationshipElements({{"rId2", "t", "a.xml", std::nullopt}}),
              std::vector<std::string>{"<Relationship Id=\"rId2\" Type=\"t\" Target=\"a.xml\"/>"});
}

TEST(RelationshipTarget, IsRelativeOnlyInsideTheFolder) {
    struct Case {
        std::string_view path;
        std::string_view folder;
        std::string_view target;
    };
    // The folder matches only as a whole path segment followed by more path. So xlfoo/a.xml does
    // not count as inside xl, and neither does xl itself. Paths outside the folder get a leading
    // slash, which makes the target absolute from the package root.
    for (const Case &c : std::vector<Case>{
             {"xl/worksheets/sheet1.xml", "xl", "worksheets/sheet1.xml"},
             {"xlfoo/a.xml", "xl", "/xlfoo/a.xml"},
             {"docProps/app.xml", "xl", "/docProps/app.xml"},
             {"xl", "xl", "/xl"},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(relationshipTarget(c.path, c.folder), c.target);
    }
}

// Both lists define xmlns:r and the kept value replaces the writer's, while xmlns comes from the
// writer because nothing kept overrides it. Namespace declarations are moved ahead of mc:Ignorable
// even though that attribute came first in the kept list.
TEST(RootAttributesXML, KeptValuesWinAndNamespacesLead) {
    const std::vector<std::pair<std::string, std::string>> writer = {{"xmlns", "main"},
                                                                     {"xmlns:r", "rels"}};
    EXPECT_EQ(
        rootAttributesXML(
            {{"mc:Ignorable", "x14ac"}, {"xmlns:r", "kept&rels"}, {"xmlns:mc", "compat"}}, writer),
        " xmlns=\"main\" xmlns:mc=\"compat\" xmlns:r=\"kept&amp;rels\""
        " mc:Ignorable=\"x14ac\"");
    // Each attribute brings its own leading space, so the result can follow an element name
    // directly. No attributes therefore means an empty string, without a stray space.
    EXPECT_EQ(rootAttributesXML({}, {}), "");
}

// The writers write Transitional packages: Strict namespaces kept on a root, and Strict types
// kept on relationships, are written in their Transitional form. Before this, a rewritten
// Strict package declared the Strict namespace on its workbook, worksheets and styles beside
// Transitional relationship types, shared strings and tables.
TEST(TransitionalForm, ReplacesOnlyStrictNamespacesAndTypes) {
    const std::string strict = "http://purl.oclc.org/ooxml/";
    const std::string transitional = "http://schemas.openxmlformats.org/";
    struct Case {
        std::string uri;
        std::string expected;
    };
    // The relationships URI also converts when a further path segment follows, as with theme, but
    // not when the name merely continues, as with relationshipsX. Strict drawingml/main is not
    // among the converted URIs and passes through. Input that is already Transitional stays as it
    // is, so applying the conversion twice does no harm.
    const std::vector<Case> cases = {
        {strict + "spreadsheetml/main", transitional + "spreadsheetml/2006/main"},
        {strict + "officeDocument/relationships",
         transitional + "officeDocument/2006/relationships"},
        {strict + "officeDocument/relationships/theme",
         transitional + "officeDocument/2006/relationships/theme"},
        {strict + "officeDocument/relationshipsX", strict + "officeDocument/relationshipsX"},
        {strict + "drawingml/main", strict + "drawingml/main"},
        {transitional + "spreadsheetml/2006/main", transitional + "spreadsheetml/2006/main"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(transitionalForm(c.uri), c.expected) << c.uri;

    // The conversion also runs inside the XML writers, so callers can pass kept values as they
    // were read. The kept xmlns still wins over the writer's value, but in its converted form.
    EXPECT_EQ(rootAttributesXML({{"xmlns", strict + "spreadsheetml/main"},
                                 {"xmlns:r", strict + "officeDocument/relationships"},
                                 {"xmlns:x", strict + "drawingml/main"}},
                                {{"xmlns", "main"}}),
              " xmlns=\"" + transitional + "spreadsheetml/2006/main\" xmlns:r=\"" + transitional
                  + "officeDocument/2006/relationships\" xmlns:x=\"" + strict + "drawingml/main\"");
    EXPECT_EQ(relationshipXML({"rId1", strict + "officeDocument/relationships/theme",
                               "theme/theme1.xml", std::nullopt}),
              "<Relationship Id=\"rId1\" Type=\"" + transitional
                  + "officeDocument/2006/relationships/theme\" Target=\"theme/theme1.xml\"/>");
}

// The given type is only the ending of the full type URI, because the filters tested below
// recognise these relationships by how the type ends. The target is the same for all, since the
// tests using this helper compare ids alone.
Relationship relationship(std::string id, std::string type,
                          std::optional<std::string> mode = std::nullopt) {
    return {std::move(id), "http://t" + std::move(type), "x", std::move(mode)};
}

std::vector<std::string> ids(const std::vector<Relationship> &relationships) {
    std::vector<std::string> result;
    for (const Relationship &r : relationships)
        result.push_back(r.id);
    return result;
}

// The three filters return the relationships that stay, in their original order. Endings match
// exactly and with case: /drawings survives the drawing filter, and /Comments survives the comment
// filter.
TEST(KeptRelationshipFilters, RemoveOnlyWhatTheWriterReplaces) {
    const std::vector<Relationship> drawings = {
        relationship("A", "/image"), relationship("B", "/drawing"), relationship("C", "/drawings"),
        relationship("D", "/drawing")};
    EXPECT_EQ(ids(removeKeptDrawingRelationships(drawings)), (std::vector<std::string>{"A", "C"}));

    // Only the exact spelling External protects a metadata relationship, so B stays while C, with
    // a lower-case mode, is removed like an internal one. D stays because its trailing slash
    // changes the ending.
    const std::vector<Relationship> metadata = {
        relationship("A", "/sheetMetadata"), relationship("B", "/sheetMetadata", "External"),
        relationship("C", "/sheetMetadata", "external"), relationship("D", "/sheetMetadata/")};
    EXPECT_EQ(ids(removeKeptCellMetadataRelationships(metadata)),
              (std::vector<std::string>{"B", "D"}));

    // A vmlDrawing type alone does not tell comment shapes from header and footer pictures, so the
    // filter looks up the id in the legacyDrawing fragment. Here that names rId2, which goes
    // together with the comments and threaded comment relationships.
    const std::vector<Relationship> comments = {
        relationship("rId1", "/comments"),
        relationship("rId2", "/vmlDrawing"),
        relationship("rId3", "/vmlDrawing"),
        {"rId4", std::string(threadedCommentRelationshipType), "t.xml", std::nullopt},
        relationship("rId5", "/Comments"),
        relationship("rId6", "/hyperlink")};
    const std::vector<XMLFragment> fragments = {
        {"legacyDrawing", "<legacyDrawing r:id=\"rId2\"/>"},
        {"legacyDrawingHF", "<legacyDrawingHF r:id=\"rId3\"/>"}};
    // The header and footer drawing (rId3) stays; before, every "/vmlDrawing" went.
    EXPECT_EQ(ids(removeKeptCommentRelationships(comments, fragments)),
              (std::vector<std::string>{"rId3", "rId5", "rId6"}));
    // Without a legacyDrawing fragment nothing links a VML drawing to the comments, so rId2 and
    // rId3 both stay.
    EXPECT_EQ(ids(removeKeptCommentRelationships(comments, {})),
              (std::vector<std::string>{"rId2", "rId3", "rId5", "rId6"}));
}

// All fragments of the given name go, not just the first, and the comparison respects case, so
// Drawing outlives drawing. keptWorkbookChildren applies the same kind of removal to calcPr, and
// an empty list simply stays empty.
TEST(KeptFragmentFilters, RemoveByExactElementName) {
    const std::vector<XMLFragment> fragments =
        kept({"drawing", "autoFilter", "drawing", "Drawing"});
    EXPECT_EQ(removeKeptFragments(fragments, "drawing"), kept({"autoFilter", "Drawing"}));
    EXPECT_EQ(keptWorkbookChildren(kept({"calcPr", "extLst", "calcPr"})), kept({"extLst"}));
    EXPECT_TRUE(removeKeptFragments({}, "extLst").empty());
}

// The second argument lists cells that already have a note. Their fallback text is left out so
// that no cell ends up with two notes, and the remaining pairs keep their order.
TEST(ThreadFallbackNotes, KeepOnlyCellsWithoutANote) {
    using zedaridev::CellNote;
    using zedaridev::CellRef;
    const std::vector<std::pair<CellRef, CellNote>> fallback = {
        {CellRef(1, 1), CellNote("[Threaded comment] a", "tc=1")},
        {CellRef(2, 1), CellNote("[Threaded comment] b", "tc=2")},
        {CellRef(3, 1), CellNote("[Threaded comment] c", "tc=3")}};
    const auto notes = threadFallbackNotes(fallback, {CellRef(2, 1)});
    // This must be an ASSERT, because the next lines index the vector and would read past its end
    // if notes were missing.
    ASSERT_EQ(notes.size(), 2U);
    EXPECT_EQ(notes[0].first, CellRef(1, 1));
    EXPECT_EQ(notes[1].first, CellRef(3, 1));
}

} // namespace
} // namespace dovevadaz
