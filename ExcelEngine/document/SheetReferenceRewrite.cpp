#include "ExcelEngine/document/SheetReferenceRewrite.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/support/Unicode.h"

namespace excelengine {

using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;

namespace {

constexpr std::string_view deletedReference = "#REF!";

bool namesSheet(const FormulaExpr::Sheet &sheet, std::string_view name) {
    return sheet && zedaridev::compareCaseInsensitive(*sheet, name) == 0;
}

bool isDeletedReference(const FormulaExpr &e) {
    return e.kind() == FormulaExpr::Kind::error && e.textValue() == deletedReference;
}

FormulaExpr rewritten(const FormulaExpr &tree, const SheetReferenceRewrite &rewrite) {
    if (rewrite.newName) {
        FormulaExpr result = tree;
        for (const std::string &sheet : tree.referencedSheetNames())
            if (namesSheet(sheet, rewrite.oldName))
                result = result.renamingSheet(sheet, *rewrite.newName);
        return result;
    }
    return tree.transform([&](const FormulaExpr &e) -> FormulaExpr {
        switch (e.kind()) {
        case FormulaExpr::Kind::ref:
        case FormulaExpr::Kind::column:
        case FormulaExpr::Kind::row:
        case FormulaExpr::Kind::name:
        case FormulaExpr::Kind::error:
            if (namesSheet(e.sheet(), rewrite.oldName))
                return FormulaExpr::error(std::string(deletedReference));
            return e;
        case FormulaExpr::Kind::range:
            // Both ends of Data!A1:B2 carry the sheet; the range goes as a whole.
            if (isDeletedReference(e.left()) || isDeletedReference(e.right()))
                return FormulaExpr::error(std::string(deletedReference));
            return e;
        default:
            return e;
        }
    });
}

// Whether `text` holds the sheet's name in some letter case, as written bare or inside quotes
// (where an apostrophe is doubled). A formula without it cannot refer to the sheet.
bool mayNameSheet(std::string_view text, std::string_view sheetName) {
    const std::string folded = zedaridev::caseFolded(text);
    std::string name = zedaridev::caseFolded(sheetName);
    if (folded.find(name) != std::string::npos)
        return true;
    std::string quoted;
    for (const char c : name) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    return quoted != name && folded.find(quoted) != std::string::npos;
}

// Whether the text holds a start tag that the rewrite looks at.
bool mayHoldReferences(std::string_view text) {
    return detail::writtenTextHoldsElement(text, [](std::string_view localName) {
        return localName == "hyperlink" || isFormulaBearingElement(localName);
    });
}

// The refusal of a formula that the rewrite must read and cannot: the parser's words mean
// nothing to the person renaming a sheet, where the formula stands does.
ExcelError unreadableFormula(const XMLPiece &element, const RewrittenPart &part,
                             const XMLPiece *cellElement) {
    const std::string then = " cannot be read, so the sheet edit cannot update it. ";
    const std::optional<std::string> cell =
        cellElement ? cellElement->attribute("r") : std::nullopt;
    if (part.sheetName && cell)
        return ExcelError::unsafeEdit("The formula in cell " + *cell + " of the sheet '"
                                      + *part.sheetName + "'" + then
                                      + "Correct or clear that formula, then try again.");
    if (part.sheetName)
        return ExcelError::unsafeEdit("A conditional format or data validation formula on the "
                                      "sheet '"
                                      + *part.sheetName + "'" + then
                                      + "Correct or remove that rule, then try again.");
    if (element.localName() == "definedName")
        if (const std::optional<std::string> name = element.attribute("name"))
            return ExcelError::unsafeEdit("The defined name '" + *name + "' has a formula that"
                                          + then + "Correct or delete that name, then try again.");
    return ExcelError::unsafeEdit("A formula in the part " + part.path + then
                                  + "Open the workbook in Excel, save it again and try again on "
                                    "that copy.");
}

// The cell an element of a worksheet stands in, from its "r" attribute.
std::optional<zedaridev::CellRef> cellOf(const XMLPiece *cellElement) {
    if (!cellElement)
        return std::nullopt;
    const std::optional<std::string> ref = cellElement->attribute("r");
    return ref ? zedaridev::CellRef::parse(*ref) : std::nullopt;
}

void rewriteFormulaElement(XMLPiece &element, const FormulaRewrite &rewrite,
                           const XMLPiece *cellElement, bool &changed);

// The walk behind editAllFormulas, with the cell element the piece stands in, if any.
// Recursion is bounded by the tree's nesting, which the XML parser limits.
bool rewriteTree(XMLPiece &piece, const FormulaRewrite &rewrite, const RewrittenPart &part,
                 const XMLPiece *cell) {
    bool changed = false;
    try {
        rewriteFormulaElement(piece, rewrite, cell, changed);
    } catch (const zedaridev::SheetError &) {
        throw unreadableFormula(piece, part, cell);
    }
    const XMLPiece *childCell = piece.localName() == "c" ? &piece : cell;
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        if (const std::optional<std::string_view> source = piece.childSourceText(i))
            if (!detail::isElementText(*source) || !mayHoldReferences(*source))
                continue;
        XMLPiece child = piece.child(i);
        if (rewriteTree(child, rewrite, part, childCell)) {
            piece.setChild(i, std::move(child));
            changed = true;
        }
    }
    return changed;
}

FormulaRewrite sheetRewrite(const SheetReferenceRewrite &rewrite) {
    return {[&rewrite](const FormulaExpr &tree, std::optional<zedaridev::CellRef>) {
                return rewritten(tree, rewrite);
            },
            [&rewrite](std::string_view text) { return mayNameSheet(text, rewrite.oldName); },
            /*refusesUnreadable=*/true};
}

} // namespace

