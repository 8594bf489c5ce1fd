// The trade flow study on the fake feed's ticks: trades recorded only from
// trade updates, the bin size from the ATR fixed until a reset, the session
// start, symbol and interval changes, leaving the stream while ticks arrive,
// the record with its background colour, the dialog's refusals, and the
// columns painted after the chart's menu added the study.
#include "studies/trend/TradeFlow.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropTradeFlow.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/QOscTestSupport.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tradeflow_test
{
const std::int32_t kDay = MakeLocalTime(2024, 1, 3, 0, 0, 0);

// One-minute bars from 09:30 whose every true range is `range` (close in the middle).
std::unique_ptr<CDataSet> MakeBars(const std::string& symbol, double range, int interval = 1,
                                   bool allSessions = true, int count = 20)
{
    auto set = std::make_unique<CDataSet>(symbol, interval, allSessions, 0, 0);
    set->Lock();
    set->AddStandardFields();
    for (int i = 0; i < count; ++i)
        set->AppendBar(kDay + 9 * 3600 + 1800 + i * 60 * interval, 100, 100 + range / 2, 100 - range / 2, 100,
                       1000, DBL_MIN);
    set->Unlock();
    return set;
}

CFakeFeed::Quote Trade(std::int32_t time, double last, double bid, double ask, double size)
{
    CFakeFeed::Quote q;
    q.time = time;
    q.last = last;
    q.lastSize = size;
    q.bid = bid;
    q.ask = ask;
    return q;
}

// The study on a chart state of its own over hand-made bars, quoting from a fake feed.
struct World
{
    explicit World(double range, bool allSessions = true) : set(MakeBars("IBM", range, 1, allSessions))
    {
        chart.SetDataSetInUse(set.get());
        study = std::make_unique<CTradeFlow>(nullptr, &chart, 1, &feed);
    }
    // Binds the study and waits until the feed streams its symbol.
    void Bind(CDataSet* bound)
    {
        chart.SetDataSetInUse(bound);
        study->OnDataSetBound(bound);
        feed.WaitIdle();
    }
    void Push(const std::vector<CFakeFeed::Quote>& quotes, const std::string& symbol = "IBM")
    {
        for (const CFakeFeed::Quote& q : quotes)
            feed.PushQuote(symbol, q);
        ASSERT_TRUE(feed.WaitIdle());
    }

    CFakeFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    std::unique_ptr<CDataSet> set;
    std::unique_ptr<CTradeFlow> study;
};

const TradeFlowBin* Bin(const TradeFlowPeriod& period, double level)
{
    for (const TradeFlowBin& bin : period.bins)
        if (std::abs(bin.level - level) < 1e-9)
            return &bin;
    return nullptr;
}
} // namespace tradeflow_test

TEST(TradeFlow, BinSizeComesFromTheAtrStepAndStaysUntilReset)
{
    struct Case
    {
        double range;
        double bin;
    };
    // Two-decimal prices: the largest step of 0.01, 0.05, 0.1, 0.25, 0.5, 1, 2.5 ... below
    // the ATR; at or below one tick, half a tick.
    const Case cases[] = {{2.6, 2.5}, {1.0, 0.5}, {0.3, 0.25}, {0.008, 0.005}, {0.0, 0.005}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        tradeflow_test::World world(c.range);
        world.Bind(world.set.get());
        EXPECT_EQ(world.study->GetBinSize(), 0) << "fixed by the first calculation";
        world.study->Calculate();
        EXPECT_DOUBLE_EQ(world.study->GetBinSize(), c.bin);
    }

    tradeflow_test::World world(2.6);
    world.Bind(world.set.get());
    world.study->Calculate();
    // Bars of another range do not move the bins of a running study ...
    std::unique_ptr<CDataSet> calmer = tradeflow_test::MakeBars("IBM", 1.0);
    world.Bind(calmer.get());
    world.study->Calculate();
    EXPECT_DOUBLE_EQ(world.study->GetBinSize(), 2.5);
    // ... a reset does; and without Auto range the user's range is the bin.
    world.study->Reset();
    world.study->Calculate();
    EXPECT_DOUBLE_EQ(world.study->GetBinSize(), 0.5);
    world.study->autoRange = 0;
    world.study->userRange = 0.2;
    world.study->Reset();
    world.study->Calculate();
    EXPECT_DOUBLE_EQ(world.study->GetBinSize(), 0.2);

    // Fewer bars than the ATR period: nothing is calculated.
    world.study->atrPeriod = 21;
    world.study->Reset();
    world.study->Calculate();
    EXPECT_FALSE(world.study->IsComputed());
}

