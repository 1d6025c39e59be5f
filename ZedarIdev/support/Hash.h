#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zedaridev {

/// Mixes `value` into `seed` (a 64-bit variant of the boost combiner with a final avalanche).
constexpr void hashCombine(std::size_t &seed, std::size_t value) noexcept {
    std::uint64_t x = seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ULL;
    x ^= x >> 27;
    seed = static_cast<std::size_t>(x);
}

/// Hash of a double in which -0.0 and 0.0 agree (they compare equal) and every NaN agrees.
inline std::size_t hashDouble(double value) noexcept {
    if (value == 0.0)
        value = 0.0;
    if (value != value)
        return 0x7ff8000000000000ULL;
    return std::hash<double>{}(value);
}

/// Builds one hash from several fields: `Hasher().add(a).add(b).value()`.
class Hasher {
public:
    Hasher &add(double value) noexcept {
        hashCombine(m_seed, hashDouble(value));
        return *this;
    }
    Hasher &add(float value) noexcept { return add(static_cast<double>(value)); }
    Hasher &add(std::string_view text) noexcept {
        hashCombine(m_seed, std::hash<std::string_view>{}(text));
        return *this;
    }
    Hasher &add(const char *text) noexcept { return add(std::string_view(text)); }
    Hasher &add(bool value) noexcept {
        hashCombine(m_seed, value ? 1 : 2);
        return *this;
    }
    template <typename T>
    Hasher &add(const T &value) noexcept(noexcept(std::hash<T>{}(value))) {
        hashCombine(m_seed, std::hash<T>{}(value));
        return *this;
    }
    /// Adds a raw, already mixed hash value.
    Hasher &addHash(std::size_t hash) noexcept {
        hashCombine(m_seed, hash);
        return *this;
    }
    std::size_t value() const noexcept { return m_seed; }

private:
    std::size_t m_seed = 0x2545f4914f6cdd1dULL;
};

/// The `std::hash` of a type that feeds its fields through `hashInto(Hasher &)`:
/// `template <> struct std::hash<T> : zedaridev::HashByHashInto<T> {};`.
template <typename T>
struct HashByHashInto {
    std::size_t operator()(const T &value) const {
        Hasher hasher;
        value.hashInto(hasher);
        return hasher.value();
    }
};

} // namespace zedaridev
