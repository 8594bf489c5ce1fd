/*
 * Values the days of each decay series and turns the points into daily curves for display, in two
 * stages. ScheduleTasks values a few early days before it returns and stores a chore for the rest;
 * StartScheduledTasks hands the stored chores to the task group, where RunTask queues its points
 * and hands over interpolated curves. DrainQueue then moves the queued points into m_computed and
 * takes the curves into m_display. The curve and its ready flag are guarded by curveLock, while
 * m_running, m_computed and m_display have no lock and belong to the owner's thread.
 */
#include "views/decay/DecayCurves.h"

#include "core/util/DateTime.h"

#include <cmath>
#include <mutex>
#include <set>

using DecayCommon::DataPoint;
using DecayCommon::SeriesKey;
using DecayCommon::SeriesValue;

DecayCurves::DecayCurves(Notify resultsReady, PointFunction point)
    : m_resultsReady(std::move(resultsReady)), m_point(std::move(point)),
      m_queue(std::make_shared<DecayTask::Queue>()), m_tasks(std::make_unique<CTaskGroup>())
{
    // An empty function, the default argument, selects the real pricer, so m_point can be called
    // later without a check.
    if (!m_point)
        m_point = ComputeDecayPoint;
}

DecayCurves::~DecayCurves()
{
    // The chores capture this and call m_point and m_resultsReady, so they must have ended before
    // the members go.
    Shutdown();
}

void DecayCurves::Shutdown()
{
    // Stored chores are dropped before the wait, because WaitForTasks starts whatever is still
    // stored and would launch work that is being given up.
    m_scheduled.clear();
    CancelAll();
    m_tasks->Cancel();
    WaitForTasks();
}

void DecayCurves::WaitForTasks()
{
    // Chores that are stored but not started would otherwise be missed, and the wait would end
    // with their series still incomplete.
    StartScheduledTasks();
    try
    {
        m_tasks->Wait();
    }
    catch (...)
    {
        // A chore never throws (RunTask catches); nothing is owed to anyone here.
    }
}

void DecayCurves::ScheduleTasks(double underlying, double volatility, int days, std::int32_t expiration,
                                double strike, bool isCall, const SeriesKey& key)
{
    std::vector<DecayTask::segment> segments = DecayTask::BuildSegments(days, expiration);
    const std::vector<DecayTask::segment> early = DecayTask::TakeEarlySegments(segments);
    // The task keeps the queue it was scheduled with: after NewQueue its late points go into the
    // old queue, which DrainQueue no longer reads.
    const std::shared_ptr<DecayTask::Queue> queue = m_queue;
    // Sized beforehand, so that each parallel call writes its own element and needs no lock. The
    // elements are read again below, which relies on ParallelForEach returning after the last
    // call.
    std::vector<DataPoint> earlyPoints(early.size());
    ParallelForEach(early.size(), [&](std::size_t i) {
        const DecayTask::segment& s = early[i];
        earlyPoints[i] = m_point(strike, isCall, underlying, s.daysToExpiration, volatility);
        queue->Push({key, {s.time, earlyPoints[i]}});
    });
    // A short series is complete with its early days. It gets no task, no m_running entry and no
    // end marker, so DrainQueue interpolates its curve itself.
    if (segments.empty())
        return;

    auto info = std::make_shared<DecayTask::WorkerThreadInfo>();
    info->segments = std::move(segments);
    // A series has one task at a time: an earlier one still listed is stopped.
    auto [entry, added] = m_running.try_emplace(key, info);
    // try_emplace leaves an existing entry as it is, so the old task can still be reached and
    // flagged before its slot takes the new info.
    if (!added)
    {
        entry->second->cancelled.store(true);
        entry->second = info;
    }
    auto input = std::make_shared<TaskInput>();
    *input = TaskInput{key, strike, isCall, underlying, volatility, expiration, days, {}};
    // The task interpolates through the early points as well as its own: if 13 of 31 days were
    // early, it values 18 and ends with a curve through 31.
    for (std::size_t i = 0; i < early.size(); ++i)
        input->early.emplace(early[i].time, earlyPoints[i]);
    m_scheduled.push_back([this, input, info, queue] { RunTask(*input, info, queue); });
}

void DecayCurves::StartScheduledTasks()
{
    std::vector<std::function<void()>> scheduled;
    // The swap empties the member, so each chore is handed over once.
    scheduled.swap(m_scheduled);
    for (auto& chore : scheduled)
        m_tasks->Run(std::move(chore));
}

