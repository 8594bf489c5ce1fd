// The earnings marks on a daily chart: a report on a day without a bar, the
// upcoming report and the next one in the projected slots, the marks built
// afresh on every calculation, the tooltips' texts and where they answer.
#include "studies/optionsvolume/EarningsInfo.h"

#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/util/DateTime.h"
#include "studies/framework/DataPane.h"
#include "tests/studies/optionsvolume/ReplayWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace earningsinfo_test
{
// Checks where earnings reports land on a daily chart and what their tooltips say. A fake data
// service answers the earnings request with JSON built in each chart test, and the study turns
// that reply into markers once it calculates. The chart must have its history loaded before the
// study is added, because reports are matched to bars by date. The second chart test calls
// Calculate repeatedly while the reply is being processed, and the tooltip test formats hand-made
// records without a chart.
class EarningsInfoTest : public replayworld::ReplayWorld
{
protected:
    // Daily bars without day 10 (a holiday).
    void OpenChartWithHoliday(Chart& chart)
    {
        std::vector<CFakeFeed::Bar> bars = chart_test::DailyBars(60);
        // The bars run over consecutive calendar days from 2024-01-02, so index 10 is 2024-01-12.
        // Removing it moves every later bar down by one.
        bars.erase(bars.begin() + 10);
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        // The history has to be in the feed before SetSymbol asks for it.
        feed.SetHistory("IBM", bars);
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        // An idle feed only means the data was sent; the chart takes it in while messages are
        // pumped, so the load count is awaited as well.
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
    }
};

TEST_F(EarningsInfoTest, ReportsAreMarkedOnTheirBarsTheHolidayOnTheBarBefore)
{
    service.SetBuilder("/data/earnings",
                       [](const FakeDataServiceCall&)
                       {
                           Json::Value current(Json::objectValue);
                           current["EXP_RPT_DATE_QR1"] = 20300425;
                           current["EXP_RPT_DATE_QR2"] = 20300725;
                           // Only the first upcoming quarter gets a period end, which is why the
                           // second marker is expected to carry -1.
                           current["PER_END_DATE_QR1"] = 20300331;
                           Json::Value previous(Json::arrayValue);
                           // The dates cover a normal bar, the removed day and a day before the
                           // first bar.
                           for (int date : {20240125, 20240112, 20231025})
                           {
                               Json::Value quarter(Json::objectValue);
                               quarter["ACT_RPT_DATE"] = date;
                               previous.append(quarter);
                           }
                           Json::Value reply(Json::objectValue);
                           reply["CurrentEarnings"] = current;
                           reply["PreviousEarnings"] = previous;
                           return reply;
                       });
    Chart chart;
    OpenChartWithHoliday(chart);
    auto* study = Add<CEarningsInfo>(chart, CEarningsInfo::kCommandId);
    ASSERT_NE(study, nullptr);
    EXPECT_TRUE(study->overlay);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));

    // Newest first: upcoming, the one after it, then the past reports; the 2023 one precedes the bars.
    const std::vector<EarningsMarker>& markers = study->GetMarkers();
    // Two upcoming and three past reports make five; 2023-10-25 lies before the first bar and gets
    // no marker, leaving four.
    ASSERT_EQ(markers.size(), 4u);
    const CDataSet* set = chart.GetChartInfo().GetDataSet();
    // An index at or past the bar count lies to the right of the last bar, where the 2030 dates
    // belong.
    EXPECT_GE(markers[0].bar, set->GetCount()) << "in the projected slots";
    EXPECT_GE(markers[1].bar, markers[0].bar);
    EXPECT_EQ(markers[1].record.periodEndDate, -1) << "the report after the upcoming one has no figures";
    // January 25 is 23 days after January 2, less one for the removed bar.
    EXPECT_EQ(markers[2].bar, 22) << "2024-01-25 with day 10 missing";
    EXPECT_EQ(markers[3].bar, 9) << "the holiday 2024-01-12 falls on the bar before it";
    EXPECT_EQ(study->outputs[0]->value(9), 3.0);

    // A recalculation (the chart resets the study after its dialog) builds the same marks once.
    CEarningsInfoProperties edited = *study;
    // The edit is made on a copy of the study's properties and goes in through Apply, as a
    // dialog's result would. Four markers afterwards, not eight, show that the list is rebuilt
    // rather than appended to.
    edited.drawLine = 1;
    Apply(chart, *study, edited);
    EXPECT_EQ(study->GetMarkers().size(), 4u);
    EXPECT_EQ(service.CountCalls("/data/earnings"), 1) << "the dialog keeps the reply";

    // The tooltip answers on the glyph row only.
    CDataPane* pane = chart.GetPane(0);
    ASSERT_NE(pane, nullptr);
    CRect plot;
    pane->GetPlotRect(plot);
    const CVerticalPriceScale values;
    const CTimeScalePane* axis = chart.GetTimeScale();
    const int x = axis->IndexToX(22);
    // This point is one pixel above the glyph row at a marked bar, so the right x alone does not
    // bring up a tooltip.
    EXPECT_FALSE(
        study->GetTooltip(pane, values, axis, 0, x, plot.bottom - CEarningsInfo::GlyphRowHeight() - 1));
    EXPECT_TRUE(study->GetTooltip(pane, values, axis, 0, x, plot.bottom - 2));
}

