// The option cross view on the fake feed: a chain of 30 strikes in four
// expirations with daily bars for the underlying and its options. The default
// expiration, the rows around the money, the order switch keeping the money
// centred, the feed events that post nothing, typed characters reaching the
// header, and a page with large rows reopening the same.
#include "views/optioncross/OptionCrossView.h"

#include "views/optioncross/OptionCrossCallPutVolume.h"
#include "views/optioncross/OptionCrossRows.h"

#include "chart/TimeScalePane.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/window/NonClient.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

namespace optioncross_view_test
{
// The strikes step by 5 from here, so the thirty of them run from 100 to 245.
constexpr double kFirstStrike = 100;
constexpr int kStrikes = 30;

// Weekly in 14 days (skipped), monthly in 5 days (too near), monthly exactly
// 864,000 s after today's midnight (the default) and monthly in 45 days.
struct Expirations
{
    std::int32_t weekly = TodayLocal() + 14 * SECONDS_PER_DAY;
    std::int32_t near = TodayLocal() + 5 * SECONDS_PER_DAY;
    std::int32_t first = TodayLocal() + 864000;
    std::int32_t later = TodayLocal() + 45 * SECONDS_PER_DAY;
};

// Makes a symbol such as "XYZ <expiry> C170". The root is followed by a space, which the
// symbol-change test relies on to tell whose option a data set belongs to. The strike is cut to a
// whole number, which loses nothing with strikes in steps of 5.
std::string OptionSymbol(std::int32_t expiry, double strike, bool call, const std::string& root = "XYZ")
{
    return root + " " + std::to_string(expiry) + (call ? " C" : " P") +
           std::to_string(static_cast<int>(strike));
}

// Gives a test a visible view on a feed that already holds the XYZ chain but no quote. Open then
// sets the symbol, supplies the last price and waits for the rows; tests that care about the steps
// in between do them by hand.
class OptionCrossViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The program loads its fonts at start-up; the strike column is measured in their
        // dialog units.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        // The chain goes into the feed before a view exists, so a symbol set later finds it there.
        SetChain("XYZ");
        // An ASSERT inside NewView leaves only that function; the wrapper makes its failure end
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(NewView());
    }
    void TearDown() override { CloseView(); }
    // Closes any earlier view first, so a test may call it repeatedly to start over on the same
    // feed.
    void NewView()
    {
        CloseView();
        view = std::make_unique<COptionCrossView>(-1);
        // The feed is set before the window is created, so the view has the fake one from its
        // first message on.
        view->GetInfo().feed = &feed;
        ASSERT_TRUE(
            view->CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1024, 864), nullptr, 0));
    }
    // Works without a view too, as on the first NewView. The window is destroyed before its
    // object, then the feed is drained and the messages still queued are run, so that nothing left
    // over reaches the next view.
    void CloseView()
    {
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        feed.WaitIdle();
        uitest::Pump(10);
    }
    // Four expirations of 30 strikes for `root`, with daily bars for the underlying.
    void SetChain(const std::string& root)
    {
        std::vector<CFakeFeed::ChainOption> chain;
        // Type 1 marks the weekly and 0 the monthlies. Four expirations, 30 strikes and two sides
        // make 240 options.
        for (const auto& [expiry, type] : {std::pair{dates.weekly, 1}, std::pair{dates.near, 0},
                                           std::pair{dates.first, 0}, std::pair{dates.later, 0}})
            for (int k = 0; k < kStrikes; ++k)
                for (const bool call : {true, false})
                {
                    // For example k = 14 gives 100 + 5 * 14 = 170, and the last, k = 29, gives
                    // 245.
                    const double strike = kFirstStrike + 5 * k;
                    chain.push_back(
                        {COption(OptionSymbol(expiry, strike, call, root), root, strike, expiry, type),
                         call});
                }
        feed.SetOptionChain(root, chain);
        feed.SetHistory(root, chart_test::DailyBars(10));
    }
    // Daily bars for every option of the default expiration, priced 1 to 3, with the
    // volume `volumeOf` gives for the strike and side.
    void SetOptionBars(const std::function<double(double strike, bool call)>& volumeOf)
    {
        // The option bars use the same ten days as the underlying, so their times line up. The
        // tests that use this call it before the symbol is set, so the rows' charts find the bars
        // on their first request.
        const std::vector<CFakeFeed::Bar> days = chart_test::DailyBars(10);
        for (int k = 0; k < kStrikes; ++k)
            for (const bool call : {true, false})
            {
                const double strike = kFirstStrike + 5 * k;
                std::vector<CFakeFeed::Bar> bars;
                for (const CFakeFeed::Bar& day : days)
                    bars.push_back({day.time, 2, 3, 1, 2, volumeOf(strike, call), 10});
                feed.SetHistory(OptionSymbol(dates.first, strike, call), bars);
            }
    }
    // How many of the rows' charts show their option's bars and volume.
    int ChartsWithBars()
    {
        int charts = 0;
        // A row has a call chart and a put chart, so eight complete rows count as 16.
        for (COptionCrossRow* row : Info().panel.GetRows())
            for (COptionCrossChartPane* chart : {&row->GetCallChart(), &row->GetPutChart()})
            {
                const COptionCrossCompareChart* option = chart->GetCompareChart();
                const CTimeScalePane* axis = chart->GetTimeScale();
                // Without bars this is -1, which the check below turns down. The scale must reach
                // 3 because that is the high of the bars from SetOptionBars.
                const int newest = chart->GetChartInfo().GetBarCount() - 1;
                // Computed, scaled to its bars, and the newest of them in view.
                if (option != nullptr && option->IsComputed() && option->valueScale.max >= 3 &&
                    chart->VolumeScaleMax() > 0 && axis != nullptr && newest >= 0 &&
                    axis->GetFirstVisibleIndex() <= newest && newest <= axis->GetLastVisibleIndex())
                    ++charts;
            }
        return charts;
    }
    COptionCrossInfo& Info() { return view->GetInfo(); }
    void Open(double last)
    {
        view->SetSymbol("XYZ", 0, 0, 0, 1);
        // The quote is pushed only once the feed streams the symbol, that is, after the view has
        // asked for it.
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }));
        PushLast(last);
        ASSERT_TRUE(uitest::PumpUntil([&] { return Info().panel.GetPanelCount() > 0; }));
    }
    // Sends a quote with only the last price set and waits for the feed, but does not run the
    // message loop. Work posted to the view therefore stays pending, which lets a test look at it
    // before it is handled.
    void PushLast(double last)
    {
        CFakeFeed::Quote quote;
        quote.last = last;
        feed.PushQuote("XYZ", quote);
        feed.WaitIdle();
    }
    std::vector<double> RowStrikes()
    {
        std::vector<double> strikes;
        for (COptionCrossRow* row : Info().panel.GetRows())
            strikes.push_back(row->GetStrike());
        return strikes;
    }
    // The middle of the money block lies in the middle of the panel, unless the offset clamped.
    void ExpectMoneyCentred()
    {
        COptionCrossPanel& panel = Info().panel;
        // CentringOffset clamps at 0 but knows nothing of the end of the rows; the panel's largest
        // offset supplies the upper limit.
        const int expected = std::min(CentringOffset(Info().chartSize, panel.GetClientHeight(),
                                                     panel.GetCallAtmRow(), panel.GetPutAtmRow()),
                                      panel.GetMaxOffset());
        EXPECT_EQ(panel.GetOffset(), expected);
        const std::vector<COptionCrossRow*> rows = panel.GetRows();
        EXPECT_EQ(rows[static_cast<size_t>(panel.GetCallAtmRow())]->GetStrike(), Info().callAtmStrike);
        EXPECT_EQ(rows[static_cast<size_t>(panel.GetPutAtmRow())]->GetStrike(), Info().putAtmStrike);
    }

    Expirations dates;
    // Declared before the view and so destroyed after it.
    chart_test::InstalledFeed feed;
    std::unique_ptr<COptionCrossView> view;
};

