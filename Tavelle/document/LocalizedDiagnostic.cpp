/*
 * Turns the English texts that libraries report, and the fields of their errors, into translated
 * sentences a user can act on. localizedDiagnostic handles text alone: it tries the whole text as
 * a translation key, then the fixed library sentences, then the templates, whose captured parts
 * may go back through it. localizedFileFault and the structural refusals pick a wording from an
 * error's fields instead. Wherever a sentence has arguments, the key is looked up first and filled
 * by fillPlaceholders afterwards, so a translation may reorder the numbered placeholders. Both
 * tables are built once, on first use, and the order of the template rows decides which one wins.
 */
#include "Tavelle/document/LocalizedDiagnostic.h"

#include "Tavelle/document/FileAccess.h"
#include "ZedarIdev/codec/FormatProbe.h"
#include "ZedarIdev/codec/SheetError.h"

#include <QAnyStringView>
#include <QCoreApplication>
#include <QString>
#include <QUtf8StringView>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace tavelle {

// When Qt has nothing for `key`, the result is the key byte for byte. localizedDiagnostic relies
// on that: it compares the result with the text it passed to learn whether a translation exists.
std::string LocalizationBundle::lookup(std::string_view key) const {
    // Qt reads the key as a C string, so with a NUL inside only the part before it would be looked
    // up, and a translation of that shorter text could replace the whole.
    if (key.find('\0') != std::string_view::npos)
        return std::string(key);
    // Qt wants a terminated key; the buffer keeps its capacity, so the long texts of nested
    // messages are not copied into fresh pages level after level.
    thread_local std::string terminated;
    // A view need not end in a NUL, so its bytes are copied before c_str() is handed to Qt. The
    // buffer belongs to the thread, so lookups on different threads do not overwrite each other's
    // key.
    terminated.assign(key);
    const QString translated = QCoreApplication::translate(context, terminated.c_str());
    // Without a translation Qt gives the key back as it read it, bytes that are not UTF-8
    // replaced: that is still no translation, and the text stays as it came.
    if (QAnyStringView::equal(translated,
                              QUtf8StringView(key.data(), static_cast<qsizetype>(key.size()))))
        return std::string(key);
    return translated.toStdString();
}

// Builds one row of the template table. `format` is what the library's text is matched against and
// marks each captured part with "%@"; the row's key is what gets translated and numbers those
// parts "%1", "%2" and so on. With a `wording`, that becomes the key and may use the parts in
// another order, more than once or not at all. Without one, the key is the format itself with its
// marks numbered.
DiagnosticTemplate makeDiagnosticTemplate(std::string_view format,
                                          std::unordered_set<std::size_t> detailArguments,
                                          std::string_view wording) {
    if (!wording.empty())
        return DiagnosticTemplate{std::string(format), std::move(detailArguments),
                                  DiagnosticPattern(format), std::string(wording)};
    // Numbers the marks from left to right: "...formula at %@ on the sheet '%@'." becomes
    // "...formula at %1 on the sheet '%2'.", which lets a translation name the sheet before the
    // cell. A "%" that no "@" follows is copied as it stands.
    std::string key;
    // "%@" and "%1" are equally long, so the key outgrows the format only from the tenth mark on,
    // by one character each; the eight spare characters cover that without a second allocation.
    key.reserve(format.size() + 8);
    std::size_t number = 0;
    for (std::size_t index = 0; index < format.size(); ++index) {
        if (format[index] == '%' && index + 1 < format.size() && format[index + 1] == '@') {
            key += '%';
            key += std::to_string(++number);
            // Steps over the "@" as well, which would otherwise be copied behind the number.
            ++index;
        } else {
            key += format[index];
        }
    }
    return DiagnosticTemplate{std::string(format), std::move(detailArguments),
                              DiagnosticPattern(format), std::move(key)};
}

namespace {

// Sentences of file failures that reach the application as text alone or as fields.
constexpr std::string_view cannotBeWrittenWording =
    "“%1” cannot be written. The file on disk is unchanged; check that you may write to it, "
    "or choose File > Save Copy to save your changes elsewhere.";
// Shared by the template row for text alone and by localizedFileFault, for the folder step as well
// as for EISDIR met while writing. One constant keeps the sentence, and with it the translation
// key, the same whichever way the failure arrives.
constexpr std::string_view folderInPlaceWording =
    "“%1” was not saved because a folder of that name is now where the file was. The folder "
    "is unchanged; choose File > Save Copy to save your changes under another name or in "
    "another folder.";
constexpr std::string_view specialInPlaceWording =
    "“%1” was not saved because a pipe, a device or another special file of that name is now "
    "where the file was. It is unchanged; choose File > Save Copy to save your changes under "
    "another name or in another folder.";
// The same, at a name where no file stood when the save began.
constexpr std::string_view folderAtNameWording =
    "“%1” was not saved because a folder has that name. The folder is unchanged; choose File > "
    "Save Copy to save your changes under another name or in another folder.";
// Used by localizedFileFault alone, when the situation says the save replaces no file; the wording
// above would then speak of a file that never was there.
constexpr std::string_view specialAtNameWording =
    "“%1” was not saved because a pipe, a device or another special file has that name. It is "
    "unchanged; choose File > Save Copy to save your changes under another name or in another "
    "folder.";
// For one name that is too long. ENAMETOOLONG met in a writing step is worded by `pathTooLong` in
// localizedFileFault instead, as a shorter file name need not help there.
constexpr std::string_view nameTooLongWording =
    "“%1” cannot be saved because its name is longer than the disk it is on allows. Choose "
    "File > Save Copy and give the file a shorter name.";
constexpr std::string_view keptChangingWording =
    "“%1” kept changing while it was being read, so it was not opened. Wait until the "
    "program writing it has finished, then open it again.";
constexpr std::string_view isFolderWording = "“%1” is a folder, not a file, and cannot be opened.";

} // namespace

