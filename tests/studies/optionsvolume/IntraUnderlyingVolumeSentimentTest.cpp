// The intraday underlying volume sentiment on the fake feed: the split of a
// bar's volume (the worked example, a flat bar), nothing on a daily chart,
// and the running sums restarting at day starts and at the user's reset bars.

#include "studies/optionsvolume/IntraUnderlyingVolumeSentiment.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/studies/optionsvolume/OptionsVolumeChartWorld.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace underlyingsentiment_test
{
using UVS = CIntraUnderlyingVolumeSentiment;

class UnderlyingWorld : public ovworld::ChartWorld
{
protected:
    // Bars of `interval` minutes; the chain is not read by this study.
    void Open(int interval, const std::vector<CFakeFeed::Bar>& bars)
    {
        Chain shape;
        shape.low = shape.high = 100;
        OpenChart(interval, bars, shape, CRect(0, 0, 800, 500));
    }
    // Up bars of 1000 shares opening at `from`, from, + 1, ..., today's or
    // `daysBack` days earlier from 9:30.
    std::vector<CFakeFeed::Bar> UpBars(int count, int daysBack, double from = 100) const
    {
        std::vector<CFakeFeed::Bar> bars;
        for (int i = 0; i < count; ++i)
        {
            const double open = from + i;
            bars.push_back({today - daysBack * ovworld::kDay + 34200 + i * 300, open, open + 1.5, open - 0.5,
                            open + 1, 1000, DBL_MIN});
        }
        return bars;
    }
    UVS* AddStudy(bool dailyReset)
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(UVS::kCommandId, chart.GetDefaultSource(), &chart.GetChartInfo(), 3);
        auto* study = dynamic_cast<UVS*>(made.get());
        if (study != nullptr)
        {
            study->autoResetAtDayStart = dailyReset ? 1 : 0;
            chart.AddStudy(made.release());
        }
        return study;
    }
    double At(const UVS& study, int output, int bar) const
    {
        return study.outputs[static_cast<size_t>(output)]->value(bar);
    }
    // Until the sums have been recomputed to the last bar with `expected` there.
    bool WaitForLastSum(const UVS& study, double expected)
    {
        return uitest::PumpUntil(
            [&]
            {
                return study.GetLastIndex() == LastBar() &&
                       std::abs(At(study, UVS::kAccumCallBuy, LastBar()) - expected) < 1e-6;
            },
            5000);
    }
    bool Press(UVS& study, int x, int y, UINT keys)
    {
        auto* pane = dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(&study));
        return study.OnMouseDown(pane, pane->ScalePaneFor(study).GetAxis(),
                                 chart.GetChartInfo().timeScalePane, keys, x, y);
    }
    CRect Plot(UVS& study)
    {
        CRect plot;
        dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(&study))->GetPlotRect(plot);
        return plot;
    }
};
} // namespace underlyingsentiment_test

using underlyingsentiment_test::UnderlyingWorld;
using underlyingsentiment_test::UVS;

TEST_F(UnderlyingWorld, UpBarsBuyCallsAndSellPutsAndAFlatBarCountsAsDown)
{
    // Bar 0 and its Heikin-Ashi bar are up; bar 1 closes at its open while its Heikin-Ashi bar is up.
    const std::int32_t t = today + 34200;
    Open(5, {{t, 100, 101.5, 99.5, 101, 1000, DBL_MIN}, {t + 300, 101, 101.5, 100.5, 101, 1000, DBL_MIN}});
    UVS* study = AddStudy(true);
    ASSERT_NE(study, nullptr);
    ASSERT_EQ(study->GetLastIndex(), 1);
    struct Row
    {
        int bar;
        double callBuy, callSell, putBuy, putSell;
    };
    const Row rows[] = {{0, 825, 0, 0, 550}, {1, 550, 0, 0, 412.5}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.bar);
        EXPECT_DOUBLE_EQ(At(*study, UVS::kRawCallBuy, r.bar), r.callBuy);
        EXPECT_DOUBLE_EQ(At(*study, UVS::kRawCallSell, r.bar), r.callSell);
        EXPECT_DOUBLE_EQ(At(*study, UVS::kRawPutBuy, r.bar), r.putBuy);
        EXPECT_DOUBLE_EQ(At(*study, UVS::kRawPutSell, r.bar), r.putSell);
    }
    EXPECT_DOUBLE_EQ(At(*study, UVS::kAccumCallBuy, 1), 1375);
    EXPECT_DOUBLE_EQ(At(*study, UVS::kAccumPutSell, 1), 962.5);
    study->GetValueRange(0, 1);
    EXPECT_DOUBLE_EQ(study->rangeHigh, 1375);
    EXPECT_DOUBLE_EQ(study->rangeLow, 0);
}

