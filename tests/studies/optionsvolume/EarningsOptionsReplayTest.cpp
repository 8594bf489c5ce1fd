// The earnings options replay on a daily chart: the report marks (one in the
// projected slots), one replay per past report started days before it, the
// most recent reports only, reports too close to the first bar, a report
// list with only the upcoming report, a stock strategy valued from the
// closes, and a study gone while its earnings request runs.
#include "studies/optionsvolume/EarningsOptionsReplay.h"

#include "tests/studies/optionsvolume/ReplayWorld.h"

#include <gtest/gtest.h>

namespace earningsreplay_test
{
// Runs the earnings replay study on a 60-bar daily chart against a scripted data service and reads
// back its marks, its replay engines and its spread values. AnswerReports replaces the service's
// default earnings reply, and the tests that use it call it before AddReplay. Replies arrive while
// messages are pumped, so each check on the study follows a wait. A replay starts five chart days
// before its report, so a report on day 23 gives a start on day 18.
class EarningsOptionsReplayTest : public replayworld::ReplayWorld
{
protected:
    CEarningsOptionsReplay* AddReplay(Chart& chart)
    {
        return Add<CEarningsOptionsReplay>(chart, CEarningsOptionsReplay::kCommandId);
    }
    // The service's reports: the upcoming one, then past ones on these chart days.
    void AnswerReports(const std::vector<int>& pastDays)
    {
        // The builder runs when a request comes in, after this method has returned, so it holds
        // its own copy of the days.
        service.SetBuilder("/data/earnings",
                           [pastDays](const FakeDataServiceCall&)
                           {
                               Json::Value current(Json::objectValue);
                               current["EXP_RPT_DATE_QR1"] = 20300425;
                               // Typed as an array from the start, so an empty day list is sent as
                               // an empty array and not as null.
                               Json::Value previous(Json::arrayValue);
                               for (int day : pastDays)
                               {
                                   Json::Value quarter(Json::objectValue);
                                   quarter["ACT_RPT_DATE"] = ToYyyymmdd(DayTime(day));
                                   previous.append(quarter);
                               }
                               Json::Value reply(Json::objectValue);
                               reply["CurrentEarnings"] = current;
                               reply["PreviousEarnings"] = previous;
                               return reply;
                           });
    }
    // Keeps the engines' own order, so a comparison with a list also checks which replay comes
    // first.
    static std::vector<std::int32_t> StartTimes(const CEarningsOptionsReplay& study)
    {
        std::vector<std::int32_t> times;
        for (int i = 0; i < study.GetEngineCount(); ++i)
            times.push_back(study.GetEngine(i).startTime);
        return times;
    }
};

TEST_F(EarningsOptionsReplayTest, EachPastReportOnTheChartIsReplayedFromDaysBeforeIt)
{
    Chart chart;
    OpenDailyChart(chart, 60);
    CEarningsOptionsReplay* study = AddReplay(chart);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(SettleHistory(1));
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));

    // The service's reports: 2030-04-25 upcoming, 2024-01-25 (day 23) and two before the chart.
    const CField& marks = *study->outputs[CEarningsOptionsReplay::kEarnings];
    EXPECT_EQ(marks.value(23), 1.0);
    int marked = 0;
    int lastMark = -1;
    // The field is longer than the 60 bars when slots are projected, so the scan runs to its own
    // count and not to the last bar.
    for (int i = 0; i < marks.count(); ++i)
        if (marks.value(i) == 1.0)
            ++marked, lastMark = i;
    EXPECT_EQ(marked, 2);
    EXPECT_GE(lastMark, 59) << "the upcoming report lies beyond the bars";

    // Day 23 less five gives day 18. A single entry also shows that the two reports before the
    // chart start no replay.
    EXPECT_EQ(StartTimes(*study), (std::vector<std::int32_t>{DayTime(18)}));
    const CField& values = *study->outputs[CEarningsOptionsReplay::kSpreadValue];
    // Nothing is valued before the start bar. Day 18 is the base at 0, and ten days at 0.1 make
    // 1.0, times 100 gives 100 on day 28.
    EXPECT_EQ(values.value(17), NO_VALUE);
    EXPECT_NEAR(values.value(18), 0.0, 1e-9);
    EXPECT_NEAR(values.value(28), 100.0, 1e-9) << "the call gained 0.1 a day for ten days";
}

