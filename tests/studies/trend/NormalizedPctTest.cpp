// Normalized percentages on a chart fed by the fake feed with a compare
// symbol: both lines from the first bar, the other series matched by time
// with its gaps carried forward, the anchor moved by Ctrl+click (and
// removed again), the chart's own symbol as the compare symbol, an unknown
// one, names and range, record, dialog, and the road from the chart's menu.
#include "studies/trend/NormalizedPct.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropNormalizedPct.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/QOscTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace normpcttest
{
// Days run from 0 to 249, so the last loaded bar is kBars - 1 and kBars is the day the first test
// pushes as new. Several checks use the literals 249, 119 or 200 instead of this constant, so a
// change here means going through those rows as well.
constexpr int kBars = 250;
// The compare symbol's bars: the chart's last 200 days at 50 + day / 2, with
// the days listed in `gaps` missing.
std::vector<CFakeFeed::Bar> CompareBars(const std::set<int>& gaps)
{
    // Starting from the chart's own daily bars keeps their times, which the study matches on; only
    // the prices are replaced. A gap is a bar left out, not a bar with an empty price, so the bars
    // after it keep their days.
    std::vector<CFakeFeed::Bar> all = chart_test::DailyBars(kBars);
    std::vector<CFakeFeed::Bar> bars;
    for (int day = 50; day < kBars; ++day)
    {
        if (gaps.count(day) != 0)
            continue;
        CFakeFeed::Bar bar = all[static_cast<size_t>(day)];
        bar.open = bar.high = bar.low = bar.close = 50.0 + day / 2.0;
        bars.push_back(bar);
    }
    return bars;
}

double CompareClose(int day)
{
    // Repeats the formula of CompareBars, and the expected values are worked out from it, so the
    // two must change together. Dividing by 2.0 keeps the half: day 119 gives 109.5.
    return 50.0 + day / 2.0;
}

// The chart's closes are 100 + day.
double ChartClose(int day)
{
    // With 100 on day 0, the percentage without an anchor equals the bar number: day 50 closes at
    // 150, which is 50 percent.
    return 100.0 + day;
}

class Chart : public CStudyChartPane
{
public:
    Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

// Gives each test a loaded IBM chart without the study. A test calls Add, waits with Computed
// because the compare symbol's data has to arrive too, and then changes settings through Rebind or
// the anchor through CtrlClick.
class NormalizedPctRoad : public chart_test::ModalDialogTest
{
protected:
    void SetUp() override
    {
        chart_test::ModalDialogTest::SetUp();
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        // The histories are in place before SetSymbol asks for data. SPY, which a new study
        // compares with by default, lacks days 120 to 122; QQQ has no gaps; ZZZ is set to fail.
        feed.SetHistory("IBM", chart_test::DailyBars(kBars));
        feed.SetHistory("SPY", CompareBars({120, 121, 122}));
        feed.SetHistory("QQQ", CompareBars({}));
        feed.SetHistoryFails("ZZZ");
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        // An idle feed does not yet mean that the chart has taken the bars in. Pumping messages
        // until the load counter rises does, so a test never adds its study to a chart without
        // data.
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
    }
    void TearDown() override
    {
        // The window goes first, while the feed is still installed. Work already under way in the
        // feed then runs out before the base class takes down its part.
        chart.DestroyWindow();
        feed.WaitIdle();
        chart_test::ModalDialogTest::TearDown();
    }

    CNormalizedPct* Add()
    {
        // The study is released to the chart only after the cast has succeeded. With another type
        // the unique_ptr still owns it and deletes it, and the caller gets null. The pointer
        // returned otherwise does not own the study.
        std::unique_ptr<CStudy> made =
            CreateStudy(study_ids::kNormalizedPct, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        auto* study = dynamic_cast<CNormalizedPct*>(made.get());
        if (study != nullptr)
            chart.AddStudy(made.release());
        return study;
    }
    // As the pane does after the dialog's OK.
    static void Rebind(Chart& chart, CNormalizedPct& study)
    {
        // The order matters: old results are dropped, then binding picks the compare set from the
        // current useUnderlying and compareSymbol, and only then is there something to calculate
        // from. A symbol not loaded yet leaves the study uncomputed, so callers that switch
        // symbols wait afterwards.
        study.Reset();
        study.OnDataSetBound(chart.GetChartInfo().GetDataSet());
        study.Calculate();
    }
    bool Computed(CNormalizedPct& study)
    {
        feed.WaitIdle();
        return uitest::PumpUntil([&] { return study.IsComputed(); });
    }
    // A Ctrl+click as the pane hands it on, then the pane's recalculation.
    bool CtrlClick(CNormalizedPct& study, int x)
    {
        const CVerticalPriceScale valueAxis;
        const bool kept = study.OnMouseDown(nullptr, valueAxis, chart.GetTimeScale(), MK_CONTROL, x, 5);
        // The new anchor shows in the outputs only after Calculate, which runs when both the press
        // was taken and the release asks for it. The result reports the press alone.
        if (kept && study.OnMouseUp(nullptr))
            study.Calculate();
        return kept;
    }
    // Also takes indexes outside the data: the tests use -3 and kBars + 2 to click beside the
    // bars.
    int XOf(int bar) const { return chart.GetTimeScale()->IndexToX(bar); }

    // Declared before the chart so that it is destroyed after it; members are destroyed in reverse
    // order.
    chart_test::InstalledFeed feed;
    Chart chart;
};
} // namespace normpcttest

using normpcttest::NormalizedPctRoad;

TEST_F(NormalizedPctRoad, BothLinesFromTheFirstBarWithTheOtherSeriesMatchedByTime)
{
    CNormalizedPct* study = Add();
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Computed(*study));
    ASSERT_NE(study->GetCompareSet().Get(), nullptr);
    EXPECT_EQ(study->GetCompareSet().Get()->GetSymbol(), "SPY");
    EXPECT_EQ(study->GetLastComputed(), normpcttest::kBars - 1);
    EXPECT_EQ(study->outputs[CNormalizedPct::kChart]->Name(), "IBM");
    EXPECT_EQ(study->outputs[CNormalizedPct::kCompare]->Name(), "SPY");

    const CField& own = *study->outputs[CNormalizedPct::kChart];
    const CField& other = *study->outputs[CNormalizedPct::kCompare];
    const double otherBase = normpcttest::CompareClose(50); // the first compare close on or after bar 0
    struct Row
    {
        int bar;
        double chart;
        double compare;
    };
    // The compare base is 75, so bar 119 at 109.5 gives 46 percent, bar 121 repeats that 46, and
    // bar 123 at 111.5 gives about 48.67. Before bar 50 there is no compare close to carry
    // forward, so the line has no value there.
    const Row rows[] = {
        {0, 0.0, NO_VALUE},
        {49, (normpcttest::ChartClose(49) - 100) / 100 * 100, NO_VALUE},
        {50, 50.0, 0.0},
        {119, 119.0, (normpcttest::CompareClose(119) - otherBase) / otherBase * 100},
        // The missing days carry the last close forward.
        {121, 121.0, (normpcttest::CompareClose(119) - otherBase) / otherBase * 100},
        {123, 123.0, (normpcttest::CompareClose(123) - otherBase) / otherBase * 100},
        {249, 249.0, (normpcttest::CompareClose(249) - otherBase) / otherBase * 100},
    };
    for (const Row& r : rows)
    {
        EXPECT_NEAR(own.value(r.bar), r.chart, 1e-9) << r.bar;
        if (r.compare == NO_VALUE)
            EXPECT_EQ(other.value(r.bar), NO_VALUE) << r.bar;
        else
            EXPECT_NEAR(other.value(r.bar), r.compare, 1e-9) << r.bar;
    }

    // The range holds 0 and both visible lines; one badge per line.
    study->GetValueRange(100, 249);
    // The lowest visible value is the compare line's 33.33 at bar 100, so a low of 0 shows that
    // the zero line is taken into the range. The high is the chart line's last value.
    EXPECT_NEAR(study->rangeHigh, 249.0, 1e-9);
    EXPECT_EQ(study->rangeLow, 0.0);
    EXPECT_EQ(study->valueScale.GetBadge(1)->value, own.value(249));
    EXPECT_EQ(study->valueScale.GetBadge(2)->value, other.value(249));
    // A new day of both symbols extends the lines as a full pass would.
    std::vector<CFakeFeed::Bar> next = chart_test::DailyBars(normpcttest::kBars + 1);
    CFakeFeed::Bar day = next.back();
    day.open = day.high = day.low = day.close = normpcttest::CompareClose(normpcttest::kBars);
    // SPY's new day goes in first and is waited for. If IBM's bar came first, bar 250 could be
    // calculated with SPY's close of day 249 carried forward, about 132.67 percent instead of
    // 133.33.
    feed.PushBar("SPY", day);
    ASSERT_TRUE(feed.WaitIdle());
    feed.PushBar("IBM", next.back());
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->GetLastComputed() == normpcttest::kBars; }));
    uitest::Pump(50);
    // Copies are needed here: own and other refer to the study's live outputs, which Rebind below
    // clears and fills again.
    const std::vector<double> resumedOwn = qosctest::Values(own);
    const std::vector<double> resumedOther = qosctest::Values(other);
    EXPECT_NEAR(resumedOther.back(),
                (normpcttest::CompareClose(normpcttest::kBars) - otherBase) / otherBase * 100, 1e-9);
    Rebind(chart, *study);
    ASSERT_TRUE(study->IsComputed());
    osctest::ExpectSeries(own, resumedOwn);
    osctest::ExpectSeries(other, resumedOther);

    DataWindowRows rows2;
    study->FillDataWindow(249, rows2);
    ASSERT_EQ(rows2.GetCount(), 2);
    EXPECT_STREQ(rows2.GetRow(1).name, "SPY");
}

