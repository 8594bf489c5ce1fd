/*
 * Runs the spread panel as a real child window on a visible host, with a fake feed supplying
 * option chains and quotes. The tests act on the panel through its public calls or through
 * WM_COMMAND messages, then read back the working spread, button visibility or signal counts.
 * Where quotes matter, a test lets the feed go idle first and pumps window messages second, so the
 * panel has had its turn before the checks. The panel holds pointers to the fixture's feed and
 * valuations, so it is destroyed before them.
 */
#include "views/spreadselect/spreadwidgets/AutoHideSpreadWnd.h"

#include "core/data/OptionList.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "options/pricing/IVTracker.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/fakes/FakeOptionChains.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/spreadselect/spreadwidgets/DlgEditSpread.h"

#include <gtest/gtest.h>

namespace autohide_test
{
using fakechains::MonthlyExpiry;

std::vector<CFakeFeed::ChainOption> Chain(const std::string& root, std::int32_t expiry)
{
    return fakechains::MonthlyChain(root, expiry);
}

// The panel with its wake-up messages counted.
class CountingPanel : public CAutoHideSpreadWnd
{
public:
    using CAutoHideSpreadWnd::CAutoHideSpreadWnd;
    int wakeUps = 0;

protected:
    // Counts the message before forwarding it, so the base class still does its normal work and
    // the count covers arrivals, not results.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kPendingMessage)
            ++wakeUps;
        return CAutoHideSpreadWnd::WindowProc(message, wParam, lParam);
    }
};

class AutoHideSpreadWndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // Fonts already loaded by an earlier test in the same process are kept.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        expiry = MonthlyExpiry();
        feed.SetOptionChain("IBM", Chain("IBM", expiry));
        feed.SetOptionChain("MSFT", Chain("MSFT", expiry));
        // A fatal failure here ends SetUp and gtest skips the test body, but TearDown still runs;
        // resetting a null panel there is harmless.
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "chain", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 400), nullptr, 0));
        panel =
            std::make_unique<CountingPanel>([this] { ++layouts; }, [] { return 30.0; }, &feed, &valuations);
        ASSERT_TRUE(panel->Create(&host, CRect(0, 0, 1000, 200), 5));
    }
    void TearDown() override
    {
        // The panel goes first, while its parent window, the feed and the valuations it was given
        // still exist; only then is the feed left to finish its work.
        panel.reset();
        feed.WaitIdle();
    }

    static CFakeFeed::Quote Quote(double last)
    {
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.bid = last - 0.1;
        quote.ask = last + 0.1;
        return quote;
    }
    OptionDescriptor Option(const std::string& root, bool isCall, double strike) const
    {
        // The strike is cut to a whole number, so a call at 100.0 on IBM becomes "IBMC100". The
        // leg lookups in the tests spell out the same names.
        const std::string name = root + (isCall ? "C" : "P") + std::to_string(int(strike));
        return OptionDescriptor(name, name, isCall, strike, expiry, false, false);
    }
    // The symbol streams once subscribed: its quote arrives then.
    bool Load(const std::string& root)
    {
        panel->SetSymbol(root);
        uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(root) != 0; });
        feed.PushQuote(root, Quote(100));
        return SpreadOn(root);
    }
    bool SpreadOn(const std::string& root)
    {
        // After a symbol change the old legs may still be there, so a non-empty spread is not
        // enough: the first leg's symbol must start with the new root. The empty check comes first
        // to keep legs[0] valid.
        return uitest::PumpUntil(
            [&]
            {
                const auto& legs = panel->GetWorkingSpread().spread.legs;
                return !legs.empty() && legs[0].symbol.rfind(root, 0) == 0;
            });
    }

    // Members are destroyed in reverse order, so the panel would go before the host, valuations
    // and feed even without TearDown.
    CFakeFeed feed;
    IVTracker valuations{[this]() -> IDataFeed* { return &feed; }};
    CWnd host;
    std::unique_ptr<CountingPanel> panel;
    std::int32_t expiry = 0;
    int layouts = 0;
};

