// A trading day in the running program, on a real X server: the program with a chart, an
// option chain, the account view and a quote sheet open against the fake peers, whose broker
// lets an access token live only a little longer than the program's refresh margin, so that the
// session crosses a token refresh every few seconds; orders are placed and filled as the market
// moves, and the process's resident memory is sampled each minute.
//
// The test command runs it for two minutes. KV_SOAK_MINUTES=<n> runs it for n minutes with
// tokens of 90 seconds, as a release's long run does (60 for an hour), and reports the memory's
// slope after the first ten minutes.

#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/ViewKinds.h"
#include "broker/TavroFeed.h"
#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/util/NumberText.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/HandlerExceptions.h"
#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeMarket.h"
#include "tests/peers/TestHttpServer.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"
#include "trading/OrderTicketData.h"
#include "trading/account/AccountView.h"
#include "trading/account/BalancesTable.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace soak
{
constexpr int kScreenWidth = 1920; // the walkthrough's: one X server serves the process
constexpr int kScreenHeight = 1080;
constexpr int kWaitMs = 30000;

std::atomic<int> handlerExceptions{0};
void CountHandlerException(UINT, const char*)
{
    ++handlerExceptions;
}

struct Plan
{
    int minutes = 2;
    int tokenSeconds = 62; // the program refreshes 60 s before a token ends: every few seconds
    int orderSeconds = 20; // between two orders
    int warmUpMinutes = 1; // left out of the memory's slope
};

// The long run when KV_SOAK_MINUTES names one (1 to 1440 minutes), else the test command's.
Plan PlanOfEnvironment()
{
    Plan plan;
    const char* text = std::getenv("KV_SOAK_MINUTES");
    if (text == nullptr || *text == '\0')
        return plan;
    int minutes = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, failure] = std::from_chars(text, end, minutes);
    if (failure != std::errc() || stop != end || minutes < 1 || minutes > 1440)
        return plan;
    plan.minutes = minutes;
    plan.tokenSeconds = 90;
    plan.orderSeconds = 180;
    plan.warmUpMinutes = minutes > 20 ? 10 : minutes / 2;
    return plan;
}

double ResidentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The heap's bytes in use, apart from what the allocator keeps free for later: a growth here
// is the program's, one of the resident memory alone may be the allocator's. 0 where the
// allocator does not say (under the address sanitizer).
double HeapMegabytes()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The least-squares slope of megabytes over minutes, as megabytes an hour.
double SlopePerHour(const std::vector<std::pair<double, double>>& samples)
{
    if (samples.size() < 2)
        return 0;
    double meanX = 0, meanY = 0;
    for (const auto& [x, y] : samples)
    {
        meanX += x;
        meanY += y;
    }
    meanX /= static_cast<double>(samples.size());
    meanY /= static_cast<double>(samples.size());
    double spread = 0, together = 0;
    for (const auto& [x, y] : samples)
    {
        spread += (x - meanX) * (x - meanX);
        together += (x - meanX) * (y - meanY);
    }
    return spread == 0 ? 0 : together / spread * 60.0;
}

