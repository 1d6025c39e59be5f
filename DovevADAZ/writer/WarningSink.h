#pragma once

#include "ZedarIdev/codec/ConversionWarning.h"

#include <optional>
#include <string>
#include <vector>

namespace dovevadaz {

/// The losses one package write finds, oldest first. Writers add through `add` or append a
/// finished warning to `warnings`; nothing is merged, sorted or dropped, so two equal warnings
/// both stay. One sink belongs to one write on one thread.
struct WarningSink {
    std::vector<zedaridev::ConversionWarning> warnings;

    void add(zedaridev::ConversionWarning::Kind kind,
             zedaridev::ConversionWarning::Subject subject, std::optional<std::string> sheet,
             std::optional<zedaridev::CellRef> location,
             std::optional<zedaridev::ConversionWarning::Context> context, std::string message);
};

} // namespace dovevadaz
