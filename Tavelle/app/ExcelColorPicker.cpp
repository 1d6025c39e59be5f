/*
 * Draws a small tool button, a glyph above a bar in the current colour, and opens a popup palette
 * from which another colour can be chosen. Each opening builds the popup afresh from
 * `ExcelColorPalette` and the stored kind, colour and theme, so a change of inputs while it is
 * open means closing and reopening it. A choice goes through `report`, which closes the popup and
 * then calls the host's callback. The picker does not store the choice itself: the bar and the
 * marked swatch change once the host passes the new colour to `setInputs`.
 */
#include "Tavelle/app/ExcelColorPicker.h"

#include "Tavelle/app/CaptionLabel.h"
#include "Tavelle/app/SystemColorPanel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tavelle {
namespace {

// The text is both the lookup key and the result when no translation is found. It is read up to
// its terminating null, so a caller passing `data()` needs a terminated string behind it.
QString pickerText(const char *text) {
    return QCoreApplication::translate("ExcelColorPicker", text);
}

// Passes the length along, so the view need not be null-terminated.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// `opacity`, from 0 to 1, replaces the alpha of the placeholder colour rather than scaling it.
QColor secondaryColor(const QPalette &palette, double opacity) {
    QColor color = palette.color(QPalette::PlaceholderText);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

/// One 16-point square of the palette; checked when it is the current colour.
class Swatch : public QAbstractButton {
public:
    Swatch(QColor fill, bool current, double outlineOpacity, QWidget *parent)
        : QAbstractButton(parent)
        , m_fill(std::move(fill))
        , m_outlineOpacity(outlineOpacity) {
        setCheckable(true);
        setChecked(current);
        setFixedSize(16, 16);
        // Reached with Tab, while a mouse click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::TabFocus);
    }

    // A click would normally flip a checkable button. Doing nothing here keeps the mark on the
    // current colour, while `clicked` is still emitted.
    void nextCheckState() override {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill);
        if (isChecked()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // A pen is centred on its path, so a 2-wide line inset by 1 covers 0 to 2 and stays
            // inside the square. The thin outline below is inset by 0.25 for the same reason.
            painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        } else {
            painter.setPen(QPen(secondaryColor(palette(), m_outlineOpacity), 0.5));
            painter.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
        }
    }

private:
    QColor m_fill;
    double m_outlineOpacity;
};

/// The plain first entry: a swatch, its text, and the rest of the row, all clickable.
class AutomaticEntry : public QAbstractButton {
public:
    AutomaticEntry(QColor swatch, const QString &text, QWidget *parent)
        : QAbstractButton(parent)
        , m_swatch(std::move(swatch)) {
        setText(text);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Swatch, gap and text: the 24 before the text must match the text's left edge in
        // `paintEvent`.
        return {16 + 8 + fontMetrics().horizontalAdvance(text()),
                std::max(16, fontMetrics().height())};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QRectF swatch(0, (height() - 16) / 2.0, 16, 16);
        painter.fillRect(swatch, m_swatch);
        painter.setPen(QPen(secondaryColor(palette(), 0.6), 0.5));
        painter.drawRect(swatch);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    QColor m_swatch;
};

// The row has no parent yet; the layout it is added to takes ownership. Its swatches belong to the
// popup frame they are constructed with.
QHBoxLayout *swatchRow() {
    auto *row = new QHBoxLayout();
    row->setSpacing(5);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignHCenter);
    return row;
}

} // namespace

QColor toQColor(ExcelColorPalette::Rgba rgba) {
    return QColor(rgba.red, rgba.green, rgba.blue, rgba.alpha);
}

/// The palette while it is open; a popup, so a click elsewhere closes it.
struct ExcelColorPicker::Popover {
    // Becomes null by itself when the frame is deleted, so a popup that closed on its own leaves
    // no dangling pointer.
    QPointer<QFrame> frame;
};

namespace {

/// The popup of one opening; it goes away when it closes, whether by a choice or by a click
/// elsewhere, and the next opening builds the palette afresh.
class PaletteFrame : public QFrame {
public:
    explicit PaletteFrame(QWidget *parent)
        : QFrame(parent, Qt::Popup) {
        setAttribute(Qt::WA_DeleteOnClose);
        // The palette follows the picker's font, palette and locale, though it is a window.
        setAttribute(Qt::WA_WindowPropagation);
        setFrameShape(QFrame::StyledPanel);
    }

protected:
    // Hiding alone does not trigger `WA_DeleteOnClose`. Closing here makes every way of hiding the
    // popup, including `closePalette`, end in its deletion.
    void hideEvent(QHideEvent *event) override {
        QFrame::hideEvent(event);
        close();
    }
};

} // namespace

