/*
 * Drives the decay view through the fixture's window: symbol and channel changes, option and model
 * curves, panes and splitter, the time axis, painting, the settings bar and stored pages. Quotes
 * arrive through the feed and curves are finished later, so a test that needs them pushes data and
 * then pumps messages until a count or a series is reached. Expected curve values are rebuilt with
 * the same test pricer and the volatility the view itself worked out. The closing test loads
 * damaged copies of a page that the view has saved.
 */
#include "tests/views/decay/DecayViewFixture.h"

#include "chart/PriceScalePane.h"
#include "chart/ValueScale.h"
#include "core/data/OptionList.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/decay/DecayPane.h"
#include "views/decay/DecayTimeScalePane.h"
#include "views/decay/OptionSelectionPanelDecay.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace decay_view_test
{
TEST_F(DecayViewFixture, SymbolLoadsTheDefaultOptionAndComputesItsCurve)
{
    Open();
    // The last argument is the force flag, the one that gets a symbol into a view its channel
    // would not reach.
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    QuoteUnderlying(101.0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetOptionQuoteCount() == 1; }, 30000));

    // More than 60 days out, the call strike nearest 101 (higher on a tie).
    const auto& option = view->GetSettings().selectedOptions.front();
    EXPECT_EQ(option.expiration, far);
    EXPECT_EQ(option.strike, 100.0);
    EXPECT_TRUE(option.isCall);

    QuoteOptions(2.9, 3.1);
    const SeriesKey key = OptionKey{far, 100.0, true};
    ASSERT_TRUE(WaitForCompleteSeries(key, 91));
    EXPECT_DOUBLE_EQ(view->GetReferencePrice(), 101.0);
    ASSERT_EQ(view->GetOptionVolatility().count(OptionKey{far, 100.0, true}), 1u);
    const double sigma = view->GetOptionVolatility().at(OptionKey{far, 100.0, true});
    const auto& points = view->GetCurves().Display().at(key).points;
    // With no days left the volatility part is 0 and the call is worth 101 - 100 = 1; 45 days
    // earlier it is worth 1 + sigma * sqrt(45).
    EXPECT_DOUBLE_EQ(points.at(far).value, DecayViewTestPoint(100.0, true, 101.0, 0, sigma).value);
    EXPECT_DOUBLE_EQ(points.at(far - 45 * kDay).value,
                     DecayViewTestPoint(100.0, true, 101.0, 45, sigma).value);

    // The axis runs from today to the expiration; the value pane's range covers the curve.
    EXPECT_EQ(view->GetTimeAxis()->GetFirstDay(), TodayLocal());
    EXPECT_EQ(view->GetTimeAxis()->GetLastDay(), far);
}

// Greeks read like "-0.0158", wider than the price the axes' width starts from: every value
// axis widens to the widest label drawn, so that none is cut at the view's right edge.
TEST_F(DecayViewFixture, ValueAxesWidenToTheirWidestLabel)
{
    Open();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    QuoteUnderlying(101.0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetOptionQuoteCount() == 1; }, 30000));
    QuoteOptions(2.9, 3.1);
    ASSERT_TRUE(WaitForCompleteSeries(OptionKey{far, 100.0, true}, 91));
    // The widest label is known once the labels have been drawn, so the first paint finds it, the
    // pump lets the layout follow, and the second paint shows the result.
    uitest::PrintWindowToImage(view.get());
    uitest::Pump(50);
    uitest::PrintWindowToImage(view.get());
    const CChartInfo& chart = view->GetChart();
    // Without such a label the loop below would pass even with axes that had not widened.
    ASSERT_GT(chart.maxScaleLabelWidth, chart.scaleLabelWidth) << "a label wider than the default";
    CRect client;
    view->GetClientRect(&client);
    for (const auto& entry : view->GetPanes())
    {
        CRect axis;
        entry.valueAxis->GetWindowRect(&axis);
        view->ScreenToClient(&axis);
        EXPECT_GE(axis.Width(), chart.maxScaleLabelWidth);
        EXPECT_LE(axis.right, client.right);
    }
}

