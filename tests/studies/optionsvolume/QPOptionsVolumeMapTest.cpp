// The profile options volume map on a short daily chart: the per-strike
// profile columns of the day and its history days in alternating colours,
// the profile hover, the model steps of the expiration line, and days that
// survive an appended bar.

#include "studies/optionsvolume/QPOptionsVolumeMap.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "studies/framework/DataPane.h"
#include "tests/studies/optionsvolume/GammaSqzWorld.h"
#include "tests/studies/optionsvolume/OptionsVolumeChartWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qpmap_test
{
class ProfileWorld : public gammasqz_world::GammaSqzWorld
{
protected:
    static constexpr int kDay = gammasqz_world::kDaySeconds;

    // Three daily bars ending today: the live day gets two history days.
    CQPOptionsVolumeMap* OpenWithMap()
    {
        std::vector<CFakeFeed::Bar> bars;
        for (int i = 0; i < 3; ++i)
            bars.push_back({today - (2 - i) * kDay, 100, 106, 94, 100, 1000, DBL_MIN});
        if (!chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 1200, 700), nullptr, 0))
            return nullptr;
        chart.LayoutPanes();
        feed.SetHistory("IBM", bars);
        if (!chart.SetSymbol("IBM", 0, 0, 0, 0) || !feed.WaitIdle() ||
            !uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }))
            return nullptr;
        CDataSet* set = chart.GetChartInfo().GetDataSet();
        set->Lock();
        set->SetSession(0, kDay);
        set->Unlock();
        std::unique_ptr<CStudy> made =
            CreateStudy(CQPOptionsVolumeMap::kCommandId, chart.GetDefaultSource(), &chart.GetChartInfo(), 12);
        auto* map = dynamic_cast<CQPOptionsVolumeMap*>(made.get());
        if (map == nullptr)
            return nullptr;
        chart.AddStudy(made.release());
        TimeAxis()->ResetSpacing(false);
        return map;
    }

    bool Settle(CQPOptionsVolumeMap& map)
    {
        const bool built = uitest::PumpUntil(
            [&]
            {
                const OptionsVolumeDay* day = map.SelectedDay();
                return day != nullptr && day->rowsBuilt && day->largestValue != NO_VALUE &&
                       std::all_of(day->historyDays.begin(), day->historyDays.end(),
                                   [](const auto& h) { return h->rowsBuilt && h->largestValue > 0; });
            },
            20000);
        WorkerThread::WaitForAll(60000);
        uitest::Pump(50);
        PushLiveQuotes();
        return built && uitest::PumpUntil([&] { return map.SelectedDay()->rows[0]->callTotal > 0; });
    }

    CTimeScalePane* TimeAxis() { return chart.GetChartInfo().timeScalePane; }
    CDataPane* Pane(CStudy& study)
    {
        return dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(&study));
    }
    const CVerticalPriceScale& Axis(CStudy& study) { return Pane(study)->ScalePaneFor(study).GetAxis(); }
    int Y(CStudy& study, double value) { return Axis(study).ValueToY(study.valueScale, value); }

    long CountPainted(COLORREF colour) { return ovworld::CountColour(ovworld::PaintChart(chart), colour); }
};
} // namespace qpmap_test

using qpmap_test::ProfileWorld;

TEST_F(ProfileWorld, ProfilesShowTheDayAndItsHistoryDaysInAlternatingColours)
{
    CQPOptionsVolumeMap* map = OpenWithMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->model, kOvmVolumeProfile5);
    ASSERT_TRUE(Settle(*map));
    const OptionsVolumeDay& day = *map->SelectedDay();
    ASSERT_EQ(day.historyDays.size(), 2u);
    // Five asked for, two history days there: three columns, the day first.
    const auto gathered = day.GatherStrikeDays(monthly, 100, 5);
    ASSERT_EQ(gathered.size(), 3u);
    EXPECT_EQ(gathered[0].date, -1);
    EXPECT_EQ(gathered[1].date, today - kDay);
    EXPECT_EQ(gathered[2].date, today - 2 * kDay);
    EXPECT_TRUE(day.GatherStrikeDays(monthly, 42, 5).empty());

    EXPECT_GT(CountPainted(map->volumeCallColor), 0);
    EXPECT_GT(CountPainted(map->altCallColor), 0) << "the day before stands in the alternative colour";
    EXPECT_GT(CountPainted(map->altPutColor), 0);

    // The bar models draw no profiles.
    map->model = kOvmContractVolume;
    map->Calculate();
    EXPECT_EQ(CountPainted(map->altCallColor), 0);
    EXPECT_GT(CountPainted(map->volumeCallColor), 0);
}

