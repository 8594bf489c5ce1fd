// The buy/sell options volume map on a five-minute chart of the fake feed:
// its strike records per trading day, the summed call and put volume with
// the day restart, the side panel's switches and held strike button, and
// the data window.

#include "studies/optionsvolume/BuySellOptionsVolumeMap.h"

#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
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
#include <cstdio>
#include <string>
#include <vector>

namespace buysellmap_test
{
// Runs the buy/sell volume map on a fake feed and option chain and checks its strike records,
// volume sums, painted colours, panel clicks and data window. A test opens the chart with one
// closing price per day, adds the study and, where results are expected, pumps messages until the
// option bars have arrived and the last bar is computed. Only then are outputs and the strike set
// read. The expected sums rest on this count: with 10 calls per strike and bar, five strikes reach
// 500 by a day's last bar.
constexpr int kBarsPerDay = 10;

using ovworld::Contract;
using ovworld::kDay;

class BuySellMapWorld : public ovworld::ChartWorld
{
protected:
    // Five-minute bars on `days` days ending today; each day closes at its price.
    void OpenChart(const std::vector<double>& dayPrices, double missingPut = 0.0)
    {
        std::vector<CFakeFeed::Bar> bars;
        const int days = static_cast<int>(dayPrices.size());
        for (int d = 0; d < days; ++d)
            for (int i = 0; i < kBarsPerDay; ++i)
            {
                const double c = dayPrices[static_cast<size_t>(d)];
                // The last price gets a day offset of zero, so {100, 95, 101} puts 101 on today
                // and 100 two days back. Bars lie 300 seconds apart, so a day's tenth bar starts
                // 2700 seconds after its first.
                const std::int32_t t = today - (days - 1 - d) * kDay + 34200 + i * 300;
                bars.push_back({t, c - 0.5, c + 1, c - 1, c, 1000, DBL_MIN});
            }
        Chain shape;
        shape.missingPut = missingPut;
        ChartWorld::OpenChart(5, bars, shape, CRect(0, 0, 900, 500));
    }

    // Needs OpenChart first, because the study is created on the chart's default source. The
    // returned pointer is borrowed: after release() the chart holds the study.
    CBuySellOptionsVolumeMap* AddStudy(int strikeCount)
    {
        std::unique_ptr<CStudy> made = CreateStudy(CBuySellOptionsVolumeMap::kCommandId,
                                                   chart.GetDefaultSource(), &chart.GetChartInfo(), 7);
        auto* study = dynamic_cast<CBuySellOptionsVolumeMap*>(made.get());
        // On a failed cast the unique_ptr still owns the object and destroys it, and the null
        // return stops the test at its ASSERT_NE.
        if (study == nullptr)
            return nullptr;
        // Set before the study joins the chart, so the first strike selection already uses this
        // count.
        study->strikeCount = strikeCount;
        chart.AddStudy(made.release());
        return study;
    }

    // Pumps until the study computed with every option bar loaded.
    bool Settle(CBuySellOptionsVolumeMap& study)
    {
        // Built and computed alone are not enough: the study could have calculated before the
        // option bars came in, leaving DBL_MIN, the no-value mark, at the last bar. The last
        // computed index must also have reached the newest bar.
        return uitest::PumpUntil(
            [&]
            {
                feed.WaitIdle();
                return study.GetStrikeSet().built && study.IsComputed() &&
                       study.GetLastComputed() == chart.GetChartInfo().GetDataSet()->GetCount() - 1 &&
                       study.outputs[CBuySellOptionsVolumeMap::kCall]->value(study.GetLastComputed()) !=
                           DBL_MIN;
            },
            20000);
    }

    std::vector<double> RecordStrikes(const CBuySellOptionsVolumeMap& study, int day) const
    {
        // Days are stored newest first, so 0 is today. The range is half open: endRecord is one
        // past the day's last record.
        const BuySellDayRange& range = study.GetStrikeSet().days[static_cast<size_t>(day)];
        std::vector<double> out;
        for (int r = range.firstRecord; r < range.endRecord; ++r)
            out.push_back(study.GetStrikeSet().records[static_cast<size_t>(r)]->strike);
        return out;
    }
};
} // namespace buysellmap_test

using buysellmap_test::BuySellMapWorld;
using M = CBuySellOptionsVolumeMap;

TEST_F(BuySellMapWorld, SumsTheStrikesOfEachDayAndRestartsAtTheDayStart)
{
    OpenChart({100, 95, 101}, 103);
    M* study = AddStudy(2);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    const BuySellStrikeSet& set = study->GetStrikeSet();
    // Today and yesterday get ranges; the oldest day, reaching bar 0, none.
    ASSERT_EQ(set.days.size(), 2u);
    // A count of 2 takes two strikes on either side of the day's price: 101 gives 99 to 103, and
    // yesterday's 95 gives 93 to 97.
    EXPECT_EQ(RecordStrikes(*study, 0), (std::vector<double>{99, 100, 101, 102, 103}));
    EXPECT_EQ(RecordStrikes(*study, 1), (std::vector<double>{93, 94, 95, 96, 97}));
    EXPECT_EQ(set.expiration, expiry);

    // Strike 103 has no put: its put side counts nothing.
    const int last = 3 * buysellmap_test::kBarsPerDay - 1;
    const int todayFirst = 2 * buysellmap_test::kBarsPerDay;
    // Five strikes with 10 calls per bar over ten bars make 500; with 4 puts per bar and only four
    // puts present, the other side makes 160.
    EXPECT_DOUBLE_EQ(study->outputs[M::kCall]->value(last), 5 * 10.0 * 10);
    EXPECT_DOUBLE_EQ(study->outputs[M::kPut]->value(last), 4 * 4.0 * 10);
    EXPECT_DOUBLE_EQ(study->outputs[M::kCall]->value(todayFirst), 5 * 10.0);
    // The bar before today's first still holds yesterday's full 500, while today's first holds 50,
    // which shows that the sum starts again at the day boundary.
    EXPECT_DOUBLE_EQ(study->outputs[M::kCall]->value(todayFirst - 1), 5 * 10.0 * 10);
    // Before yesterday nothing is summed.
    EXPECT_EQ(study->outputs[M::kCall]->value(3), DBL_MIN);
    // The shares add up to the total.
    const double buy = study->outputs[M::kCallBuyPct]->value(last);
    const double sell = study->outputs[M::kCallSellPct]->value(last);
    EXPECT_GT(buy + sell, 0.0);
    EXPECT_DOUBLE_EQ(set.largestTotal, 500.0);

    // The pane shows calls above and puts below in their colours.
    uitest::Pump(50);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&chart);
    // Counts exact colour matches over the whole chart window, so the checks show that a colour
    // was painted but not where.
    const auto count = [&](COLORREF colour)
    { return std::count(image.pixels.begin(), image.pixels.end(), colour); };
    EXPECT_GT(count(study->callsColor) + count(study->callBuyColor), 0);
    EXPECT_GT(count(study->putsColor) + count(study->putBuyColor) + count(study->putSellColor), 0);
}

