#include "views/decay/DecayCurves.h"

#include "core/util/DateTime.h"

#include <cmath>
#include <set>

using DecayCommon::DataPoint;
using DecayCommon::SeriesKey;
using DecayCommon::SeriesValue;

DecayCurves::DecayCurves(Notify resultsReady, PointFunction point)
    : m_resultsReady(std::move(resultsReady)), m_point(std::move(point)),
      m_queue(std::make_shared<DecayTask::Queue>()), m_tasks(std::make_unique<CTaskGroup>())
{
    if (!m_point)
        m_point = ComputeDecayPoint;
}

DecayCurves::~DecayCurves()
{
    Shutdown();
}

void DecayCurves::Shutdown()
{
    m_scheduled.clear();
    CancelAll();
    m_tasks->Cancel();
    WaitForTasks();
}

void DecayCurves::WaitForTasks()
{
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
    const std::shared_ptr<DecayTask::Queue> queue = m_queue;
    ParallelForEach(early.size(), [&](std::size_t i) {
        const DecayTask::segment& s = early[i];
        queue->Push({key, {s.time, m_point(strike, isCall, underlying, s.daysToExpiration, volatility)}});
    });
    if (segments.empty())
        return;

    auto info = std::make_shared<DecayTask::WorkerThreadInfo>();
    info->segments = std::move(segments);
    // A series has one task at a time: an earlier one still listed is stopped.
    auto [entry, added] = m_running.try_emplace(key, info);
    if (!added)
    {
        entry->second->cancelled.store(true);
        entry->second = info;
    }
    m_scheduled.push_back([this, key, strike, isCall, underlying, volatility, info, queue] {
        RunTask(key, strike, isCall, underlying, volatility, info, queue);
    });
}

void DecayCurves::StartScheduledTasks()
{
    std::vector<std::function<void()>> scheduled;
    scheduled.swap(m_scheduled);
    for (auto& chore : scheduled)
        m_tasks->Run(std::move(chore));
}

void DecayCurves::RunTask(const SeriesKey& key, double strike, bool isCall, double underlying, double volatility,
                          const std::shared_ptr<DecayTask::WorkerThreadInfo>& info,
                          const std::shared_ptr<DecayTask::Queue>& queue) const
{
    try
    {
        std::vector<DecayTask::segment> order = info->segments;
        DecayTask::OrderForRefinement(order);
        int sinceNotice = 0;
        for (const DecayTask::segment& s : order)
        {
            if (info->cancelled.load())
                return;
            queue->Push({key, {s.time, m_point(strike, isCall, underlying, s.daysToExpiration, volatility)}});
            if (++sinceNotice == DecayTask::kPointsPerNotice)
            {
                sinceNotice = 0;
                m_resultsReady();
            }
        }
        if (info->cancelled.load())
            return;
        queue->Push({key, {0, DataPoint{}}});
        m_resultsReady();
    }
    catch (...)
    {
        // The series stays partial; its owner still hears of what was queued.
        if (m_resultsReady)
            m_resultsReady();
    }
}

bool DecayCurves::DrainQueue(std::int32_t today)
{
    StartScheduledTasks();
    if (m_queue->Empty())
        return false;
    std::set<SeriesKey> touched;
    DecayTask::QueueItem item;
    while (m_queue->TryPop(item))
    {
        const auto& [key, timed] = item;
        if (timed.first == 0)
        {
            m_running.erase(key);
            continue;
        }
        auto found = m_computed.find(key);
        if (found == m_computed.end())
            continue;
        touched.insert(key);
        found->second.points.emplace(timed.first, timed.second);
    }
    for (const SeriesKey& key : touched)
        RebuildDisplay(key, today);
    return !touched.empty();
}

void DecayCurves::RebuildDisplay(const SeriesKey& key, std::int32_t today)
{
    const SeriesValue& computed = m_computed.at(key);
    const std::int32_t expiration = GetSeriesExpiration(key);
    const int days = DaysBetween(today, expiration);
    const std::int32_t first = expiration - days * SECONDS_PER_DAY;
    std::vector<DecayInterpolator> fields;
    fields.reserve(DecayCommon::kDataTypeCount);
    for (int field = 0; field < DecayCommon::kDataTypeCount; ++field)
        fields.emplace_back(computed.points, field);
    auto valueAt = [&](std::int32_t t, DataPoint& point) {
        for (int field = 0; field < DecayCommon::kDataTypeCount; ++field)
            DecayCommon::SetField(point, field, fields[static_cast<std::size_t>(field)].At(t));
    };

    // The same days as last time are rewritten in place: a drain runs many
    // times per series, and the day list only changes with the date.
    auto shown = m_display.find(key);
    const bool sameDays = shown != m_display.end() && shown->second.points.size() == static_cast<std::size_t>(days) + 1 &&
                          shown->second.points.begin()->first == first;
    if (sameDays)
    {
        for (auto& [t, point] : shown->second.points)
            valueAt(t, point);
        shown->second.color = computed.color;
        shown->second.sweetSpotStart = 0;
        shown->second.sweetSpotEnd = 0;
    }
    else
    {
        m_display.erase(key);
        SeriesValue fresh;
        fresh.color = computed.color;
        for (int n = days; n >= 0; --n)
        {
            const std::int32_t t = expiration - n * SECONDS_PER_DAY;
            DataPoint point;
            valueAt(t, point);
            fresh.points.emplace_hint(fresh.points.end(), t, point);
        }
        m_display.emplace(key, std::move(fresh));
    }
    if (computed.points.size() == static_cast<std::size_t>(days) + 1)
        ComputeSweetSpot(key);
}

void DecayCurves::CancelAll()
{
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
