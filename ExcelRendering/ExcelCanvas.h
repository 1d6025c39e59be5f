#pragma once

#include "ExcelModel/ExcelAppearance.h"
#include "ExcelModel/ExcelScene.h"

#include <QWidget>

#include <memory>

namespace excelrendering {

/// A widget that shows one scene at a magnification, painted exactly as
/// `ExcelCanvasRenderer::render` paints it: the scene's viewport times the magnification,
/// centred, on the appearance's background. Its accessible name is "Worksheet". Main thread
/// only, like every widget.
class ExcelCanvas : public QWidget {
public:
    /// The magnification is held at creation like `render`'s scale: 1 when not finite, else
    /// 0.25...4.
    ExcelCanvas(std::shared_ptr<const excelmodel::ExcelScene> scene,
                excelmodel::ExcelAppearance appearance, double magnification,
                QWidget *parent = nullptr);

    const excelmodel::ExcelScene &scene() const { return *m_scene; }
    excelmodel::ExcelAppearance appearance() const { return m_appearance; }
    double magnification() const { return m_magnification; }

    /// The viewport's size times the magnification, each side at least 0.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const excelmodel::ExcelScene> m_scene;
    excelmodel::ExcelAppearance m_appearance;
    double m_magnification;
};

} // namespace excelrendering
