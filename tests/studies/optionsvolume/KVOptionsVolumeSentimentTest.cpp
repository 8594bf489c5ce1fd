// The KV options volume sentiment on the fake feed: the notice on charts of
// other intervals, the day's sums with splits, the share texts, the mouse on
// splits and buttons, and a new calendar day starting afresh.

#include "studies/optionsvolume/KVOptionsVolumeSentiment.h"

#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/window/Application.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/studies/optionsvolume/OptionsVolumeChartWorld.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvsentiment_test
{
constexpr int kBars = 10;
using ovworld::Contract;
using ovworld::kDay;

class SentimentWorld : public ovworld::ChartWorld
{
protected:
    // Today's bars at `interval` minutes, up bars around 100; options at every strike 95..105.
    void OpenChart(int interval)
    {
        std::vector<CFakeFeed::Bar> bars;
        for (int i = 0; i < kBars; ++i)
            bars.push_back({BarTime(i), 99.5, 101, 99, 100, 1000, DBL_MIN});
        Chain shape;
        shape.low = 95;
        shape.high = 105;
        ChartWorld::OpenChart(interval, bars, shape, CRect(0, 0, 900, 500));
    }
    std::int32_t BarTime(int i) const { return today + 34200 + i * 300; }

    CKVOptionsVolumeSentiment* AddStudy(int strikeCount)
    {
        std::unique_ptr<CStudy> made = CreateStudy(CKVOptionsVolumeSentiment::kCommandId,
                                                   chart.GetDefaultSource(), &chart.GetChartInfo(), 7);
        auto* study = dynamic_cast<CKVOptionsVolumeSentiment*>(made.get());
        if (study == nullptr)
            return nullptr;
        study->strikeCount = strikeCount;
        chart.AddStudy(made.release());
        return study;
    }
    bool Settle(CKVOptionsVolumeSentiment& study)
    {
        return uitest::PumpUntil(
            [&]
            {
                feed.WaitIdle();
                return study.GetStore().ready && study.GetLastSplitBar() == LastBar();
            },
            20000);
    }
    CDataPane* Pane(CKVOptionsVolumeSentiment& study)
    {
        return dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(&study));
    }
    bool Press(CKVOptionsVolumeSentiment& study, int bar, UINT keys)
    {
        CTimeScalePane* timeAxis = chart.GetChartInfo().timeScalePane;
        CDataPane* pane = Pane(study);
        return study.OnMouseDown(pane, pane->ScalePaneFor(study).GetAxis(), timeAxis, keys,
                                 timeAxis->IndexToX(bar), 30);
    }
    double Value(const CKVOptionsVolumeSentiment& study, OptionsVolumeSeriesStore::Series s, int bar) const
    {
        return study.GetStore().Get(s).value(bar);
    }
};

using KVS = CKVOptionsVolumeSentiment;
using OVS = OptionsVolumeSeriesStore;

