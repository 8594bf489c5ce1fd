#include "tests/broker/StreamingFixture.h"

#include "broker/BrokerJson.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "tests/broker/AccountCaches.h"
#include "tests/broker/ReplyShapes.h"

#include "core/util/JsonAccess.h"

#include <future>

namespace streaming_test
{
using namespace std::chrono_literals;

class StreamingTest : public StreamingFixture
{
protected:
    // The quote of AAA (101) as the fake's synthetic snapshot gives it: 21 last.
    std::pair<CSnapshot*, QuoteWaiter*> StreamAaa() { return StreamAaa(FastSettings()); }

    std::pair<CSnapshot*, QuoteWaiter*> StreamAaa(const BrokerSettings& settings)
    {
        StartFeed(settings);
        auto watched = Watch("AAA");
        feed->StartStreaming();
        EXPECT_TRUE(watched.second->WaitFor(CSN_LOADED));
        EXPECT_TRUE(Eventually([&] { return broker.OpenStreamingConnections() == 1; }));
        return watched;
    }

    static Json::Value BidUpdate(double bid)
    {
        Json::Value update(Json::objectValue);
        update["Quote"]["Bid"] = bid;
        update["Quote"]["Ask"] = bid + 0.1;
        return update;
    }

    // The feed goes before the next case makes its own. It stops first, so that letting its
    // quote handles go sends the broker nothing that a later case's reply could answer.
    void EndFeed()
    {
        feed->StopAll();
        for (auto& [handle, waiter] : quotes)
            feed->UnsubscribeSnapshot(handle, QuoteWaiter::Callback,
                                      reinterpret_cast<FeedUserWord>(waiter.get()));
        quotes.clear();
        feed.reset();
    }

    std::string SegmentReference()
    {
        const auto subscriptions = broker.PriceSubscriptions();
        return subscriptions.empty() ? std::string() : subscriptions.begin()->first;
    }
};

// Takes one message at a time and holds the stream worker in the first until released.
struct HoldingHandler : IStreamHandler
{
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::size_t> pads; // size of each message's "pad"

    int Handle(const Json::Value& message, int) override
    {
        std::unique_lock guard(lock);
        pads.push_back(JsonGetString(message, "pad").size());
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
        return 1;
    }
    bool WaitForMessages(std::size_t count)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 20s, [&] { return pads.size() >= count; });
    }
    void Release()
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
};

std::string PaddedRecord(std::int64_t id, std::size_t pad)
{
    return FakeBroker::EncodeRecord(id, "9999", R"({"pad":")" + std::string(pad, 'p') + R"("})");
}
} // namespace streaming_test

using namespace std::chrono_literals;
using streaming_test::StreamingTest;

TEST_F(StreamingTest, SnapshotsAndUpdatesReachTheQuoteRecords)
{
    auto [aaa, waiter] = StreamAaa();
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_LAST), 21.0);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_BID), 20.95);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_ASK), 21.05);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_HIGH), 22.0);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_OPEN), 20.5);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_VOLUME), 150000.0);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_OPEN_INTEREST), DBL_MIN); // 0 is not stored
    std::string name;
    aaa->GetText(SSX_NAME, name);
    EXPECT_EQ(name, "Alpha Corp");
    int time = 0;
    aaa->GetInt(SSX_TIME, time);
    EXPECT_EQ(time, MakeLocalTime(2030, 1, 15, 10, 0, 0)); // 15:00 UTC on the exchange's clock

    const auto posts = broker.Calls();
    const auto post =
        std::find_if(posts.begin(), posts.end(),
                     [](const FakeBrokerCall& call) {
                         return call.method == "POST" && call.resource == "trade/v1/infoprices/subscriptions";
                     });
    ASSERT_NE(post, posts.end());
    EXPECT_EQ(post->body,
              R"({"Arguments":{"Uics":"101","AssetType":"Stock","FieldGroups":["Quote","PriceInfo",)"
              R"("PriceInfoDetails","InstrumentPriceDetails"]},"ContextId":")" +
                  feed->GetContextId() + R"(","RefreshRate":1000,"Tag":"KVInfoPriceTag","ReferenceId":")" +
                  SegmentReference() + R"("})");
    EXPECT_EQ(feed->GetContextId().rfind("KV_", 0), 0u);
    EXPECT_EQ(feed->GetContextId().size(), 39u);

    Json::Value update = BidUpdate(21.0);
    update["PriceInfoDetails"]["LastTraded"] = 21.5;
    update["PriceInfo"]["High"] = 0; // no value: the high stays
    update["LastUpdated"] = "2030-07-15T15:01:00Z";
    ASSERT_TRUE(broker.PushQuote(101, update));
    ASSERT_TRUE(waiter->WaitFor(CSN_UPDATED));
    aaa->Lock();
    EXPECT_EQ(aaa->GetTickFlag(SSX_LAST), '+');
    aaa->Unlock();
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_LAST), 21.5);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_BID), 21.0);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_HIGH), 22.0);
    aaa->GetInt(SSX_TIME, time);
    EXPECT_EQ(time, MakeLocalTime(2030, 7, 15, 11, 1, 0)); // summer time: four hours behind

    // The same trade again ticks down; an unchanged quote is still marked changed.
    update = BidUpdate(0);
    update["PriceInfoDetails"]["LastTraded"] = 21.5;
    ASSERT_TRUE(broker.PushQuote(101, update));
    ASSERT_TRUE(waiter->WaitFor(CSN_UPDATED, 2));
    aaa->Lock();
    EXPECT_EQ(aaa->GetTickFlag(SSX_LAST), '-');
    aaa->Unlock();
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_BID), DBL_MIN); // a bid of 0 is no bid
}