TEST(TradeFlow, RecordsTradeUpdatesOfItsSymbolIntoTheColumns)
{
    using tradeflow_test::Trade;
    tradeflow_test::World world(2.6);
    world.Bind(world.set.get());
    ASSERT_NE(world.study->GetQuoteHandle(), nullptr);
    const std::int32_t t = tradeflow_test::kDay + 10 * 3600; // minute 600 of the day
    CFakeFeed::Quote quoteOnly;
    quoteOnly.time = t;
    quoteOnly.bid = 101.0;
    quoteOnly.ask = 101.1;
    world.Push({quoteOnly});
    EXPECT_EQ(world.study->GetStore().GetTradeCount(), 0U) << "no trade in that update";

    world.Push({Trade(t + 1, 101.1, 101.0, 101.1, 300),   // at the ask
                Trade(t + 2, 101.0, 101.0, 101.1, 100),   // at the bid
                Trade(t + 3, 101.05, 101.0, 101.1, 900),  // between: not counted
                Trade(t + 62, 97.4, 97.4, 97.4, 50),      // bid = ask: bought
                Trade(t + 70, 104.9, 104.8, 104.9, 20)}); // minute after
    world.Push({quoteOnly}, "MSFT");                      // another symbol is not ours
    EXPECT_EQ(world.study->GetStore().GetTradeCount(), 5U);

    world.study->Calculate();
    const TradeFlowAggregator& columns = world.study->GetColumns();
    const TradeFlowPeriod& acc = columns.GetPeriods().back();
    ASSERT_EQ(acc.bins.size(), 3U);
    const TradeFlowBin* mid = tradeflow_test::Bin(acc, 100.0);
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->askVolume, 300);
    EXPECT_EQ(mid->bidVolume, 100);
    EXPECT_EQ(mid->difference, 200);
    ASSERT_NE(tradeflow_test::Bin(acc, 95.0), nullptr);
    EXPECT_EQ(tradeflow_test::Bin(acc, 95.0)->askVolume, 50);
    EXPECT_DOUBLE_EQ(columns.GetLowestLevel(), 95.0);
    EXPECT_DOUBLE_EQ(columns.GetHighestLevel(), 102.5);
    // The 1-minute column: minute 601 current, minute 600 previous.
    const TradeFlowPeriod& one = columns.GetPeriods().front();
    ASSERT_NE(tradeflow_test::Bin(one, 100.0), nullptr);
    EXPECT_EQ(tradeflow_test::Bin(one, 100.0)->previousAskVolume, 300);
    EXPECT_EQ(tradeflow_test::Bin(one, 95.0)->askVolume, 50);
}

