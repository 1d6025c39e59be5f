#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <utility>

namespace zedaridev {

/// Base of every object held by `RcPtr`: an atomically counted reference count of 4 bytes.
///
/// Objects deriving from it are immutable once shared; the count is the only mutable state and is
/// not copied along with the object (a copy starts unreferenced).
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted &) noexcept {}
    RefCounted &operator=(const RefCounted &) noexcept { return *this; }

    /// True when exactly one `RcPtr` refers to this object, so it may be changed in place.
    bool isUniquelyReferenced() const noexcept {
        return m_refCount.load(std::memory_order_acquire) == 1;
    }
    std::uint32_t referenceCount() const noexcept {
        return m_refCount.load(std::memory_order_relaxed);
    }

protected:
    ~RefCounted() = default;

private:
    template <typename T>
    friend class RcPtr;
    template <typename T>
    friend class RcReferenceBatch;
    mutable std::atomic<std::uint32_t> m_refCount{0};
};

/// Destroys an object whose last reference went away. Types that need a different destruction
/// (for example deep trees destroyed iteratively) declare an overload `rcDestroy(const T *)` in
/// their own namespace; it is found by argument-dependent lookup.
template <typename T>
void rcDestroy(const T *object) {
    delete object;
}

/// An intrusive, atomically counted shared pointer of 8 bytes to an immutable object deriving
/// from `RefCounted`. Copies share the object; the object is destroyed with its last reference.
template <typename T>
class RcPtr {
public:
    RcPtr() noexcept = default;
    RcPtr(std::nullptr_t) noexcept {} // NOLINT(google-explicit-constructor): null conversion
    explicit RcPtr(T *object) noexcept : m_object(object) { retain(); }
    RcPtr(const RcPtr &other) noexcept : m_object(other.m_object) { retain(); }
    RcPtr(RcPtr &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <typename U>
    RcPtr(const RcPtr<U> &other) noexcept // NOLINT(google-explicit-constructor): upcast
        : m_object(other.get()) {
        retain();
    }
    ~RcPtr() { release(); }

    RcPtr &operator=(const RcPtr &other) noexcept {
        RcPtr(other).swap(*this);
        return *this;
    }
    RcPtr &operator=(RcPtr &&other) noexcept {
        RcPtr(std::move(other)).swap(*this);
        return *this;
    }

    /// A new object built from the arguments, with one reference.
    template <typename... Args>
    static RcPtr make(Args &&...args) {
        return RcPtr(new T(std::forward<Args>(args)...));
    }

    /// Takes over a reference previously given up by `detach`, without counting it again.
    static RcPtr adopt(T *object) noexcept {
        RcPtr result;
        result.m_object = object;
        return result;
    }
    /// Gives up this pointer's reference without releasing it; pair with `adopt`.
    T *detach() noexcept { return std::exchange(m_object, nullptr); }

    T *get() const noexcept { return m_object; }
    T &operator*() const noexcept {
        assert(m_object && "dereferencing a null RcPtr");
        return *m_object;
    }
    T *operator->() const noexcept {
        assert(m_object && "dereferencing a null RcPtr");
        return m_object;
    }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    void reset() noexcept { RcPtr().swap(*this); }
    void swap(RcPtr &other) noexcept { std::swap(m_object, other.m_object); }

    /// True when this is the only reference, so the object may be changed in place.
    bool isUnique() const noexcept { return m_object && m_object->isUniquelyReferenced(); }

    friend bool operator==(const RcPtr &a, const RcPtr &b) noexcept {
        return a.m_object == b.m_object;
    }
    friend bool operator==(const RcPtr &a, std::nullptr_t) noexcept { return !a.m_object; }

private:
    void retain() const noexcept {
        if (m_object)
            m_object->m_refCount.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (m_object && m_object->m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            rcDestroy(static_cast<const T *>(m_object));
        m_object = nullptr;
    }

    T *m_object = nullptr;
};

/// Hands out references to one object, counting them on the object a batch at a time.
///
/// Threads that each take a reference per cell to the same shared object (a cell style, say)
/// would otherwise all write its count's cache line, and two threads then run slower than
/// one. A batch adds `batchSize` references at once and hands them out without touching the
/// object; it holds one reference of its own, so the object outlives it, and gives the unused
/// ones back when it is destroyed. While a batch is open the object's count is higher than the
/// number of pointers to it, so it never looks uniquely referenced.
template <typename T>
class RcReferenceBatch {
public:
    static constexpr std::uint32_t batchSize = 1024;

    RcReferenceBatch() noexcept = default;
    explicit RcReferenceBatch(RcPtr<T> object) noexcept
        : m_object(object.detach()), m_spare(m_object ? 1 : 0) {}
    RcReferenceBatch(RcReferenceBatch &&other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)),
          m_spare(std::exchange(other.m_spare, 0)) {}
    RcReferenceBatch &operator=(RcReferenceBatch &&other) noexcept {
        if (this != &other) {
            giveBack();
            m_object = std::exchange(other.m_object, nullptr);
            m_spare = std::exchange(other.m_spare, 0);
        }
        return *this;
    }
    RcReferenceBatch(const RcReferenceBatch &) = delete;
    RcReferenceBatch &operator=(const RcReferenceBatch &) = delete;
    ~RcReferenceBatch() { giveBack(); }

    explicit operator bool() const noexcept { return m_object != nullptr; }

    /// A new reference to the object (null for an empty batch).
    RcPtr<T> share() noexcept {
        if (!m_object)
            return nullptr;
        if (m_spare == 1) {
            m_object->m_refCount.fetch_add(batchSize, std::memory_order_relaxed);
            m_spare += batchSize;
        }
        --m_spare;
        return RcPtr<T>::adopt(m_object);
    }

private:
    void giveBack() noexcept {
        if (m_object &&
            m_object->m_refCount.fetch_sub(m_spare, std::memory_order_acq_rel) == m_spare)
            rcDestroy(static_cast<const T *>(m_object));
        m_object = nullptr;
        m_spare = 0;
    }

    T *m_object = nullptr;
    std::uint32_t m_spare = 0;
};

} // namespace zedaridev
