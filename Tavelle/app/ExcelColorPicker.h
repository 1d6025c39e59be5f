#pragma once

#include "Tavelle/panels/ExcelColorPalette.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Theme.h"

#include <QColor>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class QFrame;

namespace tavelle {

/// The small colour control for a text, fill or border colour: a 22-point button showing the
/// kind's glyph over a bar of the current colour, which opens a palette below itself ("Automatic"
/// or "No Fill", the theme colours with five tint rows, the standard colours, "More Colors…"),
/// above itself where the screen has no room below, and always wholly on the screen.
///
/// The picker changes nothing itself: each completed choice goes to `choose` after the palette
/// has closed, none standing for "Automatic" / "No Fill"; choices completed later in the shared
/// colour dialog arrive through `choose` too. Its object name is the kind's identifier
/// ("quick-fill-color"); the palette's first entry adds "-automatic" and its last "-more".
/// Swatches are found by their tooltip ("Accent 1, Darker 25%"); the current one is checked.
class ExcelColorPicker : public QToolButton {
public:
    using Kind = ExcelColorPalette::Kind;
    using Choose = std::function<void(std::optional<zedaridev::Color>)>;

    ExcelColorPicker(Kind kind, std::optional<zedaridev::Color> color, zedaridev::Theme theme,
                     Choose choose, QWidget *parent = nullptr);
    ~ExcelColorPicker() override;

    /// New inputs from the host; an open palette stays open and shows them.
    void setInputs(std::optional<zedaridev::Color> color, zedaridev::Theme theme);

    Kind kind() const { return m_kind; }
    bool showsPalette() const;
    /// The open palette, or null while it is closed.
    QFrame *palettePopover() const;
    /// The colour the bar shows.
    QColor barColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void togglePalette();
    void openPalette();
    void closePalette();
    void report(std::optional<zedaridev::Color> color);
    void openSystemPanel();

    Kind m_kind;
    std::optional<zedaridev::Color> m_color;
    zedaridev::Theme m_theme;
    Choose m_choose;
    struct Popover;
    std::unique_ptr<Popover> m_popover;
};

/// The colour that `rgba` stands for on screen.
QColor toQColor(ExcelColorPalette::Rgba rgba);

} // namespace tavelle