// The templates in the order they are tried: the first row whose pattern matches wins, here and in
// matchingDiagnosticTemplate. A row that can match the texts of another must therefore stand below
// it. The table lives until the program ends, so pointers to its rows stay valid.
const std::vector<DiagnosticTemplate> &diagnosticTemplates() {
    // Initialised by the first call, under the language's guarantee that concurrent first calls
    // wait for one another. The rows hold untranslated keys, and each lookup happens when a
    // sentence is made, so the table does not depend on the language in use.
    static const std::vector<DiagnosticTemplate> table = [] {
        std::vector<DiagnosticTemplate> result;
        // Both index sets count the captured parts from 0, while the placeholders in a wording
        // count from 1: {1} speaks of the part that "%2" shows. A part in `detailArguments` is a
        // message of its own and is localized in turn, one in `nameArguments` is set apart by
        // isolatedName, and any other is inserted as it was captured.
        const auto add = [&](std::string_view format,
                             std::unordered_set<std::size_t> detailArguments = {},
                             std::string_view wording = {},
                             std::unordered_set<std::size_t> nameArguments = {}) {
            result.push_back(makeDiagnosticTemplate(format, std::move(detailArguments), wording));
            // makeDiagnosticTemplate takes no name arguments, so they are put into the row after
            // it is stored.
            result.back().nameArguments = std::move(nameArguments);
        };
        add("SVG picture '%@' is displayed from its PNG fallback because it uses features that "
            "cannot be redrawn.");
        add("SVG picture '%@' is displayed from its PNG fallback because its SVG part could not "
            "be read.");
        // What follows the colon is the reader's own message, such as "Unterminated XML tag.",
        // which the library sentences word. Marking it as a detail sends it back through
        // localizedDiagnostic instead of leaving it in the parser's English.
        add("The SVG image could not be read: %@", {0});
        add("Edit the dynamic array formula at %@, not its spill cells.");
        add("The formatted table in %@ has incomplete column metadata.");
        add("The formatted table %@ has inconsistent columns.");
        add("Deleting the header row of the formatted table %@ would break its column names. "
            "Delete data rows instead.");
        add("Deleting the entire formatted table %@ requires removing its relationships. Delete "
            "its data or convert it to a range in Excel first.");
        add("The structured reference %@ includes a deleted table column and cannot be rewritten "
            "safely.");
        add("The shared formula containing %@ could not be expanded safely.");
        add("Chart '%@' previews the first 2,000 series values; the full source range is "
            "preserved.");
        add("%@ has Excel rich-value metadata; replacing its value cannot be done safely.");
        add("%@ is part of an array or data-table formula.");
        add("%@ is locked on a protected sheet.");
        add("Edit the top-left cell %@ of the merged range.");
        add("%@ belongs to an array formula; edit the complete array in Excel.");
        add("Formula evaluation: %@ formula(s) use unsupported functions or references, or read "
            "the result of one that does. Each shows the value stored in the file until an edit "
            "affects it, then an error; a save then stores no value for it, and Excel "
            "calculates it on opening.");
        add("Row and column changes are blocked because %@ may contain coordinate references "
            "that this editor cannot update safely. Value and formatting edits remain "
            "available.");
        add("Row and column changes are blocked by unsupported coordinate-dependent worksheet "
            "metadata in %@.");
        add("A shared, array, data-table, or unparsed formula in %@ cannot be shifted safely.");
        add("This change would split the array or data-table formula at %@ on the sheet '%@'.");
        add("An input cell of the data table at %@ on the sheet '%@' cannot be moved with this "
            "change.");
        add("An array or data-table formula on the sheet '%@' has a range that cannot be read, so "
            "rows and columns cannot be inserted or deleted there.");
        add("Row and column changes are blocked by the unknown package part %@, whose coordinate "
            "references cannot be verified.");
        add("Moving cells is blocked because %@ may contain coordinate references that this "
            "editor cannot update safely.");
        add("Moving cells is blocked by unsupported coordinate-dependent worksheet metadata in "
            "%@.");
        add("Moving cells is blocked by the unknown package part %@, whose coordinate references "
            "cannot be verified.");
        add("Moving cells in or onto the formatted table %@ is not supported.");
        add("Moving cells would split the array or data-table formula at %@.");
        add("Moving cells would split the merged range %@.");
        add("Moving cells would split the hyperlink range %@.");
        add("Moving cells would split the conditional format or validation range %@.");
        add("An unsupported drawing, chart or table extension in %@ may contain coordinate "
            "references.");
        add("Deleting the complete range of a table or comment in %@ requires removing its "
            "relationships; use Excel for that operation.");
        add("Encrypted or unsupported ZIP compression in %@.");
        add("ZIP size or local entry limit exceeded in %@.");
        add("Truncated ZIP part %@.");
        add("ZIP headers disagree in %@.");
        add("Missing package part %@.");
        add("Invalid compressed ZIP part %@.");
        add("CRC mismatch in %@.");
        add("Cannot replace missing part %@.");
        add("A conditional-format formula is preserved but cannot be evaluated: %@");
        add("Chart '%@' is preserved but its chart type is not rendered.");
        // The display note of a chart whose series name a sheet the workbook lacks.
        add("Chart '%@' refers to a sheet that is not in this workbook; its series are shown "
            "empty.");
        add("Shape '%@' is displayed with an approximate outline; source geometry is "
            "preserved.");
        // The display note of a sheet whose drawings cannot be read for the grid.
        add("The pictures and shapes of this sheet cannot be shown: %@", {0});
        // A refused formula reads as its fault alone, in words of the application: the
        // position (a character or a token count) and the parser's terms are left out.
        add("formula syntax error at %@: %@", {1}, "%2");
        // From here to the row for a missing reference, these are faults of the formula parser.
        // They usually arrive as the detail of the syntax error row above, but match just as well
        // when they come alone.
        add("formula nests deeper than %@ levels", {},
            "The formula nests parentheses, functions or operators more than %1 levels deep. "
            "Simplify it, for example by working out part of it in another cell.");
        add("formula nests deeper than %@ operations", {},
            "The formula chains more than %1 operations. Split it into smaller formulas in "
            "several cells.");
        add("formula has more than %@ tokens", {},
            "The formula has more than %1 parts. Split it into smaller formulas in several "
            "cells.");
        // The part is used twice: for "expected ( after SUM" the sentence says that the function
        // SUM must be followed by its arguments, "such as SUM(A1)".
        add("expected ( after %@", {},
            "The function %1 must be followed by its arguments in parentheses, such as "
            "%1(A1).");
        add("expected ) in call to %@", {},
            "An argument of %1 is followed by something other than a comma or a closing "
            "parenthesis. Separate the arguments of %1 with commas and close them with \")\".");
        add("unexpected character %@", {},
            "The character \"%1\" cannot be used in this formula. Remove it, or put text "
            "between double quotes.");
        add("bad number %@", {},
            "The number %1 in the formula is too large or too small. Enter a number a "
            "worksheet can hold.");
        // This wording has no "%1", so the captured position is dropped; fillPlaceholders takes no
        // notice of arguments the text does not ask for.
        add("expected a reference or name at %@", {},
            "A sheet name or \"$\" in the formula is not followed by a cell or a name. "
            "Complete the reference, such as Sheet1!A1 or $A$1.");
        add("bad ODS reference %@");
        add("ODS reference without . : %@");
        add("bad ODS cell %@");
        add("corrupted container: %@", {0});
        // Only the second part is a message to localize. The first is the part's name inside the
        // package and is shown as it came.
        add("malformed part %@: %@", {1});
        add("unsupported protection: %@", {0});
        add("unsupported: %@", {0});
        add("invalid workbook: %@", {0});
        add("no sheet named %@");
        // A file that cannot be read or written is worded from the error's fields
        // (localizedFileFault); these rows are for sentences that reach the application as
        // text alone, each with one name, whole, between fixed words.
        add("input/output failure: cannot open %@ for writing", {}, cannotBeWrittenWording, {0});
        // Such rows need the tail after the name to tell one cause from another, so the tail has
        // to match what the library writes, letter for letter. When it does not, the text falls to
        // the general row for input and output failures below, and the advice on what to do is
        // lost.
        add("input/output failure: %@ is a directory, not a file to write", {},
            folderInPlaceWording, {0});
        add("input/output failure: %@ is a pipe, a device or a socket, not a file to write", {},
            specialInPlaceWording, {0});
        add("input/output failure: %@ is a name longer than its file system allows", {},
            nameTooLongWording, {0});
        add("input/output failure: %@ kept changing while it was read", {}, keptChangingWording,
            {0});
        add("input/output failure: %@ is a directory", {}, isFolderWording, {0});
        // The general row has to follow the specific ones: its mark can take in everything behind
        // the prefix, so higher up it would win over them all. The remainder is localized as a
        // detail, in case it is a sentence known on its own.
        add("input/output failure: %@", {0});
        // The temporary file of a save swapped or removed before its rename: the file's name
        // is the last part, before a fixed tail, so it is taken whole whatever it holds.
        add("save abandoned: the temporary file %@ before it could replace %@, which was left as "
            "it was",
            {},
            "“%2” was not saved because the temporary file written beside it %1 before it could "
            "take the file's place; another program or user may be changing that folder. The "
            "file on disk is unchanged; save again, or choose File > Save Copy to save your "
            "changes in another folder.",
            {1});
        add("%@ could not be parsed; the pivot cache it describes was skipped");
        add("%@ could not be parsed; the pivot table it describes was skipped");
        add("%@ holds no pivot table definition; it was skipped");
        add("the sheet's drawing could not be read (%@); its pictures and charts are carried as "
            "bytes only");
        add("%@ has no grid the model can read; it has no cells here and is written back to "
            ".xlsx exactly as it arrived");
        add("reading stopped at ReadOptions.cellLimit (%@ cells in the workbook): the sheet "
            "holds the cells read before it, and what follows them in its part was not read");
        // Three marks become "%1", "%2" and "%3": the table, the function and the column, in that
        // order.
        add("table \"%@\": totals-row function \"%@\" of column \"%@\" is not one the schema "
            "names and was dropped");
        // A rename or delete stopped by a formula it cannot read.
        add("The formula in cell %@ of the sheet '%@' cannot be read, so the sheet edit cannot "
            "update it. Correct or clear that formula, then try again.");
        add("A conditional format or data validation formula on the sheet '%@' cannot be read, "
            "so the sheet edit cannot update it. Correct or remove that rule, then try again.");
        add("The defined name '%@' has a formula that cannot be read, so the sheet edit cannot "
            "update it. Correct or delete that name, then try again.");
        add("A formula in the part %@ cannot be read, so the sheet edit cannot update it. Open "
            "the workbook in Excel, save it again and try again on that copy.");
        // The row editor's Save Row refused for one field's formula (RowEditorFields).
        add("The formula in the field %@ cannot be saved until it is corrected. %@", {1});
        // A formula typed outside every table that reads a row of its own table.
        add("%@ is outside every table, so the reference %@ has no table row to read; put the "
            "table's name before it or enter the formula inside the table.");
        return result;
    }();
    return table;
}

