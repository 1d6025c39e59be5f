#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tavelle {

/// The caption-size secondary text that panels set beside and under their controls: the
/// widget's font at 85 % in the palette's placeholder colour.
QLabel *captionLabel(const QString &text, QWidget *parent);

} // namespace tavelle
