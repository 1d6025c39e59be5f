#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace zedaridev {

/// A document format the library names. Codecs exist for xlsx, xlsm and csv only; ods and
/// numbers are recognised and named so that they can be refused with a clear message.
enum class SheetFormat { xlsx, xlsm, ods, numbers, csv };

inline constexpr std::array<SheetFormat, 5> allSheetFormats = {
    SheetFormat::xlsx, SheetFormat::xlsm, SheetFormat::ods, SheetFormat::numbers, SheetFormat::csv};

/// The raw text of the format: "xlsx", "xlsm", "ods", "numbers" or "csv".
std::string_view toString(SheetFormat format) noexcept;

/// The format whose raw text is exactly `text` (case-sensitive); none for any other text.
[[nodiscard]] std::optional<SheetFormat> sheetFormatFromString(std::string_view text) noexcept;

/// The format for a file extension given without its dot, compared case-insensitively: "csv",
/// "tsv" and "txt" all give csv. Unknown and empty extensions give none.
[[nodiscard]] std::optional<SheetFormat> sheetFormatFromFileExtension(std::string_view extension);

/// The name of the module holding the format's codec, as named in messages.
std::string_view codecModuleName(SheetFormat format) noexcept;

/// Why an input that was recognised still cannot be opened.
enum class UnopenableInput {
    encryptedOOXML,
    legacyCompoundFile,
    encryptedODF,
    encryptedNumbers,
    /// An Office Open XML package whose main part is a text document or a presentation.
    notASpreadsheet,
    /// A workbook package whose parts are binary records (.xlsb), not XML.
    binaryWorkbook
};

inline constexpr std::array<UnopenableInput, 6> allUnopenableInputs = {
    UnopenableInput::encryptedOOXML,  UnopenableInput::legacyCompoundFile,
    UnopenableInput::encryptedODF,    UnopenableInput::encryptedNumbers,
    UnopenableInput::notASpreadsheet, UnopenableInput::binaryWorkbook};

/// The fixed sentence that explains the reason to the user.
std::string_view sentence(UnopenableInput reason) noexcept;

} // namespace zedaridev