// Whole sentences of the libraries, each with the wording shown instead. They are compared for
// equality, not as patterns, and before any template is tried. A library text that changes by one
// character no longer finds its row and goes on to the templates, or is shown as it came.
const std::vector<LibrarySentence> &librarySentences() {
    using zedaridev::SheetError;
    using zedaridev::UnopenableInput;
    static const std::vector<LibrarySentence> table = [] {
        std::vector<LibrarySentence> result;
        // Takes the text to match from the error's own description() rather than from a copy of
        // it, so these rows follow the library when it rewords an error.
        const auto add = [&](const SheetError &error, std::string wording) {
            result.push_back({error.description(), std::move(wording)});
        };
        // The switch has no default, so a compiler that warns about unhandled enumerators points
        // here when a reason is added. The empty string at the end is reached only by a value that
        // has no case.
        const auto unopenable = [](UnopenableInput reason) -> std::string {
            switch (reason) {
            case UnopenableInput::encryptedOOXML:
                return "This file is a password-protected workbook. Remove the password, save "
                       "the file again and open that copy.";
            case UnopenableInput::legacyCompoundFile:
                return "This file is a legacy Excel workbook (.xls), which cannot be opened. "
                       "Save it as .xlsx first.";
            case UnopenableInput::encryptedODF:
                return "This file is a password-protected OpenDocument file. Remove the "
                       "password, save it as .xlsx and open that copy.";
            case UnopenableInput::encryptedNumbers:
                return "This file is a password-protected Numbers document. Remove the "
                       "password, export it as .xlsx and open that copy.";
            case UnopenableInput::notASpreadsheet:
                return "This file is a text document or a presentation, not a workbook, and "
                       "cannot be opened.";
            case UnopenableInput::binaryWorkbook:
                return "This file is an Excel binary workbook (.xlsb), which cannot be opened. "
                       "Save it as .xlsx first.";
            }
            return {};
        };
        // One row for each reason the library lists, so a reason added to that list needs a case
        // in `unopenable` above; without one its row gets an empty wording.
        for (const UnopenableInput reason : zedaridev::allUnopenableInputs)
            add(SheetError::unopenable(reason), unopenable(reason));
        // The registries of the document layer hold no codec for these two.
        add(SheetError::noCodec(zedaridev::SheetFormat::ods),
            "This file is an OpenDocument spreadsheet (.ods), which cannot be opened. Save it as "
            ".xlsx first.");
        add(SheetError::noCodec(zedaridev::SheetFormat::numbers),
            "This file is a Numbers document, which cannot be opened. Export it as .xlsx first.");
        add(SheetError::unrecognizedFormat(),
            "This file is not an Excel workbook (XLSX or XLSM) or a CSV file, and cannot be "
            "opened.");
        // An empty file is reported as a corrupted container with one particular text. Since whole
        // sentences are tried before templates, this row answers before the general "corrupted
        // container: %@" can.
        add(SheetError::corruptedContainer(std::string(zedaridev::FormatProbe::emptyFileText)),
            "This file is empty and cannot be opened.");
        // For texts that are spelled out here because no error object is at hand to describe
        // itself. The first argument must repeat the library's sentence exactly, final full stop
        // included.
        const auto addWording = [&](std::string_view library, std::string_view wording) {
            result.push_back({std::string(library), std::string(wording)});
        };
        // The edit gate's refusals of a package that opens but cannot be rewritten safely: the
        // reader shows such a file, but no edit of it can be saved.
        addWording("The sheet relationship is missing.",
                   "A sheet of this workbook has no link to its cells, so the workbook cannot "
                   "be edited. Open it in Excel or LibreOffice, save it as a new .xlsx file and "
                   "edit that copy.");
        addWording("The package has a digital signature. Editing would invalidate it; remove "
                   "or renew the signature in Excel first.",
                   "This workbook has a digital signature that any change would break. Remove "
                   "or renew the signature in Excel first.");
        addWording("Editing Strict OOXML workbooks is not supported; the original file remains "
                   "unchanged.",
                   "This workbook is saved in the Strict Open XML format, which cannot be "
                   "edited. Save it in Excel as an Excel Workbook (.xlsx) and edit that copy.");
        addWording("Editing UTF-16 package XML is not supported; the original file remains "
                   "intact.",
                   "Part of this workbook is stored as UTF-16 text, which cannot be edited. Save "
                   "it again in Excel or LibreOffice and edit that copy.");
        // The XML reader's refusals, of a package part or of an SVG picture alike.
        const std::string_view damaged =
            "Part of the file is damaged and cannot be read. Save the file again in the "
            "program that made it.";
        addWording("Empty XML part.", "Part of the file is empty where content was expected. "
                                      "Save the file again in the program that made it.");
        // These three faults differ only in the parser's terms; the user can do the same thing
        // about each of them, so they share one wording.
        addWording("Unterminated XML tag.", damaged);
        addWording("Missing XML closing tag.", damaged);
        addWording("Mismatched XML closing tag.", damaged);
        addWording("XML entities and DTDs are not supported.",
                   "Part of the file declares a document type, which is not read for safety. "
                   "Save the file again in the program that made it.");
        addWording("The XML nesting limit was exceeded.",
                   "Part of the file nests its content too deeply to be read safely. Save the "
                   "file again in the program that made it.");
        // The formula parser's faults that carry no text: each says what is wrong and what to
        // do, without the parser's terms.
        addWording("unexpected token",
                   "A value is missing from the formula, or an operator, comma or parenthesis "
                   "stands where a value belongs. Add the missing value or remove the extra "
                   "sign.");
        // Begins with the whole text of the row before it. The two stay apart only because
        // sentences are compared for equality; as prefixes, the shorter one would catch both.
        addWording("unexpected token after expression",
                   "The formula goes on after it is complete, for example with an extra closing "
                   "parenthesis or two values with no operator between them. Remove the extra "
                   "part or add the missing operator.");
        // The longer fault "expected ) in call to %@" is a template, since it names a function.
        // This bare form equals no more than itself, so the two do not get in each other's way.
        addWording("expected )",
                   "Values inside parentheses in the formula have no operator between them, or "
                   "the parenthesis is not closed. Join the values with an operator and close "
                   "the parenthesis with \")\".");
        addWording("unterminated string", "A text in the formula has no closing double quote. "
                                          "End the text with \".");
        addWording("unknown error literal",
                   "The formula holds an error value that does not exist. Use one such as #N/A, "
                   "#VALUE! or #DIV/0!, or remove it.");
        addWording("quoted sheet name must be followed by !",
                   "A sheet name in single quotes must be followed by \"!\" and a cell, such as "
                   "'My Sheet'!A1.");
        addWording("references to a span of sheets are not supported",
                   "A reference across several sheets, such as Jan:Mar!A1, cannot be entered. "
                   "Refer to each sheet on its own, such as Jan!A1+Feb!A1+Mar!A1.");
        addWording("unterminated array constant",
                   "An array constant in the formula has no closing brace. End it with \"}\".");
        addWording("array constants may only hold literals",
                   "An array constant in braces can hold only numbers, texts, TRUE, FALSE and "
                   "error values. Replace the references or calculations in it with values.");
        return result;
    }();
    return table;
}

