// The spread select window on the fake feed: candidates in the painted grid,
// the page record through a new view, dropped text, the context menu, the
// link channel rules and opening with a Long Call and a target.
#include "views/spreadselect/SpreadSelectView.h"

#include "core/data/OptionList.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "platform/menus/Menu.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace spreadselectview_test
{
// Drives a real SpreadSelectView inside a host window, with a fake feed in place of live data and
// stub services around it. SetUp gives the feed one option chain, MakeView builds a view on it,
// and Load sets the symbol, waits for the stream, pushes a quote and waits until candidates are
// listed. The tests then look at the grid, the criteria, the menus and the link messages. The
// waits pump messages because the view's results arrive later, and this constant is their limit in
// milliseconds.
constexpr int kWaitMs = 20000;

class SpreadSelectViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The fonts are shared by the process, so a test that finds no handle loads them and later
        // tests reuse them.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1400, 700), nullptr, 0));
        // Seven strikes from 90 to 120 in steps of 5, with a call and a put at each, make 14
        // options, named like XYZ/C100 and sharing one expiry.
        std::vector<CFakeFeed::ChainOption> options;
        for (int strike = 90; strike <= 120; strike += 5)
            for (const bool call : {true, false})
                options.push_back({COption("XYZ/" + std::string(call ? "C" : "P") + std::to_string(strike),
                                           "XYZ", strike, Expiry()),
                                   call});
        feed.SetOptionChain("XYZ", options);
    }
    // The order matters. The windows are destroyed while their view objects still exist; the feed
    // then goes idle and the queue is pumped before the objects are released, so late work does
    // not meet a deleted view. The host goes last because it is the views' parent.
    void TearDown() override
    {
        // gtest runs TearDown even after a failed SetUp, and tests with one view leave `second`
        // empty, so both the pointer and the window handle are checked.
        for (auto* view : {first.get(), second.get()})
            if (view && view->GetSafeHwnd() != nullptr)
                view->DestroyWindow();
        feed.WaitIdle();
        uitest::Pump(0);
        first.reset();
        second.reset();
        host.DestroyWindow();
    }

    // Counted from today, so the chain lies in the future whenever the tests run.
    static std::int32_t Expiry() { return TodayLocal() + 40 * 86400; }

    std::unique_ptr<SpreadSelectView> MakeView(int channel)
    {
        SpreadSelectServices services;
        // The view gets a bare pointer, so the feed has to outlive it. `feed` is declared before
        // both views and is therefore destroyed after them.
        services.feed = &feed;
        services.addValuation = [](const std::string&, const OptionDescriptor&, auto, FeedUserWord) {};
        services.removeOwner = [](FeedUserWord) {};
        services.connectVolatility = [](const std::string&, auto) { return boost::signals2::connection(); };
        services.interestRatePercent = [] { return 2.0; };
        SpreadSelectHandOffs handOffs;
        // Records the symbol and then the channel, as in "XYZ 3", so one string checks both.
        handOffs.openRiskGraph = [this](const std::string& symbol, const OptionSpread&, int channelOpened)
        { riskGraphs.push_back(symbol + " " + std::to_string(channelOpened)); };
        auto view = std::make_unique<SpreadSelectView>(channel, services, handOffs);
        EXPECT_TRUE(view->Create(nullptr, "spread select", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1380, 680),
                                 &host, 100));
        return view;
    }

    // Symbol set, the price pushed once the underlying streams, candidates listed.
    bool Load(SpreadSelectView& view)
    {
        // The quote is held back until the feed lists the symbol as streaming, when the view is
        // there to receive it. False means one of the two waits ran out; callers assert on it
        // because their checks need a loaded view.
        view.SetSymbol("XYZ", 0, 0, 0, 1);
        if (!uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }, kWaitMs))
            return false;
        CFakeFeed::Quote quote;
        quote.last = 101;
        quote.bid = 100.95;
        quote.ask = 101.05;
        feed.PushQuote("XYZ", quote);
        return uitest::PumpUntil([&] { return !view.GetInfo().GetCandidates().empty(); }, kWaitMs);
    }

    CWnd host;
    CFakeFeed feed;
    std::unique_ptr<SpreadSelectView> first;
    std::unique_ptr<SpreadSelectView> second;
    std::vector<std::string> riskGraphs;
};

