// The call/put volume study of the option cross view: its moneyness
// thresholds and price-volume tables, then the study on a chart fed by the
// fake feed (only-puts and only-calls bars, a day an option did not trade, a
// new option bar restarting the calculation at the right bar), its range,
// badges, Data Window rows, record and dialog.
#include "views/optioncross/OptionCrossCallPutVolume.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/store/FlexiStore.h"
#include "platform/base/ControlMessages.h"
#include "studies/framework/StudyChartPane.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace optioncross_volume_test
{
using Props = COptionCrossCallPutVolumeProperties;

// The thresholds and the counting functions are checked together: each price yields a call and a
// put threshold, and the three strikes are then swept through CallCounts and PutCounts with them.
// Out-of-the-money calls lie strictly above the call threshold and puts strictly below the put
// threshold; the at-or-out choice adds the threshold strike itself.
TEST(CallPutVolumeThresholds, TheTwoPointEightRuleAndWhatEachMoneynessCounts)
{
    // A std::set iterates in ascending order, so the lists gathered below come out sorted and can
    // be compared directly with the expected vectors.
    const std::set<double> strikes = {95, 100, 105};
    struct Case
    {
        const char* name;
        double price;
        double call, put;
        std::vector<double> otmCalls, otmPuts, atOtmCalls, atOtmPuts;
    };
    // Between two strikes the call starts at the lower one and the put at the upper one; a side
    // moves across when the price is at least about 2.8 times nearer to the other strike. At 101
    // the call's ratio is (101-100)/(105-101) = 1/4, so it stays, while the put's is 4/1, so it
    // drops to 100. At 104.5 the call's ratio is 4.5/0.5 = 9. Outside the strikes both sides take
    // the nearest end.
    const Case cases[] = {
        {"101: 1/4 keeps the call at 100, 4/1 moves the put to 100",
         101,
         100,
         100,
         {105},
         {95},
         {100, 105},
         {95, 100}},
        {"104.5: 9 moves the call to 105, the put stays at 105",
         104.5,
         105,
         105,
         {},
         {95, 100},
         {105},
         {95, 100, 105}},
        {"on a strike", 100, 100, 100, {105}, {95}, {100, 105}, {95, 100}},
        {"below the lowest strike", 90, 95, 95, {100, 105}, {}, {95, 100, 105}, {95}},
        {"above the highest strike", 110, 105, 105, {}, {95, 100}, {105}, {95, 100, 105}},
    };
    for (const Case& c : cases)
    {
        const MoneynessThresholds t = FindMoneynessThresholds(strikes, c.price);
        // Exact comparison of doubles is right here, since a threshold is one of the strikes and
        // not a calculated price.
        EXPECT_EQ(t.call, c.call) << c.name;
        EXPECT_EQ(t.put, c.put) << c.name;
        // Builds the list of strikes one side counts under a moneyness choice. It holds the
        // current case's thresholds by reference, so it is made anew inside the loop.
        const auto counted = [&](bool call, int moneyness)
        {
            std::vector<double> out;
            for (const double strike : strikes)
                if (call ? CallCounts(moneyness, strike, t) : PutCounts(moneyness, strike, t))
                    out.push_back(strike);
            return out;
        };
        EXPECT_EQ(counted(true, Props::kOutOfTheMoney), c.otmCalls) << c.name;
        EXPECT_EQ(counted(false, Props::kOutOfTheMoney), c.otmPuts) << c.name;
        EXPECT_EQ(counted(true, Props::kAtOrOutOfTheMoney), c.atOtmCalls) << c.name;
        EXPECT_EQ(counted(false, Props::kAtOrOutOfTheMoney), c.atOtmPuts) << c.name;
        // With all options chosen the thresholds have no effect: the three strikes count even in
        // the cases where the out-of-the-money list is empty.
        EXPECT_EQ(counted(true, Props::kAllOptions).size(), 3u) << c.name;
    }
}

// One bar's share of the total under either model, with DBL_MIN standing for a missing number on
// the way in and on the way out.
TEST(CallPutVolumeThresholds, PriceAndContractVolume)
{
    struct Case
    {
        int model;
        double high, low, close, volume, expected;
    };
    // Price volume is the premium paid: 1.5 a share times 10 contracts times 100 shares gives
    // 1500, and a missing high makes the result missing. Contract volume takes the volume alone,
    // so missing prices do no harm, but a missing volume is passed on as missing.
    const Case cases[] = {
        {Props::kPriceVolume, 2.0, 1.0, 1.5, 10, 1500},
        {Props::kPriceVolume, DBL_MIN, 1.0, 1.5, 10, DBL_MIN},
        {Props::kContractVolume, DBL_MIN, DBL_MIN, DBL_MIN, 10, 10},
        {Props::kContractVolume, 2.0, 1.0, 1.5, DBL_MIN, DBL_MIN},
    };
    // The comparison has to be exact: DBL_MIN is so small that an absolute tolerance would also
    // accept zero, and zero volume is not the same as no volume.
    for (const Case& c : cases)
        EXPECT_EQ(OptionBarContribution(c.model, c.high, c.low, c.close, c.volume), c.expected);
}

// Fixes the base class's constructor arguments so that the fixture can hold a chart as a plain
// default-constructed member.
class Chart : public CStudyChartPane
{
public:
    Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

// Daily option bars on the listed days of the underlying's ten, each of the volume given.
std::vector<CFakeFeed::Bar> OptionBars(std::initializer_list<int> days, double volume)
{
    // The option bars borrow their times from the underlying's bars, which is what lets the study
    // match an option's day to a chart bar. Days must lie in 0 to 9, because the index is not
    // checked.
    const std::vector<CFakeFeed::Bar> underlying = chart_test::DailyBars(10);
    std::vector<CFakeFeed::Bar> bars;
    for (const int day : days)
        bars.push_back({underlying[static_cast<size_t>(day)].time, 1.5, 2.0, 1.0, 1.5, volume, 50});
    return bars;
}

// IBM closes at 100 + day over ten days; one strike pair at 100 whose call did
// not trade on days 3 and 8 to 9 and whose put traded only on days 3 and 5.
class CallPutVolumeRoad : public chart_test::ModalDialogTest
{
protected:
    // The order matters: the window exists before the symbol is set, the histories are in the feed
    // before the chart asks for them, and the study is added only once the chart has loaded its
    // bars.
    void SetUp() override
    {
        chart_test::ModalDialogTest::SetUp();
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", chart_test::DailyBars(10));
        feed.SetHistory("IBM C100", OptionBars({0, 1, 2, 4, 5, 6, 7}, 10));
        feed.SetHistory("IBM P100", OptionBars({3, 5}, 4));
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        // Two waits are needed. The first lets the feed finish its work; the second runs this
        // thread's message loop until the chart has taken the load.
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
        auto made =
            std::make_unique<COptionCrossCallPutVolume>(chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        // The plain pointer is taken before release() hands the study to the chart. The fixture
        // uses it afterwards but does not delete it.
        study = made.get();
        chart.AddStudy(made.release());
        // With contract volume the expected results are simply the volumes fed in, 10 for the call
        // and 4 for the put.
        study->calculationModel = Props::kContractVolume;
    }
    void TearDown() override
    {
        // The window goes first, while the feed member still exists, and the feed is then drained
        // before the base class cleans up.
        chart.DestroyWindow();
        feed.WaitIdle();
        chart_test::ModalDialogTest::TearDown();
    }
    // Gives the study its pair and returns once the put's bar on day 5 shows in the output.
    // Waiting for IsComputed alone would not prove that the put's bars took part in the
    // calculation.
    void SetPair()
    {
        study->SetOptions({&call}, {&put});
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil(
            [&]
            { return study->IsComputed() && Value(COptionCrossCallPutVolume::kPutVolume, 5) != NO_VALUE; }));
    }
    // Reads an output at a bar index of the underlying's chart, not of the option's own bars: the
    // put's second bar is found at 5.
    double Value(int output, int bar) const
    {
        return study->outputs[static_cast<size_t>(output)]->value(bar);
    }

    // The options are passed to the study by address. They are declared ahead of the chart, so
    // they are destroyed after it.
    COption call{"IBM C100", "IBM", 100, 0};
    COption put{"IBM P100", "IBM", 100, 0};
    // Declared before the chart and therefore destroyed after it, so the chart's destructor still
    // finds its feed.
    chart_test::InstalledFeed feed;
    Chart chart;
    COptionCrossCallPutVolume* study = nullptr;
};

TEST_F(CallPutVolumeRoad, SumsEachSideOnItsOwnDaysOnly)
{
    SetPair();
    using S = COptionCrossCallPutVolume;
    // The calculation runs to the last of the underlying's ten bars, although neither option
    // traded on days 8 and 9.
    EXPECT_EQ(study->GetLastComputed(), 9);
    // Day 3: only the put traded; the call's day-2 bar is not counted again.
    EXPECT_EQ(Value(S::kPutVolume, 3), -4.0) << "puts hang below the zero line";
    // A side without a trade is missing, not zero, and the difference and the ratio are missing as
    // soon as one of their sides is.
    EXPECT_EQ(Value(S::kCallVolume, 3), NO_VALUE);
    EXPECT_EQ(Value(S::kDifference, 3), NO_VALUE);
    EXPECT_EQ(Value(S::kRatio, 3), NO_VALUE);
    // Day 4: only the call traded.
    EXPECT_EQ(Value(S::kCallVolume, 4), 10.0);
    EXPECT_EQ(Value(S::kPutVolume, 4), NO_VALUE) << "the put's day-3 bar is not day 4's volume";
    EXPECT_EQ(Value(S::kDifference, 4), NO_VALUE);
    // Day 5: both.
    EXPECT_EQ(Value(S::kDifference, 5), 6.0);
    // Puts as a percentage of calls, from the unsigned put volume: 4 / 10 * 100 = 40. The
    // difference above is 10 - 4 = 6.
    EXPECT_EQ(Value(S::kRatio, 5), 40.0);
    EXPECT_EQ(Value(S::kCallVolume, 9), NO_VALUE) << "no option traded";

    // Data Window: the put row positive, a missing value stays missing.
    DataWindowRows rows;
    study->FillDataWindow(3, rows);
    // The rows are read by index below, so a wrong count has to stop the test here.
    ASSERT_EQ(rows.GetCount(), 4);
    EXPECT_STREQ(rows.GetRow(1).name, "Put Vol");
    EXPECT_EQ(rows.GetRow(1).value, 4.0);
    EXPECT_EQ(rows.GetRow(0).value, NO_VALUE);
    // The ratio row carries 100 in decimals, the same number the study uses as its numberFormat
    // when it displays the ratio.
    EXPECT_EQ(rows.GetRow(3).decimals, 100);

    // Range and badges of display 0: the put badge holds the stored negative value.
    study->GetValueRange(0, 5);
    // Over bars 0 to 5 the calls reach 10 and the puts hang down to -4, so the range has to take
    // in both sides of zero.
    EXPECT_EQ(study->rangeHigh, 10.0);
    EXPECT_EQ(study->rangeLow, -4.0);
    ASSERT_NE(study->valueScale.GetBadge(2), nullptr);
    EXPECT_EQ(study->valueScale.GetBadge(1)->value, 10.0);
    EXPECT_EQ(study->valueScale.GetBadge(2)->value, -4.0);
}

TEST_F(CallPutVolumeRoad, PriceVolumeCountsThePremium)
{
    // The model is changed before the options are set, so the first calculation with bars already
    // uses it.
    study->calculationModel = Props::kPriceVolume;
    SetPair();
    // Day 4 has a call bar closing at 1.5 with a volume of 10: 1.5 * 10 * 100 = 1500.
    EXPECT_EQ(Value(COptionCrossCallPutVolume::kCallVolume, 4), 1500.0);
}

TEST_F(CallPutVolumeRoad, ANewOptionBarRestartsAtTheUnderlyingBarOfItsPreviousLastBar)
{
    SetPair();
    // One stream for the underlying and one for each of the two options.
    EXPECT_EQ(feed.GetBarStreams().size(), 3u);
    // The call trades on day 8: appended after its day-7 bar.
    const std::vector<CFakeFeed::Bar> underlying = chart_test::DailyBars(10);
    // A volume of 7 differs from the 10 of the other call bars, so finding it at bar 8 proves that
    // the new bar was counted and not an older one repeated.
    feed.PushBar("IBM C100", OptionBars({8}, 7).front());
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return Value(COptionCrossCallPutVolume::kCallVolume, 8) == 7.0; }))
        << "the calculation went back from the last computed bar 9 to bar 7";
    EXPECT_EQ(study->GetPendingTime(), underlying[9].time) << "taken and replaced by the last bar's time";
}

