/*
 * Tests the option profile view against a fake feed, from choosing a symbol to the trades shown
 * per day. The feed answers with an option chain and daily bars and streams the quotes that a test
 * pushes; the view handles them through messages posted to the UI thread. A test therefore has to
 * wait for the feed and pump messages before it looks at the view. The model is built only when
 * chain, bars and a last price are all in, and the rebuild and feed counters show which later
 * changes repeat that work. The remaining tests cover links between views, dropped text and saved
 * pages.
 */
#include "views/profiles/OptionProfileView.h"

#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace optionprofileviewtest
{
// Bars run from index 0 to 14, one day apart, so BarTime(14) is the latest day and the last three
// days start at BarTime(12).
constexpr std::int32_t kFirstBar = 1700006400; // a whole day in seconds
constexpr int kBars = 15;

std::int32_t BarTime(int i)
{
    return kFirstBar + i * 86400;
}

// Expirations 5 days and 40 days ahead: the default is the first at least 11 days ahead.
std::int32_t NearExpiry()
{
    // Counted from today, so this one stays below the 11 day limit and the other above it whenever
    // the test runs.
    return TodayLocal() + 5 * 86400;
}
std::int32_t FarExpiry()
{
    return TodayLocal() + 40 * 86400;
}

std::string OptionSymbol(double strike, bool isCall, std::int32_t expiry)
{
    // The cast drops decimals, which loses nothing for the whole strikes used here. Tests build
    // the same text again to push trades to one option of the chain.
    return "XYZ " + std::to_string(expiry) + (isCall ? " C" : " P") +
           std::to_string(static_cast<int>(strike));
}

std::vector<CFakeFeed::ChainOption> Chain()
{
    std::vector<CFakeFeed::ChainOption> chain;
    // Six strikes on two sides make 12 options per expiration, 24 in all. Steps of 5 are exact in
    // a double, so the loop does reach 115.
    for (const std::int32_t expiry : {NearExpiry(), FarExpiry()})
        for (double strike = 90; strike <= 115; strike += 5)
            for (const bool isCall : {true, false})
                chain.push_back(
                    {COption(OptionSymbol(strike, isCall, expiry), "XYZ", strike, expiry), isCall});
    return chain;
}

std::vector<CFakeFeed::Bar> DailyBars()
{
    std::vector<CFakeFeed::Bar> bars;
    for (int i = 0; i < kBars; ++i)
    {
        CFakeFeed::Bar bar;
        bar.time = BarTime(i);
        // Flat prices will do, as the tests use only the days of the bars.
        bar.open = bar.high = bar.low = bar.close = 100;
        bar.volume = 1000;
        bars.push_back(bar);
    }
    return bars;
}

class OptionProfileViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        feed.SetOptionChain("XYZ", Chain());
        feed.SetHistory("XYZ", DailyBars());
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 1000, 700), nullptr, 0));
    }
    void TearDown() override
    {
        // Windows are destroyed while their view objects still exist, and the views go before the
        // host that is their parent. The last wait lets the feed finish what it had begun.
        for (auto& view : views)
            if (view->GetSafeHwnd())
                view->DestroyWindow();
        views.clear();
        host.DestroyWindow();
        ASSERT_TRUE(feed.WaitIdle());
    }
    OptionProfileView* MakeView(int channel)
    {
        // The vector owns the views. When it grows it moves the pointers and not the views, so the
        // plain pointer returned here stays valid until TearDown. The size after the push gives
        // each child window its own id.
        views.push_back(std::make_unique<OptionProfileView>(channel, &feed));
        OptionProfileView* view = views.back().get();
        EXPECT_TRUE(view->Create(nullptr, "Option Profile", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700),
                                 &host, 0xE900 + static_cast<UINT>(views.size())));
        return view;
    }
    // Feed work done and every posted message handled.
    void Settle()
    {
        // Two rounds, because messages handled in the first pump can ask the feed for more, and
        // those answers are posted in turn.
        ASSERT_TRUE(feed.WaitIdle());
        uitest::Pump(20);
        ASSERT_TRUE(feed.WaitIdle());
        uitest::Pump(20);
    }
    void WaitStreaming(const std::string& symbol)
    {
        // Pumps instead of just waiting, since the view may subscribe only while it handles a
        // message.
        ASSERT_TRUE(uitest::PumpUntil(
            [&]
            {
                const auto streaming = feed.GetStreamingSymbols();
                return streaming.count(symbol) != 0;
            }));
    }
    // Tests that need only a price leave size and time at their defaults; those that check trades
    // pass both.
    void PushLast(const std::string& symbol, double last, double size = DBL_MIN, std::int32_t time = -1)
    {
        WaitStreaming(symbol);
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.lastSize = size;
        quote.time = time;
        feed.PushQuote(symbol, quote);
        Settle();
    }
    // Declared before the views, which hold its address, so it is destroyed after them.
    CFakeFeed feed;
    CWnd host;
    std::vector<std::unique_ptr<OptionProfileView>> views;
};
} // namespace optionprofileviewtest