// Every field of every price group in one update: numbers given as text count, text that is
// no number leaves the field as it was, and a zero open or high is no value.
TEST_F(StreamingTest, EveryPriceGroupFieldReachesItsQuoteField)
{
    auto [aaa, waiter] = StreamAaa();
    const double percentBefore = Value(aaa, SSX_PERCENT_CHANGE);
    Json::Value update(Json::objectValue);
    update["PriceInfo"]["High"] = 25.0;
    update["PriceInfo"]["Low"] = "19.5";
    update["PriceInfo"]["NetChange"] = 1.25;
    update["PriceInfo"]["PercentChange"] = "nan";
    update["PriceInfoDetails"]["LastTradedSize"] = 300;
    update["PriceInfoDetails"]["Volume"] = 160000;
    update["PriceInfoDetails"]["LastClose"] = 20.1;
    update["PriceInfoDetails"]["Open"] = 0;
    update["PriceInfoDetails"]["BidSize"] = 5;
    update["PriceInfoDetails"]["AskSize"] = "7";
    update["PriceInfoDetails"]["LastTraded"] = 23.0;
    update["Quote"]["Bid"] = "22.9";
    update["Quote"]["Ask"] = 23.1;
    update["InstrumentPriceDetails"]["OpenInterest"] = 1234;
    update["LastUpdated"] = "2030-01-15T15:02:00Z";
    ASSERT_TRUE(broker.PushQuote(101, update));
    ASSERT_TRUE(waiter->WaitFor(CSN_UPDATED));
    const struct
    {
        int field;
        double expected;
    } fields[] = {
        {SSX_HIGH, 25.0},       {SSX_LOW, 19.5},
        {SSX_NET_CHANGE, 1.25}, {SSX_PERCENT_CHANGE, percentBefore},
        {SSX_LAST_SIZE, 300},   {SSX_VOLUME, 160000},
        {SSX_PREV_CLOSE, 20.1}, {SSX_OPEN, 20.5},
        {SSX_BID_SIZE, 5},      {SSX_ASK_SIZE, 7},
        {SSX_LAST, 23.0},       {SSX_BID, 22.9},
        {SSX_ASK, 23.1},        {SSX_OPEN_INTEREST, 1234},
    };
    for (const auto& f : fields)
        EXPECT_DOUBLE_EQ(Value(aaa, f.field), f.expected) << "field " << f.field;
    int time = 0;
    aaa->GetInt(SSX_TIME, time);
    EXPECT_EQ(time, MakeLocalTime(2030, 1, 15, 10, 2, 0));
}

