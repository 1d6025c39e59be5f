#pragma once

#include "ZedarIdev/cells/AbsoluteTime.h"

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace zedaridev {

/// A time zone with its full history of offsets (the IANA rules shipped with ICU). Copies share
/// one rule set; calls into it are serialised by a lock, so copies may be used from several
/// threads at once.
class TimeZone {
public:
    /// Coordinated Universal Time.
    static TimeZone utc();
    /// The zone the system is set to.
    static TimeZone current();
    /// A zone by IANA identifier ("Europe/Paris", "UTC"); no result for an unknown identifier.
    [[nodiscard]] static std::optional<TimeZone> fromIdentifier(std::string_view identifier);

    /// The identifier the zone was made from ("UTC" for `utc`, the system's for `current`).
    std::string identifier() const;

    /// Seconds to add to `time` to get the local wall-clock time there, or no result outside the
    /// range the zone's rules can place.
    [[nodiscard]] std::optional<std::int64_t> offsetSeconds(AbsoluteTime time) const;
    /// The earliest instant whose local wall-clock time is `localSecondsSince1970` (seconds since
    /// 1970-01-01 00:00 on the local clock). A wall time that the clocks skip is read with the
    /// offset in force before the jump, which lands at or after the jump. No result outside the
    /// range the zone's rules can place.
    [[nodiscard]] std::optional<AbsoluteTime>
    instantOfLocalTime(double localSecondsSince1970) const;

    /// Instants further than this from 1970 (about 3.17 million years) are not placed.
    static constexpr double rangeSeconds = 1e14;

private:
    struct Rules;
    explicit TimeZone(std::shared_ptr<const Rules> rules) noexcept
        : m_rules(std::move(rules)) {}
    // Takes ownership of `zone`.
    static TimeZone adopt(icu::TimeZone *zone);

    std::shared_ptr<const Rules> m_rules;
};

} // namespace zedaridev
