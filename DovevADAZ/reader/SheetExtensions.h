#pragma once

/// What a worksheet's kept extension list brings into the model: the 2010 records of its
/// conditional formats and its sparkline groups. Both are read from the first kept `extLst`
/// fragment that holds them, and neither ever fails the read: a list that does not parse gives
/// nothing, and the fragment still carries it through an unchanged save.

#include "DovevADAZ/reader/SheetReadContext.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cstdint>
#include <string_view>

namespace dovevadaz {

/// Merges the 2010 records into the sheet's rules by id, and counts in the sheet's
/// preservation record the records that cannot be carried (no rule with their id, or a kind
/// the model does not hold).
void readConditionalFormatExtensions(zedaridev::Sheet &sheet);
/// The 2010 records of the sheet that its rules cannot carry: those whose id no rule names and
/// those of a kind the model does not hold. 0 without records or when the list does not parse.
std::int64_t uncarriedConditionalExtensions(const zedaridev::Sheet &sheet);
/// The sparkline groups, into the sheet and, as read, into its preservation record.
void readSheetSparklines(zedaridev::Sheet &sheet);

/// The two as attachment readers of the worksheet reader.
void attachConditionalFormatExtensions(const SheetReadContext &context,
                                       const SheetReadContext::SheetPart &part,
                                       zedaridev::Sheet &sheet, SheetReadContext::Result &result);
void attachSparklines(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                      zedaridev::Sheet &sheet, SheetReadContext::Result &result);

} // namespace dovevadaz
