#pragma once

#include "ZedarIdev/styles/CellStyle.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelle {

/// What a change made in the format inspector applies to. The window owns the current scope, so
/// it survives closing and reopening the inspector.
enum class InspectorScope { cells, text, rows, columns, sheet, workbook, page };

/// The cases in the order the "Apply To" picker lists them.
inline constexpr std::array<InspectorScope, 7> allInspectorScopes = {
    InspectorScope::cells, InspectorScope::text,     InspectorScope::rows, InspectorScope::columns,
    InspectorScope::sheet, InspectorScope::workbook, InspectorScope::page,
};

/// "Cells", "Selected Text", "Rows", "Columns", "Sheet", "Workbook" or "Page".
std::string_view toString(InspectorScope scope) noexcept;
/// The scope whose text is exactly `text`; none for any other text.
[[nodiscard]] std::optional<InspectorScope> inspectorScopeFromString(std::string_view text);

/// Which parts of the inspector show for a scope and which take input. Sections that do not
/// show are never enabled.
struct InspectorSections {
    /// The note that characters of the edited text are selected.
    bool selectedTextNote = false;
    /// The workbook or sheet note; empty for the other scopes.
    std::string_view scopeNote;
    bool selection = false;
    bool font = false;
    /// "Fill Color" and "Clear Fill" inside "Font".
    bool fillRows = false;
    /// "Alignment", "Number Format" and "Borders".
    bool alignmentNumberBorders = false;
    bool dimensions = false;
    bool pageSetup = false;
    /// Whether "Font", "Alignment", "Number Format" and "Borders" take input.
    bool formattingEnabled = false;
    bool pageSetupEnabled = false;

    friend bool operator==(const InspectorSections &, const InspectorSections &) = default;
};

/// The sections of `scope` while `hasSelectedText` tells whether characters of an edited cell are
/// selected and `canEdit` whether the window is in editing mode. "Apply To", "Selection" and
/// "Dimensions" are never disabled (sizes set while viewing are the view's own).
InspectorSections inspectorSections(InspectorScope scope, bool hasSelectedText, bool canEdit);

/// The values the inspector's drafts are filled from.
struct InspectorDraftSources {
    InspectorScope scope = InspectorScope::cells;
    zedaridev::CellStyle style;
    std::string selection;
    double columnWidth = 8.43;
    double rowHeight = 15;
};

/// The text the user types into the inspector before submitting it. Drafts follow the window's
/// values: a new style or scope reloads the font name and format code, a new size or selection
/// the sizes, so text typed but not submitted is dropped then.
struct InspectorDrafts {
    std::string fontName;
    std::string numberFormat;
    double widthDraft = 0;
    double heightDraft = 0;

    /// The drafts as the inspector comes on screen.
    static InspectorDrafts initial(const InspectorDraftSources &sources);
    /// Follows the change from `before` to `after`, reloading only what changed.
    void follow(const InspectorDraftSources &before, const InspectorDraftSources &after);

    friend bool operator==(const InspectorDrafts &, const InspectorDrafts &) = default;
};

/// A width or height as its field shows it: one fractional digit in `locale` (12,5 in German).
QString sizeText(double size, const QLocale &locale);
/// The size that `text` reads as in `locale`; none when it is no number, which leaves the draft
/// as it was. Range is not checked here: the window refuses sizes it cannot use.
[[nodiscard]] std::optional<double> readSize(const QString &text, const QLocale &locale);

/// The font size typed into the "Size" field, a number in `locale` kept within the sizes the
/// stepper reaches; none when `text` is no number.
[[nodiscard]] std::optional<double> typedFontSize(const QString &text, const QLocale &locale);
/// The degrees typed into the "Rotation" field, a whole number with or without "°", kept within
/// -90 … 90; none when `text` is no whole number.
[[nodiscard]] std::optional<std::int64_t> typedRotation(const QString &text, const QLocale &locale);

} // namespace tavelle
