/*
 * Reads the shared formulas of a worksheet tree into plain text per cell, and writes such text
 * back as ordinary formulas. Reading is a single walk in document order that remembers the latest
 * master of each group, so a member can be resolved only once its master has been passed. The
 * inner map of the result, cell to text, has the type the writing half takes, so one group can be
 * handed over as it is. Reading leaves the tree untouched; only the writing half edits it.
 */
#include "ExcelEngine/document/SharedFormulaExpansion.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/formula/ReferenceMove.h"

#include <exception>

namespace excelengine {

using zedaridev::CellRef;
using zedaridev::FormulaExpr;

namespace {

// Calls `visit` on every `c` element of the tree in document order. A child still held as
// source text is skipped when that text cannot spell "shared", even through an entity, so a
// sheet of plain values is passed over without making its cells pieces.
template <typename Visit>
void visitSharedFormulaCells(const XMLPiece &piece, Visit &visit) {
    if (piece.localName() == "c")
        visit(piece);
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        if (const std::optional<std::string_view> text = piece.childSourceText(i);
            text && text->find("shared") == std::string_view::npos
            && text->find('&') == std::string_view::npos)
            continue;
        // Text between elements has no opening that starts with "<", so the recursion enters
        // markup only.
        if (piece.childOpening(i).starts_with("<"))
            visitSharedFormulaCells(piece.child(i), visit);
    }
}

ExcelError expansionError(const CellRef &cell) {
    return ExcelError::unsafeEdit("The shared formula containing " + cell.description()
                                  + " could not be expanded safely.");
}

// The cell is the origin from which each member's offset is measured, so it must be replaced
// together with the expression.
struct SharedFormulaMaster {
    FormulaExpr expression;
    CellRef cell;
};

} // namespace

SharedFormulaGroups
expandSharedFormulas(const XMLPiece &root,
                     const std::optional<std::unordered_set<std::string>> &filter) {
    SharedFormulaGroups groups;
    if (filter && filter->empty())
        return groups;
    std::unordered_map<std::string, SharedFormulaMaster> masters;
    const auto visit = [&](const XMLPiece &cell) {
        const std::optional<XMLPiece> formula = cell.firstElement("f");
        if (!formula || formula->attribute("t") != "shared")
            return;
        std::optional<std::string> index = formula->attribute("si");
        if (!index || (filter && !filter->contains(*index)))
            return;
        const std::optional<std::string> address = cell.attribute("r");
        const std::optional<CellRef> ref = address ? CellRef::parse(*address) : std::nullopt;
        // A cell without a readable address is passed over, not reported: there is no position to
        // measure an offset from or to name in an error.
        if (!ref)
            return;
        std::string text = formula->text();
        // Having text is what makes a master here; the "ref" range is not consulted, so a member
        // outside it is still expanded.
        if (!text.empty()) {
            FormulaExpr expression;
            try {
                expression = zedaridev::FormulaParser::parse(text, zedaridev::SheetFormat::xlsx);
            } catch (const std::exception &) {
                throw expansionError(*ref);
            }
            masters.insert_or_assign(*index, SharedFormulaMaster{std::move(expression), *ref});
            groups[*index].insert_or_assign(*ref, std::move(text));
            return;
        }
        const auto master = masters.find(*index);
        if (master == masters.end())
            throw expansionError(*ref);
        // The offset is member minus master and may be negative. With master B2 holding A1*2,
        // member B5 gives 3 rows and 0 columns, so its text refers to A4.
        const FormulaExpr moved = zedaridev::moveReferences(
            master->second.expression, ref->row - master->second.cell.row,
            ref->column - master->second.cell.column, zedaridev::ReferenceMove::sharedFormula());
        // If two cells carry the same address, the later one's text wins.
        groups[*index].insert_or_assign(*ref, moved.storedText(zedaridev::SheetFormat::xlsx));
    };
    visitSharedFormulaCells(root, visit);
    return groups;
}

void replaceSharedFormulaElement(XMLPiece &formula, std::string_view text) {
    for (const std::string_view name : {"t", "si", "ref"})
        formula.setAttribute(name, std::nullopt);
    formula.expandSelfClosing();
    // The text goes in as raw markup, so it is escaped first: a formula such as A1<B1 would
    // otherwise break the element.
    formula.setChildren({XMLPiece::raw(PreservingXML::escapeText(text))});
}

void editAllExpandSharedFormulas(XMLPiece &root, const std::map<CellRef, std::string> &formulas) {
    if (formulas.empty())
        return;
    root.editRootAndDescendants([&](XMLPiece &element) {
        if (element.localName() != "c")
            return;
        const std::optional<std::string> address = element.attribute("r");
        const std::optional<CellRef> ref = address ? CellRef::parse(*address) : std::nullopt;
        if (!ref)
            return;
        const auto found = formulas.find(*ref);
        if (found == formulas.end())
            return;
        element.editFirst(
            "f", [&](XMLPiece &formula) { replaceSharedFormulaElement(formula, found->second); });
    });
}

} // namespace excelengine