using namespace optionprofileviewtest;

TEST_F(OptionProfileViewTest, ANewViewHasTheDefaultCriteriaAndNoExpiration)
{
    OptionProfileView* view = MakeView(-1);
    const OptionProfileCriteria& criteria = view->GetCriteria();
    EXPECT_TRUE(criteria.expirations.empty());
    EXPECT_TRUE(criteria.calls && criteria.puts);
    EXPECT_FALSE(criteria.histogram);
    EXPECT_EQ(criteria.days, 3);
    EXPECT_EQ(criteria.strikes, 3);
    EXPECT_EQ(criteria.minimumVolume, 20);
    EXPECT_EQ(view->GetViewKind(), 21);
    // The summary panel fills what the band leaves.
    CRect panel;
    view->GetPanel().GetWindowRect(&panel);
    // The rectangle is in screen coordinates, but only its height is used, so it can be compared
    // with the band's bottom in the 700 pixel high view.
    EXPECT_EQ(panel.Height(), 700 - view->GetBandRect().bottom);
}

TEST_F(OptionProfileViewTest, TheChainBeforeTheFirstQuoteBuildsOnceThePriceArrives)
{
    OptionProfileView* view = MakeView(-1);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    // Chain and bars are in, the last price is not: the default expiration, nothing watched.
    EXPECT_EQ(view->GetCriteria().expirations, std::set<std::int32_t>{FarExpiry()});
    EXPECT_TRUE(view->GetWatchMap().empty());
    // Zero here and 1 after the price: chain and bars alone must not build the model.
    EXPECT_EQ(view->rebuildModelCount, 0);

    PushLast("XYZ", 101.5);
    ASSERT_EQ(view->GetAtTheMoney().count(FarExpiry()), 1u);
    // 101.5 lies 1.5 from 100 and 3.5 from 105, so the first strike is 100. At 104.5 further down,
    // 105 is only 0.5 away and both strikes become 105.
    EXPECT_EQ(view->GetAtTheMoney().at(FarExpiry()), std::make_pair(100.0, 105.0));
    EXPECT_EQ(view->GetWatchMap().at(FarExpiry()).size(), 12u); // 90..115, both sides
    EXPECT_EQ(view->rebuildModelCount, 1);
    // Days 3 of 15 bars: bars 14, 13 and 12; the entries start at bar 12.
    EXPECT_EQ(view->GetModel()->Days(), (std::set<std::int32_t>{BarTime(12), BarTime(13), BarTime(14)}));
    const auto entries = view->GetTradeEntries();
    ASSERT_EQ(entries.size(), 12u);
    for (const auto& [entry, handedOn] : entries)
    {
        // One entry per watched option, each reaching back to the oldest day shown: 15 bars less 3
        // days is bar 12.
        EXPECT_EQ(entry->GetKey().startTime, BarTime(12));
        EXPECT_EQ(entry->GetKey().recordMode, TIMESALES_RECORD_TRADES);
    }
    // A later quote moves the at-the-money strikes without rebuilding.
    PushLast("XYZ", 104.5);
    EXPECT_EQ(view->GetAtTheMoney().at(FarExpiry()), std::make_pair(105.0, 105.0));
    EXPECT_EQ(view->rebuildModelCount, 1);
}

