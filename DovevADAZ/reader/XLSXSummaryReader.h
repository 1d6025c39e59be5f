#pragma once

#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/codec/WorkbookSummary.h"

namespace zedaridev {
class ZipArchive;
}

namespace dovevadaz {

/// Tells what a package holds without reading it: the sheets with their names, kinds, declared
/// ranges and part sizes, optionally the cells and rows each worksheet really has, the
/// producing application and the package's totals. Builds no cell and reads neither shared
/// strings nor styles; worksheets are streamed through the tag scanner, never held whole.
namespace XLSXSummaryReader {

/// Throws `SheetError::malformedPart` when the workbook part is missing, and passes on the
/// errors of reading the workbook part or a worksheet stream. Missing or broken relationships
/// and application properties count as absent.
zedaridev::WorkbookSummary inspect(const zedaridev::ZipArchive &archive,
                                   zedaridev::SheetFormat format,
                                   const zedaridev::InspectOptions &options);

} // namespace XLSXSummaryReader

} // namespace dovevadaz
