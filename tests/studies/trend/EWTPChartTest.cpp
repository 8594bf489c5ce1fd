// The Elliott wave turning points study on a chart: added from the chart's
// menu and painted, one setup held by the mouse, hover and the target menu
// in one kind order, the strategy builder opened through the chart shell on
// a projected time; and its property dialog.
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/util/UserFolder.h"
#include "platform/menus/Menu.h"
#include "studies/framework/ChartShell.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropEWTP.h"
#include "studies/trend/EWTP.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/QOscTestSupport.h"
#include "tests/studies/trend/EWTPTestSupport.h"
#include "ui/theme/DrawUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

namespace ewtpcharttest
{
// The swing fixture as the fake feed's daily bars.
std::vector<CFakeFeed::Bar> SwingBars(int count)
{
    // Only the four prices are replaced; whatever else DailyBars puts into a bar, such as its
    // time, stays.
    std::vector<CFakeFeed::Bar> bars = chart_test::DailyBars(count);
    for (int i = 0; i < count; ++i)
    {
        const ewtptest::SwingCandle c = ewtptest::SwingCandleAt(i);
        CFakeFeed::Bar& b = bars[static_cast<size_t>(i)];
        b.open = c.open;
        b.high = c.high;
        b.low = c.low;
        b.close = c.close;
    }
    return bars;
}

// Keeps the arguments of the latest OpenStrategyBuilder call and counts the calls; the other
// requests are swallowed. Date and channel start at -1, so a call that did not happen can be told
// from one that passed 0.
class RecordingShell : public IChartShell
{
public:
    void OpenViewForSymbol(UINT, const std::string&, int) override {}
    void OpenOptionChainAsOf(const std::string&, std::int32_t, int) override {}
    void OpenStrategyBuilder(const std::string& s, double price, std::int32_t date, int channel) override
    {
        symbol = s;
        targetPrice = price;
        targetDate = date;
        linkChannel = channel;
        ++opened;
    }
    void SendOptionOrderToTicket(const ChartTicketOrder&) override {}
    void SendStockOrderToTicket(const ChartTicketOrder&) override {}
    void OpenRiskGraph(const std::string&, const OptionSpread&, int) override {}

    std::string symbol;
    double targetPrice = 0;
    std::int32_t targetDate = -1;
    int linkChannel = -1;
    int opened = 0;
};

// Runs `action` on the UI thread once a pop-up menu shows.
void WhenMenuOpen(std::function<void()> action)
{
    // Posts itself again until a menu is open, so it has to be queued before the click that shows
    // the menu, and that click must really open one. The action is copied into each posted call
    // and outlives the caller's temporary.
    PostToUiThread(
        [action]
        {
            if (GetOpenMenu() == nullptr)
                WhenMenuOpen(action);
            else
                action();
        });
}

// The last visible long record of the kind, or null.
const TurningPointSetup* VisibleLong(const CEWTP& study, int kind, const CTimeScalePane& time)
{
    // Later matches overwrite earlier ones. The result points into the study's own list, so it
    // must not be used after a Reset or a new calculation.
    const TurningPointSetup* found = nullptr;
    for (const TurningPointSetup& s : study.LongSetups(kind))
        if (s.bar >= time.GetFirstVisibleIndex() && s.bar <= time.GetLastVisibleIndex())
            found = &s;
    return found;
}
} // namespace ewtpcharttest

class EWTPChartTest : public chart_test::ModalDialogTest
{
};

