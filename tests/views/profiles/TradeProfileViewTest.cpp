/*
 * Drives a TradeProfileView on hidden windows against a fake feed that serves one option chain and
 * fifteen daily bars for XYZ. A symbol reaches the view by a direct call, as dropped text or over
 * a link channel, while prices and trades arrive as quotes pushed through the feed. Settle then
 * gives the feed and the message queue time to finish before a test reads back criteria, models,
 * buckets and trade entries. PushLast first waits until the symbol is streaming, so a view must
 * already have been given a symbol that leads to that subscription.
 */
#include "views/profiles/TradeProfileView.h"

#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tradeprofileviewtest
{
constexpr std::int32_t kFirstBar = 1700006400; // a whole day in seconds
constexpr int kBars = 15;

// Bars follow each other day by day without weekend gaps. The last of the 15 is BarTime(14) =
// 1700006400 + 14 * 86400 = 1701216000.
std::int32_t BarTime(int i)
{
    return kFirstBar + i * 86400;
}
// Expiries count from today, while the bars keep fixed dates. This one, 5 days out, gives the
// chain an expiry that the view has to pass over for the one 40 days out.
std::int32_t NearExpiry()
{
    return TodayLocal() + 5 * 86400;
}
std::int32_t FarExpiry()
{
    return TodayLocal() + 40 * 86400;
}

// The strike is cut to a whole number, so two strikes that differ only after the decimal point
// would share a symbol. The chain's steps of 5 keep the names unique.
std::string ContractSymbol(double strike, bool isCall, std::int32_t expiry)
{
    return "XYZ " + std::to_string(expiry) + (isCall ? " C" : " P") +
           std::to_string(static_cast<int>(strike));
}

std::vector<CFakeFeed::ChainOption> TradeChain()
{
    std::vector<CFakeFeed::ChainOption> chain;
    // Two expiries, six strikes from 90 to 115 and both sides make 24 contracts. Steps of 5 are
    // exact in a double, so the loop does reach 115.
    for (const std::int32_t expiry : {NearExpiry(), FarExpiry()})
        for (double strike = 90; strike <= 115; strike += 5)
            for (const bool isCall : {true, false})
                chain.push_back(
                    {COption(ContractSymbol(strike, isCall, expiry), "XYZ", strike, expiry), isCall});
    return chain;
}

std::vector<CFakeFeed::Bar> TradeDailyBars()
{
    std::vector<CFakeFeed::Bar> bars;
    for (int i = 0; i < kBars; ++i)
    {
        CFakeFeed::Bar bar;
        bar.time = BarTime(i);
        // The bars are flat because the tests use their dates to find the profile's days; the
        // price that picks a strike comes from a pushed quote.
        bar.open = bar.high = bar.low = bar.close = 100;
        bar.volume = 1000;
        bars.push_back(bar);
    }
    return bars;
}

class TradeProfileViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        feed.SetOptionChain("XYZ", TradeChain());
        feed.SetHistory("XYZ", TradeDailyBars());
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 1000, 700), nullptr, 0));
    }
    // The views' windows go before the host, their parent, and a view whose window is already gone
    // is skipped. The last wait lets the feed finish its outstanding work before the fixture
    // destroys it.
    void TearDown() override
    {
        for (auto& view : views)
            if (view->GetSafeHwnd())
                view->DestroyWindow();
        views.clear();
        host.DestroyWindow();
        ASSERT_TRUE(feed.WaitIdle());
    }
    // The fixture owns the view; the returned pointer stays valid when the vector grows, because
    // only the unique_ptr moves. EXPECT is used since ASSERT cannot return from a function with a
    // result. The child id is taken after the push, so ids start at 0xE901 and differ for each
    // view.
    TradeProfileView* MakeView(int channel)
    {
        views.push_back(std::make_unique<TradeProfileView>(channel, &feed));
        TradeProfileView* view = views.back().get();
        EXPECT_TRUE(view->Create(nullptr, "Trade Profile", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700),
                                 &host, 0xE900 + static_cast<UINT>(views.size())));
        return view;
    }
    // Two rounds are needed: messages handled in the first pump can ask the feed for more, and the
    // answers to that need a second wait and pump.
    void Settle()
    {
        ASSERT_TRUE(feed.WaitIdle());
        uitest::Pump(20);
        ASSERT_TRUE(feed.WaitIdle());
        uitest::Pump(20);
    }
    // Pumps messages while it waits, since the view's subscription may itself depend on a message
    // still in the queue.
    void WaitStreaming(const std::string& symbol)
    {
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(symbol) != 0; }));
    }
    // With the default size and time the quote carries a price only. Tests that want a trade in
    // the model pass both, with a time inside the day they check.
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
    // SetCheck sends no notification, so both buttons are set by hand and the click is then sent
    // as the WM_COMMAND a real one would cause.
    void ShowStockTab(TradeProfileView* view)
    {
        view->GetStockButton().SetCheck(BST_CHECKED);
        view->GetOptionButton().SetCheck(BST_UNCHECKED);
        view->SendMessage(WM_COMMAND, MAKEWPARAM(TradeProfileView::kStockButtonId, BN_CLICKED),
                          reinterpret_cast<LPARAM>(view->GetStockButton().GetSafeHwnd()));
    }
    // Declared first and so destroyed last, because the views keep a pointer to it.
    CFakeFeed feed;
    CWnd host;
    std::vector<std::unique_ptr<TradeProfileView>> views;
};

