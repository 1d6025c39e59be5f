/*
 * Loads a whole file with one ranged read from offset 0 to its count.
 */
#include "ZedarIdev/codec/Codec.h"

#include "ZedarIdev/io/FileByteSource.h"

namespace zedaridev {

ByteBuffer loadFileBytes(const std::filesystem::path &location) {
    const FileByteSource source(location);
    return source.data(ByteRange{0, source.count()}, "the file");
}

} // namespace zedaridev
