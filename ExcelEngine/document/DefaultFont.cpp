/*
 * Replaces the font record behind the Normal cell style with one built from a given font. The XLSX
 * writer first turns that font into a complete styles part, and the record is taken from there. In
 * the document's own styles part the Normal style is followed to a position in the font list, and
 * the record there is merged with the generated one. The work is done on a transaction's working
 * copy and takes effect at the commit, after the font and sheet protection have been checked.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/GeneratedStyles.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace excelengine {

namespace {

// A missing attribute and one whose text is no integer both give none, so callers choose one
// fallback for the two cases.
std::optional<std::int64_t> fontIntegerAttribute(const XMLPiece &piece, std::string_view name) {
    const std::optional<std::string> text = piece.attribute(name);
    const std::optional<long long> value = text ? zedaridev::parseInteger(*text) : std::nullopt;
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

// The child indexes of the element children with that local name, in order.
std::vector<std::size_t> childIndexesNamed(const XMLPiece &parent, std::string_view name) {
    // Ids such as fontId count only elements of one name, while child indexes also count pieces
    // without a tag. With children text, font, text, font the result is {1, 3}, so fontId 1 means
    // child 3.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
        const XMLPiece child = parent.child(i);
        if (!child.tag().empty() && child.localName() == name)
            found.push_back(i);
    }
    return found;
}

// The font element the XLSX writer makes for the font: the one the last cell format of its
// styles part names.
XMLPiece generatedFont(const zedaridev::Font &font) {
    zedaridev::CellStyle style;
    style.font = font;
    // No named styles are passed, so the style holding the font is the only one asked for.
    const PreservingXML generated =
        generatedStylesPart(style, zedaridev::Cow<std::vector<zedaridev::NamedStyle>>());
    const std::optional<XMLPiece> cellXfs = generated.root.firstElement("cellXfs");
    const std::vector<std::size_t> xfs =
        cellXfs ? childIndexesNamed(*cellXfs, "xf") : std::vector<std::size_t>();
    // -1 when the last cell format names no font.
    const std::int64_t fontId =
        xfs.empty() ? -1 : fontIntegerAttribute(cellXfs->child(xfs.back()), "fontId").value_or(-1);
    const std::optional<XMLPiece> fonts = generated.root.firstElement("fonts");
    if (fonts && fontId >= 0) {
        const std::vector<std::size_t> list = childIndexesNamed(*fonts, "font");
        if (static_cast<std::uint64_t>(fontId) < list.size())
            return fonts->child(list[static_cast<std::size_t>(fontId)]);
    }
    throw ExcelError::invalidPackage("Missing font.");
}

// The position among the fonts of the font the Normal cell style uses: through the Normal
// cellStyle's xfId to that cell style format's fontId; each missing or unreadable link counts
// as 0.
std::int64_t normalFontIndex(const XMLPiece &root) {
    std::vector<XMLPiece> cellStyles;
    root.collectElements("cellStyle", cellStyles);
    std::int64_t position = 0;
    for (const XMLPiece &cellStyle : cellStyles)
        if (cellStyle.attribute("builtinId") == "0" || cellStyle.attribute("name") == "Normal") {
            position = fontIntegerAttribute(cellStyle, "xfId").value_or(0);
            break;
        }
    // With xfId 0 and a fontId of 2 on the first xf, the result is 2, the third font. An xfId
    // outside the list gives 0.
    const std::optional<XMLPiece> styleXfs = root.firstElement("cellStyleXfs");
    if (!styleXfs || position < 0)
        return 0;
    const std::vector<std::size_t> xfs = childIndexesNamed(*styleXfs, "xf");
    if (static_cast<std::uint64_t>(position) >= xfs.size())
        return 0;
    return fontIntegerAttribute(styleXfs->child(xfs[static_cast<std::size_t>(position)]), "fontId")
        .value_or(0);
}

} // namespace

void ExcelDocument::setDefaultFont(const zedaridev::Font &font) {
    zedaridev::CellStyle checked;
    checked.font = font;
    validateCellStyle(checked);
    // Every sheet shares the one style table, so a single protected sheet is enough to refuse.
    const auto &sheets = m_workbook.sheets;
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].protection.enabled)
            throw ExcelError::protectedSheet(
                "Unprotect the workbook sheets before changing the default font.");

    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const WorkbookPartPaths paths = copy.locateWorkbookParts();
    if (!paths.stylesPath)
        throw ExcelError::unsafeEdit("This workbook has no style table.");
    const XMLPiece generated = generatedFont(font);
    PreservingXML tree = copy.parsedPart(*paths.stylesPath);
    const std::int64_t normal = normalFontIndex(tree.root);

    // The count of fonts stays: a record is replaced, none added.
    tree.root.editFirst("fonts", [&](XMLPiece &fonts) {
        fonts.expandSelfClosing();
        const std::vector<std::size_t> list = childIndexesNamed(fonts, "font");
        // A position outside the font list leaves all the records as they are; the part is still
        // stored and the edit committed.
        if (normal < 0 || static_cast<std::uint64_t>(normal) >= list.size())
            return;
        const std::size_t at = list[static_cast<std::size_t>(normal)];
        XMLPiece merged = mergeStyleElement(fonts.child(at), generated);
        // Binds the record's unprefixed names to the spreadsheet namespace, whatever prefix the
        // surrounding part uses.
        merged.setAttribute("xmlns", spreadsheetMainNamespace);
        fonts.setChild(at, std::move(merged));
    });

    copy.storePart(*paths.stylesPath, tree);
    // The flag belongs to the working copy, so it has to be set before the commit.
    if (m_format == zedaridev::SheetFormat::csv)
        copy.m_usesWorkbookFormatting = true;
    transaction.commit(PackageEdit::Model::reloaded);
}

} // namespace excelengine
