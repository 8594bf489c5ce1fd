// The comparative chart on a chart fed by the fake feed: the other symbol's
// set taken with the chart's key and arriving late on the feed's thread, the
// chart's first bars left empty when the other symbol has fewer, ticks of the
// other symbol, the set given back and taken again on reset and given back
// when the study goes (also while it still loads); its names, range, Data
// Window rows, record and dialog.
#include "studies/classic/CompareChart.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "studies/classic/DlgPropCompareChart.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace comparetest
{
// Default-constructible so that the fixture can hold it as a plain member; its window is only made
// later, by CreateEx in SetUp.
class Chart : public CStudyChartPane
{
public:
    Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

// The last `count` of 250 daily bars, priced apart from the chart's own.
std::vector<CFakeFeed::Bar> OtherBars(int count)
{
    std::vector<CFakeFeed::Bar> bars = chart_test::DailyBars(250);
    // Keeps the end of the list, so with `count` 100 the bars of days 150 to 249 remain and share
    // their dates with the chart's last 100. `count` must not exceed 250, or the iterator would
    // fall before the beginning.
    bars.erase(bars.begin(), bars.end() - count);
    for (size_t k = 0; k < bars.size(); ++k)
    {
        // Closes run from 40 at k = 0 to 139 at k = 99. High and low lie 2 either side, so the
        // median and the typical price both equal the close, which the tests rely on.
        const double close = 40.0 + static_cast<double>(k);
        bars[k].open = close - 0.5;
        bars[k].high = close + 2;
        bars[k].low = close - 2;
        bars[k].close = close;
        bars[k].volume = 500;
        bars[k].openInterest = 7;
    }
    return bars;
}

// A chart of IBM (250 daily bars) whose other symbol SPY answers late.
class CompareChartRoad : public chart_test::ModalDialogTest
{
protected:
    void SetUp() override
    {
        // Both histories are in place before the symbol is set, and the chart's own load is
        // finished before any test adds a study.
        chart_test::ModalDialogTest::SetUp();
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", chart_test::DailyBars(250));
        feed.SetHistory("SPY", OtherBars(100));
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
        // Set only after the chart's bars are in, so the delay strikes the request a study makes
        // for SPY and not the load of IBM.
        feed.SetAnswerDelay(50);
    }
    void TearDown() override
    {
        // The window goes first, then the feed finishes whatever is still in flight, and only then
        // does the base fixture tear down.
        chart.DestroyWindow();
        feed.WaitIdle();
        chart_test::ModalDialogTest::TearDown();
    }

    template <class T> T* Add(int command)
    {
        // The study stays with `made` until the cast succeeds. On a wrong type it is deleted here
        // and the caller gets null; otherwise the chart takes it over and the returned pointer
        // only borrows it.
        std::unique_ptr<CStudy> made =
            CreateStudy(command, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        auto* study = dynamic_cast<T*>(made.get());
        if (study != nullptr)
            chart.AddStudy(made.release());
        return study;
    }
    // Every data set the feed holds: the chart's and the comparisons'.
    int HeldSets() const { return feed.GetDataSetCounts().second; }

    // Declared before the chart so that it outlives the chart, whose data sets come from this
    // feed.
    chart_test::InstalledFeed feed;
    Chart chart;
};
} // namespace comparetest

using comparetest::CompareChartRoad;

TEST_F(CompareChartRoad, TheOtherSymbolArrivesLateAndFillsOnlyTheBarsItHas)
{
    CCompareChart* study = Add<CCompareChart>(study_ids::kCompareChart);
    ASSERT_NE(study, nullptr);
    EXPECT_FALSE(study->IsComputed()) << "the other set is still loading";
    ASSERT_NE(study->GetCompareSet().Get(), nullptr);
    EXPECT_EQ(study->GetCompareSet().Get()->GetSymbol(), "SPY");
    EXPECT_EQ(study->GetCompareSet().Get()->GetInterval(), 0) << "the chart's own interval";
    // One set for IBM and one for SPY, the second already counted while it loads.
    EXPECT_EQ(HeldSets(), 2);

    ASSERT_TRUE(feed.WaitIdle());
    // The feed being idle is not enough: the study computes once this thread has pumped its
    // messages.
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    EXPECT_EQ(study->GetLastComputed(), 249);
    EXPECT_EQ(feed.GetHistoryRequestCount("SPY"), 1);
    const CField& close = *study->outputs[CCompareChart::kClose];
    // 250 less 100 leaves bars 0 to 149 without a partner, so 150 is the first filled one. It
    // holds 40 + 0, and bar 249 holds 40 + 99 = 139.
    EXPECT_EQ(close.value(149), NO_VALUE) << "the other symbol has 100 bars, the chart 250";
    EXPECT_EQ(close.value(150), 40.0);
    EXPECT_EQ(close.value(249), 139.0);
    EXPECT_EQ(study->outputs[CCompareChart::kOpen]->value(150), 39.5);
    // High 42 and low 38 give (42 + 38) / 2 = 40, and with the close (42 + 38 + 40) / 3 = 40 for
    // the typical price below.
    EXPECT_EQ(study->outputs[CCompareChart::kMedian]->value(150), 40.0);
    EXPECT_EQ(study->outputs[CCompareChart::kTypical]->value(150), 40.0);
    EXPECT_EQ(study->outputs[CCompareChart::kVolume]->value(150), 500.0);
    EXPECT_EQ(study->outputs[CCompareChart::kOpenInterest]->value(150), 7.0);

    // The range starts ten bars before the first filled one, so empty values must not count. The
    // high is 139 + 2 = 141 and the low 40 - 2 = 38.
    study->GetValueRange(140, 249);
    EXPECT_EQ(study->rangeHigh, 141.0);
    EXPECT_EQ(study->rangeLow, 38.0);
    EXPECT_EQ(study->valueScale.GetBadge(1)->value, 139.0);

    // A tick of the other symbol's last bar reaches the study on the feed's thread.
    CFakeFeed::Bar tick = comparetest::OtherBars(100).back();
    // The tick keeps the time of the last bar, so it replaces that bar instead of adding one. Bar
    // 248 stays at 40 + 98 = 138.
    tick.close = 145.0;
    tick.high = 146.0;
    feed.PushBar("SPY", tick);
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return close.value(249) == 145.0; }));
    EXPECT_EQ(close.value(248), 138.0);
}

