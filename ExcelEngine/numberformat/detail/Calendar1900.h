#pragma once

#include "ZedarIdev/cells/CivilDateTime.h"

#include <optional>
#include <string>
#include <string_view>

namespace excelengine::detail {

/// A date of the 1900 system up to 1900-02-29 under a date code, on that system's own calendar,
/// which counts a 29 February 1900 (serial 60, held as its fields): every day before it falls
/// one weekday earlier than the same date of the proleptic calendar (1900-01-02, serial 2, is a
/// Monday there, as WEEKDAY says). Rounding the seconds carries from the 28th into the 29th.
/// None for every other date and for fields that make no instant.
std::optional<std::string> formatEarly1900Date(const zedaridev::CivilDateTime &value,
                                               std::string_view code);

} // namespace excelengine::detail