TEST_F(CallPutVolumeRoad, ClearingTheOptionsGivesTheirSetsBack)
{
    SetPair();
    // Counted while the pair is held. Clearing must lower it by two, one set for the call and one
    // for the put, and leave the chart's own set alone.
    const int held = feed.GetDataSetCounts().second;
    study->ClearOptions();
    EXPECT_TRUE(study->GetOptions().empty());
    EXPECT_FALSE(study->IsComputed());
    EXPECT_EQ(feed.GetDataSetCounts().second, held - 2);
}

TEST_F(CallPutVolumeRoad, RatioDisplayKeepsItsFormatThroughTheRecord)
{
    SetPair();
    COptionCrossCallPutVolumeProperties edited;
    edited.display = Props::kPutCallRatio;
    edited.moneyness = Props::kAtOrOutOfTheMoney;
    edited.calculationModel = Props::kContractVolume;
    study->ApplyProperties(edited);
    EXPECT_EQ(study->numberFormat, 100);
    // Only day 5 has both a call and a put volume, so the ratio's single value, 40, decides the
    // range over the ten bars.
    study->GetValueRange(0, 9);
    EXPECT_EQ(study->rangeHigh, 40.0);
    ASSERT_NE(study->valueScale.GetBadge(1), nullptr);
    EXPECT_EQ(study->valueScale.GetBadge(1)->formatCode, 100);

    testsupport::TempFolder folder;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("study.kvs"), CFlexiStore::modeWrite));
        study->Save(store);
        store.Close();
    }
    // Built without a source and with instance id 3, so the id 9 expected below can only come from
    // the record.
    COptionCrossCallPutVolume loaded(nullptr, &chart.GetChartInfo(), 3);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("study.kvs"), CFlexiStore::modeRead));
        ASSERT_TRUE(loaded.Load(store));
        store.Close();
    }
    EXPECT_EQ(loaded.display, Props::kPutCallRatio);
    EXPECT_EQ(loaded.moneyness, Props::kAtOrOutOfTheMoney);
    EXPECT_EQ(loaded.calculationModel, Props::kContractVolume);
    // The format has to be right straight after Load, with no ApplyProperties call in between.
    EXPECT_EQ(loaded.numberFormat, 100);
    EXPECT_EQ(loaded.instanceId, 9);
}