// Updates are read by the names of their members, whatever their order and types: an id given
// as text counts, an update without one (or of another instrument) is dropped, a group that is
// no object is passed over, and a trade whose time is no date is not taken (its neighbours are).
TEST_F(StreamingTest, UpdatesOfAnyShapeTakeOnlyWhatTheyCarry)
{
    auto [aaa, waiter] = StreamAaa();
    const struct
    {
        const char* update;
        bool applied; // the handles hear of it
        std::vector<std::pair<int, double>> fields;
    } cases[] = {
        {R"({"Uic":"101","Quote":{"Bid":30.5}})", true, {{SSX_BID, 30.5}}},
        {R"({"Quote":{"Bid":31.5}})", false, {{SSX_BID, 30.5}}},
        {R"({"Uic":102,"Quote":{"Bid":32.5}})", false, {{SSX_BID, 30.5}}},
        {R"({"Quote":33.5,"Uic":101,"PriceInfoDetails":{"Volume":170000}})",
         true,
         {{SSX_BID, 30.5}, {SSX_VOLUME, 170000}}},
        {R"({"Uic":101,"LastUpdated":"soon","PriceInfoDetails":{"LastTraded":24.5,"Volume":171000}})",
         true,
         {{SSX_LAST, 21.0}, {SSX_VOLUME, 171000}}},
        {R"({"Uic":101,"LastUpdated":7,"PriceInfoDetails":{"LastTraded":24.5}})", true, {{SSX_LAST, 21.0}}},
        {R"({"InstrumentPriceDetails":{"OpenInterest":55},"Uic":101})", true, {{SSX_OPEN_INTEREST, 55}}},
    };
    // Each case is followed by an update that changes nothing: once the handles have heard of
    // it, the case before it has been dispatched.
    Json::Value marker(Json::objectValue);
    marker["PriceInfo"]["High"] = 0;
    const int before = waiter->Count(CSN_UPDATED);
    for (const auto& c : cases)
    {
        Json::Value update;
        ASSERT_TRUE(ParseBrokerJson(c.update, update)) << c.update;
        Json::Value payload(Json::arrayValue);
        payload.append(update);
        const int heard = waiter->Count(CSN_UPDATED) + (c.applied ? 2 : 1);
        ASSERT_TRUE(broker.PushRecord(SegmentReference(), payload));
        ASSERT_TRUE(broker.PushQuote(101, marker));
        ASSERT_TRUE(waiter->WaitFor(CSN_UPDATED, heard)) << c.update;
        for (const auto& [field, expected] : c.fields)
            EXPECT_DOUBLE_EQ(Value(aaa, field), expected) << c.update << " field " << field;
    }
    EXPECT_EQ(waiter->Count(CSN_UPDATED), before + 2 * 5 + 2);
}

TEST_F(StreamingTest, SymbolsAreBatchedIntoSegmentsUpToTheLimit)
{
    for (int i = 0; i < 210; ++i)
    {
        Json::Value stock(Json::objectValue);
        stock["AssetType"] = "Stock";
        stock["Symbol"] = "T" + std::to_string(i) + ":xnys";
        stock["Identifier"] = 3000 + i;
        stock["ExchangeId"] = "NYSE";
        broker.AddInstrument("NYSE", stock);
    }
    MakeFeed(FastSettings());
    feed->LoadSymbolLists({});
    std::vector<std::pair<std::string, int>> items;
    for (int i = 0; i < 21; ++i)
        items.emplace_back("T" + std::to_string(i), 0);
    feed->ProcessPriceSegments(items);
    auto segments = feed->GetPriceSegments().GetSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->GetInstrumentCount(), 20);
    EXPECT_EQ(segments[1]->GetInstrumentCount(), 1);
    EXPECT_EQ(segments[0]->GetState(), 0);
    EXPECT_EQ(broker.PriceSubscriptions().size(), 2u);
    EXPECT_NE(segments[0]->GetReferenceId(), segments[1]->GetReferenceId());

    // An option goes into a segment of its own asset type.
    COptionList* chain = feed->GetOptionList("AAA");
    feed->SubscribeOptionList(chain, nullptr, 0);
    ASSERT_TRUE(Eventually([&] { return feed->FindInstrument("AAA/18F30C40:XCBF") != nullptr; }));
    feed->ProcessPriceSegments({{"AAA/18F30C40:XCBF", 0}, {"T0", 0}});
    segments = feed->GetPriceSegments().GetSegments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[2]->GetAssetType(), "StockOption");
    EXPECT_EQ(broker.CountCalls("POST", "trade/v1/infoprices/subscriptions"), 3); // T0 again changed nothing

    // Unsubscribing a segment's only instrument only deletes its subscription.
    feed->ProcessPriceSegments({{"AAA/18F30C40:XCBF", 1}});
    EXPECT_EQ(segments[2]->GetInstrumentCount(), 0);
    EXPECT_EQ(broker.CountCalls("DELETE", "trade/v1/infoprices/subscriptions/"), 1);
    EXPECT_EQ(broker.CountCalls("POST", "trade/v1/infoprices/subscriptions"), 3);
    EXPECT_EQ(broker.PriceSubscriptions().size(), 2u);

    // The 201st instrument is refused, and the refusal reported once for the run.
    items.clear();
    for (int i = 21; i < 210; ++i)
        items.emplace_back("T" + std::to_string(i), 0);
    feed->ProcessPriceSegments(items);
    EXPECT_EQ(feed->GetPriceSegments().GetSubscribedCount(), 200);
    EXPECT_TRUE(feed->IsRefusedSymbol("T209"));
    EXPECT_EQ(feed->GetPriceSegments().GetRefusedCount(), 10);
    EXPECT_EQ(Statuses(), (std::vector<std::pair<int, std::string>>{{FEED_STATUS_DATA_LIMIT, ""}}));
    feed->UnsubscribeOptionList(chain, nullptr, 0);
}

