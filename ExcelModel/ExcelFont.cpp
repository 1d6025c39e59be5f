/*
 * Hashes fonts and text runs from the same fields their equality compares, so equal values feed
 * equal input. A run adds its whole font, whose colour is added in turn.
 */
#include "ExcelModel/ExcelFont.h"

#include "ZedarIdev/support/Hash.h"

std::size_t
std::hash<excelmodel::ExcelFont>::operator()(const excelmodel::ExcelFont &font) const noexcept {
    return zedaridev::Hasher()
        .add(std::string_view(font.name))
        .add(font.size)
        .add(font.bold)
        .add(font.italic)
        .add(font.underline)
        .add(font.strikethrough)
        .add(font.color)
        .add(font.baselineOffset)
        .value();
}

std::size_t std::hash<excelmodel::ExcelTextRun>::operator()(
    const excelmodel::ExcelTextRun &run) const noexcept {
    return zedaridev::Hasher().add(std::string_view(run.text)).add(run.font).value();
}