// The second argument of AddOption buys or sells and the third replaces the whole spread. Two buys
// of one call give 2, and two sells bring it back to 0, which drops the leg.
TEST_F(AutoHideSpreadWndTest, ChainClicksNetLegsAndStopAtEightDistinctOnes)
{
    panel->AddOption(Option("IBM", true, 100), true, false);
    panel->AddOption(Option("IBM", true, 100), true, false);
    ASSERT_EQ(panel->GetWorkingSpread().spread.legs.size(), 1u);
    EXPECT_EQ(panel->GetLegQuantity("IBMC100", true), 2);
    EXPECT_EQ(panel->GetLegQuantity("IBMC100", false), 0);
    EXPECT_EQ(panel->GetWorkingSpread().spread.strategyType, strategy_type::LongCall);
    panel->AddOption(Option("IBM", true, 100), false, false);
    panel->AddOption(Option("IBM", true, 100), false, false);
    EXPECT_TRUE(panel->GetWorkingSpread().spread.legs.empty()) << "selling it twice removes the leg";

    // Four strikes times call and put fill all eight places; the call at 110 is then the ninth,
    // while the put at 90 is already held and goes from 1 to 2.
    for (double strike : {90.0, 95.0, 100.0, 105.0})
        for (bool isCall : {true, false})
            panel->AddOption(Option("IBM", isCall, strike), true, false);
    ASSERT_EQ(panel->GetWorkingSpread().spread.legs.size(), 8u);
    panel->AddOption(Option("IBM", true, 110), true, false);
    EXPECT_EQ(panel->GetWorkingSpread().spread.legs.size(), 8u) << "a ninth distinct leg is refused";
    panel->AddOption(Option("IBM", false, 90), true, false);
    EXPECT_EQ(panel->GetLegQuantity("IBMP90", true), 2) << "netting one of the eight still works";

    panel->AddOption(Option("IBM", true, 110), false, true);
    ASSERT_EQ(panel->GetWorkingSpread().spread.legs.size(), 1u) << "replacing starts a new spread";
    EXPECT_EQ(panel->GetLegQuantity("IBMC110", false), 1);
}

TEST_F(AutoHideSpreadWndTest, ANewSymbolBuildsTheSameStrategyOnItsChainOnce)
{
    ASSERT_TRUE(Load("IBM")) << "an empty panel shows a Long Call";
    EXPECT_EQ(panel->GetWorkingSpread().spread.strategyType, strategy_type::LongCall);
    const std::uint32_t ready = CAutoHideSpreadWnd::UnderlyingLoaded | CAutoHideSpreadWnd::ChainIndexed;
    EXPECT_EQ(panel->GetStatusBits(), ready);

    // Edited by the user afterwards: later events of the same symbol rebuild nothing.
    panel->AddOption(Option("IBM", false, 90), true, true);
    feed.PushQuote("IBM", Quote(101));
    // Nothing is expected to change, so there is no condition to wait for; the test gives pending
    // events a fixed time to show up instead.
    feed.WaitIdle();
    uitest::Pump(50);
    EXPECT_EQ(panel->GetWorkingSpread().spread.legs[0].symbol, "IBMP90");

    ASSERT_TRUE(Load("MSFT"));
    // The strategy carried over is the user's edited one, not the Long Call the panel began with.
    EXPECT_EQ(panel->GetWorkingSpread().spread.strategyType, strategy_type::LongPut);
}