TEST_F(StreamingTest, AccountAndPriceSubscriptionsGetOnlyTheirOwnRecords)
{
    AccountLog log;
    RecordingCacheFactory factory(log);
    StartFeed();
    ASSERT_TRUE(feed->FetchAccounts());
    auto [aaa, waiter] = Watch("AAA");
    feed->StartStreaming();
    ASSERT_TRUE(waiter->WaitFor(CSN_LOADED));
    ASSERT_TRUE(Eventually([&] { return broker.OpenStreamingConnections() == 1; }));
    ASSERT_TRUE(Eventually([&] { return !broker.PositionsReference().empty(); }));
    EXPECT_NE(SegmentReference(), broker.PositionsReference());

    Json::Value position(Json::objectValue);
    position["Tag"] = "position";
    position["PositionBase"]["AccountId"] = "ACC-1";
    Json::Value payload(Json::arrayValue);
    payload.append(position);
    ASSERT_TRUE(broker.PushPositions(payload));
    broker.PushQuote(101, BidUpdate(30.0));
    ASSERT_TRUE(waiter->WaitFor(CSN_UPDATED));
    ASSERT_TRUE(Eventually([&] { return log.Has("ACC-1/positions:position"); }));
    EXPECT_EQ(waiter->Count(CSN_UPDATED), 1);
    EXPECT_DOUBLE_EQ(Value(aaa, SSX_BID), 30.0);
}

TEST_F(StreamingTest, AResetCreatesTheSubscriptionsAnew)
{
    auto [aaa, waiter] = StreamAaa();
    const std::string reference = SegmentReference();
    ASSERT_TRUE(broker.PushReset());
    ASSERT_TRUE(
        Eventually([&] { return broker.CountCalls("POST", "trade/v1/infoprices/subscriptions") == 2; }));
    EXPECT_EQ(broker.CountCalls("DELETE", "trade/v1/infoprices/subscriptions/"), 1);
    // The fake counts the request before it enters the subscription.
    EXPECT_TRUE(Eventually([&] { return SegmentReference() == reference; }));
    EXPECT_TRUE(Logged("Received _resetsubscription from server\r\n"));
    // The account streams are made anew as well.
    EXPECT_TRUE(
        Eventually([&] { return broker.CountCalls("POST", "port/v1/positions/subscriptions") == 2; }));
    EXPECT_EQ(broker.CountCalls("DELETE", "port/v1/positions/subscriptions/"), 1);
    ASSERT_TRUE(waiter->WaitFor(CSN_LOADED, 2)); // the new subscription's snapshot is in
    ASSERT_TRUE(broker.PushQuote(101, BidUpdate(25.0)));
    ASSERT_TRUE(Eventually([&] { return Value(aaa, SSX_BID) == 25.0; }));
}

