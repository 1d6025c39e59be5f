#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// The benchmark workbook of the package and XML benchmarks
/// (bench/support/WorksheetCellsWorkbook.h: one sheet of 100,000 rows by 10 columns, about 35 MB of
/// XML, with its shared strings, styles and the package's small parts), as ZIP bytes written by the
/// library's packager.
namespace excelengine::benchsupport {

/// Name of the large worksheet part in `workbookPackage()`.
inline constexpr std::string_view worksheetPartName = "xl/worksheets/sheet1.xml";

/// The large worksheet's XML, made once.
const std::string &worksheetText();
/// The whole workbook as ZIP bytes, made once.
const zedaridev::ByteBuffer &workbookPackage();

std::span<const std::uint8_t> spanOf(std::string_view text);

} // namespace excelengine::benchsupport