TEST_F(DecayViewFixture, TheChainEntryShowsItsOptionWhenTheViewHasThatUnderlyingAlready)
{
    Open();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    QuoteUnderlying(101.0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetOptionQuoteCount() == 1; }, 30000));
    QuoteOptions(2.9, 3.1);
    ASSERT_TRUE(WaitForCompleteSeries(OptionKey{far, 100.0, true}, 91));

    // What the main frame does for the chain's "Decay" entry.
    view->SetInitialOption(near, 105.0, false);
    view->SetSymbol("XYZ", 5, 0, 0, 1);
    // Checked without pumping: the selection is replaced, not added to, by the time SetSymbol
    // returns, although the symbol is the one already shown.
    ASSERT_EQ(view->GetSettings().selectedOptions.size(), 1u);
    const DecayCommon::SelectedOption& shown = view->GetSettings().selectedOptions.front();
    EXPECT_EQ(shown.expiration, near);
    EXPECT_EQ(shown.strike, 105.0);
    EXPECT_FALSE(shown.isCall);
    OptionSelectionPanelDecay* panel = view->GetSelectionPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(uitest::PumpUntil([&] { return panel->GetRowCount() == 1; }, 30000));
    EXPECT_EQ(panel->GetRow(0)->GetSelectedExpiration(), near);
    EXPECT_EQ(panel->GetRow(0)->GetSelectedStrike(), 105.0);
    EXPECT_FALSE(panel->GetRow(0)->IsCallSelected());
    // The first quotes went out while the other option was shown, so they are pushed again for the
    // put.
    QuoteOptions(2.9, 3.1);
    ASSERT_TRUE(WaitForCompleteSeries(OptionKey{near, 105.0, false}, 31)) << "the panes show the new option";
    EXPECT_EQ(view->GetCurves().Display().count(OptionKey{far, 100.0, true}), 0u);
}

TEST_F(DecayViewFixture, ASymbolChangeWithRepliesInFlightEndsOnTheNewSymbolsOption)
{
    std::vector<CFakeFeed::ChainOption> chain;
    for (double strike : {200.0, 205.0, 210.0})
        for (bool isCall : {true, false})
            chain.push_back({COption("ABC" + std::to_string(far) + (isCall ? "C" : "P") +
                                         std::to_string(static_cast<int>(strike)),
                                     "ABC", strike, far),
                             isCall});
    feed.SetOptionChain("ABC", chain);
    const auto quote = [&](const std::string& symbol, double last)
    {
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.WaitIdle(10); }, 20000));
        CFakeFeed::Quote record;
        record.last = last;
        feed.PushQuote(symbol, record);
    };
    uitest::SymbolChangeScenario scenario;
    // Runs again for each order of the steps, so a window left by the previous run is destroyed
    // before Open replaces the view.
    scenario.start = [&]
    {
        if (view && view->GetSafeHwnd())
            view->DestroyWindow();
        Open();
        view->SetSymbol("XYZ", 0, 0, 0, 1);
    };
    scenario.change = [&] { view->SetSymbol("ABC", 0, 0, 0, 1); };
    // Both prices are steps, so that the XYZ price can arrive before or after the change to ABC.
    scenario.steps = {
        {"old price", [&] { quote("XYZ", 101.0); }},
        {"new price", [&] { quote("ABC", 206.0); }},
    };
    scenario.ready = [&] { return view->GetOptionQuoteCount() == 1; };
    scenario.check = [&]
    {
        ASSERT_EQ(view->GetSettings().selectedOptions.size(), 1u);
        const DecayCommon::SelectedOption& option = view->GetSettings().selectedOptions.front();
        EXPECT_EQ(view->GetSettings().symbol, "ABC");
        // 206 lies 1 from 205 and 4 from 210. Choosing with the old price of 101 would have given
        // the lowest strike, 200.
        EXPECT_EQ(option.strike, 205.0) << "the ABC call nearest 206";
        EXPECT_EQ(option.expiration, far);
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
}

