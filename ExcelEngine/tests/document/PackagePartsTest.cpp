/*
 * Checks how parts of a package are found, read and kept as parsed trees. The first group resolves
 * relationship targets to part paths and follows them through the reader, the picture lookups and
 * a save. The second locates the workbook, sheet and styles parts by their relationships,
 * including packages with unusual folders or broken sheet entries. The third covers the cache of
 * parsed parts: which parts enter it, how many it holds, and when a cached tree may be handed out.
 * Its tests read parts first to fill the cache, then store or replace them and look at the
 * entries.
 */
#include "ExcelEngine/document/PackageParts.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/PictureFixture.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using testsupport::openedDocument;
using testsupport::partOfSize;
using testsupport::workbookParts;
using zedaridev::ByteBuffer;

TEST(PackagePartPaths, ResolveAndRelationshipsPart) {
    // The source is the part that owns the relationship, and a relative target starts from the
    // folder of that part. An empty source stands for the package itself.
    struct Case {
        std::string_view target;
        std::string_view source;
        std::string_view resolved;
    };
    // From xl/drawings there are two folders to climb, so in "../../../../a.xml" the surplus steps
    // are ignored and the result is a.xml. Empty and "." segments drop out, and ".." from the
    // folder xl leaves an empty path.
    const Case cases[] = {
        {"worksheets/sheet1.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"},
        {"/xl/worksheets/sheet1.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"},
        {"../media/image1.png", "xl/drawings/drawing1.xml", "xl/media/image1.png"},
        {"../../../../a.xml", "xl/drawings/drawing1.xml", "a.xml"},
        {"./x/./y.xml", "xl/workbook.xml", "xl/x/y.xml"},
        {"a//b.xml", "workbook.xml", "a/b.xml"},
        {"xl/workbook.xml", "", "xl/workbook.xml"},
        {"..", "xl/workbook.xml", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " from " + std::string(c.source));
        EXPECT_EQ(resolvePartPath(c.target, c.source), c.resolved);
    }
    EXPECT_EQ(relsPartPath("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relsPartPath("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
    // A part at the root has its relationships in the root's _rels folder, as packages name it.
    EXPECT_EQ(relsPartPath("workbook.xml"), "_rels/workbook.xml.rels");
    // The empty path gives the relationships part of the package as a whole, in line with the
    // empty source above.
    EXPECT_EQ(relsPartPath(""), "_rels/.rels");
}

// Other programs spell a picture's target in several ways; the codec's reader, the document's
// picture lookups and the save after an edit must all find the same part. Before one resolver
// served them all, the reader took "/xl/./media//a.png" as written and lost the picture that the
// document's lookups found.
TEST(PackagePartPaths, PictureTargetSpellingsReachOnePart) {
    using namespace testsupport::pictures;
    // The five spellings mix absolute and relative targets, dot segments, a doubled slash and a
    // percent escape. They lead to two part names, as the expectation in the loop spells out.
    for (const std::string_view target :
         {"/xl/./media//a.png", "../media/./a.png", "../media/a.png", "../media/a%20b.png",
          "/xl/drawings/../media/a%20b.png"}) {
        SCOPED_TRACE(target);
        const std::string media = resolvePartPath(target, drawingPath);
        // The escape stays as written: "%20" is not turned into a space, so the part is expected
        // under the name xl/media/a%20b.png.
        EXPECT_EQ(media, target.find("%20") == std::string_view::npos ? "xl/media/a.png"
                                                                      : "xl/media/a%20b.png");
        testsupport::Parts parts = drawingWorkbook(twoCellAnchorText(pictureText("2", "rIdPNG")));
        // The step from the sheet to the drawing is spelled in an unusual way too, so both links
        // of the chain have to be resolved before the picture can be found.
        parts[sheetRelsPath] = relationshipsText(
            relationshipText("rIdD", drawingType, "/xl/./drawings//drawing1.xml"));
        parts[drawingRelsPath] = relationshipsText(relationshipText("rIdPNG", imageType, target));
        // With the fixture's own images gone, the bytes found below can come only from the part
        // that the target under test names.
        parts.erase("xl/media/image1.png");
        parts.erase("xl/media/image2.svg");
        parts[media] = pngBytes;

        ExcelDocument document = openedDocument(parts);
        // The reader's result is checked first, then the document's own picture lookup, since the
        // two could resolve the same target differently.
        ASSERT_EQ(document.workbook().sheets[0].images->size(), 1u);
        EXPECT_EQ(document.workbook().sheets[0].images->front().data().view(), pngBytes);
        const std::vector<SourcePicture> pictures = document.pictures(0);
        ASSERT_EQ(pictures.size(), 1u);
        // The image may be absent even when the picture is listed, so this has to hold before it
        // is dereferenced.
        ASSERT_TRUE(pictures[0].image);
        EXPECT_EQ(pictures[0].image->view(), pngBytes);

        // The edit touches a cell, not the picture. It makes the save write a changed package
        // instead of returning the source bytes, and the picture has to come through that.
        document.editCell(0, zedaridev::CellRef(1, 1), "edited");
        const ExcelDocument reread = ExcelDocument::open(document.save(), "edited.xlsx");
        ASSERT_EQ(reread.workbook().sheets[0].images->size(), 1u);
        EXPECT_EQ(reread.workbook().sheets[0].images->front().data().view(), pngBytes);
    }
}

// A file whose sheet names its drawing "/xl/./drawings//drawing1.xml" and whose drawing names
// its picture "../media/./image%201.png": the picture is read, and kept by a save after an edit.
TEST(PackagePartPaths, UncleanTargetsFileKeepsItsPicture) {
    ExcelDocument document = ExcelDocument::open(
        zedaridev::testsupport::testdataPath("document/picture-at-unclean-targets.xlsx"));
    ASSERT_EQ(document.workbook().sheets[0].images->size(), 1u);
    // The bytes are copied into a string because the document is edited before they are compared
    // again, and a view would depend on data that the document holds.
    const std::string bytes(document.workbook().sheets[0].images->front().data().view());
    EXPECT_EQ(detail::DocumentInternals::package(document)->read("xl/media/image%201.png").view(),
              bytes);
    document.editCell(0, zedaridev::CellRef(1, 1), "edited");
    const ExcelDocument reread = ExcelDocument::open(document.save(), "edited.xlsx");
    ASSERT_EQ(reread.workbook().sheets[0].images->size(), 1u);
    EXPECT_EQ(reread.workbook().sheets[0].images->front().data().view(), bytes);
}

TEST(PackagePartPaths, PieceLookups) {
    // The elements are picked to trip up loose matching: a relationship without a target, an
    // escaped "&", sheet ids 1 and 10, a prefixed tableColumn and the similar name tableColumns.
    const XMLPiece root =
        PreservingXML(ByteBuffer::copyOf(std::string_view(
                          R"(<r><Relationship Target="../a.xml"/><Relationship Id="x"/>)"
                          R"(<Relationship Target="/b&amp;c.xml"/>)"
                          R"(<definedName name="Print_Area" localSheetId="1"/>)"
                          R"(<definedName name="ALL"/><definedName name="x" localSheetId="10"/>)"
                          R"(<tableColumn name="Ä"/><t:tableColumn/><tableColumns/></r>)")))
            .root;
    // Gathers the elements of one name in a fresh vector, since collectElements adds to the vector
    // it is given.
    const auto collect = [&](std::string_view name) {
        std::vector<XMLPiece> found;
        root.collectElements(name, found);
        return found;
    };
    // Index 1 selects "xl/d/e.xml" as the source, so "../a.xml" becomes xl/a.xml; from "p.xml" it
    // would be a.xml. The relationship without a Target adds no entry, and "&amp;" is decoded
    // before the path is resolved.
    EXPECT_EQ(relationshipTargetPaths(collect("Relationship"), {"p.xml", "xl/d/e.xml"}, 1),
              (std::vector<std::string>{"xl/a.xml", "b&c.xml"}));
    // The id is compared as a whole, so 10 does not match 1. A name without localSheetId belongs
    // to the whole workbook and is left out.
    const std::vector<XMLPiece> local = definedNamesLocalToSheet(collect("definedName"), 1);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].attribute("name"), "Print_Area");
    std::vector<XMLPiece> everything;
    // Child 0 of the parsed root is the <r> element; its children are the pieces wanted here.
    for (std::size_t i = 0; i < root.child(0).childCount(); ++i)
        everything.push_back(root.child(0).child(i));
    // Both the plain and the prefixed tableColumn count, while tableColumns does not, so the match
    // is on the full name after the prefix.
    EXPECT_EQ(tableColumnPieces(everything).size(), 2u);
    // Lowercasing reaches beyond ASCII, as "Ä" becomes "ä". Pieces without a name attribute leave
    // no empty entry in the result.
    EXPECT_EQ(lowercasedNameAttributes(everything),
              (std::vector<std::string>{"print_area", "all", "x", "ä"}));
}

