// Measures the format panels offscreen: opening the colour palette and refreshing the format
// inspector when a new style arrives.
//
// BM_ColorPaletteFirstPaint: a click on a fill picker until its palette (70 swatches, the default
// theme's tint rows) has painted once. Target: at most 16 ms, one frame.
// BM_InspectorRefresh: the inspector open on the cells scope receives the next of two alternating
// styles (another font, fill, alignment and format) and paints. Target: at most 4 ms.
#include "Tavelle/app/ExcelColorPicker.h"
#include "Tavelle/app/FormatInspector.h"
#include "ZedarIdev/styles/Fill.h"

#include <QFrame>
#include <QImage>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include "bench/support/OffscreenApplication.h"

namespace {

void BM_ColorPaletteFirstPaint(benchmark::State &state) {
    benchsupport::offscreenApplication();
    tavelle::ExcelColorPicker picker(tavelle::ExcelColorPicker::Kind::fill,
                                     zedaridev::Color::theme(4, -0.25),
                                     zedaridev::Theme::defaultTheme(), [](auto) {});
    picker.show();
    int painted = 0;
    for (auto _ : state) {
        picker.click();
        QFrame *palette = picker.palettePopover();
        const QImage image = palette ? palette->grab().toImage() : QImage();
        benchmark::DoNotOptimize(image.constBits());
        painted = image.width();
        picker.click();
    }
    if (painted == 0)
        state.SkipWithError("the palette did not open");
}
BENCHMARK(BM_ColorPaletteFirstPaint)->Unit(benchmark::kMillisecond);

void BM_InspectorRefresh(benchmark::State &state) {
    benchsupport::offscreenApplication();
    tavelle::FormatInspector::Inputs inputs;
    inputs.apply = [](tavelle::StyleChange) {};
    inputs.selection = "B2";
    inputs.value = "1,234.50";
    zedaridev::CellStyle first;
    zedaridev::CellStyle second;
    second.font.name = "Cambria";
    second.font.bold = true;
    second.fill = zedaridev::Fill::solid(zedaridev::Color::theme(5, 0.4));
    second.alignment.textRotation = 135;
    second.numberFormat = "#,##0.00";
    inputs.style = first;
    tavelle::FormatInspector inspector(inputs);
    inspector.resize(270, 900);
    inspector.show();
    bool flip = false;
    QPixmap canvas(inspector.size());
    for (auto _ : state) {
        flip = !flip;
        inputs.style = flip ? second : first;
        inputs.selection = flip ? "C3" : "B2";
        inspector.setInputs(inputs);
        inspector.render(&canvas);
        benchmark::DoNotOptimize(canvas.cacheKey());
    }
    if (inspector.drafts().fontName != (flip ? "Cambria" : "Calibri"))
        state.SkipWithError("the inspector did not follow the style");
}
BENCHMARK(BM_InspectorRefresh)->Unit(benchmark::kMillisecond);

} // namespace
