#pragma once
// The segment machinery both projection studies share: one segment per future
// bar, the task state that owns a segment list and its results, the worker
// record shared with the background chore, the order in which segments are
// computed, and the chore's loop. The UI thread builds lists, orders them,
// drains results and cancels; the chore only computes copies, pushes results
// and asks for refreshes.

#include "platform/system/ConcurrentQueue.h"
#include "platform/system/TaskGroup.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace ProjectionCommon
{
// The projected spread's value and greeks at one bar.
struct DataPoint
{
    double value = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double theta = 0.0;
    double vega = 0.0;
    double rho = 0.0;
};
} // namespace ProjectionCommon

// One future bar to compute. Doubles compare with ==, so a NaN never matches.
template <typename Payload> struct ProjectionSegment
{
    int days = 0; // whole days to the earliest option expiration
    std::vector<double> legVolatilities;
    Payload payload{};
    double rate = 0.0; // percent, read once per calculation
    int time = 0;      // bar time, seconds

    bool operator==(const ProjectionSegment&) const = default;
};

template <typename Result> struct ProjectionCalculation
{
    int time = 0;
    Result result{};
};

// Shared by a task state and its chore. The cancel flag is written on the UI
// thread and read by the chore after each segment.
template <typename Segment, typename Result> struct ProjectionWorkerInfo
{
    std::list<Segment> work;
    CConcurrentQueue<ProjectionCalculation<Result>> results;
    std::atomic<bool> cancel{false};
};

template <typename Payload, typename Result> struct ProjectionTaskInfo
{
    using segment = ProjectionSegment<Payload>;
    using calculation = ProjectionCalculation<Result>;
    using Worker = ProjectionWorkerInfo<segment, Result>;

    virtual ~ProjectionTaskInfo() = default;

    std::list<segment> segments;      // the full list, in build order
    std::map<double, Result> results; // bar time -> result; written by the drain only
    std::shared_ptr<Worker> worker;   // null once released
};

// An open interval (start, start + length) of day counts.
struct DayInterval
{
    int start = 0;
    int length = 0;
    bool operator==(const DayInterval&) const = default;
};

// Groups ascending day counts into runs whose neighbours are at most 2 apart;
// each run becomes the open interval around its day counts.
std::vector<DayInterval> BuildSegmentRuns(const std::vector<int>& ascendingDays);

// Ranks day counts coarse to fine: every halving level of every interval
// (longest first) before the next. Answers day count -> rank (0, 1, ...).
std::map<int, int> RankByBisection(std::vector<DayInterval> intervals);

// Applies every pending result of `queue` to `map`; a time already present
// keeps its first entry. True when at least one was taken.
template <typename Result>
bool PopCalculations(CConcurrentQueue<ProjectionCalculation<Result>>& queue, std::map<double, Result>& map)
{
    bool any = false;
    ProjectionCalculation<Result> item;
    while (queue.TryPop(item))
    {
        map.emplace(static_cast<double>(item.time), std::move(item.result));
        any = true;
    }
    return any;
}

// Splits off at most `maxPriority` segments to compute at once (the ends of
// the list, then the anchor bars, then the coarsest bisection points) and
// leaves the rest of `list` in computation order. Segments whose time
// `results` already holds are never computed again.
template <typename Segment, typename Result>
std::list<Segment> OrderSegments(std::list<Segment>& list, const std::map<double, Result>& results,
                                 const std::set<int>& anchorTimes, std::size_t maxPriority = 8)
{
    std::list<Segment> priority;
    const auto offer = [&](typename std::list<Segment>::iterator it)
    {
        if (priority.size() >= maxPriority || results.count(static_cast<double>(it->time)))
            return false;
        priority.splice(priority.end(), list, it);
        return true;
    };
    if (!list.empty())
        offer(std::prev(list.end()));
    if (!list.empty())
        offer(std::prev(list.end()));
    if (!list.empty())
        offer(list.begin());
    if (!list.empty())
        offer(list.begin());
    for (int anchor : anchorTimes)
    {
        auto it = std::find_if(list.begin(), list.end(), [&](const Segment& s) { return s.time == anchor; });
        if (it != list.end())
            offer(it);
    }
    list.remove_if([&](const Segment& s) { return results.count(static_cast<double>(s.time)) != 0; });
    list.sort([](const Segment& a, const Segment& b) { return a.days < b.days; });

    std::vector<int> days;
    for (const auto& s : list)
        if (days.empty() || days.back() != s.days)
            days.push_back(s.days);
    const auto ranks = RankByBisection(BuildSegmentRuns(days));
    const auto rankOf = [&](int d)
    {
        const auto it = ranks.find(d);
        return it == ranks.end() ? static_cast<int>(ranks.size()) : it->second;
    };
    list.sort([&](const Segment& a, const Segment& b) { return rankOf(a.days) < rankOf(b.days); });
    while (!list.empty() && offer(list.begin()))
    {
    }
    return priority;
}

// The break-even order: nothing is computed at once; the segments the results
// do not hold, from the expiration end back, one bar after the other.
template <typename Segment, typename Result>
void OrderSegmentsInSequence(std::list<Segment>& list, const std::map<double, Result>& results)
{
    list.remove_if([&](const Segment& s) { return results.count(static_cast<double>(s.time)) != 0; });
    list.sort([](const Segment& a, const Segment& b) { return a.days < b.days; });
}

// Takes over the results of the previous calculation for the leading
// segments the two lists share (same position, equal inputs).
template <typename Segment, typename Result>
void ReuseLeadingResults(const std::list<Segment>& previous, const std::list<Segment>& current,
                         const std::map<double, Result>& taken, std::map<double, Result>& results)
{
    auto a = previous.begin();
    auto b = current.begin();
    for (; a != previous.end() && b != current.end(); ++a, ++b)
    {
        if (!(*a == *b))
            continue;
        const auto found = taken.find(static_cast<double>(a->time));
        if (found != taken.end())
            results.emplace(found->first, found->second);
    }
}

// The chore's loop: computes the work list in order, stops right after the
// segment during which it was cancelled, and asks for a refresh once more
// than `threshold` segments have been computed since the last request (and
// once at the end for the remainder).
template <typename Segment, typename Result>
void RunSegments(ProjectionWorkerInfo<Segment, Result>& worker,
                 const std::function<void(const Segment&)>& compute, int threshold,
                 const std::function<void()>& refresh)
{
    int count = 0;
    for (const auto& segment : worker.work)
    {
        compute(segment);
        if (worker.cancel.load())
            return;
        if (++count > threshold)
        {
            refresh();
            count = 0;
        }
    }
    if (count != 0 && !worker.cancel.load())
        refresh();
}
