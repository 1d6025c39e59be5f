#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zedaridev {

/// A signed length of time with attosecond (1e-18 s) resolution, as whole seconds plus
/// attoseconds. One encoding per length: |attoseconds| < 10^18, and a non-zero attosecond part has
/// the sign of the whole length (-1.5 s is -1 s and -5e17 as), so equality and hashing are by
/// value.
class Duration {
public:
    constexpr Duration() noexcept = default;

    static constexpr std::int64_t attosecondsPerSecond = 1'000'000'000'000'000'000;

    /// `seconds` + `attoseconds` / 10^18, normalised; no result when the sum does not fit.
    [[nodiscard]] static std::optional<Duration> fromComponents(std::int64_t seconds,
                                                                std::int64_t attoseconds) noexcept;
    static constexpr Duration fromMilliseconds(std::int64_t milliseconds) noexcept {
        return Duration(milliseconds / 1000, (milliseconds % 1000) * 1'000'000'000'000'000);
    }

    constexpr std::int64_t seconds() const noexcept { return m_seconds; }
    constexpr std::int64_t attoseconds() const noexcept { return m_attoseconds; }

    friend constexpr bool operator==(const Duration &, const Duration &) noexcept = default;

private:
    constexpr Duration(std::int64_t seconds, std::int64_t attoseconds) noexcept
        : m_seconds(seconds)
        , m_attoseconds(attoseconds) {}

    std::int64_t m_seconds = 0;
    std::int64_t m_attoseconds = 0;
};

/// x days as a duration: x * 86,400,000 rounded half away from zero to whole milliseconds. No
/// result for a non-finite x or one whose millisecond count does not fit 64 bits.
[[nodiscard]] std::optional<Duration> durationFromSerialDays(double x) noexcept;
/// The duration in days: (seconds + attoseconds / 1e18) / 86400.
double serialDaysOfDuration(Duration duration) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Duration> {
    std::size_t operator()(const zedaridev::Duration &duration) const noexcept;
};