// The template a text falls under, without building its sentence; null when no row matches. It
// goes through the rows in the same order as localizedDiagnostic, so both settle on the same one.
// The result points into the static table and must not be freed.
const DiagnosticTemplate *matchingDiagnosticTemplate(std::string_view text) {
    for (const DiagnosticTemplate &entry : diagnosticTemplates())
        if (entry.pattern.match(text))
            return &entry;
    return nullptr;
}

// Puts `arguments` in place of "%1", "%2" and so on in one pass from left to right. Inserted text
// is not scanned again, so a sheet named "%2" appears under that name and does not pull in the
// second argument. Arguments the format does not mention are ignored.
std::string fillPlaceholders(std::string_view format, std::span<const std::string> arguments) {
    std::string result;
    result.reserve(format.size());
    std::size_t index = 0;
    while (index < format.size()) {
        const char c = format[index];
        // A "%" at the very end, or before anything but 1 to 9, is an ordinary character. "%0"
        // therefore stays as it is, and the subtraction of 1 further down cannot go below zero.
        if (c != '%' || index + 1 >= format.size() || format[index + 1] < '1'
            || format[index + 1] > '9') {
            result += c;
            ++index;
            continue;
        }
        // "%N" with one or two digits; the longest number that names an argument wins.
        std::size_t number = static_cast<std::size_t>(format[index + 1] - '0');
        std::size_t length = 2;
        // A second digit counts only when there are that many arguments. With twelve arguments
        // "%12" is the twelfth; with three it is the first argument followed by a "2", because
        // `longer` is 12 and the placeholder keeps its length of 2.
        if (index + 2 < format.size() && format[index + 2] >= '0' && format[index + 2] <= '9') {
            const std::size_t longer =
                number * 10 + static_cast<std::size_t>(format[index + 2] - '0');
            if (longer <= arguments.size()) {
                number = longer;
                length = 3;
            }
        }
        // A number without an argument stays visible as written: "%3" with two arguments remains
        // "%3" rather than vanishing or reading past the end of the span.
        if (number > arguments.size()) {
            result += format.substr(index, length);
        } else {
            result += arguments[number - 1];
        }
        index += length;
    }
    return result;
}

