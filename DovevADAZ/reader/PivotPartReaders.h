#pragma once

#include "DovevADAZ/reader/SheetReadContext.h"
#include "DovevADAZ/reader/WorkbookReadPipeline.h"

namespace dovevadaz {

/// The pivot cache definitions the workbook part lists, in its order, into `read.pivotCaches`
/// by cache id (a later entry with the same id replaces an earlier one), each with its records
/// part as bytes. Nothing is consumed here: a cache's parts are consumed by the tables read
/// with it, so the cache of a sheet left unread stays kept with that sheet's pivot parts. An
/// entry without its relationship or part is passed over; a definition that does not parse is
/// left out with a warning naming it (and kept whole). A cache whose records cannot be read has
/// none.
void readPivotCaches(WorkbookRead &read);

/// The sheet's pivot table definitions, in relationship order, each attached to the read cache
/// its cache id names (a placeholder cache when none). The parts, the attached cache's parts and
/// their relationships parts are consumed. A part that cannot be read is passed over; one that does not parse or holds
/// no definition is left out with a warning naming it.
void readSheetPivotTables(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                          zedaridev::Sheet &sheet, SheetReadContext::Result &result);

} // namespace dovevadaz
