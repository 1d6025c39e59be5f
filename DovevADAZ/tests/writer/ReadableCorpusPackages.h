#pragma once

// Every .xlsx and .xlsm file of the shared corpus that the XLSX reader opens, read with the
// default options.

#include "DovevADAZ/XLSXCodec.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dovevadaz::testsupport {

/// Calls `visit` with each package's path relative to the corpus, its bytes and its read;
/// packages the reader refuses (encrypted, damaged, not a workbook) are passed over. Returns
/// false, visiting nothing, when there is no corpus.
inline bool forEachReadableCorpusPackage(
    const std::function<void(const std::string &, const zedaridev::ByteBuffer &,
                             zedaridev::ReadResult &)> &visit) {
    namespace fs = std::filesystem;
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        return false;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        const zedaridev::ByteBuffer bytes = zedaridev::ByteBuffer::copyOf(
            std::string_view(zedaridev::testsupport::readFileBytes(file.path())));
        std::optional<zedaridev::ReadResult> read;
        try {
            read.emplace(XLSXCodec::read(bytes, zedaridev::ReadOptions()));
        } catch (const zedaridev::SheetError &) {
            continue;
        }
        visit(fs::relative(file.path(), corpus).generic_string(), bytes, *read);
    }
    return true;
}

} // namespace dovevadaz::testsupport
