// The intraday options volume sentiment on the fake feed: the rotation and
// split-detection rules, the strike window up to the last strike, a price
// outside the strikes tried again, a failed strike, the splits set, dragged,
// cleared and detected, the legend buttons, and the rotation shading with one
// alert per change of direction through a fake sound output.

#include "studies/optionsvolume/IntraOptionsVolumeSentiment.h"
#include "studies/optionsvolume/IntraUnderlyingVolumeSentiment.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "platform/base/UiThread.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/AlertSound.h"
#include "tests/studies/optionsvolume/OptionsVolumeChartWorld.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/DrawUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace intrasentiment_test
{
using ovworld::Contract;
using IOS = CIntraOptionsVolumeSentiment;
using OVS = OptionsVolumeSeriesStore;

// Takes the alerts in place of the platform's player: what was played, and
// what a caller would have waited for (which the UI thread must never do).
class FakeSoundOutput : public IAlertSoundOutput
{
public:
    FakeSoundOutput() : m_previous(SetAlertSoundOutput(this)) {}
    ~FakeSoundOutput() override { SetAlertSoundOutput(m_previous); }
    FakeSoundOutput(const FakeSoundOutput&) = delete;
    FakeSoundOutput& operator=(const FakeSoundOutput&) = delete;

    void Play(const std::string& waveFile) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_played.push_back(waveFile);
    }
    void PlayAndWait(const std::string& waveFile, const std::atomic<bool>&) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waited.push_back(waveFile);
    }
    std::vector<std::string> Played()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_played;
    }
    std::vector<std::string> Waited()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_waited;
    }

private:
    IAlertSoundOutput* m_previous;
    std::mutex m_mutex;
    std::vector<std::string> m_played;
    std::vector<std::string> m_waited;
};

class IntraSentimentWorld : public ovworld::ChartWorld
{
protected:
    std::int32_t BarTime(int i) const { return today + 34200 + i * 300; }

    // A bar opening at `open` and closing one point up (+1) or down (-1),
    // half a point of wick on either side.
    CFakeFeed::Bar TrendBar(int i, double open, double step) const
    {
        const double close = open + step;
        return {BarTime(i), open,   std::max(open, close) + 0.5, std::min(open, close) - 0.5, close,
                1000,       DBL_MIN};
    }

    // Today's bars from 100 following `steps`, on a chain of strikes low..high.
    void OpenTrend(int interval, const std::vector<int>& steps, double low = 95, double high = 105)
    {
        std::vector<CFakeFeed::Bar> bars;
        double open = 100;
        for (size_t i = 0; i < steps.size(); ++i)
        {
            bars.push_back(TrendBar(static_cast<int>(i), open, steps[i]));
            open = bars.back().close;
        }
        m_nextOpen = open;
        Chain shape;
        shape.low = low;
        shape.high = high;
        ChartWorld::OpenChart(interval, bars, shape, CRect(0, 0, 900, 500));
    }