TEST(KVOptionsVolumeSentiment, SharesAreTruncatedAfterAddingAHalf)
{
    const struct
    {
        double part;
        const char* text;
    } cases[] = {{0.4949, "49%"}, {0.495, "50%"}, {0.0, "0%"}, {1.0, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(SentimentShareText(c.part, 1.0), c.text) << c.part;
}

TEST_F(SentimentWorld, OtherIntervalsShowOnlyTheNotice)
{
    OpenChart(0);
    KVS* study = AddStudy(2);
    ASSERT_NE(study, nullptr);
    uitest::Pump(100);
    EXPECT_EQ(study->GetStore().GetOptionList(), nullptr);
    EXPECT_FALSE(study->IsComputed());
    // The notice sits at the pane's upper right in the chart's text colour.
    CDataPane* pane = Pane(*study);
    ASSERT_NE(pane, nullptr);
    const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
    const COLORREF text = chart.GetChartInfo().GetColors().text;
    CRect plot;
    pane->GetPlotRect(plot);
    long inked = 0;
    for (int y = plot.top; y < plot.top + 20; ++y)
        for (int x = plot.right - 200; x < plot.right; ++x)
            inked += image.Pixel(x, y) == text;
    EXPECT_GT(inked, 0);
}

TEST_F(SentimentWorld, SumsTheDayWithSplitsAndSwitchesTheDisplay)
{
    OpenChart(5);
    KVS* study = AddStudy(2);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    ASSERT_EQ(study->GetStore().Sources().size(), 5u);
    const int last = LastBar();
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, last), 5 * 10.0 * kBars);
    // Up bars on up Heikin-Ashi bars: calls buy at 1.5 x 0.55.
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallBuyVol, last), 5 * 10.0 * kBars * 0.825);

    // Buy only scales to the buy sums; "Vol+Buy" to the volume sums.
    study->GetValueRange(0, last);
    EXPECT_DOUBLE_EQ(study->rangeHigh, study->GetStore().maxBuy);
    CRect plot;
    Pane(*study)->GetPlotRect(plot);
    const CPoint display = study->GetButtons(plot, chart.GetChartInfo().timeScalePane).display.CenterPoint();
    CDataPane* pane = Pane(*study);
    EXPECT_FALSE(study->OnMouseDown(pane, pane->ScalePaneFor(*study).GetAxis(),
                                    chart.GetChartInfo().timeScalePane, 0, display.x, display.y));
    EXPECT_EQ(study->buyOnly, 0);
    study->GetValueRange(0, last);
    EXPECT_DOUBLE_EQ(study->rangeHigh, study->GetStore().maxVolume);

    // Ctrl+click adds a split only strictly inside the day.
    EXPECT_FALSE(Press(*study, 0, MK_CONTROL));
    EXPECT_TRUE(Press(*study, 4, MK_CONTROL));
    EXPECT_EQ(study->GetSplits(), std::vector<int>{4});
    ASSERT_TRUE(Settle(*study));
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, 4), 5 * 10.0);
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, last), 5 * 10.0 * (kBars - 4));
    // The day totals run from the first bar of the day regardless of splits.
    EXPECT_DOUBLE_EQ(study->GetStore().totalCallVol, 5 * 10.0 * kBars);
    // Ctrl+click on the split removes it without a drag.
    EXPECT_TRUE(Press(*study, 4, MK_CONTROL));
    EXPECT_TRUE(study->GetSplits().empty());
    EXPECT_FALSE(study->OnMouseUp(pane));

    // A plain click on the last bar sets a split there; a drag from it to bar 6 sets one at 6.
    ASSERT_TRUE(Settle(*study));
    EXPECT_TRUE(Press(*study, last, 0));
    EXPECT_TRUE(study->OnMouseUp(pane));
    EXPECT_EQ(study->GetSplits(), std::vector<int>{last});
    ASSERT_TRUE(Settle(*study));
    EXPECT_TRUE(Press(*study, last, 0));
    EXPECT_TRUE(study->OnMouseDrag(0, 6));
    EXPECT_TRUE(study->OnMouseUp(pane));
    EXPECT_EQ(study->GetSplits(), (std::vector<int>{6, last}));
    // Pressing a split lifts it; released on the first bar of the day it is gone.
    ASSERT_TRUE(Settle(*study));
    EXPECT_TRUE(Press(*study, 6, 0));
    study->OnMouseDrag(0, 0);
    EXPECT_FALSE(study->OnMouseUp(pane));
    EXPECT_EQ(study->GetSplits(), std::vector<int>{last});

    DataWindowRows rows;
    ASSERT_TRUE(Settle(*study));
    study->FillDataWindow(last, rows);
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_STREQ(rows.GetRow(0).name, "Call Sentiment");
    EXPECT_STREQ(rows.GetRow(1).name, "Put Sentiment");

    const uitest::WindowImage image = uitest::PrintWindowToImage(&chart);
    EXPECT_GT(std::count(image.pixels.begin(), image.pixels.end(), study->callBuyColor), 0);
    EXPECT_GT(std::count(image.pixels.begin(), image.pixels.end(), study->putsColor), 0);
}

TEST_F(SentimentWorld, ANewCalendarDayStartsAfresh)
{
    OpenChart(5);
    KVS* study = AddStudy(1);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    EXPECT_TRUE(Press(*study, 5, MK_CONTROL));
    ASSERT_TRUE(Settle(*study));
    ASSERT_EQ(study->GetSplits(), std::vector<int>{5});

    // The next day's first bar, on the underlying and on every option of the window.
    const std::int32_t tomorrow = BarTime(0) + kDay;
    for (double strike = 99; strike <= 101; strike += 1)
        for (bool call : {true, false})
            feed.PushBar(Contract(call, strike), {tomorrow, 1, 1, 1, 1, call ? 7.0 : 3.0, DBL_MIN});
    ASSERT_TRUE(feed.WaitIdle());
    feed.PushBar("IBM", {tomorrow, 99.5, 101, 99, 100, 1000, DBL_MIN});
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            feed.WaitIdle();
            return LastBar() == kBars && study->GetLastSplitBar() == kBars &&
                   Value(*study, OVS::kCallVol, kBars) != DBL_MIN;
        },
        20000));
    EXPECT_EQ(study->GetSessionStart(), kBars);
    EXPECT_DOUBLE_EQ(Value(*study, OVS::kCallVol, kBars), 3 * 7.0);
    EXPECT_DOUBLE_EQ(study->GetStore().totalCallVol, 3 * 7.0);
    EXPECT_TRUE(study->GetSplits().empty()) << "yesterday's split stays behind";
}

} // namespace kvsentiment_test