TEST_F(SpreadSelectViewTest, ListsCandidatesInThePaintedGrid)
{
    first = MakeView(-1);
    EXPECT_EQ(first->GetViewKind(), 3);
    ASSERT_TRUE(Load(*first));
    EXPECT_EQ(first->GetInfo().criteria.expirations, std::vector<std::int32_t>{Expiry()});
    const int candidates = static_cast<int>(first->GetInfo().GetCandidates().size());
    // Row 0 is the header, hence one row more than there are candidates.
    EXPECT_EQ(first->GetGrid().GetRowCount(), candidates + 1);
    EXPECT_EQ(first->GetGrid().GetColumnCount(), 26); // target columns hidden by default

    CRect gridRect;
    first->GetGrid().GetWindowRect(&gridRect);
    // GetWindowRect gives screen coordinates. Once they are turned into the view's own, a top of 0
    // would mean that nothing lies above the grid.
    first->ScreenToClient(&gridRect);
    EXPECT_GT(gridRect.top, 0) << "the two headers sit above the grid";
    const uitest::WindowImage image = uitest::PrintWindowToImage(&first->GetGrid());
    // The middle of the first data row: if both rows were 20 high, this would be 20 + 10 = 30.
    const int firstRowY = first->GetGrid().GetRowHeight(0) + first->GetGrid().GetRowHeight(1) / 2;
    const COLORREF rowColour = GetColorScheme().rowBackgrounds[1];
    // Text and other cell content may cover part of the strip, so the test asks for more than 20
    // matching pixels out of 400, not for a full line.
    int matching = 0;
    for (int x = 0; x < 400; ++x)
        matching += image.Pixel(x, firstRowY) == rowColour ? 1 : 0;
    EXPECT_GT(matching, 20) << "the first data row is painted in its row colour";
}

TEST_F(SpreadSelectViewTest, PageRecordRoundTrip)
{
    first = MakeView(2);
    ASSERT_TRUE(Load(*first));
    first->GetInfo().criteria.useFilters = true;
    testsupport::TempFolder folder;
    const std::string path = folder.File("page");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        first->SaveSettings(store);
        store.Close();
    }
    // Starts on another channel than the saved one, so the 2 checked below must come from the
    // page.
    second = MakeView(-1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        second->LoadSettings(store, 1);
    }
    EXPECT_EQ(second->GetLinkChannel(), 2);
    EXPECT_EQ(second->GetInfo().criteria.symbol, "XYZ");
    EXPECT_TRUE(second->GetInfo().criteria.useFilters);
    EXPECT_EQ(second->GetInfo().criteria.expirations, first->GetInfo().criteria.expirations);
    // Compares the second view's type control with the first view's criteria: loading has to bring
    // the header up to date as well as the stored values.
    EXPECT_EQ(second->GetCriteriaHeader().StrategyTypes().GetSelection().GetBytes(),
              first->GetInfo().criteria.strategyTypes.GetBytes());
}

TEST_F(SpreadSelectViewTest, DroppedTextAndTheContextMenu)
{
    first = MakeView(-1);
    // The text before the tab becomes the symbol, in upper case; the rest is dropped.
    first->OnDroppedText("msft\tMicrosoft");
    EXPECT_EQ(first->GetInfo().criteria.symbol, "MSFT");

    // Reads the ids in menu order and then destroys the menu, since MakeContextMenu leaves the
    // handle with its caller.
    const auto ids = [](HMENU menu)
    {
        std::vector<UINT> items;
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            items.push_back(GetMenuItemID(menu, i));
        DestroyMenu(menu);
        return items;
    };
    const std::vector<UINT> longCall = ids(SpreadSelectView::MakeContextMenu(true, strategy_type::LongCall));
    EXPECT_EQ(longCall.front(), SpreadSelectView::kTicketCommand);
    EXPECT_EQ(longCall.back(), SpreadSelectView::kUpdateFiltersCommand);
    const std::vector<UINT> vertical =
        ids(SpreadSelectView::MakeContextMenu(false, strategy_type::BullCallSpread));
    // Compared in full, so a ticket or filter command turning up in this menu would fail the test.
    EXPECT_EQ(vertical,
              (std::vector<UINT>{SpreadSelectView::kRiskGraphCommand, SpreadSelectView::kProjectionCommand}));
}

