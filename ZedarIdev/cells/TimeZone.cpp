#include "ZedarIdev/cells/TimeZone.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <mutex>

namespace zedaridev {

struct TimeZone::Rules {
    std::unique_ptr<icu::TimeZone> zone;
    // Every zone ICU builds (IANA rules, fixed offsets, the unknown zone) is a BasicTimeZone, which
    // can answer the offset of a local wall time with a choice for skipped and repeated times.
    const icu::BasicTimeZone *basic = nullptr;
    // ICU zones fill some rule caches lazily; one lock keeps shared copies safe across threads.
    mutable std::mutex lock;
};

namespace {

constexpr double millisecondsPerSecond = 1000.0;

bool inRange(double seconds) noexcept {
    return std::isfinite(seconds) && std::fabs(seconds) <= TimeZone::rangeSeconds;
}

} // namespace

TimeZone TimeZone::adopt(icu::TimeZone *zone) {
    auto rules = std::make_shared<Rules>();
    rules->zone.reset(zone);
    rules->basic = dynamic_cast<const icu::BasicTimeZone *>(rules->zone.get());
    return TimeZone(std::move(rules));
}

TimeZone TimeZone::utc() {
    static const TimeZone zone = adopt(icu::TimeZone::createTimeZone("UTC"));
    return zone;
}

TimeZone TimeZone::current() {
    return adopt(icu::TimeZone::createDefault());
}

std::optional<TimeZone> TimeZone::fromIdentifier(std::string_view identifier) {
    const auto name = icu::UnicodeString::fromUTF8(
        icu::StringPiece(identifier.data(), static_cast<std::int32_t>(identifier.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(name));
    // ICU answers an identifier it does not know with its "Etc/Unknown" zone (offset 0).
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return std::nullopt;
    return adopt(zone.release());
}

std::string TimeZone::identifier() const {
    icu::UnicodeString id;
    {
        const std::lock_guard guard(m_rules->lock);
        m_rules->zone->getID(id);
    }
    std::string text;
    id.toUTF8String(text);
    return text;
}

std::optional<std::int64_t> TimeZone::offsetSeconds(AbsoluteTime time) const {
    if (!inRange(time.secondsSince1970))
        return std::nullopt;
    std::int32_t rawOffset = 0;
    std::int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    {
        const std::lock_guard guard(m_rules->lock);
        m_rules->zone->getOffset(time.secondsSince1970 * millisecondsPerSecond, false, rawOffset,
                                 dstOffset, status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    return (static_cast<std::int64_t>(rawOffset) + dstOffset) / 1000;
}

std::optional<AbsoluteTime> TimeZone::instantOfLocalTime(double localSecondsSince1970) const {
    if (!inRange(localSecondsSince1970))
        return std::nullopt;
    const double local = localSecondsSince1970 * millisecondsPerSecond;
    std::int32_t rawOffset = 0;
    std::int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    const std::lock_guard guard(m_rules->lock);
    if (m_rules->basic) {
        // The offset in force before a transition: a skipped wall time lands after the jump, and
        // a repeated one resolves to its first occurrence.
        m_rules->basic->getOffsetFromLocal(local, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER,
                                           rawOffset, dstOffset, status);
    } else {
        m_rules->zone->getOffset(local, true, rawOffset, dstOffset, status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    const double offsetSeconds =
        (static_cast<double>(rawOffset) + static_cast<double>(dstOffset)) / millisecondsPerSecond;
    return AbsoluteTime{localSecondsSince1970 - offsetSeconds};
}

} // namespace zedaridev
