/*
 * Builds the row of controls for the selected picture and keeps it in step with the window.
 * setInputs replaces the stored inputs as a whole and then refreshes the widgets; the click and
 * Return handlers read m_inputs when they fire, so they use the latest closures without being
 * reconnected. The toggle buttons put their checked state back before they ask, so a new state
 * appears when the next setInputs brings it. Sizes take their own path, from the fields through
 * m_width and m_height to PictureEditing::applySize and then the setSize closure.
 */
#include "Tavelle/app/PictureBar.h"

#include "Tavelle/app/CaptionLabel.h"
#include "Tavelle/app/SystemColorPanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>
#include <utility>

namespace tavelle {

namespace {

QFrame *barDivider(QWidget *parent) {
    auto *divider = new QFrame(parent);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(22);
    return divider;
}

/// A padlock, shut or open, drawn in `color`.
QIcon lockIcon(bool locked, const QColor &color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6));
    painter.setBrush(Qt::NoBrush);
    // Open, the shackle is lifted and its right foot stands clear of the body.
    QPainterPath shackle;
    // The arc's box has its centre at (8, 5), so 180 degrees is the point (4.5, 5) where the left
    // leg ends, and a sweep of -180 runs over the top to (11.5, 5). Shut, the right leg goes on
    // down to y 8, the top of the body; open, it stops at y 5 and the whole path moves up by 1.5.
    shackle.moveTo(4.5, 8);
    shackle.lineTo(4.5, 5);
    shackle.arcTo(QRectF(4.5, 1.5, 7, 7), 180, -180);
    shackle.lineTo(11.5, locked ? 8 : 5);
    painter.drawPath(locked ? shackle : shackle.translated(0, -1.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(2.5, 8, 11, 7), 1.5, 1.5);
    return QIcon(pixmap);
}

// The rectangle is inset by half a pixel because the pen, one unit wide, is centred on the edge:
// from 0.5 to 27.5 the outline fills pixels 0 to 28 and is not cut off. The pixmap has the same 28
// by 16 size as the wells' icons, so it needs no scaling.
QIcon swatchIcon(const QColor &color, const QColor &edge) {
    QPixmap pixmap(28, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 27, 15), 3, 3);
    return QIcon(pixmap);
}

/// A number in the user's locale with no fraction digits for a whole number, else one.
QString sideText(double value) {
    // 72 gives "72" and 72.5 gives "72.5", with the locale's own decimal mark. returnPressed reads
    // with the same default locale, so text written here can be read back; change both together.
    return QLocale().toString(value, 'f', value == std::round(value) ? 0 : 1);
}

} // namespace