TEST(LocateWorkbookParts, FindsPartsThroughRelationships) {
    using dovevadaz::testsupport::relationshipsXML;
    using dovevadaz::testsupport::workbookXML;
    // The ids run against the sheet order: A uses rId2 and B uses rId1. The expected paths follow
    // the order of the sheets in the workbook, not that of the relationships.
    const std::string twoSheets = R"(<sheet name="A" sheetId="1" r:id="rId2"/>)"
                                  R"(<sheet name="B" sheetId="2" r:id="rId1"/>)";
    // The changes are laid over an ordinary package with two sheets, so a case lists only the
    // parts in which it differs.
    struct Case {
        std::string_view name;
        testsupport::Parts changes;
        WorkbookPartPaths expected;
    };
    // The package relationship leads to book/main.xml. From there A goes through rId2 to
    // sheets/a.xml, B climbs with "../sheets/b.xml" to sheets/b.xml, and "./s.xml" stays in the
    // folder as book/s.xml.
    testsupport::Parts moved = {
        {"_rels/.rels", relationshipsXML({{"rId1", "officeDocument", "/book/main.xml"}})},
        {"book/main.xml", workbookXML(twoSheets)},
        {"book/_rels/main.xml.rels", relationshipsXML({{"rId1", "worksheet", "../sheets/b.xml"},
                                                       {"rId2", "worksheet", "/sheets/a.xml"},
                                                       {"rId3", "styles", "./s.xml"}})},
        {"sheets/a.xml", dovevadaz::testsupport::worksheetXML("")},
        {"sheets/b.xml", dovevadaz::testsupport::worksheetXML("")},
        {"book/s.xml", "<styleSheet/>"},
    };
    // The two incomplete packages end differently. Without an office document relationship the
    // usual xl/workbook.xml is taken, but without a styles relationship the styles path stays
    // empty, even if a part might have the usual name.
    const Case cases[] = {
        {"usual package",
         {},
         {"xl/workbook.xml",
          {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"},
          "xl/styles.xml"}},
        {"no office document relationship",
         {{"_rels/.rels", relationshipsXML({{"rId1", "other", "x.xml"}})}},
         {"xl/workbook.xml",
          {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"},
          "xl/styles.xml"}},
        {"no styles relationship",
         {{"xl/_rels/workbook.xml.rels",
           relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                             {"rId2", "worksheet", "worksheets/sheet2.xml"}})}},
         {"xl/workbook.xml", {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}, {}}},
        {"absolute, climbing and dotted targets",
         moved,
         {"book/main.xml", {"sheets/a.xml", "sheets/b.xml"}, "book/s.xml"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The ordinary parts under xl remain in the package for the moved case as well, so a
        // lookup that went by the usual names would give the wrong paths there.
        testsupport::Parts parts = workbookParts({"", ""});
        for (const auto &[name, text] : c.changes)
            parts[name] = text;
        EXPECT_EQ(detail::DocumentInternals::locateWorkbookParts(openedDocument(parts)),
                  c.expected);
    }
}

TEST(LocateWorkbookParts, SheetWithoutUsableRelationship) {
    using dovevadaz::testsupport::relationshipsXML;
    using dovevadaz::testsupport::workbookXML;
    const ExcelDocument base = openedDocument(workbookParts({""}));
    struct Case {
        std::string_view name;
        std::string sheets;
        std::string relationships;
    };
    // The chain breaks at a different link in each case: the sheet has no id, the id has no
    // relationship, or the relationship has no target. All three must end in the same error.
    const Case cases[] = {
        {"no r:id", R"(<sheet name="A" sheetId="1"/>)",
         relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}})},
        {"r:id naming no relationship", R"(<sheet name="A" sheetId="1" r:id="rId9"/>)",
         relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}})},
        {"relationship without target", R"(<sheet name="A" sheetId="1" r:id="rId1"/>)",
         R"(<Relationships><Relationship Id="rId1" Type="t"/></Relationships>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The package is edited after opening, since the reader refuses such workbooks.
        ExcelDocument document = base;
        // Both parts are replaced straight in the package, so the document's model still describes
        // the valid workbook. The lookup has to read the package to notice the break.
        testsupport::Fields::package(document)->replace(
            "xl/workbook.xml", ByteBuffer::copyOf(std::string_view(workbookXML(c.sheets))));
        testsupport::Fields::package(document)->replace(
            "xl/_rels/workbook.xml.rels", ByteBuffer::copyOf(std::string_view(c.relationships)));
        EXPECT_EQ(excelErrorSentence(
                      [&] { (void)detail::DocumentInternals::locateWorkbookParts(document); },
                      ExcelError::Kind::invalidPackage),
                  "The sheet relationship is missing.");
    }
}