TEST_F(CompareChartRoad, AResetTakesTheSetAgainAndRemovingTheStudyGivesItBack)
{
    CCompareChart* study = Add<CCompareChart>(study_ids::kCompareChart);
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));

    // Reset gives the set back and Calculate asks for it again, which is why the feed counts a
    // second history request for SPY.
    study->Reset();
    study->Calculate();
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetHistoryRequestCount("SPY"), 2) << "given back and taken anew";
    EXPECT_EQ(HeldSets(), 2);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    EXPECT_EQ(study->outputs[CCompareChart::kClose]->value(249), 139.0);

    // `study` must not be used after this call; only the feed's count is looked at.
    chart.RemovePlacedStudy(study);
    EXPECT_EQ(HeldSets(), 1) << "only the chart's own set";
}

TEST_F(CompareChartRoad, AStudyRemovedWhileItsSetLoadsLeavesNothingBehind)
{
    // Longer than the fixture's delay, so that the removal surely comes while the answer for SPY
    // is still out.
    feed.SetAnswerDelay(300);
    CCompareChart* study = Add<CCompareChart>(study_ids::kCompareChart);
    ASSERT_NE(study, nullptr);
    // Counted with the study's own pane included, hence one fewer after the removal.
    const int panes = chart.GetPaneCount();
    chart.RemovePlacedStudy(study);
    EXPECT_EQ(chart.GetPaneCount(), panes - 1);
    // The set is given back at once, before the late answer has come.
    EXPECT_EQ(HeldSets(), 1);
    ASSERT_TRUE(feed.WaitIdle());
    // The late answer finds no subscriber; nothing is queued for the chart.
    uitest::PumpUntil([&] { return chart.GetPending() == 0; });
    EXPECT_EQ(chart.GetPending(), 0);
}

