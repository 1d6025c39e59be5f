/*
 * Pins down two structural predicates with small literal inputs. One parses a row element and asks
 * whether its children are only plain cells without content, with blank text between them. The
 * other searches package part names for a VBA project, whatever their letter case.
 */
#include "ExcelEngine/document/StructuralChecks.h"

#include "ExcelEngine/xml/PreservingXML.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;

// The row is taken as the root's first child, so a case's text has to begin with the row element.
bool rowPasses(std::string_view row) {
    const PreservingXML tree(ByteBuffer::copyOf(row));
    return rowChildrenAreShiftableCells(tree.root.child(0).children());
}

TEST(RowChildrenAreShiftableCells, OnlyEmptyCellsAndBlankText) {
    struct Case {
        std::string_view row;
        bool passes;
    };
    // The bytes C2 A0 are a UTF-8 no-break space, which counts as blank here. The reference &#110;
    // decodes to n, so that cell passes like the one with a plain t="n".
    const Case cases[] = {
        {R"(<row/>)", true},
        {"<row>\n  <c r=\"A1\" s=\"2\"/>\n  <c r=\"B1\" t=\"n\"><v> </v></c>\n</row>", true},
        {"<row><c r=\"A1\">\xC2\xA0<v/></c></row>", true},
        {R"(<row><x:c r="A1"/></row>)", true},
        {R"(<row><c r="A1"/><!-- note --></row>)", false},
        {R"(<row><c r="A1"/>text</row>)", false},
        {R"(<row><c r="A1"/><extLst/></row>)", false},
        {R"(<row><c r="A1"><v>0</v></c></row>)", false},
        {R"(<row><c r="A1"><f>1</f></c></row>)", false},
        {R"(<row><c r="A1"><is/></c></row>)", false},
        {R"(<row><c r="A1"><v t="x"/></c></row>)", false},
        {R"(<row><c r="A1" t="s"/></row>)", false},
        {R"(<row><c r="A1" t="&#110;"/></row>)", true},
        {R"(<row><c r="A1" cm="1"/></row>)", false},
        {R"(<row><c r="A1"><!----></c></row>)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(rowPasses(c.row), c.passes);
    }
}

TEST(HasVBAProjectPart, AnyCaseButWhole) {
    // A longer file name still matches, as the signature part shows, but a slash inside the name
    // breaks the match.
    EXPECT_FALSE(hasVBAProjectPart({}));
    EXPECT_TRUE(hasVBAProjectPart({"xl/workbook.xml", "xl/vbaProject.bin"}));
    EXPECT_TRUE(hasVBAProjectPart({"XL/VBAPROJECT.BIN"}));
    EXPECT_TRUE(hasVBAProjectPart({"xl/vbaProjectSignature.bin"}));
    EXPECT_FALSE(hasVBAProjectPart({"xl/vba/project.bin", "xl/workbook.xml"}));
}

} // namespace
} // namespace excelengine