// A document with extra parts of the given sizes, named big1.xml, big2.xml, ...
ExcelDocument documentWithParts(const std::vector<std::size_t> &sizes) {
    // Numbers in the names start at 1 while the vector starts at 0, so sizes[0] belongs to
    // big1.xml.
    testsupport::Parts parts = workbookParts({""});
    for (std::size_t i = 0; i < sizes.size(); ++i)
        parts["big" + std::to_string(i + 1) + ".xml"] = partOfSize(sizes[i]);
    return openedDocument(parts);
}

TEST(ParsedPartsCache, CachesOnlyLargeParts) {
    // The two sizes lie on either side of the limit: 32,767 bytes is still too small for the
    // cache, and 32,768 is the smallest size that enters it.
    const ExcelDocument document = documentWithParts({32767, 32768});
    (void)detail::DocumentInternals::parsedPart(document, "big1.xml");
    (void)detail::DocumentInternals::parsedPart(document, "big2.xml");
    EXPECT_EQ(detail::DocumentInternals::parsedParts(document).paths(),
              (std::vector<std::string>{"big2.xml"}));

    // After a store, the 32,768-byte part is entered again under its new content and found by
    // the next read; a store of the 32,767-byte part is not entered.
    ExcelDocument copy = document;
    PackageEdit transaction(copy);
    PreservingXML small = transaction.parsedPart("big1.xml");
    transaction.storePart("big1.xml", small);
    PreservingXML large = transaction.parsedPart("big2.xml");
    // The child is a separate value, so setting the attribute on it does not reach the tree. It
    // has to be put back with setChild before the part is stored.
    XMLPiece root = large.root.child(0);
    root.setAttribute("k", "v");
    large.root.setChild(0, root);
    transaction.storePart("big2.xml", large);
    transaction.commit(PackageEdit::Model::patched);
    // The name appears twice because entries belong to a version of a part: the copy took over the
    // entry of the old content, and the store added one for the new content.
    EXPECT_EQ(detail::DocumentInternals::parsedParts(copy).paths(),
              (std::vector<std::string>{"big2.xml", "big2.xml"}));
    const PreservingXML reread = detail::DocumentInternals::parsedPart(copy, "big2.xml");
    // Comparing identity rather than text shows that the read returned the stored tree itself and
    // did not parse the part again.
    EXPECT_TRUE(reread.root.identity(large.root));
    // The original document's version is still its own.
    EXPECT_EQ(
        detail::DocumentInternals::parsedPart(document, "big2.xml").root.child(0).attribute("k"),
        std::nullopt);
}

