#include "ExcelEngine/document/SavedPackageCheck.h"

#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/support/ThreadPool.h"

#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace excelengine {

namespace {

// The entry checks of a written package, shared with the pool's jobs. Whoever claims an entry
// first checks it: a worker, or the caller once its own work is done, so a save that itself runs
// on a worker of the pool never waits for a job no worker is free to start.
class EntryChecks {
public:
    explicit EntryChecks(PreservingZIP package)
        : m_package(std::move(package))
        , m_claimed(m_package.entryCount())
        , m_done(m_package.entryCount()) {}

    std::size_t count() const noexcept { return m_package.entryCount(); }
    std::future<void> outcome(std::size_t index) { return m_done[index].get_future(); }

    void run(std::size_t index) noexcept {
        if (m_claimed[index].exchange(true))
            return;
        try {
            m_package.check(m_package.entry(index).name());
            m_done[index].set_value();
        } catch (...) {
            m_done[index].set_exception(std::current_exception());
        }
    }

private:
    const PreservingZIP m_package;
    std::vector<std::atomic<bool>> m_claimed;
    std::vector<std::promise<void>> m_done;
};

} // namespace

void checkSavedPackage(const zedaridev::ByteBuffer &bytes, std::size_t sheetCount) {
    // The entries inflate on the pool while the sheets are streamed here: the two passes over a
    // large sheet run side by side instead of one after the other.
    const auto checks = std::make_shared<EntryChecks>(PreservingZIP(bytes));
    std::vector<std::future<void>> outcomes;
    outcomes.reserve(checks->count());
    for (std::size_t i = 0; i < checks->count(); ++i) {
        outcomes.push_back(checks->outcome(i));
        (void)zedaridev::ThreadPool::shared().submit([checks, i] { checks->run(i); });
    }

    std::exception_ptr streamFailure;
    try {
        // The written bytes are always an XLSX-family package; the CSV options are never read.
        const zedaridev::StreamingReader reader = dovevadaz::XLSXCodec::streamingReaderForData(
            bytes, detail::DocumentInternals::documentReadOptions().limits,
            zedaridev::CSVReadOptions{}, std::nullopt);
        const std::vector<std::string> names = reader.sheetNames();
        if (names.size() != sheetCount)
            throw ExcelError::invalidPackage("Saved worksheet count failed validation.");
        // Values only, and no row is kept: what is checked is that each sheet reads.
        const zedaridev::StreamingReadOptions options{
            .includesStyles = false,
            .formulaCells = zedaridev::FormulaCellReading::cachedValues,
            .includesEmptyRows = false};
        for (const std::string &name : names)
            reader.forEachRow(name, 0, options, [](const zedaridev::StreamedRow &) {});
    } catch (...) {
        streamFailure = std::current_exception();
    }

    // A damaged entry is reported before what the streaming found, in entry order.
    for (std::size_t i = 0; i < checks->count(); ++i)
        checks->run(i);
    for (std::future<void> &outcome : outcomes)
        outcome.get();
    if (streamFailure)
        std::rethrow_exception(streamFailure);
}

} // namespace excelengine
