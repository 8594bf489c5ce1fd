/*
 * Holds a skew view's points and merges their results into the sets the plot draws from.
 * SkewPointSet pairs a list, which carries the order, with a hash map of list iterators for lookup
 * by symbol; SkewDisplaySet owns its points in a hash map and sorts pointers to them in two ways.
 * SkewIndex stamps results from a rising counter, and Replace compares stamps with the last
 * applied one to copy just what changed. Swapping or emptying the master set leaves the display
 * sets as they are.
 */
#include "views/optionskew/SkewIndex.h"

#include <utility>

bool SkewPointSet::Insert(const SkewPoint& point)
{
    if (m_bySymbol.count(point.symbol) != 0)
        return false;
    m_sequence.push_back(point);
    m_bySymbol.emplace(point.symbol, std::prev(m_sequence.end()));
    return true;
}

SkewPoint* SkewPointSet::Find(const std::string& symbol)
{
    const auto found = m_bySymbol.find(symbol);
    return found == m_bySymbol.end() ? nullptr : &*found->second;
}

void SkewPointSet::MoveToFront(SkewPoint& point)
{
    // Splicing relinks the node without copying it, so the map's iterators and pointers handed out
    // by Find stay valid.
    const auto found = m_bySymbol.find(point.symbol);
    if (found != m_bySymbol.end())
        m_sequence.splice(m_sequence.begin(), m_sequence, found->second);
}

void SkewPointSet::Clear()
{
    m_bySymbol.clear();
    m_sequence.clear();
}

void SkewPointSet::Swap(SkewPointSet& other) noexcept
{
    m_sequence.swap(other.m_sequence);
    m_bySymbol.swap(other.m_bySymbol);
}

void SkewDisplaySet::Upsert(const SkewPoint& point)
{
    const auto found = m_points.find(point.symbol);
    if (found != m_points.end())
    {
        // Strike, expiry and side stay as first stored, since the two ordered maps hold keys built
        // from them.
        found->second.value = point.value;
        found->second.stamp = point.stamp;
        return;
    }
    // Hash map elements keep their address on a rehash, so the ordered maps can hold pointers to
    // them until Clear.
    const SkewPoint& stored = m_points.emplace(point.symbol, point).first->second;
    m_byStrike.emplace(StrikeKey{stored.call, stored.strike, stored.expiry}, &stored);
    m_byExpiry.emplace(ExpiryKey{stored.call, stored.expiry, stored.strike}, &stored);
}

const SkewPoint* SkewDisplaySet::Find(const std::string& symbol) const
{
    const auto found = m_points.find(symbol);
    return found == m_points.end() ? nullptr : &found->second;
}

void SkewDisplaySet::Clear()
{
    m_byStrike.clear();
    m_byExpiry.clear();
    m_points.clear();
}

void SkewDisplaySet::ForEachOfStrike(bool call, double strike, const Visitor& visit) const
{
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    // The smallest expiry makes lower_bound land on the strike's first point; the walk ends at
    // another strike or side.
    for (auto it = m_byStrike.lower_bound(StrikeKey{call, strike, lowest});
         it != m_byStrike.end() && std::get<0>(it->first) == call && std::get<1>(it->first) == strike; ++it)
        visit(*it->second);
}

void SkewDisplaySet::ForEachOfExpiry(bool call, std::int32_t expiry, const Visitor& visit) const
{
    const double lowest = -std::numeric_limits<double>::infinity();
    for (auto it = m_byExpiry.lower_bound(ExpiryKey{call, expiry, lowest});
         it != m_byExpiry.end() && std::get<0>(it->first) == call && std::get<1>(it->first) == expiry; ++it)
        visit(*it->second);
}

void SkewDisplaySet::ForEach(const Visitor& visit) const
{
    for (const auto& entry : m_byExpiry)
        visit(*entry.second);
}

bool SkewIndex::SetValue(const std::string& symbol, double value, bool locked)
{
    std::lock_guard guard(m_mutex);
    SkewPoint* point = m_master.Find(symbol);
    if (point == nullptr)
        return false;
    point->value = value;
    // With 5 applied, a point stamped 3 moves to the front and takes 6; a second result before the
    // merge finds 6 > 5, so the point stays put and takes 7.
    if (point->stamp <= m_appliedStamp && &m_master.GetSequence().front() != point)
        m_master.MoveToFront(*point);
    point->stamp = ++m_stampCounter;
    return !(locked && m_master.GetSequence().back().stamp != 0);
}

void SkewIndex::Replace()
{
    std::lock_guard guard(m_mutex);
    for (const SkewPoint& point : m_master.GetSequence())
    {
        if (point.stamp <= m_appliedStamp)
            break;
        (point.call ? calls : puts).Upsert(point);
    }
    m_appliedStamp = m_stampCounter;
}

void SkewIndex::Erase(SkewPointSet& points, const Subscribe& subscribe)
{
    // Copied under the lock, because results arriving while subscribe runs may reorder the master
    // sequence.
    std::vector<SkewPoint> added;
    {
        std::lock_guard guard(m_mutex);
        m_master.Swap(points);
        added.assign(m_master.GetSequence().begin(), m_master.GetSequence().end());
    }
    // The tracker may call back into SetValue from inside subscribe: no mutex held here.
    if (subscribe)
    {
        for (const SkewPoint& point : added)
            subscribe(point);
    }
}

void SkewIndex::Clear()
{
    // Declared before the guard, so it is destroyed after the mutex is released and the old points
    // are freed outside the lock.
    SkewPointSet previous;
    std::lock_guard guard(m_mutex);
    m_master.Swap(previous);
}

std::size_t SkewIndex::GetPointCount() const
{
    std::lock_guard guard(m_mutex);
    return m_master.Size();
}

std::vector<SkewPoint> SkewIndex::GetSequence() const
{
    std::lock_guard guard(m_mutex);
    return {m_master.GetSequence().begin(), m_master.GetSequence().end()};
}

unsigned SkewIndex::GetAppliedStamp() const
{
    std::lock_guard guard(m_mutex);
    return m_appliedStamp;
}
