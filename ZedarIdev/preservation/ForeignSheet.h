#pragma once

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zedaridev {

/// A sheet part kept whole because it has no grid the model can read (a chart, dialog or macro
/// sheet) or because the read left the sheet out on request. The sheet stays in the workbook with
/// no cells and its part is written back exactly as it arrived.
///
/// Compared and hashed field by field.
struct ForeignSheet {
    /// Content type written for a kept sheet part whose source named none.
    static constexpr std::string_view worksheetContentType =
        "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

    /// Local name of the part's root element ("chartsheet", "dialogsheet", "macrosheet");
    /// "worksheet" for a worksheet left unread; "sheet" when the root could not be found.
    std::string root;
    /// Type of the workbook relationship that points at the part.
    std::string relationshipType;
    /// The part's content type from the source's overrides, else `worksheetContentType`.
    std::string contentType;
    /// The part's complete content as read.
    ByteBuffer body;

    /// A noun phrase naming the kind of sheet, for messages: "an unread worksheet", "a chart
    /// sheet", "a dialog sheet", "a macro sheet", or "a <root> sheet" for any other root. The
    /// root is matched exactly, so "ChartSheet" gets the generic phrase.
    std::string kindPhrase() const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const ForeignSheet &, const ForeignSheet &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ForeignSheet> : zedaridev::HashByHashInto<zedaridev::ForeignSheet> {};