TEST_F(NormalizedPctRoad, CtrlClickMovesTheAnchorAndRemovesItAgain)
{
    CNormalizedPct* study = Add();
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Computed(*study));
    const CField& own = *study->outputs[CNormalizedPct::kChart];
    const CField& other = *study->outputs[CNormalizedPct::kCompare];
    const CVerticalPriceScale valueAxis;
    EXPECT_FALSE(study->OnMouseDown(nullptr, valueAxis, chart.GetTimeScale(), 0, XOf(200), 5)) << "no Ctrl";
    EXPECT_FALSE(CtrlClick(*study, XOf(-3))) << "beside the data without an anchor";

    struct Step
    {
        const char* what;
        int clickBar;
        int anchor;
    };
    // The steps form a chain, each starting from the anchor the one before left. The second click
    // on 180 removes the anchor because the first set it, and the final click at -3 is taken
    // because 121 is still set, while the same click without an anchor was refused above.
    const Step steps[] = {
        {"a bar becomes the anchor", 200, 200},
        {"another bar moves it", 180, 180},
        {"the anchor itself removes it", 180, -1},
        {"a bar again", 150, 150},
        {"right of the last bar removes it", normpcttest::kBars + 2, -1},
        {"a day the other symbol lacks", 121, 121},
        {"beside the data removes it", -3, -1},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        EXPECT_TRUE(CtrlClick(*study, XOf(s.clickBar)));
        ASSERT_EQ(study->GetAnchor(), s.anchor);
        ASSERT_TRUE(study->IsComputed());
        // Without an anchor (-1) the chart line is based on bar 0.
        const int start = std::max(s.anchor, 0);
        EXPECT_EQ(own.value(start), 0.0);
        // These checks need an anchor: bar 0 has no bar before it, and the compare line has no
        // value there because SPY starts at bar 50.
        if (start > 0)
        {
            EXPECT_EQ(own.value(start - 1), NO_VALUE) << "bars before the anchor stay empty";
            EXPECT_EQ(other.value(start), 0.0);
            // An anchor on a day the other symbol lacks takes its last close before.
            const double base = normpcttest::CompareClose(start >= 120 && start <= 122 ? 119 : start);
            // With the anchor on 121 the base is day 119's 109.5, so bar 249 at 174.5 gives about
            // 59.36 percent.
            EXPECT_NEAR(other.value(249), (normpcttest::CompareClose(249) - base) / base * 100, 1e-9);
        }
        EXPECT_NEAR(own.value(249), (normpcttest::ChartClose(249) / normpcttest::ChartClose(start) - 1) * 100,
                    1e-9);
    }
}

