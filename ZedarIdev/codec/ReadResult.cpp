/*
 * Builds a read's result, copying the warnings from the member because the parameter is already
 * moved-from.
 */
#include "ZedarIdev/codec/ReadResult.h"

#include <utility>

namespace zedaridev {

ReadResult::ReadResult(Workbook readWorkbook, std::vector<ConversionWarning> readWarnings)
    : workbook(std::move(readWorkbook))
    , warnings(std::move(readWarnings)) {
    workbook.readWarnings.write() = warnings;
}

} // namespace zedaridev