TEST_F(StreamingTest, ADroppedConnectionResumesAfterItsLastMessage)
{
    auto [aaa, waiter] = StreamAaa();
    broker.PushQuote(101, BidUpdate(22.0));
    ASSERT_TRUE(waiter->WaitFor(CSN_UPDATED));
    const std::int64_t seen = broker.LastMessageId();
    ASSERT_TRUE(Eventually([&] { return feed->GetLastMessageId() == seen; }));
    ASSERT_TRUE(broker.DropStreaming());
    broker.PushQuote(101, BidUpdate(23.0)); // sent while the connection is down
    ASSERT_TRUE(Eventually([&] { return broker.StreamingResources().size() == 2; }));
    const std::string resumed = broker.StreamingResources()[1];
    EXPECT_NE(resumed.find("&messageid=" + std::to_string(seen)), std::string::npos) << resumed;
    EXPECT_EQ(broker.StreamingResources()[0].find("messageid"), std::string::npos);
    ASSERT_TRUE(Eventually([&] { return Value(aaa, SSX_BID) == 23.0; }));
}

TEST_F(StreamingTest, MalformedRecordsAreDroppedAndTheConnectionStays)
{
    auto [aaa, waiter] = StreamAaa();
    const std::string reference = SegmentReference();
    broker.PushRaw(std::string(12, '\x01'));
    broker.PushRaw(FakeBroker::EncodeRecord(5000, reference, "{\"Uic\":101,"));
    broker.PushRaw(
        FakeBroker::EncodeRecord(5001, reference, R"([{"Uic":101,"Quote":{"Bid":1}}])").substr(0, 30));
    broker.PushQuote(101, BidUpdate(24.0));
    ASSERT_TRUE(Eventually([&] { return Value(aaa, SSX_BID) == 24.0; }));
    EXPECT_EQ(broker.StreamingResources().size(), 1u);
    EXPECT_EQ(waiter->Count(CSN_UPDATED), 1);
}

TEST_F(StreamingTest, ARefusedSegmentIsSentAgainAfterAPause)
{
    broker.QueueReply("trade/v1/infoprices/subscriptions", {429, R"({"Message":"slow down"})"});
    StartFeed();
    auto [aaa, waiter] = Watch("AAA");
    feed->StartStreaming();
    ASSERT_TRUE(waiter->WaitFor(CSN_LOADED));
    EXPECT_EQ(broker.CountCalls("POST", "trade/v1/infoprices/subscriptions"), 2);
    EXPECT_EQ(Statuses().front().first, FEED_STATUS_TOO_MANY_REQUESTS);
}

TEST_F(StreamingTest, ASilentSegmentIsSubscribedAgain)
{
    BrokerSettings settings = FastSettings();
    settings.silenceLimitSeconds = 1;
    auto [aaa, waiter] = StreamAaa(settings);
    broker.SetSilent(true);
    ASSERT_TRUE(waiter->WaitFor(CSN_LOADED, 2)); // the new subscription's snapshot
    EXPECT_GE(broker.CountCalls("DELETE", "trade/v1/infoprices/subscriptions/"), 1);
    EXPECT_TRUE(Logged("Detected segment " + SegmentReference() + " is stale\r\n"));
    EXPECT_TRUE(Logged("Reset InfoPrice Stream Count <= 8\r\n"));
}

TEST_F(StreamingTest, RefusedConnectionsDoNotEndStreaming)
{
    broker.RefuseStreamingConnections(2);
    StartFeed();
    feed->StartStreaming();
    ASSERT_TRUE(Eventually([&] { return broker.StreamingResources().size() == 1; }));
    ASSERT_TRUE(Eventually([&] { return feed->GetOpenCount() == 1; }));
    // Closed by the broker, then refused again: the feed still gets back on.
    broker.RefuseStreamingConnections(1);
    broker.CloseStreaming(1001, "Going away");
    ASSERT_TRUE(Eventually([&] { return broker.StreamingResources().size() == 2; }));
    EXPECT_FALSE(feed->IsExiting());

    feed->StopAll();
    EXPECT_EQ(feed->GetOpenCount(), 0);
    EXPECT_TRUE(Eventually([&] { return broker.OpenStreamingConnections() == 0; }));
}

