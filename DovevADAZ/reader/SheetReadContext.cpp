#include "DovevADAZ/reader/SheetReadContext.h"

#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/preservation/ForeignSheet.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/support/ThreadPool.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace dovevadaz {

using zedaridev::ConversionWarning;
using zedaridev::Relationship;

namespace {

constexpr const char *keptAsArrived =
    "it has no cells here and is written back to .xlsx exactly as it arrived";

ConversionWarning sheetWarning(const std::string &sheet, ConversionWarning::Subject subject,
                               std::string message) {
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::degraded;
    warning.subject = subject;
    warning.sheet = sheet;
    warning.message = std::move(message);
    return warning;
}

/// A sheet without cells whose part is kept whole.
zedaridev::Sheet keptSheet(const WorkbookXMLParser::SheetInfo &info,
                           const SheetReadContext::SheetPart &part, std::string root,
                           std::vector<Relationship> relationships, bool unread,
                           const SheetReadContext &context, zedaridev::ByteBuffer body) {
    zedaridev::Sheet sheet(info.name);
    sheet.state = info.state;
    zedaridev::SheetPreservation &preserved = sheet.preserved.write();
    preserved.partPath = part.path;
    preserved.relationshipId = info.rId;
    preserved.sheetId = info.sheetId;
    preserved.relationships = std::move(relationships);
    preserved.isUnread = unread;
    zedaridev::ForeignSheet foreign;
    foreign.root = std::move(root);
    foreign.relationshipType = part.relationship.type;
    const auto contentType = context.contentTypes.find(part.path);
    foreign.contentType = contentType != context.contentTypes.end()
                              ? contentType->second
                              : std::string(zedaridev::ForeignSheet::worksheetContentType);
    foreign.body = std::move(body);
    preserved.foreignSheet = std::move(foreign);
    return sheet;
}

} // namespace

void SheetReadContext::readSheet(std::int64_t position, const WorkbookXMLParser::SheetInfo &info,
                                 Result &result) const {
    if (info.rId.empty()) {
        // Some producers list a sheet with an empty relationship id (a macro module of an old
        // format, a sheet whose part was never written). There is nothing to read or keep, and
        // failing the whole workbook for it would lose every other sheet.
        ConversionWarning warning = sheetWarning(
            info.name, ConversionWarning::Subject::sheets,
            "the sheet names no part in the package (its relationship id is empty) and was left "
            "out");
        warning.kind = ConversionWarning::Kind::dropped;
        result.warnings.push_back(std::move(warning));
        return;
    }
    const auto relationship = std::find_if(rels.begin(), rels.end(),
                                           [&](const Relationship &r) { return r.id == info.rId; });
    if (relationship == rels.end())
        throw zedaridev::SheetError::malformedPart(workbookPath,
                                                   "sheet " + info.name + " has no relationship");

    // Such a target was resolved as a path and reported as a missing part named after it
    // ("xl/file:/etc/passwd").
    if (isTargetOutsidePackage(relationship->target, relationship->targetMode))
        throw zedaridev::SheetError::malformedPart(
            workbookPath, "sheet " + info.name + " names a target outside the package ("
                              + relationship->target + ")");
    SheetPart part;
    part.path = zedaridev::resolveRelationshipTarget(relationship->target, base);
    part.relationship = *relationship;
    if (!zip->contains(part.path))
        throw zedaridev::SheetError::malformedPart(part.path, "sheet part missing");

    const std::string relationshipsPath = relationshipsPartPath(part.path);
    part.relationships = readRelationships(*zip, relationshipsPath);
    result.consumed.insert(part.path);
    result.consumed.insert(relationshipsPath);

    const bool isWorksheet = part.relationship.type.ends_with("/worksheet");
    if (isWorksheet && options.sheets && !options.sheets->includes(info.name, position)) {
        zedaridev::ByteBuffer body = zip->read(part.path);
        result.sheet =
            keptSheet(info, part, "worksheet", part.relationships, true, *this, std::move(body));
        result.warnings.push_back(
            sheetWarning(info.name, ConversionWarning::Subject::sheets,
                         std::string("the sheet was not read (left out by ReadOptions.sheets); ")
                             + keptAsArrived));
        return;
    }

    if (!isWorksheet) {
        zedaridev::ByteBuffer body = zip->read(part.path);
        // The kept root is the element's local name; a part whose root cannot be found is a
        // generic "sheet".
        std::string root = "sheet";
        if (std::optional<std::string> name = partRootElementName(body.view())) {
            const std::size_t colon = name->rfind(':');
            root = colon == std::string::npos ? *name : name->substr(colon + 1);
            if (root.empty())
                root = "sheet";
        }
        std::vector<Relationship> kept;
        for (const Relationship &r : part.relationships)
            if (!r.type.ends_with("/hyperlink"))
                kept.push_back(r);
        zedaridev::Sheet sheet =
            keptSheet(info, part, std::move(root), std::move(kept), false, *this, std::move(body));
        const std::string phrase = sheet.preserved.read().foreignSheet->kindPhrase();
        result.sheet = std::move(sheet);
        result.warnings.push_back(
            sheetWarning(info.name, ConversionWarning::Subject::objects,
                         phrase + " has no grid the model can read; " + keptAsArrived));
        return;
    }

    if (worksheetReader) {
        worksheetReader(*this, info, part, result);
        return;
    }
    // No worksheet reader is built in: the worksheet travels whole, as if it were left out.
    zedaridev::ByteBuffer body = zip->read(part.path);
    result.sheet =
        keptSheet(info, part, "worksheet", part.relationships, true, *this, std::move(body));
    result.warnings.push_back(
        sheetWarning(info.name, ConversionWarning::Subject::sheets,
                     std::string("the sheet was not read (this build reads no worksheet cells); ")
                         + keptAsArrived));
}

