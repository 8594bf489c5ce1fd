#pragma once
// A map of bounded size that drops its least recently used entry to make
// room, so what is looked up again and again stays while one-off entries
// pass through. Not thread-safe: the owner locks.

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace gdi_detail
{
template <class Key, class Value, class Hash = std::hash<Key>> class LruMap
{
public:
    explicit LruMap(std::size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

    // The entry for `key`, now the most recently used; null when absent.
    Value* Find(const Key& key)
    {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, found->second);
        return &found->second->second;
    }

    // Adds or replaces the entry for `key` as the most recently used,
    // dropping the least recently used one when the map is full.
    Value& Insert(const Key& key, Value value)
    {
        if (Value* existing = Find(key))
            return *existing = std::move(value);
        if (m_order.size() >= m_capacity)
        {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        m_order.emplace_front(key, std::move(value));
        m_index.emplace(key, m_order.begin());
        return m_order.front().second;
    }

    std::size_t Size() const { return m_order.size(); }
    std::size_t Capacity() const { return m_capacity; }
    void Clear()
    {
        m_index.clear();
        m_order.clear();
    }

private:
    using Order = std::list<std::pair<Key, Value>>;
    std::size_t m_capacity;
    Order m_order; // most recently used first
    std::unordered_map<Key, typename Order::iterator, Hash> m_index;
};
} // namespace gdi_detail
