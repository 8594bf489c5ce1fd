// The trend strength study: which symbol's trend each level asks the data
// service for (a sector at group level, a stock without a sector, lists not
// loaded yet), the values of the fake service's reply bar by bar with new
// bars left empty until the next reply, the gauges painted for the Part's
// values, names, record and dialog, and the road from the chart's menu to
// the gauges in the badge pane.
#include "studies/trend/StrengthStudy.h"

#include "chart/ChartInfo.h"
#include "core/util/DateTime.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/SymbolList.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/StudyPane.h"
#include "studies/trend/DlgPropStrength.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/CivLevelFakes.h"
#include "tests/studies/CivRoadSupport.h"
#include "tests/studies/DrawingTestSupport.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/QOscTestSupport.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace strengthtest
{
// Each symbol's medium trend on day d; the long trend is its negative.
double Trend(const std::string& symbol, int day)
{
    // The pattern repeats every ten days, so day 12 gives pattern[2] = 1.5. It holds 7 and -7,
    // which lie beyond the 6 where a gauge stops growing, a zero for the neutral ring, and
    // fractions on both sides.
    static const double pattern[] = {7, 6, 1.5, 0, -1, -2.5, 3, -7, 0.5, 2};
    if (symbol == "IBM")
        return pattern[day % 10];
    // Each symbol here has one value for all days, and no two share it or the fallback of 4. A
    // value read back from a study therefore tells whose trend was asked for.
    static const std::map<std::string, double> others = {
        {"$SOFT", 2}, {"$TECH", -3}, {"$MKT", 1}, {"NEW", -1}};
    const auto it = others.find(symbol);
    return it != others.end() ? it->second : 4;
}

// The directory the display names come from: the market "$MKT" with sector
// "$TECH" and its group "$SOFT", as the fake lists place them.
void LoadDirectory(bool withEntries)
{
    Json::Value reply(Json::objectValue);
    reply["Start"] = 1;
    reply["Symbol"] = "$MKT";
    reply["Description"] = "All Market";
    Json::Value info(Json::arrayValue);
    // Without entries the same reply goes out with an empty "Info" array, which is how TearDown
    // empties the directory again.
    if (withEntries)
    {
        Json::Value sector(Json::objectValue);
        sector["Group"] = 10;
        sector["Sector"] = 1;
        sector["Symbol"] = "$TECH";
        sector["Name"] = "Technology";
        info.append(sector);
        Json::Value group(Json::objectValue);
        group["Group"] = 100;
        // The group's "Sector" repeats the "Group" number 10 given to $TECH above. That shared
        // number links Software to Technology, so the two must be changed together.
        group["Sector"] = 10;
        group["Symbol"] = "$SOFT";
        group["Name"] = "Software";
        info.append(group);
    }
    reply["Info"] = info;
    // The reply is handed straight to the process-wide directory with status 200, so no request
    // for it passes through the fake service.
    GroupSectorDirectory::GetInstance().OnReply(200, reply);
}

// Fixture for the tests that go through the fake data service. Its reply covers whatever symbols a
// request names, so a test checks the request first and then the values the study took from the
// answer.
class StrengthRoadTest : public studytest::CivRoadTest
{
protected:
    void SetUp() override
    {
        studytest::CivRoadTest::SetUp();
        LoadDirectory(true);
        // The lambda reads the fixture when a reply is built, not when it is registered here. A
        // test can therefore still set missingDays in its body, as long as it does so before the
        // study sends its request.
        service.SetBuilder("/data/groupstrength",
                           [this](const FakeDataServiceCall& call) { return Reply(call); });
    }
    void TearDown() override
    {
        studytest::CivRoadTest::TearDown();
        // The process-wide directory goes back to knowing no entry.
        LoadDirectory(false);
    }

    // Each symbol of the request gets its own entry, and each day carries both trends whatever
    // "Fields" asked for. The study has to pick the right one itself; a mix-up would show as a
    // wrong sign.
    Json::Value Reply(const FakeDataServiceCall& call)
    {
        Json::Value entries(Json::arrayValue);
        for (const std::string& symbol : call.GetAll("Symbols"))
        {
            Json::Value data(Json::objectValue);
            // The reply runs five days past the chart's bars. A bar that arrives later thus
            // already has a value in the old reply, and a test can prove that the study does not
            // take it from there.
            for (int day = 0; day < kBars + 5; ++day)
            {
                // A missing day is left out altogether rather than sent as zero, because zero is a
                // real trend value with a gauge of its own.
                if (missingDays.count(day) != 0)
                    continue;
                Json::Value values(Json::objectValue);
                values["mtrend"] = Trend(symbol, day);
                values["ltrend"] = -Trend(symbol, day);
                data[std::to_string(ToYyyymmdd(DayTime(day)))] = values;
            }
            Json::Value entry(Json::objectValue);
            entry["Symbol"] = symbol;
            entry["Data"] = data;
            entries.append(entry);
        }
        Json::Value reply(Json::objectValue);
        reply["GroupStrength"] = entries;
        return reply;
    }

    // Makes the study through the factory and returns a pointer for looking at it only, since the
    // chart receives the object itself. The pointer is null when the factory made another type, so
    // callers assert on it first.
    CStrengthStudy* AddStudy(Chart& chart, int level = 0)
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(study_ids::kGroupTrend, chart.GetDefaultSource(), &chart.GetChartInfo(), 5);
        auto* study = dynamic_cast<CStrengthStudy*>(made.get());
        // The level has to be set before the chart takes the study, so that the first request
        // already goes out for the symbol of that level.
        if (study != nullptr)
            study->trendLevel = level;
        chart.AddStudy(made.release());
        return study;
    }

    // Pixels within a few steps of the colour: the gauges are gradients.
    static long CountNear(CWnd* pane, COLORREF colour, int tolerance)
    {
        const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
        long n = 0;
        // Each comparison adds 0 or 1 to the count. The tolerance applies to each channel
        // separately and includes its ends: with 12, a channel of 100 accepts 88 to 112.
        for (const COLORREF pixel : image.pixels)
            n += std::abs(GetRValue(pixel) - GetRValue(colour)) <= tolerance &&
                 std::abs(GetGValue(pixel) - GetGValue(colour)) <= tolerance &&
                 std::abs(GetBValue(pixel) - GetBValue(colour)) <= tolerance;
        return n;
    }

    // Applies a changed setting to a running study. Binding is the step that sends the request, so
    // it follows the reset; the caller still has to wait for the reply before it reads values.
    static void Rebind(Chart& chart, CStrengthStudy& study)
    {
        study.Reset();
        study.OnDataSetBound(chart.GetChartInfo().GetDataSet());
        study.Calculate();
    }

    civlevelfakes::FakeLevelLists lists;
};
} // namespace strengthtest

