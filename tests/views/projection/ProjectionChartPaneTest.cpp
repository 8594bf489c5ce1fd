// The projection chart on real hidden windows and the fake feed: its three
// panes and their split, the y-axis modes from combo, commands and pages,
// the projection range a spread's expiration asks for, the spread value from
// live quotes, and queued refreshes of a study that left the chart.
#include "views/projection/ProjectionChartPane.h"
#include "dataservice/lookback/WorkerThread.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "platform/menus/Menu.h"
#include "platform/window/Application.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/projection/ProjectionTestSupport.h"
#include "views/projection/ProjectionBreakEven.h"
#include "views/projection/SpreadValue.h"
#include "views/projection/VolatilityProjection.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace projchart_test
{
constexpr int kWidth = 700;
constexpr int kHeight = 600;
constexpr int kBars = 60;

// The symbol holds the strike but not the expiration, so legs of one strike share it. Strikes
// should be whole numbers, as the fraction is cut off.
OptionSpread::Leg CallLeg(std::int32_t expiration, double strike, int quantity, double fixedPrice)
{
    OptionSpread::Leg leg;
    leg.symbol = "IBM/C" + std::to_string(static_cast<int>(strike));
    leg.isCall = true;
    leg.strike = strike;
    leg.expiration = expiration;
    leg.quantity = quantity;
    leg.price = fixedPrice;
    return leg;
}

// Has no expiration, which is why a spread of this leg alone needs a default projection length.
OptionSpread::Leg StockLeg(int quantity)
{
    OptionSpread::Leg leg;
    leg.symbol = "IBM";
    leg.isStock = true;
    leg.quantity = quantity;
    return leg;
}

OptionSpreadData SpreadOf(std::vector<OptionSpread::Leg> legs)
{
    OptionSpreadData data;
    data.spread.legs = std::move(legs);
    return data;
}

class ProjectionChartTest : public testing::Test
{
protected:
    // The application object and the private fonts must be there before the pane's window is
    // created. The explicit layout gives the three panes their rectangles, which the height checks
    // read.
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        feed.SetHistory("IBM", projtest::Rising(kBars));
        pane = MakePane();
        ASSERT_TRUE(pane->CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kWidth, kHeight), nullptr, 0));
        pane->LayoutPanes();
    }
    // The quotes are given back while the feed is alive, one release for each GetSnapshot in
    // AddQuote. The pane goes before the wait for the workers, so its studies can start no further
    // downloads.
    void TearDown() override
    {
        for (auto& [criteria, quote] : quotes)
            feed.ReleaseSnapshot(quote);
        pane.reset();
        // Volatility downloads the studies started run on their own threads: none may
        // outlive the test and meet the client's teardown at exit.
        EXPECT_TRUE(WorkerThread::WaitForAll(30000));
    }

    // The pane gets the addresses of the fixture's signals and callbacks that capture the fixture,
    // so it must not outlive it. A test can call this again for a second pane, which then listens
    // to the same signals.
    std::unique_ptr<CProjectionChartPane> MakePane()
    {
        return std::make_unique<CProjectionChartPane>(
            kLinkChannelAll, &symbolSignal, &spreadSignal, &legQuoteSignal,
            [](CSnapshot*, OptionSpreadCalculatedNonsense&) { return false; }, [] {},
            [this](const SpreadSignals::SpreadSnapshotCriteria& criteria) -> CSnapshot*
            {
                // Legs are matched by LegKeyEquals. A leg that no AddQuote registered gives null,
                // which is how a test makes a leg without a value.
                for (auto& [key, quote] : quotes)
                    if (SpreadSignals::LegKeyEquals(key, criteria))
                        return quote;
                return nullptr;
            },
            [this](bool show) { colourCalls += show ? 1 : 0; }, std::vector<COLORREF>(8, RGB(1, 2, 3)));
    }

    // Bars arrive asynchronously, so the wait goes on until the bar study's output holds all 60.
    // The output is null before the first calculation, hence the check.
    void LoadBars()
    {
        std::string symbol = "IBM";
        symbolSignal(symbol);
        ASSERT_TRUE(pane->SetSymbol("IBM", 0, 0, 0, 1));
        ASSERT_TRUE(uitest::PumpUntil([&] {
            const CStudy* bars = pane->GetBarsPane()->FindStudyByCommand(kBarsCommand);
            return bars->GetPrimaryOutput() != nullptr && bars->GetPrimaryOutput()->count() == kBars;
        }));
    }

    // The key is built by the same function the pane's spread code uses for its criteria type; the
    // snapshot is held until TearDown releases it.
    void AddQuote(const OptionSpread::Leg& leg)
    {
        quotes.emplace_back(SpreadSignals::MakeSnapshotCriteria(leg), feed.GetSnapshot(leg.symbol, 2));
    }

    int PaneHeight(int index) { return pane->GetPaneRect(index).Height(); }

    // First: they outlive the pane's studies.
    projtest::ClosedCivClient civClient;
    projtest::FakeLegIVService legIVService;
    projtest::ProjectionFeed feed;
    CProjectionChartPane::SymbolSignal symbolSignal;
    ProjectionSpreadSignal spreadSignal;
    ProjectionLegQuoteSignal legQuoteSignal;
    std::vector<std::pair<SpreadSignals::SpreadSnapshotCriteria, CSnapshot*>> quotes;
    int colourCalls = 0;
    // Declared last, so it is destroyed first even when a test ends early.
    std::unique_ptr<CProjectionChartPane> pane;
};
} // namespace projchart_test