TEST_F(OptionCrossViewTest, BetweenTwoStrikesShowsTwoNPlusTwoRowsDescending)
{
    // 172.5 lies midway between 170 and 175, a ratio of 1, so neither side moves across: the call
    // stays at 170 and the put at 175. Three strikes beyond them on either side give 155 to 190,
    // eight rows.
    Open(172.5);
    EXPECT_EQ(Info().expiration, dates.first) << "weeklies and expirations under ten days are skipped";
    EXPECT_EQ(Info().callAtmStrike, 170);
    EXPECT_EQ(Info().putAtmStrike, 175);
    EXPECT_EQ(RowStrikes(), (std::vector<double>{190, 185, 180, 175, 170, 165, 160, 155}));
    ExpectMoneyCentred();
    // The volume study follows the rows shown, paired by strike.
    ASSERT_EQ(Info().chart.GetVolumeStudy()->GetOptions().size(), 8u);
    // The study keeps its pairs in ascending order, although the rows run downwards from 190.
    EXPECT_EQ(Info().chart.GetVolumeStudy()->GetOptions().front().strike, 155);

    Info().ChooseOrder(1);
    EXPECT_EQ(RowStrikes().front(), 155);
    ExpectMoneyCentred();

    Info().ChooseStrikeCount(kAllStrikes);
    EXPECT_EQ(Info().panel.GetPanelCount(), kStrikes) << "all strikes, no overflow";
    // Changing the order and the strike count rebuilt the rows without choosing an expiration a
    // second time.
    EXPECT_EQ(Info().defaultSelections, 1);
}