using strengthtest::StrengthRoadTest;

TEST_F(StrengthRoadTest, EachLevelAsksForTheTrendOfTheSymbolItStandsFor)
{
    // One row of the table: the chart's symbol and the chosen level go in; the symbol asked for,
    // the level really used and the two names come out. The title names the symbol, the output
    // names the level.
    struct Case
    {
        const char* chartSymbol;
        int level;
        int displayed;
        const char* trendSymbol;
        int effectiveLevel;
        const char* title;
        const char* outputName;
    };
    // Effective levels read 0 for the symbol itself, 1 for its group, 2 for its sector and 3 for
    // the market. They can differ from the chosen level: $TECH at level 1 ends up at 2, and NEW
    // falls from 2 back to 0.
    const Case cases[] = {
        {"IBM", 0, 0, "IBM", 0, "KV Trend(IBM, Medium)", "KV Trend(Medium)"},
        {"IBM", 1, 1, "$SOFT", 1, "KV Trend(Software, Long)", "KV Trend(Group, Long)"},
        {"IBM", 2, 0, "$TECH", 2, "KV Trend(Technology, Medium)", "KV Trend(Sector, Medium)"},
        // A sector or the market at group level stands for itself.
        {"$TECH", 1, 0, "$TECH", 2, "KV Trend(Technology, Medium)", "KV Trend(Sector, Medium)"},
        {"$MKT", 1, 0, "$MKT", 3, "KV Trend(All Market, Medium)", "KV Trend(Market, Medium)"},
        // A stock without a sector: its own trend, under a name the directory does not know.
        {"NEW", 2, 0, "NEW", 0, "KV Trend(Unknown, Medium)", "KV Trend(Symbol, Medium)"},
    };
    // One fake service serves all rows, so its call count keeps growing: the first row waits for
    // one call, the sixth for six. A row that sent two requests or none would fail the count
    // below.
    int calls = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.chartSymbol) + " at level " + std::to_string(c.level));
        CChartInfo info(kLinkChannelAll, 1, nullptr, 0);
        info.symbol = c.chartSymbol;
        // An arbitrary count that must turn up again as "NumBars" in the request.
        info.barsToLoad = 120;
        CStrengthStudy study(nullptr, &info, 3);
        study.trendLevel = c.level;
        study.displayedTrend = c.displayed;
        // Binding alone sends the request, even without a data set, so these rows need neither a
        // chart window nor bars.
        study.OnDataSetBound(nullptr);
        SettleRequests(++calls);
        ASSERT_EQ(service.CountCalls("/data/groupstrength"), calls);
        const FakeDataServiceCall call = service.Calls().back();
        EXPECT_EQ(call.Get("Symbols"), c.trendSymbol);
        EXPECT_EQ(call.Get("Fields"), c.displayed == 1 ? "ltrend" : "mtrend");
        EXPECT_EQ(call.Get("NumBars"), "120");
        EXPECT_EQ(study.GetTrendSymbol(), c.trendSymbol);
        EXPECT_EQ(study.GetEffectiveLevel(), c.effectiveLevel);
        std::string title;
        study.GetTitle(title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(study.outputs[0]->Name(), c.outputName);
    }
}