using projchart_test::ProjectionChartTest;

TEST_F(ProjectionChartTest, HoldsSpreadBarsAndVolatilityPanesSplitFortyThirtyThirty)
{
    ASSERT_EQ(pane->GetPaneCount(), 3);
    ASSERT_NE(pane->GetSpreadPane(), nullptr);
    ASSERT_NE(pane->GetBarsPane(), nullptr);
    ASSERT_NE(pane->GetVolatilityPane(), nullptr);
    // The colour callback was called with true exactly once while the pane was built and shown.
    EXPECT_EQ(colourCalls, 1);
    EXPECT_NE(pane->GetSpreadPane()->FindStudyByCommand(kProjectedSpreadValueCommand), nullptr);
    EXPECT_NE(pane->GetBarsPane()->FindStudyByCommand(kProjectionBreakEvenCommand), nullptr);
    EXPECT_NE(pane->GetVolatilityPane()->GetVolatilityLine(), nullptr);
    EXPECT_LT(pane->GetPaneRect(0).top, pane->GetPaneRect(1).top);
    EXPECT_LT(pane->GetPaneRect(1).top, pane->GetPaneRect(2).top);

    // Shares are measured against the sum of the three panes, not the window height, because other
    // parts of the window take space too. The 3 pixels allow for rounding.
    auto expectSplit = [&]
    {
        const int total = PaneHeight(0) + PaneHeight(1) + PaneHeight(2);
        EXPECT_NEAR(PaneHeight(0), total * 0.4, 3);
        EXPECT_NEAR(PaneHeight(1), total * 0.3, 3);
        EXPECT_NEAR(PaneHeight(2), total * 0.3, 3);
    };
    expectSplit();
    // Upsets the split first. Despite its name, the command brings back 40/30/30 and not three
    // equal heights.
    pane->GetPane(1)->share = 50.0;
    pane->LayoutPanes();
    pane->SendMessage(WM_COMMAND, ID_PROJECTION_EQUALIZE_PANES, 0);
    expectSplit();
}

TEST_F(ProjectionChartTest, ModesTitleTheSpreadPaneAxesAndReachBothSpreadStudies)
{
    CMXComboBox& combo = pane->GetModeCombo();
    ASSERT_GE(combo.GetCurSel(), 0);
    EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), static_cast<DWORD_PTR>(kProjectionProfitLoss));
    // Two studies draw in the spread pane, the projected value and the value so far. A mode change
    // has to reach both, or the two parts would show different quantities.
    auto* projected = dynamic_cast<CProjectedSpreadValue*>(
        pane->GetSpreadPane()->FindStudyByCommand(kProjectedSpreadValueCommand));
    auto* history = dynamic_cast<SpreadValue*>(pane->GetSpreadPane()->FindStudyByCommand(kSpreadValueCommand));
    ASSERT_NE(projected, nullptr);
    ASSERT_NE(history, nullptr);

    struct Case
    {
        UINT command;
        int mode;
        const char* left;
        const char* right;
    };
    // Each command is 33839 plus its mode, for instance 33842 for Theta, mode 3. The chart starts
    // in mode 0, so the list begins with 6 to make the first command a real change and ends by
    // returning to 0, the one mode whose right axis reads "Profit / Loss".
    const Case cases[] = {
        {33845, 6, "Option / Spread Value", "Option / Spread Value"},
        {33840, 1, "Option / Spread Delta", "Delta"},
        {33841, 2, "Option / Spread Gamma", "Gamma"},
        {33842, 3, "Option / Spread Theta", "Theta"},
        {33843, 4, "Option / Spread Vega", "Vega"},
        {33844, 5, "Option / Spread Rho", "Rho"},
        {33839, 0, "Option / Spread Value", "Profit / Loss"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        pane->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(pane->GetYAxisMode(), c.mode);
        EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), static_cast<DWORD_PTR>(c.mode));
        EXPECT_EQ(pane->GetSpreadPane()->LeftAxisPane().GetTitle(), c.left);
        EXPECT_EQ(pane->GetSpreadPane()->RightAxisPane().GetTitle(), c.right);
        EXPECT_EQ(projected->mode, c.mode);
        EXPECT_EQ(history->GetMode(), c.mode);
    }

    // The combo's own choice: "Spread Value" puts the right axis' offset at 0.
    combo.SetCurSel(1);
    // Selecting an entry from code sends no change notification, so the test sends the one a
    // user's choice would cause.
    pane->SendMessage(WM_COMMAND, MAKEWPARAM(ID_PROJECTION_MODE_COMBO, CBN_SELCHANGE), 0);
    EXPECT_EQ(pane->GetYAxisMode(), kProjectionSpreadValue);
    EXPECT_EQ(pane->GetSpreadPane()->GetScaleOffset(), 0.0);
}

