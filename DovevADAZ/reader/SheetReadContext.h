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

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zedaridev {
class ZipArchive;
}

namespace dovevadaz {

class StylesParser;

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

    /// Reads the sheet entry at `position` into `result`. Throws (and then sets no sheet) for
    /// an entry whose relationship id names no relationship, a missing part, or a kept part
    /// that cannot be read. An entry with an empty relationship id is left out with a warning.
    /// A sheet left out by `options.sheets` and a sheet that is not a worksheet come back
    /// without cells, their part kept whole, with a warning.
    void readSheet(std::int64_t position, const WorkbookXMLParser::SheetInfo &info,
                   Result &result) const;

    /// One result per entry, in order, read one after the other on the calling thread; an
    /// error is stored in its entry's result.
    std::vector<Result> readSheets(const std::vector<WorkbookXMLParser::SheetInfo> &sheets) const;
};

} // namespace dovevadaz