TEST_F(OptionCrossViewTest, OnAStrikeShowsTwoNPlusOneRowsAndLaterPricesMoveNothing)
{
    // On a strike both sides share the row at 170, so three strikes either way make 155 to 185,
    // seven rows.
    Open(170);
    EXPECT_EQ(Info().callAtmStrike, 170);
    EXPECT_EQ(Info().putAtmStrike, 170);
    EXPECT_EQ(Info().panel.GetPanelCount(), 7);
    EXPECT_EQ(Info().panel.GetCallAtmRow(), Info().panel.GetPutAtmRow());

    // A bid alone posts nothing; a new last price posts, but the rows stay.
    CFakeFeed::Quote bid;
    bid.bid = 169.9;
    feed.PushQuote("XYZ", bid);
    ASSERT_TRUE(feed.WaitIdle());
    {
        // The feed callbacks fill pending, so it is read under the view's lock.
        std::lock_guard guard(Info().lock);
        EXPECT_EQ(Info().pending.Get(), 0u);
    }
    // A price of 181 would put both sides at 180 if the strikes were chosen again. The quote bit
    // is still pending afterwards because PushLast runs no messages.
    PushLast(181);
    {
        std::lock_guard guard(Info().lock);
        EXPECT_EQ(Info().pending.Get(), static_cast<std::uint32_t>(COptionCrossInfo::PendingQuote));
    }
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().pending.Get() == 0; }));
    // The work has been handled, yet the rows stay around the price that first chose them.
    EXPECT_EQ(Info().callAtmStrike, 170);
    EXPECT_EQ(Info().panel.GetPanelCount(), 7);
    EXPECT_EQ(Info().defaultSelections, 1);
}

TEST_F(OptionCrossViewTest, AQuoteAlreadyLoadedChoosesTheExpirationOnceTheChainIsIn)
{
    // Another holder has the quote loaded before the view asks for it.
    CSnapshot* other = feed.GetSnapshot("XYZ", 2);
    // The empty callback only keeps the quote subscribed, so that it stays loaded for the view to
    // find.
    feed.SubscribeSnapshot(
        other, [](CSN_type, CSnapshot*, FeedUserWord) {}, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }));
    PushLast(172.5);
    ASSERT_TRUE(uitest::PumpUntil([&] { return other->GetState() == SNAPSHOT_LOADED; }));

    // No price is pushed after this. The view has to use the value already in the quote when the
    // chain arrives, since no later quote would prompt it.
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().panel.GetPanelCount() == 8; }));
    EXPECT_EQ(Info().defaultSelections, 1);
    EXPECT_EQ(Info().ExpirationMenuItems().size(), 4u) << "the menu offers weeklies too";
    feed.UnsubscribeSnapshot(
        other, [](CSN_type, CSnapshot*, FeedUserWord) {}, 0);
}