void DecayCurves::RunTask(const TaskInput& input, const std::shared_ptr<DecayTask::WorkerThreadInfo>& info,
                          const std::shared_ptr<DecayTask::Queue>& queue) const
{
    try
    {
        std::vector<DecayTask::segment> order = info->segments;
        DecayTask::OrderForRefinement(order);
        std::map<std::int32_t, DataPoint> known = input.early;
        std::map<std::int32_t, DataPoint> curve;
        // The curve so far, built here and swapped in for the UI thread.
        auto publish = [&] {
            FillDailyCurve(known, input.expiration, input.days, curve);
            // The interpolation is done before the lock is taken, which then covers just the swap.
            // What comes back, an older curve or the one the UI thread returned, is rewritten in
            // the next round.
            std::lock_guard guard(info->curveLock);
            info->curve.swap(curve);
            info->curveReady = true;
        };
        int sinceNotice = 0;
        for (const DecayTask::segment& s : order)
        {
            // A cancelled task leaves without an end marker. Its m_running entry has been removed
            // or replaced, and a marker could make DrainQueue erase the entry of a newer task with
            // the same key.
            if (info->cancelled.load())
                return;
            const DataPoint point =
                m_point(input.strike, input.isCall, input.underlying, s.daysToExpiration, input.volatility);
            queue->Push({input.key, {s.time, point}});
            known.emplace(s.time, point);
            // With 50 days in the task, curves go out after points 21 and 42, and the publish
            // after the loop covers the last 8.
            if (++sinceNotice == DecayTask::kPointsPerNotice)
            {
                sinceNotice = 0;
                // The curve is in place before the notice, so that the drain it causes can find
                // it.
                publish();
                m_resultsReady();
            }
        }
        if (info->cancelled.load())
            return;
        publish();
        // The marker follows the last publish, because DrainQueue erases the m_running entry on it
        // and could not take a curve handed over later.
        queue->Push({input.key, {0, DataPoint{}}});
        m_resultsReady();
    }
    catch (...)
    {
        // The series stays partial; its owner still hears of what was queued.
        if (m_resultsReady)
            m_resultsReady();
    }
}

// Points go into the computed series (cheap inserts); the daily curves of
// running series come finished from their tasks, so that a drain costs the
// UI thread no interpolation. Only a series shown for the first time, or one
// without a task, is interpolated here.
bool DecayCurves::DrainQueue(std::int32_t today)
{
    // Done ahead of the empty check, since a series whose early points are already drained may
    // still have its chore waiting.
    StartScheduledTasks();
    if (m_queue->Empty())
        return false;
    std::set<SeriesKey> touched;
    std::vector<SeriesKey> ended;
    DecayTask::QueueItem item;
    while (m_queue->TryPop(item))
    {
        const auto& [key, timed] = item;
        if (timed.first == 0)
        {
            ended.push_back(key);
            continue;
        }
        auto found = m_computed.find(key);
        if (found == m_computed.end())
            continue;
        touched.insert(key);
        // emplace keeps the value already stored for a day, so a second point at the same time is
        // ignored.
        found->second.points.emplace(timed.first, timed.second);
    }
    bool changed = false;
    for (const SeriesKey& key : touched)
    {
        // A running series that is already shown but has no new curve keeps its old one. Its
        // points wait in m_computed until the task's next curve.
        if (TakeTaskCurve(key, today))
            changed = true;
        else if (m_display.count(key) == 0 || !m_running.count(key))
        {
            RebuildDisplay(key, today);
            changed = true;
        }
    }
    // Ends are handled after the whole queue has been stored, because the test for a complete
    // series counts the points.
    for (const SeriesKey& key : ended)
    {
        const auto computed = m_computed.find(key);
        if (computed != m_computed.end())
        {
            if (TakeTaskCurve(key, today))
                changed = true;
            // The last curve may have come before the last points: a complete
            // series gets its sweet spot in any case.
            const int days = DaysBetween(today, GetSeriesExpiration(key));
            // A series with 30 days left is complete at 31 points, as the expiration day itself
            // counts.
            if (computed->second.points.size() == static_cast<std::size_t>(days) + 1 && m_display.count(key) != 0)
                ComputeSweetSpot(key);
        }
        m_running.erase(key);
    }
    return changed || !touched.empty();
}

