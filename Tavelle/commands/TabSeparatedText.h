#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavelle {

/// Rows of cell texts, as the clipboard's plain text carries them. Rows may differ in length.
using TextGrid = std::vector<std::vector<std::string>>;

/// The grid as other programs take cells from the clipboard: cells joined by TAB, rows by CR LF,
/// no line break after the last row. A cell holding a TAB, LF, CR or quotation mark is written
/// in quotation marks with its own quotation marks doubled; other cells as they are. An empty
/// grid gives the empty text.
std::string tabSeparatedText(const TextGrid &grid);

/// Reads tab-separated text from another program, character by character (grapheme clusters,
/// so CR LF is one line break; LF and a lone CR are line breaks too). A quotation mark opens a
/// quoted cell only at the start of a cell; inside one, a doubled quotation mark stands for one
/// and TAB and line breaks are cell text. A trailing line break adds no row, and the empty text
/// is one row holding one empty cell. Throws `EditorError` `clipboardMalformed` for a quoted
/// cell that never closes or a closing quote followed by anything but TAB or a line break.
TextGrid parseTabSeparatedText(std::string_view text);

} // namespace tavelle
