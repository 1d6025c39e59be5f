#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// The benchmark workbook shared by the package and XML benchmarks: one worksheet of 50,000
/// rows of 20 numeric, styled cells (about 35 MB of XML, as a spreadsheet application writes
/// it) and a handful of small parts, made in-process from a fixed seed.
namespace excelengine::benchsupport {

/// Name of the large worksheet part in `workbookPackage()`.
inline constexpr std::string_view worksheetPartName = "xl/worksheets/sheet1.xml";

/// The large worksheet's XML, made once.
const std::string &worksheetText();
/// The whole workbook as ZIP bytes, made once.
const zedaridev::ByteBuffer &workbookPackage();

std::span<const std::uint8_t> spanOf(std::string_view text);

} // namespace excelengine::benchsupport