    IOS* AddStudy(int strikeCount, const std::function<void(IOS&)>& setup = {})
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(IOS::kCommandId, chart.GetDefaultSource(), &chart.GetChartInfo(), ++m_instances);
        auto* study = dynamic_cast<IOS*>(made.get());
        if (study == nullptr)
            return nullptr;
        study->strikeCount = strikeCount;
        if (setup)
            setup(*study);
        chart.AddStudy(made.release());
        return study;
    }
    bool Settle(IOS& study)
    {
        return uitest::PumpUntil(
            [&]
            {
                feed.WaitIdle();
                return study.GetStore().ready && study.GetLastSplitBar() == LastBar();
            },
            20000);
    }
    // The next bar (or, with `update`, the last bar again) on every option of
    // the window, then on the underlying; returns once the study has split it.
    bool PushTrendBar(IOS& study, double step, bool update = false)
    {
        const int i = update ? LastBar() : LastBar() + 1;
        const double open = update ? m_lastOpen : m_nextOpen;
        for (const auto& source : study.GetStore().Sources())
            for (bool call : {true, false})
                feed.PushBar(Contract(call, source->strike),
                             {BarTime(i), 1, 1, 1, 1, call ? 10.0 : 4.0, DBL_MIN});
        if (!feed.WaitIdle())
            return false;
        const CFakeFeed::Bar bar = TrendBar(i, open, step);
        m_lastOpen = open;
        m_nextOpen = bar.close;
        const int updates = chart.GetRoadCounts().updates;
        feed.PushBar("IBM", bar);
        return uitest::PumpUntil(
            [&]
            {
                feed.WaitIdle();
                return chart.GetRoadCounts().updates > updates && LastBar() == i &&
                       study.GetLastSplitBar() == i;
            },
            20000);
    }
    CDataPane* Pane(IOS& study)
    {
        return dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(&study));
    }
    // A press at (x, y) of the study's pane.
    bool PressAt(IOS& study, int x, int y, UINT keys)
    {
        CDataPane* pane = Pane(study);
        return study.OnMouseDown(pane, pane->ScalePaneFor(study).GetAxis(),
                                 chart.GetChartInfo().timeScalePane, keys, x, y);
    }
    bool PressBar(IOS& study, int bar, UINT keys)
    {
        return PressAt(study, chart.GetChartInfo().timeScalePane->IndexToX(bar), 40, keys);
    }
    bool PressButton(IOS& study, CRect IOS::Buttons::*button)
    {
        CRect plot;
        Pane(study)->GetPlotRect(plot);
        const CPoint p = (study.GetButtons(plot, chart.GetChartInfo().timeScalePane).*button).CenterPoint();
        return PressAt(study, p.x, p.y, 0);
    }
    double Value(const IOS& study, OVS::Series s, int bar) const
    {
        return study.GetStore().Get(s).value(bar);
    }
    std::vector<double> Strikes(const IOS& study) const
    {
        std::vector<double> strikes;
        for (const auto& source : study.GetStore().Sources())
            strikes.push_back(source->strike);
        return strikes;
    }

    int m_instances = 0;
    double m_nextOpen = 100;
    double m_lastOpen = 100;
};

std::vector<double> Range(double from, double to)
{
    std::vector<double> out;
    for (double s = from; s <= to; s += 1)
        out.push_back(s);
    return out;
}

// A field of values, NO_VALUE for missing ones.
struct Series
{
    explicit Series(const std::vector<double>& values) : field("S")
    {
        field.Reserve(static_cast<int>(values.size()), 0);
        field.SetCount(static_cast<int>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            field[static_cast<int>(i)] = values[i];
    }
    CField field;
};
} // namespace intrasentiment_test

using intrasentiment_test::IntraSentimentWorld;
using intrasentiment_test::IOS;
using intrasentiment_test::OVS;

TEST(IntraOptionsVolumeSentiment, RotationComparesEachSidesRiseOverItsLength)
{
    const intrasentiment_test::Series calls({0, 5, 9, 9, NO_VALUE});
    const intrasentiment_test::Series puts({0, 1, 4, 12, 14});
    struct Case
    {
        int bar, callsLength, putsLength, expected;
    };
    const Case cases[] = {
        {2, 2, 2, 1},  // calls rose 9, puts 4
        {3, 2, 2, -1}, // calls 4, puts 11
        {2, 1, 2, 0},  // calls 4 over one bar, puts 4 over two
        {1, 2, 2, 0},  // nothing two bars back
        {4, 1, 1, 0},  // a missing value
    };
    for (const Case& c : cases)
        EXPECT_EQ(RotationDirection(calls.field, puts.field, c.bar, c.callsLength, c.putsLength), c.expected)
            << "bar " << c.bar;
}

TEST(IntraOptionsVolumeSentiment, DetectedSplitsStartEachRunOfTheOtherSidesLead)
{
    struct Case
    {
        const char* name;
        std::vector<double> calls, puts;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"calls lead, then puts for three bars, then calls again",
         {5, 5, 1, 1, 1, 5, 5, 5},
         {1, 1, 5, 5, 5, 1, 1, 1},
         {12, 15}},
        {"a run broken before it is long enough", {5, 1, 1, 5, 1, 1, 5}, {1, 5, 5, 1, 5, 5, 1}, {}},
        {"equal bars decide nothing", {2, 2, 1, 5, 5, 5}, {2, 2, 3, 1, 1, 1}, {13}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectSplitBars(c.calls, c.puts, 10, 3), c.expected) << c.name;
}

