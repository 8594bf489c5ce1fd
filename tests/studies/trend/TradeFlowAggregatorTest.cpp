// The trade flow's columns from a store of trades: which trades count on
// which side, the minute windows of the five period columns and the
// accumulated one, against a plain trade-by-trade reference after every
// growth of the store (late prints, new levels, a cleared store).
#include "studies/trend/TradeFlowAggregator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace tradeflow_agg_test
{
struct Trade
{
    // Seconds; the store files a trade under time / 60, so 125 belongs to minute 2.
    std::int32_t time;
    double last;
    double bid;
    double ask;
    double size;
};

void Record(TradeFlowStore& store, const std::vector<Trade>& trades)
{
    for (const Trade& t : trades)
        store.Record(t.time, {t.last, t.bid, t.ask, t.size});
}

void Update(TradeFlowAggregator& columns, const TradeFlowStore& store)
{
    // The store's lock is held for the whole update, because the aggregator reads the store's
    // records while it runs. It is released on return, before the tests compare anything.
    const std::lock_guard<lockorder::OrderedLock> guard(store.GetLock());
    columns.Update(store);
}

const TradeFlowBin* FindBin(const TradeFlowPeriod& period, double level)
{
    for (const TradeFlowBin& bin : period.bins)
        if (std::abs(bin.level - level) < 1e-9)
            return &bin;
    return nullptr;
}

// The rules read literally: every trade of the window's minute records, one
// by one, into bins looked up by level in order of first appearance.
TradeFlowPeriod Reference(const TradeFlowStore& store, int minutes, double binSize)
{
    // A deliberately slow second calculation that keeps nothing between calls. It walks the whole
    // store each time, so its result cannot depend on how the trades were split into batches.
    TradeFlowPeriod period;
    period.minutes = minutes;
    auto add = [&](const TradeFlowTick& t, bool previous)
    {
        // Rounds down to the bin's lower edge: 10.40 with a bin size of 0.25 gives floor(41.6) *
        // 0.25 = 10.25. Equal bins come from the same expression, which is why the exact
        // comparison below finds them.
        const double level = std::floor(t.last / binSize) * binSize;
        TradeFlowBin* bin = nullptr;
        for (TradeFlowBin& b : period.bins)
            if (b.level == level)
                bin = &b;
        // The bin is opened before the side is known, so a trade between bid and ask still leaves
        // a bin with zero volumes. The pointer is taken after push_back, which may move the bins.
        if (bin == nullptr)
        {
            period.bins.push_back({});
            bin = &period.bins.back();
            bin->level = level;
        }
        double& ask = previous ? bin->previousAskVolume : bin->askVolume;
        double& bid = previous ? bin->previousBidVolume : bin->bidVolume;
        double& diff = previous ? bin->previousDifference : bin->difference;
        // The ask is tested first, so a trade with bid equal to ask counts as bought.
        if (t.last >= t.ask)
            ask += t.size;
        else if (t.last <= t.bid)
            bid += t.size;
        else
            return;
        diff = ask - bid;
    };
    const int current = store.GetCurrentMinute();
    // The previous window is walked before the current one. This fixes the order in which bins
    // first appear, and the comparison goes by position, so swapping the passes would break it.
    for (bool previous : {true, false})
        for (const TradeFlowMinute& record : store.GetMinutes())
        {
            // Zero minutes stands for the accumulated column: every record counts as current, and
            // the previous side stays empty.
            bool inside = minutes == 0 && !previous;
            if (minutes > 0)
            {
                // Windows start at multiples of their length instead of ending at the current
                // minute. With minute 23 and a length of 5, start is 20: the current window is 20
                // to 24 and the previous one 15 to 19.
                const int start = current - current % minutes;
                inside = previous ? record.minute >= start - minutes && record.minute < start
                                  : record.minute >= start && record.minute < start + minutes;
            }
            if (inside)
                for (const TradeFlowTick& t : record.ticks)
                    add(t, previous);
        }
    return period;
}

void ExpectSameAsReference(const TradeFlowAggregator& columns, const TradeFlowStore& store)
{
    for (const TradeFlowPeriod& period : columns.GetPeriods())
    {
        SCOPED_TRACE("period " + std::to_string(period.minutes));
        const TradeFlowPeriod expected = Reference(store, period.minutes, columns.GetBinSize());
        // Stops here on a difference, because the loop below indexes both lists by the expected
        // size.
        ASSERT_EQ(period.bins.size(), expected.bins.size());
        for (size_t b = 0; b < expected.bins.size(); ++b)
        {
            const TradeFlowBin& got = period.bins[b];
            const TradeFlowBin& want = expected.bins[b];
            // Exact equality is meant: levels come from the same rounding, and the volumes in
            // these tests are small whole numbers that add up without error.
            EXPECT_EQ(got.level, want.level) << "bin " << b;
            EXPECT_EQ(got.askVolume, want.askVolume) << "bin " << b;
            EXPECT_EQ(got.bidVolume, want.bidVolume) << "bin " << b;
            EXPECT_EQ(got.difference, want.difference) << "bin " << b;
            EXPECT_EQ(got.previousAskVolume, want.previousAskVolume) << "bin " << b;
            EXPECT_EQ(got.previousBidVolume, want.previousBidVolume) << "bin " << b;
            EXPECT_EQ(got.previousDifference, want.previousDifference) << "bin " << b;
        }
    }
}
} // namespace tradeflow_agg_test