TEST_F(DecayViewFixture, UserModelsAddAZeroModelAndValueShiftedCurves)
{
    Open();
    // Set before the symbol, so the view keeps this 30-day option; the default rule would have
    // gone to the 90-day one.
    view->SetInitialOption(near, 100.0, true);
    view->SetSymbol("XYZ", 5, 0, 0, 1);
    QuoteUnderlying(100.0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetOptionQuoteCount() == 1; }, 30000));
    QuoteOptions(2.9, 3.1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->GetOptionVolatility().empty(); }, 30000));
    EXPECT_EQ(view->GetSettings().selectedOptions.front().expiration, near); // kept from the entry

    view->SetUserModels(true);
    ASSERT_EQ(view->GetSettings().models.size(), 1u);
    // The model's own colour is put into the expected value, so this compares the other fields;
    // the next check wants that colour to differ from the option's.
    EXPECT_EQ(view->GetSettings().models.front(),
              (DecayCommon::OptionModel{false, 0.0, 0.0, view->GetSettings().models.front().color}));
    EXPECT_NE(view->GetSettings().models.front().color, view->GetSettings().selectedOptions.front().color);

    // +10 % of 100 is valued at 110; +0.05 volatility on top of the option's.
    const double sigma = view->GetOptionVolatility().begin()->second;
    view->SetModels({{true, 10.0, 0.05, RGB(1, 2, 3)}});
    const SeriesKey model = DecayCommon::ModelKey{true, 10.0, 0.05};
    ASSERT_TRUE(WaitForCompleteSeries(model, 31));
    const auto& points = view->GetCurves().Display().at(model).points;
    // Ten days before expiration the call at 100 is worth 10 with the underlying at 110, plus
    // (sigma + 0.05) * sqrt(10).
    EXPECT_DOUBLE_EQ(points.at(near - 10 * kDay).value,
                     DecayViewTestPoint(100.0, true, 110.0, 10, sigma + 0.05).value);
    EXPECT_EQ(view->GetCurves().Display().at(model).color, RGB(1, 2, 3));

    // A model typed to a price of 0 or below shows no curve.
    view->SetModels({{false, -120.0, 0.0, RGB(4, 5, 6)}});
    const SeriesKey negative = DecayCommon::ModelKey{false, -120.0, 0.0};
    // 100 - 120 gives -20. The model keeps its entry in Display with an empty series, while
    // Computed holds nothing for it.
    ASSERT_EQ(view->GetCurves().Display().count(negative), 1u);
    EXPECT_TRUE(view->GetCurves().Display().at(negative).points.empty());
    EXPECT_EQ(view->GetCurves().Computed().count(negative), 0u);
    EXPECT_EQ(view->GetCurves().Display().count(model), 0u); // pruned
}

TEST_F(DecayViewFixture, ManyQuoteUpdatesMakeOnePost)
{
    Open();
    int handled = 0;
    // Declared after the counter, so the connection ends before the counter it writes to goes
    // away.
    const boost::signals2::scoped_connection connection =
        view->chainSignal.connect([&](COptionList*) { ++handled; });
    // Ten marks before the loop runs: one message, every bit handled once.
    for (int i = 0; i < 10; ++i)
        view->MarkPending(DecayView::kChainLoaded);
    uitest::Pump(50);
    EXPECT_EQ(handled, 1);
}

TEST_F(DecayViewFixture, ChannelsDecideWhichSymbolsAreTaken)
{
    struct Case
    {
        int viewChannel;
        int incoming;
        int force;
        bool taken;
    };
    // Equal channels match. A 5 on either side matches as well, but not for a view on -1, which
    // refuses both 3 and 5 and takes the symbol when forced.
    const Case cases[] = {
        {3, 3, 0, true}, {5, 3, 0, true},   {4, 3, 0, false}, {-1, 3, 0, false},
        {4, 5, 0, true}, {-1, 5, 0, false}, {-1, 3, 1, true},
    };
    for (const Case& c : cases)
    {
        // SetSymbol is decided without a window, so none is created. The view lives for one pass,
        // and the feed has to go idle before the end of the pass destroys it.
        DecayView unlinked(c.viewChannel, &feed, DecayViewTestPoint);
        unlinked.SetSymbol("XYZ", c.incoming, 0, 0, c.force);
        EXPECT_EQ(unlinked.GetSettings().symbol == "XYZ", c.taken) << c.viewChannel << " " << c.incoming;
        feed.WaitIdle();
    }
}

