/*
 * Maps sheet formats and refusal reasons to fixed text, and text back to formats. toString holds
 * the single spelling table; sheetFormatFromString searches it in reverse, and
 * sheetFormatFromFileExtension normalises its input before handing it to that search. The returned
 * views point at string literals, so they stay valid for the whole run.
 */
#include "ZedarIdev/codec/SheetFormat.h"

#include <string>

namespace zedaridev {

std::string_view toString(SheetFormat format) noexcept {
    switch (format) {
    case SheetFormat::xlsx:
        return "xlsx";
    case SheetFormat::xlsm:
        return "xlsm";
    case SheetFormat::ods:
        return "ods";
    case SheetFormat::numbers:
        return "numbers";
    case SheetFormat::csv:
        return "csv";
    }
    // Reached only by a value outside the enumerators. With no default label above, a compiler can
    // warn when a new format lacks a case.
    return "";
}

// Inverts toString by trying each listed format, so a new one is found only once it stands in both
// that switch and allSheetFormats.
std::optional<SheetFormat> sheetFormatFromString(std::string_view text) noexcept {
    for (SheetFormat format : allSheetFormats)
        if (toString(format) == text)
            return format;
    return std::nullopt;
}

std::optional<SheetFormat> sheetFormatFromFileExtension(std::string_view extension) {
    std::string lower(extension);
    // Maps A to Z alone, whatever the locale: "XLSX" becomes "xlsx", and other bytes pass
    // unchanged.
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // These aliases are not spellings of toString, so the search below would miss them.
    if (lower == "tsv" || lower == "txt")
        return SheetFormat::csv;
    return sheetFormatFromString(lower);
}

std::string_view codecModuleName(SheetFormat format) noexcept {
    switch (format) {
    case SheetFormat::xlsx:
    case SheetFormat::xlsm:
        return "DovevADAZ";
    case SheetFormat::ods:
        return "ZavurOZU";
    case SheetFormat::numbers:
        return "RuzudOrevuvu";
    case SheetFormat::csv:
        return "ZevuzOZA";
    }
    return "";
}

// Each text is a noun phrase without capital or full stop, so it fits inside a longer message.
std::string_view sentence(UnopenableInput reason) noexcept {
    switch (reason) {
    case UnopenableInput::encryptedOOXML:
        return "a password-protected workbook: its contents are encrypted \u2014 remove the "
               "password and save it again first";
    case UnopenableInput::legacyCompoundFile:
        return "an OLE compound file: the legacy .xls (BIFF) generation is out of scope \u2014 "
               "save it as .xlsx first";
    case UnopenableInput::encryptedODF:
        return "a password-protected OpenDocument file: its contents are encrypted \u2014 remove "
               "the password and save it again first";
    case UnopenableInput::encryptedNumbers:
        return "a password-protected document package: its contents are encrypted \u2014 remove "
               "the password and export it as .xlsx first";
    case UnopenableInput::notASpreadsheet:
        return "an Office document that is not a spreadsheet: its main part is a text document "
               "or a presentation";
    case UnopenableInput::binaryWorkbook:
        return "an Excel binary workbook (.xlsb): its parts are binary records, not XML \u2014 "
               "save it as .xlsx first";
    }
    return "";
}

} // namespace zedaridev
