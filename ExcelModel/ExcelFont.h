#pragma once

#include "ExcelModel/ExcelColor.h"

#include <cstddef>
#include <functional>
#include <string>

namespace excelmodel {

/// A resolved font: a family name, a size in points, the four flags, a colour and the baseline
/// offset in points (positive raises the text, negative lowers it). Equal when all eight fields
/// are equal.
struct ExcelFont {
    std::string name = "Calibri";
    double size = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    ExcelColor color = ExcelColor::black();
    double baselineOffset = 0;

    friend bool operator==(const ExcelFont &, const ExcelFont &) = default;
};

/// One run of rich text in its resolved font.
struct ExcelTextRun {
    std::string text;
    ExcelFont font;

    friend bool operator==(const ExcelTextRun &, const ExcelTextRun &) = default;
};

} // namespace excelmodel

template <>
struct std::hash<excelmodel::ExcelFont> {
    std::size_t operator()(const excelmodel::ExcelFont &font) const noexcept;
};

template <>
struct std::hash<excelmodel::ExcelTextRun> {
    std::size_t operator()(const excelmodel::ExcelTextRun &run) const noexcept;
};
