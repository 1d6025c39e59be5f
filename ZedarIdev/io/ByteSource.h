#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zedaridev {

/// A half-open range of byte positions, lower ..< upper.
struct ByteRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;

    std::int64_t size() const noexcept { return upper - lower; }
    friend bool operator==(const ByteRange &, const ByteRange &) = default;
};

/// Random access to a sequence of bytes held in memory or in a file.
///
/// A source keeps no read position, so several threads may read one source at once. Every
/// range is checked against `count()` before a byte is touched: a range outside the source is
/// refused with `SheetError::corruptedContainer` and the detail "<label> lies outside the file
/// (<lower>..<<upper> of <count> bytes)"; callers name what they read with the label.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    /// Total number of bytes.
    virtual std::int64_t count() const noexcept = 0;

    /// Calls `body` once with a read-only view of exactly the bytes of `range` and returns its
    /// result. The view lives only for the call.
    template <typename Body>
    std::invoke_result_t<Body &, std::span<const std::uint8_t>>
    withBytes(ByteRange range, Body &&body, std::string_view label = "a read") const {
        using Result = std::invoke_result_t<Body &, std::span<const std::uint8_t>>;
        if constexpr (std::is_void_v<Result>) {
            lend(range, label, BodyRef(body));
        } else {
            std::optional<Result> result;
            auto call = [&](std::span<const std::uint8_t> bytes) { result.emplace(body(bytes)); };
            lend(range, label, BodyRef(call));
            return std::move(*result);
        }
    }

    /// A buffer holding the bytes of `range`.
    virtual ByteBuffer data(ByteRange range, std::string_view label = "a read") const;

    /// Refuses a range that does not lie within 0 ..< count (an empty range at count is fine).
    static void checkRange(ByteRange range, std::int64_t count, std::string_view label);

protected:
    /// A non-owning reference to a callable taking the lent bytes.
    class BodyRef {
    public:
        template <typename Callable>
        explicit BodyRef(Callable &callable)
            : m_object(&callable)
            , m_call([](void *object, std::span<const std::uint8_t> bytes) {
                (*static_cast<Callable *>(object))(bytes);
            }) {}
        void operator()(std::span<const std::uint8_t> bytes) const { m_call(m_object, bytes); }

    private:
        void *m_object;
        void (*m_call)(void *, std::span<const std::uint8_t>);
    };

    /// Checks the range, then calls `body` once with its bytes.
    virtual void lend(ByteRange range, std::string_view label, BodyRef body) const = 0;
};

} // namespace zedaridev