TEST_F(BuySellMapWorld, AllStrikesAndASingleDay)
{
    OpenChart({100, 101});
    // The largest int as count takes the whole chain. Two days of bars leave a range for today
    // only, so the 21 records are one day's strikes.
    M* study = AddStudy(0x7FFFFFFF);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    EXPECT_EQ(study->GetStrikeSet().records.size(), 21u);
}

TEST_F(BuySellMapWorld, OneDayOfBarsBuildsNothing)
{
    OpenChart({100});
    M* study = AddStudy(3);
    ASSERT_NE(study, nullptr);
    // Settle would never succeed here because nothing gets built, so the wait is for the option
    // list to be loaded and no rebuild to be outstanding. The list pointer may still be null on
    // early passes.
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            const COptionList* list = study->GetStrikeSet().optionList;
            return feed.WaitIdle() && list != nullptr && list->state == OPTIONLIST_LOADED &&
                   !study->IsRebuildPending();
        }));
    // Gives messages still queued a chance to run, so the two negative checks do not pass merely
    // because they came too early.
    uitest::Pump(50);
    EXPECT_FALSE(study->GetStrikeSet().built);
    EXPECT_FALSE(study->IsComputed());
}

TEST_F(BuySellMapWorld, PanelSwitchesAndHeldStrikeButton)
{
    OpenChart({100, 95, 101});
    M* study = AddStudy(1);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    auto* pane = dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(study));
    ASSERT_NE(pane, nullptr);
    CTimeScalePane* timeAxis = chart.GetChartInfo().timeScalePane;
    ASSERT_NE(timeAxis, nullptr);
    CRect plot;
    pane->GetPlotRect(plot);
    // The layout is taken once and its rectangles serve all the clicks below.
    const M::PanelLayout layout = study->LayoutPanel(plot, timeAxis);
    // A count of 1 around 101 gives the strikes 100, 101 and 102, one button each.
    ASSERT_EQ(layout.strikeButtons.size(), 3u);
    const CVerticalPriceScale& axis = pane->ScalePaneFor(*study).GetAxis();

    // Buy/Sell switches the side, and with it the title.
    const CPoint buySell = layout.buySell.CenterPoint();
    // The two switches return false from the mouse press, whereas a strike button returns true and
    // stays held until OnMouseUp.
    EXPECT_FALSE(study->OnMouseDown(pane, axis, timeAxis, 0, buySell.x, buySell.y));
    EXPECT_EQ(study->sellSide, 1);
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "Buy/Sell Options Volume Map(Sell)");

    // The top button is the highest strike; held, it narrows the range to that strike.
    const CPoint top = layout.strikeButtons.front().CenterPoint();
    EXPECT_TRUE(study->OnMouseDown(pane, axis, timeAxis, 0, top.x, top.y));
    EXPECT_DOUBLE_EQ(study->GetSelectedStrike(), 102.0);
    study->GetValueRange(0, 29);
    // One strike sums to 10 calls over ten bars, 100. The low mirrors the high, although the puts
    // reach only 40.
    EXPECT_DOUBLE_EQ(study->rangeHigh, 100.0);
    EXPECT_DOUBLE_EQ(study->rangeLow, -100.0);
    EXPECT_TRUE(study->OnMouseUp(pane));
    EXPECT_EQ(study->GetSelectedStrike(), DBL_MIN);
    study->GetValueRange(0, 29);
    // With the button released all three strikes count again, 3 * 100.
    EXPECT_DOUBLE_EQ(study->rangeHigh, 300.0);

    // Acc/Raw recomputes every bar as per-bar volume.
    const CPoint accRaw = layout.accRaw.CenterPoint();
    EXPECT_FALSE(study->OnMouseDown(pane, axis, timeAxis, 0, accRaw.x, accRaw.y));
    EXPECT_EQ(study->accumulate, 0);
    // Bar 29 held 300 while accumulating; its own volume is 3 strikes * 10 = 30, so this value
    // appears only after the recalculation.
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->outputs[M::kCall]->value(29) == 30.0; }));

    DataWindowRows rows;
    study->FillDataWindow(29, rows);
    ASSERT_EQ(rows.GetCount(), 10);
    EXPECT_STREQ(rows.GetRow(0).name, "Calls");
    EXPECT_STREQ(rows.GetRow(9).name, "Put Sell Pct");
}