TEST_F(OptionCrossViewTest, EventsOfAnOldSymbolAndOtherHandlesPostNothing)
{
    Open(172.5);
    // The callbacks receive the view's data as this word, so the test can call them just as the
    // feed would.
    const auto user = reinterpret_cast<FeedUserWord>(&Info());
    // Kept from before the symbol changes, to be delivered afterwards as a late event.
    CSnapshot* oldQuote = Info().quote;
    // A dropped text: upper case, cut at its first tab.
    view->OnDroppedText("abc\tAmalgamated Bolts");
    EXPECT_EQ(Info().symbol, "ABC");
    ASSERT_TRUE(feed.WaitIdle());
    uitest::PumpUntil([&] { return Info().pending.Get() == 0; });
    EXPECT_EQ(Info().panel.GetPanelCount(), 0) << "a new symbol starts over";
    COptionCrossInfo::OnQuote(CSN_LOADED, oldQuote, user);
    // The feed's address stands in for a list the view does not hold. It is not a real list, so
    // the handler has to turn it down by comparing the pointer, before reading anything through
    // it.
    COptionCrossInfo::OnOptionList(CON_LOADED, reinterpret_cast<COptionList*>(&feed), user);
    std::lock_guard guard(Info().lock);
    EXPECT_EQ(Info().pending.Get(), 0u);
}

TEST_F(OptionCrossViewTest, AnEventBeforeTheChainLoadsDoesNotEndTheWaitForIt)
{
    // Answers are held back until ReleaseAnswers, so the chain cannot load before the test has
    // sent its early event.
    feed.SetAnswerDelay(60000);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    ASSERT_NE(Info().optionList, nullptr);
    ASSERT_NE(Info().optionList->state, OPTIONLIST_LOADED);
    // An event that arrives while the chain is still on its way (a stale one of the list).
    COptionCrossInfo::OnOptionList(CON_LOADED, Info().optionList, reinterpret_cast<FeedUserWord>(&Info()));
    // Called directly, so the early event is handled at this point and not at some later turn of
    // the message loop.
    Info().OnPendingWork();
    // If the early event had ended the wait, the real arrival of the chain would find nobody
    // waiting and no rows would be built.
    EXPECT_TRUE(Info().state.Test(COptionCrossInfo::ListAwaited));
    feed.ReleaseAnswers();
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }));
    PushLast(172.5);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().panel.GetPanelCount() == 8; }));
}

// The old symbol has its quote but not its chain when the user moves on. Its late events are then
// mixed with the answers and the quote for the new symbol, and whatever the order, the view must
// end on the new symbol's rows with one expiration chosen.
TEST_F(OptionCrossViewTest, ASymbolChangeWithRepliesInFlightEndsOnTheNewSymbolsRows)
{
    // Numbers the symbols, so that a repeated run on the same view starts with names the feed has
    // not yet seen.
    int run = 0;
    std::string from;
    std::string to;
    // The old symbol's quote and chain, kept alive by the test so that a late event's handle
    // is never the address of a new record.
    CSnapshot* oldQuote = nullptr;
    COptionList* oldList = nullptr;
    int selections = 0;
    const auto user = reinterpret_cast<FeedUserWord>(&Info());
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        ++run;
        from = "OLD" + std::to_string(run);
        to = "NEW" + std::to_string(run);
        SetChain(from);
        SetChain(to);
        // The test takes its own hold on the old quote and gives it back in the check, after the
        // last late event.
        oldQuote = feed.GetSnapshot(from, 2);
        oldList = feed.GetOptionList(from);
        // The old chain is on its way when the user moves on; the old quote is in.
        feed.SetAnswerDelay(600000);
        view->SetSymbol(from, 0, 0, 0, 1);
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(from) != 0; }));
        CFakeFeed::Quote quote;
        quote.last = 172.5;
        feed.PushQuote(from, quote);
        // The old quote is in while its chain is held back, so no expiration has been chosen for
        // the old symbol yet.
        ASSERT_TRUE(uitest::PumpUntil([&] { return Info().state.Test(COptionCrossInfo::QuoteLoaded); }));
        // The count runs on through the life of the view, so the check compares it with the value
        // at the start of this run.
        selections = Info().defaultSelections;
    };
    scenario.change = [&] { view->SetSymbol(to, 0, 0, 0, 1); };
    scenario.steps = {
        {"old quote event", [&] { COptionCrossInfo::OnQuote(CSN_UPDATED, oldQuote, user); }},
        {"old chain event", [&] { COptionCrossInfo::OnOptionList(CON_LOADED, oldList, user); }},
        {"chains answered",
         [&]
         {
             feed.ReleaseAnswers();
             ASSERT_TRUE(feed.WaitIdle());
         }},
        {"new quote",
         [&]
         {
             // The step itself waits for the new symbol's stream, as a price pushed earlier would
             // have no subscriber.
             ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(to) != 0; }));
             CFakeFeed::Quote quote;
             // 147.5 puts the money at 145 and 150, well away from the old quote's 170 and 175, so
             // the rows show which quote was used.
             quote.last = 147.5;
             feed.PushQuote(to, quote);
         }},
    };
    scenario.ready = [&] { return Info().panel.GetPanelCount() == 8; };
    scenario.check = [&]
    {
        EXPECT_EQ(Info().symbol, to);
        EXPECT_EQ(Info().expiration, dates.first);
        EXPECT_EQ(Info().callAtmStrike, 145);
        EXPECT_EQ(Info().putAtmStrike, 150);
        EXPECT_EQ(Info().defaultSelections, selections + 1) << "one expiration chosen, for the new symbol";
        EXPECT_EQ(RowStrikes(), (std::vector<double>{165, 160, 155, 150, 145, 140, 135, 130}));
        for (const auto& pair : Info().chart.GetVolumeStudy()->GetOptions())
            for (CDataSet* set : {pair.callData, pair.putData})
            {
                ASSERT_NE(set, nullptr);
                // The space after the root matters: without it "NEW1" would also match an option
                // of "NEW10".
                EXPECT_EQ(set->GetSymbol().rfind(to + " ", 0), 0u) << set->GetSymbol();
            }
        feed.ReleaseSnapshot(oldQuote);
        ASSERT_TRUE(feed.WaitIdle());
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
    // Later answers come without delay again, so closing the view does not meet held ones.
    feed.SetAnswerDelay(0);
}