TEST_F(ProfileWorld, ProfileHoverAndAPressedHistoryDay)
{
    CQPOptionsVolumeMap* map = OpenWithMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(Settle(*map));
    const OptionsVolumeDay& day = *map->SelectedDay();
    const auto block = map->BlockOf(0, *day.rows[0], TimeAxis());
    const int f = (2 * TimeAxis()->GetBarSpacing() * map->widthFactor + 1) / 6;
    std::string title, text;
    // The rightmost column is the day itself.
    ASSERT_TRUE(map->HoverText(Axis(*map), TimeAxis(), block.right - 2, Y(*map, 100), title, text));
    EXPECT_EQ(title, "Today");
    EXPECT_EQ(text.rfind("Exp:\t" + FormatDate(monthly, false) + "\nStrike:\t100.00\nCall:\t", 0), 0u)
        << text;
    EXPECT_NE(text.find("\nPrice:\t2.00\n------"), std::string::npos) << text;
    // The next column left is the day before, with its dated values.
    map->FormatProfileTip(TimeAxis(), block.index, block.right - 2 - f, day, monthly, 100, title, text);
    EXPECT_EQ(title, FormatDate(today - kDay, false));
    // Left of the last gathered column: an empty tip.
    map->FormatProfileTip(TimeAxis(), block.index, block.right - 2 - 3 * f, day, monthly, 100, title, text);
    EXPECT_TRUE(title.empty());
    EXPECT_TRUE(text.empty());

    // A pressed history day has no history of its own: one column.
    EXPECT_EQ(day.historyDays[0]->GatherStrikeDays(monthly, 100, 5).size(), 1u);
}

TEST_F(ProfileWorld, ExpirationLineStepsTheModelAndANewBarKeepsTheDays)
{
    CQPOptionsVolumeMap* map = OpenWithMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(Settle(*map));
    const OptionsVolumeExpiry& row = *map->SelectedDay()->rows[0];
    const auto block = map->BlockOf(0, row, TimeAxis());
    const int line = Y(*map, row.LastStrike() + row.strikeInterval / 2) - map->GetLineHeight() - 1;
    const struct
    {
        int from, to;
    } steps[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
    for (const auto& step : steps)
    {
        map->model = step.from;
        EXPECT_FALSE(map->OnMouseDown(Pane(*map), Axis(*map), TimeAxis(), 0, block.xc, line));
        EXPECT_EQ(map->model, step.to) << step.from;
    }

    // Ctrl+click the first bar, then a bar is appended: the as-of day stays.
    CDataSet* set = chart.GetChartInfo().GetDataSet();
    ASSERT_TRUE(
        map->OnMouseDown(Pane(*map), Axis(*map), TimeAxis(), MK_CONTROL, TimeAxis()->IndexToX(0), 100));
    const std::int32_t first = set->GetTime(0);
    EXPECT_EQ(map->GetSelectedDate(), first);
    feed.PushBar("IBM", CFakeFeed::Bar{today + kDay, 100, 106, 94, 100, 1000, DBL_MIN});
    // The feed's thread appends under the set's lock.
    const auto count = [set]
    {
        DataSetLock lock(set);
        return set->GetCount();
    };
    ASSERT_TRUE(uitest::PumpUntil([&] { return count() == 4 && map->GetLastComputed() == 3; }));
    EXPECT_EQ(map->GetSelectedDate(), first);
    EXPECT_EQ(map->GetDays().Days().size(), 2u);
}
