#pragma once

#include <exception>
#include <optional>
#include <string>

namespace excelengine {

/// What a row or column change, or a move of cells, found in the package that it cannot update,
/// for a caller that words the refusal in its user's terms instead of the sentence's part path.
struct StructuralObstacle {
    enum class Content {
        /// Notes: a legacy drawing beside a comments part, or the comments part itself.
        notes,
        /// A legacy (VML) drawing without notes: form controls, header and footer pictures.
        legacyDrawing,
        threadedComments,
        customXML,
        /// Cell metadata (xl/metadata*): dynamic arrays and rich values.
        cellMetadata,
        pivotTable,
        slicer,
        control,
        embeddedObject,
        externalLink,
        queryTable,
        dataModel,
        connection,
        signature,
        /// A worksheet or workbook element the edits do not rewrite; `detail` is its name.
        sheetElement,
        /// An extension or alternate content of a worksheet or the workbook; `detail` is its
        /// URI, or "AlternateContent" and the Requires values.
        sheetExtension,
        /// A shared, array or data-table formula, or one that does not parse.
        formula,
        /// Rows or cells stored without their addresses.
        unnumberedCells,
        chartExtension,
        drawingExtension,
        tableExtension,
        chartSheet,
        diagram,
        xmlMap,
        addIn,
        cellPictures,
        /// Any other part the package scan does not know.
        unknownPart,
    };

    Content content = Content::unknownPart;
    /// True for a move of cells, false for a row or column change.
    bool movingCells = false;
    /// The package part that holds it.
    std::string part;
    /// The name of the sheet that holds it, when one sheet does.
    std::optional<std::string> sheet;
    /// The element name or extension the kind names in `detail`; empty otherwise.
    std::string detail;

    friend bool operator==(const StructuralObstacle &, const StructuralObstacle &) = default;
};

/// The refusal of a document operation. Each case carries one complete English sentence that
/// says what went wrong and, where it can, what to do instead; the application shows it as it
/// stands (or translates it by its fixed wording). The document an operation worked on is never
/// changed when it throws this.
class ExcelError : public std::exception {
public:
    enum class Kind {
        /// The bytes or a package part cannot be opened, kept or validated.
        invalidPackage,
        /// An argument or entered value breaks a rule (styles, limits, names).
        invalidInput,
        /// The operation would damage or drop content that cannot be rewritten safely.
        unsafeEdit,
        /// Sheet or workbook protection forbids the operation.
        protectedSheet,
    };

    static ExcelError invalidPackage(std::string sentence) {
        return ExcelError(Kind::invalidPackage, std::move(sentence));
    }
    static ExcelError invalidInput(std::string sentence) {
        return ExcelError(Kind::invalidInput, std::move(sentence));
    }
    static ExcelError unsafeEdit(std::string sentence) {
        return ExcelError(Kind::unsafeEdit, std::move(sentence));
    }
    /// An `unsafeEdit` of a structural edit, with what stopped it.
    static ExcelError unsafeEdit(std::string sentence, StructuralObstacle obstacle) {
        ExcelError error(Kind::unsafeEdit, std::move(sentence));
        error.m_obstacle = std::move(obstacle);
        return error;
    }
    static ExcelError protectedSheet(std::string sentence) {
        return ExcelError(Kind::protectedSheet, std::move(sentence));
    }

    Kind kind() const noexcept { return m_kind; }
    /// The sentence shown to the user, whatever the case.
    const std::string &description() const noexcept { return m_sentence; }
    const char *what() const noexcept override { return m_sentence.c_str(); }
    /// What stopped a structural edit; none for every other refusal.
    const std::optional<StructuralObstacle> &obstacle() const noexcept { return m_obstacle; }

    /// Equal when both the case and the sentence are equal.
    friend bool operator==(const ExcelError &a, const ExcelError &b) noexcept {
        return a.m_kind == b.m_kind && a.m_sentence == b.m_sentence;
    }

private:
    ExcelError(Kind kind, std::string sentence)
        : m_kind(kind)
        , m_sentence(std::move(sentence)) {}

    Kind m_kind;
    std::string m_sentence;
    std::optional<StructuralObstacle> m_obstacle;
};

} // namespace excelengine
