#pragma once
// The options a skew view values (its points) and the path by which results
// from the valuation worker reach what the plot draws.
//
// The master set holds the current points, unique by option symbol, in an
// update sequence: a stored result moves its point to the front unless it was
// already stamped since the last merge, so the points stamped since then are
// always the front of the sequence and a merge visits only those. The calls
// and puts display sets are the plot's copies, changed on the UI thread only.
//
// Threads: SetValue runs on the valuation worker (inside the view's lock);
// Erase, Replace and Clear run on the UI thread. All take the index's mutex,
// and Erase releases it before it calls its subscribe function.

#include "core/data/LockOrder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

struct SkewPoint
{
    double value = std::numeric_limits<double>::quiet_NaN(); // NaN until the first result
    std::string symbol;
    double strike = 0.0;
    std::int32_t expiry = 0;
    bool call = true;
    unsigned stamp = 0; // 0: never valued
};

// Points unique by option symbol in an update sequence (the order of insertion at first).
class SkewPointSet
{
public:
    using Sequence = std::list<SkewPoint>;

    // False, and nothing added, when a point of that symbol is in the set.
    bool Insert(const SkewPoint& point);
    SkewPoint* Find(const std::string& symbol);
    void MoveToFront(SkewPoint& point);
    void Clear();
    void Swap(SkewPointSet& other) noexcept;
    std::size_t Size() const { return m_sequence.size(); }
    bool Empty() const { return m_sequence.empty(); }
    const Sequence& GetSequence() const { return m_sequence; }

private:
    Sequence m_sequence;
    std::unordered_map<std::string, Sequence::iterator> m_bySymbol;
};

// One side's points as the plot walks them: unique by symbol and ordered by
// (call, strike, expiry) and by (call, expiry, strike).
class SkewDisplaySet
{
public:
    using Visitor = std::function<void(const SkewPoint& point)>;

    // Inserts a copy, or updates value and stamp of the point of that symbol.
    void Upsert(const SkewPoint& point);
    const SkewPoint* Find(const std::string& symbol) const;
    void Clear();
    std::size_t Size() const { return m_points.size(); }

    // The points of one strike in expiration order.
    void ForEachOfStrike(bool call, double strike, const Visitor& visit) const;
    // The points of one expiration in strike order.
    void ForEachOfExpiry(bool call, std::int32_t expiry, const Visitor& visit) const;
    // Every point in (call, expiry, strike) order.
    void ForEach(const Visitor& visit) const;

private:
    using StrikeKey = std::tuple<bool, double, std::int32_t>;
    using ExpiryKey = std::tuple<bool, std::int32_t, double>;

    std::unordered_map<std::string, SkewPoint> m_points;
    std::multimap<StrikeKey, const SkewPoint*> m_byStrike;
    std::multimap<ExpiryKey, const SkewPoint*> m_byExpiry;
};

class SkewIndex
{
public:
    using Subscribe = std::function<void(const SkewPoint& point)>;

    // Stores a result of the point of that symbol and stamps it. Answers whether the UI
    // thread must merge: false for a symbol not in the set, and false while locked once
    // every point has a result, so that a locked plot keeps its values.
    bool SetValue(const std::string& symbol, double value, bool locked);
    // Copies the points stamped since the last merge into the display set of their side.
    void Replace();
    // The new set becomes the master set; then, with the mutex released, subscribe runs for
    // each new point in sequence order. The previous points leave with `points`.
    void Erase(SkewPointSet& points, const Subscribe& subscribe);
    // Empties the master set.
    void Clear();

    std::size_t GetPointCount() const;
    // A copy of the master set's sequence (tests and diagnostics).
    std::vector<SkewPoint> GetSequence() const;
    unsigned GetAppliedStamp() const;

    // Read and changed on the UI thread only.
    SkewDisplaySet calls;
    SkewDisplaySet puts;

private:
    mutable lockorder::OrderedLock m_mutex{lockorder::RANK_LEAF, 0, "the skew index's lock"};
    SkewPointSet m_master;
    unsigned m_stampCounter = 0;
    unsigned m_appliedStamp = 0;
};