TEST_F(NormalizedPctRoad, ACtrlClickInThePaneSetsTheAnchor)
{
    CNormalizedPct* study = Add();
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Computed(*study));
    CWnd* pane = chart.GetPane(1);
    const CPoint at(XOf(220), 20);
    // Real mouse messages to the study's pane, so the pane itself must pass the click on and
    // recalculate; CtrlClick does both by hand. The pumped wait covers a recalculation that comes
    // later.
    uitest::SendMouseDown(pane, MK_LBUTTON, at, MK_CONTROL);
    uitest::SendMouseUp(pane, MK_LBUTTON, at, MK_CONTROL);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->GetAnchor() == 220 && study->IsComputed(); }));
    EXPECT_EQ(study->outputs[CNormalizedPct::kChart]->value(220), 0.0);
    EXPECT_EQ(study->outputs[CNormalizedPct::kChart]->value(219), NO_VALUE);
}

TEST_F(NormalizedPctRoad, OwnSymbolComparesEquallyAndAnUnknownOneShowsNothing)
{
    CNormalizedPct* study = Add();
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Computed(*study));
    // Sets an anchor first, so that the -1 expected after the switch to IBM shows it being
    // dropped.
    ASSERT_TRUE(CtrlClick(*study, XOf(100)));

    study->useUnderlying = 1;
    Rebind(chart, *study);
    EXPECT_EQ(study->GetAnchor(), -1) << "another compare set drops the anchor";
    EXPECT_EQ(study->outputs[CNormalizedPct::kCompare]->Name(), "IBM");
    ASSERT_TRUE(Computed(*study));
    // Both lines come from the same bars and the same base, so they must match exactly, including
    // bars 0 to 49 where SPY had no value.
    for (int i = 0; i < normpcttest::kBars; ++i)
        ASSERT_EQ(study->outputs[CNormalizedPct::kCompare]->value(i),
                  study->outputs[CNormalizedPct::kChart]->value(i))
            << i;

    // Binding the same set again keeps the anchor and holds no extra reference.
    const auto held = feed.GetDataSetCounts().second;
    ASSERT_TRUE(CtrlClick(*study, XOf(100)));
    Rebind(chart, *study);
    EXPECT_EQ(study->GetAnchor(), 100);
    EXPECT_EQ(feed.GetDataSetCounts().second, held);

    // The typed symbol counts only with useUnderlying off; with it on, the study above compared
    // with IBM although compareSymbol was still set.
    study->useUnderlying = 0;
    study->compareSymbol = "ZZZ";
    Rebind(chart, *study);
    // Gives the failed load time to arrive. Without the wait the study would be uncomputed merely
    // because no answer had come yet.
    feed.WaitIdle();
    uitest::Pump(50);
    EXPECT_FALSE(study->IsComputed()) << "a compare symbol without data";
    const CField& own = *study->outputs[CNormalizedPct::kChart];
    EXPECT_EQ(own.count(), 0);
}