ExcelColorPicker::ExcelColorPicker(Kind kind, std::optional<zedaridev::Color> color,
                                   zedaridev::Theme theme, Choose choose, QWidget *parent)
    : QToolButton(parent)
    , m_kind(kind)
    , m_color(std::move(color))
    , m_theme(std::move(theme))
    , m_choose(std::move(choose))
    , m_popover(std::make_unique<Popover>()) {
    const QString title = pickerText(ExcelColorPalette::kindTitle(kind).data());
    // Set before any palette can open, since `openPalette` builds the names of the popup and its
    // entries from it.
    setObjectName(fromView(ExcelColorPalette::identifier(kind)));
    setToolTip(title);
    setAccessibleName(title);
    setFixedSize(22, 22);
    setAutoRaise(true);
    QObject::connect(this, &QToolButton::clicked, this, [this] { togglePalette(); });
}

// Defined here, where `Popover` is a complete type, as its `unique_ptr` requires. An open frame is
// a child of the picker and is destroyed with it.
ExcelColorPicker::~ExcelColorPicker() = default;

void ExcelColorPicker::setInputs(std::optional<zedaridev::Color> color, zedaridev::Theme theme) {
    // Compared before the moves below overwrite the old values. Equal inputs leave an open palette
    // undisturbed.
    const bool changed = color != m_color || theme != m_theme;
    m_color = std::move(color);
    m_theme = std::move(theme);
    if (!changed)
        return;
    update();
    if (showsPalette()) {
        closePalette();
        openPalette();
    }
}

bool ExcelColorPicker::showsPalette() const {
    // Both tests are needed: a closed frame can still exist, hidden, until its deferred deletion.
    return m_popover->frame && m_popover->frame->isVisible();
}

QFrame *ExcelColorPicker::palettePopover() const {
    return showsPalette() ? m_popover->frame.data() : nullptr;
}

QColor ExcelColorPicker::barColor() const {
    return toQColor(ExcelColorPalette::displayColor(m_kind, m_color, m_theme));
}

QSize ExcelColorPicker::sizeHint() const {
    return {22, 22};
}

