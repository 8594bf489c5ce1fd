/*
 * Tests how the symbol header cache shares, refreshes and drops requests without a second thread
 * or a real clock. The fixture installs a fake service as the global one, and the cache reads its
 * time from a member that the tests advance by hand. A connection makes the cache start a request,
 * which sits in the fake until a test calls Answer; that runs the completion and so reaches the
 * connected slots on the test's own thread.
 */
#include "core/data/SymbolHeaderCache.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The data-service layer defines the reply; this stand-in carries what the tests check.
struct SymbolHeaderResponse
{
    std::string symbol;
    double hv20 = 0.0;
};

namespace symbolheadertest
{
// Requests are kept until the test answers them, as a task thread would later.
class FakeService : public ISymbolHeaderService
{
public:
    struct Started
    {
        std::string symbol;
        int date = 0;
        Completion completion;
    };

    // The returned handle is separate from the stored request, so a request can still be answered
    // after the caller has let its handle go.
    std::shared_ptr<void> StartSymbolHeaderRequest(const std::string& symbol, int asOfYyyymmdd,
                                                   Completion completion) override
    {
        started.push_back({symbol, asOfYyyymmdd, std::move(completion)});
        return std::make_shared<int>(static_cast<int>(started.size()));
    }
    // The index follows the order of starting and must be below started.size(). The completion
    // stays stored after the call.
    void Answer(std::size_t index, double hv20)
    {
        auto response = std::make_shared<SymbolHeaderResponse>();
        response->symbol = started[index].symbol;
        response->hv20 = hv20;
        started[index].completion(response);
    }

    std::vector<Started> started;
};

class SymbolHeaderCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { SetSymbolHeaderService(&service); }
    void TearDown() override { SetSymbolHeaderService(nullptr); }

    // The slot keeps a reference to the vector, which must therefore outlive the connection; the
    // tests declare the vector first.
    SymbolHeaderSlot Record(std::vector<double>& heard)
    {
        return [&heard](const SymbolHeaderResponse& response) { heard.push_back(response.hv20); };
    }

    FakeService service;
    std::int32_t now = 1000000;
    // Reads the member at each call, so changing `now` moves the cache's clock.
    CSymbolHeaderCache cache{[this] { return now; }};
};

TEST_F(SymbolHeaderCacheTest, TwoWindowsShareOneRequestAndTheCachedReply)
{
    std::vector<double> first, second;
    boost::signals2::scoped_connection a = cache.Connect("IBM", Record(first));
    ASSERT_EQ(service.started.size(), 1u);
    EXPECT_EQ(service.started[0].date, -1);
    service.Answer(0, 21.5);
    EXPECT_EQ(first, std::vector<double>({21.5}));

    now += 60;
    boost::signals2::scoped_connection b = cache.Connect("IBM", Record(second));
    // No second request after 60 seconds. Connecting replays the cached reply to both slots, which
    // is why the first one now holds it twice.
    EXPECT_EQ(service.started.size(), 1u);
    EXPECT_EQ(second, std::vector<double>({21.5}));
    EXPECT_EQ(first, std::vector<double>({21.5, 21.5}));
}

TEST_F(SymbolHeaderCacheTest, RefreshesStaleRepliesAndDropsUnheardSymbols)
{
    std::vector<double> heard;
    boost::signals2::connection ibm = cache.Connect("IBM", Record(heard));
    boost::signals2::scoped_connection msft = cache.Connect("MSFT", Record(heard));
    EXPECT_EQ(service.started.size(), 2u);

    // One second short of the limit nothing is asked again. The extra second below makes it
    // exactly REFRESH_SECONDS, which already counts as stale.
    now += CSymbolHeaderCache::REFRESH_SECONDS - 1;
    cache.Purge();
    EXPECT_EQ(service.started.size(), 2u);

    ibm.disconnect();
    now += 1;
    cache.Purge();
    EXPECT_EQ(cache.GetEntryCount(), 1);
    // IBM has no listener left, so it is dropped instead of refreshed, and the only new request is
    // for MSFT.
    ASSERT_EQ(service.started.size(), 3u);
    EXPECT_EQ(service.started[2].symbol, "MSFT");

    service.Answer(0, 1.0); // the dropped symbol's late reply reaches nobody
    EXPECT_TRUE(heard.empty());
}

TEST_F(SymbolHeaderCacheTest, TheFeedConnectsThroughItsCache)
{
    CFakeFeed feed;
    std::vector<double> heard;
    boost::signals2::scoped_connection c = feed.ConnectSymbolSignal("IBM", Record(heard));
    ASSERT_EQ(service.started.size(), 1u);
    service.Answer(0, 30.0);
    EXPECT_EQ(heard, std::vector<double>({30.0}));
}
} // namespace symbolheadertest