TEST_F(TradeProfileViewTest, ANewViewShowsTheOptionTabWithDefaultCriteria)
{
    TradeProfileView* view = MakeView(-1);
    EXPECT_TRUE(view->IsOptionTab());
    EXPECT_EQ(view->GetOptionCriteria().days, 3);
    EXPECT_EQ(view->GetOptionCriteria().largeTradeVolume, 20);
    EXPECT_EQ(view->GetStockCriteria().days, 1);
    EXPECT_EQ(view->GetStockCriteria().largeTradeVolume, 10000);
    EXPECT_EQ(view->GetViewKind(), 23);
    EXPECT_EQ(view->GetLinkChannel(), -1);
    EXPECT_EQ(view->GetOptionCriteriaPanel().GetRequiredWidth(), 723);
    EXPECT_EQ(view->GetStockCriteriaPanel().GetRequiredWidth(), 378);
    // The style bit is tested because IsWindowVisible would be false for both panels under a
    // hidden host.
    EXPECT_FALSE(view->GetStockPanel().GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(view->GetOptionPanel().GetStyle() & WS_VISIBLE);
}

TEST_F(TradeProfileViewTest, TheOptionTabProfilesTheNearestCallAfterElevenDays)
{
    TradeProfileView* view = MakeView(-1);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    // The expiry is known from the chain alone. The strike stays 0 and nothing is subscribed for
    // trades until a price for XYZ arrives.
    EXPECT_EQ(view->GetOptionCriteria().expiration, FarExpiry());
    EXPECT_EQ(view->GetOptionCriteria().strike, 0.0);
    EXPECT_TRUE(view->GetTradeEntries().empty());

    // 101.5 lies 1.5 from strike 100 and 3.5 from 105, so the 100 call is chosen.
    PushLast("XYZ", 101.5);
    EXPECT_EQ(view->GetOptionCriteria().strike, 100.0);
    EXPECT_TRUE(view->GetOptionCriteria().isCall);
    ASSERT_EQ(view->GetOptionSet().at(FarExpiry()).size(), 1u);
    const auto entries = view->GetTradeEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first->GetKey().symbol, ContractSymbol(100, true, FarExpiry()));
    // The default of 3 days counts back from the last bar: 14, 13, 12. The subscription starts at
    // the oldest of them.
    EXPECT_EQ(entries.begin()->first->GetKey().startTime, BarTime(12));
    EXPECT_EQ(view->GetOptionModel()->GetDays(),
              (std::set<std::int32_t>{BarTime(12), BarTime(13), BarTime(14)}));

    const std::string call = ContractSymbol(100, true, FarExpiry());
    PushLast(call, 2.0, 30, BarTime(14) + 3600);
    PushLast(call, 2.1, 5, BarTime(14) + 3601);
    const auto trades = view->GetOptionModel()->GetTradesOfDay(BarTime(14));
    ASSERT_EQ(trades.size(), 2u);
    // With the default threshold of 20 the trade of 30 contracts counts as large and the one of 5
    // as small.
    const DayTradeVolumes& bucket = view->GetOptionPanel().GetBuckets().at(BarTime(14));
    EXPECT_EQ(bucket.large[0], 30);
    EXPECT_EQ(bucket.small[0], 5);
    std::string title;
    view->GetWindowText(title);
    EXPECT_EQ(title, "Trade Profile: XYZ");
}