void ExcelColorPicker::paintEvent(QPaintEvent *event) {
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isEnabled() ? palette().color(QPalette::ButtonText)
                                   : palette().color(QPalette::Disabled, QPalette::ButtonText);
    // The glyph: 15 points high, above a 1-point gap and the 3.5-point bar, centred in 22.
    const QRectF glyph(3.5, 1.25, 15, 15);
    switch (m_kind) {
    case Kind::text: {
        // Starts from the widget's font but fixes the pixel size, so the letter fits the 15-high
        // box whatever the font's size.
        QFont font = this->font();
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(glyph, Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case Kind::fill: {
        // A paint brush: a handle leaning right and a filled bristle head.
        painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(15.5, 3), QPointF(10.5, 9.5));
        QPainterPath head;
        // Starts near the handle's lower end, curves down to the tip at (6.5, 14.5) and returns to
        // the start, giving a closed shape filled without an outline.
        head.moveTo(10.8, 8.6);
        head.cubicTo(12.5, 10.2, 11.5, 13.5, 6.5, 14.5);
        head.cubicTo(7.2, 12.2, 7.5, 9.5, 10.8, 8.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(head);
        break;
    }
    case Kind::border: {
        // A pencil tip pointing down and left.
        QPainterPath pencil;
        pencil.moveTo(15.5, 3.5);
        pencil.lineTo(17.5, 5.5);
        pencil.lineTo(9.0, 14.0);
        pencil.lineTo(6.0, 15.0);
        pencil.lineTo(7.0, 12.0);
        pencil.closeSubpath();
        painter.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(pencil);
        break;
    }
    }
    // The glyph ends at 1.25 + 15 = 16.25, and the gap puts the bar at 17.25. It ends at 20.75,
    // leaving 1.25 below as above.
    const QRectF bar(3, 17.25, 16, 3.5);
    // Off for the fill, so that its fractional edges are not blended with the background, and on
    // again for the thin outline.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(bar, barColor());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(secondaryColor(palette(), 0.4), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar);
}

void ExcelColorPicker::togglePalette() {
    if (showsPalette())
        closePalette();
    else
        openPalette();
}

void ExcelColorPicker::openPalette() {
    using namespace ExcelColorPalette;
    auto *frame = new PaletteFrame(this);
    m_popover->frame = frame;
    const QString identifier = objectName();
    frame->setObjectName(identifier + QStringLiteral("-palette"));

    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // Ties the frame's size to the layout's hint, so the popup fits its contents and cannot be
    // resized.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *automatic = new AutomaticEntry(toQColor(fallbackColor(m_kind)),
                                         pickerText(automaticTitle(m_kind).data()), frame);
    automatic->setObjectName(identifier + QStringLiteral("-automatic"));
    // The automatic entry reports no colour at all, not the fallback colour its swatch shows.
    QObject::connect(automatic, &QAbstractButton::clicked, this, [this] { report(std::nullopt); });
    column->addWidget(automatic);

    column->addWidget(captionLabel(pickerText("Theme Colors"), frame));
    // Read by position: 0 to 59 are six rows of ten theme colours, 60 to 69 the standard ones. The
    // indexing below is unchecked, so there must be at least 70 entries.
    const std::vector<zedaridev::Color> swatches = paletteSwatches(m_theme);
    auto addSwatch = [&](QHBoxLayout *row, const zedaridev::Color &color) {
        const bool current = isCurrent(color, m_color);
        auto *swatch =
            new Swatch(toQColor(displayColor(m_kind, color, m_theme)), current, 0.35, frame);
        const QString title = QString::fromStdString(swatchTitle(color));
        swatch->setToolTip(title);
        swatch->setAccessibleName(title);
        // Captures the colour by value, because `swatches` is gone by the time of a click. The
        // workbook colour is reported, not the converted one that is drawn.
        QObject::connect(swatch, &QAbstractButton::clicked, this, [this, color] { report(color); });
        row->addWidget(swatch);
    };
    auto *grid = new QVBoxLayout();
    grid->setSpacing(5);
    auto *tints = new QVBoxLayout();
    // No spacing here, so rows 1 to 5 touch each other, while `grid` keeps row 0 five pixels above
    // them.
    tints->setSpacing(0);
    for (int row = 0; row < 6; ++row) {
        QHBoxLayout *line = swatchRow();
        for (int index = 0; index < 10; ++index)
            addSwatch(line, swatches[static_cast<std::size_t>(row * 10 + index)]);
        if (row == 0)
            grid->addLayout(line);
        else
            tints->addLayout(line);
    }
    grid->addLayout(tints);
    column->addLayout(grid);

    column->addWidget(captionLabel(pickerText("Standard Colors"), frame));
    QHBoxLayout *standard = swatchRow();
    for (std::size_t index = 60; index < 70; ++index)
        addSwatch(standard, swatches[index]);
    column->addLayout(standard);

    auto *divider = new QFrame(frame);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto *more = new QPushButton(pickerText("More Colors…"), frame);
    more->setObjectName(identifier + QStringLiteral("-more"));
    QObject::connect(more, &QPushButton::clicked, this, [this] { openSystemPanel(); });
    column->addWidget(more, 0, Qt::AlignLeft);

    // Settles the size now, as the placement below depends on it.
    frame->adjustSize();
    // Below the button, its arrow edge on the button's bottom; above it when the screen has no
    // room below, and moved in from the screen's sides, so every entry stays within reach.
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    QPoint place(corner.x(), corner.y() + height());
    if (const QScreen *shown = screen()) {
        const QRect room = shown->availableGeometry();
        const QSize size = frame->size();
        // `bottom()` is the last row inside, hence the + 1. With 800 rows from 0, a button at y
        // 700 and a 300-high palette, 722 + 300 exceeds 800, so the palette moves up to 400. When
        // neither side has room it stays below.
        if (place.y() + size.height() > room.bottom() + 1
            && corner.y() - size.height() >= room.top())
            place.setY(corner.y() - size.height());
        // With 1000 columns from 0 and a 250-wide palette, x 900 becomes 750. The left limit is
        // applied last, so it wins when the palette is wider than the screen.
        place.setX(std::max(room.left(), std::min(place.x(), room.right() + 1 - size.width())));
    }
    frame->move(place);
    frame->show();
}

void ExcelColorPicker::closePalette() {
    if (m_popover->frame) {
        QFrame *frame = m_popover->frame.data();
        // Cleared before hiding, so `showsPalette` is already false during the hide event. The
        // frame's deletion is deferred, which keeps a clicked entry alive until its handler
        // returns.
        m_popover->frame = nullptr;
        frame->hide();
    }
}

void ExcelColorPicker::report(std::optional<zedaridev::Color> color) {
    // Closed before the callback: a host that calls `setInputs` from it would otherwise find the
    // palette open and have it rebuilt.
    closePalette();
    // A copy: the host may replace this picker's inputs, or the picker, while it runs.
    const Choose choose = m_choose;
    if (choose)
        choose(std::move(color));
}

void ExcelColorPicker::openSystemPanel() {
    closePalette();
    // The panel starts from the colour the bar shows and receives the host's callback directly,
    // not by way of `report`.
    SystemColorPanel::shared().present(barColor(), this, m_choose);
}

} // namespace tavelle
