#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace excelengine::detail {

/// The parts of a structured reference, the text of a name node with brackets:
/// Sales[Qty], Sales[[#This Row],[Qty]], Sales[@Qty], Sales[[#Headers],[#Data],[A]:[B]],
/// Sales[#Totals], and the forms without a table that a cell of a table uses ([@Qty]).
struct StructuredReference {
    /// The table's name as written; empty when the cell's own table is meant.
    std::string table;
    bool all = false;
    bool data = false;
    bool headers = false;
    bool totals = false;
    bool thisRow = false;
    /// The column, or the first and last of a span of columns, with the "'" escapes taken
    /// out; none for every column of the table.
    std::optional<std::string> firstColumn;
    std::optional<std::string> lastColumn;

    /// None for text that is no structured reference: no brackets, brackets that do not close,
    /// an unknown "#" word or two column selections. Keywords ignore letter case.
    static std::optional<StructuredReference> parse(std::string_view text);

    /// The reference as files write it, after `table`: Sales[Qty], Sales[[#This Row],[Qty]],
    /// Sales[[#Headers],[A]:[B]], Sales[#Totals] or Sales[] for the whole body; the "#" words in
    /// the order #All, #Data, #Headers, #Totals, #This Row, then the columns, whose "[", "]",
    /// "#" and "'" get their "'" escape back. `parse` reads it back to the same reference.
    std::string fileText() const;
};

/// Whether a column can be named without its own brackets after "@" ([@Qty], not [@[Unit Price]]):
/// letters, digits, "_" and every character past ASCII.
bool isPlainColumnName(std::string_view name) noexcept;

/// The column's name between brackets with "[", "]", "#" and "'" escaped: [Unit Price], [a']b].
std::string bracketedColumn(std::string_view name);

/// Whether a name node's text is a structured reference rather than a defined name.
inline bool isStructuredReference(std::string_view nameText) noexcept {
    return nameText.find('[') != std::string_view::npos;
}

} // namespace excelengine::detail