TEST_F(ProjectionChartTest, ContextMenuChecksTheModeAndGreysRemoveLinesWithoutLines)
{
    pane->SetYAxisMode(kProjectionTheta, true);
    // The menu is built from the pane's current state, so the mode has to be set before this call.
    // The caller owns the handle and destroys it.
    HMENU menu = pane->GetSpreadPane()->BuildChartMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(::GetMenuState(menu, 33842, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(::GetMenuState(menu, 33839, MF_BYCOMMAND) & MF_CHECKED, 0u);
    bool greyed = false;
    // Popups are addressed by position here, since they are found by having a submenu. If there
    // are several, the state of the last one counts, so a new popup added after the one for
    // removing lines would change what is tested.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
        if (::GetSubMenu(menu, i) != nullptr)
            greyed = (::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0;
    EXPECT_TRUE(greyed);
    ::DestroyMenu(menu);
}

TEST_F(ProjectionChartTest, PageKeepsTheModeAndThePaneHeights)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("chart.kvp");
    pane->SetYAxisMode(kProjectionTheta, true);
    // The default share is 30, so finding 20 after loading shows that it came from the page.
    pane->GetPane(1)->share = 20.0;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        pane->Save(store, false);
        store.Close();
    }
    // The first pane is still alive, but it shares no settings with this one: mode and share can
    // only arrive through the store.
    auto restored = MakePane();
    ASSERT_TRUE(restored->CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, projchart_test::kWidth, projchart_test::kHeight), nullptr, 0));
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    EXPECT_TRUE(restored->Load(store, false, false));
    EXPECT_EQ(restored->GetYAxisMode(), kProjectionTheta);
    CMXComboBox& combo = restored->GetModeCombo();
    // The combo and the axis title are checked as well as the mode, since loading must update what
    // the user sees and not just the stored number.
    EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), static_cast<DWORD_PTR>(kProjectionTheta));
    EXPECT_EQ(restored->GetSpreadPane()->LeftAxisPane().GetTitle(), "Option / Spread Theta");
    EXPECT_DOUBLE_EQ(restored->GetPane(1)->share, 20.0);
}

TEST(ProjectionFitTest, FutureSlotsAndFitFollowTheDistanceToExpiration)
{
    struct Case
    {
        int d, slots, fit;
    };
    // In these rows the slots equal 1.1 times the distance, rounded down: 19 gives 20.9 and so 20,
    // while 20 gives 22. The bars to fit are distance plus slots, as in 25 + 27 = 52.
    for (const Case& c : {Case{25, 27, 52}, Case{10, 11, 21}, Case{19, 20, 39}, Case{20, 22, 42}})
    {
        const ProjectionFit fit = FitForExpiration(c.d);
        EXPECT_EQ(fit.futureSlots, c.slots) << c.d;
        EXPECT_EQ(fit.fitBars, c.fit) << c.d;
    }
}

