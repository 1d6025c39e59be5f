#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace excelrendering {

/// A map from keys to immutable shared values that several threads may use at once, evicting
/// the least recently used entries to stay within a count and a total cost. A limit of 0 sets
/// no limit. An entry whose cost alone exceeds the cost limit is not stored.
///
/// Values are handed out as `shared_ptr<const Value>`, so an entry evicted while a painter still
/// holds it stays alive until that painter lets go. When two threads miss on the same key, both
/// build the value and the later `insert` replaces the earlier one.
template <class Key, class Value, class Hash = std::hash<Key>>
class ConcurrentCache {
public:
    ConcurrentCache(std::size_t countLimit, std::size_t costLimit)
        : m_countLimit(countLimit)
        , m_costLimit(costLimit) {}

    ConcurrentCache(const ConcurrentCache &) = delete;
    ConcurrentCache &operator=(const ConcurrentCache &) = delete;

    /// The stored value, marked as the most recently used; null on a miss.
    std::shared_ptr<const Value> find(const Key &key) {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->value;
    }

    /// Stores `value` under `key` as the most recently used entry, replacing any entry of that
    /// key, then evicts from the least recently used end until both limits hold.
    void insert(const Key &key, std::shared_ptr<const Value> value, std::size_t cost = 1) {
        if (!value || (m_costLimit != 0 && cost > m_costLimit))
            return;
        std::lock_guard lock(m_mutex);
        if (auto found = m_index.find(key); found != m_index.end()) {
            m_totalCost -= found->second->cost;
            m_order.erase(found->second);
            m_index.erase(found);
        }
        m_order.push_front(Entry{key, std::move(value), cost});
        m_index.emplace(key, m_order.begin());
        m_totalCost += cost;
        while ((m_countLimit != 0 && m_order.size() > m_countLimit)
               || (m_costLimit != 0 && m_totalCost > m_costLimit)) {
            const Entry &oldest = m_order.back();
            m_totalCost -= oldest.cost;
            m_index.erase(oldest.key);
            m_order.pop_back();
        }
    }

    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_order.size();
    }

    std::size_t totalCost() const {
        std::lock_guard lock(m_mutex);
        return m_totalCost;
    }

    std::size_t countLimit() const noexcept { return m_countLimit; }
    std::size_t costLimit() const noexcept { return m_costLimit; }

private:
    struct Entry {
        Key key;
        std::shared_ptr<const Value> value;
        std::size_t cost;
    };

    const std::size_t m_countLimit;
    const std::size_t m_costLimit;
    mutable std::mutex m_mutex;
    /// Most recently used first.
    std::list<Entry> m_order;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
    std::size_t m_totalCost = 0;
};

} // namespace excelrendering
