// Opens arbitrary bytes as a kept package, reads every entry and writes the package back. Bad
// input must end in an ExcelError; a package that opens must write to bytes that open again
// with the same names and the same part contents; nothing may crash, hang or allocate beyond
// a part's declared (and limited) size.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/package/PreservingZIP.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<zedaridev::ByteBuffer> readOrNothing(const excelengine::PreservingZIP &package,
                                                   const std::string &name) {
    try {
        return package.read(name);
    } catch (const excelengine::ExcelError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace excelengine;
    std::optional<PreservingZIP> package;
    try {
        package.emplace(zedaridev::ByteBuffer::copyOf({data, size}));
    } catch (const ExcelError &) {
        return 0;
    }
    std::vector<std::optional<zedaridev::ByteBuffer>> contents;
    for (const std::string &name : package->partNames())
        contents.push_back(readOrNothing(*package, name));
    try {
        const PreservingZIP rewritten(package->write());
        if (rewritten.partNames() != package->partNames())
            std::abort();
        for (std::size_t i = 0; i < contents.size(); ++i)
            if (readOrNothing(rewritten, rewritten.entry(i).name()) != contents[i])
                std::abort();
    } catch (const ExcelError &) {
        // Writing may refuse (too many entries); what it wrote must open again.
        if (package->entryCount() <= PreservingZIP::maxWrittenEntries)
            std::abort();
    }
    return 0;
}
