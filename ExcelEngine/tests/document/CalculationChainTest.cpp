/*
 * Exercises the steps that take a calculation chain out of a package and make the workbook ask for
 * a full recalculation. The first two tests run the XML helpers on literal strings through
 * `edited` and compare the exact output, so whitespace, quoting and attribute order count. The
 * last two drive the same removal through a `PackageEdit` on a whole document, where results are
 * read only after the commit, and compare part texts with the source or with freshly built
 * fixtures.
 */
#include "ExcelEngine/document/CalculationChain.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using testsupport::openedDocument;
using testsupport::workbookParts;
using zedaridev::ByteBuffer;

// `edit` applied to the first element `localName` of `xml`, and the written result.
std::string edited(std::string_view xml, std::string_view localName, const XMLPiece::Edit &edit) {
    PreservingXML tree(ByteBuffer::copyOf(xml));
    tree.root.editFirst(localName, edit);
    // The copy into a string is needed because the view refers to bytes that need not outlive
    // `tree`, which dies on return.
    return std::string(tree.data().view());
}

// Covers where a new calcPr goes and how an existing one is updated. It must land before the first
// element that has to follow it, or last when there is none; a self-closing workbook is opened to
// hold it, and the new element takes over the workbook's prefix.
TEST(EnsureCalcPr, PlacesAndMarksCalcPr) {
    struct Case {
        std::string_view name;
        std::string_view workbook;
        std::string_view expected;
    };
    // Each expected text is exact. In the second case the newline stays ahead of the new element,
    // which sits directly before the closing tag. In the last case the double space, `calcId` and
    // the self-closing form survive, `'0'` becomes `"1"` in place, and the missing `forceFullCalc`
    // is appended.
    const Case cases[] = {
        {"between definedNames and extLst",
         "<workbook><sheets/><definedNames/><extLst/></workbook>",
         R"(<workbook><sheets/><definedNames/><calcPr fullCalcOnLoad="1" forceFullCalc="1">)"
         "</calcPr><extLst/></workbook>"},
        {"last without followers", "<workbook><sheets/>\n</workbook>",
         R"(<workbook><sheets/>)"
         "\n"
         R"(<calcPr fullCalcOnLoad="1" forceFullCalc="1"></calcPr></workbook>)"},
        {"before the first follower of several",
         "<workbook><sheets/><fileRecoveryPr/><pivotCaches/></workbook>",
         R"(<workbook><sheets/><calcPr fullCalcOnLoad="1" forceFullCalc="1"></calcPr>)"
         "<fileRecoveryPr/><pivotCaches/></workbook>"},
        {"self-closing and prefixed", R"(<x:workbook xmlns:x="u"/>)",
         R"(<x:workbook xmlns:x="u"><x:calcPr fullCalcOnLoad="1" forceFullCalc="1">)"
         "</x:calcPr></x:workbook>"},
        {"existing calcPr keeps its attributes where they stand",
         R"(<workbook><calcPr  fullCalcOnLoad='0' calcId="191029"/><extLst/></workbook>)",
         R"(<workbook><calcPr  fullCalcOnLoad="1" calcId="191029" forceFullCalc="1"/>)"
         "<extLst/></workbook>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool found = false;
        EXPECT_EQ(edited(c.workbook, "workbook",
                         [&](XMLPiece &workbook) { found = ensureCalcPr(workbook); }),
                  c.expected);
        // True is expected both when calcPr was inserted and when it was already there.
        EXPECT_TRUE(found);
    }
}

TEST(CalcChainElements, DropsRelationshipsByTypeAndOverridesByExactName) {
    // Only the type decides: Id 1 goes despite its target `x.xml`, and Id 2 stays although it
    // points to `calcChain.xml`. The match is case-sensitive, so Id 3 stays, as does Id 4 without
    // a type. Id 5 goes because `&#x2F;` is decoded to a slash before comparing.
    EXPECT_EQ(edited(R"(<Relationships><Relationship Id="1" Type="t/calcChain" Target="x.xml"/>)"
                     R"(<Relationship Id="2" Type="t/worksheet" Target="calcChain.xml"/>)"
                     R"(<Relationship Id="3" Type="t/calcchain"/><Relationship Id="4"/>)"
                     R"(<Relationship Id="5" Type="t&#x2F;calcChain"/></Relationships>)",
                     "Relationships", dropCalcChainRelationships),
              R"(<Relationships><Relationship Id="2" Type="t/worksheet" Target="calcChain.xml"/>)"
              R"(<Relationship Id="3" Type="t/calcchain"/><Relationship Id="4"/></Relationships>)");
    // Leading slashes are ignored, whether none, one or two, and `&#67;` is decoded to `C`, so
    // four spellings of the name match. Case still matters, which keeps `/xl/calcChain.xml`. The
    // space between the removed elements is text of its own and remains.
    EXPECT_EQ(edited(R"(<Types><Default Extension="xml"/><Override PartName="/xl/CalcChain.xml"/>)"
                     R"( <Override PartName="//xl/CalcChain.xml"/><Override PartName="xl/Calc)"
                     R"(Chain.xml"/><Override PartName="/xl/calcChain.xml"/>)"
                     R"(<Override PartName="/xl/Calc&#67;hain.xml"/></Types>)",
                     "Types",
                     [](XMLPiece &types) {
                         removeContentTypeOverrides(types, {"xl/CalcChain.xml", "b.xml"});
                     }),
              R"(<Types><Default Extension="xml"/> <Override PartName="/xl/calcChain.xml"/>)"
              "</Types>");
}

