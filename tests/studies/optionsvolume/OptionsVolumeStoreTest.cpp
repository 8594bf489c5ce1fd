/*
 * Checks how option volume is split into buy and sell parts per strike, and how the store picks
 * the strikes around a price. The first tests need no feed: they build small bar sets by hand, run
 * a single source over them and compare its series with worked numbers. The later ones load an
 * option chain from a fake feed, then build and shift the strike window on it. There the option
 * list has to be loaded before a window is built, and the store is reset while the feed still
 * exists.
 */
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"

#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ovstore_test
{
constexpr int kFiveMinutes = 5;
// Five minutes in seconds. It has to stay in step with kFiveMinutes, because the sets are created
// with one and their bar times are spaced by the other.
constexpr std::int32_t kBarSeconds = 300;

// The events do nothing because the tests wait for the feed and then read the store's state
// directly.
void NoListEvent(CON_type, COptionList*, FeedUserWord) {}
void NoQuoteEvent(CSN_type, CSnapshot*, FeedUserWord) {}
void NoBarEvent(CBN_type, CDataSet*, FeedUserWord) {}

OptionsVolumeCallbacks Callbacks()
{
    return {1, &NoListEvent, &NoQuoteEvent, &NoBarEvent};
}

std::string OptionSymbol(bool call, double strike)
{
    // Symbols are written without the locale.
    return std::string("IBM X") + (call ? 'C' : 'P') + NumberToGeneralText(strike);
}

// A five-minute bar set with the given volumes from `start`; NO_VALUE skips a bar.
std::unique_ptr<CDataSet> MakeBars(const std::string& symbol, std::int32_t start,
                                   const std::vector<double>& volumes, int state = 2)
{
    // The state decides how a split treats the set: with 2 the bars are used, with 1 the split is
    // refused, and with 3 it goes ahead but counts the volume as zero.
    auto set = std::make_unique<CDataSet>(symbol, kFiveMinutes, false, 0, 0);
    set->Lock();
    set->AddStandardFields();
    // The time comes from the index and not from the number of bars appended, so a skipped entry
    // leaves a gap. With {10, NO_VALUE, 30} the bars stand at start and start + 600, and the third
    // still lines up with the underlying's third bar.
    for (size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i] != NO_VALUE)
            set->AppendBar(start + static_cast<std::int32_t>(i) * kBarSeconds, 2.0, 2.2, 1.8, 2.0, volumes[i],
                           0.0);
    set->SetState(state);
    set->Unlock();
    return set;
}

// The underlying's bars and its price study's four series, bar by bar.
struct PriceBars
{
    struct Row
    {
        double open, close, haOpen, haClose;
    };
    explicit PriceBars(const std::vector<Row>& rows)
    {
        // 34200 seconds after local midnight is 9:30.
        start = TodayLocal() + 34200;
        std::vector<double> volumes(rows.size(), 1000.0);
        set = MakeBars("IBM", start, volumes);
        for (CField* f : {&open, &close, &haOpen, &haClose})
        {
            // The four series are sized to the row count before the loop below writes them by
            // index, so index k means the same bar in the set and in the series.
            f->Reserve(static_cast<int>(rows.size()), 0);
            f->SetCount(static_cast<int>(rows.size()));
        }
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const int k = static_cast<int>(i);
            open[k] = rows[i].open;
            close[k] = rows[i].close;
            haOpen[k] = rows[i].haOpen;
            haClose[k] = rows[i].haClose;
        }
    }
    // Hands out plain pointers to the members, so this object must stay alive and in place for as
    // long as the inputs are used.
    SplitPriceInputs Inputs() const { return {set.get(), &open, &close, &haOpen, &haClose}; }

    std::int32_t start = 0;
    std::unique_ptr<CDataSet> set;
    CField open{"Open"}, close{"Close"}, haOpen{"HAOpen"}, haClose{"HAClose"};
};

// Up/HA up, down/HA up, up/HA down, down/HA down.
const std::vector<PriceBars::Row> kFourKinds = {
    {10, 11, 10, 11}, {11, 10, 10, 11}, {10, 11, 11, 10}, {11, 10, 11, 10}};

