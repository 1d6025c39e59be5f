// Opens arbitrary bytes as a ZIP package and reads every entry whole and as a stream. Bad input
// must end in a SheetError; the two reads of an entry must agree; nothing may crash, hang or
// allocate from an unchecked size.
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace zedaridev;
    // Tight limits keep a fuzzed claim of gigabytes from making a run slow.
    ZipLimits limits;
    limits.maxEntries = 1000;
    limits.maxExpandedBytes = 64 << 20;
    try {
        const ZipArchive archive(ByteBuffer::copyOf({data, size}), limits);
        for (const std::string &name : archive.names()) {
            std::string whole;
            std::string streamed;
            bool wholeFailed = false;
            bool streamFailed = false;
            try {
                whole = archive.read(name).toString();
            } catch (const SheetError &) {
                wholeFailed = true;
            }
            try {
                ZipEntryStream stream = archive.openStream(name);
                while (auto piece = stream.nextPiece())
                    streamed += piece->view();
            } catch (const SheetError &) {
                streamFailed = true;
            }
            if (!wholeFailed && !streamFailed && whole != streamed)
                std::abort();
        }
    } catch (const SheetError &) {
    }
    return 0;
}
