#pragma once

#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/codec/ConversionWarning.h"

#include <span>
#include <string>
#include <vector>

namespace zedaridev {

/// The back end of a `StreamingWriter`: writes a file row by row into the temporary file the
/// writer owns. Implemented by the codecs; the codec names the first sheet when it creates the
/// sink. Belongs to one caller; the writer decides when it finishes or is abandoned.
class StreamingRowSink {
public:
    virtual ~StreamingRowSink() = default;

    /// Starts another sheet.
    virtual void beginSheet(const std::string &name) = 0;
    /// Writes one row to the current sheet.
    virtual void appendRow(std::span<const Cell> cells) = 0;
    /// Completes the file.
    virtual void finish() = 0;
    /// Abandons the output. Calling it again does nothing; it never fails.
    virtual void cancel() noexcept = 0;
    /// What the sink could not write faithfully so far, in the order found.
    virtual std::vector<ConversionWarning> warnings() const = 0;
};

} // namespace zedaridev
