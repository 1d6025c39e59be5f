#pragma once

#include "DovevADAZ/reader/WorkbookXMLParser.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/codec/CellBudget.h"
#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zedaridev {
class ZipArchive;
}

namespace dovevadaz {

class StylesParser;
struct SheetExtensionRecords;

/// What every sheet reader of one read shares: built once before the sheets are read and never
/// changed afterwards, so any number of workers may read it at once.
struct SheetReadContext {
    /// What reading one sheet produced; one per entry of the workbook's sheet list.
    struct Result {
        /// Absent until the sheet was read.
        std::optional<zedaridev::Sheet> sheet;
        /// Parts this sheet's reading took over; they are not kept whole.
        std::set<std::string> consumed;
        std::vector<zedaridev::ConversionWarning> warnings;
        /// The error that fails the whole read, when reading this sheet failed.
        std::exception_ptr error;
        /// The sheet's kept extension list as the worksheet parser already read it, handed to
        /// the attachment that reads it; null when the parser did not read it.
        std::shared_ptr<SheetExtensionRecords> extensionRecords;
    };

    /// The package part of one sheet entry, found before its content is read.
    struct SheetPart {
        std::string path;
        /// The workbook relationship that names the part.
        zedaridev::Relationship relationship;
        /// The part's own relationships, in part order.
        std::vector<zedaridev::Relationship> relationships;
    };

    /// Reads a worksheet part into `result.sheet` (with its tables, notes, drawing and the
    /// rest), adding what it takes over to `result.consumed`; throws what fails the read.
    using WorksheetReader = void (*)(const SheetReadContext &context,
                                     const WorkbookXMLParser::SheetInfo &info,
                                     const SheetPart &part, Result &result);

    /// Attaches one kind of sheet content (pivot tables, notes, threaded comments, drawing,
    /// the 2010 conditional formats and sparklines of the extension list) to a worksheet just
    /// read. A reader that is not set does nothing, and the parts it would read stay in the
    /// package, kept whole.
    using AttachmentReader = void (*)(const SheetReadContext &context, const SheetPart &part,
                                      zedaridev::Sheet &sheet, Result &result);
    struct AttachmentReaders {
        AttachmentReader pivotTables = nullptr;
        AttachmentReader notes = nullptr;
        AttachmentReader threadedComments = nullptr;
        AttachmentReader drawing = nullptr;
        AttachmentReader extensionList = nullptr;
    };

    std::shared_ptr<const zedaridev::ZipArchive> zip;
    /// The shared strings, in index order, and their phonetic runs at the same indexes.
    std::vector<zedaridev::CellValue> sst;
    std::vector<std::optional<zedaridev::PhoneticText>> phonetics;
    /// The styles reader, its lookups filled before any sheet is read; null without one.
    std::shared_ptr<const StylesParser> styles;
    zedaridev::DateEpoch epoch;
    zedaridev::ReadOptions options;
    /// Content type overrides: part name without its leading "/" to content type.
    std::map<std::string, std::string> contentTypes;
    /// The workbook part's relationships, and its directory as their base.
    std::vector<zedaridev::Relationship> rels;
    std::string base;
    std::map<std::int64_t, zedaridev::PivotCache> pivotCaches;
    std::string workbookPath;
    std::map<std::string, std::string> persons;
    /// The read's one cell budget; null when the read has no cell limit.
    std::shared_ptr<zedaridev::CellBudget> cellBudget;
    /// The reader of worksheet parts; without one a worksheet is kept whole, unread.
    WorksheetReader worksheetReader = nullptr;
    /// Called by the worksheet reader, in this order, after a sheet's tables were attached.
    AttachmentReaders attachmentReaders;

    /// Reads the sheet entry at `position` into `result`. Throws (and then sets no sheet) for
    /// an entry whose relationship id names no relationship, a missing part, or a kept part
    /// that cannot be read. An entry with an empty relationship id is left out with a warning.
    /// A sheet left out by `options.sheets` and a sheet that is not a worksheet come back
    /// without cells, their part kept whole, with a warning.
    void readSheet(std::int64_t position, const WorkbookXMLParser::SheetInfo &info,
                   Result &result) const;

    /// One result per entry, in sheet order; an error is stored in its entry's result. The
    /// entries are read by `sheetWorkerCount` workers (the calling thread and jobs of the
    /// shared thread pool), except that a read with a cell limit always uses one: which cells
    /// fit under the limit must not depend on which sheet a worker reached first.
    std::vector<Result> readSheets(const std::vector<WorkbookXMLParser::SheetInfo> &sheets) const;
};

/// The uncompressed size of the part of the sheet entry at `position` (0 when the archive
/// lacks it), or none when the entry will not be parsed as a worksheet: no relationship with
/// that id, one whose type does not end with "/worksheet", or a sheet `options.sheets` leaves
/// out.
[[nodiscard]] std::optional<std::int64_t>
selectedWorksheetSize(std::int64_t position, const std::string &name, const std::string &rId,
                      const std::vector<zedaridev::Relationship> &rels,
                      const zedaridev::ReadOptions &options, const zedaridev::ZipArchive &zip,
                      const std::string &base);

/// How many workers read the sheets whose selected worksheet sizes are `sizes`: one for at most
/// one worksheet; else `options.concurrency` when set (one when it is 0 or less, never more
/// than the worksheets); else one while the parts add up to at most 4,194,303 bytes, and
/// otherwise as many as there are worksheets and processors.
[[nodiscard]] std::int64_t sheetWorkerCount(const std::vector<std::int64_t> &sizes,
                                            const zedaridev::ReadOptions &options);

/// Hands out sheet positions, each once, in order. The lock guards `next` only.
struct SheetQueue {
    std::int64_t next = 0;
    std::int64_t count = 0;
    std::mutex lock;
};

/// The results of the workers, one slot per sheet position, each written once.
struct SheetResultsBox {
    std::vector<SheetReadContext::Result> stored;
    /// How many slots were written; the reading thread waits for it to reach the count.
    std::int64_t finished = 0;
    std::mutex lock;
    std::condition_variable allStored;
};

/// The body of one worker: takes positions from `queue` until none is left, reads each sheet
/// into a new result and stores it at its position in `box`.
void readSheetsFromQueue(SheetQueue &queue, SheetResultsBox &box, const SheetReadContext &context,
                         const std::vector<WorkbookXMLParser::SheetInfo> &sheets);

} // namespace dovevadaz