bool isFormulaBearingElement(std::string_view localName) noexcept {
    return localName == "f" || localName == "formula" || localName == "formula1"
           || localName == "formula2" || localName == "definedName"
           || localName == "calculatedColumnFormula" || localName == "totalsRowFormula";
}

void rewriteSheetReferencesInPart(XMLPiece &element, const SheetReferenceRewrite &rewrite,
                                  bool &changed) {
    rewriteFormulaElement(element, sheetRewrite(rewrite), nullptr, changed);
}

bool editAllHyperlinkLocations(XMLPiece &root, const SheetReferenceRewrite &rewrite,
                               const RewrittenPart &part) {
    return editAllFormulas(root, sheetRewrite(rewrite), part);
}

bool editAllFormulas(XMLPiece &root, const FormulaRewrite &rewrite, const RewrittenPart &part) {
    return rewriteTree(root, rewrite, part, nullptr);
}

namespace {

void rewriteFormulaElement(XMLPiece &element, const FormulaRewrite &rewrite,
                           const XMLPiece *cellElement, bool &changed) {
    const std::string_view localName = element.localName();
    std::string text;
    bool inLocation = false;
    bool fragment = false;
    if (localName == "hyperlink") {
        std::optional<std::string> location = element.attribute("location");
        if (!location)
            return;
        text = std::move(*location);
        inLocation = true;
        fragment = text.starts_with('#');
        if (fragment)
            text.erase(0, 1);
    } else if (isFormulaBearingElement(localName) && !detail::hasElementChildren(element)) {
        text = element.text();
    } else {
        return;
    }
    // A formula that does not hold what the rewrite looks for cannot change.
    if (text.empty() || !rewrite.mayConcern(text))
        return;
    FormulaExpr tree;
    try {
        tree = zedaridev::FormulaParser::parse(text, SheetFormat::xlsx);
    } catch (const zedaridev::SheetError &) {
        // A location is a place to go, not a formula: one that does not read as a reference
        // is followed (or not) by the reader as written, and the edit goes on without it.
        // Real files hold forms the parser does not read (a chart series naming [0]!name); one
        // that may hold what the rewrite changes cannot be rewritten safely, so a rewrite that
        // must not leave it refuses.
        if (inLocation || !rewrite.refusesUnreadable)
            return;
        throw;
    }
    const FormulaExpr result = rewrite.rewritten(tree, cellOf(cellElement));
    if (result == tree)
        return;
    const std::string stored = result.storedText(SheetFormat::xlsx);
    if (inLocation) {
        element.setAttribute("location", fragment ? "#" + stored : stored);
    } else {
        element.expandSelfClosing();
        element.setChildren({XMLPiece::raw(PreservingXML::escapeText(stored))});
    }
    changed = true;
}

} // namespace

} // namespace excelengine