TEST_F(OptionProfileViewTest, TheChainAfterTheFirstQuoteBuildsWhenItArrives)
{
    OptionProfileView* view = MakeView(-1);
    // Stays true once a forced snapshot was seen, so later signals without force cannot clear it
    // before the pump looks.
    bool firstPrice = false;
    view->spreadSnapshotSignal.connect(
        [&](CSnapshot*, bool force, const SpreadSignals::SpreadSnapshotCriteria&)
        { firstPrice = firstPrice || force; });
    // Holds the feed's answers back, so that the quote pushed below overtakes the chain. This is
    // the reverse order of the test above and must end in the same strikes, watch count and single
    // rebuild.
    feed.SetAnswerDelay(400);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    WaitStreaming("XYZ");
    CFakeFeed::Quote quote;
    quote.last = 101.5;
    feed.PushQuote("XYZ", quote);
    ASSERT_TRUE(uitest::PumpUntil([&] { return firstPrice; }));
    EXPECT_TRUE(view->GetWatchMap().empty());
    Settle();
    EXPECT_EQ(view->GetAtTheMoney().at(FarExpiry()), std::make_pair(100.0, 105.0));
    EXPECT_EQ(view->GetWatchMap().at(FarExpiry()).size(), 12u);
    EXPECT_EQ(view->rebuildModelCount, 1);
}

TEST_F(OptionProfileViewTest, TradesAreHandedOnIncrementallyAndRefedWhenTheMinimumVolumeChanges)
{
    OptionProfileView* view = MakeView(-1);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    PushLast("XYZ", 101.5);
    const std::string call = OptionSymbol(100, true, FarExpiry());
    const std::int32_t tradeDay = BarTime(14);
    int second = 0;
    // Each trade gets its own second within the same day, so all three belong to one cell in a
    // known order.
    for (const double size : {10.0, 30.0, 50.0})
        PushLast(call, 2.0 + size / 100, size, tradeDay + 3600 + second++);
    // Looks the record up anew on each call, because the samples change whenever the trades are
    // fed again.
    const auto cell = [&] { return view->GetModel()->FindRecord(FarExpiry(), true, 100.0, tradeDay); };
    EXPECT_TRUE(cell().loaded);
    std::vector<double> sizes;
    for (const OptionDaySample& sample : cell().samples)
        sizes.push_back(sample.value);
    // The default minimum volume of 20 keeps out the trade of 10.
    EXPECT_EQ(sizes, (std::vector<double>{30, 50}));

    struct Case
    {
        int minimum;
        std::vector<double> expected;
    };
    // Minimum 0 must bring back the trade of 10 that was filtered out before, so the filter may
    // not discard trades for good. Minimum 40 then leaves 50 alone.
    const Case cases[] = {{0, {10, 30, 50}}, {40, {50}}};
    const int rebuilds = view->rebuildModelCount;
    for (const Case& c : cases)
    {
        OptionProfileCriteria criteria = view->GetCriteria();
        criteria.minimumVolume = c.minimum;
        view->OnCriteria(criteria);
        sizes.clear();
        for (const OptionDaySample& sample : cell().samples)
            sizes.push_back(sample.value);
        EXPECT_EQ(sizes, c.expected) << c.minimum;
    }
    EXPECT_EQ(view->rebuildModelCount, rebuilds);

    // The histogram switch only repaints; fewer days rebuild.
    const int feeds = view->feedTradesCount;
    OptionProfileCriteria criteria = view->GetCriteria();
    criteria.histogram = true;
    view->OnCriteria(criteria);
    EXPECT_EQ(view->rebuildModelCount, rebuilds);
    EXPECT_EQ(view->feedTradesCount, feeds);
    EXPECT_TRUE(view->GetPanel().GetCriteria().histogram);
    // The histogram stays on in this copy, so days is the only change and accounts for the one
    // rebuild.
    criteria.days = 5;
    view->OnCriteria(criteria);
    EXPECT_EQ(view->rebuildModelCount, rebuilds + 1);
    EXPECT_EQ(view->GetModel()->Days().size(), 5u);
}

TEST_F(OptionProfileViewTest, ABurstOfUpdatesCostsOneMessage)
{
    OptionProfileView* view = MakeView(-1);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    // Five quotes handled by the feed before the UI thread runs: one message.
    WaitStreaming("XYZ");
    const int before = view->GetPostedCount();
    // Pushed directly, as PushLast would settle after each quote and give every one its own
    // message. Waiting for the feed does not pump, so the first message is still queued when the
    // later quotes come in.
    for (int i = 0; i < 5; ++i)
    {
        CFakeFeed::Quote quote;
        quote.last = 100 + i;
        feed.PushQuote("XYZ", quote);
    }
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(view->GetPostedCount(), before + 1);
    Settle();
    // The last of them counts: 104 takes the call strike 105 (100 lies 4 times as far).
    EXPECT_EQ(view->GetAtTheMoney().at(FarExpiry()).first, 105.0);
}