TEST_F(OptionCrossViewTest, TypedCharactersStartSymbolEntryInTheHeader)
{
    Open(172.5);
    COptionCrossChartPane& chart = Info().panel.GetRows().front()->GetPutChart();
    // The key goes to a chart deep inside the rows, which has to pass it up to the header's symbol
    // box.
    chart.SendMessage(WM_CHAR, 'q', 0);
    std::string text;
    Info().header->GetSymbolBox().GetWindowText(text);
    EXPECT_EQ(text, "q");
    view->SendMessage(WM_CHAR, 'm', 0);
    Info().header->GetSymbolBox().GetWindowText(text);
    // A key sent to the view itself starts a new entry: the text is "m", not "qm".
    EXPECT_EQ(text, "m");
}

TEST_F(OptionCrossViewTest, APageWithLargeRowsAndTheDataWindowReopensTheSame)
{
    Open(172.5);
    // The settings are moved away from what a new view shows, such as medium charts in descending
    // order, so finding them after reopening proves that they were stored.
    Info().ChooseChartSize(192);
    Info().SetUnderlyingChart(true);
    Info().SetDataWindow(true);
    Info().ChooseOrder(1);
    COptionCrossCallPutVolume* study = Info().chart.GetVolumeStudy();
    // Only the field is assigned, without ApplyProperties; the reopened study is nevertheless
    // expected to have number format 100.
    study->display = COptionCrossCallPutVolumeProperties::kPutCallRatio;

    testsupport::TempFolder folder;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("page.kvp"), CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    // The first view stays open on the same feed, so the quote is already there and the second
    // view needs no new price to build its rows.
    auto reopened = std::make_unique<COptionCrossView>(-1);
    reopened->GetInfo().feed = &feed;
    ASSERT_TRUE(
        reopened->CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1024, 864), nullptr, 0));
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("page.kvp"), CFlexiStore::modeRead));
        reopened->LoadSettings(store, 1);
        store.Close();
    }
    COptionCrossInfo& info = reopened->GetInfo();
    EXPECT_EQ(info.symbol, "XYZ");
    EXPECT_EQ(info.chartSize, 192);
    EXPECT_EQ(info.order, 1);
    EXPECT_EQ(info.panel.GetPanelHeight(), 192);
    CRect chartRect;
    info.chart.GetWindowRect(&chartRect);
    // The underlying's chart is twice as high as a row: 2 * 192 = 384.
    EXPECT_EQ(chartRect.Height(), 384);
    EXPECT_TRUE(info.chart.IsWindowVisible());
    ASSERT_NE(info.chart.GetDataWindow(), nullptr);
    EXPECT_TRUE(info.chart.GetDataWindow()->IsWindowVisible());
    EXPECT_EQ(info.chart.GetVolumeStudy()->display, COptionCrossCallPutVolumeProperties::kPutCallRatio);
    EXPECT_EQ(info.chart.GetVolumeStudy()->numberFormat, 100);
    std::string sizeText;
    info.form.GetButton(COptionCrossForm::kChartSizeId).GetWindowText(sizeText);
    EXPECT_EQ(sizeText, "Chart Size: Large");

    // The reload builds the rows again.
    ASSERT_TRUE(uitest::PumpUntil([&] { return info.panel.GetPanelCount() == 8; }));
    EXPECT_EQ(info.panel.GetRows().front()->GetStrike(), 155) << "ascending order kept";
    // The fixture closes only its own view, so this one is destroyed by hand.
    reopened->DestroyWindow();
}

