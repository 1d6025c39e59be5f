#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/MediaEdit.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/PictureEdits.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace excelengine {

/// One edit of a document as a transaction over a copy of it. Opening one copies the document
/// and, unless the edit is made only of other edit operations run on the copy, passes the copy
/// through the edit gate (a document without a package gets one). The edit then reads and
/// stores parts of the copy's package, and may patch the copy's model. Only `commit` reaches
/// the document: it marks the copy changed, brings its model up to date in the way the edit
/// names, and swaps the copy in. An edit that throws before committing (or is dropped without
/// committing) leaves the document exactly as it was, package, model and flags alike.
///
/// This is also the one road to the package plumbing for code outside the edit operations: a
/// test or a benchmark that must store a part, drop the calculation chain or add media opens a
/// transaction and commits it, and the document then reports itself changed.
class PackageEdit {
public:
    /// How the commit brings the model up to date with the edited package.
    enum class Model {
        /// The edit has changed the model itself, in step with the parts it stored; nothing
        /// is read back. Cheap, and the road for edits that know what they wrote.
        patched,
        /// The model is read again from the written package (its warnings dropped, the
        /// formula note refreshed). For edits of parts whose meaning only the reader knows.
        reloaded,
    };

    /// Opens the transaction on a gated copy of `document`; the gate's refusals pass through
    /// and leave `document` as it was.
    explicit PackageEdit(ExcelDocument &document);

    /// Marks a transaction made only of edit operations run on `working()`, each of which
    /// passes the gate and keeps the model up to date itself.
    struct Composed {};
    /// Opens a transaction whose copy is not gated here.
    PackageEdit(ExcelDocument &document, Composed);
    /// Opens a composed transaction that reads the model back once, at its commit, which must
    /// then be `reloaded`: the edit operations run on `working()` meanwhile skip their own
    /// read-backs, and their model is left as the caller patches it (enough for the checks
    /// and dimensions of the next step, never what the document ends with).
    struct ComposedReadBackOnce {};
    PackageEdit(ExcelDocument &document, ComposedReadBackOnce);

    PackageEdit(const PackageEdit &) = delete;
    PackageEdit &operator=(const PackageEdit &) = delete;

    /// The working copy: read it, or run further edit operations on it.
    ExcelDocument &working() noexcept { return m_working; }
    const ExcelDocument &working() const noexcept { return m_working; }
    /// The working copy's model, for an edit that patches it in step with its parts.
    zedaridev::Workbook &model() noexcept { return m_working.m_workbook; }
    /// The style the working copy's cells start from where neither they, their row nor their
    /// column has one.
    zedaridev::CellStyle unstyledCellStyle() const { return m_working.unstyledCellStyle(); }
    /// The working copy's package, for entries added or removed whole.
    PreservingZIP &package() noexcept { return *m_working.m_package; }

    /// The workbook, worksheet and styles parts of the working copy.
    WorkbookPartPaths locateWorkbookParts() const { return m_working.locateWorkbookParts(); }
    /// The part as a tree for editing, through the shared parsed-part cache.
    PreservingXML parsedPart(std::string_view name) const { return m_working.parsedPart(name); }
    /// Makes the tree the part's content, and caches it for later reads.
    void storePart(std::string_view name, const PreservingXML &tree) {
        m_working.storePart(name, tree);
    }
    /// Drops the calculation chain and asks for a full calculation on load.
    void removeCalculationChain(std::string_view workbookPartPath) {
        m_working.removeCalculationChain(workbookPartPath);
    }
    /// Starts gathering new media for the drawing part at `drawingPath`.
    MediaEdit beginMediaEdit(std::string_view drawingPath,
                             const PictureEditSources &sources = {}) const {
        return m_working.beginMediaEdit(drawingPath, sources);
    }
    /// Adds the gathered media and drops those the stored `drawing` no longer refers to.
    void applyMediaEdit(const PreservingXML &drawing, const MediaEdit &edit) {
        m_working.applyMediaEdit(drawing, edit);
    }
    /// The number of a cell-metadata block that marks a dynamic array, made when missing.
    std::int64_t ensureDynamicArrayMetadata(std::string_view workbookPartPath) {
        return m_working.ensureDynamicArrayMetadata(workbookPartPath);
    }
    /// Appends to the styles part at `stylesPath` a cell format for `style` derived from the
    /// `xf` at `baseIndex` of `cellXfs` (none when out of range), with `previousStyle` telling
    /// which of font, fill and border changed; gives its index. Only the styles part changes
    /// (GeneratedStyles.cpp; an edit adding several formats uses `StylesPartEdit` to store the
    /// part once).
    std::int64_t addCellFormat(const zedaridev::CellStyle &style,
                               const std::optional<std::string> &stylesPath, std::int64_t baseIndex,
                               const std::optional<zedaridev::CellStyle> &previousStyle);
    /// Marks the dynamic-array anchors of the model in the package, as a save does.
    void writeDynamicArrayMetadata();

    /// Ends the transaction: the model is brought up to date as `model` says, the copy is
    /// marked changed and replaces the document. A failed reload leaves the document as it
    /// was. Committing twice is a programming error.
    void commit(Model model);
    /// Ends a transaction whose edit made a whole new document (a sheet-list edit opens the
    /// written package again): `replacement`, marked changed, replaces the document.
    void commitReplacing(ExcelDocument replacement);

private:
    ExcelDocument &m_document;
    ExcelDocument m_working;
    bool m_committed = false;
    bool m_readsBackOnce = false;
};

} // namespace excelengine