TEST_F(DecayViewFixture, DroppedTextIsCutAtATabAndBoundInLength)
{
    Open();
    EXPECT_TRUE(view->OnDropText("xyz\tthe rest"));
    EXPECT_EQ(view->GetSettings().symbol, "XYZ");
    // Text one character over the limit is refused whole and not cut to length, so the symbol
    // stays as it was.
    EXPECT_FALSE(view->OnDropText(std::string(DecayView::kMaxDroppedText + 1, 'A')));
    EXPECT_EQ(view->GetSettings().symbol, "XYZ");
}

TEST_F(DecayViewFixture, PanesShareTheHeightAndRemovalWaitsForTheHandler)
{
    Open();
    ASSERT_EQ(view->GetPanes().size(), 2u);
    EXPECT_EQ(view->GetPanes()[0].pane->GetDataType(), DecayCommon::Theta);
    EXPECT_EQ(view->GetPanes()[1].pane->GetDataType(), DecayCommon::OptionValue);

    // Index 2 is the end of the list. Adding a pane evens out all shares, so 0.5 and 0.5 become
    // three thirds.
    view->AddPane(2, DecayCommon::Rho);
    for (const auto& entry : view->GetPanes())
        EXPECT_DOUBLE_EQ(entry.share, 1.0 / 3.0);

    // Shares 0.5, 0.25, 0.25 without the middle one: 0.625 and 0.375.
    auto& panes = const_cast<std::vector<DecayView::PaneEntry>&>(view->GetPanes());
    // The freed 0.25 is split evenly, 0.125 to each: 0.5 + 0.125 and 0.25 + 0.125. A split in
    // proportion to the shares would give 2/3 and 1/3 instead.
    panes[0].share = 0.5;
    panes[1].share = 0.25;
    panes[2].share = 0.25;
    DecayPane* middle = panes[1].pane.get();
    // The pane runs the very command that removes it, so its object must outlive this call. The
    // view takes it off the list at once and keeps it among the retired ones until messages are
    // pumped.
    EXPECT_TRUE(middle->RunCommand(DecayPane::kRemovePane));
    ASSERT_EQ(view->GetPanes().size(), 2u);
    EXPECT_DOUBLE_EQ(view->GetPanes()[0].share, 0.625);
    EXPECT_DOUBLE_EQ(view->GetPanes()[1].share, 0.375);
    // The removed pane's window lives until its handler has returned.
    EXPECT_EQ(view->GetRetiredCount(), 1u);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetRetiredCount() == 0; }, 30000));

    view->RemovePane(1);
    ASSERT_EQ(view->GetPanes().size(), 1u);
    EXPECT_FALSE(view->GetPanes()[0].pane->IsRemoveEnabled());
    EXPECT_DOUBLE_EQ(view->GetPanes()[0].share, 1.0);
}

TEST_F(DecayViewFixture, SplitterDragMovesTheShareButNotBelowEightPixels)
{
    Open();
    uitest::Pump(20);
    CRect lower;
    view->GetPanes()[1].pane->GetWindowRect(&lower);
    view->ScreenToClient(&lower);
    // Four pixels above the lower pane lies in the gap between the two, where the splitter is. It
    // is reported as 1, the index of the pane below it.
    const int y = lower.top - 4;
    ASSERT_EQ(view->GetSplitterAt(y), 1);
    uitest::SendMouseDown(view.get(), MK_LBUTTON, CPoint(100, y));
    uitest::SendMouseMove(view.get(), CPoint(100, y - 40), MK_LBUTTON);
    EXPECT_GT(view->GetPanes()[1].share, 0.5);
    EXPECT_NEAR(view->GetPanes()[0].share + view->GetPanes()[1].share, 1.0, 1e-12);
    // The refused move further down must leave this share exactly as it was, not pull it down to
    // the smallest height.
    const double before = view->GetPanes()[1].share;
    uitest::SendMouseMove(view.get(), CPoint(100, lower.bottom + 50), MK_LBUTTON); // lower pane would vanish
    EXPECT_DOUBLE_EQ(view->GetPanes()[1].share, before);
    uitest::SendMouseUp(view.get(), MK_LBUTTON, CPoint(100, y));
}