// The options' sets were made before the chart's (another window holds them): the study holds
// the chart's set and the options' together, and takes them in the sets' one order.
class CallPutVolumeOlderOptions : public CallPutVolumeRoad
{
protected:
    // The option sets are requested before the base SetUp gives the chart its symbol, which makes
    // them the older ones. The chart object already exists as a member, so its barsToLoad can be
    // read although it has no window yet.
    void SetUp() override
    {
        feed.SetHistory("IBM C100", OptionBars({0, 1, 2, 4, 5, 6, 7}, 10));
        feed.SetHistory("IBM P100", OptionBars({3, 5}, 4));
        for (const char* symbol : {"IBM C100", "IBM P100"})
            held.push_back(feed.GetDataSet(symbol, 0, false, chart.GetChartInfo().barsToLoad, 0, 0));
        CallPutVolumeRoad::SetUp();
    }
    // The chart and its study let go first; the extra holds taken in SetUp are given back
    // afterwards.
    void TearDown() override
    {
        CallPutVolumeRoad::TearDown();
        for (CDataSet* set : held)
            feed.UnsubscribeDataSet(set, nullptr, 0);
    }

    std::vector<CDataSet*> held;
};

TEST_F(CallPutVolumeOlderOptions, SumsWithTheChartsSetNewerThanTheOptions)
{
    // These three checks establish the situation under test: an option's set comes before the
    // chart's in lock order. Without them the test could pass while exercising the ordinary order.
    ASSERT_NE(held[0], nullptr);
    ASSERT_NE(chart.GetChartInfo().GetDataSet(), nullptr);
    ASSERT_LT(held[0]->GetLockOrder(), chart.GetChartInfo().GetDataSet()->GetLockOrder());
    SetPair();
    // The same figures as in the ordinary order: 10 - 4 = 6 on day 5 and the put alone on day 3.
    EXPECT_EQ(Value(COptionCrossCallPutVolume::kDifference, 5), 6.0);
    EXPECT_EQ(Value(COptionCrossCallPutVolume::kPutVolume, 3), -4.0);
}