class Soak : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!e2e_session::UseOwnXServer(kScreenWidth, kScreenHeight))
            GTEST_SKIP() << "no X server could be started (Xvfb is not installed)";
        handlerExceptions = 0;
        previousReporter = SetHandlerExceptionReporter(&CountHandlerException);
        previousMessageBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messageBoxes.push_back(text);
                return IDOK;
            });
        user = std::make_unique<e2e_session::FreshUser>();
        std::string error;
        ASSERT_TRUE(peers.Start(*user, error)) << error;
        tokenLifetime = Broker().accessLifetime;
        // The peers run in this process: what they keep for tests would count as the program's.
        recordsKept = PeerRecordsKept();
        SetPeerRecordsKept(500);
    }

    void TearDown() override
    {
        if (user == nullptr)
            return;
        Broker().accessLifetime = tokenLifetime;
        SetPeerRecordsKept(recordsKept);
        SetMessageBoxHook(previousMessageBox);
        SetHandlerExceptionReporter(previousReporter);
    }

    FakeBroker& Broker() { return peers.peers->Broker(); }

    int RefreshesSoFar()
    {
        int refreshes = 0;
        for (const FakeBrokerCall& call : Broker().SignInCalls())
            if (call.resource == "token" && call.Get("grant_type") == "refresh_token")
                ++refreshes;
        return refreshes;
    }

    // Pumps the program's messages for `ms` while the market beats once a second.
    void RunMarket(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        auto lastBeat = std::chrono::steady_clock::now();
        uitest::PumpUntil(
            [&]
            {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastBeat >= std::chrono::seconds(1))
                {
                    peers.peers->Ticker().Beat();
                    lastBeat = now;
                }
                return now >= end || frame == nullptr || frame->GetSafeHwnd() == nullptr;
            },
            ms + kWaitMs);
    }

    // A market order for 10 shares of the market's first stock, through the broker feed as the
    // ticket sends it; true once the broker answered it as placed.
    bool PlaceOrder(CTavroFeed& feed, const std::string& accountKey, bool buy)
    {
        OrderTicketData order;
        order.kind = ORDER_KIND_STOCK;
        order.accountKey = accountKey;
        order.instrumentId = SyntheticMarketStocks().front().uic;
        order.legActions = {buy ? LEG_BUY : LEG_SELL};
        order.amount = 10;
        order.duration = DURATION_DAY;
        order.orderType = ORDER_TYPE_MARKET;
        if (!order.IsValid())
            return false;
        auto answered = std::make_shared<std::atomic<int>>(0); // 1 placed, 2 refused
        feed.PlaceOrderTask(order, [answered](bool ok, const OrderResult& result)
                            { answered->store(ok && result.success ? 1 : 2); });
        uitest::PumpUntil([&] { return answered->load() != 0; }, kWaitMs);
        return answered->load() == 1;
    }

    std::unique_ptr<e2e_session::FreshUser> user;
    e2e_session::Peers peers;
    CMainFrame* frame = nullptr;
    int tokenLifetime = 0;
    std::size_t recordsKept = 0;
    HandlerExceptionReporter previousReporter = nullptr;
    MessageBoxHook previousMessageBox;
    std::vector<std::string> messageBoxes;
};