bool DecayCurves::TakeTaskCurve(const SeriesKey& key, std::int32_t today)
{
    const auto running = m_running.find(key);
    if (running == m_running.end())
        return false;
    DecayTask::WorkerThreadInfo& info = *running->second;
    std::map<std::int32_t, DataPoint> curve;
    {
        std::lock_guard guard(info.curveLock);
        if (!info.curveReady)
            return false;
        curve.swap(info.curve);
        info.curveReady = false;
    }
    SeriesValue& shown = m_display[key];
    // The old curve goes back to the task, which rewrites it in place.
    shown.points.swap(curve);
    {
        std::lock_guard guard(info.curveLock);
        // Only an empty slot takes the old curve back: between the two locks the task may have
        // published a newer one, which must not be replaced.
        if (info.curve.empty())
            info.curve.swap(curve);
    }
    const SeriesValue& computed = m_computed.at(key);
    shown.color = computed.color;
    shown.sweetSpotStart = 0;
    shown.sweetSpotEnd = 0;
    const std::int32_t expiration = GetSeriesExpiration(key);
    const int days = DaysBetween(today, expiration);
    // A curve made for another date is made again for today's days.
    if (!IsDailyCurveOf(shown.points, expiration, days))
        RebuildDisplay(key, today);
    else if (computed.points.size() == static_cast<std::size_t>(days) + 1)
        ComputeSweetSpot(key);
    return true;
}

void DecayCurves::RebuildDisplay(const SeriesKey& key, std::int32_t today)
{
    // The key must be in m_computed, or at() throws; the callers in DrainQueue have looked it up
    // first.
    const SeriesValue& computed = m_computed.at(key);
    const std::int32_t expiration = GetSeriesExpiration(key);
    const int days = DaysBetween(today, expiration);
    SeriesValue& shown = m_display[key];
    FillDailyCurve(computed.points, expiration, days, shown.points);
    shown.color = computed.color;
    // A sweet spot found on an earlier curve does not hold for this one, and an incomplete series
    // shows none.
    shown.sweetSpotStart = 0;
    shown.sweetSpotEnd = 0;
    if (computed.points.size() == static_cast<std::size_t>(days) + 1)
        ComputeSweetSpot(key);
}

void DecayCurves::CancelAll()
{
    // This raises flags and does not wait. Each task holds its own reference to its info and stops
    // at its next check, and a chore not started yet returns at its first.
    for (auto& [key, info] : m_running)
        info->cancelled.store(true);
    m_running.clear();
}

void DecayCurves::CancelSeries(const SeriesKey& key)
{
    auto found = m_running.find(key);
    if (found == m_running.end())
        return;
    found->second->cancelled.store(true);
    m_running.erase(found);
}

void DecayCurves::NewQueue()
{
    m_queue = std::make_shared<DecayTask::Queue>();
}

void DecayCurves::ResetSeries()
{
    CancelAll();
    NewQueue();
    m_computed.clear();
    m_display.clear();
}

void DecayCurves::ComputeSweetSpot(const SeriesKey& key)
{
    auto found = m_display.find(key);
    // The leading :: is needed, because inside the class the plain name finds this member and not
    // the free function.
    if (found != m_display.end())
        ::ComputeSweetSpot(found->second, m_sweetSpot);
}

std::int32_t DecayCurves::GetSeriesExpiration(const SeriesKey& key) const
{
    if (const auto* option = std::get_if<DecayCommon::OptionKey>(&key))
        return option->expiration;
    return m_modelExpiration;
}

DecayRanges DecayCurves::ComputeRanges(std::int32_t today) const
{
    DecayRanges ranges;
    ranges.last = today;
    std::array<bool, DecayCommon::kDataTypeCount> started{};
    for (const auto& [key, series] : m_display)
    {
        if (series.points.empty())
            continue;
        const std::int32_t expiration = GetSeriesExpiration(key);
        // The first series with points replaces today even if it expired earlier; after that the
        // later expiration wins.
        if (!ranges.any || expiration > ranges.last)
            ranges.last = expiration;
        ranges.any = true;
        for (const auto& [time, point] : series.points)
        {
            for (int field = 0; field < DecayCommon::kDataTypeCount; ++field)
            {
                // A value that is not finite leaves the range as it is.
                const double v = DecayCommon::FieldOf(point, field);
                if (!std::isfinite(v))
                    continue;
                // The first finite value sets both ends. Compared with the initial 0 instead,
                // values from 95 to 105 would give a range from 0 to 105.
                if (!started[field])
                {
                    ranges.minimum[field] = ranges.maximum[field] = v;
                    started[field] = true;
                    continue;
                }
                ranges.minimum[field] = std::min(ranges.minimum[field], v);
                ranges.maximum[field] = std::max(ranges.maximum[field], v);
            }
        }
    }
    return ranges;
}