TEST_F(CompareChartRoad, NamesAndDataWindowRowsFollowTheSymbolAndTheBarsSwitch)
{
    CCompareChart* study = Add<CCompareChart>(study_ids::kCompareChart);
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "Comparative Chart (SPY)");
    EXPECT_EQ(study->GetDefaultFileName(), "ComparativeChart");
    EXPECT_EQ(study->outputs[7]->Name(), "SPY : OI");
    EXPECT_EQ(study->numberFormat, 2);

    struct Case
    {
        int drawBars;
        std::vector<std::string> rows;
    };
    // With bars on, the four prices are listed; with bars off, only the close is. Volume and open
    // interest are computed but get no row either way.
    const Case cases[] = {{1, {"SPY : O", "SPY : H", "SPY : L", "SPY : C"}}, {0, {"SPY : C"}}};
    for (const Case& c : cases)
    {
        study->drawBars = c.drawBars;
        DataWindowRows rows;
        // Bar 200 lies in the filled part, which starts at 150.
        study->FillDataWindow(200, rows);
        std::vector<std::string> names;
        for (int k = 0; k < rows.GetCount(); ++k)
            names.emplace_back(rows.GetRow(k).name);
        EXPECT_EQ(names, c.rows);
    }

    CCompareChartProperties edited;
    edited.symbol = "QQQ";
    // The names are read straight after the call, so they must change without waiting for data of
    // the new symbol.
    study->ApplyProperties(edited);
    EXPECT_EQ(study->outputs[3]->Name(), "QQQ : C");
}

TEST(CompareChart, RecordRoundTripsByteForByteWithItsSymbol)
{
    // Neither a source nor a chart is given: writing and reading the record must work without
    // them.
    CCompareChart saved(nullptr, nullptr, 5);
    saved.symbol = "QQQ";
    saved.drawBars = 0;
    saved.drawLine = 1;
    saved.pen.width = 4;
    CCompareChart loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.symbol, "QQQ");
    EXPECT_EQ(loaded.drawBars, 0);
    EXPECT_EQ(loaded.drawLine, 1);
    EXPECT_EQ(loaded.pen.width, 4);
    // Output names are built from the symbol, so reading the record has to renew them as well.
    EXPECT_EQ(loaded.outputs[3]->Name(), "QQQ : C");
    EXPECT_TRUE(loaded.BridgesGaps()) << "its close line joins across missing bars";
}

// Adds nothing to the base fixture and only gives the dialog tests a suite name of their own.
class DlgPropCompareChartTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropCompareChartTest, TakesTheSymbolInUpperCaseAndTheSwitches)
{
    CDlgPropCompareChart dialog(&parent);
    std::string shown;
    // The lambda runs while the modal dialog is open and has to end it, here with OK, or RunShown
    // would not return.
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     dialog.GetDlgItemText(CDlgPropCompareChart::kSymbolId, shown);
                     // Emptied first, so the typed letters replace the default symbol instead of
                     // joining it.
                     dialog.SetDlgItemText(CDlgPropCompareChart::kSymbolId, "");
                     uitest::SendText(dialog.GetDlgItem(CDlgPropCompareChart::kSymbolId), "qqq");
                     dialog.CheckDlgButton(CDlgPropCompareChart::kDrawBarsId, BST_UNCHECKED);
                     dialog.CheckDlgButton(CDlgPropCompareChart::kDrawLineId, BST_CHECKED);
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    // Read before the edit, so this is the symbol a fresh dialog offers.
    EXPECT_EQ(shown, "SPY");
    EXPECT_EQ(dialog.symbol, "QQQ");
    EXPECT_EQ(dialog.drawBars, 0);
    EXPECT_EQ(dialog.drawLine, 1);
}