TEST_F(IntraSentimentWorld, DailyChartRequestsNothing)
{
    OpenTrend(0, {1, 1, 1, 1});
    IOS* study = AddStudy(2);
    ASSERT_NE(study, nullptr);
    uitest::Pump(100);
    EXPECT_EQ(study->GetStore().GetOptionList(), nullptr);
    EXPECT_FALSE(study->IsComputed());
}

TEST_F(IntraSentimentWorld, TheWindowReachesTheLastStrike)
{
    // The last close is 104: strikes 101..105, the last of the chain included; "All" is all eleven.
    OpenTrend(5, {1, 1, 1, 1});
    IOS* three = AddStudy(3);
    IOS* all = AddStudy(kAllStrikes);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(Settle(*three));
    ASSERT_TRUE(Settle(*all));
    EXPECT_EQ(Strikes(*three), intrasentiment_test::Range(101, 105));
    EXPECT_EQ(Strikes(*all), intrasentiment_test::Range(95, 105));
    // Every strike's calls trade 10 a bar; the sums accumulate over the four bars.
    EXPECT_DOUBLE_EQ(Value(*three, OVS::kCallVol, LastBar()), 5 * 10.0 * 4);
    EXPECT_DOUBLE_EQ(Value(*all, OVS::kPutVol, LastBar()), 11 * 4.0 * 4);
}

TEST_F(IntraSentimentWorld, APriceOutsideTheStrikesIsTriedAgain)
{
    OpenTrend(5, {1, 1, 1}, 110, 120); // closes at 103, below every strike
    IOS* study = AddStudy(1);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            feed.WaitIdle();
            const COptionList* list = study->GetStore().GetOptionList();
            return list != nullptr && list->state == OPTIONLIST_LOADED && study->IsListReady();
        },
        20000));
    uitest::Pump(50);
    EXPECT_FALSE(study->GetStore().ready);
    EXPECT_TRUE(study->IsListReady()) << "still waiting for a price inside the strikes";

    // The price climbs into the chain: the next calculation selects the strikes.
    CFakeFeed::Bar bar = TrendBar(LastBar() + 1, 111, 1);
    feed.PushBar("IBM", bar);
    ASSERT_TRUE(Settle(*study));
    EXPECT_EQ(Strikes(*study), intrasentiment_test::Range(111, 113));
    EXPECT_FALSE(study->IsListReady());
}

TEST_F(IntraSentimentWorld, AFailedStrikeCountsNoVolume)
{
    feed.SetHistoryFails(ovworld::Contract(true, 104));
    OpenTrend(5, {1, 1, 1, 1});
    IOS* study = AddStudy(1);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    ASSERT_EQ(Strikes(*study), intrasentiment_test::Range(103, 105));
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, LastBar()), 2 * 10.0 * 4);
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kPutVol, LastBar()), 3 * 4.0 * 4);
}