TEST_F(ProjectionChartTest, ASpreadFitsTheChartToItsEarliestExpiration)
{
    LoadBars();
    // Bars alone do not settle the fit; it stays pending until a spread names an expiration.
    EXPECT_TRUE(pane->IsRefitPending());
    const CDataSet* set = pane->GetChartInfo().GetDataSet();
    // The date is 25 calendar days after the last bar, but the chart counts in slots. The test
    // therefore looks the slot up in the data set and derives the expected fit from that distance
    // instead of from 25.
    const std::int32_t expiration = set->GetTime(projchart_test::kBars - 1) + 25 * 86400;
    spreadSignal(projchart_test::SpreadOf({projchart_test::CallLeg(expiration, 100, 1, 2.0)}), true);

    const int end = set->FindIndex(expiration);
    ASSERT_GT(end, projchart_test::kBars - 1);
    const ProjectionFit fit = FitForExpiration(end - (projchart_test::kBars - 1));
    EXPECT_EQ(pane->GetChartInfo().rightOffset, fit.futureSlots);
    EXPECT_EQ(pane->GetFitBarCount(), fit.fitBars);
    // The projection starts on the last real bar, index 59, so that it joins the history without a
    // gap.
    EXPECT_EQ(pane->GetSpreadPane()->GetProjectionStart(), projchart_test::kBars - 1);
    EXPECT_EQ(pane->GetSpreadPane()->GetProjectionEnd(), end);
    EXPECT_EQ(pane->GetBarsPane()->GetProjectionEnd(), end);
    EXPECT_FALSE(pane->IsRefitPending());
}

TEST_F(ProjectionChartTest, ASingleStockLegProjectsHalfAYear)
{
    LoadBars();
    spreadSignal(projchart_test::SpreadOf({projchart_test::StockLeg(100)}), true);
    // Without an expiration the chart uses 126 future slots and fits twice as many, 252, although
    // only 60 bars are loaded.
    EXPECT_EQ(pane->GetChartInfo().rightOffset, 126);
    EXPECT_EQ(pane->GetFitBarCount(), 252);
}

TEST_F(ProjectionChartTest, WithoutBarsASpreadOnlyMovesTheOffsetAndIsNotStored)
{
    // LoadBars is left out on purpose: with no bars there is no slot for the expiration, so the
    // projection end stays at -1 and the spread is not kept.
    const std::int32_t expiration = projtest::Day(projchart_test::kBars + 30);
    spreadSignal(projchart_test::SpreadOf({projchart_test::CallLeg(expiration, 100, 1, 2.0)}), true);
    EXPECT_TRUE(pane->GetSpread().spread.legs.empty());
    EXPECT_EQ(pane->GetSpreadPane()->GetProjectionEnd(), -1);
}

TEST_F(ProjectionChartTest, SpreadValueSumsQuantityTimesLegValueAndIsNaNWhenALegHasNone)
{
    const OptionSpread::Leg first = projchart_test::CallLeg(projtest::Day(90), 100, 1, 3.0);
    const OptionSpread::Leg second = projchart_test::CallLeg(projtest::Day(90), 110, -2, 1.5);
    AddQuote(first);
    AddQuote(second);
    // 1 * 3.0 + (-2) * 1.5 = 0. The short leg enters with its sign through the quantity. An empty
    // list also sums to 0 and is not treated as a missing value.
    EXPECT_DOUBLE_EQ(pane->GetSpreadValueAt({first, second}), 0.0);
    EXPECT_DOUBLE_EQ(pane->GetSpreadValueAt({}), 0.0);
    // This leg has a fixed price but no snapshot. The whole sum becomes NaN, so a partial total
    // cannot pass for the spread's value.
    const OptionSpread::Leg unquoted = projchart_test::CallLeg(projtest::Day(90), 120, 1, 1.0);
    EXPECT_TRUE(std::isnan(pane->GetSpreadValueAt({first, unquoted})));
}

TEST_F(ProjectionChartTest, ARemovedStudysQueuedRefreshesAreDropped)
{
    CProjectionBarsStudyPane* bars = pane->GetBarsPane();
    CStudy* breakEven = bars->FindStudyByCommand(kProjectionBreakEvenCommand);
    ASSERT_NE(breakEven, nullptr);
    CStudy* kept = bars->FindStudyByCommand(kBarsCommand);
    // A finishing chore queues its study just before the study goes.
    pane->GetChartInfo().QueueSegmentRefresh(breakEven);
    // A second study is queued as well, to show that removal takes out its own entry and leaves
    // the rest.
    pane->GetChartInfo().QueueSegmentRefresh(kept);
    ASSERT_TRUE(bars->RemoveStudy(bars->IndexOfStudy(breakEven), false));

    std::vector<CStudy*> repaint;
    std::vector<CStudy*> recalc;
    // The queue hands out plain study pointers. An entry left behind for the removed study would
    // be a pointer to a study that is no longer on the chart.
    pane->TakePending(repaint, recalc);
    EXPECT_EQ(repaint, std::vector<CStudy*>{kept});
}