TEST(ParsedPartsCache, KeepsSixNewestAndOneEntryPerContent) {
    // Seven parts, all above the size limit, are one more than the cache holds. Reading them in
    // order pushes out big1.xml, the oldest entry.
    ExcelDocument document = documentWithParts(std::vector<std::size_t>(7, 40000));
    for (int i = 1; i <= 7; ++i)
        (void)detail::DocumentInternals::parsedPart(document, "big" + std::to_string(i) + ".xml");
    EXPECT_EQ(detail::DocumentInternals::parsedParts(document).paths(),
              (std::vector<std::string>{"big2.xml", "big3.xml", "big4.xml", "big5.xml", "big6.xml",
                                        "big7.xml"}));
    // Storing an unchanged tree again replaces its entry rather than adding one; reading the
    // part again finds the stored tree.
    const PreservingXML tree = detail::DocumentInternals::parsedPart(document, "big4.xml");
    PackageEdit transaction(document);
    // The content is the same both times, so the number of entries stays at six. The entry does
    // move to the end, which makes big4.xml the newest and big2.xml the next to go.
    transaction.storePart("big4.xml", tree);
    transaction.storePart("big4.xml", tree);
    transaction.commit(PackageEdit::Model::patched);
    EXPECT_EQ(detail::DocumentInternals::parsedParts(document).paths(),
              (std::vector<std::string>{"big2.xml", "big3.xml", "big5.xml", "big6.xml", "big7.xml",
                                        "big4.xml"}));
    EXPECT_TRUE(
        detail::DocumentInternals::parsedPart(document, "big4.xml").root.identity(tree.root));
}

