/*
 * A row of colour pickers and a borders menu that turns each choice into a `StyleChange` and hands
 * it to the apply closure. The controls do not change the style they hold; a new one comes in
 * through `setInputs`, which refreshes the pickers. The border colour is the exception: it is kept
 * here as the user's choice, is used by the menu's border actions and starts again from the style
 * when the row comes back into view.
 */
#include "Tavelle/app/QuickFormatControls.h"

#include "Tavelle/app/ExcelColorPicker.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QToolButton>

#include <utility>

namespace tavelle {
namespace {

QString quickText(const char *text) {
    return QCoreApplication::translate("QuickFormatControls", text);
}

/// A 3 × 3 grid of squares, the menu's glyph.
QIcon bordersIcon(const QColor &ink) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(ink, 2));
    // Squares start at 3, 12 and 21 and are 8 wide, so the last ends at 29, inside the 32 pixels.
    // The pen of 2 closes the gap of 1 between neighbours.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            painter.drawRect(3 + column * 9, 3 + row * 9, 8, 8);
    return QIcon(pixmap);
}

} // namespace

// The first border colour is read from `m_style`, because the parameter has been moved from by
// then.
QuickFormatControls::QuickFormatControls(zedaridev::CellStyle style, zedaridev::Theme theme,
                                         Apply apply, QWidget *parent)
    : QWidget(parent)
    , m_style(std::move(style))
    , m_theme(std::move(theme))
    , m_apply(std::move(apply))
    , m_borderColor(FormatChanges::initialBorderColor(m_style)) {
    setObjectName(QStringLiteral("quick-format-controls"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->setAlignment(Qt::AlignVCenter);

    using Kind = ExcelColorPicker::Kind;
    m_text = new ExcelColorPicker(
        Kind::text, m_style.font.color, m_theme,
        [this](std::optional<zedaridev::Color> color) {
            send(FormatChanges::textColor(std::move(color)));
        },
        this);
    m_fill = new ExcelColorPicker(
        Kind::fill, m_style.fill.primaryColor(), m_theme,
        [this](std::optional<zedaridev::Color> color) {
            send(FormatChanges::fillColor(std::move(color)));
        },
        this);

    m_bordersButton = new QToolButton(this);
    m_bordersButton->setIcon(bordersIcon(palette().color(QPalette::ButtonText)));
    m_bordersButton->setIconSize(QSize(16, 16));
    m_bordersButton->setAccessibleName(quickText("Borders"));
    m_bordersButton->setToolTip(quickText("Borders"));
    m_bordersButton->setPopupMode(QToolButton::InstantPopup);
    m_bordersButton->setAutoRaise(true);
    m_bordersMenu = new QMenu(m_bordersButton);
    // The border actions read `m_borderColor` when triggered, not when the menu is built, so they
    // use the colour picked last.
    m_bordersMenu->addAction(quickText("All Borders"), this,
                             [this] { send(FormatChanges::allBorders(m_borderColor)); });
    m_bordersMenu->addAction(quickText("Bottom Border"), this,
                             [this] { send(FormatChanges::bottomBorder(m_borderColor)); });
    m_bordersMenu->addAction(quickText("No Borders"), this,
                             [this] { send(FormatChanges::noBorders()); });
    m_bordersMenu->addAction(quickText("Clear Fill"), this,
                             [this] { send(FormatChanges::clearFill()); });
    m_bordersButton->setMenu(m_bordersMenu);

    m_border = new ExcelColorPicker(
        Kind::border, m_borderColor, m_theme,
        [this](std::optional<zedaridev::Color> color) {
            // The colour is stored and shown before it is sent, as the last line moves it away. No
            // new style is needed for the picker to show the choice.
            m_borderColor = color;
            m_border->setInputs(m_borderColor, m_theme);
            send(FormatChanges::borderColor(std::move(color)));
        },
        this);

    row->addWidget(m_text);
    row->addWidget(m_fill);
    row->addWidget(m_bordersButton);
    row->addWidget(m_border);
}

QuickFormatControls::~QuickFormatControls() = default;

// The border colour is left as it is, so a choice survives a change of style while the row is in
// view.
void QuickFormatControls::setInputs(zedaridev::CellStyle style, zedaridev::Theme theme) {
    m_style = std::move(style);
    m_theme = std::move(theme);
    refreshPickers();
}

void QuickFormatControls::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_inView) {
        // Coming (back) into view: the border colour starts again from the focused cell.
        m_inView = true;
        m_borderColor = FormatChanges::initialBorderColor(m_style);
        refreshPickers();
    }
}

void QuickFormatControls::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example when the window is minimised.
    // It does not count as leaving view, so the chosen border colour is still there afterwards.
    if (!event->spontaneous())
        m_inView = false;
}

void QuickFormatControls::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The ink is painted into the pixmap and cannot follow the palette by itself, so the icon is
    // drawn again.
    if (event->type() == QEvent::PaletteChange)
        m_bordersButton->setIcon(bordersIcon(palette().color(QPalette::ButtonText)));
}

void QuickFormatControls::send(StyleChange change) {
    // An empty closure is allowed; the change is then dropped.
    if (m_apply)
        m_apply(std::move(change));
}

void QuickFormatControls::refreshPickers() {
    m_text->setInputs(m_style.font.color, m_theme);
    m_fill->setInputs(m_style.fill.primaryColor(), m_theme);
    m_border->setInputs(m_borderColor, m_theme);
}

} // namespace tavelle