TEST_F(NormalizedPctRoad, AddedFromTheMenuItDrawsBothLinesAroundTheZeroLine)
{
    qosctest::AddFromMenuWithFactoryDefaults<CDlgPropNormalizedPct>(chart, study_ids::kNormalizedPct);
    ASSERT_EQ(chart.GetPaneCount(), 2);
    auto* study = qosctest::FindPaneStudy<CNormalizedPct>(chart, 1);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Computed(*study));
    chart.GetPane(1)->Invalidate();
    uitest::Pump(20);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(1), RGB(51, 102, 204)), 20) << "chart line and zero line";
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(1), RGB(51, 204, 51)), 20) << "compare line";
}

TEST_F(NormalizedPctRoad, DialogTypesTheSymbolOnlyWithoutTheChartsOwn)
{
    CDlgPropNormalizedPct dialog(&parent);
    // Both flags start at the opposite of what is expected, so the test fails if the lambda does
    // not run.
    bool enabledAtStart = false;
    bool enabledAfterCheck = true;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     enabledAtStart = dialog.GetDlgItem(CDlgPropNormalizedPct::kSymbolId)->IsWindowEnabled();
                     // The symbol is typed before the check box disables the field. OK still reads
                     // the disabled field, so QQQ is kept for when the box is cleared again.
                     dialog.SetDlgItemText(CDlgPropNormalizedPct::kSymbolId, "QQQ");
                     Click(dialog, CDlgPropNormalizedPct::kUseUnderlyingId);
                     enabledAfterCheck =
                         dialog.GetDlgItem(CDlgPropNormalizedPct::kSymbolId)->IsWindowEnabled();
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_TRUE(enabledAtStart);
    EXPECT_FALSE(enabledAfterCheck);
    EXPECT_EQ(dialog.useUnderlying, 1);
    EXPECT_EQ(dialog.compareSymbol, "QQQ");
    EXPECT_EQ(dialog.zeroColor, RGB(51, 102, 204));
}

TEST(NormalizedPct, RecordRoundTripsWithoutTheAnchor)
{
    CNormalizedPct saved(nullptr, nullptr, 4);
    EXPECT_EQ(saved.numberFormat, CNormalizedPct::kFormat);
    EXPECT_EQ(saved.chartPen.width, 3);
    EXPECT_EQ(saved.comparePen.width, 1);
    EXPECT_EQ(saved.GetColor(), RGB(51, 102, 204));
    std::string title;
    saved.GetTitle(title);
    EXPECT_EQ(title, "Norm%");
    EXPECT_EQ(saved.GetDefaultFileName(), "Norm%");
    saved.useUnderlying = 1;
    saved.compareSymbol = "QQQ";
    saved.zeroColor = RGB(1, 2, 3);
    saved.chartPen.width = 5;
    saved.comparePen.color = static_cast<std::int32_t>(RGB(4, 5, 6));
    // The id -1 differs from the saved 4, so the 4 expected below can only come from the record.
    // The same holds for the changed pen width: 5 against a default of 3.
    CNormalizedPct loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.instanceId, 4);
    EXPECT_EQ(loaded.useUnderlying, 1);
    EXPECT_EQ(loaded.compareSymbol, "QQQ");
    EXPECT_EQ(loaded.zeroColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.chartPen.width, 5);
    EXPECT_EQ(loaded.comparePen.color, static_cast<std::int32_t>(RGB(4, 5, 6)));
    EXPECT_EQ(loaded.GetAnchor(), -1);
}
