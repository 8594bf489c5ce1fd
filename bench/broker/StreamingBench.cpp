// Quote records per second from the fake broker over loopback TLS: through the feed's record
// parsing, dispatch and quote writing with 200 symbols subscribed, against the same stream
// read and discarded by a bare websocket client in the same run.

#include "broker/TavroFeed.h"
#include "broker/cxx17/WebSocketClient.h"
#include "platform/system/HttpClient.h"
#include "tests/peers/FakeBroker.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace streamingbench
{
constexpr int SYMBOLS = 200;
constexpr int MESSAGES = 5000;
constexpr int RECORDS_PER_MESSAGE = 1;

bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 60000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

std::string Symbol(int i)
{
    return "Q" + std::to_string(i);
}

// A fake broker whose NYSE list holds the benchmark's symbols.
std::unique_ptr<FakeBroker> StartBroker()
{
    auto broker = std::make_unique<FakeBroker>();
    for (int i = 0; i < SYMBOLS; ++i)
    {
        Json::Value stock(Json::objectValue);
        stock["AssetType"] = "Stock";
        stock["Symbol"] = Symbol(i) + ":xnys";
        stock["Identifier"] = 10000 + i;
        stock["ExchangeId"] = "NYSE";
        broker->AddInstrument("NYSE", stock);
    }
    if (!broker->Start())
        return nullptr;
    SetHttpExtraCaFile(broker->CaFile());
    return broker;
}

// Messages of quote updates for the instruments of the price subscriptions, with message
// ids counting on from `firstId`.
std::vector<std::string> MakeMessages(const std::map<std::string, std::vector<int>>& subscriptions,
                                      std::int64_t firstId)
{
    std::vector<std::pair<std::string, int>> instruments;
    for (const auto& [reference, uics] : subscriptions)
        for (int uic : uics)
            instruments.emplace_back(reference, uic);
    std::mt19937 random(7);
    std::vector<std::string> messages;
    std::int64_t id = firstId;
    for (int m = 0; m < MESSAGES; ++m)
    {
        std::string message;
        for (int r = 0; r < RECORDS_PER_MESSAGE; ++r)
        {
            const auto& [reference, uic] = instruments[random() % instruments.size()];
            const double bid = 20.0 + (random() % 1000) / 100.0;
            const std::string payload = "[{\"Uic\":" + std::to_string(uic) +
                                        ",\"Quote\":{\"Bid\":" + std::to_string(bid) +
                                        ",\"Ask\":" + std::to_string(bid + 0.05) +
                                        "},\"PriceInfoDetails\":{\"LastTraded\":" + std::to_string(bid) +
                                        ",\"Volume\":" + std::to_string(1000 + id) + "}}]";
            message += FakeBroker::EncodeRecord(id++, reference, payload);
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

void NoteQuote(CSN_type, CSnapshot*, FeedUserWord) {}
} // namespace streamingbench

using namespace streamingbench;

// The feed: every record parsed, dispatched and written into its quote record.
static void FeedQuoteRecords(benchmark::State& state)
{
    auto broker = StartBroker();
    if (!broker)
    {
        state.SkipWithError("fake broker did not start");
        return;
    }
    BrokerSettings settings;
    settings.gatewayHost = settings.streamingHost = "127.0.0.1";
    settings.port = broker->Port();
    settings.streamingPort = broker->StreamingPort();
    settings.supervisorCycleMs = 20;
    settings.silenceLimitSeconds = 3600;
    CTavroFeed feed(settings);
    feed.SetAccessToken(broker->tokenType, broker->accessToken);
    feed.LoadSymbolLists({});
    std::vector<CSnapshot*> handles;
    for (int i = 0; i < SYMBOLS; ++i)
    {
        handles.push_back(feed.GetSnapshot(Symbol(i), SNAPSHOT_MODE_STREAMING));
        feed.SubscribeSnapshot(handles.back(), NoteQuote, 0);
    }
    feed.StartStreaming();
    if (!WaitUntil(
            [&] { return broker->PriceSubscriptions().size() == SYMBOLS / 20 && feed.GetOpenCount() == 1; }))
    {
        state.SkipWithError("streaming did not start");
        return;
    }
    std::int64_t nextId = 1000000;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<std::string> messages = MakeMessages(broker->PriceSubscriptions(), nextId);
        nextId += MESSAGES * RECORDS_PER_MESSAGE;
        state.ResumeTiming();
        for (const std::string& message : messages)
            broker->PushRaw(message);
        WaitUntil([&] { return feed.GetLastDispatchedId() == nextId - 1; });
    }
    state.SetItemsProcessed(state.iterations() * MESSAGES * RECORDS_PER_MESSAGE);
    for (CSnapshot* handle : handles)
        feed.UnsubscribeSnapshot(handle, NoteQuote, 0);
    feed.StopAll();
}
BENCHMARK(FeedQuoteRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same stream read by a bare websocket client that discards it.
static void BareClientRecords(benchmark::State& state)
{
    auto broker = StartBroker();
    if (!broker)
    {
        state.SkipWithError("fake broker did not start");
        return;
    }
    CWebSocketClient client;
    std::atomic<int> received{0};
    WebSocketOptions options;
    options.url = "wss://127.0.0.1:" + std::to_string(broker->StreamingPort()) + broker->basePath +
                  "streamingws/connect?contextId=KV_bench";
    options.headers.emplace_back("Authorization", "Bearer " + broker->accessToken);
    options.extraCaFile = broker->CaFile();
    WebSocketEvents events;
    events.onMessage = [&](std::string&& message) { received += !message.empty(); };
    std::string error;
    if (!client.Connect(options, std::move(events), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::thread loop([&] { client.Run(); });
    WaitUntil([&] { return client.IsOpen(); });
    const std::map<std::string, std::vector<int>> subscriptions = {
        {"1", {10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009}}};
    int expected = 0;
    std::int64_t nextId = 1000000;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<std::string> messages = MakeMessages(subscriptions, nextId);
        nextId += MESSAGES * RECORDS_PER_MESSAGE;
        state.ResumeTiming();
        for (const std::string& message : messages)
            broker->PushRaw(message);
        expected += MESSAGES;
        WaitUntil([&] { return received.load() >= expected; });
    }
    state.SetItemsProcessed(state.iterations() * MESSAGES * RECORDS_PER_MESSAGE);
    client.Close(1000, "done");
    client.Stop();
    loop.join();
}
BENCHMARK(BareClientRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
