// The projection view on the fake feed with a scripted volatility header:
// legs resolved once the chain and the first quote are in, whichever comes
// second; which spread changes count as structural; one quote per option key;
// the header's retries; the spread panel's layout and the painted view.
#include "views/projection/ProjectionView.h"
#include "dataservice/lookback/WorkerThread.h"

#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/window/Application.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/projection/ProjectionTestSupport.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace projview_test
{
// Whether a thread of this process sleeps (on a lock, here): its state in /proc.
bool ThreadIsWaiting(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t name = text.rfind(')');
    return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

// Holds an option list's lock on a thread of its own, as the feed does while it writes the
// list, until told to let go. The UI thread must not hold it itself: it calls into the feed,
// whose registry comes before any list.
class ListHolder
{
public:
    explicit ListHolder(COptionList& list)
        : m_thread(
              [this, &list]
              {
                  list.Lock();
                  std::unique_lock lock(m_mutex);
                  m_held = true;
                  m_changed.notify_all();
                  m_changed.wait(lock, [this] { return m_release; });
                  list.Unlock();
              })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~ListHolder()
    {
        Release();
        m_thread.join();
        if (m_watcher.joinable())
            m_watcher.join();
    }
    ListHolder(const ListHolder&) = delete;
    ListHolder& operator=(const ListHolder&) = delete;

    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
    }
    // Lets go once `thread` sleeps (waiting for this list, as a rule), or after ten seconds.
    void ReleaseOnceWaiting(pid_t thread)
    {
        m_watcher = std::thread(
            [this, thread]
            {
                for (int i = 0; i < 10000 && !ThreadIsWaiting(thread); ++i)
                {
                    std::unique_lock lock(m_mutex);
                    if (m_changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_release; }))
                        return;
                }
                Release();
            });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_release = false;
    std::thread m_thread;
    std::thread m_watcher;
};

class ProjectionViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        expiry = TodayLocal() + 30 * 86400;
        for (int strike = 90; strike <= 110; strike += 5)
            for (const bool call : {true, false})
                chain.push_back(
                    {COption("XYZ " + std::to_string(strike) + (call ? "C" : "P"), "XYZ", strike, expiry),
                     call});
        feed.SetHistory("XYZ", projtest::Rising(40));
        ProjectionView::Services services;
        services.feed = &feed;
        services.headerLoader = [this](const SymbolHeaderRequest& request,
                                       HistoricalVolatilityLoader::Completion done,
                                       HistoricalVolatilityLoader::MessageFunction failed)
        {
            ++headerRequests;
            lastHeaderRequest = request;
            asked.push_back({request.symbol, failed});
            lastFailure = std::move(failed);
            lastCompletion = std::move(done);
            return std::shared_ptr<void>();
        };
        services.userName = [] { return std::string(kUserName); };
        view = std::make_unique<ProjectionView>(-1, services);
        ASSERT_TRUE(view->CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 900, 800), nullptr, 0));
        connections.emplace_back(view->spreadSignal.connect(
            [this](const OptionSpreadData& data, bool structure)
            {
                if (!data.spread.legs.empty())
                    spreads.push_back({data, structure});
            }));
    }
    void TearDown() override
    {
        connections.clear();
        view->DestroyWindow();
        view.reset();
        feed.WaitIdle();
        // Volatility downloads run on their own threads: none may outlive the test.
        EXPECT_TRUE(WorkerThread::WaitForAll(30000));
    }
    void PushLast(double last)
    {
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }));
        CFakeFeed::Quote quote;
        quote.last = last;
        feed.PushQuote("XYZ", quote);
    }
    OptionSpread::Leg Leg(double strike, int quantity)
    {
        OptionSpread::Leg leg;
        leg.symbol = "XYZ " + std::to_string(static_cast<int>(strike)) + "C";
        leg.isCall = true;
        leg.strike = strike;
        leg.expiration = expiry;
        leg.quantity = quantity;
        return leg;
    }

    struct Sent
    {
        OptionSpreadData data;
        bool structure;
    };
    static constexpr const char* kUserName = "header-user";
    projtest::ClosedCivClient civClient;
    projtest::FakeLegIVService legIVService;
    projtest::ProjectionFeed feed;
    std::vector<CFakeFeed::ChainOption> chain;
    std::int32_t expiry = 0;
    int headerRequests = 0;
    SymbolHeaderRequest lastHeaderRequest;
    struct Asked
    {
        std::string symbol;
        HistoricalVolatilityLoader::MessageFunction failed;
    };
    std::vector<Asked> asked;
    int AskedFor(const std::string& symbol) const
    {
        return static_cast<int>(
            std::count_if(asked.begin(), asked.end(), [&](const Asked& a) { return a.symbol == symbol; }));
    }
    HistoricalVolatilityLoader::MessageFunction lastFailure;
    HistoricalVolatilityLoader::Completion lastCompletion;
    std::unique_ptr<ProjectionView> view;
    std::vector<Sent> spreads;
    std::vector<boost::signals2::scoped_connection> connections;
};
} // namespace projview_test

