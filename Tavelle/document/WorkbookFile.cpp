/*
 * Reads a window's workbook from bytes and writes it back, settles the name and type a file is
 * saved under, and words failures for the user. `read` refuses foreign bytes first, then builds
 * the document from CSV text or a package and asks whether it can be edited. `write` works on a
 * copy, which it converts, checks against the wanted type, completes with the pending edit and
 * saves, in that order. Both catch standard exceptions and throw a `WorkbookIOError` worded by the
 * error functions above them. The name functions all rest on `hasExtension`, and nothing here
 * keeps state between calls.
 */
#include "Tavelle/document/WorkbookFile.h"

#include "ExcelEngine/document/PackageParts.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "ZedarIdev/codec/FormatProbe.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <algorithm>
#include <cctype>

namespace tavelle {

namespace {

std::string lowercaseASCII(std::string_view text) {
    std::string lower(text);
    // The parameter is an unsigned char because std::tolower is undefined for a negative char,
    // which a byte of a UTF-8 name can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

/// The file's name without folders and without its last extension.
std::string csvTemplateName(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    // Only the last dot counts, and a leading one starts no extension: "in/b.2024.csv" gives
    // "b.2024" and ".csv" stays ".csv". A name ending in "/" leaves nothing and gives "Sheet1".
    if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos && dot > 0)
        base = base.substr(0, dot);
    return base.empty() ? std::string("Sheet1") : std::string(base);
}

// Enters the draft in one of three ways, tried in this order. A range wins over rich text, so
// `runs` go unused when `range` is set; a single cell without runs takes the plain input.
void applyPendingEdit(excelengine::ExcelDocument &document, const WorkbookPendingEdit &edit) {
    if (edit.range) {
        const auto cells = selectionCells(*edit.range, edit.rows ? &*edit.rows : nullptr,
                                          edit.columns ? &*edit.columns : nullptr);
        // Each selected cell gets the same input text, and all of them go in through one
        // `editCells` call.
        std::vector<excelengine::ExcelDocument::CellEntry> batch;
        batch.reserve(cells.size());
        for (const auto &cell : cells)
            batch.emplace_back(cell, edit.input);
        document.editCells(edit.sheet, batch);
    } else if (edit.runs) {
        document.editRichTextCell(edit.sheet, edit.ref.row, edit.ref.column, *edit.runs);
    } else {
        document.editCell(edit.sheet, edit.ref, edit.input);
    }
}

/// Refuses, before any part is read, a file that holds no XLSX, XLSM or CSV content: a
/// legacy or password-protected compound file, an OpenDocument or Numbers package, an
/// encrypted package, a workbook file without bytes, or bytes of no known kind. Each refusal
/// is the library's error for that input, whose sentence the message table words for the user.
void refuseForeignInput(const zedaridev::ByteBuffer &bytes, std::string_view fileName,
                        WorkbookContentType type) {
    using zedaridev::FormatProbe;
    using zedaridev::SheetError;
    using zedaridev::SheetFormat;
    if (bytes.size() == 0) {
        // No bytes are an empty CSV text, but no package.
        if (type == WorkbookContentType::csv)
            return;
        throw SheetError::corruptedContainer(std::string(FormatProbe::emptyFileText));
    }
    const FormatProbe probe = FormatProbe::probe(bytes, fileName);
    // The reason is asked for before the format, so input the probe has a refusal for is turned
    // away with that reason, whatever format it might also report.
    if (const auto reason = probe.reason())
        throw SheetError::unopenable(*reason);
    const std::optional<SheetFormat> format = probe.format();
    if (!format) {
        // A package the probe could not open (a damaged directory, an entry past the limits)
        // is left to the package reader, whose refusal names the fault.
        if (type != WorkbookContentType::csv && zedaridev::Zip::looksLikeZip(bytes.span()))
            return;
        throw SheetError::unrecognizedFormat();
    }
    switch (*format) {
    case SheetFormat::ods:
    case SheetFormat::numbers:
        throw SheetError::noCodec(*format);
    case SheetFormat::csv:
        // Text named as a workbook is no package. A file of the CSV type is read as text even
        // when only its name says it is CSV.
        if (type != WorkbookContentType::csv)
            throw SheetError::unrecognizedFormat();
        return;
    case SheetFormat::xlsx:
    case SheetFormat::xlsm:
        return;
    }
}

} // namespace

std::string_view typeIdentifier(WorkbookContentType type) noexcept {
    switch (type) {
    case WorkbookContentType::xlsx:
        return "org.openxmlformats.spreadsheetml.sheet";
    case WorkbookContentType::xlsm:
        return "org.openxmlformats.spreadsheetml.sheet.macroenabled";
    case WorkbookContentType::csv:
        return "public.comma-separated-values-text";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::string_view fileExtension(WorkbookContentType type) noexcept {
    switch (type) {
    case WorkbookContentType::xlsx:
        return ".xlsx";
    case WorkbookContentType::xlsm:
        return ".xlsm";
    case WorkbookContentType::csv:
        return ".csv";
    }
    // The fallback must not be empty: an empty extension would match every name, and the loop in
    // `withoutExtension` would then never end.
    return ".xlsx";
}

WorkbookContentType contentTypeForFileName(std::string_view fileName) {
    // XLSX needs no test, being the answer for whatever is left. The name is tested as given,
    // without trimming.
    for (const WorkbookContentType type : {WorkbookContentType::csv, WorkbookContentType::xlsm})
        if (hasExtension(fileName, type))
            return type;
    return WorkbookContentType::xlsx;
}

bool hasExtension(std::string_view fileName, WorkbookContentType type) {
    const std::string_view extension = fileExtension(type);
    // The length is compared first because the subtraction would wrap for a shorter name and
    // `substr` would throw. A bare ".csv" passes, so `savedName` has to check for an empty stem
    // itself.
    return fileName.size() >= extension.size()
           && lowercaseASCII(fileName.substr(fileName.size() - extension.size())) == extension;
}

namespace {

/// Dots and spaces at the end of a name are dropped by some systems and unseen by every
/// reader: "book." and "book " are "book".
std::string_view trimmedName(std::string_view name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.remove_suffix(1);
    return name;
}

} // namespace

std::string_view withoutExtension(std::string_view fileName, WorkbookContentType type) {
    // `fileName` changes only after a match, so "book." comes back with its dot. For "tri.xlsx.
    // .xlsx" the first pass leaves "tri.xlsx. ", which is trimmed for the next test, and the
    // second leaves "tri". What stood before the last extension removed is not trimmed: "tri.
    // .xlsx" gives "tri. ". The result is a view into the caller's text.
    for (std::string_view name = trimmedName(fileName); hasExtension(name, type);
         name = trimmedName(fileName))
        fileName = name.substr(0, name.size() - fileExtension(type).size());
    return fileName;
}

std::optional<SavedName> savedName(std::string_view typed, WorkbookContentType chosen,
                                   std::span<const WorkbookContentType> offered) {
    const std::string_view name = trimmedName(typed);
    std::optional<WorkbookContentType> named;
    // The three extensions differ, so at most one type matches and the order of the loop does not
    // matter.
    for (const WorkbookContentType type : workbookContentTypes)
        if (hasExtension(name, type))
            named = type;
    // The typed extension overrides the panel's choice only when its type is offered; otherwise
    // the choice stands and the branch below replaces the extension.
    WorkbookContentType type = chosen;
    if (named && std::find(offered.begin(), offered.end(), *named) != offered.end())
        type = *named;
    const std::size_t extension = fileExtension(type).size();
    // False when no known extension was typed, since an empty optional equals no type.
    if (named == type) {
        // The extension as typed, once: "Book.XLSX" stays so.
        const std::string_view stem = withoutExtension(name, type);
        // Trimmed for the test only: "..xlsx" has the stem "." and is refused, while "a..xlsx"
        // keeps both its dots.
        if (trimmedName(stem).empty())
            return std::nullopt;
        return SavedName{std::string(stem) + std::string(name.substr(name.size() - extension)),
                         type};
    }
    // Here the typed extension is missing or of another type than the one written. For XLSM,
    // "book.xlsm.xlsx" first loses ".xlsx", then the ".xlsm" that was under it, and becomes
    // "book.xlsm" rather than "book.xlsm.xlsm".
    std::string_view stem = named ? name.substr(0, name.size() - fileExtension(*named).size())
                                  : name;
    stem = trimmedName(withoutExtension(trimmedName(stem), type));
    if (stem.empty())
        return std::nullopt;
    return SavedName{std::string(stem) + std::string(fileExtension(type)), type};
}

std::string proposedFileName(std::string_view stem, WorkbookContentType type) {
    // With a single type offered, an extension of another type is replaced: "book.xlsx" proposed
    // for CSV is "book.csv".
    const WorkbookContentType offered[] = {type};
    if (std::optional<SavedName> name = savedName(stem, type, offered))
        return std::move(name->fileName);
    // Nothing was left before the extension, so the stem is used as it stands; an empty one gives
    // just ".xlsx".
    return std::string(stem) + std::string(fileExtension(type));
}

// Errors that carry fields are worded from those fields first. The message table sees only what is
// left, and a text it does not know comes back unchanged.
std::string localizedErrorSentence(const std::exception &error) {
    if (const auto *editorError = dynamic_cast<const EditorError *>(&error))
        return editorError->description();
    if (const auto *refusal = dynamic_cast<const excelengine::ExcelError *>(&error);
        refusal && refusal->obstacle())
        return structuralRefusalSentence(*refusal->obstacle());
    if (const auto *fault = dynamic_cast<const zedaridev::SheetError *>(&error);
        fault && fault->fileFault())
        return localizedFileFault(*fault->fileFault());
    return localizedDiagnostic(error.what());
}

std::string localizedErrorSentence(const std::exception &error, const SaveSituation &situation) {
    // File faults are handled here and not left to the other overload, which would word them for
    // the default situation, where a file stood at the name.
    if (const auto *fault = dynamic_cast<const zedaridev::SheetError *>(&error);
        fault && fault->fileFault())
        return fittedSaveSentence(
            localizedFileFault(*fault->fileFault(), LocalizationBundle::main(), situation),
            situation);
    return fittedSaveSentence(localizedErrorSentence(error), situation);
}

std::optional<std::string> localizedErrorDetails(const std::exception &error) {
    // These are the details `read` attaches when it replaces a damaged package's message with a
    // plain sentence.
    if (const auto *failure = dynamic_cast<const WorkbookIOError *>(&error))
        return failure->details();
    if (const auto *refusal = dynamic_cast<const excelengine::ExcelError *>(&error);
        refusal && refusal->obstacle())
        return structuralRefusalDetails(*refusal->obstacle());
    return std::nullopt;
}

namespace {

// A package damaged where the reader or the edit gate looked, in words: the sheet whose part
// cannot be read (named from the package's own workbook part), another damaged part, or a ZIP
// structure that is damaged or cut short. None for every other failure.
std::optional<std::string> damagedPackageSentence(const std::exception &error,
                                                  const zedaridev::ByteBuffer &bytes) {
    const LocalizationBundle bundle = LocalizationBundle::main();
    if (const auto *fault = dynamic_cast<const zedaridev::SheetError *>(&error)) {
        if (fault->kind() == zedaridev::SheetError::Kind::malformedPart) {
            if (const std::optional<std::string> sheet =
                    excelengine::sheetNameOfPart(bytes, fault->path())) {
                // The name is filled in after the lookup, so one translation key serves every
                // sheet.
                const std::string parts[] = {*sheet};
                return fillPlaceholders(
                    bundle.lookup("The sheet “%1” is damaged and cannot be read. Open the file "
                                  "in the program that made it and save it again."),
                    parts);
            }
            return bundle.lookup("Part of the workbook is damaged and cannot be read. Open the "
                                 "file in the program that made it and save it again.");
        }
        // A corrupted container goes on to the general sentence below, as an `ExcelError` of kind
        // `invalidPackage` does. Every other kind is left to the caller's wording.
        if (fault->kind() != zedaridev::SheetError::Kind::corruptedContainer)
            return std::nullopt;
    } else if (const auto *refusal = dynamic_cast<const excelengine::ExcelError *>(&error);
               !refusal || refusal->kind() != excelengine::ExcelError::Kind::invalidPackage) {
        return std::nullopt;
    }
    // A fault the message table words itself (an empty file, a sheet without its link) keeps
    // that wording.
    if (localizedDiagnostic(error.what(), bundle) != error.what())
        return std::nullopt;
    return bundle.lookup("The file is damaged or incomplete and cannot be opened. If it was "
                         "copied or downloaded, copy it again; otherwise open it in the program "
                         "that made it and save it again.");
}

} // namespace

std::optional<std::string> viewingOnlySentence(const excelengine::ExcelDocument &document,
                                               const zedaridev::ByteBuffer &bytes) {
    // The sentence about damage comes first, and the refusal's ordinary wording is used only when
    // there is none.
    if (const std::optional<excelengine::ExcelError> refusal = document.editingRefusal())
        return damagedPackageSentence(*refusal, bytes).value_or(localizedErrorSentence(*refusal));
    return std::nullopt;
}

WorkbookFile WorkbookFile::read(zedaridev::ByteBuffer bytes, std::string_view fileName,
                                WorkbookContentType type) {
    try {
        // Called inside the try, so that its refusals are worded like any other failure.
        refuseForeignInput(bytes, fileName, type);
        if (type == WorkbookContentType::csv) {
            zedaridev::Sheet sheetTemplate(csvTemplateName(fileName));
            sheetTemplate.sheetFormat.defaultColumnWidth = 16.0;
            sheetTemplate.sheetFormat.defaultRowHeight = 28.0;
            return WorkbookFile{
                excelengine::ExcelDocument::initFromCSV(std::move(bytes), sheetTemplate),
                std::nullopt, true};
        }
        // The bytes are not moved here, unlike for CSV: `viewingOnlySentence` and the handler
        // below still read them to name a damaged sheet.
        WorkbookFile file{excelengine::ExcelDocument::initFromPackage(bytes), std::nullopt, true};
        file.viewingOnly = viewingOnlySentence(file.document, bytes);
        file.editingRefused = file.viewingOnly.has_value();
        return file;
    } catch (const std::exception &error) {
        // The user reads the plain sentence, while the original message travels along as the
        // details that `localizedErrorDetails` returns.
        if (std::optional<std::string> damaged = damagedPackageSentence(error, bytes))
            throw WorkbookIOError(std::move(*damaged), std::string(error.what()));
        throw WorkbookIOError(localizedErrorSentence(error));
    }
}

zedaridev::ByteBuffer WorkbookFile::write(WorkbookContentType type) const {
    try {
        excelengine::ExcelDocument copy = document;
        using zedaridev::SheetFormat;
        // Conversion comes before the format check, so a CSV document written as XLSX is judged by
        // its new format. CSV to XLSM is not converted and ends in `csvFormat` below.
        if (copy.format() == SheetFormat::csv && type == WorkbookContentType::xlsx)
            copy = copy.convertedToXLSX();
        switch (copy.format()) {
        case SheetFormat::xlsx:
            if (type != WorkbookContentType::xlsx)
                throw EditorError(EditorError::Case::wrongFormat);
            break;
        case SheetFormat::xlsm:
            if (type != WorkbookContentType::xlsm)
                throw EditorError(EditorError::Case::macroFormat);
            break;
        case SheetFormat::csv:
            if (type != WorkbookContentType::csv)
                throw EditorError(EditorError::Case::csvFormat);
            break;
        default:
            break;
        }
        // Entered after the conversion and the check, so the draft goes into the document that is
        // really saved. An edit that is refused fails the whole write, and no bytes are returned.
        if (pendingEdit)
            applyPendingEdit(copy, *pendingEdit);
        return copy.save();
    } catch (const std::exception &error) {
        throw WorkbookIOError(localizedErrorSentence(error));
    }
}

} // namespace tavelle