// The ladder walks the rungs it can show, never more than one a pixel row: a
// tiny "User Range" once made every paint walk every rung of the range.
TEST(TradeFlow, TheLadderVisitsOnlyTheRungsThePlotShows)
{
    struct Case
    {
        const char* name;
        double lowest, top, bin, shownLow, shownHigh;
        int rows;
        double first, last, stride;
    };
    const Case cases[] = {
        {"all shown", 100, 101.5, 0.5, 90, 110, 300, 0, 3, 1},
        {"partly shown", 100, 200, 1, 149.5, 160.5, 300, 49, 161 - 100, 1},
        {"tiny bin", 100, 101, 1e-7, 90, 110, 300, 0, 1e7, std::ceil((1e7 + 1) / 300)},
        {"tinier bin, little shown", 100, 101, 1e-9, 100.5, 100.5 + 1e-7, 300, 5e8 - 1, 5e8 + 101, 1},
        {"nothing shown", 100, 101, 0.5, 200, 300, 300, 0, -1, 1},
        {"no bin", 100, 101, 0, 90, 110, 300, 0, -1, 1},
        {"no number", 100, 101, 0.5, NAN, 110, 300, 0, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TradeFlowLadderSteps steps =
            ChooseLadderSteps(c.lowest, c.top, c.bin, c.shownLow, c.shownHigh, c.rows);
        EXPECT_NEAR(steps.first, c.first, 2);
        EXPECT_NEAR(steps.last, c.last, 2);
        EXPECT_EQ(steps.stride, c.stride);
        EXPECT_LE(steps.count, c.rows + 1);
        EXPECT_EQ(steps.count,
                  steps.last < steps.first ? 0 : std::floor((steps.last - steps.first) / steps.stride) + 1);
    }
    // Rung numbers past 2^53, where adding 1 changes nothing, are counted all the same.
    const TradeFlowLadderSteps far = ChooseLadderSteps(0, 200, 1e-14, 100, 100 + 1e-12, 300);
    EXPECT_GT(far.first, 9e15);
    EXPECT_GE(far.count, 1);
    EXPECT_LE(far.count, 301);
}

TEST(TradeFlow, BeforeTheSessionNothingIsAggregated)
{
    using tradeflow_test::Trade;
    // Regular session hours; the study is created and bound before the open.
    tradeflow_test::World world(2.6, false);
    std::int32_t now = tradeflow_test::kDay + 8 * 3600;
    world.study->clock = [&now] { return now; };
    world.Bind(world.set.get());
    ASSERT_TRUE(world.study->IsBeforeSession());
    world.Push({Trade(now, 100.1, 100.0, 100.1, 5)});
    world.study->Calculate();
    EXPECT_EQ(world.study->GetLastComputed(), 19);
    EXPECT_EQ(world.study->GetBinSize(), 0);
    EXPECT_EQ(world.study->GetColumns().GetLowestLevel(), DBL_MIN);
    // After the open the first calculation fixes the bins and takes the recorded trades.
    now = tradeflow_test::kDay + 10 * 3600;
    world.study->Calculate();
    EXPECT_FALSE(world.study->IsBeforeSession());
    EXPECT_DOUBLE_EQ(world.study->GetBinSize(), 2.5);
    EXPECT_DOUBLE_EQ(world.study->GetColumns().GetLowestLevel(), 100.0);
}

TEST(TradeFlow, NewSymbolEmptiesTheStoreAnotherIntervalKeepsIt)
{
    using tradeflow_test::Trade;
    tradeflow_test::World world(2.6);
    world.Bind(world.set.get());
    CSnapshot* first = world.study->GetQuoteHandle();
    world.Push({Trade(tradeflow_test::kDay + 36000, 100.1, 100.0, 100.1, 5)});
    world.study->Calculate();

    std::unique_ptr<CDataSet> fiveMinutes = tradeflow_test::MakeBars("IBM", 2.6, 5);
    world.Bind(fiveMinutes.get());
    EXPECT_EQ(world.study->GetQuoteHandle(), first);
    EXPECT_EQ(world.study->GetStore().GetTradeCount(), 1U);
    EXPECT_EQ(world.study->GetColumns().GetLowestLevel(), DBL_MIN) << "the columns are rebuilt";
    world.study->Calculate();
    EXPECT_DOUBLE_EQ(world.study->GetColumns().GetLowestLevel(), 100.0);

    std::unique_ptr<CDataSet> other = tradeflow_test::MakeBars("MSFT", 2.6);
    world.Bind(other.get());
    EXPECT_EQ(world.study->GetStore().GetTradeCount(), 0U);
    ASSERT_NE(world.study->GetQuoteHandle(), nullptr);
    EXPECT_EQ(world.study->GetQuoteHandle()->GetSymbol(), "MSFT");
    EXPECT_EQ(world.feed.GetQuoteUnsubscribeCount("IBM"), 1) << "IBM's handle was its last";
    world.Push({Trade(tradeflow_test::kDay + 36000, 50.1, 50.0, 50.1, 5)}, "MSFT");
    EXPECT_EQ(world.study->GetStore().GetTradeCount(), 1U);
}

TEST(TradeFlow, DestroyedWhileTicksArriveIsNeverCalledAgain)
{
    using tradeflow_test::Trade;
    tradeflow_test::World world(2.6);
    world.Bind(world.set.get());
    for (int i = 0; i < 400; ++i)
        world.feed.PushQuote("IBM",
                             Trade(tradeflow_test::kDay + 36000 + i, 100 + i % 7 * 0.1, 100, 100.3, 1));
    world.study.reset();
    for (int i = 0; i < 100; ++i)
        world.feed.PushQuote("IBM", Trade(tradeflow_test::kDay + 37000 + i, 100.2, 100, 100.3, 1));
    EXPECT_TRUE(world.feed.WaitIdle());
}

TEST(TradeFlow, RecordKeepsEveryFieldAndTheBackgroundColour)
{
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kTradeFlow, nullptr, nullptr, 7);
    auto* saved = dynamic_cast<CTradeFlow*>(made.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetDefaultFileName(), "TradeFlow");
    EXPECT_TRUE(saved->overlay);
    saved->autoRange = 0;
    saved->atrPeriod = 30;
    saved->userRange = 0.75;
    saved->scaleMode = CTradeFlowProperties::kShared;
    saved->displayDifference = 1;
    saved->currentAskColor = RGB(1, 2, 3);
    saved->previousBidColor = RGB(4, 5, 6);
    saved->backgroundColor = RGB(200, 10, 20);
    saved->textColor = RGB(7, 8, 9);
    saved->widthFactor = 9;
    saved->offset = 80;
    CTradeFlow loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(*saved, loaded);
    EXPECT_EQ(loaded.instanceId, 7);
    EXPECT_EQ(loaded.autoRange, 0);
    EXPECT_EQ(loaded.atrPeriod, 30);
    EXPECT_EQ(loaded.userRange, 0.75);
    EXPECT_EQ(loaded.scaleMode, CTradeFlowProperties::kShared);
    EXPECT_EQ(loaded.displayDifference, 1);
    EXPECT_EQ(loaded.currentAskColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.previousBidColor, RGB(4, 5, 6));
    EXPECT_EQ(loaded.backgroundColor, RGB(200, 10, 20));
    EXPECT_EQ(loaded.textColor, RGB(7, 8, 9));
    EXPECT_EQ(loaded.widthFactor, 9);
    EXPECT_EQ(loaded.offset, 80);

    // A damaged range (zero or negative) in a file would divide by zero: the default stays.
    for (const double range : {0.0, -2.0})
    {
        saved->userRange = range;
        CTradeFlow guarded(nullptr, nullptr, -1);
        studytest::TempFolder folder;
        osctest::WriteStore(folder.File("range.kvs"), [&](CFlexiStore& s) { saved->Save(s); });
        ASSERT_TRUE(osctest::ReadStudy(folder.File("range.kvs"), guarded));
        EXPECT_EQ(guarded.userRange, 1.0) << range;
    }
}

class DlgPropTradeFlowTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropTradeFlowTest, RefusesAUserRangeOfZeroOrBelow)
{
    struct Case
    {
        const char* range;
        bool refused;
    };
    const Case cases[] = {{"0", true}, {"-1", true}, {"0.25", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        CDlgPropTradeFlow dialog(&parent);
        int result = 0;
        const bool stayed = OkStaysOpen(dialog, {{CDlgPropTradeFlow::kUserRangeId, c.range}}, result);
        EXPECT_EQ(stayed, c.refused);
        EXPECT_EQ(result, c.refused ? IDCANCEL : IDOK);
        if (!c.refused)
        {
            EXPECT_EQ(dialog.userRange, 0.25);
        }
    }
    // The bounded edits as well.
    CDlgPropTradeFlow dialog(&parent);
    int result = 0;
    EXPECT_TRUE(OkStaysOpen(dialog, {{CDlgPropTradeFlow::kWidthFactorId, "25"}}, result));
}

TEST_F(DlgPropTradeFlowTest, AddedFromTheChartMenuPaintsItsColumns)
{
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    qosctest::OpenAndAddFromMenu<CDlgPropTradeFlow>(feed, chart, study_ids::kTradeFlow);
    ASSERT_EQ(chart.GetPaneCount(), 1) << "an overlay of the price pane";
    CTradeFlow* flow = qosctest::FindPaneStudy<CTradeFlow>(chart, 0);
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(flow->GetQuoteHandle(), nullptr);
    // In session whatever the machine's clock says.
    const std::int32_t noon = MakeLocalTime(2024, 6, 3, 12, 0, 0);
    flow->clock = [noon] { return noon; };
    // Colours no candle or axis uses.
    flow->currentAskColor = RGB(1, 250, 3);
    flow->currentBidColor = RGB(250, 1, 3);
    ASSERT_TRUE(feed.WaitIdle());

    CDataSet* set = chart.GetChartInfo().GetDataSet();
    ASSERT_NE(set, nullptr);
    set->Lock();
    const double close = set->GetValue(COL_CLOSE, set->GetCount() - 1);
    const std::int32_t lastTime = set->GetTime(set->GetCount() - 1);
    set->Unlock();
    for (int i = 0; i < 20; ++i)
    {
        const double price = close - 1 + i * 0.1;
        feed.PushQuote("IBM", tradeflow_test::Trade(noon + i, price, price - 0.05, price,
                                                    static_cast<double>(100 + i)));             // bought
        feed.PushQuote("IBM", tradeflow_test::Trade(noon + i, price, price, price + 0.05, 50)); // sold
    }
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_EQ(flow->GetStore().GetTradeCount(), 40U);
    // A bar update has the chart calculate its dependents.
    CFakeFeed::Bar bar{lastTime, close, close + 1, close - 1, close + 0.01, 2000, DBL_MIN};
    feed.PushBar("IBM", bar);
    ASSERT_TRUE(uitest::PumpUntil([&] { return flow->GetColumns().GetLowestLevel() != DBL_MIN; }));
    // The user's "Home": the view takes in the empty slots the study asked for.
    chart.ResetView(false, false);
    EXPECT_GT(flow->GetBinSize(), 0);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(0), flow->currentAskColor), 0);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(0), flow->currentBidColor), 0);
    // The price ladder right of the last column, in the text colour.
    flow->textColor = RGB(3, 3, 250);
    chart.GetPane(0)->Invalidate(FALSE);
    const CTimeScalePane* axis = chart.GetChartInfo().timeScalePane;
    ASSERT_NE(axis, nullptr);
    const int ladderX =
        axis->IndexToX(flow->ColumnStartIndex(chart.GetChartInfo().GetBarCount(), 5) + flow->widthFactor + 1);
    const uitest::WindowImage image = uitest::PrintWindowToImage(chart.GetPane(0));
    long ladder = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = ladderX; x < image.width; ++x)
            ladder += image.Pixel(x, y) == flow->textColor;
    EXPECT_GT(ladder, 0);

    // Differences: a heavy sale turns the lowest bin negative, the others stay bought.
    feed.PushQuote("IBM", tradeflow_test::Trade(noon + 30, close - 1, close - 1, close - 0.95, 9000));
    ASSERT_TRUE(feed.WaitIdle());
    bar.close += 0.01;
    feed.PushBar("IBM", bar);
    const double lowest = flow->GetColumns().GetLowestLevel();
    const auto lowestDifference = [&]
    {
        for (const TradeFlowBin& bin : flow->GetColumns().GetPeriods().back().bins)
            if (bin.level == lowest)
                return bin.difference;
        return 0.0;
    };
    ASSERT_TRUE(uitest::PumpUntil([&] { return lowestDifference() < 0; }));
    const long soldVolumes = qosctest::CountPixels(chart.GetPane(0), flow->currentBidColor);
    flow->displayDifference = 1;
    chart.GetPane(0)->Invalidate(FALSE);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(0), flow->currentAskColor), 0);
    const long sold = qosctest::CountPixels(chart.GetPane(0), flow->currentBidColor);
    EXPECT_GT(sold, 0) << "the negative bin";
    EXPECT_LT(sold, soldVolumes) << "only the negative bin, where every bin had sales";

    // The page keeps the study with its colours; restored, it follows the price study again.
    flow->backgroundColor = RGB(10, 20, 30);
    studytest::TempFolder folder;
    const std::string page = folder.File("page.rec");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(page, CFlexiStore::modeWrite));
        chart.SaveChart(store);
        store.Close();
    }
    qosctest::RoadChart restored;
    ASSERT_TRUE(restored.Open(feed, qosctest::WavyBars(200)));
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(page, CFlexiStore::modeRead));
        store.formatVersion = kChartRecordVersion;
        ASSERT_TRUE(restored.LoadChart(store, true));
    }
    ASSERT_TRUE(
        uitest::PumpUntil([&] { return qosctest::FindPaneStudy<CTradeFlow>(restored, 0) != nullptr; }));
    CTradeFlow* back = qosctest::FindPaneStudy<CTradeFlow>(restored, 0);
    EXPECT_EQ(back->backgroundColor, RGB(10, 20, 30));
    EXPECT_EQ(back->currentAskColor, RGB(1, 250, 3));
    CStudy* price = restored.GetBarPane()->GetFirstStudy();
    ASSERT_NE(price, nullptr);
    const std::vector<CStudy*>& dependents = price->GetDependents();
    EXPECT_NE(std::find(dependents.begin(), dependents.end(), back), dependents.end());
}