using projview_test::ProjectionViewTest;

TEST_F(ProjectionViewTest, TheChainBeforeTheFirstQuoteResolvesTheLegsOnceTheQuoteArrives)
{
    feed.SetOptionChain("XYZ", chain);
    bool listed = false;
    connections.emplace_back(
        view->optionListSignal.connect([&](COptionList* list) { listed = list != nullptr; }));
    view->ChangeSymbol("XYZ");
    ASSERT_TRUE(uitest::PumpUntil([&] { return listed; }));
    EXPECT_TRUE(spreads.empty());
    EXPECT_EQ(view->GetLastPrice(), -1.0);

    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !spreads.empty(); }));
    uitest::Pump(50);
    ASSERT_EQ(spreads.size(), 1u);
    EXPECT_EQ(spreads.front().data.spread.strategyType, strategy_type::LongCall);
    EXPECT_FALSE(view->IsSpreadWanted());
}

// The symbol's first update carries no trade (a bid alone), the chain comes next, and the last
// price after it: the default spread waits for a price, not for the first update.
TEST_F(ProjectionViewTest, AFirstUpdateWithoutAPriceLeavesTheSpreadToThePriceThatFollows)
{
    feed.SetOptionChain("XYZ", chain);
    bool listed = false;
    connections.emplace_back(
        view->optionListSignal.connect([&](COptionList* list) { listed = list != nullptr; }));
    view->ChangeSymbol("XYZ");
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }));
    CFakeFeed::Quote bidOnly;
    bidOnly.bid = 100.5;
    feed.PushQuote("XYZ", bidOnly);
    ASSERT_TRUE(uitest::PumpUntil([&] { return listed; }));
    uitest::Pump(50);
    EXPECT_TRUE(spreads.empty());

    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !spreads.empty(); }));
    EXPECT_EQ(spreads.front().data.spread.strategyType, strategy_type::LongCall);
    EXPECT_FALSE(view->IsSpreadWanted());
}

// The header and the chart's leg histories go to the data service the view was given, under
// that service's user: none reaches the program's own client.
TEST_F(ProjectionViewTest, TheHeaderAndTheLegHistoriesAskTheGivenDataServiceUnderItsUser)
{
    feed.SetOptionChain("XYZ", chain);
    view->ChangeSymbol("XYZ");
    ASSERT_EQ(headerRequests, 1);
    EXPECT_EQ(lastHeaderRequest.symbol, "XYZ");
    EXPECT_EQ(lastHeaderRequest.sessionToken, kUserName);

    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !legIVService.started.empty(); }));
    for (const projtest::FakeLegIVService::Started& started : legIVService.started)
    {
        EXPECT_EQ(started.request.sessionToken, legIVService.userName);
        EXPECT_FALSE(started.request.optionSymbols.empty());
    }
}

TEST_F(ProjectionViewTest, TheChainAfterTheFirstQuoteResolvesTheLegsWhenItLoads)
{
    view->ChangeSymbol("XYZ");
    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetLastPrice() == 101.0; }));
    EXPECT_TRUE(spreads.empty());
    // The chain comes later: a new symbol asks for it again.
    feed.SetOptionChain("XYZ", chain);
    view->ChangeSymbol("ABC");
    view->ChangeSymbol("XYZ");
    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !spreads.empty(); }));
    EXPECT_EQ(view->GetLegHandles().size(), 1u);
}

TEST_F(ProjectionViewTest, OnlyALegIdentityChangeIsStructuralAndOneOptionKeepsOneQuote)
{
    view->ChangeSymbol("XYZ");
    OptionSpreadData base = view->GetSpread();
    base.spread.legs = {Leg(100, 1)};
    view->ApplySpread(base);

    struct Case
    {
        const char* name;
        std::vector<OptionSpread::Leg> legs;
        bool structure;
    };
    const Case cases[] = {
        {"same legs", {Leg(100, 1)}, false},
        {"quantity", {Leg(100, 3)}, false},
        {"strike", {Leg(105, 3)}, true},
        {"leg count", {Leg(105, 3), Leg(110, -1)}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OptionSpreadData next = view->GetSpread();
        next.spread.legs = c.legs;
        spreads.clear();
        view->ApplySpread(next);
        ASSERT_EQ(spreads.size(), 1u);
        EXPECT_EQ(spreads.front().structure, c.structure);
    }

    OptionSpreadData same = view->GetSpread();
    same.spread.legs = {Leg(100, 1), Leg(100, -1)};
    view->ApplySpread(same);
    EXPECT_EQ(view->GetLegHandles().size(), 1u);
}

// The symbol loaded again (a link naming it once more) gives the extra quote handle back,
// outside the view's lock, and keeps the quote it has.
TEST_F(ProjectionViewTest, TheSameSymbolLoadedAgainKeepsItsQuote)
{
    view->ChangeSymbol("XYZ");
    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetLastPrice() == 101.0; }));
    const int records = feed.GetQuoteRecordCount();
    view->SetSymbol("XYZ", -1, 0, 0, 1);
    EXPECT_EQ(view->GetSymbol(), "XYZ");
    EXPECT_EQ(feed.GetQuoteRecordCount(), records);
    PushLast(102);
    EXPECT_TRUE(uitest::PumpUntil([&] { return view->GetLastPrice() == 102.0; }));
}