namespace {

// What the workbook holds, as the refusal names it; the key of its translation.
std::string_view obstacleWords(const excelengine::StructuralObstacle &obstacle) {
    using Content = excelengine::StructuralObstacle::Content;
    switch (obstacle.content) {
    case Content::notes:
        return "notes";
    case Content::legacyDrawing:
        return "legacy drawing objects, such as form controls or header pictures";
    case Content::threadedComments:
        return "threaded comments";
    case Content::customXML:
        return "custom XML data";
    case Content::cellMetadata:
        return "dynamic-array information";
    case Content::pivotTable:
        return "a pivot table";
    case Content::slicer:
        return "a slicer";
    case Content::control:
        return "an ActiveX control";
    case Content::embeddedObject:
        return "an embedded object";
    case Content::externalLink:
        return "an external link";
    case Content::queryTable:
        return "a query table";
    case Content::dataModel:
        return "a data model";
    case Content::connection:
        return "a data connection";
    case Content::signature:
        return "a digital signature";
    // `detail` holds the name of the worksheet element. Those a user may know by name get words of
    // their own; the rest share a general phrase, and structuralRefusalDetails can still show the
    // exact name.
    case Content::sheetElement:
        if (obstacle.detail == "scenarios")
            return "scenarios";
        if (obstacle.detail == "dataConsolidate")
            return "a data consolidation";
        if (obstacle.detail == "customSheetViews")
            return "custom views";
        if (obstacle.detail == "protectedRanges")
            return "protected ranges";
        if (obstacle.detail == "smartTags")
            return "smart tags";
        return "settings this editor cannot update";
    case Content::sheetExtension:
        return "settings from a newer version of Excel";
    case Content::formula:
        return "a shared, array or data-table formula, or a formula that cannot be read";
    case Content::unnumberedCells:
        return "cells stored without their addresses";
    case Content::chartExtension:
        return "an unsupported chart extension";
    case Content::drawingExtension:
        return "an unsupported drawing extension";
    case Content::tableExtension:
        return "an unsupported table extension";
    case Content::chartSheet:
        return "a chart sheet";
    case Content::diagram:
        return "a SmartArt diagram";
    case Content::xmlMap:
        return "XML maps";
    case Content::addIn:
        return "an Office add-in";
    case Content::cellPictures:
        return "pictures in cells";
    // Leaves the switch for the general phrase after it, which also serves a value without a case.
    case Content::unknownPart:
        break;
    }
    return "content this editor does not recognise";
}

} // namespace