TEST_F(SpreadSelectViewTest, LinkChannelRules)
{
    first = MakeView(3);
    ASSERT_TRUE(Load(*first));
    std::vector<std::string> heard;
    // While this is 0 the listener records payloads without replying; another value is sent back
    // through Answer.
    int answer = 0;
    // Declared after `heard` and `answer`, so it disconnects before the locals its callback refers
    // to go away.
    boost::signals2::scoped_connection listener =
        LinkManager::GetInstance().Connect(3,
                                           [&](const LinkPayload& payload)
                                           {
                                               heard.push_back(payload.GetText());
                                               if (answer != 0)
                                                   payload.Answer(answer);
                                           });

    std::string same = "XYZ";
    first->OnSymbolEntered(same); // the current symbol again: nothing
    EXPECT_TRUE(heard.empty());

    // A double click on a linked view: a risk graph on the channel takes it, else one opens.
    const int row = 1;
    // An answer of 4 counts as taken and nothing opens. With 3 the view also gets a reply, yet
    // still opens a risk graph: the value decides, not the mere fact of an answer.
    answer = 4;
    first->OnGridDoubleClick(row);
    EXPECT_TRUE(riskGraphs.empty());
    answer = 3;
    first->OnGridDoubleClick(row);
    EXPECT_EQ(riskGraphs, std::vector<std::string>{"XYZ 3"});
    first->OnGridDoubleClick(0); // the header row does nothing
    EXPECT_EQ(riskGraphs.size(), 1u);
    answer = 0;

    // The double clicks reached the listener too, so their payloads are cleared before the symbol
    // change is checked.
    heard.clear();
    std::string other = "ABC";
    first->OnSymbolEntered(other);
    EXPECT_EQ(heard, std::vector<std::string>{"ABC"});
    EXPECT_EQ(first->GetInfo().criteria.symbol, "ABC");

    // Joining another channel announces the symbol there, or the selected row's spread.
    heard.clear();
    first->SetLinkChannel(3);
    EXPECT_TRUE(heard.empty()) << "the same channel: nothing";
}

TEST_F(SpreadSelectViewTest, OpenWithALongCallAndATarget)
{
    first = MakeView(-1);
    OptionSpread spread;
    spread.strategyType = strategy_type::LongCall;
    // Matches the chain's 100 call in symbol, strike and expiry.
    OptionSpread::Leg leg;
    leg.symbol = "XYZ/C100";
    leg.isCall = true;
    leg.strike = 100;
    leg.expiration = Expiry();
    leg.quantity = 1;
    spread.legs.push_back(leg);
    // The target date is 35 days from today, five before the leg expires. No wait follows: the
    // checks below read what this call has set by the time it returns.
    first->OpenWithTarget("XYZ", spread, 112.5, Expiry() - 5 * 86400);

    const CBitArray& types = first->GetInfo().criteria.strategyTypes;
    std::set<int> chosen;
    for (int bit = 0; bit < types.GetBitCount(); ++bit)
        if (types.TestBit(bit))
            chosen.insert(bit);
    // The spread passed in is a LongCall alone; BullCallSpread is chosen along with it.
    EXPECT_EQ(chosen, (std::set<int>{strategy_type::BullCallSpread, strategy_type::LongCall}));
    EXPECT_EQ(first->GetInfo().criteria.direction, 1);
    EXPECT_EQ(first->GetInfo().criteria.targetPrice, 112.5);
    EXPECT_EQ(first->GetInfo().criteria.symbol, "XYZ");
    EXPECT_EQ(first->GetCriteriaHeader().State().selectedStrikes.front().strike, 100);
}
} // namespace spreadselectview_test