TEST_F(EWTPChartTest, AddedFromTheMenuPaintsAndOneKindOrderServesPressHoverAndTheTargetMenu)
{
    studytest::TempFolder folder;
    // The study is added while the user folder is an empty temporary one, so saved settings of the
    // real folder have no say in the values tested. The former folder is put back right after.
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, ewtpcharttest::SwingBars(300)));
    qosctest::AddFromMenu<CDlgPropEWTP>(chart, study_ids::kElliottWaveTurningPoints);
    SetUserFolder(previousFolder);
    ASSERT_EQ(chart.GetPaneCount(), 1) << "drawn over the price bars";
    CEWTP* study = qosctest::FindPaneStudy<CEWTP>(chart, 0);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->GetLastComputed(), 299);

    // Kinds 4 and 5 give the same setups; with overlaps shown both keep them.
    study->hideOverlaps = 0;
    // Makes the marker of kind 4 larger than that of kind 5 at the same bar, which gives the hit
    // tests below a spot that belongs to kind 4 alone.
    study->kinds[4].pen.markerSize = 19;
    study->Reset();
    study->Calculate();
    CDataPane* pane = chart.GetPane(0);
    CTimeScalePane* time = chart.GetTimeScale();
    ASSERT_NE(time, nullptr);
    const CVerticalPriceScale& axis = pane->ScalePaneFor(*study).GetAxis();
    pane->Invalidate(FALSE);
    EXPECT_GT(qosctest::CountPixels(pane, static_cast<COLORREF>(study->kinds[5].pen.markerColor)), 0)
        << "markers of the ultra short term kinds";

    // The export: as many cells on every line as the header names, records of
    // several kinds at one bar included.
    studytest::TempFolder exportFolder;
    std::string path;
    ASSERT_TRUE(chart.ExportChartCsv(exportFolder.path.string(), &path));
    std::ifstream file(path, std::ios::binary);
    std::string line;
    std::vector<size_t> cells;
    // Counts commas, one fewer than the cells. The file has a header and 300 bars, hence 301
    // lines, and all of them must match the header's count.
    while (std::getline(file, line))
        cells.push_back(static_cast<size_t>(std::count(line.begin(), line.end(), ',')));
    ASSERT_EQ(cells.size(), 301U);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), cells.front()), 301);

    const TurningPointSetup* setup = ewtpcharttest::VisibleLong(*study, 5, *time);
    ASSERT_NE(setup, nullptr);
    // The levels are copied because the resets below rebuild the lists that setup points into.
    const TurningPointSetup copy = *setup;
    const int x = time->IndexToX(copy.bar);
    // The pixel row of the reference price. A long marker hangs below it, so row + 6 lies inside
    // the marker and row - 6 misses it.
    const int row = axis.ValueToY(study->valueScale, copy.reference);
    // Inside both markers, and inside the larger one of kind 4 only.
    CEWTP::Hit hit;
    // Both kinds have a marker here and the higher kind wins. At row + 19 the marker of kind 5 has
    // ended and kind 4 is found.
    ASSERT_TRUE(study->HitTest(axis, time, x, row + 6, hit));
    EXPECT_EQ(hit.kind, 5);
    ASSERT_TRUE(study->HitTest(axis, time, x, row + 4 + 15, hit));
    EXPECT_EQ(hit.kind, 4);
    EXPECT_FALSE(study->HitTest(axis, time, x, row - 6, hit)) << "above a long marker";

    // Hover has to pick the same kind as the hit test at this spot, and so do the press and the
    // menu below.
    ASSERT_TRUE(study->GetTooltip(pane, axis, time, 0, x, row + 6));
    EXPECT_EQ(pane->GetTooltipTitle(), "Ultra Short Term - Long");
    EXPECT_NE(pane->GetTooltipText().find("Target2:\t"), std::string::npos);

    ASSERT_TRUE(study->OnMouseDown(pane, axis, time, MK_LBUTTON, x, row + 6));
    EXPECT_EQ(study->GetPressedKind(), 5);
    // Remembered to show that the calculation after the reset gets to the same last bar again.
    const int computed = study->GetLastComputed();
    study->Reset();
    EXPECT_FALSE(study->IsPressed()) << "a reset forgets the pressed setup";
    study->Calculate();
    EXPECT_EQ(study->GetLastComputed(), computed);
    // Pressed anew, this time with a calculation but no reset in between: the hold survives, as
    // the first OnMouseUp returning true shows. The second finds nothing held.
    ASSERT_TRUE(study->OnMouseDown(pane, axis, time, MK_LBUTTON, x, row + 6));
    study->Calculate();
    pane->Invalidate(FALSE);
    EXPECT_GT(qosctest::CountPixels(pane, static_cast<COLORREF>(study->kinds[5].pen.markerColor)), 0);
    EXPECT_TRUE(study->OnMouseUp(pane));
    EXPECT_FALSE(study->OnMouseUp(pane));

    // A setup older than the displayed range shows its lines while it is held.
    study->showRecent = 1;
    // With a count of 1 the displayed range starts at the latest setup bar, which leaves earlier
    // setups that are still on screen outside the range.
    study->recentCount = 1;
    study->Reset();
    study->Calculate();
    const TurningPointSetup* older = nullptr;
    for (const TurningPointSetup& s : study->LongSetups(5))
        if (s.bar >= time->GetFirstVisibleIndex() && s.bar < study->GetDisplayFrom())
            older = &s;
    ASSERT_NE(older, nullptr);
    // Lines are drawn in the marker colour blended into the background, so counting this exact
    // colour tells them from the markers themselves.
    const COLORREF lineColor =
        BlendColor(study->ChartBackground(), static_cast<COLORREF>(study->kinds[5].pen.markerColor), 191);
    const auto linePixels = [&]
    {
        pane->Invalidate(FALSE);
        return qosctest::CountPixels(pane, lineColor);
    };
    // A baseline rather than zero: the checks compare with what the pane already shows in this
    // colour.
    const long before = linePixels();
    const int olderRow = axis.ValueToY(study->valueScale, older->reference);
    ASSERT_TRUE(study->OnMouseDown(pane, axis, time, MK_LBUTTON, time->IndexToX(older->bar), olderRow + 6));
    EXPECT_GT(linePixels(), before);
    // Kind 4 has a setup at the same bar, so its lines are switched off along with those of kind
    // 5.
    study->kinds[4].lines = study->kinds[5].lines = 0;
    EXPECT_EQ(linePixels(), before) << "lines off: an older setup shows none while held";
    study->kinds[4].lines = study->kinds[5].lines = 1;
    EXPECT_TRUE(study->OnMouseUp(pane));
    EXPECT_EQ(linePixels(), before);

    ewtpcharttest::RecordingShell shell;
    // The shell lives on this test's stack, so it is unhooked again before the test ends.
    SetChartShell(&shell);
    // Queued ahead of the click, because the menu has to be answered while OnMarkerClick is still
    // showing it. The second round closes the menu without a choice, and the click still counts as
    // handled.
    ewtpcharttest::WhenMenuOpen([] { ChooseMenuItem(CEWTP::kTarget2Command); });
    EXPECT_TRUE(study->OnMarkerClick(pane, axis, time, 0, x, row + 6));
    ewtpcharttest::WhenMenuOpen([] { EndMenu(); });
    EXPECT_TRUE(study->OnMarkerClick(pane, axis, time, 0, x, row + 6));
    // No answer is queued for this click, since a miss must return without showing a menu.
    EXPECT_FALSE(study->OnMarkerClick(pane, axis, time, 0, x, row - 6));
    SetChartShell(nullptr);
    EXPECT_EQ(shell.opened, 1) << "a closed menu opens nothing";
    EXPECT_EQ(shell.symbol, "IBM");
    EXPECT_EQ(shell.targetPrice, copy.fullLevel);
    EXPECT_EQ(shell.linkChannel, chart.GetChartInfo().linkChannel);
    EXPECT_EQ(shell.targetDate, time->IndexToTime(copy.bar + CEWTP::ExpiryBars(5, 0)));
    // The check applies when the target bar lies past the last loaded bar: a setup at bar 295 with
    // 13 bars to run would end at 308, which has no bar of its own.
    if (copy.bar + CEWTP::ExpiryBars(5, 0) > 299)
    {
        EXPECT_GT(shell.targetDate, time->IndexToTime(299)) << "a projected time";
    }
}