// A segment whose accepted subscription came back as no snapshot object is deleted and made
// again; a refused or unreadable one is made again: its quotes load in every case.
TEST_F(StreamingTest, SegmentRepliesOfAnyShapeEndInQuotesOrAnotherAttempt)
{
    Json::Value valid;
    ASSERT_TRUE(ParseBrokerJson(R"({"ContextId":"c","ReferenceId":"1",)"
                                R"("Snapshot":{"Data":[{"Uic":101,"Quote":{"Bid":20.95,"Ask":21.05}}]}})",
                                valid));
    std::vector<reply_shapes::Shape> shapes = reply_shapes::AllShapes(valid, {"Snapshot", "ReferenceId"});
    for (const char* body : {R"({"Snapshot":{"Data":"x"}})", R"({"Snapshot":{"Data":[7,"x",[]]}})"})
        shapes.push_back({body, body, true});
    BrokerSettings settings = FastSettings();
    settings.segmentRetrySeconds = 0;
    for (const reply_shapes::Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        Json::Value reply;
        const bool json = ParseBrokerJson(shape.body, reply) && !reply.isNull();
        const bool taken = JsonMember(reply, "Snapshot").isObject();
        const bool quoted =
            taken && JsonElement(JsonMember(JsonMember(reply, "Snapshot"), "Data"), 0).isObject();
        broker.ClearCalls();
        broker.QueueReply("trade/v1/infoprices/subscriptions", {201, shape.body});
        StartFeed(settings);
        auto [aaa, waiter] = Watch("AAA");
        feed->StartStreaming();
        if (!taken || quoted)
        {
            ASSERT_TRUE(waiter->WaitFor(CSN_LOADED));
        }
        else
        {
            // Taken without a quote: subscribed, and its updates have their handler.
            ASSERT_TRUE(Eventually(
                [&]
                {
                    const auto segments = feed->GetPriceSegments().GetSegments();
                    return segments.size() == 1 && segments[0]->GetState() == 0 &&
                           feed->HasStreamHandler(segments[0]->GetReferenceId());
                }));
        }
        EXPECT_EQ(broker.CountCalls("POST", "trade/v1/infoprices/subscriptions"), taken ? 1 : 2);
        EXPECT_EQ(broker.CountCalls("DELETE", "trade/v1/infoprices/subscriptions/"), json && !taken ? 1 : 0);
        EXPECT_FALSE(feed->IsExiting());
        EndFeed();
        broker.ClearQueuedReplies();
    }
}

// The queue between the connection and the stream worker holds at most the bound's bytes: the
// connection waits meanwhile. A message larger than the bound still passes, alone.
TEST_F(StreamingTest, TheStreamQueueIsBoundedByBytes)
{
    BrokerSettings settings = FastSettings();
    settings.streamQueueBytes = 4096;
    StartFeed(settings);
    auto handler = std::make_shared<streaming_test::HoldingHandler>();
    std::future<void> third;
    // Whatever fails below, the worker is let go before the connection's wait is waited for.
    const std::unique_ptr<streaming_test::HoldingHandler, void (*)(streaming_test::HoldingHandler*)> release(
        handler.get(), [](streaming_test::HoldingHandler* held) { held->Release(); });
    feed->RegisterStreamHandler(9999, handler);
    feed->StartStreaming();
    feed->QueueStreamMessage(streaming_test::PaddedRecord(1, 1));
    ASSERT_TRUE(handler->WaitForMessages(1)); // the worker is held in it
    std::string second = streaming_test::PaddedRecord(2, 3000);
    const std::size_t secondBytes = second.size();
    feed->QueueStreamMessage(std::move(second));
    EXPECT_EQ(feed->GetQueuedStreamBytes(), secondBytes);
    third = std::async(std::launch::async,
                       [&] { feed->QueueStreamMessage(streaming_test::PaddedRecord(3, 3000)); });
    EXPECT_EQ(third.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(feed->GetQueuedStreamBytes(), secondBytes);
    handler->Release();
    ASSERT_EQ(third.wait_for(20s), std::future_status::ready);
    feed->QueueStreamMessage(streaming_test::PaddedRecord(4, 8000));
    ASSERT_TRUE(handler->WaitForMessages(4));
    EXPECT_EQ(handler->pads, (std::vector<std::size_t>{1, 3000, 3000, 8000}));
    EXPECT_TRUE(Eventually([&] { return feed->GetQueuedStreamBytes() == 0; }));
}
