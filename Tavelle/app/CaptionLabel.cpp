/*
 * Makes a dimmed label at 85 % of its font size, so 10 points become 8.5; text that looks like
 * markup stays literal.
 */
#include "Tavelle/app/CaptionLabel.h"

#include <QFont>
#include <QLabel>

namespace tavelle {

QLabel *captionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace tavelle
