// Quote records through the feed against a bare loop over the same records, in pairs: in
// process (the feed's record parsing, dispatch and quote writing with 200 symbols subscribed,
// against the records' framing and JSON read with the same JSON library and their fields
// kept), and end to end from the fake broker over loopback TLS (the feed against a bare
// websocket client that parses the same records).

#include "bench/PairedRounds.h"

#include "broker/StreamRecord.h"
#include "broker/TavroFeed.h"
#include "broker/cxx17/WebSocketClient.h"
#include "platform/system/HttpClient.h"
#include "tests/peers/FakeBroker.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>

namespace streamingbench
{
constexpr int SYMBOLS = 200;
constexpr int MESSAGES = 5000;
constexpr int RECORDS_PER_MESSAGE = 1;
constexpr double GOAL = 1.1;

// Polled finely: a round lasts tens of milliseconds, and both sides wait the same way.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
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

// Messages of quote updates for the instruments of the price subscriptions.
std::vector<std::string> MakeMessages(const std::map<std::string, std::vector<int>>& subscriptions)
{
    std::vector<std::pair<std::string, int>> instruments;
    for (const auto& [reference, uics] : subscriptions)
        for (int uic : uics)
            instruments.emplace_back(reference, uic);
    std::mt19937 random(7);
    std::vector<std::string> messages;
    std::int64_t id = 0;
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

// Gives the records ids counting on from `firstId`, in place (a message holds one record).
void Renumber(std::vector<std::string>& messages, std::int64_t firstId)
{
    static_assert(RECORDS_PER_MESSAGE == 1);
    std::int64_t id = firstId;
    for (std::string& message : messages)
    {
        for (int i = 0; i < 8; ++i)
            message[static_cast<std::size_t>(i)] =
                static_cast<char>((static_cast<std::uint64_t>(id) >> (8 * i)) & 0xFF);
        ++id;
    }
}

// The baseline's work on one message: the records' framing read, their JSON parsed with the
// same library and the quote fields kept by instrument id.
class BareQuoteReader
{
public:
    BareQuoteReader() : m_reader(Json::CharReaderBuilder().newCharReader()) {}

    int Read(std::string_view message)
    {
        int records = 0;
        std::size_t offset = 0;
        while (message.size() - offset >= STREAM_RECORD_HEADER)
        {
            const std::size_t idLength = static_cast<unsigned char>(message[offset + 10]);
            std::uint32_t size = 0;
            for (int i = 0; i < 4; ++i)
                size |= static_cast<std::uint32_t>(
                            static_cast<unsigned char>(message[offset + 12 + idLength + i]))
                        << (8 * i);
            const char* payload = message.data() + offset + STREAM_RECORD_HEADER + idLength;
            Json::Value value;
            if (!m_reader->parse(payload, payload + size, &value, nullptr))
                break;
            for (const Json::Value& element : value)
            {
                Quote& quote = m_quotes[element["Uic"].asInt()];
                const Json::Value& q = element["Quote"];
                quote.bid = q["Bid"].asDouble();
                quote.ask = q["Ask"].asDouble();
                const Json::Value& details = element["PriceInfoDetails"];
                quote.last = details["LastTraded"].asDouble();
                quote.volume = details["Volume"].asDouble();
            }
            ++records;
            offset += STREAM_RECORD_HEADER + idLength + size;
        }
        return records;
    }

private:
    struct Quote
    {
        double bid = 0, ask = 0, last = 0, volume = 0;
    };
    std::unique_ptr<Json::CharReader> m_reader;
    std::map<int, Quote> m_quotes;
};

void NoteQuote(CSN_type, CSnapshot*, FeedUserWord) {}

// A feed streaming from its own fake broker with the benchmark's symbols subscribed.
struct LiveFeed
{
    std::unique_ptr<FakeBroker> broker = StartBroker();
    std::unique_ptr<CTavroFeed> feed;
    std::vector<CSnapshot*> handles;

    bool Start()
    {
        if (!broker)
            return false;
        BrokerSettings settings;
        settings.gatewayHost = settings.streamingHost = "127.0.0.1";
        settings.port = broker->Port();
        settings.streamingPort = broker->StreamingPort();
        settings.supervisorCycleMs = 20;
        settings.silenceLimitSeconds = 3600;
        feed = std::make_unique<CTavroFeed>(settings);
        feed->SetAccessToken(broker->tokenType, broker->accessToken);
        feed->LoadSymbolLists({});
        for (int i = 0; i < SYMBOLS; ++i)
        {
            handles.push_back(feed->GetSnapshot(Symbol(i), SNAPSHOT_MODE_STREAMING));
            feed->SubscribeSnapshot(handles.back(), NoteQuote, 0);
        }
        feed->StartStreaming();
        return WaitUntil(
            [&] { return broker->PriceSubscriptions().size() == SYMBOLS / 20 && feed->GetOpenCount() == 1; });
    }
    ~LiveFeed()
    {
        if (!feed)
            return;
        for (CSnapshot* handle : handles)
            feed->UnsubscribeSnapshot(handle, NoteQuote, 0);
        feed->StopAll();
    }
};
} // namespace streamingbench

using namespace streamingbench;

// In process: every record parsed, dispatched and written into its quote record, against the
// bare loop reading the same messages.
static void StreamRecordsInProcess(benchmark::State& state)
{
    LiveFeed live;
    if (!live.Start())
    {
        state.SkipWithError("streaming did not start");
        return;
    }
    std::vector<std::string> messages = MakeMessages(live.broker->PriceSubscriptions());
    Renumber(messages, 1000000);
    BareQuoteReader reader;
    int read = 0;
    benchpair::Paired(
        state,
        [&]
        {
            for (const std::string& message : messages)
                live.feed->OnStreamMessage(message);
        },
        [&]
        {
            for (const std::string& message : messages)
                read += reader.Read(message);
        },
        GOAL);
    benchmark::DoNotOptimize(read);
    state.SetItemsProcessed(state.iterations() * MESSAGES * RECORDS_PER_MESSAGE);
}
BENCHMARK(StreamRecordsInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// End to end over loopback TLS: the feed reading from one fake broker, against a bare
// websocket client that parses the same records from another, in alternating rounds.
static void StreamRecordsEndToEnd(benchmark::State& state)
{
    // The bare client's broker first: the feed trusts the authority of the last one started.
    auto bareBroker = StartBroker();
    LiveFeed live;
    if (!bareBroker || !live.Start())
    {
        state.SkipWithError("streaming did not start");
        return;
    }
    CWebSocketClient client;
    std::atomic<int> received{0};
    BareQuoteReader reader;
    WebSocketOptions options;
    options.url = "wss://127.0.0.1:" + std::to_string(bareBroker->StreamingPort()) + bareBroker->basePath +
                  "streamingws/connect?contextId=KV_bench";
    options.headers.emplace_back("Authorization", "Bearer " + bareBroker->accessToken);
    options.extraCaFile = bareBroker->CaFile();
    WebSocketEvents events;
    events.onMessage = [&](std::string&& message) { received += reader.Read(message); };
    std::string error;
    if (!client.Connect(options, std::move(events), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::thread loop([&] { client.Run(); });
    if (WaitUntil([&] { return client.IsOpen(); }))
    {
        std::vector<std::string> messages = MakeMessages(live.broker->PriceSubscriptions());
        std::int64_t nextId = 1000000;
        int expected = 0;
        benchpair::Paired(
            state,
            [&]
            {
                Renumber(messages, nextId);
                nextId += MESSAGES;
                for (const std::string& message : messages)
                    live.broker->PushRaw(message);
                WaitUntil([&] { return live.feed->GetLastDispatchedId() == nextId - 1; });
            },
            [&]
            {
                Renumber(messages, nextId);
                nextId += MESSAGES;
                for (const std::string& message : messages)
                    bareBroker->PushRaw(message);
                expected += MESSAGES * RECORDS_PER_MESSAGE;
                WaitUntil([&] { return received.load() >= expected; });
            },
            GOAL);
        state.SetItemsProcessed(state.iterations() * MESSAGES * RECORDS_PER_MESSAGE);
    }
    else
        state.SkipWithError("the bare client did not connect");
    client.Close(1000, "done");
    client.Stop();
    loop.join();
}
BENCHMARK(StreamRecordsEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