// Calculations on the UI thread while the reply is parsed on the request's thread read nothing of
// it until it has been handed over whole.
TEST_F(EarningsInfoTest, CalculationsWhileTheRequestsThreadParsesTheReplyWaitForIt)
{
    service.SetBuilder("/data/earnings",
                       [](const FakeDataServiceCall&)
                       {
                           Json::Value previous(Json::arrayValue);
                           // Thirty dates, one of them the removed January 12, which falls back to
                           // the bar of January 11. Both keep their own marker, so the final count
                           // is 30 and not 29.
                           for (int date = 20240102; date <= 20240131; ++date) // every one on a bar
                           {
                               Json::Value quarter(Json::objectValue);
                               quarter["ACT_RPT_DATE"] = date;
                               previous.append(quarter);
                           }
                           Json::Value reply(Json::objectValue);
                           reply["PreviousEarnings"] = previous;
                           return reply;
                       });
    Chart chart;
    OpenChartWithHoliday(chart);
    auto* study = Add<CEarningsInfo>(chart, CEarningsInfo::kCommandId);
    ASSERT_NE(study, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop pumps no messages itself and calls Calculate directly, so calculations can overlap
    // the parsing on the other thread. The deadline ends the loop if no reply is ever taken over,
    // and the assertion after it then fails.
    while (!study->IsComputed() && std::chrono::steady_clock::now() < deadline)
    {
        study->Calculate();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(study->IsComputed());
    // A calculation that had used a half-parsed reply would show up here as fewer markers.
    EXPECT_EQ(study->GetMarkers().size(), 30u);
}

TEST(EarningsTooltip, EachKindOfReportShowsItsFigures)
{
    EarningsRecord past;
    past.reportDate = DateFromYyyymmdd(20240125);
    past.periodEndDate = DateFromYyyymmdd(20231231);
    past.actualEps = 1.05;
    past.epsMeanEstimate = 1.0;
    past.surpriseAmount = 0.05;
    // Deliberately not the 5% that 0.05 on 1.00 would give: the expected 4.50% shows that the text
    // prints this field and does not work out the percentage.
    past.surprisePercent = 4.5;
    EarningsRecord upcoming;
    upcoming.reportDate = DateFromYyyymmdd(20240425);
    upcoming.periodEndDate = DateFromYyyymmdd(20240331);
    upcoming.epsMeanEstimate = 1.25;
    upcoming.timeOfDayCode = 2;
    upcoming.nextReportDate = DateFromYyyymmdd(20240725);
    EarningsRecord next;
    // With nothing but a report date set, the body falls back to a single sentence.
    next.reportDate = DateFromYyyymmdd(20240725);
    // Copied from the upcoming record, then changed so that two lines drop out: -1 removes the
    // next report and DBL_MIN the estimate. The unlisted code 7 keeps its line and reads Unknown.
    EarningsRecord odd = upcoming;
    odd.timeOfDayCode = 7;
    odd.nextReportDate = -1;
    odd.epsMeanEstimate = DBL_MIN;

    struct Case
    {
        // Held by reference, so the records above must outlive the table.
        const EarningsRecord& record;
        const char* title;
        const char* body;
    };
    // Label and value are separated by a tab and lines by a newline, with none after the last.
    // Only the past record has an actual EPS and surprise lines; the upcoming one shows the time
    // of day and next report instead.
    const Case cases[] = {
        {past, "Earnings - 01/25/24",
         "Period Ending:\t12/31/23\nActual EPS:\t1.05\nEstimated EPS:\t1.00\nEPS Surprise:\t0.05\n"
         "EPS Surprise%:\t4.50%"},
        {upcoming, "Earnings - 04/25/24",
         "Period Ending:\t03/31/24\nEstimated EPS:\t1.25\nTime of Day:\tBefore the Open\nNext "
         "Report:\t07/25/24"},
        {next, "Earnings - 07/25/24", "No further information"},
        {odd, "Earnings - 04/25/24", "Period Ending:\t03/31/24\nTime of Day:\tUnknown"},
    };
    for (const Case& c : cases)
    {
        std::string title, body;
        FormatEarningsTooltip(c.record, title, body);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(body, c.body);
    }
}
} // namespace earningsinfo_test