// Adds nothing to the base fixture; it gives the dialog test a suite name of its own.
class PutCallVolumeDialog : public chart_test::ModalDialogTest
{
};

TEST_F(PutCallVolumeDialog, ListsBindToTheThreeChoices)
{
    CDlgPropOCCallPutVol dialog(&parent);
    // Set before the dialog opens and left untouched while it is shown, so it has to survive the
    // trip into the list and back.
    dialog.display = 1;
    std::string caption;
    int displayItems = 0;
    // The function passed in works on the dialog while it is on screen. Caption and item count are
    // copied out there because the window is gone once RunShown returns.
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     dialog.GetWindowText(caption);
                     CWnd* display = dialog.GetDlgItem(CDlgPropOCCallPutVol::kDisplayId);
                     displayItems = static_cast<int>(display->SendMessage(CB_GETCOUNT, 0, 0));
                     // CB_SETCURSEL sends the parent no selection-change notice, so the new
                     // choices reach the members only if the dialog reads its lists on OK.
                     dialog.GetDlgItem(CDlgPropOCCallPutVol::kMoneynessId)->SendMessage(CB_SETCURSEL, 2, 0);
                     dialog.GetDlgItem(CDlgPropOCCallPutVol::kModelId)->SendMessage(CB_SETCURSEL, 1, 0);
                     Click(dialog, IDOK);
                 });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(caption, "Put Call Volume");
    EXPECT_EQ(displayItems, 3);
    EXPECT_EQ(dialog.moneyness, 2);
    EXPECT_EQ(dialog.calculationModel, 1);
    EXPECT_EQ(dialog.display, 1);
}
} // namespace optioncross_volume_test