TEST_F(DecayViewFixture, SettingsRoundTripThroughThePage)
{
    flexi_test::TempFolder folder;
    const std::string path = folder.File("decay-page.kvp");
    // Channel 2 here and no link in the second view, so the 2 checked after loading must come from
    // the page.
    Open(2);
    view->AddPane(2, DecayCommon::Gamma);
    auto& panes = const_cast<std::vector<DecayView::PaneEntry>&>(view->GetPanes());
    // Three different shares, so that a mix-up in their order would show; they add up to 1, so
    // loading has no reason to rescale them.
    panes[0].share = 0.5;
    panes[1].share = 0.3;
    panes[2].share = 0.2;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    view->DestroyWindow();
    view = std::make_unique<DecayView>(LinkManager::kNoLink, &feed, DecayViewTestPoint);
    ASSERT_TRUE(
        view->CreateEx(0, nullptr, "Decay", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        view->LoadSettings(store, 0);
    }
    EXPECT_EQ(view->GetLinkChannel(), 2);
    ASSERT_EQ(view->GetPanes().size(), 3u);
    const int types[] = {DecayCommon::Theta, DecayCommon::OptionValue, DecayCommon::Gamma};
    const double shares[] = {0.5, 0.3, 0.2};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(view->GetPanes()[i].pane->GetDataType(), types[i]);
        EXPECT_DOUBLE_EQ(view->GetPanes()[i].share, shares[i]);
    }
}

TEST(DecayDayAxisTest, DaysMapToPixelsFromTheRightEdge)
{
    DecayDayAxis axis;
    axis.firstDay = 1000 * kDay;
    axis.lastDay = axis.firstDay + 30 * kDay;
    EXPECT_EQ(axis.FitSpacing(186), 6);
    axis.spacing = 6;
    axis.right = 186;
    // The last day sits 3 pixels inside the right edge of 186; day 0 lies 30 spacings further
    // left, at 183 - 180 = 3.
    EXPECT_EQ(axis.DayToX(30), 183);
    EXPECT_EQ(axis.DayToX(0), 183 - 30 * 6);
    EXPECT_EQ(axis.DayToX(45), 183); // beyond the span: the last day
    for (int day : {0, 7, 30})
        EXPECT_EQ(axis.XToDay(axis.DayToX(day)), day);

    DecayDayAxis single = axis;
    single.lastDay = single.firstDay;
    // A span of one day has no gap between days to fit into the width, so the margin serves as the
    // spacing.
    EXPECT_EQ(single.FitSpacing(186), single.margin);
}

TEST_F(DecayViewFixture, HoverTimesBeforeTheSpanAreIgnoredAndLaterOnesClamp)
{
    Open();
    DecayTimeScalePane& axis = *view->GetTimeAxis();
    const std::int32_t first = TodayLocal();
    axis.SetSpan(first, first + 30 * kDay);
    // A false result says that the hover day did not change: a full day before the span counts as
    // no day, -1, which it was already.
    EXPECT_FALSE(axis.SetHoverTime(first - kDay));
    EXPECT_EQ(axis.GetHoverDay(), -1);
    EXPECT_TRUE(axis.SetHoverTime(first - kDay / 2)); // truncates to day 0
    EXPECT_EQ(axis.GetHoverDay(), 0);
    // An hour into day 0 is still day 0, so nothing changes and the result is false.
    EXPECT_FALSE(axis.SetHoverTime(first + 3600));
    EXPECT_TRUE(axis.SetHoverTime(first + 40 * kDay));
    // Day 40 is accepted but drawn at the position of day 30, the last of the span.
    EXPECT_EQ(axis.DayToX(axis.GetHoverDay()), axis.DayToX(30));
}

