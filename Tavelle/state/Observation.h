#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/// The observable-state layer: tracked fields that record who reads them and tell those readers
/// when they change. It stands in for the declarative UI's observation on the main thread; no
/// part of it is locked.
///
/// A reader runs inside an `ObservationScope` of an `Observation`; every `Tracked` field read
/// there registers the observation. The first change of any of those fields tells it twice:
/// that the field will change (the old value still stored), then that it changed (the new value
/// stored). After that the observation is spent and is told nothing more: a reader that wants
/// to hear of later changes reads again in a new scope, which is what a view does when it draws
/// again.
namespace tavelle {

class Observation {
public:
    using Handler = std::function<void()>;

    /// Either handler may be empty.
    static std::shared_ptr<Observation> make(Handler willChange, Handler didChange);

    /// False once a change was announced or the observation was cancelled.
    bool isActive() const noexcept { return m_state == State::active; }
    /// Nothing more is told.
    void cancel() noexcept { m_state = State::spent; }

    /// The observation of the innermost scope on this thread; null outside every scope.
    static Observation *current() noexcept;

private:
    friend class ObservationScope;
    friend class TrackedField;
    enum class State { active, changing, spent };

    Observation(Handler willChange, Handler didChange)
        : m_willChange(std::move(willChange))
        , m_didChange(std::move(didChange)) {}
    void announceWillChange();
    void announceDidChange();

    Handler m_willChange;
    Handler m_didChange;
    State m_state = State::active;
};

/// Makes `observation` the current one on this thread until the scope ends; scopes nest.
class ObservationScope {
public:
    explicit ObservationScope(std::shared_ptr<Observation> observation);
    ~ObservationScope();
    ObservationScope(const ObservationScope &) = delete;
    ObservationScope &operator=(const ObservationScope &) = delete;

private:
    std::shared_ptr<Observation> m_observation;
    std::shared_ptr<Observation> m_previous;
};

/// What every tracked field shares: the observations that read it.
class TrackedField {
public:
    TrackedField() = default;
    TrackedField(const TrackedField &) = delete;
    TrackedField &operator=(const TrackedField &) = delete;

protected:
    /// Records the current observation, if any, as a reader.
    void registerRead() const;
    /// Tells the readers that the field will change, runs `store`, then tells them it changed.
    /// The readers are taken off the field first, so a handler that reads the field again
    /// registers anew.
    template <typename Store>
    void notifyAround(Store &&store) {
        const std::vector<std::shared_ptr<Observation>> readers = takeReaders();
        for (const auto &reader : readers)
            reader->announceWillChange();
        store();
        for (const auto &reader : readers)
            reader->announceDidChange();
    }

private:
    std::vector<std::shared_ptr<Observation>> takeReaders();

    mutable std::vector<std::weak_ptr<Observation>> m_readers;
    /// The reader count at which spent entries are next swept out.
    mutable std::size_t m_sweepAt = 8;
};

/// Whether assigning compares the new value with the stored one.
enum class TrackedEquality {
    /// Equal values are stored silently; different ones are notified.
    compare,
    /// Every assignment is notified (the value's type has no equality).
    none,
};

/// One tracked field. `set` notifies by the rule of `equality`; `modify` changes the value in
/// place and always notifies. A hook given with `onStore` runs after every `set` or `modify`,
/// notified or not, with the value that was stored before.
template <typename T, TrackedEquality equality = TrackedEquality::compare>
class Tracked : public TrackedField {
public:
    using StoreHook = std::function<void(const T &previous)>;

    Tracked()
        : m_value() {}
    explicit Tracked(T value)
        : m_value(std::move(value)) {}

    /// The value; registers the current observation as a reader.
    const T &get() const {
        registerRead();
        return m_value;
    }
    const T &operator()() const { return get(); }
    /// The value without recording a reader, for side effects that are no view's reading.
    const T &peek() const noexcept { return m_value; }

    void set(T value) {
        if constexpr (equality == TrackedEquality::compare) {
            if (m_value == value) {
                if (m_onStore)
                    m_onStore(value);
                return;
            }
        }
        notifyAround([&] { std::swap(m_value, value); });
        // `value` now holds the value stored before.
        if (m_onStore)
            m_onStore(value);
    }

    template <typename Change>
    void modify(Change &&change) {
        if (m_onStore) {
            const T previous = m_value;
            notifyAround([&] { change(m_value); });
            m_onStore(previous);
        } else {
            notifyAround([&] { change(m_value); });
        }
    }

    void onStore(StoreHook hook) { m_onStore = std::move(hook); }

private:
    T m_value;
    StoreHook m_onStore;
};

} // namespace tavelle
