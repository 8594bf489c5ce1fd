/*
 * Chooses the bar length to ask of the broker, folds several broker bars into one where a set
 * needs it, and keeps the running bar streams. MergesBrokerBars compares a set's interval with the
 * horizon PlanHistory chose; the parts a stream keeps for its last bar have the form
 * MergeBrokerBars takes. Messages go straight on to the feed. The registry shares ownership of its
 * streams, so one that is taken out or copied out lives on with its holder.
 */
#include "broker/BarStreams.h"

#include "broker/BrokerTime.h"
#include "broker/TavroFeed.h"

#include <algorithm>
#include <climits>
#include <mutex>

namespace barstreams_detail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;
} // namespace barstreams_detail

// For 45 minutes and 100 bars, 15 is the first listed length that divides 45, so the plan asks for
// 3 * 100 = 300 bars; 7 minutes falls back to 1-minute bars and asks for 700.
HistoryPlan PlanHistory(int interval, int requestedBars)
{
    HistoryPlan plan;
    if (interval > 0)
    {
        plan.horizon = 1;
        for (int horizon : {480, 360, 240, 120, 60, 30, 15, 10, 5})
            if (interval % horizon == 0)
            {
                plan.horizon = horizon;
                break;
            }
        plan.argument = plan.horizon;
        // An interval read from a page or a link may be any int: the count stops at an int's range.
        const long long count = static_cast<long long>(interval / plan.horizon) * requestedBars;
        plan.count = static_cast<int>(std::clamp<long long>(count, INT_MIN, INT_MAX));
        return plan;
    }
    // Any code below -1 lands on 43200, a month of 30 days.
    plan.horizon = interval == 0 ? 1440 : interval == -1 ? 10080 : 43200;
    plan.argument = interval;
    plan.count = requestedBars;
    return plan;
}

bool MergesBrokerBars(int interval, int horizon)
{
    return interval > 0 && interval != horizon;
}

// The map runs in time order, which makes the first open and the last close right. DBL_MIN is a
// tiny positive number, so without the checks a missing low would win as the lowest. An empty map
// gives a bar with every value missing.
BrokerBar MergeBrokerBars(const std::map<std::int32_t, BrokerBar>& parts)
{
    BrokerBar bar;
    for (const auto& [time, part] : parts)
    {
        if (bar.open == DBL_MIN)
            bar.open = part.open;
        if (part.high != DBL_MIN && (bar.high == DBL_MIN || part.high > bar.high))
            bar.high = part.high;
        if (part.low != DBL_MIN && (bar.low == DBL_MIN || part.low < bar.low))
            bar.low = part.low;
        if (part.close != DBL_MIN)
            bar.close = part.close;
        if (part.volume != DBL_MIN)
            bar.volume = bar.volume == DBL_MIN ? part.volume : bar.volume + part.volume;
    }
    return bar;
}

CTavroBarStream::CTavroBarStream(CTavroFeed& feed, BarStreamContext context)
    : m_feed(feed), m_context(std::move(context))
{
}

int CTavroBarStream::Handle(const Json::Value& message, int referenceId)
{
    return m_feed.OnBarStreamMessage(*this, message, referenceId);
}

void CTavroBarStream::Stop()
{
    // The flag is atomic already; the lock makes Stop wait for a bar that is being applied under
    // it.
    barstreams_detail::Guard guard(m_lock);
    m_stopped.store(true);
}

void CTavroBarStream::MarkUpdated()
{
    m_lastUpdate.store(NowLocalCoarse());
}

// Returns the number of restarts before this one. With resetAfter 300, restarts at 1000, 1100 and
// 1500 return 0, 1 and 0, as the last comes 400 after the one before.
int CTavroBarStream::NoteRestart(std::int32_t now, int resetAfter)
{
    barstreams_detail::Guard guard(m_lock);
    if (m_lastRestart != INT_MAX && now - m_lastRestart >= resetAfter)
        m_restarts = 0;
    m_lastRestart = now;
    return m_restarts++;
}

std::map<std::int32_t, BrokerBar>& CTavroBarStream::LastBarParts(std::int32_t barTime)
{
    // Any other bar time, even an earlier one, drops the parts held so far.
    if (barTime != m_partsOf)
    {
        m_parts.clear();
        m_partsOf = barTime;
    }
    return m_parts;
}

void BarStreamRegistry::Add(std::shared_ptr<CTavroBarStream> stream)
{
    barstreams_detail::Guard guard(m_lock);
    m_streams.push_back(std::move(stream));
}

void BarStreamRegistry::Remove(const CTavroBarStream* stream)
{
    barstreams_detail::Guard guard(m_lock);
    m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                   [stream](const auto& held) { return held.get() == stream; }),
                    m_streams.end());
}

std::shared_ptr<CTavroBarStream> BarStreamRegistry::Take(const std::string& symbol, std::uint16_t requestId)
{
    barstreams_detail::Guard guard(m_lock);
    for (auto it = m_streams.begin(); it != m_streams.end(); ++it)
    {
        const BarStreamContext& context = (*it)->GetContext();
        if (context.ticket.requestId == requestId && context.symbol == symbol)
        {
            // The pointer is copied before the erase, which destroys the registry's own.
            std::shared_ptr<CTavroBarStream> stream = *it;
            m_streams.erase(it);
            return stream;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<CTavroBarStream>> BarStreamRegistry::GetStreams() const
{
    barstreams_detail::Guard guard(m_lock);
    // Callers get a copy, so they can walk it without the lock, though a stream in it may have
    // been removed since.
    return m_streams;
}