TEST_F(DecayViewFixture, AHoverDayKeepsItsDateWhenTheSpanMoves)
{
    Open();
    DecayTimeScalePane& axis = *view->GetTimeAxis();
    view->GetChart().crossHairs = 1;
    const std::int32_t first = TodayLocal();
    struct Case
    {
        const char* what;
        std::int32_t hoverTime;
        int dayOnceSpanned;
    };
    // A date before the new span is dropped as -1, whereas one after it keeps its true day of 400,
    // though the span ends at day 30.
    for (const Case& c :
         {Case{"within the span", first + 5 * kDay, 5}, Case{"before its first day", first - 30 * kDay, -1},
          Case{"after its last day", first + 400 * kDay, 400}})
    {
        SCOPED_TRACE(c.what);
        // Before any span the days count from day 0 of the clock.
        axis.SetSpan(0, 0);
        ASSERT_TRUE(axis.SetHoverTime(c.hoverTime));
        // Until now the hover day was counted from day 0 of the clock. The count restarts at
        // first, so the stored number has to change for the date to stay the same.
        axis.SetSpan(first, first + 30 * kDay);
        EXPECT_EQ(axis.GetHoverDay(), c.dayOnceSpanned);
        // The hover label's date is worked out as it paints.
        uitest::PrintWindowToImage(&axis);
    }

    // At midnight the first day moves on: the same date is a day nearer it, then gone.
    ASSERT_TRUE(axis.SetHoverTime(first + 5 * kDay));
    axis.SetSpan(first + kDay, first + 31 * kDay);
    EXPECT_EQ(axis.GetHoverDay(), 4);
    // The span now starts at first + 6 days, one day past the hovered date.
    axis.SetSpan(first + 6 * kDay, first + 36 * kDay);
    EXPECT_EQ(axis.GetHoverDay(), -1);
}

TEST_F(DecayViewFixture, PanesPaintCurvesNoDataAndTheHoverLine)
{
    Open();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    QuoteUnderlying(101.0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetOptionQuoteCount() == 1; }, 30000));
    QuoteOptions(2.9, 3.1);
    const SeriesKey key = OptionKey{far, 100.0, true};
    ASSERT_TRUE(WaitForCompleteSeries(key, 91));
    DecayPane* pane = view->GetPanes()[1].pane.get(); // option value
    const COLORREF color = view->GetCurves().Display().at(key).color;
    // The condition never holds, so this simply runs the message loop for 50 ms and lets pending
    // layout and painting finish.
    uitest::PumpUntil([] { return false; }, 50);

    auto countColor = [](const uitest::WindowImage& image, COLORREF wanted)
    {
        int count = 0;
        for (COLORREF pixel : image.pixels)
            count += pixel == wanted ? 1 : 0;
        return count;
    };
    EXPECT_GT(countColor(uitest::PrintWindowToImage(pane), color), 20);

    // The hover day draws a vertical line in the cross-hair colour.
    const COLORREF crosshairs = view->GetChart().GetColors().crosshairs;
    // Counted beforehand because the colour may already occur in the pane. The line should add
    // about one pixel a row, and asking for half the height leaves room for rows where something
    // else covers it.
    const int before = countColor(uitest::PrintWindowToImage(pane), crosshairs);
    view->GetTimeAxis()->SetHoverTime(TodayLocal() + 20 * kDay);
    view->InvalidatePanes(true);
    CRect client;
    pane->GetClientRect(&client);
    EXPECT_GE(countColor(uitest::PrintWindowToImage(pane), crosshairs), before + client.Height() / 2);
}
} // namespace decay_view_test

