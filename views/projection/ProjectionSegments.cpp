/*
 * Works out in which order day counts are computed, so that early results are spread over the
 * range. BuildSegmentRuns turns the days into open intervals, and RankByBisection numbers their
 * midpoints while halving them.
 */
#include "views/projection/ProjectionSegments.h"

#include <algorithm>
#include <deque>

// Days 3, 4, 6, 10 give {2, 5} and {9, 2}, the open intervals (2, 7) and (9, 11). A single missing
// day, such as 5, does not split a run, so it gets a rank as well.
std::vector<DayInterval> BuildSegmentRuns(const std::vector<int>& ascendingDays)
{
    std::vector<DayInterval> runs;
    if (ascendingDays.empty())
        return runs;
    int start = ascendingDays.front() - 1;
    int end = ascendingDays.front() + 1;
    for (std::size_t i = 1; i < ascendingDays.size(); ++i)
    {
        const int c = ascendingDays[i];
        if (end + 1 < c)
        {
            runs.push_back({start, end - start});
            start = c - 1;
        }
        end = c + 1;
    }
    runs.push_back({start, end - start});
    return runs;
}

namespace
{
using IntervalList = std::deque<DayInterval>;

void AppendAll(IntervalList& to, IntervalList& from)
{
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

// Merges `a` into `w` by length, longest first; on equal length w's comes first.
void MergeByLength(IntervalList& w, IntervalList& a)
{
    IntervalList merged;
    std::merge(w.begin(), w.end(), a.begin(), a.end(), std::back_inserter(merged),
               [](const DayInterval& x, const DayInterval& y) { return x.length > y.length; });
    w.swap(merged);
    a.clear();
}
} // namespace

std::map<int, int> RankByBisection(std::vector<DayInterval> intervals)
{
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const DayInterval& x, const DayInterval& y) { return x.length > y.length; });
    IntervalList w(intervals.begin(), intervals.end()), a, b;
    std::map<int, int> ranks;
    int next = 0;
    while (!w.empty())
    {
        if (!a.empty() && a.front().length > w.front().length)
        {
            AppendAll(a, b);
            MergeByLength(w, a);
            continue;
        }
        const DayInterval first = w.front();
        // An odd length leaves the larger part on the left: {2, 5} has its midpoint at 5 and
        // splits into {2, 3} and {5, 2}.
        const int half = first.length / 2;
        const int c = first.length - half;
        const int mid = first.start + c;
        // A day already ranked keeps its first rank and uses up no number, so ranks stay gapless
        // and OrderSegments can use the map's size as the rank after the last.
        if (ranks.emplace(mid, next).second)
            ++next;
        if (!b.empty() && c < b.front().length)
            AppendAll(a, b);
        if (half > 1)
            b.push_front({mid, half});
        w.pop_front();
        if (c > 1) // an interval of 2 has no point left inside
            a.push_front({first.start, c});
        // The halves become the next work list; each is shorter than its parent, so the loop ends.
        if (w.empty())
        {
            AppendAll(a, b);
            w.swap(a);
            a.clear();
        }
    }
    return ranks;
}