TEST_F(ProjectionViewTest, ASpreadForAnotherSymbolIsIgnored)
{
    view->ChangeSymbol("XYZ");
    OptionSpread other;
    other.legs = {Leg(100, 1)};
    view->SetSpread("ABC", other);
    EXPECT_TRUE(view->GetSpread().spread.legs.empty());
    EXPECT_TRUE(view->IsSpreadWanted());
    view->SetSpread("XYZ", other);
    EXPECT_EQ(view->GetSpread().spread.legs.size(), 1u);
    EXPECT_FALSE(view->IsSpreadWanted());
}

TEST_F(ProjectionViewTest, AFailedHeaderIsRetriedThreeTimesAndASuccessResetsTheCount)
{
    view->ChangeSymbol("XYZ");
    ASSERT_EQ(headerRequests, 1);
    for (int failure = 1; failure <= 4; ++failure)
    {
        ASSERT_TRUE(lastFailure);
        lastFailure("failed");
        ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetPending() == 0; }));
        uitest::Pump(20);
        EXPECT_EQ(headerRequests, std::min(failure, 3) + 1) << failure;
    }
    EXPECT_EQ(view->GetHeaderRetries(), 3);

    view->ChangeSymbol("ABC");
    SymbolHeaderRequest request;
    request.symbol = "ABC";
    request.sessionToken = kUserName;
    SymbolHeaderResponse response;
    response.symbol = "ABC";
    response.hv45 = 31.0;
    bool heard = false;
    connections.emplace_back(view->volatilityHeaderSignal.connect([&](const SymbolHeaderResponse& record)
                                                                  { heard = heard || record.hv45 == 31.0; }));
    ASSERT_TRUE(lastCompletion);
    lastCompletion(request, response);
    ASSERT_TRUE(uitest::PumpUntil([&] { return heard; }));
    EXPECT_EQ(view->GetHeaderRetries(), 0);
}

TEST_F(ProjectionViewTest, ASymbolChangeTakesNeitherTheOldHeaderFailureNorItsSpentRetries)
{
    // Fails the latest request for `symbol` and lets the view handle it.
    const auto fail = [&](const std::string& symbol)
    {
        for (auto it = asked.rbegin(); it != asked.rend(); ++it)
            if (it->symbol == symbol)
            {
                it->failed("failed");
                break;
            }
        ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetPending() == 0; }));
        uitest::Pump(20);
    };
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        asked.clear();
        view->ChangeSymbol("XYZ");
        // XYZ spends every retry; its last request is still out when the user moves on.
        for (int failure = 0; failure < 3; ++failure)
            fail("XYZ");
        ASSERT_EQ(AskedFor("XYZ"), 4);
        ASSERT_EQ(view->GetHeaderRetries(), 3);
    };
    scenario.change = [&] { view->ChangeSymbol("ABC"); };
    scenario.steps = {
        {"old request fails", [&] { fail("XYZ"); }},
        {"new request fails", [&] { fail("ABC"); }},
    };
    scenario.ready = [&] { return AskedFor("ABC") >= 2; };
    scenario.check = [&]
    {
        EXPECT_EQ(AskedFor("ABC"), 2) << "only ABC's own failure asks again";
        EXPECT_EQ(view->GetHeaderRetries(), 1);
    };
    scenario.timeoutMs = 3000;
    uitest::RunSymbolChangeInEveryOrder(scenario);
}

