// Feeds the clipboard's two readers with what another program may put there. An input whose
// first byte is even is plain text: it is read as tab-separated cells and, when it reads,
// pasted into a small document as typed input and as literal values. An odd first byte makes
// the rest a cells record: it is decoded and, when it decodes, pasted in full and values only.
// Every refusal must be a sentence; anything else (a crash, a sanitizer report) is a finding.
#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/commands/GridTransfer.h"
#include "Tavelle/commands/TabSeparatedText.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

namespace {

void requireClipboardFuzz(bool condition) {
    if (!condition)
        std::abort();
}

excelengine::ExcelDocument clipboardFuzzDocument() {
    excelengine::ExcelDocument document =
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("A")}));
    document.editCells(0, {{zedaridev::CellRef(1, 1), "1"}, {zedaridev::CellRef(2, 2), "=A1*2"}});
    return document;
}

template <typename F>
void refusedWithAClipboardSentence(F &&operation) {
    try {
        operation();
    } catch (const std::exception &error) {
        requireClipboardFuzz(std::strlen(error.what()) > 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0 || size > (std::size_t(1) << 20))
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const excelengine::ExcelDocument base = clipboardFuzzDocument();
    if (data[0] % 2 == 0) {
        refusedWithAClipboardSentence([&] {
            const tavelle::TextGrid rows = tavelle::parseTabSeparatedText(input);
            requireClipboardFuzz(!rows.empty());
            std::size_t longest = 0;
            for (const auto &row : rows)
                longest = std::max(longest, row.size());
            if (rows.size() > 200 || longest > 50)
                return;
            const tavelle::PasteTargets targets = tavelle::flaggedPasteTargets(
                2, 2, static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(longest));
            for (const bool valuesOnly : {false, true}) {
                excelengine::ExcelDocument document = base;
                refusedWithAClipboardSentence([&] {
                    tavelle::ClipboardCommands::pasteTextGrid(document, rows, targets, valuesOnly,
                                                              0);
                });
            }
        });
        return 0;
    }
    refusedWithAClipboardSentence([&] {
        const tavelle::GridTransfer record = tavelle::GridTransfer::fromJSON(input);
        for (const bool valuesOnly : {false, true}) {
            excelengine::ExcelDocument document = base;
            refusedWithAClipboardSentence([&] {
                const zedaridev::CellRange pasted = record.paste(
                    document, 0, 3, 2, nullptr, nullptr, valuesOnly, false, record.axis);
                requireClipboardFuzz(pasted.minRow >= 1
                                     && pasted.maxRow <= zedaridev::CellRef::rowLimit);
            });
        }
    });
    return 0;
}
