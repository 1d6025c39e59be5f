/*
 * Runs an edit on a private copy of the document and moves that copy over the original as the last
 * step, so a throw on the way leaves the original as it was. The constructors differ in whether
 * the copy is gated and whether read-backs wait for the commit.
 */
#include "ExcelEngine/document/PackageEdit.h"

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"

#include <cassert>
#include <utility>

namespace excelengine {

PackageEdit::PackageEdit(ExcelDocument &document)
    : m_document(document)
    , m_working(document) {
    m_working.ensureEditablePackage();
}

PackageEdit::PackageEdit(ExcelDocument &document, Composed)
    : m_document(document)
    , m_working(document) {}

PackageEdit::PackageEdit(ExcelDocument &document, ComposedReadBackOnce)
    : m_document(document)
    , m_working(document)
    , m_readsBackOnce(true) {
    m_working.m_readBackDeferred = true;
}

void PackageEdit::writeDynamicArrayMetadata() {
    FormulaEvaluator::Session session = m_working.calculation();
    m_working.writeDynamicArrayMetadata(session);
}

void PackageEdit::commit(Model model) {
    assert(!m_committed && "a transaction commits once");
    assert((!m_readsBackOnce || model == Model::reloaded)
           && "a transaction that defers the read-back ends with it");
    // Cleared before the test below, or this commit would itself only record a read-back as owed
    // and the document would receive a stale model.
    if (m_readsBackOnce)
        m_working.m_readBackDeferred = false;
    // Within a transaction that reads back once, the edits run on its copy leave it to that
    // transaction's commit.
    if (model == Model::reloaded && m_working.m_readBackDeferred)
        m_working.m_readBackOwed = true;
    else if (model == Model::reloaded)
        m_working.reloadModelFromPackage();
    m_working.m_changed = true;
    m_committed = true;
    m_document = std::move(m_working);
}

// No read-back happens here, so the replacement must arrive with its model already current.
void PackageEdit::commitReplacing(ExcelDocument replacement) {
    assert(!m_committed && "a transaction commits once");
    replacement.m_changed = true;
    m_committed = true;
    m_document = std::move(replacement);
}

} // namespace excelengine
