// Puts arbitrary worksheet XML into a one-sheet package and enters an arbitrary batch of texts.
// Input: the worksheet part, a NUL byte, then one edit per line, "A1=text" ("\n" inside a text
// is written "\\n"). A package or model the reader refuses ends the run. The edit must either be
// refused, leaving the document's model and worksheet bytes as they were, or store a worksheet
// part that parses again.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using excelengine::PreservingXML;

using fuzzsupport::require;

std::vector<ExcelDocument::CellEntry> batchOf(std::string_view text) {
    std::vector<ExcelDocument::CellEntry> batch;
    while (!text.empty() && batch.size() < 64) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::optional<zedaridev::CellRef> cell =
            zedaridev::CellRef::parse(line.substr(0, equals));
        if (!cell)
            continue;
        std::string entered;
        const std::string_view raw = line.substr(equals + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
                entered += '\n';
                ++i;
            } else {
                entered += raw[i];
            }
        }
        batch.emplace_back(*cell, std::move(entered));
    }
    return batch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find('\0');
    if (split == std::string_view::npos)
        return 0;
    const std::vector<ExcelDocument::CellEntry> batch = batchOf(input.substr(split + 1));

    std::optional<ExcelDocument> document;
    std::string sheetPath;
    try {
        document = ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault());
        excelengine::PackageEdit transaction(*document);
        sheetPath = transaction.locateWorkbookParts().sheetPaths.at(0);
        const PreservingXML sheet(zedaridev::ByteBuffer::copyOf(input.substr(0, split)));
        transaction.storePart(sheetPath, sheet);
        transaction.commit(excelengine::PackageEdit::Model::reloaded);
    } catch (const std::exception &) {
        return 0;
    }
    const ExcelDocument before = *document;
    try {
        document->editCells(0, batch);
    } catch (const std::exception &) {
        require(document->workbook() == before.workbook());
        require(excelengine::detail::DocumentInternals::package(*document)->read(sheetPath).view()
                == excelengine::detail::DocumentInternals::package(before)->read(sheetPath).view());
        return 0;
    }
    if (batch.empty())
        return 0;
    const zedaridev::ByteBuffer written =
        excelengine::detail::DocumentInternals::package(*document)->read(sheetPath);
    try {
        const PreservingXML reread(written);
        require(reread.data() == written);
    } catch (const excelengine::ExcelError &) {
        std::abort();
    }
    require(document->isChanged());
    return 0;
}
