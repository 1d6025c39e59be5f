/*
 * Fills one warning record from its separate parts and appends it to the sink's list, so the list
 * order is the order of the calls.
 */
#include "DovevADAZ/writer/WarningSink.h"

#include <utility>

namespace dovevadaz {

void WarningSink::add(zedaridev::ConversionWarning::Kind kind,
                      zedaridev::ConversionWarning::Subject subject,
                      std::optional<std::string> sheet, std::optional<zedaridev::CellRef> location,
                      std::optional<zedaridev::ConversionWarning::Context> context,
                      std::string message) {
    zedaridev::ConversionWarning warning;
    warning.kind = kind;
    warning.subject = subject;
    // The strings arrive by value and are moved on, so a caller that passes temporaries causes no
    // copy of the text.
    warning.sheet = std::move(sheet);
    warning.location = location;
    warning.message = std::move(message);
    warning.context = std::move(context);
    warnings.push_back(std::move(warning));
}

} // namespace dovevadaz
