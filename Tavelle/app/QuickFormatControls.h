#pragma once

#include "Tavelle/panels/FormatChanges.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Theme.h"

#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace tavelle {

class ExcelColorPicker;

/// The toolbar's group of format controls: text colour, fill colour, a "Borders" menu and the
/// border colour. Every command hands `apply` one style change for the whole selection at once;
/// the group edits nothing itself.
///
/// The border commands draw in the group's own border colour: taken from the focused cell's
/// bottom side (else its left side) each time the group comes into view, replaced by each choice
/// in the border picker, and not following later moves of the focused cell.
class QuickFormatControls : public QWidget {
public:
    using Apply = std::function<void(StyleChange)>;

    QuickFormatControls(zedaridev::CellStyle style, zedaridev::Theme theme, Apply apply,
                        QWidget *parent = nullptr);
    ~QuickFormatControls() override;

    /// The focused cell's effective style and the theme as they change; controls update in place.
    void setInputs(zedaridev::CellStyle style, zedaridev::Theme theme);

    const std::optional<zedaridev::Color> &borderColor() const { return m_borderColor; }

    ExcelColorPicker &textPicker() { return *m_text; }
    ExcelColorPicker &fillPicker() { return *m_fill; }
    ExcelColorPicker &borderPicker() { return *m_border; }
    /// The pull-down menu button labelled "Borders" for accessibility.
    QToolButton &bordersButton() { return *m_bordersButton; }
    QMenu &bordersMenu() { return *m_bordersMenu; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void send(StyleChange change);
    void refreshPickers();

    zedaridev::CellStyle m_style;
    zedaridev::Theme m_theme;
    Apply m_apply;
    std::optional<zedaridev::Color> m_borderColor;
    bool m_inView = false;
    ExcelColorPicker *m_text = nullptr;
    ExcelColorPicker *m_fill = nullptr;
    ExcelColorPicker *m_border = nullptr;
    QToolButton *m_bordersButton = nullptr;
    QMenu *m_bordersMenu = nullptr;
};

} // namespace tavelle
