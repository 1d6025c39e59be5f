#pragma once

#include "ExcelEngine/xml/PreservingXML.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/NamedStyle.h"
#include "ZedarIdev/support/Cow.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// New cell formats for a document's styles part. The editor writes no style XML of its own:
/// the XLSX writer renders the style into a one-cell workbook, and the cell format it made
/// (the last `xf` of `cellXfs`) is grafted into the document's part with the fonts, fills,
/// borders and number formats it points to. Everything the model has no field for in the cell
/// format the new one derives from (the base) is carried over: unlisted attributes and child
/// elements, and whole fonts, fills and borders the edit did not change. Nothing already in the
/// part is removed; existing elements change only in their `count` and, when self-closing, by
/// gaining an end tag. A missing collection is inserted at its schema position.
///
/// Element names are compared by local name, attribute names exactly. Every element appended
/// carries `xmlns` with the main namespace, so it stays in that namespace also in a part whose
/// elements use a prefix.
namespace excelengine {

class ExcelDocument;
class PackageEdit;

/// The SpreadsheetML main namespace (transitional).
inline constexpr std::string_view spreadsheetMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

/// The children of `styleSheet` in schema order.
inline constexpr std::array<std::string_view, 11> styleSheetChildOrder = {
    "numFmts",    "fonts", "fills",       "borders", "cellStyleXfs", "cellXfs",
    "cellStyles", "dxfs",  "tableStyles", "colors",  "extLst"};

/// The attributes of an element (by local name) that the model decides, so a merge takes them
/// from the generated element only; "val" for an element the table does not list.
std::span<const std::string_view> knownStyleAttributes(std::string_view localName);

/// The child elements of an element (by local name) that a merge pairs up and merges in turn;
/// empty for an element whose children are not merged (its base children are then dropped).
std::span<const std::string_view> knownStyleChildren(std::string_view localName);

/// Merges a generated style element over the document's `base`: the result is the generated
/// element with the base's unlisted attributes added after its own (a listed attribute the
/// generated element lacks is gone). For an element with listed children, each generated child
/// is merged with the base's first child of its name; an `alignment` or `protection` of a base
/// `xf` that the generated `xf` lacks keeps its unlisted attributes (and goes in schema order:
/// alignment before protection, both before extLst); and the base's unlisted children follow in
/// their order. Text between the base's children is not copied.
XMLPiece mergeStyleElement(const XMLPiece &base, const XMLPiece &generated);

/// The index among `styleSheet`'s children of its first child named `name`; when there is
/// none, a new `<name count="0">` (with the prefix of `styleSheet`) is inserted before the
/// first child of a later rank in `styleSheetChildOrder`, passing over text and unlisted
/// elements, or last, and its index returned.
std::size_t ensureStyleCollection(std::string_view name, XMLPiece &styleSheet);

/// What one new cell format is grafted from and onto.
struct GeneratedCellFormat {
    /// The root of the generated styles part.
    XMLPiece generatedRoot;
    /// The last `xf` of the generated part's first `cellXfs`.
    std::optional<XMLPiece> generatedXf;
    /// The document's cell format the new one derives from.
    std::optional<XMLPiece> baseXf;
    /// The document's styles tree as it was before this merge, for reading.
    XMLPiece untouchedRoot;
    /// The style the cells showed before; none counts as different in every part.
    std::optional<zedaridev::CellStyle> previousStyle;
    zedaridev::CellStyle newStyle;
};

/// The element to append for the generated `item` at `position` among the element children of
/// its collection ("fonts", "fills" or "borders"). When it is the item the new cell format uses
/// and the base cell format points to an existing element R of the collection: a copy of R when
/// the previous and the new style have the same font, fill or border, else the generated item
/// merged over R. Otherwise the generated item. Always with `xmlns` set to the main namespace.
XMLPiece prepareGeneratedItem(std::size_t position, const XMLPiece &item,
                              std::string_view collection, const GeneratedCellFormat &format);

/// Appends the generated fonts, fills, borders and number formats (under fresh ids from 164)
/// and the new cell format to the document's `styleSheet` element, in place; gives the new
/// format's index among the `xf` children of `cellXfs`. Fails with `ExcelError::invalidPackage`
/// when the generated part has no cell format; the element may be partly changed then.
std::int64_t mergeGeneratedCellFormat(XMLPiece &styleSheet, const GeneratedCellFormat &format);

/// The styles part the XLSX writer makes for a default workbook whose cell A1 holds 1 in
/// `style` and whose named styles are `namedStyles`. Writer and package errors pass through.
PreservingXML
generatedStylesPart(const zedaridev::CellStyle &style,
                    const zedaridev::Cow<std::vector<zedaridev::NamedStyle>> &namedStyles);

/// One operation's new cell formats in the styles part of a transaction's package. The part is
/// parsed on the first `addCellFormat` and kept as a tree for the whole operation; `store`
/// writes it into the package once. Each call works on its own copy of the tree and keeps it
/// only on success, so a failed call leaves the earlier additions as they were. The
/// transaction must outlive the edit; its model is never changed here.
class StylesPartEdit {
public:
    /// `stylesPath` is the styles part found by `PackageEdit::locateWorkbookParts`.
    StylesPartEdit(PackageEdit &transaction, std::optional<std::string> stylesPath);

    /// Appends a new cell format for `style` derived from the `xf` at `baseIndex` of
    /// `cellXfs` (none when out of range) and gives its index. Fails with
    /// `ExcelError::unsafeEdit` "This workbook has no style table; adding formatting cannot be
    /// done safely." without a styles part, `invalidInput` "The named style does not exist in
    /// this workbook." for a named style the workbook lacks, `invalidPackage` when the writer
    /// made no cell format; writer, package and parse errors pass through. 0, with nothing
    /// appended, for a part without `styleSheet`.
    std::int64_t addCellFormat(const zedaridev::CellStyle &style, std::int64_t baseIndex,
                               const std::optional<zedaridev::CellStyle> &previousStyle);

    /// Stores the edited part in the package (not in the parsed-part cache); nothing happens
    /// when no cell format was added. Package errors pass through.
    void store();

private:
    PackageEdit &m_transaction;
    std::optional<std::string> m_path;
    std::optional<PreservingXML> m_tree;
    bool m_added = false;
};

} // namespace excelengine