TEST(TradeFlowAggregator, CountsTradesAtTheAskOrTheBidOnly)
{
    using tradeflow_agg_test::Trade;
    struct Case
    {
        const char* name;
        Trade trade;
        double askVolume;
        double bidVolume;
    };
    // With a bin size of 0.25 all these prices, from 100.05 to 100.22, fall into the bin at 100.0.
    // The rows therefore differ only in the side that gets the size.
    const Case cases[] = {
        {"at the ask", {60, 100.20, 100.10, 100.20, 3}, 3, 0},
        {"above the ask", {60, 100.22, 100.10, 100.20, 3}, 3, 0},
        {"at the bid", {60, 100.10, 100.10, 100.20, 4}, 0, 4},
        {"below the bid", {60, 100.05, 100.10, 100.20, 4}, 0, 4},
        {"between: opens its bin, counts nothing", {60, 100.15, 100.10, 100.20, 5}, 0, 0},
        {"bid equals ask: the ask wins", {60, 100.10, 100.10, 100.10, 6}, 6, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TradeFlowStore store;
        tradeflow_agg_test::Record(store, {c.trade});
        TradeFlowAggregator columns;
        columns.SetBinSize(0.25);
        tradeflow_agg_test::Update(columns, store);
        // A lone trade lies in the current minute and so in the current window of each column,
        // which is why all of them must show the same bin.
        for (const TradeFlowPeriod& period : columns.GetPeriods())
        {
            ASSERT_EQ(period.bins.size(), 1U) << period.minutes;
            const TradeFlowBin& bin = period.bins[0];
            EXPECT_DOUBLE_EQ(bin.level, 100.0);
            EXPECT_EQ(bin.askVolume, c.askVolume);
            EXPECT_EQ(bin.bidVolume, c.bidVolume);
            EXPECT_EQ(bin.difference, c.askVolume - c.bidVolume);
        }
        EXPECT_DOUBLE_EQ(columns.GetLowestLevel(), 100.0);
        EXPECT_DOUBLE_EQ(columns.GetHighestLevel(), 100.0);
    }
}

TEST(TradeFlowAggregator, PeriodsSpanTheirCurrentAndPreviousMinutes)
{
    // One bought trade per minute 0 .. 23, each of size minute + 1, all in the 50.0 bin;
    // minute 23 is the current one.
    TradeFlowStore store;
    // Each size is its minute plus one, so a sum gives away which minutes went into it: minutes 22
    // and 23 give 23 + 24 = 47.
    for (int m = 0; m <= 23; ++m)
        store.Record(m * 60 + 5, {50.1, 50.0, 50.1, static_cast<double>(m + 1)});
    TradeFlowAggregator columns;
    columns.SetBinSize(0.5);
    tradeflow_agg_test::Update(columns, store);

    struct Window
    {
        int minutes;
        double current;  // sizes of the current window's minutes
        double previous; // and of the previous window's
    };
    // The rows follow the order of the aggregator's periods, with the accumulated column last.
    // Windows that reach past minute 23 simply hold fewer trades so far.
    const Window windows[] = {
        {1, 24, 23},                                                              // 23 | 22
        {2, 23 + 24, 21 + 22},                                                    // 22..23 | 20..21
        {3, 22 + 23 + 24, 19 + 20 + 21},                                          // 21..23 | 18..20
        {5, 21 + 22 + 23 + 24, 16 + 17 + 18 + 19 + 20},                           // 20..24 | 15..19
        {10, 21 + 22 + 23 + 24, 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20}, // 20..29 | 10..19
        {0, 24 * 25 / 2, 0},                                                      // every trade
    };
    const auto& periods = columns.GetPeriods();
    for (size_t k = 0; k < periods.size(); ++k)
    {
        SCOPED_TRACE(windows[k].minutes);
        ASSERT_EQ(periods[k].minutes, windows[k].minutes);
        ASSERT_EQ(periods[k].bins.size(), 1U);
        EXPECT_EQ(periods[k].bins[0].askVolume, windows[k].current);
        EXPECT_EQ(periods[k].bins[0].previousAskVolume, windows[k].previous);
        // The largest volume looks at both windows: the 10-minute column has 90 now and 155
        // before, so 155 is expected.
        EXPECT_EQ(periods[k].largestVolume, std::max(windows[k].current, windows[k].previous));
    }
    EXPECT_EQ(columns.GetLargestVolume(), 300);
}

TEST(TradeFlowAggregator, GrowingStoreMatchesTradeByTradeReference)
{
    using tradeflow_agg_test::Trade;
    TradeFlowStore store;
    TradeFlowAggregator columns;
    columns.SetBinSize(0.25);
    // Batches as the feed delivers them between two calculations: several levels,
    // bought, sold and uncounted trades, minutes skipped, a late print.
    const std::vector<std::vector<Trade>> batches = {
        {{600, 10.10, 10.00, 10.10, 2}, {610, 10.00, 10.00, 10.10, 1}, {650, 10.40, 10.30, 10.40, 5}},
        {{660, 10.35, 10.30, 10.40, 7}, {700, 10.60, 10.50, 10.60, 3}},
        {{900, 9.80, 9.80, 9.90, 4}, {880, 9.90, 9.80, 9.90, 6}}, // 880 arrives late: joins minute 15
        {},
        {{1500, 10.70, 10.60, 10.70, 8}},
        {{1510, 10.55, 10.55, 10.65, 9}, {1790, 11.00, 10.90, 11.00, 1}, {1800, 10.90, 10.90, 11.00, 2}},
    };
    // The same aggregator lives through all batches, so errors in carrying totals forward or in
    // moving windows show up at the batch that causes them.
    for (size_t b = 0; b < batches.size(); ++b)
    {
        SCOPED_TRACE("after batch " + std::to_string(b));
        tradeflow_agg_test::Record(store, batches[b]);
        tradeflow_agg_test::Update(columns, store);
        tradeflow_agg_test::ExpectSameAsReference(columns, store);
    }
    // A fresh aggregation of the same store gives the same columns.
    TradeFlowAggregator fresh;
    fresh.SetBinSize(0.25);
    tradeflow_agg_test::Update(fresh, store);
    tradeflow_agg_test::ExpectSameAsReference(fresh, store);
    EXPECT_EQ(fresh.GetLowestLevel(), columns.GetLowestLevel());
    EXPECT_EQ(fresh.GetHighestLevel(), columns.GetHighestLevel());
    EXPECT_EQ(fresh.GetLargestDifference(), columns.GetLargestDifference());

    // A cleared store that refills is aggregated anew, not added to the old bins.
    store.Clear();
    // The store now holds fewer trades than the aggregator has already seen, and the price lies
    // far from the old bins, so anything left over would show.
    tradeflow_agg_test::Record(store, {{2000, 20.00, 19.90, 20.00, 1}});
    tradeflow_agg_test::Update(columns, store);
    tradeflow_agg_test::ExpectSameAsReference(columns, store);
    EXPECT_EQ(columns.GetLowestLevel(), 20.0);
}

TEST(TradeFlowAggregator, EmptyStoreAndUnsetBinSizeLeaveNoBins)
{
    TradeFlowStore store;
    TradeFlowAggregator columns;
    tradeflow_agg_test::Record(store, {{60, 5.0, 4.9, 5.0, 1}});
    // The store does hold a trade here; the unset bin size alone must keep it out of the columns.
    tradeflow_agg_test::Update(columns, store); // no bin size yet
    // DBL_MIN, the smallest positive normal double, marks a level that does not exist, so test for
    // it before using a level as a price.
    EXPECT_EQ(columns.GetLowestLevel(), DBL_MIN);
    EXPECT_TRUE(columns.GetPeriods().back().bins.empty());

    TradeFlowStore empty;
    columns.SetBinSize(1.0);
    tradeflow_agg_test::Update(columns, empty);
    EXPECT_EQ(columns.GetHighestLevel(), DBL_MIN);
    for (const TradeFlowPeriod& period : columns.GetPeriods())
        EXPECT_TRUE(period.bins.empty());
}

TEST(TradeFlowStore, KeepsMinutesAscendingAndRefusesTradesWithoutTime)
{
    TradeFlowStore store;
    EXPECT_TRUE(store.Record(125, {1, 1, 1, 1}));
    EXPECT_TRUE(store.Record(300, {1, 1, 1, 1}));
    // Time 130 falls in minute 2, but the trade is added to the last record, minute 5. The records
    // stay ascending without an insertion.
    EXPECT_TRUE(store.Record(130, {1, 1, 1, 1})) << "a late print";
    EXPECT_FALSE(store.Record(-1, {1, 1, 1, 1}));
    ASSERT_EQ(store.GetMinutes().size(), 2U);
    EXPECT_EQ(store.GetMinutes()[0].minute, 2);
    EXPECT_EQ(store.GetMinutes()[1].minute, 5);
    EXPECT_EQ(store.GetMinutes()[1].ticks.size(), 2U) << "the late print joins the last record";
    // The current minute can thus be lower than the minute of the last record, and the windows
    // follow the current minute.
    EXPECT_EQ(store.GetCurrentMinute(), 2) << "the minute of the latest trade";
    EXPECT_EQ(store.GetTradeCount(), 3U);
    store.Clear();
    // -1 means that no trade has been recorded, as minute 0 is a real minute.
    EXPECT_EQ(store.GetCurrentMinute(), -1);
    EXPECT_EQ(store.GetTradeCount(), 0U);
}