TEST_F(OptionCrossViewTest, TheStrikeCellMarksBothAtTheMoneySidesAndTheChartsStandSideBySide)
{
    Open(170);
    COptionCrossRow* row = Info().panel.GetRows()[static_cast<size_t>(Info().panel.GetCallAtmRow())];
    ASSERT_EQ(row->GetStrike(), 170);
    CRect client;
    row->GetClientRect(&client);
    // The strike column is centred in the row, and its cell is inset by 4 pixels on both sides. In
    // a row 1000 wide with a column of 60, the cell runs from 470 + 4 = 474 to 474 + 52 = 526.
    const int cellLeft = (client.Width() - Info().strikeColumnWidth) / 2 + 4;
    const int cellRight = cellLeft + Info().strikeColumnWidth - 8;
    // The rows are laid out and scrolled to the money after they are made.
    const COLORREF callShade = GetColorScheme().optionCrossShades[0];
    // The row is printed again on every try, because its first pictures may be taken before it is
    // laid out and painted.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return uitest::PrintWindowToImage(row).Pixel(cellLeft + 1, 4) == callShade; }));
    const uitest::WindowImage image = uitest::PrintWindowToImage(row);
    EXPECT_EQ(image.Pixel(cellLeft + 1, 4), callShade);
    // At 170 the call and the put are both at the money, so the same cell carries the call shade
    // at its left edge and the put shade at its right.
    EXPECT_EQ(image.Pixel(cellRight - 2, 4), GetColorScheme().optionCrossShades[1]);

    // The Vol/OI pane stands right of the option's bars, both the chart's full height.
    COptionCrossChartPane& chart = row->GetCallChart();
    CRect chartClient, bars, volume;
    chart.GetClientRect(&chartClient);
    chart.GetPane(0)->GetWindowRect(&bars);
    chart.GetPane(1)->GetWindowRect(&volume);
    // Window rectangles come in screen coordinates; they are converted so that they can be
    // compared with the chart's own client area.
    chart.ScreenToClient(&bars);
    chart.ScreenToClient(&volume);
    EXPECT_EQ(bars.left, 0);
    // The two panes share the width with a gap of 4 pixels. A chart 404 wide gives 200 to the
    // bars, and the volume starts at 204.
    EXPECT_EQ(volume.left, (chartClient.Width() - 4) / 2 + 4);
    EXPECT_EQ(volume.top, bars.top);
    EXPECT_EQ(volume.Height(), chartClient.Height());
}