TEST_F(EarningsOptionsReplayTest, OnlyTheMostRecentReportsFarEnoughFromTheFirstBar)
{
    AnswerReports({55, 50, 45, 40, 35, 30, 25, 20, 15, 3});
    Chart chart;
    OpenDailyChart(chart, 60);
    CEarningsOptionsReplay* study = AddReplay(chart);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->GetEngineCount() > 0; }));
    // With default properties three replays are kept, newest first: 55, 50 and 45 less five days
    // each.
    EXPECT_EQ(StartTimes(*study), (std::vector<std::int32_t>{DayTime(50), DayTime(45), DayTime(40)}));

    // Copies only the properties part of the study, so the edit reaches the study through Apply
    // and not by a direct write.
    CEarningsOptionsReplayProperties edited = *study;
    edited.useOnlyRecent = 0;
    Apply(chart, *study, edited);
    // Three engines are already there from the first run, so the wait must ask for more than three
    // to see the edit take effect.
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->GetEngineCount() > 3; }));
    // Days 55 down to 15 give nine starts, the last on day 10. Day 3 would need a start on day -2.
    EXPECT_EQ(study->GetEngineCount(), 9) << "the report on day 3 has no start bar";
    SettleHistory(1);
}

TEST_F(EarningsOptionsReplayTest, OnlyTheUpcomingReportMarksButReplaysNothing)
{
    AnswerReports({});
    Chart chart;
    OpenDailyChart(chart, 60);
    CEarningsOptionsReplay* study = AddReplay(chart);
    // The engine count is 0 before the reply too, so the test first waits for the marks, which
    // show that the reply was handled.
    ASSERT_TRUE(
        uitest::PumpUntil([&] { return study->outputs[CEarningsOptionsReplay::kEarnings]->count() > 0; }));
    EXPECT_EQ(study->GetEngineCount(), 0);
    // Gives a lookback request time to appear before the count of 0 is trusted.
    uitest::Pump(100);
    EXPECT_EQ(service.CountCalls("/data/lookback"), 0);
}

TEST_F(EarningsOptionsReplayTest, AStockStrategyIsValuedFromTheCloses)
{
    Chart chart;
    OpenDailyChart(chart, 60);
    CEarningsOptionsReplay* study = AddReplay(chart);
    ASSERT_TRUE(SettleHistory(1));
    CEarningsOptionsReplayProperties edited = *study;
    edited.strategyType = strategy_type::LongStock;
    Apply(chart, *study, edited);
    ASSERT_TRUE(SettleHistory(2));
    EXPECT_TRUE(service.Calls().back().GetAll("symbols").empty());
    const CField& values = *study->outputs[CEarningsOptionsReplay::kSpreadValue];
    ASSERT_TRUE(uitest::PumpUntil([&] { return values.value(28) != NO_VALUE; }));
    // The option replay had 100 on this day, so the exact figure also tells the new values from
    // old ones.
    EXPECT_EQ(values.value(28), 1000.0) << "100 shares, 10 points since day 18";
    EXPECT_EQ(values.value(17), NO_VALUE) << "the earlier replay's values are gone";
}

TEST_F(EarningsOptionsReplayTest, AStudyGoneWhileItsEarningsRunHearsNothing)
{
    // The delay keeps the earnings reply outstanding while the chart and its study are destroyed
    // at the end of the inner scope.
    service.SetDelay(300);
    {
        Chart chart;
        OpenDailyChart(chart, 60);
        AddReplay(chart);
        // The scope may end only once the request is out, or there would be no reply left to
        // arrive late.
        ASSERT_TRUE(uitest::PumpUntil([&] { return service.CountCalls("/data/earnings") >= 1; }));
    }
    // Lets the late reply finish and then pumps what it may have posted. A study still listening
    // would go on to ask for lookback data.
    client->WaitForQueuedRequests();
    uitest::Pump(50);
    EXPECT_EQ(service.CountCalls("/data/lookback"), 0);
}
} // namespace earningsreplay_test