TEST_F(OptionProfileViewTest, LinksPublishOnTheChannelAndIgnoreTheirOwnAndEqualSymbols)
{
    OptionProfileView* unlinked = MakeView(-1);
    OptionProfileView* linked = MakeView(2);
    std::vector<std::string> heard;
    // The link manager is shared by the whole program and outlives this test, so the connection
    // must end with the scope, before heard is gone.
    boost::signals2::scoped_connection listener = LinkManager::GetInstance().Connect(
        2, [&](const LinkPayload& payload) { heard.push_back(payload.GetText()); });
    linked->SetSymbolText("  xyz ");
    // Blanks are trimmed but the case is kept, unlike dropped text, which is turned to upper case.
    EXPECT_EQ(linked->GetSymbol(), "xyz");
    EXPECT_EQ(heard, std::vector<std::string>{"xyz"});
    // A view on channel -1 publishes nothing, so the listener still has one entry.
    unlinked->SetSymbolText("XYZ");
    EXPECT_EQ(heard.size(), 1u);
    // A payload equal to the symbol changes nothing and is answered with the view kind.
    const int rebuilds = linked->rebuildModelCount;
    EXPECT_EQ(linked->OnLinkPayload(LinkPayload("xyz")), 21);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(linked->rebuildModelCount, rebuilds);
    LinkManager::GetInstance().PublishText(2, "ABC");
    EXPECT_EQ(linked->GetSymbol(), "ABC");
}

// A symbol sent on a channel the view does not follow leaves its symbol, its data and its
// subscriptions as they were: nothing of the other symbol is loaded under the old title.
TEST_F(OptionProfileViewTest, ASymbolOnAnotherChannelChangesNothing)
{
    OptionProfileView* view = MakeView(2);
    // This call is taken although the view is on channel 2. The later one, with channel 3 and a
    // last argument of 0, is not.
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    PushLast("XYZ", 102);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->GetWatchMap().empty(); }));
    ASSERT_FALSE(view->GetModel()->Days().empty());
    const auto atTheMoney = view->GetAtTheMoney();

    view->SetSymbol("ABC", 3, 0, 0, 0);
    Settle();
    EXPECT_EQ(view->GetSymbol(), "XYZ");
    EXPECT_FALSE(view->GetModel()->Days().empty()) << "XYZ's profile was dropped";
    EXPECT_EQ(view->GetAtTheMoney(), atTheMoney);
    // At 102 the first strike was 100. At 107 it is 105, 2 away against 3 for 110, so the change
    // can only come from this new quote.
    PushLast("XYZ", 107);
    EXPECT_TRUE(uitest::PumpUntil([&] { return view->GetAtTheMoney().at(FarExpiry()).first == 105.0; }))
        << "XYZ's quotes still reach the view";
}

TEST_F(OptionProfileViewTest, ADroppedTextLoadsItsFirstFieldUpperCased)
{
    OptionProfileView* view = MakeView(-1);
    // Only the part before the tab is the symbol.
    view->OnDropText("xyz\tfrom a list");
    EXPECT_EQ(view->GetSymbol(), "XYZ");
    std::string title;
    view->GetWindowText(title);
    EXPECT_EQ(title, "Option Profile: XYZ");
}

TEST_F(OptionProfileViewTest, APageRestoresSymbolAndChannelButNotTheCriteria)
{
    OptionProfileView* view = MakeView(3);
    view->SetSymbol("XYZ", 3, 0, 0, 1);
    OptionProfileCriteria criteria = view->GetCriteria();
    // Both values differ from the defaults of 3 days and no histogram, so criteria that reached
    // the page would show in the loaded view.
    criteria.days = 6;
    criteria.histogram = true;
    view->OnCriteria(criteria);
    flexi_test::TempFolder folder;
    const std::string path = folder.File("profile.kvp");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    // Starts unlinked, so channel 3 below can only come from the page.
    OptionProfileView* loaded = MakeView(-1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        loaded->LoadSettings(store, 1);
    }
    EXPECT_EQ(loaded->GetSymbol(), "XYZ");
    EXPECT_EQ(loaded->GetLinkChannel(), 3);
    EXPECT_EQ(loaded->GetCriteria().days, 3);
    EXPECT_FALSE(loaded->GetCriteria().histogram);
    // Lets the requests started by the loaded symbol finish before TearDown destroys the views.
    Settle();
}
