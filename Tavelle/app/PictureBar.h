#pragma once

#include "ExcelEngine/document/SourcePicture.h"
#include "Tavelle/grid/PictureEditing.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tavelle {

/// The bar below the sheet while a picture is selected in editing mode: the picture's kind, its
/// width and height in points, the keep-aspect switch and "Done"; for an SVG picture that can be
/// redrawn, one colour well per colour and "Edit Paths". Every action goes through a closure;
/// the bar changes nothing itself.
///
/// The size fields are the bar's own drafts: filled with whole points when the bar first gets
/// its inputs and with one decimal whenever the size changes after that, and applied only by
/// Return. A typed size the bar refuses stays in its field until the size next changes. Main
/// thread only.
class PictureBar : public QWidget {
public:
    using Size = PictureEditing::Size;

    struct Inputs {
        /// The selected picture as stored; whether it has an SVG and whether that can be
        /// redrawn decide what the bar offers.
        excelengine::SourcePicture picture;
        /// The picture's current size in sheet points.
        Size size;
        /// The window's keep-aspect switch, shared with the overlay.
        bool keepsAspect = true;
        std::function<void(bool)> setKeepsAspect;
        bool pathEditing = false;
        /// Colour keys of the stored SVG (six upper-case hex digits), in its order.
        std::vector<std::string> colors;
        bool showsShapeHint = false;
        /// The colour a key shows: a pending new colour, else the key.
        std::function<std::string(const std::string &)> displayedColor;
        std::function<void(Size)> setSize;
        std::function<void()> togglePathEditing;
        /// (key, new six-digit colour).
        std::function<void(const std::string &, const std::string &)> changeColor;
        std::function<void()> done;
    };

    explicit PictureBar(QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    /// The fields' current values.
    double widthValue() const { return m_width; }
    double heightValue() const { return m_height; }

    /// Return in the width field (`width` given) or the height field (`height` given).
    void applySize(std::optional<double> width, std::optional<double> height);

private:
    void showSize(int decimals);
    void rebuildColorWells();
    void returnPressed(QLineEdit &field, double &value, bool isWidth);

    Inputs m_inputs;
    bool m_shown = false;
    double m_width = 0;
    double m_height = 0;
    std::vector<std::string> m_wellKeys;

    QLabel *m_title = nullptr;
    QLineEdit *m_widthField = nullptr;
    QLineEdit *m_heightField = nullptr;
    QToolButton *m_aspect = nullptr;
    QFrame *m_svgDivider = nullptr;
    QWidget *m_wells = nullptr;
    QHBoxLayout *m_wellsLayout = nullptr;
    QToolButton *m_editPaths = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_unsupported = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace tavelle
