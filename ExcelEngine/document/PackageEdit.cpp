#include "ExcelEngine/document/PackageEdit.h"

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

void PackageEdit::commit(Model model) {
    assert(!m_committed && "a transaction commits once");
    if (model == Model::reloaded)
        m_working.reloadModelFromPackage();
    m_working.m_changed = true;
    m_committed = true;
    m_document = std::move(m_working);
}

void PackageEdit::commitReplacing(ExcelDocument replacement) {
    assert(!m_committed && "a transaction commits once");
    replacement.m_changed = true;
    m_committed = true;
    m_document = std::move(replacement);
}

} // namespace excelengine