TEST_F(ProjectionViewTest, TheOldChainLoadingWhileTheSymbolChangesBuildsNoLegsForTheNewSymbol)
{
    feed.SetOptionChain("XYZ", chain);
    bool listed = false;
    connections.emplace_back(
        view->optionListSignal.connect([&](COptionList* list) { listed = list != nullptr; }));
    view->ChangeSymbol("XYZ");
    ASSERT_TRUE(uitest::PumpUntil([&] { return listed; }));
    // The chart's loaded bars are bound on the UI thread, where its envelope study takes
    // this list's lock: that must be over before the list is held below, or the pump that
    // waits for the notification would wait for the list itself, which is let go only after.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->GetChartPane().IsWaitingForData(); }));
    // XYZ's list tells its subscribers again just as the user moves on to ABC: the
    // notification has taken its first look while XYZ was still the symbol and waits to copy
    // the list, which the feed holds. The change gives the chart's hold on that list back, so
    // the feed lets go once the UI thread waits for it; from then the copy, the view's reset
    // and the view's taking of ABC's list may come in any order, and none may build legs.
    COptionList* old = feed.GetOptionList("XYZ");
    ASSERT_NE(old, nullptr);
    projview_test::ListHolder holder(*old);
    std::atomic<pid_t> notifier{0};
    std::thread late(
        [&]
        {
            notifier = static_cast<pid_t>(syscall(SYS_gettid));
            ProjectionView::OnOptionList(CON_LOADED, old, reinterpret_cast<FeedUserWord>(view.get()));
        });
    // Waiting for the list's lock, in the copy.
    const bool waiting =
        uitest::PumpUntil([&] { return notifier != 0 && projview_test::ThreadIsWaiting(notifier); });
    int told = 0;
    connections.emplace_back(view->symbolSignal.connect(
        [&](std::string& symbol)
        {
            if (symbol != "ABC")
                return;
            holder.Release();
            late.join();
            ++told;
        }));
    holder.ReleaseOnceWaiting(static_cast<pid_t>(syscall(SYS_gettid)));
    view->ChangeSymbol("ABC");
    if (late.joinable())
    {
        holder.Release();
        late.join();
    }
    ASSERT_TRUE(waiting);
    ASSERT_EQ(told, 1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("ABC") != 0; }));
    CFakeFeed::Quote quote;
    quote.last = 100;
    feed.PushQuote("ABC", quote);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetLastPrice() == 100.0; }));
    uitest::Pump(50);
    EXPECT_TRUE(spreads.empty()) << "legs from XYZ's chain for ABC: "
                                 << spreads.front().data.spread.legs[0].symbol;
    EXPECT_TRUE(view->GetLegHandles().empty());
}

TEST_F(ProjectionViewTest, CollapsingPutsTheChartUnderTheButtonAndThePaintShowsTheSeparator)
{
    view->ChangeSymbol("XYZ");
    const CRect expanded = view->GetChartPaneRect();
    view->SendMessage(WM_COMMAND, ProjectionView::kCollapseButtonId);
    EXPECT_FALSE(view->IsExpanded());
    const CRect collapsed = view->GetChartPaneRect();
    EXPECT_LT(collapsed.top, expanded.top);
    EXPECT_EQ(collapsed.bottom, 800);

    view->SendMessage(WM_COMMAND, ProjectionView::kCollapseButtonId);
    EXPECT_EQ(view->GetChartPaneRect(), expanded);
    CRect table;
    view->GetSpreadTable().GetWindowRect(&table);
    view->ScreenToClient(&table);
    EXPECT_EQ(expanded.top, table.bottom + 12);
    const uitest::WindowImage image = uitest::PrintWindowToImage(view.get());
    EXPECT_EQ(image.Pixel(table.left + 20, table.bottom + 4), GetColorScheme().line);
    EXPECT_EQ(image.Pixel(table.left + 20, table.bottom + 9), GetColorScheme().band0);
}

// Each busy reason pauses its own windows and nothing else; not busy enables them again.
TEST_F(ProjectionViewTest, EachBusyReasonDisablesItsWindowsUntilTheWorkIsDone)
{
    CWnd* table = &view->GetSpreadTable();
    CWnd* header = view->GetHeader();
    CWnd* collapse = view->GetDlgItem(ProjectionView::kCollapseButtonId);
    ASSERT_NE(header, nullptr);
    ASSERT_NE(collapse, nullptr);
    struct Case
    {
        int reason;
        bool table, header, collapse; // enabled while busy
    };
    const Case cases[] = {
        {ProjectionView::editsSpreadTable, false, true, true},
        {ProjectionView::editsHeader, true, false, false},
        {2, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_TRUE(view->OnHeaderBusy(true, c.reason));
        EXPECT_EQ(table->IsWindowEnabled() != FALSE, c.table);
        EXPECT_EQ(header->IsWindowEnabled() != FALSE, c.header);
        EXPECT_EQ(collapse->IsWindowEnabled() != FALSE, c.collapse);
        EXPECT_TRUE(view->OnHeaderBusy(false, c.reason));
        EXPECT_TRUE(table->IsWindowEnabled() && header->IsWindowEnabled() && collapse->IsWindowEnabled());
    }
}
