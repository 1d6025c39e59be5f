#include "ExcelEngine/document/CellInsertion.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>

namespace excelengine {

using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;

namespace {

// What every namespace and relationship type of Strict Open XML shares after its scheme.
constexpr std::string_view strictNamespaceBase = "purl.oclc.org/ooxml/";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool lowerCasedContains(std::string_view text, std::string_view part) {
    return contains(zedaridev::lowerCased(text), part);
}

bool hasAttributeContaining(const std::vector<XMLPiece> &pieces, std::string_view attribute,
                            std::string_view part) {
    return std::any_of(pieces.begin(), pieces.end(), [&](const XMLPiece &piece) {
        const std::optional<std::string> value = piece.attribute(attribute);
        return value && lowerCasedContains(*value, part);
    });
}

// Whether the workbook element declares a namespace of the Strict conformance class.
bool declaresStrictNamespace(const PreservingXML &workbookPart) {
    const std::optional<XMLPiece> workbook = workbookPart.root.firstElement("workbook");
    if (!workbook)
        return false;
    bool strict = false;
    const std::string_view opening = workbook->opening();
    workbook->scanAttributes([&](std::string_view name, ByteRange, ByteRange value) {
        if (name.substr(0, 5) == "xmlns") {
            const std::string decoded =
                PreservingXML::decodeEntities(opening.substr(value.begin, value.end - value.begin));
            strict = contains(decoded, strictNamespaceBase);
        }
        return strict;
    });
    return strict;
}

} // namespace

void ExcelDocument::ensureEditablePackage() {
    if (!m_package) {
        writePackageFromModel(m_format == SheetFormat::csv ? SheetFormat::xlsx : m_format);
        m_originalFormat = m_format;
    }

    const std::vector<XMLPiece> rootRelationships =
        elementsNamed(parsedPart("_rels/.rels"), "Relationship");
    const PreservingXML contentTypes = parsedPart("[Content_Types].xml");
    const std::vector<std::string> names = m_package->partNames();
    const bool signedPackage =
        std::any_of(names.begin(), names.end(),
                    [](const std::string &name) {
                        return zedaridev::lowerCased(name).starts_with("_xmlsignatures/");
                    })
        || hasAttributeContaining(rootRelationships, "Type", "/digital-signature/")
        || hasAttributeContaining(elementsNamed(contentTypes, "Override"), "ContentType",
                                  "digital-signature")
        || hasAttributeContaining(elementsNamed(contentTypes, "Default"), "ContentType",
                                  "digital-signature");
    if (signedPackage)
        throw ExcelError::unsafeEdit("The package has a digital signature. Editing would "
                                     "invalidate it; remove or renew the signature in Excel "
                                     "first.");

    if (!m_sourceNamespacesChecked) {
        const WorkbookPartPaths paths = locateWorkbookParts();
        const bool strictRelationship = std::any_of(
            rootRelationships.begin(), rootRelationships.end(), [](const XMLPiece &relationship) {
                const std::optional<std::string> type = relationship.attribute("Type");
                return type && contains(*type, strictNamespaceBase);
            });
        const bool strictWorkbook = declaresStrictNamespace(parsedPart(paths.workbookPath));
        if (strictRelationship || strictWorkbook)
            throw ExcelError::unsafeEdit("Editing Strict OOXML workbooks is not supported; the "
                                         "original file remains unchanged.");
        m_sourceNamespacesChecked = true;
    }

    if (m_format != m_originalFormat)
        throw ExcelError::unsafeEdit("The source workbook format must remain unchanged.");
}

std::optional<ExcelError> ExcelDocument::editingRefusal() const {
    if (!m_package)
        return std::nullopt;
    ExcelDocument copy = *this;
    try {
        copy.ensureEditablePackage();
        (void)copy.locateWorkbookParts();
    } catch (const ExcelError &refusal) {
        return refusal;
    }
    return std::nullopt;
}

void ExcelDocument::reloadModelFromPackage() {
    assert(m_package && "the model is read again only from a document that has a package");
    const zedaridev::ByteBuffer bytes = m_package->write();
    zedaridev::ReadResult read = packageCodecSet().read(bytes, std::nullopt, documentReadOptions());
    m_workbook = std::move(read.workbook);
    m_modelReadFromPackage = true;
    m_changed = true;
    m_readBackOwed = false;
    refreshFormulaDiagnostics();
}

FormulaExpr refuseCellInsertionWithRangeFormulas(const FormulaExpr &expression,
                                                 std::string_view editedSheet,
                                                 const std::optional<std::string> &formulaSheet,
                                                 FormulaExpr::Axis axis, std::int64_t bandFirst,
                                                 std::int64_t bandLast,
                                                 std::optional<ExcelError> &error) {
    if (expression.kind() != FormulaExpr::Kind::range)
        return expression;
    const FormulaExpr &first = expression.left();
    const FormulaExpr &second = expression.right();
    if (first.kind() != FormulaExpr::Kind::ref || second.kind() != FormulaExpr::Kind::ref)
        return expression;
    const std::optional<std::string> &sheet = first.sheet()  ? first.sheet()
                                              : formulaSheet ? formulaSheet
                                                             : second.sheet();
    if (!sheet || zedaridev::compareCaseInsensitive(*sheet, editedSheet) != 0)
        return expression;
    const bool rows = axis == FormulaExpr::Axis::rows;
    const std::int64_t a = rows ? first.cell().row : first.cell().column;
    const std::int64_t b = rows ? second.cell().row : second.cell().column;
    const std::int64_t low = std::min(a, b);
    const std::int64_t high = std::max(a, b);
    const bool overlaps = std::max(low, bandFirst) <= std::min(high, bandLast);
    const bool inside = low >= bandFirst && high <= bandLast;
    if (overlaps && !inside)
        error = ExcelError::unsafeEdit("Cell insertion with range formulas requires inserting "
                                       "entire rows or columns instead.");
    return expression;
}

} // namespace excelengine