// Builds the refusal from the inside out: the words for the obstacle are translated first, then
// joined with the sheet if one is given, then put into the sentence. Threaded comments on the
// sheet Data become "threaded comments on the sheet “Data”", and the sentence says that this
// workbook has them.
std::string structuralRefusalSentence(const excelengine::StructuralObstacle &obstacle,
                                      const LocalizationBundle &bundle) {
    std::string what = bundle.lookup(obstacleWords(obstacle));
    if (obstacle.sheet) {
        // `what` is copied into the array before it is assigned anew, so the phrase with the sheet
        // is built from the words alone.
        const std::string parts[] = {what, *obstacle.sheet};
        what = fillPlaceholders(bundle.lookup("%1 on the sheet “%2”"), parts);
    }
    const std::string parts[] = {what};
    // Moving cells and changing rows or columns have a full sentence each as their key, instead of
    // one sentence put together from pieces, so a translation can word each in its own order.
    return fillPlaceholders(
        bundle.lookup(obstacle.movingCells
                          ? "Cells cannot be moved because this workbook has %1, which this "
                            "editor cannot update safely. Values and formatting can still be "
                            "edited."
                          : "Rows and columns cannot be inserted or deleted because this "
                            "workbook has %1, which this editor cannot update safely. Values "
                            "and formatting can still be edited."),
        parts);
}

// The technical half of the refusal, naming the package part and, if known, the detail within it.
// Both names are inserted untranslated. Two arguments are passed in either case; the key without a
// detail has no "%2", so the empty second one does not show.
std::string structuralRefusalDetails(const excelengine::StructuralObstacle &obstacle,
                                     const LocalizationBundle &bundle) {
    const std::string parts[] = {obstacle.part, obstacle.detail};
    return fillPlaceholders(
        bundle.lookup(obstacle.detail.empty() ? "Package part: %1." : "Package part: %1 (%2)."),
        parts);
}

