#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstddef>

namespace excelengine {

/// The read-back of a written package, without building a model of it: every entry must
/// inflate to its size and CRC, the workbook must list `sheetCount` sheets ("Saved worksheet
/// count failed validation.", `ExcelError::invalidPackage`), and every sheet's rows must read to
/// the end of its cell grid, streamed one row at a time. The entries are checked on the shared
/// pool while the sheets stream; a damaged entry is reported before any error of the streaming,
/// the first in entry order. Package and XML errors pass through. Memory stays at a row and a
/// window of inflated bytes per thread, however large the package.
void checkSavedPackage(const zedaridev::ByteBuffer &bytes, std::size_t sheetCount);

} // namespace excelengine
