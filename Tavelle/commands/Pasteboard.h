#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelle {

/// The name of the clipboard type that carries a copied block's record: the program's
/// reverse-DNS identifier and ".cells". Two builds exchange records only when it is the same.
inline constexpr std::string_view cellsPasteboardType = "org.ombrel.Ombrel.cells";

/// The clipboard as the copy and paste commands see it: a record of cells beside plain text,
/// and a change count that rises with every write, ours or another program's, so that a
/// pending move knows whether anything was copied since. The window's adapter wraps the
/// system clipboard; tests keep one in memory.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    /// Rises with every change of the contents.
    virtual std::int64_t changeCount() const = 0;
    virtual void clearContents() = 0;
    /// Replaces the contents with `record` under `cellsPasteboardType` and, when that was
    /// accepted, `text` as plain text, in one write. True when both were accepted; when the
    /// record was refused nothing of this write stays.
    virtual bool writeCells(const std::string &record, const std::string &text) = 0;
    /// The record's bytes when the clipboard holds one.
    [[nodiscard]] virtual std::optional<std::string> cellsRecord() const = 0;
    /// The plain text when the clipboard holds some.
    [[nodiscard]] virtual std::optional<std::string> plainText() const = 0;
};

} // namespace tavelle