TEST_F(StrengthRoadTest, WaitsForTheListsWhenTheLevelCannotBePlacedYet)
{
    // Must come before the chart opens and the study is added, or the group would be found at once
    // and there would be nothing to wait for.
    lists.loaded = false;
    Chart chart;
    OpenChart(chart);
    CStrengthStudy* study = AddStudy(chart, 1);
    ASSERT_NE(study, nullptr);
    // Messages are pumped so that a request sent too early has a chance to show up before the
    // count is checked.
    uitest::Pump(50);
    EXPECT_EQ(service.CountCalls("/data/groupstrength"), 0) << "no trend symbol, no request";
    EXPECT_TRUE(study->IsWaitingForLists());
    EXPECT_FALSE(study->IsComputed());

    lists.loaded = true;
    // The study is not touched here. The lists' change signal alone has to make it look up its
    // symbol again and send the request it held back.
    SymbolList::GetInstance().EmitChanged();
    SettleRequests(1);
    EXPECT_EQ(service.Calls().back().Get("Symbols"), "$SOFT");
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    // 2 is the constant trend of $SOFT. IBM's own trend on day 0 would be 7, so this also rules
    // out a fall back to the stock.
    EXPECT_EQ(study->outputs[0]->value(0), 2.0);
}

TEST_F(StrengthRoadTest, TakesTheReplysValuesOnceAndLeavesNewBarsEmpty)
{
    // Set before the study exists, because the reply is built from it. Both days lie inside the
    // chart, so their bars must stay empty while their neighbours are filled.
    missingDays = {7, 30};
    Chart chart;
    OpenChart(chart);
    CStrengthStudy* study = AddStudy(chart);
    ASSERT_NE(study, nullptr);
    SettleRequests(1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    const CField& trend = *study->outputs[0];
    ASSERT_EQ(trend.count(), kBars);
    for (int day = 0; day < kBars; ++day)
    {
        if (day == 7 || day == 30)
            EXPECT_EQ(trend.value(day), NO_VALUE) << day;
        else
            EXPECT_EQ(trend.value(day), strengthtest::Trend("IBM", day)) << day;
    }
    study->GetValueRange(0, kBars - 1);
    // The data reaches 7 on day 0, yet the range ends at 6, the value at which the gauges reach
    // full length.
    EXPECT_EQ(study->rangeHigh, 6.0);
    EXPECT_EQ(study->rangeLow, -6.0);
    ASSERT_NE(study->valueScale.GetBadge(1), nullptr);
    EXPECT_EQ(study->valueScale.GetBadge(1)->value, strengthtest::Trend("IBM", kBars - 1));

    // A new bar arrives: it gets no value until the next reply.
    std::vector<CFakeFeed::Bar> bars = chart_test::DailyBars(kBars + 1);
    feed.PushBar("IBM", bars.back());
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetChartInfo().GetBarCount() == kBars + 1; }));
    uitest::Pump(50);
    // The first reply already held a value for this day, since it runs five days past the bars. An
    // empty bar here shows that the study does not go back to an old reply.
    EXPECT_EQ(study->outputs[0]->value(kBars), NO_VALUE);
    EXPECT_EQ(service.CountCalls("/data/groupstrength"), 1);

    // The long trend: a new request, and the values follow its reply.
    study->displayedTrend = CStrengthStudyProperties::kLongTrend;
    Rebind(chart, *study);
    SettleRequests(2);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    // Day 0 has a medium trend of 7, and the long trend is its negative.
    EXPECT_EQ(study->outputs[0]->value(0), -7.0);
    EXPECT_EQ(study->outputs[0]->value(kBars), -strengthtest::Trend("IBM", kBars))
        << "the next reply fills it";
}

