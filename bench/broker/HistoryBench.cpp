// Twenty pages of 1,200 minute bars from the fake broker into a data set, against the same
// twenty pages fetched and parsed through the REST engine alone, in alternating rounds of
// one run: the ratio is what building the set costs. Goal: within 1.2 times the pages
// alone, the set's part (aligning and storing each bar) being small next to the requests.

#include "bench/PairedRounds.h"

#include "broker/BrokerTime.h"
#include "broker/TavroFeed.h"
#include "core/data/DataSet.h"
#include "platform/system/HttpClient.h"
#include "tests/peers/FakeBroker.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace historybench
{
constexpr long long CHART_END = 1741723200; // 2025-03-11T20:00:00Z
constexpr int PAGES = 20;
constexpr int PAGE_BARS = 1200;
// Each page after the first starts with the bar the one before began with.
constexpr int BARS = PAGE_BARS + (PAGES - 1) * (PAGE_BARS - 1);

struct Loaded
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;

    static void Callback(CBN_type code, CDataSet* set, FeedUserWord user)
    {
        auto* self = reinterpret_cast<Loaded*>(user);
        if (code == CBN_FAILED || (code == CBN_LOADED && set->GetCount() >= BARS))
        {
            std::lock_guard guard(self->lock);
            self->done = true;
            self->changed.notify_all();
        }
    }
    void Wait()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return done; });
        done = false;
    }
};

struct Setup
{
    FakeBroker broker;
    std::unique_ptr<CTavroFeed> feed;

    bool Start()
    {
        broker.chartEnd = CHART_END;
        broker.chartPageLimit = PAGE_BARS;
        if (!broker.Start())
            return false;
        SetHttpExtraCaFile(broker.CaFile());
        BrokerSettings settings;
        settings.gatewayHost = settings.streamingHost = "127.0.0.1";
        settings.port = broker.Port();
        settings.streamingPort = broker.StreamingPort();
        feed = std::make_unique<CTavroFeed>(settings);
        feed->SetAccessToken(broker.tokenType, broker.accessToken);
        feed->LoadSymbolLists({});
        return feed->FindInstrument("AAA") != nullptr;
    }
};
} // namespace historybench

using namespace historybench;

static void HistoryIntoDataSet(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError("fake broker did not start");
        return;
    }
    Loaded loaded;
    // Ours: the history requested for a new set, loaded whole, and the set let go.
    const auto ours = [&]
    {
        CDataSet* set = setup.feed->GetDataSet("AAA", 1, false, BARS, 0, 0);
        setup.feed->SubscribeDataSet(set, Loaded::Callback, reinterpret_cast<FeedUserWord>(&loaded));
        loaded.Wait();
        set->Lock();
        const int count = set->GetCount();
        set->Unlock();
        if (count != BARS)
            state.SkipWithError("the history did not load whole");
        setup.feed->UnsubscribeDataSet(set, Loaded::Callback, reinterpret_cast<FeedUserWord>(&loaded));
    };
    // The baseline: the same pages through the REST engine and the JSON reader, written nowhere.
    const std::vector<long long> times = FakeBroker::BarTimes(1, CHART_END, BARS);
    const auto pagesOnly = [&]
    {
        long long upTo = CHART_END;
        for (int page = 0; page < PAGES; ++page)
        {
            const std::string path = setup.feed->GetRestBasePath() +
                                     "chart/v1/charts/?AssetType=Stock&Count=1200&Horizon=1&Mode=UpTo&Time=" +
                                     FormatUtcMinute(static_cast<std::time_t>(upTo)) + "&Uic=101";
            Json::Value reply;
            if (setup.feed->RestRequest(HTTP_VERB_GET, false, path, nullptr, reply) != 200)
                state.SkipWithError("a page failed");
            benchmark::DoNotOptimize(reply);
            // The next page ends with this page's first bar.
            upTo = times[static_cast<std::size_t>(BARS - PAGE_BARS - page * (PAGE_BARS - 1))];
        }
    };
    benchpair::Paired(state, ours, pagesOnly, 1.2);
    state.SetItemsProcessed(state.iterations() * BARS);
}
BENCHMARK(HistoryIntoDataSet)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