// A source whose two sides read the given bar sets.
struct SourceWithBars
{
    // The source gets plain pointers to the bar sets, while calls and puts own them. As source is
    // declared after both, it is destroyed before the bars it points to.
    SourceWithBars(std::unique_ptr<CDataSet> callBars, std::unique_ptr<CDataSet> putBars, int bars)
        : calls(std::move(callBars)), puts(std::move(putBars)), source(100.0, true)
    {
        source.call.descriptor.symbol = OptionSymbol(true, 100);
        source.call.bars = calls.get();
        source.put.descriptor.symbol = OptionSymbol(false, 100);
        source.put.bars = puts.get();
        source.Reserve(bars);
    }
    double At(StrikeVolumeSource::Series s, int i) const { return source.Value(s, i); }

    std::unique_ptr<CDataSet> calls, puts;
    StrikeVolumeSource source;
};
} // namespace ovstore_test

using namespace ovstore_test;
using S = StrikeVolumeSource;

// The Heikin-Ashi direction picks the sides: up gives call buy and put sell, down gives call sell
// and put buy. The bar's own direction sets the strength. With volume 100 and factor 0.55, the
// first row gives 100 x 0.55 x 1.5 = 82.5 and 55, the second 55 and 100 x 0.55 x 0.75 = 41.25.
TEST(OptionsVolumeStore, WeightsFollowBarAndHeikinAshiDirection)
{
    PriceBars prices(kFourKinds);
    SourceWithBars world(MakeBars("C", prices.start, {100, 100, 100, 100}),
                         MakeBars("P", prices.start, {100, 100, 100, 100}), 4);
    ASSERT_TRUE(world.source.SplitVolume(prices.Inputs(), {0, 3, nullptr, false}, 0.55));
    const double expected[4][4] = {// call buy, call sell, put buy, put sell
                                   {82.5, 0, 0, 55},
                                   {55, 0, 0, 41.25},
                                   {0, 41.25, 55, 0},
                                   {0, 55, 82.5, 0}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(world.At(S::kRawCallBuy, i), expected[i][0]);
        EXPECT_DOUBLE_EQ(world.At(S::kRawCallSell, i), expected[i][1]);
        EXPECT_DOUBLE_EQ(world.At(S::kRawPutBuy, i), expected[i][2]);
        EXPECT_DOUBLE_EQ(world.At(S::kRawPutSell, i), expected[i][3]);
    }
    // The accumulated and running series are filled although the last flag of the range is false:
    // 82.5 + 55 = 137.5, and four put bars of 100 make 400.
    EXPECT_DOUBLE_EQ(world.At(S::kAccumCallBuy, 3), 137.5);
    EXPECT_DOUBLE_EQ(world.At(S::kRunPutVol, 3), 400.0);
}