TEST_F(StrengthRoadTest, AddedFromTheMenuItPaintsGaugesInTheBadgePane)
{
    Chart chart;
    OpenChart(chart);
    qosctest::AddFromMenuWithFactoryDefaults<CDlgPropStrength>(chart, study_ids::kGroupTrend);
    ASSERT_EQ(chart.GetPaneCount(), 2);
    EXPECT_NE(dynamic_cast<CBadgeStudyPane*>(chart.GetPane(1)), nullptr);
    auto* study = qosctest::FindPaneStudy<CStrengthStudy>(chart, 1);
    ASSERT_NE(study, nullptr);
    SettleRequests(1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    // The gauges can be painted only once the reply is in, so the pane is asked to paint again
    // before its pixels are counted.
    chart.GetPane(1)->Invalidate();
    uitest::Pump(20);
    const CMXColorScheme& scheme = GetColorScheme();
    // The pattern has strong values on both sides, so both colours must appear. The tolerance and
    // the low pixel count allow for the gradient, which shows the full colour on part of a gauge
    // only.
    EXPECT_GT(CountNear(chart.GetPane(1), scheme.strengthStronglyUp, 12), 10);
    EXPECT_GT(CountNear(chart.GetPane(1), scheme.strengthStronglyDown, 12), 10);
    ASSERT_NE(study->GetGauge(), nullptr);
    const int spacing = chart.GetChartInfo().barSpacing;
    // The gap between gauges is a tenth of the bar spacing plus one pixel. A spacing of 25 gives
    // 25 - 3 = 22; a spacing of 1 would give 0 and is raised to 1.
    EXPECT_EQ(study->GetGauge()->GetWidth(), std::max(spacing - (spacing / 10 + 1), 1));
}

namespace strengthtest
{
class GaugeTest : public studytest::DrawingTest
{
protected:
    // Paints a gauge 8 wide and 18 high on the zero line at row 20, left edge 4.
    void Paint(double value, int width = 8, COLORREF background = studytest::kWhite)
    {
        // The canvas is always cleared to white, whatever background the gauge is given. Pixels in
        // another background colour can then come only from the gauge's own outline.
        dc.FillSolidRect(0, 0, kSize, kSize, studytest::kWhite);
        StrengthGauge(width, 18).Paint(&dc, 4, 20, value, background);
    }
    static bool Near(COLORREF a, COLORREF b, int tolerance)
    {
        return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
               std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
               std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
    }
};
} // namespace strengthtest

using strengthtest::GaugeTest;

TEST_F(GaugeTest, BarsGrowWithTheValueUpToSixInTheValuesColour)
{
    const CMXColorScheme& scheme = GetColorScheme();
    struct Case
    {
        double value;
        std::string column; // rows 0..39 at x = 8
        COLORREF colour;    // at the end away from the zero line
        int row;
    };
    // The end row of each mark is not included. The marks fit three rows per unit less two,
    // rounded down, with growth stopping at 6: 1.5 gives 4.5 - 2, so 2 rows; -2.5 gives 7.5 - 2,
    // so 5 rows.
    const Case cases[] = {
        {6, studytest::Marks({{2, 18}}), scheme.strengthStronglyUp, 2},
        {7, studytest::Marks({{2, 18}}), scheme.strengthStronglyUp, 2},
        {1.5, studytest::Marks({{16, 18}}), scheme.strengthUp, 16},
        {-2.5, studytest::Marks({{22, 27}}), scheme.strengthStronglyDown, 26},
        // One row: the upper end of a falling bar is blended toward the background.
        {-1, studytest::Marks({{22, 23}}), BlendColor(scheme.strengthDown, studytest::kWhite, 64), 22},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Paint(c.value);
        EXPECT_EQ(Column(8), c.column);
        EXPECT_TRUE(Near(dc.GetPixel(8, c.row), c.colour, 24));
    }
    // The limits of 2 and -2 themselves count as strong, while 1.5 and -1 in the table above still
    // get the plain colours.
    EXPECT_EQ(StrengthGaugeColor(2), scheme.strengthStronglyUp);
    EXPECT_EQ(StrengthGaugeColor(-2), scheme.strengthStronglyDown);
    EXPECT_EQ(StrengthGaugeColor(0), scheme.strengthNeutral);
}

TEST_F(GaugeTest, OutlineNeedsRoomAndZeroIsARing)
{
    const COLORREF black = RGB(0, 0, 0);
    Paint(6, 8, black);
    EXPECT_GT(CountPixels(black), 0) << "outlined in the background colour";
    Paint(6, 1, black);
    EXPECT_EQ(CountPixels(black), 0) << "a 1-pixel gauge has no outline";
    // With a width of 1 the left edge at x = 4 is the whole gauge, and it keeps the full height of
    // the wider one.
    EXPECT_EQ(Column(4), studytest::Marks({{2, 18}}));

    Paint(0, 8, studytest::kWhite);
    const COLORREF neutral = GetColorScheme().strengthNeutral;
    int ringPixels = 0;
    // The box surrounds the spot where the zero line at row 20 meets the gauge's middle at x = 8.
    for (int y = 14; y < 27; ++y)
        for (int x = 2; x < 14; ++x)
            ringPixels += Near(dc.GetPixel(x, y), neutral, 24) ? 1 : 0;
    EXPECT_GT(ringPixels, 6);
    EXPECT_TRUE(Near(dc.GetPixel(8, 20), studytest::kWhite, 40)) << "the middle of the ring is open";
}

TEST(StrengthStudy, RecordRoundTripsAndKeepsStoredChoicesInRange)
{
    osctest::PriceRoot root;
    CStrengthStudy saved(&root, nullptr, 7);
    EXPECT_EQ(saved.numberFormat, 2);
    EXPECT_EQ(saved.inheritsFormat, 0);
    EXPECT_EQ(saved.outputs[0]->Name(), "KV Trend(Medium)");
    saved.trendLevel = 2;
    saved.displayedTrend = CStrengthStudyProperties::kLongTrend;
    saved.badgeFlag = 0;
    // Starts with the instance id -1, so the 7 checked below can only come from the record.
    CStrengthStudy loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.instanceId, 7);
    EXPECT_EQ(loaded.trendLevel, 2);
    EXPECT_EQ(loaded.displayedTrend, CStrengthStudyProperties::kLongTrend);
    EXPECT_EQ(loaded.badgeFlag, 0);
    EXPECT_EQ(loaded.input.outputIndex, 3);

    // Values outside the choices are put into the members directly, as a damaged file might hold
    // them. Loading must bring 99 down to 3, the market, and -4 up to the medium trend.
    saved.trendLevel = 99;
    saved.displayedTrend = -4;
    CStrengthStudy clamped(nullptr, nullptr, -1);
    studytest::TempFolder folder;
    osctest::WriteStore(folder.File("odd.kvs"), [&](CFlexiStore& s) { saved.Save(s); });
    ASSERT_TRUE(osctest::ReadStudy(folder.File("odd.kvs"), clamped));
    EXPECT_EQ(clamped.trendLevel, 3);
    EXPECT_EQ(clamped.displayedTrend, CStrengthStudyProperties::kMediumTrend);
}

class DlgPropStrengthTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropStrengthTest, OffersTheThreeLevelsAndBothTrends)
{
    CDlgPropStrength dialog(&parent);
    // Set before the dialog is shown, since the selection read below has to come from this member.
    dialog.trendLevel = 1;
    int levels = 0;
    int shown = -1;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     CWnd* level = dialog.GetDlgItem(CDlgPropStrength::kLevelId);
                     levels = static_cast<int>(level->SendMessage(CB_GETCOUNT, 0, 0));
                     shown = static_cast<int>(level->SendMessage(CB_GETCURSEL, 0, 0));
                     // CB_SETCURSEL does not notify the parent window, so the dialog has to read
                     // both boxes itself when OK is clicked.
                     level->SendMessage(CB_SETCURSEL, 2, 0);
                     dialog.GetDlgItem(CDlgPropStrength::kDisplayId)->SendMessage(CB_SETCURSEL, 1, 0);
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    // The dialog offers levels 0 to 2, although a record may also hold 3.
    EXPECT_EQ(levels, 3);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dialog.trendLevel, 2);
    EXPECT_EQ(dialog.displayedTrend, CStrengthStudyProperties::kLongTrend);
}
