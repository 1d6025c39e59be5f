#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace tavelle::paneltest {

/// Fixed light and dark palettes, so a picture does not follow the machine's theme.
inline QPalette appearancePalette(bool dark) {
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, QColor color) {
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF2, 0xF2, 0xF2));
    set(QPalette::WindowText, dark ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x1A, 0x1A, 0x1A));
    set(QPalette::Base, dark ? QColor(0x2A, 0x2A, 0x2A) : Qt::white);
    set(QPalette::AlternateBase, dark ? QColor(0x33, 0x33, 0x33) : QColor(0xEA, 0xEA, 0xEA));
    set(QPalette::Text, dark ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x1A, 0x1A, 0x1A));
    set(QPalette::Button, dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE6, 0xE6, 0xE6));
    set(QPalette::ButtonText, dark ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x1A, 0x1A, 0x1A));
    set(QPalette::Highlight, dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF));
    set(QPalette::HighlightedText, Qt::white);
    set(QPalette::PlaceholderText, dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x6E, 0x6E, 0x73));
    set(QPalette::Light, dark ? QColor(0x50, 0x50, 0x50) : Qt::white);
    set(QPalette::Mid, dark ? QColor(0x44, 0x44, 0x44) : QColor(0xB0, 0xB0, 0xB0));
    set(QPalette::Dark, dark ? QColor(0x10, 0x10, 0x10) : QColor(0x80, 0x80, 0x80));
    set(QPalette::Shadow, Qt::black);
    return palette;
}

inline void useAppearance(QWidget &widget, bool dark) {
    widget.setPalette(appearancePalette(dark));
}

/// Makes DejaVu Sans 10 the application font while it lives, so widgets built meanwhile (captions
/// with their own smaller font included) draw the same text on every machine.
class GoldenFontScope {
public:
    GoldenFontScope()
        : m_previous(QApplication::font()) {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    }
    ~GoldenFontScope() { QApplication::setFont(m_previous); }
    GoldenFontScope(const GoldenFontScope &) = delete;
    GoldenFontScope &operator=(const GoldenFontScope &) = delete;

private:
    QFont m_previous;
};

} // namespace tavelle::paneltest
