#pragma once

#include <concepts>
#include <memory>
#include <utility>

namespace zedaridev {

/// A copy-on-write handle for a large value: copies share one immutable payload; `write()` clones
/// it first when it is shared and changes it in place when this handle is its only owner.
///
/// No weak pointer to a payload is ever made, so a use count of one proves sole ownership.
/// `write()` must be called only from the thread that owns this handle; `read()` and copies are
/// safe from any thread because a shared payload is never changed.
template <typename T>
class Cow {
public:
    Cow() : m_payload(std::make_shared<const T>()) {}
    explicit Cow(T value) : m_payload(std::make_shared<const T>(std::move(value))) {}

    const T &read() const noexcept { return *m_payload; }
    const T &operator*() const noexcept { return *m_payload; }
    const T *operator->() const noexcept { return m_payload.get(); }

    /// The payload for changing: cloned first if another handle shares it.
    T &write() {
        if (m_payload.use_count() != 1)
            m_payload = std::make_shared<const T>(*m_payload);
        // Sole owner: the payload was created non-const by make_shared, so this cast is sound.
        return const_cast<T &>(*m_payload);
    }

    /// Replaces the payload without cloning the old one.
    void assign(T value) { m_payload = std::make_shared<const T>(std::move(value)); }

    /// True when both handles share one payload (nothing was written since they were copied).
    bool identity(const Cow &other) const noexcept { return m_payload == other.m_payload; }

    friend bool operator==(const Cow &a, const Cow &b)
        requires std::equality_comparable<T>
    {
        return a.identity(b) || *a.m_payload == *b.m_payload;
    }

private:
    std::shared_ptr<const T> m_payload;
};

} // namespace zedaridev
