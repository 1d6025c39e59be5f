/*
 * Builds the window's light or dark palette and keeps the icons of its bar buttons in step with
 * it. A button given a symbol carries the symbol's name and palette role as dynamic properties, so
 * no separate list of buttons is kept. Drawing reads these back and takes the colour from the
 * button's own palette, so a new palette has to reach the widgets before their symbols are
 * redrawn.
 */
#include "Tavelle/app/WindowPalette.h"

#include "Tavelle/app/WindowSymbols.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QVariant>

namespace tavelle {

QPalette windowPalette(WindowLayoutState::ColorScheme scheme) {
    const bool dark = scheme == WindowLayoutState::ColorScheme::dark;
    const QColor window = dark ? QColor(30, 34, 40) : QColor(246, 246, 246);
    const QColor text = dark ? QColor(230, 232, 235) : QColor(28, 28, 30);
    const QColor base = dark ? QColor(23, 29, 36) : QColor(255, 255, 255);
    const QColor button = dark ? QColor(44, 49, 56) : QColor(238, 238, 238);
    const QColor accent = dark ? QColor(76, 154, 255) : QColor(26, 115, 232);
    const QColor secondary = dark ? QColor(142, 148, 156) : QColor(120, 120, 124);
    // Qt derives the roles not set below, such as the bevel shades, from this one colour.
    QPalette palette(window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, button);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::ToolTipBase, button);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Link, accent);
    }
    // Disabled text takes the secondary colour over unchanged backgrounds, so it looks faded in
    // both schemes.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, secondary);
    palette.setColor(QPalette::Disabled, QPalette::Text, secondary);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, secondary);
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    palette.setColor(QPalette::Disabled, QPalette::Button, button);
    return palette;
}

namespace {

constexpr const char *symbolProperty = "windowSymbol";
constexpr const char *symbolRoleProperty = "windowSymbolRole";

void drawSymbol(QAbstractButton &button) {
    const QString name = button.property(symbolProperty).toString();
    const auto role = static_cast<QPalette::ColorRole>(button.property(symbolRoleProperty).toInt());
    button.setIcon(WindowSymbols::icon(name.toStdString(), button.palette().color(role)));
}

} // namespace

QToolButton *barButton(QWidget *parent, std::function<void()> action) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

void setPaletteSymbol(QAbstractButton &button, const char *name, QPalette::ColorRole role) {
    // Both properties have to be stored before the draw, which reads them back. The name is
    // copied, so the caller's string need not outlive the call.
    button.setProperty(symbolProperty, QString::fromLatin1(name));
    button.setProperty(symbolRoleProperty, static_cast<int>(role));
    drawSymbol(button);
}

void recolourSymbols(QWidget &root) {
    // The search goes through the whole tree below `root` but leaves out `root` itself. Buttons
    // without the property keep the icon they have.
    for (QAbstractButton *button : root.findChildren<QAbstractButton *>())
        if (button->property(symbolProperty).isValid())
            drawSymbol(*button);
}

// Lightness runs from 0 to 255 as the mean of the largest and smallest channel: the dark window
// colour (30, 34, 40) gives 35, the light one (246, 246, 246) gives 246.
bool isDarkPalette(const QPalette &palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace tavelle