PictureBar::PictureBar(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("picture-bar"));
    setAccessibleName(tr("Picture"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One row that scrolls sideways when the window is too narrow for it.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the row grow to the width of the scroll area, which is what allows the stretch before
    // "Done" to push that button to the far end.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto *row = new QWidget(scroll);
    row->setBackgroundRole(QPalette::Window);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);

    m_title = new QLabel(row);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("picture-title"));
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    layout->addWidget(barDivider(row));

    auto *sizes = new QHBoxLayout();
    sizes->setSpacing(4);
    // The translated placeholder also serves as the accessible name, while the object name stays
    // the same in every language.
    const auto sizeField = [row](const QString &placeholder, const QString &name) {
        auto *field = new QLineEdit(row);
        field->setPlaceholderText(placeholder);
        field->setObjectName(name);
        field->setAccessibleName(placeholder);
        field->setFixedWidth(58);
        return field;
    };
    m_widthField = sizeField(tr("Width"), QStringLiteral("picture-width"));
    m_heightField = sizeField(tr("Height"), QStringLiteral("picture-height"));
    sizes->addWidget(captionLabel(tr("W"), row));
    sizes->addWidget(m_widthField);
    sizes->addWidget(captionLabel(tr("H"), row));
    sizes->addWidget(m_heightField);
    sizes->addWidget(captionLabel(tr("pt"), row));
    layout->addLayout(sizes);
    QObject::connect(m_widthField, &QLineEdit::returnPressed, this,
                     [this] { returnPressed(*m_widthField, m_width, /*isWidth=*/true); });
    QObject::connect(m_heightField, &QLineEdit::returnPressed, this,
                     [this] { returnPressed(*m_heightField, m_height, /*isWidth=*/false); });

    m_aspect = new QToolButton(row);
    m_aspect->setObjectName(QStringLiteral("picture-keep-aspect"));
    m_aspect->setAccessibleName(tr("Keep Aspect Ratio"));
    m_aspect->setToolTip(tr("Keep Aspect Ratio"));
    m_aspect->setCheckable(true);
    m_aspect->setAutoRaise(true);
    // A checkable button has already flipped itself by the time `clicked` fires, so the next value
    // is taken from the inputs and the flip is undone. With keepsAspect true, a click unchecks the
    // button, this checks it again and asks for false; setInputs then shows the answer.
    QObject::connect(m_aspect, &QToolButton::clicked, this, [this] {
        const bool next = !m_inputs.keepsAspect;
        m_aspect->setChecked(m_inputs.keepsAspect);
        if (m_inputs.setKeepsAspect)
            m_inputs.setKeepsAspect(next);
    });
    layout->addWidget(m_aspect);

    m_svgDivider = barDivider(row);
    layout->addWidget(m_svgDivider);
    // The wells have a container and layout of their own, so they can be hidden together and a
    // position in that layout equals a position in m_wellKeys.
    m_wells = new QWidget(row);
    m_wellsLayout = new QHBoxLayout(m_wells);
    m_wellsLayout->setContentsMargins(0, 0, 0, 0);
    m_wellsLayout->setSpacing(12);
    layout->addWidget(m_wells);

    m_editPaths = new QToolButton(row);
    m_editPaths->setObjectName(QStringLiteral("edit-paths"));
    m_editPaths->setText(tr("Edit Paths"));
    m_editPaths->setCheckable(true);
    QObject::connect(m_editPaths, &QToolButton::clicked, this, [this] {
        // The button shows the editor state's mode, not its own: the window answers the toggle.
        m_editPaths->setChecked(m_inputs.pathEditing);
        if (m_inputs.togglePathEditing)
            m_inputs.togglePathEditing();
    });
    layout->addWidget(m_editPaths);
    m_hint = captionLabel(tr("Tap a shape to show its points."), row);
    m_hint->setObjectName(QStringLiteral("picture-shape-hint"));
    layout->addWidget(m_hint);
    m_unsupported = captionLabel(
        tr("This SVG uses features Ombrel cannot redraw, so only its size can change."), row);
    m_unsupported->setObjectName(QStringLiteral("picture-unsupported"));
    layout->addWidget(m_unsupported);

    layout->addStretch(1);
    m_done = new QPushButton(tr("Done"), row);
    m_done->setObjectName(QStringLiteral("picture-done"));
    m_done->setDefault(true);
    QObject::connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_inputs.done)
            m_inputs.done();
    });
    layout->addWidget(m_done);
    // The row is handed over once its layout and children are in place; from here the scroll area
    // owns it.
    scroll->setWidget(row);
}

void PictureBar::setInputs(Inputs inputs) {
    // Compared before the move below overwrites the old size. An update with the same size leaves
    // the fields alone, so text the user is typing survives it. The first call counts as a change
    // even if the size equals the default one.
    const bool sizeChanged = !m_shown || inputs.size != m_inputs.size;
    m_inputs = std::move(inputs);
    // m_shown must still hold its old value here, as it picks the decimals: a first size of 100.7
    // is shown as 101, and a later change to 99.7 is shown as 99.7.
    if (sizeChanged)
        showSize(m_shown ? 1 : 0);
    m_shown = true;

    // Three cases follow. A picture without an SVG shows neither the divider nor anything meant
    // for SVGs. A redrawable SVG shows the wells and "Edit Paths", and the hint if asked for. Any
    // other SVG shows the divider and the note that its size alone can change.
    const bool isSVG = m_inputs.picture.svg.has_value();
    const bool redrawable = isSVG && m_inputs.picture.svg->canRedraw();
    m_title->setText(isSVG ? tr("SVG Picture") : tr("Picture"));
    m_aspect->setChecked(m_inputs.keepsAspect);
    m_aspect->setIcon(lockIcon(m_inputs.keepsAspect, palette().color(QPalette::ButtonText)));
    m_svgDivider->setVisible(isSVG);
    m_wells->setVisible(redrawable);
    m_editPaths->setVisible(redrawable);
    m_editPaths->setChecked(m_inputs.pathEditing);
    m_hint->setVisible(redrawable && m_inputs.showsShapeHint);
    m_unsupported->setVisible(isSVG && !redrawable);
    // Runs on every update, even with the same colour keys, because the colour shown for a key may
    // have changed.
    rebuildColorWells();
}

