#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace excelengine {

/// What renaming or deleting a sheet does to the references to it in the package's XML: a
/// rename re-points them to `newName`, a delete (no new name) turns each into the error #REF!.
/// Sheet names compare without regard to letter case, as sheet names are unique that way, so
/// references written sheet1!A1 and SHEET1!A1 both follow the sheet Sheet1.
struct SheetReferenceRewrite {
    std::string oldName;
    std::optional<std::string> newName;
};

/// True for the local names of the elements whose text is a formula: f, formula, formula1,
/// formula2, definedName, calculatedColumnFormula and totalsRowFormula.
bool isFormulaBearingElement(std::string_view localName) noexcept;

/// Where a rewritten part stands, for the sentence of a refusal: the model name of the sheet
/// whose worksheet part it is, or none for any other part, which is named by its path.
struct RewrittenPart {
    std::string path;
    std::optional<std::string> sheetName;
};

/// Rewrites the sheet references of one element. A `hyperlink` with a `location` has that
/// attribute read as a reference: a location written as a fragment, "#Other!A1" (as ExcelJS
/// writes internal links), is read without its "#" and keeps it, and a location that does not
/// read as a formula is no reference and is left as it is. A formula-bearing element has its
/// text read. An element of any other name, an empty text, and a formula-bearing element with
/// element children (the 2010 extension forms wrap their formula in an `xm:f` child, which the
/// walk reaches by itself) are left alone. The text is parsed in the XLSX dialect; a formula
/// the parser refuses is left as it is when it does not hold the old sheet name in any letter
/// case, and otherwise the parser's `SheetError` is thrown. When the rewritten formula
/// differs, its stored text replaces the attribute, or all the element's children as one
/// escaped text piece (a self-closing element gets an end tag), and `changed` is set. Other
/// attributes (`t`, `ref`, `si`) and cached values stay as written.
///
/// On delete, a range one of whose ends became #REF! becomes a single #REF!: "#REF!:#REF!" is
/// no formula that other programs read.
void rewriteSheetReferencesInPart(XMLPiece &element, const SheetReferenceRewrite &rewrite,
                                  bool &changed);

/// Applies `rewriteSheetReferencesInPart` to `root` and every descendant in pre-order, and says
/// whether anything changed. Children whose source text holds no hyperlink or formula-bearing
/// tag are skipped unread and stay shared, so a large part without sheet references costs one
/// scan of its bytes; only the paths down to changed elements are copied. A formula that stops
/// the rewrite is refused (`unsafeEdit`) with a sentence that names where it stands, by
/// `part`: its cell and sheet, the sheet's conditional formats and validations, its defined
/// name, or the part's path, and says what to do.
bool editAllHyperlinkLocations(XMLPiece &root, const SheetReferenceRewrite &rewrite,
                               const RewrittenPart &part = {});

/// Any rewrite of the formulas in a package's XML, walked as `editAllHyperlinkLocations` walks
/// for a sheet's references.
struct FormulaRewrite {
    /// The formula rewritten; given the cell the formula stands in, where it stands in one.
    std::function<zedaridev::FormulaExpr(const zedaridev::FormulaExpr &,
                                         std::optional<zedaridev::CellRef>)>
        rewritten;
    /// Whether a formula's text may hold what the rewrite changes; one that cannot is left
    /// unread.
    std::function<bool(std::string_view)> mayConcern;
    /// Whether a formula that may concern the rewrite and that the parser refuses stops it
    /// (with the sentences of a sheet edit); otherwise it is left as written.
    bool refusesUnreadable = true;
};

/// Applies `rewrite` to every hyperlink location and formula-bearing element of `root`, as
/// `editAllHyperlinkLocations` says, and says whether anything changed.
bool editAllFormulas(XMLPiece &root, const FormulaRewrite &rewrite, const RewrittenPart &part = {});

} // namespace excelengine