namespace decay_view_test
{
TEST_F(DecayViewFixture, SettingsBarReportsUserActionsOnly)
{
    Open();
    CDlgDecayConfig& bar = view->GetConfigBar();
    ASSERT_TRUE(bar.GetSafeHwnd());
    std::string text;
    bar.GetDlgItemText(CDlgDecayConfig::kPriceId, text);
    EXPECT_EQ(text, "N/A");

    // Set by the view: nothing comes back.
    bar.SetUserModelsCheck(true);
    bar.SetSweetSpotSelection(DecayCommon::Early);
    // The bar now shows both new values while the view's settings keep their old ones, so the
    // view's own updates do not come back to it as user actions.
    EXPECT_FALSE(view->GetSettings().userModels);
    EXPECT_EQ(view->GetSettings().sweetSpot, DecayCommon::Normal);
    EXPECT_FALSE(bar.GetDlgItem(CDlgDecayConfig::kPriceId)->IsWindowVisible());
    bar.SetUserModelsCheck(false);
    EXPECT_TRUE(bar.GetDlgItem(CDlgDecayConfig::kPriceId)->IsWindowVisible());

    // Clicked by the user: the view hears of it and the price hides.
    CRect box;
    bar.GetUserModelsBox().GetClientRect(&box);
    // A click goes through the box's own handling, unlike the setters above. The view may hear of
    // it a little later, hence the wait.
    uitest::SendClick(&bar.GetUserModelsBox(), MK_LBUTTON, box.CenterPoint());
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetSettings().userModels; }, 2000));
    EXPECT_FALSE(bar.GetDlgItem(CDlgDecayConfig::kResetId)->IsWindowVisible());

    bar.SetUnderlyingPrice(12.5);
    bar.GetDlgItemText(CDlgDecayConfig::kPriceId, text);
    EXPECT_EQ(text, "$12.50");
}
} // namespace decay_view_test

namespace decay_view_property_test
{
using decay_view_test::DecayViewFixture;
using decay_view_test::DecayViewTestPoint;

// A page's decay record with an extreme number in each numeric record in turn: the view
// loads it into panes it can lay out and paints.
TEST_F(DecayViewFixture, AnExtremeNumberInAnyRecordOfThePageLoadsBoundedAndPaints)
{
    flexi_test::TempFolder folder;
    const std::string path = folder.File("decay-page.kvp");
    Open(2);
    view->AddPane(2, DecayCommon::Gamma);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    view->DestroyWindow();
    const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(path);
    // Guards against a page with hardly any numbers, which would let the loop below pass without
    // testing much.
    ASSERT_GT(flexi_test::NumericRecords(bytes).size(), 5u);
    const std::string mutatedPath = folder.File("mutated.kvp");
    for (const flexi_test::DamagedImage& image : flexi_test::DamagedImages(bytes))
    {
        SCOPED_TRACE(image.name);
        flexi_test::WriteFileBytes(mutatedPath, image.bytes);
        view = std::make_unique<DecayView>(LinkManager::kNoLink, &feed, DecayViewTestPoint);
        ASSERT_TRUE(
            view->CreateEx(0, nullptr, "Decay", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
        {
            CFlexiStore store;
            ASSERT_TRUE(store.Open(mutatedPath, CFlexiStore::modeRead));
            view->LoadSettings(store, 0);
        }
        ASSERT_GE(view->GetPanes().size(), 1u);
        ASSERT_LE(view->GetPanes().size(), kMaxDecayPanes);
        double sum = 0;
        for (const DecayView::PaneEntry& pane : view->GetPanes())
        {
            // A share that is NaN fails here too, since NaN > 0 is false.
            EXPECT_GT(pane.share, 0.0);
            sum += pane.share;
        }
        EXPECT_NEAR(sum, 1.0, 1e-9);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(uitest::PrintWindowToImage(view.get()).pixels.empty());
        // A layout or scale built from a huge number might still paint but take very long, so the
        // time is bounded as well.
        EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint);
        view->DestroyWindow();
        // Messages left by the destroyed window are run before the next pass replaces the view
        // object.
        uitest::Pump(0);
    }
}
} // namespace decay_view_property_test
