#pragma once

#include "ZedarIdev/cells/CellValue.h"

#include <string>

namespace tavelle {

/// The text a person would type to enter `value` again, so that the cell editor's reading of
/// typed text (`classifyCellInput`) gives back the value rather than its look on screen.
///
/// Integers and numbers give their exact decimal digits, never rounded through a double (a
/// 20-digit number stays 20 digits); Booleans give "TRUE" or "FALSE"; a date gives ISO 8601 with
/// "T" before the time ("2024-03-01T12:30:00"), or the date alone at midnight; a time of day gives
/// its fraction of a day and a duration its number of days, each as the shortest text that reads
/// back as the same double ("0.5", "2.0"); text and rich text give "'" before the plain text, so
/// "007" or "=A1" stay text; a formula gives "=" and its text; an error gives its code, which
/// typed input reads as text.
std::string cellInputText(const zedaridev::CellValue &value);

} // namespace tavelle