TEST_F(EWTPChartTest, DialogEditsFiveGroupsThatTheOtherKindsFollow)
{
    // Trailing mode 2 is set before the dialog shows, to see that a value its combo cannot display
    // comes through OK unchanged.
    CDlgPropEWTP dialog(&parent);
    dialog.kinds[9].trailingMode = 2;
    dialog.kinds[8].trailingMode = 2;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.SetDlgItemText(1078, "30");                   // kind 0 ATR length
                                    Click(dialog, 1056);                                 // kind 0 lines off
                                    dialog.SendDlgItemMessage(1263, CB_SETCURSEL, 3, 0); // kind 4 Regression
                                    dialog.SetDlgItemText(1045, "2.5");                  // kind 8 multiplier
                                    dialog.SetDlgItemText(1817, "4");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    // Kind 0 carries the controls for kinds 0 to 3, so one edit must reach all four.
    for (size_t k : {0U, 1U, 2U, 3U})
    {
        EXPECT_EQ(dialog.kinds[k].atrLength, 30) << k;
        EXPECT_EQ(dialog.kinds[k].lines, 0) << k;
    }
    // The mode chosen for kind 4 also goes to kind 5 but stops there: kind 6 keeps 0.
    EXPECT_EQ(dialog.kinds[4].mode, 3);
    EXPECT_EQ(dialog.kinds[5].mode, 3);
    EXPECT_EQ(dialog.kinds[6].mode, 0);
    EXPECT_EQ(dialog.kinds[9].multiplier, 2.5);
    EXPECT_EQ(dialog.kinds[9].trailingMode, 2) << "the combo does not list two stages: left as it was";
    EXPECT_EQ(dialog.recentCount, 4);

    CDlgPropEWTP refused(&parent);
    int outcome = 0;
    // Each value is one step outside its limit, 0 under 1 and 1001 over 1000, and OK must leave
    // the dialog open.
    EXPECT_TRUE(OkStaysOpen(refused, {{1074, "0"}}, outcome)) << "ATR length below 1";
    EXPECT_TRUE(OkStaysOpen(refused, {{1817, "1001"}}, outcome)) << "count above 1000";
}
