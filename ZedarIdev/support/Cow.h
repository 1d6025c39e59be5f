#pragma once

#include "ZedarIdev/support/RcPtr.h"

#include <concepts>
#include <utility>

namespace zedaridev {

/// A copy-on-write handle for a large value: copies share one immutable payload; `write()` clones
/// it first when it is shared and changes it in place when this handle is its only owner.
///
/// The payload sits in an intrusively counted box (8-byte handle). Sole ownership is decided by an
/// acquire load of the count, which pairs with the release of a copy dropped on another thread:
/// once that thread's last read has happened-before the drop, the owner may write in place.
/// `write()` must be called only from the thread that owns this handle; `read()` and copies are
/// safe from any thread because a shared payload is never changed.
template <typename T>
class Cow {
public:
    Cow() : m_box(RcPtr<Box>::make()) {}
    explicit Cow(T value) : m_box(RcPtr<Box>::make(std::move(value))) {}

    const T &read() const noexcept { return m_box->value; }
    const T &operator*() const noexcept { return m_box->value; }
    const T *operator->() const noexcept { return &m_box->value; }

    /// The payload for changing: cloned first if another handle shares it.
    T &write() {
        if (!m_box.isUnique())
            m_box = RcPtr<Box>::make(m_box->value);
        return m_box->value;
    }

    /// Replaces the payload without cloning the old one.
    void assign(T value) { m_box = RcPtr<Box>::make(std::move(value)); }

    /// True when both handles share one payload (nothing was written since they were copied).
    bool identity(const Cow &other) const noexcept { return m_box == other.m_box; }

    friend bool operator==(const Cow &a, const Cow &b)
        requires std::equality_comparable<T>
    {
        return a.identity(b) || a.read() == b.read();
    }

private:
    struct Box : RefCounted {
        Box() = default;
        explicit Box(T v) : value(std::move(v)) {}
        T value{};
    };

    RcPtr<Box> m_box;
};

} // namespace zedaridev