TEST(ParsedPartsCache, EditedCopyLeavesCachedTreeAlone) {
    // The size puts the part in the cache, so the second read below is served from there and would
    // show a change that had leaked into the cached tree.
    const ExcelDocument document = documentWithParts({50000});
    PreservingXML first = detail::DocumentInternals::parsedPart(document, "big1.xml");
    XMLPiece root = first.root.child(0);
    root.setAttribute("edited", "yes");
    // The edit is complete in the caller's own copy, attribute and all, but it is never stored.
    // The cached tree must therefore still give the text the part was made with.
    first.root.setChild(0, root);
    const PreservingXML second = detail::DocumentInternals::parsedPart(document, "big1.xml");
    EXPECT_EQ(second.root.child(0).attribute("edited"), std::nullopt);
    EXPECT_EQ(second.data().view(), partOfSize(50000));
}

// Two versions of a part with equal CRC-32 and size must never share a tree. Rather than
// search for a real collision, the lookup is given the second version with the first one's
// checksum: only the package entry, not the checksum, lets the cached tree out.
TEST(ParsedPartsCache, EqualChecksumsNeverShareATree) {
    const ExcelDocument document = documentWithParts({40000});
    const PreservingXML tree = detail::DocumentInternals::parsedPart(document, "big1.xml");
    // A version is taken from the package for a part that is known to exist, which is why the
    // result can be dereferenced at once.
    const PartVersion cached =
        *PartVersion::of(*detail::DocumentInternals::package(document), "big1.xml");

    ExcelDocument other = document;
    std::string changed = partOfSize(40000);
    // One character is overwritten and none is added, so the size stays at 40,000 while the
    // content differs.
    changed[5] = '\n';
    testsupport::Fields::package(other)->replace("big1.xml",
                                                 ByteBuffer::copyOf(std::string_view(changed)));
    PartVersion forged = *PartVersion::of(*detail::DocumentInternals::package(other), "big1.xml");
    // With the checksum copied and the size equal, the package entry is all that still tells the
    // two versions apart.
    forged.crc = cached.crc;
    EXPECT_EQ(forged.size, cached.size);
    EXPECT_FALSE(detail::DocumentInternals::parsedParts(other).lookup("big1.xml", forged));
    // The copy took the cache along with it, so the first version is still found there under its
    // own key. The miss just before is therefore due to the forged version and not to an empty
    // cache.
    EXPECT_TRUE(detail::DocumentInternals::parsedParts(other).lookup("big1.xml", cached));
    // An ordinary read of the replaced part has to parse the new text, although a tree for the
    // same path is still cached.
    EXPECT_EQ(detail::DocumentInternals::parsedPart(other, "big1.xml").data().view(), changed);
}

} // namespace
} // namespace excelengine