// A flat bar or flat Heikin-Ashi bar weighs like a falling one, since up needs a close above the
// open. Both flat therefore gives the same weights as down with Heikin-Ashi down. A missing input
// gives no weight to any side.
TEST(OptionsVolumeStore, FlatBarsAndMissingInputs)
{
    struct Case
    {
        const char* name;
        PriceBars::Row row;
        BuySellWeights expected;
    };
    const Case cases[] = {
        {"flat bar, HA up", {10, 10, 10, 11}, {1.0, 0, 0, 0.75}},
        {"up bar, flat HA", {10, 11, 10, 10}, {0, 0.75, 1.0, 0}},
        {"both flat", {10, 10, 10, 10}, {0, 1.0, 1.5, 0}},
        {"missing HA close", {10, 11, 10, NO_VALUE}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BuySellWeights w =
            ComputeBuySellWeights(c.row.open, c.row.close, c.row.haOpen, c.row.haClose, 1.0);
        EXPECT_DOUBLE_EQ(w.callBuy, c.expected.callBuy);
        EXPECT_DOUBLE_EQ(w.callSell, c.expected.callSell);
        EXPECT_DOUBLE_EQ(w.putBuy, c.expected.putBuy);
        EXPECT_DOUBLE_EQ(w.putSell, c.expected.putSell);
    }
}

// All five bars are up with Heikin-Ashi up, so the call buy share stays at 0.5 x 1.5 = 0.75 and
// the differences come from the volumes, the gap and the restart at index 3.
TEST(OptionsVolumeStore, AccumulationRestartsAndMissingBars)
{
    PriceBars prices(
        {{10, 11, 10, 11}, {10, 11, 10, 11}, {10, 11, 10, 11}, {10, 11, 10, 11}, {10, 11, 10, 11}});
    // The call has no bar at index 1; the put trades 0 at index 3.
    SourceWithBars world(MakeBars("C", prices.start, {10, NO_VALUE, 30, 40, 50}),
                         MakeBars("P", prices.start, {5, 5, 5, 0, 5}), 5);
    const std::vector<int> restarts = {3};
    ASSERT_TRUE(world.source.SplitVolume(prices.Inputs(), {0, 4, &restarts, true}, 0.5));

    EXPECT_EQ(world.At(S::kRawCallVol, 1), NO_VALUE);
    EXPECT_DOUBLE_EQ(world.At(S::kRunCallVol, 1), 10.0); // running total repeated
    EXPECT_DOUBLE_EQ(world.At(S::kCallVol, 2), 40.0);
    EXPECT_DOUBLE_EQ(world.At(S::kCallVol, 3), 40.0); // restart: the raw value alone
    EXPECT_DOUBLE_EQ(world.At(S::kCallVol, 4), 90.0);
    EXPECT_DOUBLE_EQ(world.At(S::kRunCallVol, 4), 130.0); // the day's total knows no restart
    // The put side restarts as well: 0 at index 3, then 5, so the difference is 90 - 5.
    EXPECT_DOUBLE_EQ(world.At(S::kDiff, 4), 90.0 - 5.0);
    EXPECT_DOUBLE_EQ(world.At(S::kCallBuy, 3), 40 * 0.75);
    // A bar where one side traded nothing has no ratio against it.
    EXPECT_EQ(world.At(S::kCallPutRatio, 3), NO_VALUE);
    EXPECT_DOUBLE_EQ(world.At(S::kPutCallRatio, 3), 0.0);
    // The ratio is taken from the bar's own volumes, 50 / 5 = 10. The accumulated values would
    // give 90 / 5 = 18.
    EXPECT_DOUBLE_EQ(world.At(S::kCallPutRatio, 4), 10.0);
    EXPECT_DOUBLE_EQ(world.source.maxVolume, 90.0);
    EXPECT_DOUBLE_EQ(world.source.maxCallPutRatio, 10.0);

    // One more tick of the last bar recomputes it from the values before it.
    ASSERT_TRUE(world.source.SplitVolume(prices.Inputs(), {4, 4, &restarts, true}, 0.5));
    // Bar 4 is rebuilt from bar 3, as 40 + 50 and 80 + 50. Adding to its own earlier result would
    // give 140 and 180.
    EXPECT_DOUBLE_EQ(world.At(S::kCallVol, 4), 90.0);
    EXPECT_DOUBLE_EQ(world.At(S::kRunCallVol, 4), 130.0);
}

TEST(OptionsVolumeStore, SplitWaitsForLoadedBarsAndCountsNothingFromFailedOnes)
{
    PriceBars prices(kFourKinds);
    {
        SourceWithBars loading(MakeBars("C", prices.start, {1, 1, 1, 1}), MakeBars("P", prices.start, {1}, 1),
                               4);
        // One side still loading refuses the whole split, even though the calls are ready, and the
        // series keep NO_VALUE.
        EXPECT_FALSE(loading.source.SplitVolume(prices.Inputs(), {0, 3, nullptr, true}, 0.5));
        EXPECT_EQ(loading.At(S::kRunCallVol, 0), NO_VALUE);
        // Beyond the capacity nothing is written either.
        SourceWithBars small(MakeBars("C", prices.start, {1}), MakeBars("P", prices.start, {1}), 2);
        EXPECT_FALSE(small.source.SplitVolume(prices.Inputs(), {0, 3, nullptr, true}, 0.5));
    }
    // The failed put set holds a bar with volume 9, which must not be counted. The split still
    // succeeds, and the calls add up to 4 x 7 = 28.
    SourceWithBars failed(MakeBars("C", prices.start, {7, 7, 7, 7}), MakeBars("P", prices.start, {9}, 3), 4);
    ASSERT_TRUE(failed.source.SplitVolume(prices.Inputs(), {0, 3, nullptr, true}, 0.5));
    EXPECT_DOUBLE_EQ(failed.At(S::kPutVol, 3), 0.0);
    EXPECT_DOUBLE_EQ(failed.At(S::kCallVol, 3), 28.0);
}

TEST(OptionsVolumeStore, PremiumAndWeightedVariants)
{
    PriceBars prices(kFourKinds);
    SourceWithBars world(MakeBars("C", prices.start, {10, 10, 10, 10}),
                         MakeBars("P", prices.start, {4, 4, 4, 4}), 4);
    ASSERT_TRUE(world.source.SplitPremium(prices.Inputs(), {0, 3, nullptr, false}, 1.0));
    // (2.2 + 1.8 + 2.0) / 3 x 10 x 100
    EXPECT_NEAR(world.At(S::kRawCallVol, 0), 2000.0, 1e-9);
    // The first bar is up with Heikin-Ashi up, so its call buy premium is 2000 x 1.0 x 1.5.
    EXPECT_NEAR(world.At(S::kRawCallBuy, 0), 3000.0, 1e-9);

    SourceWithBars weighted(MakeBars("C", prices.start, {10, 10, 10, 10}),
                            MakeBars("P", prices.start, {4, 4, 4, 4}), 4);
    CField callFactor("CallFactor"), putFactor("PutFactor");
    for (CField* f : {&callFactor, &putFactor})
    {
        f->Reserve(4, 0);
        f->SetCount(4);
    }
    // Bars given no factor add nothing: the calls make 10 x 0.5 + 10 x 1.0 = 15, the puts 4 x 1.0
    // at index 2.
    callFactor[0] = 0.5;
    callFactor[1] = 1.0;
    putFactor[2] = 1.0;
    ASSERT_TRUE(weighted.source.SplitWeighted(prices.Inputs(), callFactor, putFactor, {0, 3, nullptr, true}));
    EXPECT_DOUBLE_EQ(weighted.At(S::kCallVol, 3), 15.0);
    EXPECT_DOUBLE_EQ(weighted.At(S::kPutVol, 3), 4.0);
    EXPECT_DOUBLE_EQ(weighted.At(S::kRunCallVol, 3), 40.0); // the running total is unweighted
    // The weighted variant makes no buy and sell split, so these series stay without a value.
    EXPECT_EQ(weighted.At(S::kCallBuy, 3), NO_VALUE);
}

TEST(OptionsVolumeStore, AggregateOfNoSourcesWritesZeros)
{
    OptionsVolumeSeriesStore store;
    // Without sources there is no strike to report, and DBL_MIN stands for that.
    EXPECT_EQ(store.LowestStrike(), DBL_MIN);
    EXPECT_EQ(store.HighestStrike(), DBL_MIN);
    store.Reserve(3);
    store.Aggregate(0, 2);
    using T = OptionsVolumeSeriesStore;
    for (T::Series s : {T::kDiff, T::kCallBuyVol, T::kCallSellVol, T::kPutBuyVol, T::kPutSellVol})
        EXPECT_DOUBLE_EQ(store.Get(s).value(2), 0.0);
    // The total volume stays without a value, unlike the difference and the four buy and sell
    // series, which are written as 0.
    EXPECT_EQ(store.Get(T::kCallVol).value(2), NO_VALUE);
}

// ---- The strike window on the fake feed's chain ------------------------------------------

namespace ovstore_test
{
// Loads a chain through the fake feed into the store under test. A failed ASSERT in MakeChain
// leaves just that helper, so the test body would still run on.
class OvStoreWindow : public ::testing::Test
{
protected:
    // One expiration with 30 strikes 71..100; `withoutPut` leaves one strike without a put.
    void MakeChain(double withoutPut = 0.0)
    {
        expiry = TodayLocal() + 10 * 86400;
        std::vector<CFakeFeed::ChainOption> chain;
        for (int k = 0; k < 30; ++k)
        {
            const double strike = 71 + k;
            chain.push_back({COption(OptionSymbol(true, strike), "IBM", strike, expiry), true});
            // The default of 0.0 equals none of the strikes, so the chain is then complete.
            if (strike != withoutPut)
                chain.push_back({COption(OptionSymbol(false, strike), "IBM", strike, expiry), false});
        }
        feed.SetOptionChain("IBM", chain);
        store.SubscribeOptionList("IBM", Callbacks());
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_NE(store.GetOptionList(), nullptr);
        ASSERT_EQ(store.GetOptionList()->state, OPTIONLIST_LOADED);
    }
    void TearDown() override
    {
        // The store lets go of its subscriptions first, then the feed finishes its pending work,
        // so no event is left to arrive while the members are destroyed.
        store.Reset(Callbacks());
        feed.WaitIdle();
    }
    OptionsVolumeSeriesStore::WindowRequest Request(double price, int count)
    {
        OptionsVolumeSeriesStore::WindowRequest request;
        request.price = price;
        request.strikeCount = count;
        request.keys.interval = kFiveMinutes;
        request.callbacks = Callbacks();
        return request;
    }
    // Keeps the order of the sources, so comparing with Range also checks that the strikes ascend.
    std::vector<double> Strikes() const
    {
        std::vector<double> out;
        for (const auto& source : store.Sources())
            out.push_back(source->strike);
        return out;
    }
    static std::vector<double> Range(double from, double to)
    {
        std::vector<double> out;
        for (double s = from; s <= to; s += 1)
            out.push_back(s);
        return out;
    }

    CFakeFeed feed;
    // Declared after the feed it points to, so it is destroyed first.
    OptionsVolumeSeriesStore store{&feed};
    std::int32_t expiry = 0;
};
} // namespace ovstore_test

// The count is the number of strikes on each side of the money, so 81 with 3 gives 78 to 84. The
// window is cut at the ends of the chain: 99 with 3 stops at 100, and 71 with 1 starts at 71. The
// largest count must not overflow when combined with an index.
TEST_F(OvStoreWindow, WindowAroundTheMoney)
{
    MakeChain();
    struct Case
    {
        double price;
        int count;
        double from, to;
    };
    // ATM at index 10 (strike 81) and at index 28 (strike 99); "All" takes every strike.
    const Case cases[] = {
        {81.0, 3, 78, 84}, {99.0, 3, 96, 100}, {85.0, 0x7FFFFFFF, 71, 100}, {71.0, 1, 71, 72}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.price);
        store.Reset(Callbacks());
        // The list is handed over again after the Reset, as the window is built from it.
        store.SetOptionList(feed.GetOptionList("IBM"));
        EXPECT_EQ(store.BuildStrikeWindow(Request(c.price, c.count), nullptr), expiry);
        EXPECT_TRUE(store.ready);
        EXPECT_EQ(Strikes(), Range(c.from, c.to));
        EXPECT_DOUBLE_EQ(store.strikeStep, 1.0);
    }
    // One tick below the lowest strike leaves the store empty and not ready.
    store.Reset(Callbacks());
    store.SetOptionList(feed.GetOptionList("IBM"));
    store.BuildStrikeWindow(Request(70.99, 3), nullptr);
    EXPECT_FALSE(store.ready);
    EXPECT_TRUE(store.Sources().empty());
}