namespace {

/// The process's limit on the size of the files it writes (ulimit -f), in bytes; none when it
/// has none.
std::optional<std::uint64_t> fileSizeLimit() {
    rlimit limit{};
    // rlim_cur is the soft limit, the one the system enforces when a file grows. A failed query
    // counts as no limit, which leaves EFBIG to be explained by the disk.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

/// `bytes` as people read a size: "512 bytes", "4 KB", "1.5 GB" (units of 1,024, as ulimit
/// counts them; one decimal where the size is not a whole number of its unit).
std::string sizeText(std::uint64_t bytes) {
    static constexpr std::string_view units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    const auto number = [](std::uint64_t value) {
        // The largest 64-bit number has 20 digits, so to_chars cannot run out of room and its
        // error code need not be checked.
        char digits[24];
        return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    if (bytes < 1024)
        return number(bytes) + (bytes == 1 ? " byte" : " bytes");
    std::size_t unit = 0;
    // Climbs one unit at a time while at least 1,024 of the current one fit. For 1,610,612,736
    // bytes it stops at GB with a scale of 1,073,741,824; whole part and remainder then give 15
    // tenths, shown as "1.5 GB". Multiplying only the remainder by 10 keeps the sum within 64
    // bits, even at EB.
    std::uint64_t scale = 1024;
    // The check on `unit` ends the climb at EB, the last entry. The scale is then 2 to the 60th,
    // and a further step would index past the array.
    while (unit + 1 < std::size(units) && bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    // Tenths, rounded; 1023.96 KB shows as 1024 KB rather than as a bigger unit's 1.0.
    const std::uint64_t tenths = (bytes / scale) * 10 + ((bytes % scale) * 10 + scale / 2) / scale;
    std::string text = number(tenths / 10);
    // A whole number of units shows no decimal: 4,096 bytes give 40 tenths and read "4 KB", not
    // "4.0 KB".
    if (tenths % 10 != 0)
        text += "." + number(tenths % 10);
    return text + " " + std::string(units[unit]);
}

} // namespace

// Words a file fault from its fields, from the most particular case to the most general: the
// process's own limit on file sizes, then a name where no file stood, then causes any writing step
// can meet, then the table by step. Each stage returns as soon as it applies, so moving one
// changes which sentence wins. The result is translated and filled.
std::string localizedFileFault(const zedaridev::SheetError::FileFault &fault,
                               const LocalizationBundle &bundle, const SaveSituation &situation) {
    using Step = zedaridev::SheetError::FileFault::Step;
    // The first row whose step matches and whose error is the fault's (0: any) wins.
    struct Wording {
        Step step;
        // An errno value, or 0 for a row that serves its step whatever the error is.
        int error;
        std::string_view key;
    };
    static constexpr std::string_view pathTooLong =
        "“%1” cannot be saved because the path to it is longer than the system allows. The "
        "file on disk is unchanged; choose File > Save Copy and save it in a folder with a "
        "shorter path.";
    // A write refused, by its cause.
    static constexpr std::string_view diskFull =
        "“%1” could not be saved (%3). The file on disk is unchanged; free some disk space, or "
        "choose File > Save Copy to save your changes elsewhere.";
    static constexpr std::string_view quotaUsedUp =
        "“%1” could not be saved because your disk quota is used up (%3). The file on disk is "
        "unchanged; delete some of your files, or choose File > Save Copy to save your changes "
        "elsewhere.";
    // Reached only when the process has no limit of its own on file sizes; with one, EFBIG has
    // been answered before the list of causes is searched.
    static constexpr std::string_view tooLarge =
        "“%1” could not be saved because it is larger than the disk it is on allows for one file "
        "(%3). The file on disk is unchanged; choose File > Save Copy to save your changes on "
        "another disk.";
    static constexpr std::string_view diskError =
        "“%1” could not be saved because the disk it is on reported an error (%3). The file on "
        "disk is unchanged; check that the disk is still there, or choose File > Save Copy to "
        "save your changes elsewhere.";
    // Serves EROFS from any writing step, but EACCES and EPERM from Step::write alone. When
    // writing beside the file is refused for those two, the row for that step names the folder,
    // which is where the permission is lacking.
    static constexpr std::string_view readOnly =
        "“%1” could not be saved because the disk or folder it is on cannot be written to (%3). "
        "The file on disk is unchanged; choose File > Save Copy to save your changes elsewhere.";
    // A cause that any step writing the file may meet, worded alike whichever step met it.
    static const std::pair<int, std::string_view> writeCauses[] = {
        {ENAMETOOLONG, pathTooLong},
        {ENOSPC, diskFull},
        {EDQUOT, quotaUsedUp},
        {EFBIG, tooLarge},
        {EIO, diskError},
        {EROFS, readOnly},
        {EISDIR, folderInPlaceWording},
    };
    // Searched from the top, so a row for one error has to stand above the row with 0 for the same
    // step. With the symbolic link rows swapped, a link to nothing would be described as a link to
    // another file.
    static const Wording wordings[] = {
        {Step::write, EACCES, readOnly},
        {Step::write, EPERM, readOnly},
        {Step::writeBeside, 0,
         "“%1” cannot be saved because the folder “%2” cannot be written to (%3). The file on "
         "disk is unchanged; choose File > Save Copy to save your changes in another folder."},
        {Step::write, 0,
         "“%1” could not be saved (%3). The file on disk is unchanged; choose File > Save Copy "
         "to save your changes elsewhere."},
        {Step::openForWriting, 0, cannotBeWrittenWording},
        {Step::replace, 0,
         "“%1” could not be replaced by the saved version (%3). The file on disk is unchanged; "
         "choose File > Save Copy to save your changes elsewhere."},
        {Step::symbolicLink, ENOENT,
         "“%1” is a link that points to nothing, so nothing was saved over it. The link is "
         "unchanged; choose another name or folder, or remove the link and save again."},
        {Step::symbolicLink, 0,
         "“%1” is a link to another file, so nothing was saved over it. The link and the file "
         "it points to are unchanged; choose another name or folder."},
        {Step::directoryInPlace, 0, folderInPlaceWording},
        {Step::specialFileInPlace, 0, specialInPlaceWording},
        {Step::keptAside, 0,
         "While “%1” was being saved, the file or folder found at its name was moved aside and "
         "could not be put back (%3). It is now named “%4” in the same folder; rename it to "
         "keep it. Your changes are still in the window; save again once that is done."},
        {Step::nameTooLong, 0, nameTooLongWording},
        {Step::open, ENAMETOOLONG,
         "“%1” cannot be opened because the path to it is longer than the system allows."},
        {Step::open, 0,
         "“%1” cannot be read (%3). Check that the file exists and that you may read it."},
        {Step::read, 0,
         "“%1” could not be read (%3). Check that the disk it is on is still there, then open "
         "it again."},
        {Step::changing, 0, keptChangingWording},
        {Step::directory, 0, isFolderWording},
        {Step::notRegular, 0,
         "“%1” is a device, a pipe or another special file, not a regular file, and cannot be "
         "opened."},
    };
    // The order is fixed by the wordings above: "%1" is the file, "%2" the folder, "%3" the
    // system's reason and "%4" the name a file was moved aside to. An error of 0 gives an empty
    // reason, as strerror(0) would put a word of success into a failure. The names carry isolating
    // marks, by which screenSentence later finds and shortens them.
    const std::string arguments[] = {isolatedName(fault.file), isolatedName(fault.folder),
                                     fault.error != 0 ? std::strerror(fault.error) : "",
                                     isolatedName(fault.other)};
    // The steps whose errno may be read as a cause common to all writing. Step::keptAside is left
    // out on purpose of its sentence: whatever the error, the user has to learn the new name of
    // the file that was moved aside.
    const bool writing = fault.step == Step::write || fault.step == Step::writeBeside
                         || fault.step == Step::openForWriting || fault.step == Step::replace;
    // A file too large for this process, whose limit on file sizes was set where it started,
    // is not the disk's doing, and another disk would not take it either.
    if (const std::optional<std::uint64_t> limit = fileSizeLimit();
        writing && fault.error == EFBIG && limit) {
        // A list of its own, because this sentence counts differently: here "%2" is the limit and
        // "%3" the process number, which the suggested prlimit command needs.
        const std::string parts[] = {isolatedName(fault.file), sizeText(*limit),
                                     std::to_string(::getpid())};
        return fillPlaceholders(
            bundle.lookup("“%1” could not be saved because it would be larger than %2, the limit "
                          "on the size of the files this program may write, set where it was "
                          "started (ulimit -f). The file on disk is unchanged and your changes "
                          "are still in the window; raise the limit, for example with "
                          "“prlimit --fsize=unlimited --pid %3”, and save again."),
            parts);
    }
    // Where no file was, nothing is "now where the file was", and no "file on disk" is
    // unchanged.
    if (!situation.replacesFile) {
        if (writing && fault.error == ENAMETOOLONG)
            return fillPlaceholders(
                bundle.lookup("“%1” cannot be saved because the path to it is longer than the "
                              "system allows, so no file was made there. Choose File > Save Copy "
                              "and save it in a folder with a shorter path."),
                arguments);
        // A folder at the name may be noticed beforehand, as a step of its own, or only when a
        // writing step fails with EISDIR. Both mean the same to the user and get the same
        // sentence.
        if (fault.step == Step::directoryInPlace || (writing && fault.error == EISDIR))
            return fillPlaceholders(bundle.lookup(folderAtNameWording), arguments);
        if (fault.step == Step::specialFileInPlace)
            return fillPlaceholders(bundle.lookup(specialAtNameWording), arguments);
    }
    // Comes before the table by step, so a full disk met while writing beside the file is called a
    // full disk, not a folder that cannot be written to.
    for (const auto &[error, key] : writeCauses)
        if (writing && fault.error == error)
            return fillPlaceholders(bundle.lookup(key), arguments);
    for (const Wording &wording : wordings) {
        // Skips rows for another step, and rows for one particular error that is not this fault's.
        if (wording.step != fault.step || (wording.error != 0 && wording.error != fault.error))
            continue;
        return fillPlaceholders(bundle.lookup(wording.key), arguments);
    }
    // Every step named in the table has a row with error 0, so only a step without any row gets
    // here. The bare file name is then all that can be said.
    return isolatedName(fault.file);
}

// Adapts a finished, already translated sentence to a save that replaces no file or whose
// situation says it was never saved. For example, "The file on disk is unchanged; choose File >
// Save Copy" becomes "No file was made there; choose File > Save". The phrases are looked up and
// searched for in translated form, so a translated sentence must contain the translated phrase
// word for word, or it stays as it was.
std::string fittedSaveSentence(std::string sentence, const SaveSituation &situation,
                               const LocalizationBundle &bundle) {
    const auto replaceAll = [&sentence](const std::string &from, const std::string &to) {
        // The search goes on behind the text just inserted, so a replacement that contains the
        // phrase it replaces is not replaced again without end. `from` must not be empty, since an
        // empty string is found at every position.
        for (std::size_t at = sentence.find(from); at != std::string::npos;
             at = sentence.find(from, at + to.size()))
            sentence.replace(at, from.size(), to);
    };
    // Where no file stood, there is no file on disk to be unchanged.
    if (!situation.replacesFile)
        replaceAll(bundle.lookup("The file on disk is unchanged"),
                   bundle.lookup("No file was made there"));
    if (situation.neverSaved)
        replaceAll(bundle.lookup("File > Save Copy"), bundle.lookup("File > Save"));
    return sentence;
}

// Translates a message that arrives as text alone, calling itself for the parts that are messages
// too. Take "formula syntax error at 4: expected ( after SUM": the template captures "4" and the
// rest, the rest is localized through its own template, and the key "%2" then shows that sentence
// alone. Text that nothing recognises comes back unchanged.
std::string localizedDiagnostic(std::string_view text, const LocalizationBundle &bundle,
                                int depth) {
    // Bounds the recursion: depths 0 to 7 are localized, and whatever is nested deeper is shown in
    // the words it came in. This keeps a long chain of prefixes in a text from using up the stack.
    if (depth > 7)
        return std::string(text);
    std::string whole = bundle.lookup(text);
    // Equal text means that no translation was found, or one that reads the same. Either way the
    // tables below still get their turn, as they may hold a better wording even where the text is
    // not translated.
    if (whole != text)
        return whole;
    for (const LibrarySentence &entry : librarySentences())
        if (entry.library == text)
            return bundle.lookup(entry.wording);
    for (const DiagnosticTemplate &entry : diagnosticTemplates()) {
        auto parts = entry.pattern.match(text);
        if (!parts)
            continue;
        // One entry for each captured part, in the order of capture, so that part 0 fills "%1".
        // Parts that are skipped by the wording still need their entry, or the later ones would
        // move to the wrong number.
        std::vector<std::string> arguments;
        arguments.reserve(parts->size());
        for (std::size_t index = 0; index < parts->size(); ++index) {
            // Details are checked before names, so an index in both sets would be localized rather
            // than isolated. The depth grows by one with each level, which is what the bound at
            // the top counts.
            if (entry.detailArguments.contains(index))
                arguments.push_back(localizedDiagnostic((*parts)[index], bundle, depth + 1));
            else if (entry.nameArguments.contains(index))
                arguments.push_back(isolatedName((*parts)[index]));
            else
                arguments.emplace_back((*parts)[index]);
        }
        return fillPlaceholders(bundle.lookup(entry.key), arguments);
    }
    // Still equal to `text` here, since any difference has returned above.
    return whole;
}

} // namespace tavelle
