#pragma once

#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <vector>

namespace zedaridev {

/// What a read produced: the workbook and the losses reported on the way, in the order they
/// arose. The workbook carries the same list in its `readWarnings`, so the warnings travel with
/// it; build results through the constructor so the two never differ.
struct ReadResult {
    /// Stores `warnings` in the workbook's `readWarnings`, replacing what it held.
    ReadResult(Workbook workbook, std::vector<ConversionWarning> warnings);

    Workbook workbook;
    std::vector<ConversionWarning> warnings;

    friend bool operator==(const ReadResult &, const ReadResult &) = default;
};

} // namespace zedaridev
