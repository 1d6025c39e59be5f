#pragma once

#include "DovevADAZ/reader/SheetReadContext.h"

namespace dovevadaz {

/// Reads one worksheet part into `result.sheet`: parses the part as it inflates with a
/// `SheetParser` on the calling thread, gives the cells it drew from the budget and did not use
/// back, and sets the sheet's state and the preservation fields of its part (path, relationship
/// and sheet ids, the relationships a writer carries, the root's attributes).
///
/// A parse stopped by the read's cell limit is not an error: the sheet keeps the cells read
/// before the stop and gets a truncation warning. Any other failure to open or parse the part
/// is thrown.
void readWorksheet(const SheetReadContext &context, const WorkbookXMLParser::SheetInfo &info,
                   const SheetReadContext::SheetPart &part, SheetReadContext::Result &result);

} // namespace dovevadaz
