/*
 * Forwards calls from outside `ExcelDocument` to its members, holding no state of its own: the
 * document is passed as the first argument and stands in for `this`. State getters hand on
 * references to what the document holds, while the part queries return their results by value.
 * Only `setFormat` and `refreshFormulaDiagnostics` take a document they may modify; the rest take
 * a const one or none. Some calls feed others: the paths from `locateWorkbookParts` fit
 * `scanPackageForStructuralEdit`, and the map from `relationshipTargets` fits `embeddedPartData`.
 */
#pragma once

#include "ExcelEngine/document/CSVLayout.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/ParsedParts.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/codec/WriteOptions.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace excelengine::detail {

/// The document's state and read-only package queries that its public front leaves out, for
/// the document's own code, its tests and its benchmarks. Nothing here changes the package:
/// that goes through `PackageEdit`. Each function is the private member of the same name
/// (ExcelDocument.h says what it does).
struct DocumentInternals {
    static zedaridev::SheetFormat originalFormat(const ExcelDocument &document) noexcept {
        return document.originalFormat();
    }
    // The optional may be empty, so test it before use. The reference is passed on without a copy
    // and must not outlive the document.
    static const std::optional<PreservingZIP> &package(const ExcelDocument &document) noexcept {
        return document.package();
    }
    static const std::optional<zedaridev::ByteBuffer> &
    originalData(const ExcelDocument &document) noexcept {
        return document.originalData();
    }
    // Copying the returned pointer keeps the layout alive independently of the document; keeping
    // only the reference does not. The pointer can be null by its type, so test it before use.
    static const std::shared_ptr<const CSVLayout> &
    csvLayout(const ExcelDocument &document) noexcept {
        return document.csvLayout();
    }
    static bool usesWorkbookFormatting(const ExcelDocument &document) noexcept {
        return document.usesWorkbookFormatting();
    }
    static bool sourceNamespacesChecked(const ExcelDocument &document) noexcept {
        return document.sourceNamespacesChecked();
    }
    static const ParsedParts &parsedParts(const ExcelDocument &document) noexcept {
        return document.parsedParts();
    }
    /// Not an edit: `isChanged()` stays as it is, and `save` refuses a format the document
    /// cannot be kept in.
    static void setFormat(ExcelDocument &document, zedaridev::SheetFormat format) noexcept {
        document.setFormat(format);
    }
    static const zedaridev::ReadOptions &documentReadOptions() {
        return ExcelDocument::documentReadOptions();
    }
    static const zedaridev::WriteOptions &packageWriteOptions() {
        return ExcelDocument::packageWriteOptions();
    }
    // Works on the bytes alone, with no document, so the expected sheet count has to come from the
    // caller.
    static void validateSavedPackage(const zedaridev::ByteBuffer &bytes, std::size_t sheetCount) {
        ExcelDocument::validateSavedPackage(bytes, sheetCount);
    }
    // Returns no result, so callers must be ready for an exception; none is caught here.
    static void validateStyles(const ExcelDocument &document) { document.validateStyles(); }

    static WorkbookPartPaths locateWorkbookParts(const ExcelDocument &document) {
        return document.locateWorkbookParts();
    }
    // `paths` has to describe this same document, as `locateWorkbookParts` gives them, because
    // nothing here compares the two.
    static void scanPackageForStructuralEdit(const ExcelDocument &document,
                                             const WorkbookPartPaths &paths, bool movingCells) {
        document.scanPackageForStructuralEdit(paths, movingCells);
    }
    // Returned by value, so the caller owns its `PreservingXML` and need not keep a reference into
    // the document.
    static PreservingXML parsedPart(const ExcelDocument &document, std::string_view name) {
        return document.parsedPart(name);
    }
    static void validateCellTarget(const ExcelDocument &document, std::int64_t sheetIndex,
                                   std::int64_t row, std::int64_t column) {
        document.validateCellTarget(sheetIndex, row, column);
    }

    static std::vector<std::string> drawingPartPaths(const ExcelDocument &document,
                                                     std::int64_t sheetIndex) {
        return document.drawingPartPaths(sheetIndex);
    }
    // A list, so it can keep an order and repeated entries, which the map of `relationshipTargets`
    // cannot: that one has a single target for each key and no order to rely on.
    static std::vector<PartRelationship> partRelationships(const ExcelDocument &document,
                                                           std::string_view partPath) {
        return document.partRelationships(partPath);
    }
    static std::unordered_map<std::string, std::string>
    relationshipTargets(const ExcelDocument &document, std::string_view partPath) {
        return document.relationshipTargets(partPath);
    }
    // Taking the map as an argument lets a caller build it once and use it for several elements of
    // the same part.
    static std::optional<zedaridev::ByteBuffer>
    embeddedPartData(const ExcelDocument &document, const XMLPiece &element,
                     const std::unordered_map<std::string, std::string> &targets) {
        return document.embeddedPartData(element, targets);
    }

    static std::optional<std::string> locateMetadataPart(const ExcelDocument &document,
                                                         std::string_view workbookPartPath) {
        return document.locateMetadataPart(workbookPartPath);
    }
    // The set has no order to rely on; sort the cells where the output must be stable.
    static std::unordered_set<zedaridev::CellRef> dynamicArrayCells(const ExcelDocument &document,
                                                                    std::int64_t sheetIndex) {
        return document.dynamicArrayCells(sheetIndex);
    }
    /// Changes only `diagnostics()`; the document is not marked changed.
    static void
    refreshFormulaDiagnostics(ExcelDocument &document,
                              ExcelDocument::Clock clock = &zedaridev::AbsoluteTime::now) {
        document.refreshFormulaDiagnostics(clock);
    }
};

} // namespace excelengine::detail