std::optional<std::int64_t>
selectedWorksheetSize(std::int64_t position, const std::string &name, const std::string &rId,
                      const std::vector<Relationship> &rels, const zedaridev::ReadOptions &options,
                      const zedaridev::ZipArchive &zip, const std::string &base) {
    const auto relationship =
        std::find_if(rels.begin(), rels.end(), [&](const Relationship &r) { return r.id == rId; });
    if (relationship == rels.end() || !relationship->type.ends_with("/worksheet"))
        return std::nullopt;
    if (options.sheets && !options.sheets->includes(name, position))
        return std::nullopt;
    const zedaridev::ZipArchive::Entry *entry =
        zip.find(zedaridev::resolveRelationshipTarget(relationship->target, base));
    return entry ? entry->uncompressedSize : 0;
}

std::int64_t sheetWorkerCount(const std::vector<std::int64_t> &sizes,
                              const zedaridev::ReadOptions &options) {
    const auto worksheets = static_cast<std::int64_t>(sizes.size());
    if (worksheets <= 1)
        return 1;
    if (options.concurrency)
        return *options.concurrency <= 0 ? 1 : std::min(*options.concurrency, worksheets);
    // Below about 4 MiB of worksheet XML starting workers costs more than it saves.
    constexpr std::int64_t parallelThreshold = 0x3FFFFF;
    std::int64_t total = 0;
    for (const std::int64_t size : sizes)
        if (__builtin_add_overflow(total, size, &total))
            total = std::numeric_limits<std::int64_t>::max();
    if (total <= parallelThreshold)
        return 1;
    const auto processors = static_cast<std::int64_t>(std::thread::hardware_concurrency());
    return std::min(worksheets, processors <= 0 ? std::int64_t{1} : processors);
}

namespace {

/// Reads the sheet at `position` into a new result; a failure becomes the result's error.
SheetReadContext::Result readOneSheet(const SheetReadContext &context, std::int64_t position,
                                      const WorkbookXMLParser::SheetInfo &info) {
    SheetReadContext::Result result;
    try {
        zedaridev::OperationCancellation::check();
        context.readSheet(position, info, result);
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

/// The worker loop over pointers: a job of the pool that starts after the queue ran dry
/// touches neither the context nor the sheet list, which may be gone by then.
void drainQueue(SheetQueue &queue, SheetResultsBox &box, const SheetReadContext *context,
                const std::vector<WorkbookXMLParser::SheetInfo> *sheets) {
    for (;;) {
        std::int64_t position = 0;
        {
            const std::lock_guard guard(queue.lock);
            if (queue.next >= queue.count)
                return;
            position = queue.next++;
        }
        SheetReadContext::Result result =
            readOneSheet(*context, position, (*sheets)[static_cast<std::size_t>(position)]);
        const std::lock_guard guard(box.lock);
        box.stored[static_cast<std::size_t>(position)] = std::move(result);
        ++box.finished;
        box.allStored.notify_all();
    }
}

/// What the workers of one parallel read share; the pool's jobs hold it alive.
struct ParallelRead {
    SheetQueue queue;
    SheetResultsBox box;
};

} // namespace

void readSheetsFromQueue(SheetQueue &queue, SheetResultsBox &box, const SheetReadContext &context,
                         const std::vector<WorkbookXMLParser::SheetInfo> &sheets) {
    drainQueue(queue, box, &context, &sheets);
}

std::vector<SheetReadContext::Result>
SheetReadContext::readSheets(const std::vector<WorkbookXMLParser::SheetInfo> &sheets) const {
    std::vector<std::int64_t> sizes;
    for (std::size_t position = 0; position < sheets.size(); ++position)
        if (const std::optional<std::int64_t> size =
                selectedWorksheetSize(static_cast<std::int64_t>(position), sheets[position].name,
                                      sheets[position].rId, rels, options, *zip, base))
            sizes.push_back(*size);
    // With a cell limit the sheets are read in order, so the cells that fit are the same
    // whatever the number of workers.
    const std::int64_t workers = cellBudget ? 1 : sheetWorkerCount(sizes, options);

    if (workers <= 1) {
        std::vector<Result> results(sheets.size());
        for (std::size_t position = 0; position < sheets.size(); ++position)
            results[position] =
                readOneSheet(*this, static_cast<std::int64_t>(position), sheets[position]);
        return results;
    }

    auto run = std::make_shared<ParallelRead>();
    run->queue.count = static_cast<std::int64_t>(sheets.size());
    run->box.stored.resize(sheets.size());
    // The calling thread is one of the workers. It waits for the sheets, not for the jobs: a
    // job the pool starts late finds the queue empty, so a pool busy with other work (or
    // with this very call) never blocks the read.
    zedaridev::ThreadPool &pool = zedaridev::ThreadPool::shared();
    for (std::int64_t worker = 1; worker < workers; ++worker)
        (void)pool.submit([run, context = this, list = &sheets] {
            drainQueue(run->queue, run->box, context, list);
        });
    drainQueue(run->queue, run->box, this, &sheets);
    std::unique_lock guard(run->box.lock);
    run->box.allStored.wait(guard, [&] { return run->box.finished == run->queue.count; });
    return std::move(run->box.stored);
}

} // namespace dovevadaz