TEST_F(IntraSentimentWorld, SplitsAreSetDraggedClearedAndDetected)
{
    // Four up bars, four down bars, four up bars; Heikin-Ashi turns a bar late.
    OpenTrend(5, {1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, 1});
    IOS* study = AddStudy(1);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    const int last = LastBar();
    ASSERT_EQ(last, 11);
    const double perBar = 3 * 10.0;

    // Ctrl+click restarts the sums at a bar inside the day, not at its first bar.
    EXPECT_FALSE(PressBar(*study, 0, MK_CONTROL));
    EXPECT_TRUE(PressBar(*study, 4, MK_CONTROL));
    ASSERT_TRUE(Settle(*study));
    EXPECT_EQ(study->GetSplits(), std::vector<int>{4});
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, 3), perBar * 4);
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, 4), perBar);
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, last), perBar * (last - 3));
    EXPECT_DOUBLE_EQ(study->GetStore().totalCallVol, perBar * 12) << "the session totals ignore splits";

    // A new split dragged from the last bar to bar 6.
    CDataPane* pane = Pane(*study);
    EXPECT_TRUE(PressBar(*study, last, 0));
    EXPECT_TRUE(study->OnMouseDrag(0, 6));
    EXPECT_EQ(study->GetDragBar(), 6);
    EXPECT_TRUE(study->OnMouseUp(pane));
    EXPECT_EQ(study->GetSplits(), (std::vector<int>{4, 6}));
    ASSERT_TRUE(Settle(*study));
    // Dragged past the last bar and released: nothing removed, nothing added.
    EXPECT_TRUE(PressBar(*study, last, 0));
    EXPECT_TRUE(study->OnMouseDrag(0, last + 3));
    EXPECT_EQ(study->GetDragBar(), -1);
    study->OnMouseUp(pane);
    EXPECT_EQ(study->GetSplits(), (std::vector<int>{4, 6}));
    // A split picked up and dropped on bar 8; dropped before the session start it is gone.
    EXPECT_TRUE(PressBar(*study, 6, 0));
    EXPECT_TRUE(study->OnMouseDrag(0, 8));
    study->OnMouseUp(pane);
    EXPECT_EQ(study->GetSplits(), (std::vector<int>{4, 8}));
    EXPECT_TRUE(PressBar(*study, 4, 0));
    study->OnMouseDrag(0, -2);
    EXPECT_EQ(study->GetDragBar(), 0);
    study->OnMouseUp(pane);
    EXPECT_EQ(study->GetSplits(), std::vector<int>{8});

    EXPECT_FALSE(PressButton(*study, &IOS::Buttons::clear));
    EXPECT_TRUE(study->GetSplits().empty());

    // Detection by the raw buys: the calls lead until the down bars' put
    // buying runs three bars from bar 5; the calls lead again from bar 9.
    ASSERT_TRUE(Settle(*study));
    EXPECT_FALSE(PressButton(*study, &IOS::Buttons::detect));
    EXPECT_EQ(study->GetSplits(), (std::vector<int>{5, 9}));
    ASSERT_TRUE(Settle(*study));
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, 9), perBar);
}

TEST_F(IntraSentimentWorld, LegendButtonsSwitchTheDisplay)
{
    OpenTrend(5, {1, 1, 1, 1, 1}, 95, 110);
    IOS* study = AddStudy(1);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    const int last = LastBar();

    // The mode square cycles 0, 2, 4 and back; a mode only the dialog sets goes to 0.
    for (int expected : {IOS::kBuyOnly, IOS::kNetBuy, IOS::kTotalAndBuy})
    {
        EXPECT_FALSE(PressButton(*study, &IOS::Buttons::mode));
        EXPECT_EQ(study->buySellMode, expected);
    }
    study->buySellMode = IOS::kSellOnly;
    PressButton(*study, &IOS::Buttons::mode);
    EXPECT_EQ(study->buySellMode, IOS::kTotalAndBuy);

    // "Accum" to "Raw": each bar shows its own volume.
    EXPECT_FALSE(PressButton(*study, &IOS::Buttons::accumulate));
    EXPECT_EQ(study->accumulated, 0);
    ASSERT_TRUE(Settle(*study));
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, last), 3 * 10.0);

    // The header switches to the premium: (1 + 1 + 1) / 3 x volume x 100 per option bar.
    EXPECT_FALSE(PressButton(*study, &IOS::Buttons::model));
    EXPECT_EQ(study->model, 0);
    ASSERT_TRUE(Settle(*study));
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, last), 3 * 10.0 * 100);

    // "Diff" scales by the largest difference.
    EXPECT_FALSE(PressButton(*study, &IOS::Buttons::difference));
    EXPECT_EQ(study->showDifference, 1);
    ASSERT_TRUE(Settle(*study));
    study->GetValueRange(0, last);
    EXPECT_DOUBLE_EQ(study->rangeHigh, study->GetStore().maxDiff);
    EXPECT_DOUBLE_EQ(study->rangeLow, -study->GetStore().maxDiff);

    DataWindowRows rows;
    study->FillDataWindow(last, rows);
    ASSERT_EQ(rows.GetCount(), 7);
    EXPECT_STREQ(rows.GetRow(0).name, "Calls");
    EXPECT_EQ(rows.GetRow(0).colour, static_cast<int>(study->pvCallColor))
        << "premium colours in price volume";
    EXPECT_STREQ(rows.GetRow(6).name, "Diff");
    EXPECT_DOUBLE_EQ(rows.GetRow(6).value, 3 * 6.0 * 100);
}