TEST_F(AutoHideSpreadWndTest, ABurstOfLegQuotesWakesThePanelOnce)
{
    ASSERT_TRUE(Load("IBM"));
    panel->AddOption(Option("IBM", true, 95), true, true);
    panel->AddOption(Option("IBM", true, 105), false, false);
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            const std::set<std::string> streaming = feed.GetStreamingSymbols();
            return streaming.count("IBMC95") != 0 && streaming.count("IBMC105") != 0;
        }));
    // Flushes what loading and subscribing left behind, so that the counts below start from a
    // quiet panel.
    feed.WaitIdle();
    uitest::Pump(50);

    int legEvents = 0;
    // The scoped connection is declared after legEvents and so disconnects before the counter it
    // writes to goes away.
    boost::signals2::scoped_connection counting = panel->snapshotSignal.connect(
        [&](CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria& key)
        {
            if (!SpreadSignals::NamesUnderlying(key))
                ++legEvents;
        });
    panel->wakeUps = 0;
    // Six quotes arrive, three for each leg, with no pumping in between. Pumping inside the loop
    // could let the panel handle part of the burst and wake more than once.
    for (int i = 0; i < 3; ++i)
    {
        feed.PushQuote("IBMC95", Quote(2 + i));
        feed.PushQuote("IBMC105", Quote(1 + i));
    }
    feed.WaitIdle();
    uitest::Pump(100);
    EXPECT_EQ(panel->wakeUps, 1);
    EXPECT_EQ(legEvents, 2) << "one signal per changed leg";
    EXPECT_FALSE(panel->GetLegValues(0).bid.empty());
}

TEST_F(AutoHideSpreadWndTest, CollapsingHidesTheButtonsAndTheStateIsSaved)
{
    const int expandedHeight = panel->GetPreferredHeight(0);
    panel->SendMessage(WM_COMMAND, CAutoHideSpreadWnd::kToggleId, 0);
    EXPECT_FALSE(panel->IsExpanded());
    EXPECT_FALSE(panel->GetClearButton().IsWindowVisible());
    EXPECT_FALSE(panel->GetEditButton().IsWindowVisible());
    EXPECT_FALSE(panel->GetTypeButton().IsWindowVisible());
    EXPECT_LT(panel->GetPreferredHeight(0), expandedHeight);
    EXPECT_EQ(layouts > 0, true);

    flexi_test::TempFolder folder;
    // The writer's scope ends before the same file is opened for reading.
    const std::string path = folder.File("chain.kvp");
    {
        CFlexiStore out;
        ASSERT_TRUE(out.Open(path, CFlexiStore::modeWrite));
        panel->SaveState(out);
        out.Close();
    }
    // Expands the panel again so that loading has a state to change; otherwise the collapsed check
    // after LoadState would hold without it.
    panel->SendMessage(WM_COMMAND, CAutoHideSpreadWnd::kToggleId, 0);
    ASSERT_TRUE(panel->IsExpanded());
    CFlexiStore in;
    ASSERT_TRUE(in.Open(path, CFlexiStore::modeRead));
    panel->LoadState(in);
    EXPECT_FALSE(panel->IsExpanded());

    panel->AddOption(Option("IBM", true, 100), true, false);
    EXPECT_TRUE(panel->IsExpanded()) << "adding an option expands the panel";
    panel->SendMessage(WM_COMMAND, CAutoHideSpreadWnd::kClearId, 0);
    EXPECT_TRUE(panel->GetWorkingSpread().spread.legs.empty());
}

TEST_F(AutoHideSpreadWndTest, EditorOkAppliesTheSpreadAndTheEditorCloses)
{
    ASSERT_TRUE(Load("IBM"));
    panel->SendMessage(WM_COMMAND, SpreadWnd::kEditButtonId, 0);
    ASSERT_NE(panel->GetEditor(), nullptr);
    panel->GetEditor()->GetOptionRow(0)->Controls().quantityEdit.SetWindowText("3");
    // SendMessage returns only after OK has been handled. The editor is gone by then, so earlier
    // pointers to it or its rows must not be used.
    panel->GetEditor()->SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(panel->GetEditor(), nullptr);
    ASSERT_EQ(panel->GetWorkingSpread().spread.legs.size(), 1u);
    EXPECT_EQ(panel->GetWorkingSpread().spread.legs[0].quantity, 3);
    // Runs messages still queued after the editor closed while the panel is alive.
    uitest::Pump(20);
}
} // namespace autohide_test