TEST_F(TradeProfileViewTest, TheStockTabTakesTradesIncrementallyAndResubscribesOnlyForDays)
{
    TradeProfileView* view = MakeView(-1);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    PushLast("XYZ", 101.5);
    ShowStockTab(view);
    EXPECT_FALSE(view->IsOptionTab());
    EXPECT_TRUE(view->GetStockPanel().GetStyle() & WS_VISIBLE);
    // Days 1: the last bar's day, the entry from that bar.
    EXPECT_EQ(view->GetStockModel()->GetDays(), std::set<std::int32_t>{BarTime(14)});
    auto entries = view->GetTradeEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first->GetKey().symbol, "XYZ");
    EXPECT_EQ(entries.begin()->first->GetKey().startTime, BarTime(14));

    // Against the default threshold of 10000 only the 20000 trade is large. The bucket still
    // totals both, 20300, while the panel shows one trade.
    PushLast("XYZ", 101.6, 20000, BarTime(14) + 600);
    PushLast("XYZ", 101.7, 300, BarTime(14) + 601);
    EXPECT_EQ(view->GetStockModel()->GetTradesOfDay(BarTime(14)).size(), 2u);
    EXPECT_EQ(view->GetStockPanel().GetBuckets().at(BarTime(14)).Total(), 20300);
    EXPECT_EQ(view->GetStockPanel().ShownTradeCount(), 1);

    // The threshold alone rebuilds the buckets without a new subscription.
    const int subscriptions = view->subscribeCount;
    TradeProfileStockCriteria criteria = view->GetStockCriteria();
    // Both trades, 20000 and 300, now reach the threshold, so the large total becomes the full
    // 20300.
    criteria.largeTradeVolume = 100;
    view->OnStockCriteria(criteria);
    EXPECT_EQ(view->subscribeCount, subscriptions);
    EXPECT_EQ(view->GetStockPanel().GetBuckets().at(BarTime(14)).LargeTotal(), 20300);
    // Days subscribe again and refill the model; the buckets hold the new window only.
    criteria.days = 2;
    view->OnStockCriteria(criteria);
    EXPECT_EQ(view->subscribeCount, subscriptions + 1);
    EXPECT_EQ(view->GetStockModel()->GetDays(), (std::set<std::int32_t>{BarTime(13), BarTime(14)}));
    EXPECT_EQ(view->GetStockPanel().GetBuckets().size(), 2u);
    entries = view->GetTradeEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first->GetKey().startTime, BarTime(13));
    // Days beyond the bars: no entry and no days.
    criteria.days = 40;
    view->OnStockCriteria(criteria);
    EXPECT_TRUE(view->GetTradeEntries().empty());
    EXPECT_TRUE(view->GetStockModel()->GetDays().empty());
    EXPECT_TRUE(view->GetStockPanel().GetBuckets().empty());
}

TEST_F(TradeProfileViewTest, ABurstOfUpdatesCostsOneMessage)
{
    TradeProfileView* view = MakeView(-1);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    WaitStreaming("XYZ");
    const int before = view->GetPostedCount();
    // Nothing is pumped between the pushes, so the message posted for the first quote is still
    // queued when the other four arrive and they need none of their own.
    for (int i = 0; i < 5; ++i)
    {
        CFakeFeed::Quote quote;
        quote.last = 100 + i;
        feed.PushQuote("XYZ", quote);
    }
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(view->GetPostedCount(), before + 1);
    Settle();
}