TEST_F(OptionCrossViewTest, SharedScalingGivesEveryVolumePaneTheLargestRange)
{
    // One option, the put at 175, trades 40 times the volume of the others. Its row is among those
    // shown at 172.5.
    SetOptionBars([](double strike, bool call) { return strike == 175 && !call ? 20000 : 500; });
    Open(172.5);
    // Reads the scales afresh on each call, so the same function serves the wait and the
    // comparison before and after sharing.
    const auto maxima = [&]
    {
        std::vector<double> out;
        for (COptionCrossRow* row : Info().panel.GetRows())
            out.push_back(row->VolumeScaleMax());
        return out;
    };
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            const std::vector<double> m = maxima();
            // A zero means that a row has no volume scale yet. Waiting for the zeros to go, and
            // not just for the large value, keeps an unfinished row from passing the LessThan
            // check below.
            return std::count(m.begin(), m.end(), 0.0) == 0 && *std::max_element(m.begin(), m.end()) >= 20000;
        }))
        << ::testing::PrintToString(maxima());
    const std::vector<double> own = maxima();
    EXPECT_LT(*std::min_element(own.begin(), own.end()), 20000) << "each chart keeps its own range";

    Info().SetShareScaling(true);
    const std::vector<double> shared = maxima();
    // Smallest equal to largest means that the rows have one common range, and it must still hold
    // the 20,000.
    EXPECT_EQ(*std::min_element(shared.begin(), shared.end()),
              *std::max_element(shared.begin(), shared.end()));
    EXPECT_GE(shared.front(), 20000);
}

TEST_F(OptionCrossViewTest, TheViewCannotBeTrackedSmallerThanItsMinimum)
{
    // Cleared first, so the two numbers can only have been written by the view's handler.
    MINMAXINFO minMax{};
    view->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&minMax));
    EXPECT_EQ(minMax.ptMinTrackSize.x, 280);
    EXPECT_EQ(minMax.ptMinTrackSize.y, 500);
}

// A user may resize the window at any moment, the main frame right after it opens: the
// rows' charts get their bars all the same, and keep them.
TEST_F(OptionCrossViewTest, TheRowsChartsGetAndKeepTheirBarsWhenTheWindowIsResized)
{
    enum class Moment
    {
        RightAfterOpening,
        WhileTheBarsAreOnTheirWay,
        AfterTheBars,
    };
    SetOptionBars([](double, bool) { return 500; });
    for (const Moment moment :
         {Moment::RightAfterOpening, Moment::WhileTheBarsAreOnTheirWay, Moment::AfterTheBars})
    {
        SCOPED_TRACE(static_cast<int>(moment));
        // A fresh view for each moment, the first one replacing the view SetUp made, so that bars
        // from one round cannot satisfy the next.
        ASSERT_NO_FATAL_FAILURE(NewView());
        // Only the width changes, from 1024 to 1130; the height of 864 stays, and with it the rows
        // that fit.
        const auto widen = [&] { view->SetWindowPos(nullptr, 0, 0, 1130, 864, SWP_NOMOVE | SWP_NOZORDER); };
        if (moment == Moment::RightAfterOpening)
            widen();
        view->SetSymbol("XYZ", 0, 0, 0, 1);
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }));
        // The answers for the underlying and its chain are let through first, so the delay set
        // next holds back only what is asked for later.
        ASSERT_TRUE(feed.WaitIdle());
        if (moment == Moment::WhileTheBarsAreOnTheirWay)
            feed.SetAnswerDelay(60000);
        PushLast(172.5);
        // The price makes the view build its rows, and it is then that their charts ask for the
        // option bars. In the middle case those requests are still unanswered here.
        ASSERT_TRUE(uitest::PumpUntil([&] { return Info().panel.GetPanelCount() == 8; }));
        if (moment == Moment::WhileTheBarsAreOnTheirWay)
        {
            // The charts are resized while they wait; only then are the bars let through.
            widen();
            feed.ReleaseAnswers();
        }
        // Eight rows with two charts each. The count takes in a chart only if its newest bar is in
        // view, so bars that arrived but were scrolled away fail here.
        EXPECT_TRUE(uitest::PumpUntil([&] { return ChartsWithBars() == 16; })) << ChartsWithBars();
        if (moment == Moment::AfterTheBars)
        {
            widen();
            // Gives the resize time to take effect before the second count, which is there to
            // catch charts that lose their bars or scroll them out of view.
            uitest::Pump(50);
            EXPECT_EQ(ChartsWithBars(), 16);
        }
        CRect panel, row;
        Info().panel.GetWindowRect(&panel);
        EXPECT_EQ(panel.Width(), 1130) << "the rows follow the window";
        Info().panel.GetClientRect(&panel);
        Info().panel.GetRows().front()->GetClientRect(&row);
        EXPECT_EQ(row.Width(), panel.Width());
    }
}
} // namespace optioncross_view_test
