#pragma once

/// What a worksheet's kept extension list brings into the model: the 2010 records of its
/// conditional formats and its sparkline groups. Both are read from the first kept `extLst`
/// fragment that holds them, and neither ever fails the read: a list that does not parse gives
/// nothing, and the fragment still carries it through an unchanged save.

#include "DovevADAZ/reader/SheetReadContext.h"
#include "DovevADAZ/reader/X14ConditionalParser.h"
#include "ZedarIdev/features/SparklineGroup.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// A sheet's kept extension list read once for the readers below, which would otherwise each
/// parse it again. Each part is absent when no kept list holds it or its list does not parse.
struct SheetExtensionRecords {
    /// The 2010 records of the conditional formats.
    std::unique_ptr<X14ConditionalParser> conditional;
    /// The sparkline groups.
    std::optional<std::vector<zedaridev::SparklineGroup>> sparklines;
};

/// Parses the sheet's kept lists: once when one list holds both the records and the groups.
SheetExtensionRecords readSheetExtensionRecords(const zedaridev::Sheet &sheet);

/// Merges the 2010 records into the sheet's rules by id, and counts in the sheet's
/// preservation record the records that cannot be carried (no rule with their id, or a kind
/// the model does not hold).
void readConditionalFormatExtensions(zedaridev::Sheet &sheet, const SheetExtensionRecords &records);
void readConditionalFormatExtensions(zedaridev::Sheet &sheet);
/// The 2010 records of the sheet that its rules cannot carry: those whose id no rule names and
/// those of a kind the model does not hold. 0 without records or when the list does not parse.
std::int64_t uncarriedConditionalExtensions(const zedaridev::Sheet &sheet,
                                            const SheetExtensionRecords &records);
std::int64_t uncarriedConditionalExtensions(const zedaridev::Sheet &sheet);
/// The sparkline groups, into the sheet and, as read, into its preservation record. The first
/// form takes the groups out of `records`.
void readSheetSparklines(zedaridev::Sheet &sheet, SheetExtensionRecords &records);
void readSheetSparklines(zedaridev::Sheet &sheet);

/// Both as the attachment reader of the worksheet reader, from the records it already parsed
/// (`Result::extensionRecords`) or, without them, from one parse of its own.
void attachSheetExtensions(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                           zedaridev::Sheet &sheet, SheetReadContext::Result &result);

} // namespace dovevadaz