TEST_F(Soak, ASessionOutlivesItsTokensAndTheAccountFollowsItsFills)
{
    const Plan plan = PlanOfEnvironment();
    Broker().accessLifetime = plan.tokenSeconds;
    CKVChartApp app(MakeProgramServices());
    std::string error;
    frame = e2e_session::StartProgram(app, peers, kScreenWidth, kScreenHeight, error);
    ASSERT_NE(frame, nullptr) << error;
    frame->ShowWindow(SW_MAXIMIZE);
    for (const int kind : {kViewKindChart, kViewKindOptionChain, kViewKindAccount, kViewKindQuoteSheet})
        ASSERT_NE(frame->OpenNewView(kind, -1), nullptr) << "view kind " << kind;
    auto* feed = dynamic_cast<CTavroFeed*>(GetDataFeed());
    ASSERT_NE(feed, nullptr);
    std::string accountId, accountKey;
    {
        std::lock_guard guard(feed->GetAccountLock());
        ASSERT_FALSE(feed->GetAccounts().empty());
        accountId = feed->GetAccounts().front().accountId;
        accountKey = feed->GetAccounts().front().accountKey;
    }
    CAccountView* account = nullptr;
    for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr && account == nullptr;
         child = frame->NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child))
            account = dynamic_cast<CAccountView*>(host->GetView());
    ASSERT_NE(account, nullptr);
    const auto shownCash = [&] { return account->Info().Balances().Values()[0]; };
    RunMarket(5000);
    AccountBalances start;
    ASSERT_TRUE(feed->ReadBalances(accountId, start));
    const double startCash = start.values[0];
    EXPECT_NE(startCash, DBL_MIN) << "the balances came";

    const int refreshesBefore = RefreshesSoFar();
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::pair<double, double>> memory{{0.0, ResidentMegabytes()}};
    std::vector<std::pair<double, double>> heap{{0.0, HeapMegabytes()}};
    int placed = 0, filled = 0;
    auto lastOrder = began;
    for (int second = 1; second <= plan.minutes * 60; ++second)
    {
        RunMarket(1000);
        if (frame->GetSafeHwnd() == nullptr || feed->IsExiting())
            break;
        if (std::chrono::steady_clock::now() - lastOrder >= std::chrono::seconds(plan.orderSeconds))
        {
            lastOrder = std::chrono::steady_clock::now();
            AccountBalances before;
            feed->ReadBalances(accountId, before);
            ++placed;
            if (PlaceOrder(*feed, accountKey, placed % 2 == 1))
            {
                // The fill reaches the account: its cash moves by the trade and the commission.
                AccountBalances after;
                if (uitest::PumpUntil(
                        [&]
                        {
                            feed->ReadBalances(accountId, after);
                            return after.values[0] != before.values[0];
                        },
                        kWaitMs))
                    ++filled;
            }
        }
        if (second % 60 == 0)
        {
            const double minute = static_cast<double>(second) / 60.0;
            memory.emplace_back(minute, ResidentMegabytes());
            heap.emplace_back(minute, HeapMegabytes());
            std::printf("[ soak     ] minute %s: %s MB resident, %s MB heap in use, %d refreshes, %d of %d "
                        "orders filled\n",
                        NumberToText(minute, 0).c_str(), NumberToText(memory.back().second, 1).c_str(),
                        NumberToText(heap.back().second, 1).c_str(), RefreshesSoFar() - refreshesBefore,
                        filled, placed);
            std::fflush(stdout);
        }
    }
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / 60.0;
    const int refreshes = RefreshesSoFar() - refreshesBefore;
    const auto settled = [&plan](const std::vector<std::pair<double, double>>& samples)
    {
        std::vector<std::pair<double, double>> after;
        for (const auto& sample : samples)
            if (sample.first >= plan.warmUpMinutes)
                after.push_back(sample);
        return after;
    };
    std::printf("[ soak     ] %s minutes signed in, %d token refreshes, %d of %d orders filled; resident "
                "memory %s MB -> %s MB, %s MB an hour after minute %d; heap in use %s MB -> %s MB, "
                "%s MB an hour\n",
                NumberToText(minutes, 1).c_str(), refreshes, filled, placed,
                NumberToText(memory.front().second, 1).c_str(), NumberToText(memory.back().second, 1).c_str(),
                NumberToText(SlopePerHour(settled(memory)), 2).c_str(), plan.warmUpMinutes,
                NumberToText(heap.front().second, 1).c_str(), NumberToText(heap.back().second, 1).c_str(),
                NumberToText(SlopePerHour(settled(heap)), 2).c_str());

    EXPECT_FALSE(feed->IsExiting()) << "the session ended";
    ASSERT_NE(frame->GetSafeHwnd(), nullptr) << "the program closed";
    // A token is refreshed a minute before it ends, at the supervisor's next look (every few
    // seconds); half as many as that allows is the least a loaded machine crosses.
    const int refreshPeriod = std::max(3, plan.tokenSeconds - 60 + 3);
    EXPECT_GE(refreshes, plan.minutes * 60 / refreshPeriod / 2) << "token refreshes crossed";
    EXPECT_GT(Broker().OpenStreamingConnections(), 0) << "the session streams";
    EXPECT_GT(placed, 0);
    EXPECT_EQ(filled, placed) << "every order filled and reached the account's cash";
    AccountBalances end;
    ASSERT_TRUE(feed->ReadBalances(accountId, end));
    EXPECT_NE(end.values[0], startCash) << "the fills moved the cash";
    EXPECT_TRUE(uitest::PumpUntil([&] { return shownCash() == end.values[0]; }, kWaitMs))
        << "the account view shows the account's cash";
    EXPECT_EQ(messageBoxes, std::vector<std::string>{}) << "nothing told of a failure";
    EXPECT_EQ(handlerExceptions.load(), 0) << "an exception reached a message handler";
    e2e_session::CloseProgram(app, *frame);
    frame = nullptr;
}
} // namespace soak