TEST(RemoveCalculationChain, WithoutChainOnlyTheWorkbookChanges) {
    testsupport::Parts parts = workbookParts({""});
    const ExcelDocument source = openedDocument(parts);
    // The edit works on a copy so that `source` stays as the baseline for the comparisons after
    // the commit.
    ExcelDocument document = source;
    PackageEdit transaction(document);
    transaction.removeCalculationChain("xl/workbook.xml");
    transaction.commit(PackageEdit::Model::patched);
    for (const std::string &name : detail::DocumentInternals::package(source)->partNames()) {
        SCOPED_TRACE(name);
        if (name == "xl/workbook.xml")
            EXPECT_NE(
                testsupport::partText(document, name)
                    .find(R"(<calcPr fullCalcOnLoad="1" forceFullCalc="1"></calcPr></workbook>)"),
                std::string::npos);
        else
            EXPECT_EQ(testsupport::partText(document, name), testsupport::partText(source, name));
    }
    // The loop visits only the names in `source`, so a part added by the edit would show up only
    // here.
    EXPECT_EQ(detail::DocumentInternals::package(document)->partNames(),
              detail::DocumentInternals::package(source)->partNames());
}

TEST(RemoveCalculationChain, RemovesChainInAnyCaseWithItsRelationshipAndOverride) {
    using dovevadaz::testsupport::relationshipsXML;
    testsupport::Parts parts = workbookParts({""});
    parts["xl/CalcChain.xml"] = "<calcChain/>";
    // rId4 shares the chain's target but has another type, so it must outlive the removal; the
    // remaining ids are not renumbered.
    parts["xl/_rels/workbook.xml.rels"] =
        relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                          {"rId2", "calcChain", "CalcChain.xml"},
                          {"rId3", "styles", "styles.xml"},
                          {"rId4", "customXml", "CalcChain.xml"}});
    // A reference into the map, so the insertion below changes the part that `openedDocument`
    // receives.
    std::string &types = parts["[Content_Types].xml"];
    types.insert(types.find("</Types>"), R"(<Override PartName="/xl/CalcChain.xml" )"
                                         R"(ContentType="application/calc"/>)");
    ExcelDocument document = openedDocument(parts);
    PackageEdit transaction(document);
    transaction.removeCalculationChain("xl/workbook.xml");
    transaction.commit(PackageEdit::Model::patched);

    const std::vector<std::string> names =
        detail::DocumentInternals::package(document)->partNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "xl/CalcChain.xml"), 0);
    EXPECT_EQ(testsupport::partText(document, "xl/_rels/workbook.xml.rels"),
              relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                {"rId3", "styles", "styles.xml"},
                                {"rId4", "customXml", "CalcChain.xml"}}));
    // The inserted Override was the sole difference from the fixture, so equality shows that it
    // went without leaving anything behind.
    EXPECT_EQ(testsupport::partText(document, "[Content_Types].xml"),
              workbookParts({""})["[Content_Types].xml"]);
    EXPECT_NE(testsupport::partText(document, "xl/workbook.xml").find("forceFullCalc=\"1\""),
              std::string::npos);
    // The edited package still opens and saves.
    EXPECT_NO_THROW(
        ExcelDocument::initFromPackage(detail::DocumentInternals::package(document)->write()));
}

} // namespace
} // namespace excelengine
