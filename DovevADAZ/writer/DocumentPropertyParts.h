#pragma once

/// The document-property parts of a package, core ("docProps/core.xml") and custom
/// ("docProps/custom.xml"), each from its root start tag to its root end tag, without the XML
/// declaration. Pure functions of their argument; neither fails.

#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/workbook/CustomDocumentProperties.h"
#include "ZedarIdev/workbook/DocumentProperties.h"

#include <optional>
#include <string>

namespace dovevadaz {

/// The instant in UTC as "yyyy-mm-ddThh:mm:ssZ", fractions of a second dropped (rounded toward
/// the past). Worked out from the seconds alone, never through the process's locale or zone.
/// None for an instant that is not finite or falls outside the years 1 to 9999, which the form
/// cannot carry.
[[nodiscard]] std::optional<std::string> instantText(zedaridev::AbsoluteTime instant);

/// The `cp:coreProperties` element. `created` and `modified` are always written: an absent
/// (or unwritable) created date becomes 2026-01-01T00:00:00Z, an absent modified date the
/// created one. Present texts are written even when empty; the creator always.
std::string corePropertiesXML(const zedaridev::DocumentProperties &properties);

/// The `Properties` element with one `property` per entry, in order, pid counting from 2. An
/// integer that fits 32 bits is a `vt:i4`, a larger one a `vt:i8`. A property whose value
/// cannot be written (a number that is not finite, a date outside the years 1 to 9999) is left
/// out and the pids of the later ones close up.
std::string customPropertiesXML(const zedaridev::CustomDocumentProperties &properties);

} // namespace dovevadaz