TEST_F(TradeProfileViewTest, ADroppedSymbolStartsWithoutTheOldContract)
{
    TradeProfileView* view = MakeView(-1);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    PushLast("XYZ", 101.5);
    // Without a chosen contract the zeros checked below would prove nothing.
    ASSERT_NE(view->GetOptionCriteria().strike, 0.0);
    // Only the text before the tab is taken, in upper case.
    view->OnDropText("abc\tfrom a list");
    EXPECT_EQ(view->GetSymbol(), "ABC");
    EXPECT_EQ(view->GetOptionCriteria().expiration, 0);
    EXPECT_EQ(view->GetOptionCriteria().strike, 0.0);
    Settle();
}

// A symbol sent on a channel the view does not follow leaves its symbol, its contract and its
// subscriptions as they were.
TEST_F(TradeProfileViewTest, ASymbolOnAnotherChannelChangesNothing)
{
    TradeProfileView* view = MakeView(2);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    Settle();
    PushLast("XYZ", 101.5);
    const double strike = view->GetOptionCriteria().strike;
    ASSERT_NE(strike, 0.0);
    view->SetSymbol("ABC", 3, 0, 0, 0);
    Settle();
    EXPECT_EQ(view->GetSymbol(), "XYZ");
    EXPECT_EQ(view->GetOptionCriteria().strike, strike);
    EXPECT_EQ(feed.GetStreamingSymbols().count("XYZ"), 1u) << "XYZ's quote was given up";
    EXPECT_EQ(feed.GetStreamingSymbols().count("ABC"), 0u);
}

TEST_F(TradeProfileViewTest, LinksPublishAndIgnoreTheirOwnAndEqualSymbols)
{
    TradeProfileView* linked = MakeView(2);
    std::vector<std::string> heard;
    // LinkManager is shared by the whole process, and the callback writes to a local vector. The
    // scoped connection is declared after that vector, so it disconnects before the vector is
    // gone.
    boost::signals2::scoped_connection listener = LinkManager::GetInstance().Connect(
        2, [&](const LinkPayload& payload) { heard.push_back(payload.GetText()); });
    linked->SetSymbolText("  XYZ ");
    EXPECT_EQ(linked->GetSymbol(), "XYZ");
    EXPECT_EQ(heard, std::vector<std::string>{"XYZ"});
    // An equal symbol is answered with 23, the view's own kind, but is not published again, so
    // heard keeps its single entry.
    EXPECT_EQ(linked->OnLinkPayload(LinkPayload("XYZ")), 23);
    EXPECT_EQ(heard.size(), 1u);
    LinkManager::GetInstance().PublishText(2, "ABC");
    EXPECT_EQ(linked->GetSymbol(), "ABC");
    Settle();
}

TEST_F(TradeProfileViewTest, APageRestoresSymbolAndChannelButNotTabOrCriteria)
{
    TradeProfileView* view = MakeView(3);
    view->SetSymbol("XYZ", 3, 0, 0, 1);
    Settle();
    ShowStockTab(view);
    TradeProfileStockCriteria criteria = view->GetStockCriteria();
    // Tab and days are moved off their defaults first; otherwise a page that restored them would
    // look the same as one that did not.
    criteria.days = 5;
    view->OnStockCriteria(criteria);
    flexi_test::TempFolder folder;
    const std::string path = folder.File("trades.kvp");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    // Created on channel -1, so the 3 found after loading can only come from the page.
    TradeProfileView* loaded = MakeView(-1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        loaded->LoadSettings(store, 1);
    }
    EXPECT_EQ(loaded->GetSymbol(), "XYZ");
    EXPECT_EQ(loaded->GetOwnLinkChannel(), 3);
    EXPECT_TRUE(loaded->IsOptionTab());
    EXPECT_EQ(loaded->GetStockCriteria().days, 1);
    Settle();
}
} // namespace tradeprofileviewtest
