/*
 * Sums stored trades into price bins, for periods that move with the current minute and for a
 * running total. New trades are first added to bins of their own minute and to the total; the
 * moving columns are then merged from those minute bins, so old trades need not be read again. The
 * largest values and the price extremes are derived last. A bin size must be set before Update
 * does anything, and the caller holds the store's lock while it runs.
 */
#include "studies/trend/TradeFlowAggregator.h"

#include <algorithm>
#include <cmath>

TradeFlowAggregator::TradeFlowAggregator()
{
    for (size_t k = 0; k < m_periods.size(); ++k)
        m_periods[k].minutes = kPeriodMinutes[k];
    // The total is collected straight into the last column's bins. Clearing that vector keeps this
    // pointer valid, but its index must be cleared with it.
    m_accumulated.bins = &m_periods.back().bins;
}

double TradeFlowAggregator::LevelOf(double price, double binSize)
{
    // With bin size 0.25, a price of 101.37 gives floor(405.48) x 0.25 = 101.25, the bin's lower
    // edge. Equal steps give identical doubles, so levels can serve as lookup keys.
    return std::floor(price / binSize) * binSize;
}

TradeFlowBin& TradeFlowAggregator::BinList::At(double level)
{
    // The index holds positions, not pointers, because appending can move the bins. A returned
    // reference is good only until the next new level.
    const auto [it, added] = index.try_emplace(level, bins->size());
    if (added)
    {
        bins->emplace_back();
        bins->back().level = level;
    }
    return (*bins)[it->second];
}

void TradeFlowAggregator::Reset()
{
    for (TradeFlowPeriod& period : m_periods)
    {
        period.bins.clear();
        period.largestVolume = 0;
        period.largestDifference = 0;
    }
    m_minutes.clear();
    m_accumulated.index.clear();
    m_window.index.clear();
    m_started = false;
    m_lowest = DBL_MIN;
    m_highest = DBL_MIN;
    m_largestVolume = 0;
    m_largestDifference = 0;
}

void TradeFlowAggregator::SetBinSize(double binSize)
{
    if (binSize == m_binSize)
        return;
    m_binSize = binSize;
    Reset();
}

void TradeFlowAggregator::AddTrade(BinList& list, const TradeFlowTick& tick) const
{
    // The bin is created even when the trade turns out to lie between bid and ask, so such a trade
    // still extends the price range with an empty bin.
    TradeFlowBin& bin = list.At(LevelOf(tick.last, m_binSize));
    // At the ask wins over at the bid: a crossed or locked quote counts as bought.
    if (tick.last >= tick.ask)
        bin.askVolume += tick.size;
    else if (tick.last <= tick.bid)
        bin.bidVolume += tick.size;
    else
        return;
    bin.difference = bin.askVolume - bin.bidVolume;
}

void TradeFlowAggregator::TakeNewTrades(const TradeFlowStore& store)
{
    const std::vector<TradeFlowMinute>& records = store.GetMinutes();
    // Another generation or fewer records means the store is no longer a continuation of what was
    // counted, so counting restarts from the first record.
    if (!m_started || store.GetGeneration() != m_generation || records.size() < m_minutes.size())
    {
        Reset();
        // Set after Reset, which clears the flag.
        m_started = true;
        m_generation = store.GetGeneration();
    }
    // Only the last known record can have grown; later ones are new.
    for (size_t r = m_minutes.empty() ? 0 : m_minutes.size() - 1; r < records.size(); ++r)
    {
        if (r == m_minutes.size())
            m_minutes.push_back({records[r].minute, 0, {}, {}});
        MinuteBins& own = m_minutes[r];
        // The minute's index is lent to a temporary list and moved back after the loop, which
        // avoids copying it.
        BinList list{&own.bins, std::move(own.index)};
        const std::vector<TradeFlowTick>& ticks = records[r].ticks;
        // If 10 ticks were taken and the record now has 12, only ticks 10 and 11 are added.
        for (size_t t = own.ticksTaken; t < ticks.size(); ++t)
        {
            AddTrade(list, ticks[t]);
            AddTrade(m_accumulated, ticks[t]);
        }
        own.ticksTaken = ticks.size();
        own.index = std::move(list.index);
    }
}

void TradeFlowAggregator::MergeMinutes(int firstMinute, int lastMinute, bool previous)
{
    // Needs the minutes in ascending order. The search goes by minute number, so minutes without a
    // record are simply passed over.
    auto it = std::lower_bound(m_minutes.begin(), m_minutes.end(), firstMinute,
                               [](const MinuteBins& m, int minute) { return m.minute < minute; });
    for (; it != m_minutes.end() && it->minute <= lastMinute; ++it)
        for (const TradeFlowBin& own : it->bins)
        {
            TradeFlowBin& bin = m_window.At(own.level);
            if (previous)
            {
                bin.previousAskVolume += own.askVolume;
                bin.previousBidVolume += own.bidVolume;
                bin.previousDifference = bin.previousAskVolume - bin.previousBidVolume;
            }
            else
            {
                bin.askVolume += own.askVolume;
                bin.bidVolume += own.bidVolume;
                bin.difference = bin.askVolume - bin.bidVolume;
            }
        }
}

void TradeFlowAggregator::RebuildWindow(TradeFlowPeriod& period, int currentMinute)
{
    period.bins.clear();
    // One lookup list serves the moving columns in turn, so its index must be emptied whenever it
    // is pointed at other bins.
    m_window.bins = &period.bins;
    m_window.index.clear();
    if (currentMinute >= 0)
    {
        const int p = period.minutes;
        // For minute 607 and a 5-minute period, start is 605: the previous period is 600 to 604,
        // the current one 605 to 609.
        const int start = currentMinute - currentMinute % p;
        MergeMinutes(start - p, start - 1, true);
        MergeMinutes(start, start + p - 1, false);
    }
    FindLargest(period);
}

void TradeFlowAggregator::FindLargest(TradeFlowPeriod& period)
{
    period.largestVolume = 0;
    period.largestDifference = 0;
    for (const TradeFlowBin& b : period.bins)
    {
        period.largestVolume = std::max(
            {period.largestVolume, b.askVolume, b.bidVolume, b.previousAskVolume, b.previousBidVolume});
        period.largestDifference =
            std::max({period.largestDifference, std::abs(b.difference), std::abs(b.previousDifference)});
    }
}

void TradeFlowAggregator::UpdateExtremes()
{
    m_lowest = DBL_MIN;
    m_highest = DBL_MIN;
    m_largestVolume = 0;
    m_largestDifference = 0;
    for (const TradeFlowPeriod& period : m_periods)
    {
        for (const TradeFlowBin& b : period.bins)
        {
            // DBL_MIN stands for no level yet, so the first bin sets both extremes.
            if (m_lowest == DBL_MIN || b.level < m_lowest)
                m_lowest = b.level;
            if (m_highest == DBL_MIN || b.level > m_highest)
                m_highest = b.level;
        }
        m_largestVolume = std::max(m_largestVolume, period.largestVolume);
        m_largestDifference = std::max(m_largestDifference, period.largestDifference);
    }
}

void TradeFlowAggregator::Update(const TradeFlowStore& store)
{
    if (!(m_binSize > 0))
        return;
    TakeNewTrades(store);
    const int currentMinute = store.GetCurrentMinute();
    // The last column is left out, as TakeNewTrades has already added to it and a rebuild would
    // wipe the total; it only needs its largest values.
    for (size_t k = 0; k + 1 < m_periods.size(); ++k)
        RebuildWindow(m_periods[k], currentMinute);
    FindLargest(m_periods.back());
    UpdateExtremes();
}
