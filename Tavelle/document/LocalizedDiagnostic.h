#pragma once

#include "ExcelEngine/ExcelError.h"
#include "Tavelle/document/DiagnosticPattern.h"
#include "ZedarIdev/codec/SheetError.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavelle {

/// Where translations are looked up: a context of the translators installed in the
/// application (QCoreApplication::translate), for the current locale.
struct LocalizationBundle {
    const char *context = "Ombrel";

    /// The application's own strings.
    static LocalizationBundle main() noexcept { return {}; }

    /// The translation of `key`; the key itself when there is none. A key holding a NUL byte
    /// is never translated.
    std::string lookup(std::string_view key) const;
};

/// One message the library or the document layer makes, with "%@" for each variable part.
struct DiagnosticTemplate {
    /// The English message.
    std::string format;
    /// 0-based positions of the variable parts that are messages themselves.
    std::unordered_set<std::size_t> detailArguments;
    /// Recognises the instances of `format`.
    DiagnosticPattern pattern;
    /// What the user reads, with the parts as "%1", "%2", ...: the translation key, so that a
    /// translation may put the parts in another order, or leave some out. By default `format`
    /// with its placeholders numbered; a message in the library's own terms (the parser's) has
    /// a wording of the application's instead.
    std::string key;
    /// 0-based positions of the variable parts that are file or folder names, shown escaped and
    /// isolated (isolatedName).
    std::unordered_set<std::size_t> nameArguments = {};
};

/// A template recognising `format`. With a `wording` (placeholders "%1", "%2", ...), the
/// message is shown in those words rather than the library's, and the wording is the key.
DiagnosticTemplate makeDiagnosticTemplate(std::string_view format,
                                          std::unordered_set<std::size_t> detailArguments = {},
                                          std::string_view wording = {});

/// The message table in the order of matching: the first template that matches wins. Made once,
/// on first use, and then only read, from any thread.
const std::vector<DiagnosticTemplate> &diagnosticTemplates();

/// A fixed sentence of the library that speaks of file structures and of the library itself,
/// with the application's wording of it: a complete sentence that says what the input is and
/// what to do, which is also the key of its translation.
struct LibrarySentence {
    std::string library;
    std::string wording;
};

/// The library's refusals of inputs that no window opens (legacy, encrypted and OpenDocument
/// files, Numbers documents, empty workbook files and bytes of no known kind), of edits of a
/// package that editing cannot rewrite safely (a sheet list that lacks a relationship, a
/// signature, the Strict format, XML that is empty, damaged or UTF-16) and the fixed faults the
/// formula parser names, each with its wording. Made once, on first use, and then only read,
/// from any thread.
const std::vector<LibrarySentence> &librarySentences();

/// The first template of the table that `text` is an instance of; null when there is none.
const DiagnosticTemplate *matchingDiagnosticTemplate(std::string_view text);

/// `format` with each "%N" (N from 1 to the number of arguments) replaced by argument N, in one
/// pass, so that an argument holding "%1" stays as it is. Other "%" sequences are kept.
std::string fillPlaceholders(std::string_view format, std::span<const std::string> arguments);

/// A sentence of the library or the document layer in the user's language: its translation as a
/// whole when there is one; otherwise, for one of `librarySentences`, the translation of its
/// wording; otherwise, when it is an instance of a template, the template's
/// translation filled with its parts, those that are messages themselves translated the same way
/// at depth + 1; otherwise the text unchanged. Past depth 7 the text comes back unchanged, so a
/// message is translated through at most eight levels. Never fails; runs on any thread.
std::string localizedDiagnostic(std::string_view text,
                                const LocalizationBundle &bundle = LocalizationBundle::main(),
                                int depth = 0);

/// What a failed save was doing, for what its sentence says stood at the name and what it
/// tells the user to do next.
struct SaveSituation {
    /// A file stood at the name when the save began: the window's own, or one the user chose to
    /// replace. Without one, a folder or special file found there is not said to stand "where
    /// the file was".
    bool replacesFile = true;
    /// The document was never saved: the user keeps the changes with File > Save, which asks
    /// for a name again, not with File > Save Copy, which would leave the window without a
    /// file.
    bool neverSaved = false;
};

/// A file that could not be read or written, in the user's words, worded from the library's
/// fields rather than its sentence: the file and folder names whole, the system's reason, and
/// what to do. A path past the system's limit and a full disk have sentences of their own; a
/// folder or special file in the way of a save of `situation` is named as it stands there.
std::string localizedFileFault(const zedaridev::SheetError::FileFault &fault,
                               const LocalizationBundle &bundle = LocalizationBundle::main(),
                               const SaveSituation &situation = {});

/// `sentence`, the refusal of a save, telling the user what fits `situation`: where no file
/// stood at the name, "The file on disk is unchanged" becomes "No file was made there", and the
/// advice to choose File > Save Copy becomes File > Save for a document never saved. Each
/// phrase is looked up as its own key, so a sentence translated with it is fitted the same way.
std::string fittedSaveSentence(std::string sentence, const SaveSituation &situation,
                               const LocalizationBundle &bundle = LocalizationBundle::main());

/// The refusal of a row or column change, or of a move of cells, in the user's words: what the
/// workbook holds that stops it ("notes on the sheet “Budget”", "custom XML data"), and that
/// values and formatting can still be edited. The part path is left to
/// `structuralRefusalDetails`.
std::string
structuralRefusalSentence(const excelengine::StructuralObstacle &obstacle,
                          const LocalizationBundle &bundle = LocalizationBundle::main());

/// The technical detail of that refusal, for a details section: the package part, with the
/// extension or element it names.
std::string structuralRefusalDetails(const excelengine::StructuralObstacle &obstacle,
                                     const LocalizationBundle &bundle = LocalizationBundle::main());

} // namespace tavelle
