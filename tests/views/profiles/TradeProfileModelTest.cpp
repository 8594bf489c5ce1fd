/*
 * Tests the calculations behind the trade profile panels without any window: axis limits and
 * labels, bar geometry, volume texts, trade types, buckets and the trade stores. Most of the tests
 * run a table of inputs and expected results, with edge cases such as zero or negative widths. The
 * store tests follow trades from being added, through the pending state that tells a view what is
 * new, to clearing and reset. The last one feeds a store from a time and sales entry.
 */
#include "views/profiles/TradeProfileModel.h"

#include <gtest/gtest.h>

#include <string>

namespace tradeprofilemodeltest
{
constexpr std::int32_t kDay = 1700006400; // a whole day in seconds

// The price is fixed at 10.0. `second` counts from the start of the day, so it has to stay below
// 86400 for the trade to fall on `dayIndex`.
TradeProfileTrade Trade(int dayIndex, int second, double volume, int code = 0)
{
    return {kDay + dayIndex * 86400 + second, 10.0, volume, code};
}

TEST(TradeProfileModelTest, NiceAxisRoundsTheMaximumUpToItsStep)
{
    struct Case
    {
        TradeProfileAxis range;
        double top;
    } cases[] = {
        {{false, 0, 0}, 100},       {{true, 0, 0}, 100},         {{true, 0, 150}, 160},
        {{true, 0, 199}, 200},      {{true, 0, 1000}, 1000},     {{true, 0, 1999}, 2000},
        {{true, 0, 15001}, 16000},  {{true, 0, 150001}, 160000}, {{true, 0, 1234567}, 1300000},
        {{true, 50, 10001}, 11000},
    };
    for (const Case& c : cases)
    {
        // An invalid range or a maximum of 0 still gives a usable axis up to 100, and a minimum of
        // 50 is dropped to 0. The larger tops fit a step of a tenth of the leading power of ten:
        // 15001 goes up to 16 steps of 1000, while 1000 already lies on a step and stays.
        const TradeProfileAxis axis = MakeTradeProfileNiceAxis(c.range);
        EXPECT_TRUE(axis.valid);
        EXPECT_EQ(axis.minimum, 0.0);
        EXPECT_EQ(axis.maximum, c.top) << c.range.maximum;
    }
}

TEST(TradeProfileModelTest, AxisLabelsScaleByTheMaximum)
{
    struct Case
    {
        double value, maximum;
        int section;
        const char* text;
    } cases[] = {
        {40, 160, 0, "40"},
        {160, 160, 0, "160"},
        {25, 100, 1, "25%"},
        {1300000, 1300000, 0, "1.30M"},
        {650000, 1300000, 0, "0.65M"},
        {20, 80, 2, "20.0"},
        {5000, 20000, 0, "5.0K"},
        {2e9, 4e9, 0, "2.00B"},
    };
    // The unit comes from the maximum, not from the value, so all labels of one axis match: 650000
    // on an axis up to 1300000 reads 0.65M, not in thousands. Section 1 shows percent and section
    // 2 one decimal.
    for (const Case& c : cases)
        EXPECT_EQ(FormatTradeProfileAxisLabel(c.value, c.maximum, c.section), c.text) << c.value;
}

TEST(TradeProfileModelTest, DayColumnBarGeometry)
{
    struct Case
    {
        int width, bar, gap, offset;
    } cases[] = {{100, 20, 20, 0}, {101, 20, 20, 0}, {140, 40, 20, 0}, {90, 15, 20, 0},
                 {61, 1, 0, 29},   {0, 1, 0, 0},     {-10, 1, 0, 0}};
    for (const Case& c : cases)
    {
        // Two bars share the column with three gaps of 20: (100 - 60) / 2 = 20 and (140 - 60) / 2
        // = 40. At 61 nothing usable is left, so the bars shrink to 1 pixel without gaps and are
        // centred at (61 - 2) / 2 = 29. Zero and negative widths keep the offset at 0.
        const TradeProfileBarGeometry g = ComputeTradeProfileBars(c.width);
        EXPECT_EQ(g.barWidth, c.bar) << c.width;
        EXPECT_EQ(g.gap, c.gap) << c.width;
        EXPECT_EQ(g.offset, c.offset) << c.width;
    }
}

TEST(TradeProfileModelTest, BreakdownBarsAreCentredOrScrolled)
{
    // Five bars of 100 with 5 between them take 520 pixels, which leaves (1000 - 520) / 2 = 240 on
    // each side.
    const TradeProfileBreakdownGeometry five = ComputeTradeProfileBreakdown(1000, 5);
    EXPECT_EQ(five.barWidth, 100);
    EXPECT_EQ(five.firstOffset, 240);
    EXPECT_FALSE(TradeProfileBreakdownNeedsScroll(1000, 5));

    const TradeProfileBreakdownGeometry many = ComputeTradeProfileBreakdown(600, 300);
    EXPECT_EQ(many.barWidth, 10);
    EXPECT_EQ(many.firstOffset, 5);
    EXPECT_TRUE(TradeProfileBreakdownNeedsScroll(600, 300));
    // 300 bars of 10, each with a gap of 5, plus the first offset of 5: 300 * 15 + 5 = 4505.
    EXPECT_EQ(TradeProfileBreakdownContentWidth(300), 4505);
    EXPECT_FALSE(TradeProfileBreakdownNeedsScroll(600, 0));
}

TEST(TradeProfileModelTest, VolumesGetSeparatorsFromTenThousand)
{
    EXPECT_EQ(FormatTradeProfileVolume(9999), "9999");
    EXPECT_EQ(FormatTradeProfileVolume(12345), "12,345");
    EXPECT_EQ(FormatTradeProfileVolume(1234567), "1,234,567");
    // This is the largest unsigned 32-bit number, so the volume must not pass through a signed
    // 32-bit integer on its way to text.
    EXPECT_EQ(FormatTradeProfileVolume(4294967295.0), "4,294,967,295");
}

TEST(TradeProfileModelTest, TradeTypesFollowTheConditionCode)
{
    EXPECT_EQ(TradeTypeIndex(OptionTradeTypes(), 0), 0);
    EXPECT_EQ(TradeTypeIndex(OptionTradeTypes(), 'n'), 1);
    EXPECT_EQ(TradeTypeIndex(OptionTradeTypes(), '8'), 2);
    EXPECT_EQ(TradeTypeIndex(OptionTradeTypes(), '?'), 3);
    // The same code means different things in the two lists: '&' falls back to index 0 for options
    // but is index 1 for stocks.
    EXPECT_EQ(TradeTypeIndex(OptionTradeTypes(), '&'), 0);
    EXPECT_EQ(TradeTypeIndex(StockTradeTypes(), '&'), 1);
    // 168 is above 127 and would turn negative in a signed char, so codes have to be kept in a
    // wider type.
    EXPECT_EQ(TradeTypeIndex(StockTradeTypes(), 168), 4);
    EXPECT_EQ(TradeTypeIndex(StockTradeTypes(), '"'), 5);
    EXPECT_STREQ(StockTradeTypes()[5].name, "Short Sale");
}

TEST(TradeProfileModelTest, BucketsSplitByThresholdAndType)
{
    DayTradeVolumes bucket;
    // Exactly the threshold is large.
    AddToTradeBucket(bucket, StockTradeTypes(),
                     {Trade(0, 1, 100, '&'), Trade(0, 2, 99, '&'), Trade(0, 3, 500)}, 100);
    EXPECT_EQ(bucket.large[1], 100);
    EXPECT_EQ(bucket.small[1], 99);
    EXPECT_EQ(bucket.large[0], 500);
    EXPECT_EQ(bucket.LargeTotal(), 600);
    EXPECT_EQ(bucket.Total(), 699);
    // The flag stands for showing all trades. Without it only trades from the threshold up are
    // counted, here the 100 but not the 99.
    EXPECT_EQ(CountShownTrades({Trade(0, 1, 100), Trade(0, 2, 99)}, false, 100), 1);
    EXPECT_EQ(CountShownTrades({Trade(0, 1, 100), Trade(0, 2, 99)}, true, 100), 2);
}

TEST(TradeProfileModelTest, StoresKeepDaysAndPendingTrades)
{
    TradeProfileStockModel store;
    store.AddDay(kDay);
    EXPECT_EQ(store.GetDays().size(), 1u);
    EXPECT_TRUE(store.PendingDays().empty());
    // A trade on a day the view added still marks that day pending.
    store.AddTrade(Trade(0, 10, 5));
    EXPECT_EQ(store.PendingDays().count(kDay), 1u);
    // A trade of a day never added brings its day.
    store.AddTrade(Trade(1, 10, 7));
    EXPECT_EQ(store.GetDays().size(), 2u);
    EXPECT_EQ(store.GetPendingTradesOfDay(kDay + 86400).size(), 1u);
    // Clearing the pending state only says that the trades have been taken over; the trades
    // themselves stay, as the check of kDay below shows.
    store.ClearPending();
    EXPECT_TRUE(store.PendingDays().empty());
    EXPECT_TRUE(store.GetPendingTradesOfDay(kDay).empty());
    EXPECT_EQ(store.GetTradesOfDay(kDay).size(), 1u);
    const int resets = store.GetResetCount();
    store.ClearTrades();
    EXPECT_EQ(store.GetDays().size(), 2u);
    EXPECT_TRUE(store.GetTradesOfDay(kDay).empty());
    store.Reset();
    EXPECT_TRUE(store.GetDays().empty());
    // ClearTrades and Reset each raise the count by one, although ClearTrades keeps the days.
    EXPECT_EQ(store.GetResetCount(), resets + 2);
    EXPECT_TRUE(store.GetTradesOfDay(12345).empty());
}

TEST(TradeProfileModelTest, AddTradesTakesTradesFromTheGivenPrint)
{
    TimeSalesKey key;
    key.symbol = "XYZ";
    CTimeSales entry(key);
    entry.AddUpdate(PRINT_TRADE, kDay + 5, 10.0, 100);
    entry.AddUpdate(PRINT_BID, kDay + 6, 9.9, 300);
    entry.AddUpdate(PRINT_TRADE, kDay + 7, 10.1, 4000000000u);
    TradeProfileOptionModel store;
    // The entry stays locked from taking the iterator until the walk is done, so that no update
    // can change the list in between.
    entry.Lock();
    store.AddTrades(entry, std::next(entry.FirstEntry()));
    entry.Unlock();
    const auto trades = store.GetTradesOfDay(kDay);
    // Of the three prints only the last one counts: the first lies before the given start, and the
    // second is a bid. Its volume of 4000000000 does not fit a signed 32-bit integer.
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0].volume, 4000000000.0);
    EXPECT_EQ(trades[0].typeCode, 0);
    EXPECT_EQ(trades[0].time, kDay + 7);
}
} // namespace tradeprofilemodeltest
