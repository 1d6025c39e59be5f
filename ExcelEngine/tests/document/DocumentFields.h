#pragma once

#include "ExcelEngine/document/ExcelDocument.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace excelengine {

/// The document's stored fields, for tests that build states no edit makes: a source format,
/// a forced change, a part replaced behind the document's back.
struct ExcelDocumentTestAccess {
    static zedaridev::Workbook &workbook(ExcelDocument &d) { return d.m_workbook; }
    static std::vector<std::string> &diagnostics(ExcelDocument &d) { return d.m_diagnostics; }
    static std::optional<PreservingZIP> &package(ExcelDocument &d) { return d.m_package; }
    static zedaridev::SheetFormat &originalFormat(ExcelDocument &d) { return d.m_originalFormat; }
    static bool &changed(ExcelDocument &d) { return d.m_changed; }
    static bool &sourceNamespacesChecked(ExcelDocument &d) { return d.m_sourceNamespacesChecked; }
    static std::optional<zedaridev::ByteBuffer> &originalData(ExcelDocument &d) {
        return d.m_originalData;
    }
    static std::shared_ptr<const CSVLayout> &csvLayout(ExcelDocument &d) { return d.m_csvLayout; }
    static bool &usesWorkbookFormatting(ExcelDocument &d) { return d.m_usesWorkbookFormatting; }
};

namespace testsupport {
using Fields = ExcelDocumentTestAccess;
} // namespace testsupport

} // namespace excelengine
