#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zedaridev {

/// A running digest computation. States are values: a copy continues independently of the state
/// it was copied from, so a caller can absorb a shared prefix once and copy the state for every
/// message that starts with it. A state is finalized once and not used afterwards.
template <typename S>
concept HashState = std::semiregular<S> && requires(S state, std::span<const std::uint8_t> bytes) {
    state.update(bytes);
    state.finalize();
};

/// A digest algorithm: type-level constants and a one-shot `hash`. The types that model it
/// have no instances.
template <typename H>
concept HashFunction = requires(std::span<const std::uint8_t> bytes) {
    typename H::State;
    typename H::Digest;
    { H::blockSize } -> std::convertible_to<std::size_t>;
    { H::digestSize } -> std::convertible_to<std::size_t>;
    { H::hash(bytes) } -> std::same_as<typename H::Digest>;
}
&&HashState<typename H::State> &&requires(typename H::State state) {
    { state.finalize() } -> std::same_as<typename H::Digest>;
};

} // namespace zedaridev
