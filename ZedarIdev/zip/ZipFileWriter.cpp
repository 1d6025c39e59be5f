/*
 * Ends a package by completing it and closing the sink, or by dropping compression and closing
 * quietly.
 */
#include "ZedarIdev/zip/ZipFileWriter.h"

#include "ZedarIdev/support/OperationCancellation.h"

namespace zedaridev {

void ZipFileWriter::finish() {
    OperationCancellation::check();
    m_packager.finish();
    m_sink.close();
}

void ZipFileWriter::abandon() noexcept {
    m_packager.dropEncoder();
    m_sink.closeQuietly();
}

} // namespace zedaridev
