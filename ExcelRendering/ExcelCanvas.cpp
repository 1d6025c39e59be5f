/*
 * Shows one scene centred in a widget. The constructor settles the scene and magnification once,
 * and both the size hint and painting derive the same extent from them. Each paint fills the
 * background, moves the origin to centre that extent, and leaves the rest to the renderer.
 */
#include "ExcelRendering/ExcelCanvas.h"

#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/detail/PainterSupport.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace excelrendering {

namespace {

// Infinity gives 1, not 4, because the finite check comes before the clamp; 10 gives 4.
double heldMagnification(double magnification) {
    return std::isfinite(magnification) ? std::clamp(magnification, 0.25, 4.0) : 1.0;
}

// The painted extent in pixels: the viewport times the magnification, never negative, and
// none for a viewport that is not finite.
QSizeF paintedExtent(const excelmodel::ExcelScene &scene, double magnification) {
    if (!detail::isFinite(scene.viewport))
        return {0, 0};
    const QRectF viewport = detail::toQRectF(scene.viewport);
    return {std::max(viewport.width() * magnification, 0.0),
            std::max(viewport.height() * magnification, 0.0)};
}

} // namespace

// A null scene becomes an empty one, so `m_scene` can be dereferenced everywhere without a check.
ExcelCanvas::ExcelCanvas(std::shared_ptr<const excelmodel::ExcelScene> scene,
                         excelmodel::ExcelAppearance appearance, double magnification,
                         QWidget *parent)
    : QWidget(parent)
    , m_scene(scene ? std::move(scene) : std::make_shared<const excelmodel::ExcelScene>())
    , m_appearance(appearance)
    , m_magnification(heldMagnification(magnification)) {
    // Qt no longer erases the widget before painting, so `paintEvent` must cover all of `rect()`.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Worksheet"));
}

QSize ExcelCanvas::sizeHint() const {
    const QSizeF extent = paintedExtent(*m_scene, m_magnification);
    // Capped before the cast, since converting a double beyond `int`'s range is undefined.
    return {int(std::min(std::ceil(extent.width()), 1e6)),
            int(std::min(std::ceil(extent.height()), 1e6))};
}

void ExcelCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), detail::toQColor(excelmodel::background(m_appearance)));
    const QSizeF extent = paintedExtent(*m_scene, m_magnification);
    // Negative when the widget is smaller than the extent, which cuts both sides about equally:
    // 300 against 400 gives -50.
    painter.translate(std::round((width() - extent.width()) / 2),
                      std::round((height() - extent.height()) / 2));
    ExcelCanvasRenderer::render(*m_scene, painter, m_appearance, m_magnification);
}

} // namespace excelrendering