TEST_F(UnderlyingWorld, DailyChartComputesNothing)
{
    Open(0, UpBars(5, 0));
    UVS* study = AddStudy(true);
    ASSERT_NE(study, nullptr);
    EXPECT_FALSE(study->IsComputed());
    EXPECT_EQ(study->GetLastIndex(), 0);
    DataWindowRows rows;
    study->FillDataWindow(2, rows);
    EXPECT_EQ(rows.GetCount(), 0);
}

TEST_F(UnderlyingWorld, SumsRestartAtDayStartsAndResetBars)
{
    // Three bars yesterday, three today; each up bar buys 825 calls.
    std::vector<CFakeFeed::Bar> bars = UpBars(3, 1);
    for (const CFakeFeed::Bar& bar : UpBars(3, 0, 103))
        bars.push_back(bar);
    Open(5, bars);
    UVS* daily = AddStudy(true);
    UVS* running = AddStudy(false);
    ASSERT_NE(daily, nullptr);
    ASSERT_NE(running, nullptr);
    EXPECT_DOUBLE_EQ(At(*daily, UVS::kAccumCallBuy, 2), 3 * 825.0);
    EXPECT_DOUBLE_EQ(At(*daily, UVS::kAccumCallBuy, 3), 825);
    EXPECT_DOUBLE_EQ(At(*daily, UVS::kAccumCallBuy, 5), 3 * 825.0);
    EXPECT_DOUBLE_EQ(At(*running, UVS::kAccumCallBuy, 5), 6 * 825.0);

    // Ctrl+click on bar 4 restarts the sums there; twice on it keeps one restart.
    const int x = chart.GetChartInfo().timeScalePane->IndexToX(4);
    EXPECT_FALSE(Press(*running, x, 40, 0));
    for (int click = 0; click < 2; ++click)
    {
        EXPECT_TRUE(Press(*running, x, 40, MK_CONTROL));
        ASSERT_TRUE(WaitForLastSum(*running, 2 * 825.0));
    }
    EXPECT_EQ(running->GetResetBars(), (std::vector<int>{4, 4}));
    EXPECT_DOUBLE_EQ(At(*running, UVS::kAccumCallBuy, 3), 4 * 825.0);
    // A reset bar after the doubled one is still reached.
    EXPECT_TRUE(Press(*running, chart.GetChartInfo().timeScalePane->IndexToX(5), 40, MK_CONTROL));
    ASSERT_TRUE(WaitForLastSum(*running, 825.0));
    EXPECT_EQ(running->GetResetBars(), (std::vector<int>{4, 4, 5}));

    // The lower legend button removes every reset bar.
    const CPoint reset =
        running->GetButtons(Plot(*running), chart.GetChartInfo().timeScalePane).reset.CenterPoint();
    EXPECT_FALSE(Press(*running, reset.x, reset.y, 0));
    EXPECT_TRUE(running->GetResetBars().empty());
    ASSERT_TRUE(WaitForLastSum(*running, 6 * 825.0));

    // The upper one shows the sells instead of the buys.
    const CPoint mode =
        running->GetButtons(Plot(*running), chart.GetChartInfo().timeScalePane).mode.CenterPoint();
    EXPECT_FALSE(Press(*running, mode.x, mode.y, 0));
    EXPECT_EQ(running->buySellMode, 1);
}