void PictureBar::showSize(int decimals) {
    // The numbers and the texts are set together, so widthValue and heightValue agree with the
    // fields after a refresh.
    m_width = PictureEditing::roundedSide(m_inputs.size.width, decimals);
    m_height = PictureEditing::roundedSide(m_inputs.size.height, decimals);
    m_widthField->setText(sideText(m_width));
    m_heightField->setText(sideText(m_height));
}

// `value` refers to m_width or m_height, so a number stored through it is what the calls below
// pass on. Unreadable text still applies the last stored value and stays in the field. Just one
// side is given, which tells applySize which of the two was typed.
void PictureBar::returnPressed(QLineEdit &field, double &value, bool isWidth) {
    bool reads = false;
    const double typed = QLocale().toDouble(field.text(), &reads);
    // Text that is not a number leaves the value as it was; a number keeps one decimal, as the
    // field shows it.
    if (reads)
        value = PictureEditing::roundedSide(typed, 1);
    if (isWidth)
        applySize(m_width, std::nullopt);
    else
        applySize(std::nullopt, m_height);
}

void PictureBar::applySize(std::optional<double> width, std::optional<double> height) {
    // No size in return means the request is refused: the closure is not called, and the field and
    // its stored number keep what was typed. An accepted size is not written to m_inputs here; it
    // comes back with the next setInputs.
    const std::optional<Size> size =
        PictureEditing::applySize(m_inputs.size, m_inputs.keepsAspect, width, height);
    if (size && m_inputs.setSize)
        m_inputs.setSize(*size);
}

void PictureBar::rebuildColorWells() {
    // While the keys are the same the buttons are kept, so a well for which the colour panel was
    // opened is not destroyed by an ordinary update.
    const bool sameKeys = m_wellKeys == m_inputs.colors;
    if (!sameKeys) {
        // takeAt takes the item out of the layout but deletes nothing, so both the button and its
        // item are deleted here, the button first because it is reached through the item. An empty
        // layout returns null and ends the loop.
        while (QLayoutItem *item = m_wellsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_wellKeys = m_inputs.colors;
        for (const std::string &key : m_wellKeys) {
            auto *well = new QToolButton(m_wells);
            const QString hex = QString::fromStdString(key);
            well->setObjectName(QStringLiteral("picture-color-") + hex);
            well->setAccessibleName(tr("Color") + QStringLiteral(" #") + hex);
            well->setToolTip(well->accessibleName());
            well->setAutoRaise(true);
            well->setIconSize(QSize(28, 16));
            // The well is the context object, so the connection ends with it. The key is captured
            // by value, since m_wellKeys is replaced on a rebuild.
            QObject::connect(well, &QToolButton::clicked, well, [this, well, key] {
                SystemColorPanel::shared().present(
                    PictureEditing::pictureSwatchColor(
                        m_inputs.displayedColor ? m_inputs.displayedColor(key) : key),
                    well, [this, key](const zedaridev::Color &color) {
                        // The panel converts what the user picks with `pictureSwatchHex`.
                        const zedaridev::Color::Rgb *rgb = color.asRgb();
                        // A colour not given as RGB, or not eight digits long, is ignored. The
                        // first two digits are dropped: "FF3366CC" is passed on as "3366CC".
                        if (rgb == nullptr || rgb->text.size() != 8 || !m_inputs.changeColor)
                            return;
                        // The stored key goes out, not the colour on show, so picking again for
                        // the same well still refers to the same colour of the SVG.
                        m_inputs.changeColor(key, rgb->text.substr(2));
                    });
            });
            m_wellsLayout->addWidget(well);
        }
    }
    const QColor edge = palette().color(QPalette::Mid);
    for (int i = 0; i < m_wellsLayout->count(); ++i) {
        // The cast and the shared index rely on this layout holding the wells and nothing else, in
        // the order of m_wellKeys.
        auto *well = static_cast<QToolButton *>(m_wellsLayout->itemAt(i)->widget());
        const std::string &key = m_wellKeys[std::size_t(i)];
        const std::string shown = m_inputs.displayedColor ? m_inputs.displayedColor(key) : key;
        well->setIcon(swatchIcon(PictureEditing::pictureSwatchColor(shown), edge));
    }
}

} // namespace tavelle