TEST_F(IntraSentimentWorld, RotationShadesAndSoundsOncePerChange)
{
    intrasentiment_test::FakeSoundOutput sounds;
    OpenTrend(5, {1, 1, 1, 1, 1, 1}, 95, 115);
    IOS* study = AddStudy(1,
                          [](IOS& s)
                          {
                              s.buySellMode = IOS::kBuyOnly;
                              s.audibleAlert = 1;
                              s.callsSound.clear(); // the system sound
                              s.putsSound = "puts.wav";
                          });
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    EXPECT_TRUE(sounds.Played().empty()) << "the calls led from the start: no change";

    // Heikin-Ashi turns a bar after the price: the puts' buying overtakes on the third down bar.
    for (double step : {1, -1, -1})
        ASSERT_TRUE(PushTrendBar(*study, step));
    EXPECT_TRUE(sounds.Played().empty());
    ASSERT_TRUE(PushTrendBar(*study, -1));
    EXPECT_EQ(sounds.Played(), std::vector<std::string>{"puts.wav"});

    // The forming bar jumping up (the calls lead again) and back sounds nothing more.
    ASSERT_TRUE(PushTrendBar(*study, 3, true));
    ASSERT_TRUE(PushTrendBar(*study, -1, true));
    ASSERT_TRUE(PushTrendBar(*study, -1));
    ASSERT_TRUE(PushTrendBar(*study, 1));
    EXPECT_EQ(sounds.Played(), std::vector<std::string>{"puts.wav"});
    ASSERT_TRUE(PushTrendBar(*study, 1));
    EXPECT_EQ(sounds.Played(), (std::vector<std::string>{"puts.wav", ""}));
    EXPECT_TRUE(sounds.Waited().empty()) << "the UI thread never waits for a sound";

    // Both sides' shading shows over the bars.
    const COLORREF background = study->ChartBackground();
    const uitest::WindowImage image = uitest::PrintWindowToImage(Pane(*study));
    const auto count = [&](COLORREF c) { return std::count(image.pixels.begin(), image.pixels.end(), c); };
    EXPECT_GT(count(BlendColor(background, study->callBuyColor, 63)), 0);
    EXPECT_GT(count(BlendColor(background, study->putBuyColor, 63)), 0);
    EXPECT_GT(count(study->callBuyColor), 0);
}

TEST_F(IntraSentimentWorld, BothSentimentsComeFromTheChartMenuAndPaint)
{
    OpenTrend(5, {1, 1, 1, 1, 1});
    for (int command : {IOS::kCommandId, CIntraUnderlyingVolumeSentiment::kCommandId})
    {
        // The study's dialog, once open, is answered with OK.
        PostToUiThread(
            []
            {
                if (COptionsVolumeDialog* open = COptionsVolumeDialog::GetOpenDialog())
                    open->EndDialog(kStudyDialogOk);
            });
        chart.OnAddStudy(command);
    }
    auto* options = dynamic_cast<IOS*>(chart.FindStudy(IOS::kCommandId));
    auto* underlying = dynamic_cast<CIntraUnderlyingVolumeSentiment*>(
        chart.FindStudy(CIntraUnderlyingVolumeSentiment::kCommandId));
    ASSERT_NE(options, nullptr);
    ASSERT_NE(underlying, nullptr);
    ASSERT_TRUE(Settle(*options));
    EXPECT_EQ(underlying->GetLastIndex(), LastBar());

    // Each in a pane of its own: total call volume with the buys over it, and the accumulated call buys.
    options->callBuyColor = RGB(0, 200, 0);
    underlying->callBuyColor = RGB(200, 0, 200);
    const auto count = [&](CStudy& study, COLORREF c)
    {
        auto* pane = dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(&study));
        const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
        return std::count(image.pixels.begin(), image.pixels.end(), c);
    };
    EXPECT_GT(count(*options, options->callsColor), 0);
    EXPECT_GT(count(*options, options->callBuyColor), 0);
    EXPECT_GT(count(*underlying, underlying->callBuyColor), 0);
    EXPECT_EQ(count(*underlying, options->callBuyColor), 0);
}