// With the put of 80 left out, the later puts sit one place earlier. Pairing by position would
// give 80 the put of 81.
TEST_F(OvStoreWindow, EachStrikeFindsItsPutByStrike)
{
    MakeChain(80.0);
    store.BuildStrikeWindow(Request(81.0, 3), nullptr);
    ASSERT_EQ(Strikes(), Range(78, 84));
    for (const auto& source : store.Sources())
    {
        SCOPED_TRACE(source->strike);
        EXPECT_EQ(source->call.descriptor.symbol, OptionSymbol(true, source->strike));
        if (source->strike == 80.0)
        {
            // The strike keeps its place in the window with the call alone, and its put side has
            // no bars.
            EXPECT_FALSE(source->put.Listed());
            EXPECT_EQ(source->put.bars, nullptr);
        }
        else
        {
            EXPECT_EQ(source->put.descriptor.symbol, OptionSymbol(false, source->strike));
        }
    }
}

TEST_F(OvStoreWindow, RecentringDropsLegsBeforeDeletingThem)
{
    MakeChain();
    std::vector<double> removed;
    store.SetRemovalHook(
        [&](StrikeVolumeSource& source)
        {
            // The legs are still intact when the owner hears of them.
            EXPECT_TRUE(source.call.Listed());
            removed.push_back(source.strike);
        });
    store.BuildStrikeWindow(Request(81.0, 2), nullptr);
    store.Reserve(10);
    ASSERT_EQ(Strikes(), Range(79, 83));
    EXPECT_FALSE(store.ShiftStrikeWindow(Request(81.2, 2), 9, true));  // inside the band
    // The price has left the window, but without readjusting only callAtm follows it to 84.
    EXPECT_FALSE(store.ShiftStrikeWindow(Request(84.0, 2), 9, false)); // no readjust: window kept
    EXPECT_EQ(Strikes(), Range(79, 83));
    EXPECT_DOUBLE_EQ(store.callAtm, 84.0);

    // Two strikes on each side of 86 share none with 79 to 83, so all five old sources are removed
    // and reported in ascending order.
    EXPECT_TRUE(store.ShiftStrikeWindow(Request(86.0, 2), 9, true));
    EXPECT_EQ(Strikes(), Range(84, 88));
    EXPECT_EQ(removed, Range(79, 83));
    // The new sources must have room for bar index 9 straight away, as the store was reserved for
    // 10 bars before the shift.
    for (const auto& source : store.Sources())
        EXPECT_EQ(source->capacity, 10);
    // The hook refers to the local list, and TearDown resets the store after that list is gone, so
    // it is taken off here.
    store.SetRemovalHook(nullptr);
}
