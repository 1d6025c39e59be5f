#pragma once

#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <QMetaType>
#include <QTextCharFormat>

#include <functional>
#include <optional>
#include <vector>

class QTextDocument;

/// Rich cell text in the cell editor: a run list shown as formatted text in a `QTextDocument`
/// and read back, and a format applied to the part of a run list a selection covers. Positions
/// and lengths are UTF-16 units, as `QString` and `QTextCursor` count them.
///
/// What a character format cannot hold goes in two user properties that carry the model's
/// values unchanged: the run font's colour (theme, indexed and automatic colours have no
/// `QColor`) and the run's hyperlink. A run read back therefore keeps its colour exactly.

Q_DECLARE_METATYPE(std::optional<zedaridev::Color>)
Q_DECLARE_METATYPE(zedaridev::Hyperlink)

namespace tavelle {

/// The character-format properties that carry model values through the editor.
enum RichTextProperty : int {
    /// A `std::optional<zedaridev::Color>`: the run font's colour, or none for a run without a
    /// font or without a colour. Always set on text made from runs.
    fontColorProperty = QTextFormat::UserProperty + 1,
    /// A `zedaridev::Hyperlink`, set only on the text of a linked run.
    hyperlinkProperty = QTextFormat::UserProperty + 2,
};

/// Replaces the whole text of `document` with the runs. Each run is written in `base` (the
/// editor's typing format, which carries the cell's font and colour); a run with a font then
/// takes its name (Calibri when absent), size (11 when absent), bold, italic, underline of any
/// kind, strikethrough and, for an `rgb` colour only, its last six hex digits as the foreground.
/// A hyperlink is carried as data only and draws nothing.
void makeAttributedText(QTextDocument &document, const std::vector<zedaridev::TextRun> &runs,
                        const QTextCharFormat &base);

/// Appends to `runs` the run that `text` in `format` makes. Every run made here has a font: the
/// format's family, point size, bold and italic; a foreground colour as the `rgb` colour "FF"
/// and its six hex digits, which the colour property overrides (its none removes the colour);
/// underline as `single`; strikethrough.
void appendTextRun(const QTextCharFormat &format, const QString &text,
                   std::vector<zedaridev::TextRun> &runs);

/// The runs of a document's whole text, one per stretch of equal format, in order; a line break
/// goes with the run before it. An empty document gives no runs.
std::vector<zedaridev::TextRun> documentTextRuns(const QTextDocument &document);

/// Applies `change` to the part of `runs` that `selection` covers, splitting the runs it cuts:
/// the covered part's font is the default cell style with the run's font (`baseFont` for a run
/// without one) after `change`. Runs are never merged; an empty selection changes nothing.
std::vector<zedaridev::TextRun>
restyleTextRuns(const std::vector<zedaridev::TextRun> &runs, TextRange selection,
                const zedaridev::Font &baseFont,
                const std::function<void(zedaridev::CellStyle &)> &change);

} // namespace tavelle
