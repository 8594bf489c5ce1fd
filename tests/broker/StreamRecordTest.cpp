/*
 * Checks how stream messages are cut into records, handed to handlers by reference id and moved
 * about as owned bytes, and how a price segment tracks staleness, instruments and quote hints. The
 * splitting tests call the parser directly. The dispatch tests call OnStreamMessage on a feed with
 * a RecordingHandler registered under 42 and read what it recorded as soon as the call returns, so
 * dispatch has to finish within the call. The segment tests pass in the time and compare record
 * and cache addresses, so they need no running stream.
 */
#include "tests/broker/BrokerFixture.h"

#include "broker/StreamRecord.h"

namespace streamrecord_test
{
std::string Record(std::int64_t id, const std::string& referenceId, const std::string& payload)
{
    return FakeBroker::EncodeRecord(id, referenceId, payload);
}

// Records the messages a subscription's handler receives.
class RecordingHandler : public IStreamHandler
{
public:
    int Handle(const Json::Value& message, int referenceId) override
    {
        std::lock_guard guard(lock);
        seen.push_back(std::to_string(referenceId) + ":" + WriteCompactJson(message));
        return 1;
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard guard(lock);
        return seen;
    }
    std::mutex lock;
    std::vector<std::string> seen;
};
} // namespace streamrecord_test

using streamrecord_test::Record;
using streamrecord_test::RecordingHandler;

TEST(StreamRecordTest, MessagesSplitIntoRecordsWithoutReadingPastTheEnd)
{
    const std::string one = Record(7, "42", R"({"a":1})");
    const std::string two = one + Record(8, "_heartbeat", "[]");
    struct Case
    {
        const char* name;
        std::string message;
        std::size_t records;
        bool truncated;
    } cases[] = {
        {"one record", one, 1, false},
        {"two records", two, 2, false},
        {"eleven bytes", one.substr(0, 11), 0, true},
        {"shorter than a header", one.substr(0, 15), 0, true},
        {"reference id cut", one.substr(0, 17), 0, true},
        {"payload cut", one.substr(0, one.size() - 1), 0, true},
        {"second record cut", two.substr(0, two.size() - 3), 1, true},
        {"payload size past the end", one.substr(0, 14) + std::string("\xff\xff\xff\x7f", 4) + "{}", 0, true},
        {"empty", "", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const StreamMessage parsed = ParseStreamMessage(c.message);
        EXPECT_EQ(parsed.records.size(), c.records);
        EXPECT_EQ(parsed.truncated, c.truncated);
    }
    // The records refer to the bytes of the message, so `two` has to outlive `parsed`; a temporary
    // string here would leave them dangling.
    const StreamMessage parsed = ParseStreamMessage(two);
    EXPECT_EQ(parsed.records[0].messageId, 7);
    EXPECT_EQ(parsed.records[0].referenceId, "42");
    EXPECT_EQ(parsed.records[0].payload, R"({"a":1})");
    EXPECT_EQ(parsed.records[1].messageId, 8);
    EXPECT_EQ(parsed.records[1].referenceId, "_heartbeat");

    EXPECT_EQ(StreamReferenceNumber("42"), 42);
    EXPECT_EQ(StreamReferenceNumber("_heartbeat"), 0);
    // Digits must fill the whole id: 4a gives 0 and not 4, and 99999999999, beyond a 32-bit int,
    // gives 0 and not a clipped value.
    EXPECT_EQ(StreamReferenceNumber("4a"), 0);
    EXPECT_EQ(StreamReferenceNumber(""), 0);
    EXPECT_EQ(StreamReferenceNumber("99999999999"), 0);
}

class StreamDispatchTest : public BrokerFixture
{
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        MakeFeed();
        handler = std::make_shared<RecordingHandler>();
        feed->RegisterStreamHandler(42, handler);
    }
    std::shared_ptr<RecordingHandler> handler;
};

TEST_F(StreamDispatchTest, RecordsReachTheHandlerOfTheirReferenceId)
{
    feed->OnStreamMessage(Record(5, "42", R"({"a":1})"));
    // An array payload is unpacked into one Handle call per element, in order, so this record
    // gives three entries. Nobody is registered for 43, yet its record still moves the last
    // message id to 7.
    feed->OnStreamMessage(Record(6, "42", R"([{"b":1},{"b":2},{"b":3}])") + Record(7, "43", R"({"c":1})"));
    EXPECT_EQ(handler->Seen(),
              (std::vector<std::string>{R"(42:{"a":1})", R"(42:{"b":1})", R"(42:{"b":2})", R"(42:{"b":3})"}));
    EXPECT_EQ(feed->GetLastMessageId(), 7);

    feed->UnregisterStreamHandler(42);
    feed->OnStreamMessage(Record(8, "42", R"({"a":2})"));
    EXPECT_EQ(handler->Seen().size(), 4u);
}

// Subscriptions come and go in any order: each record still reaches the handler registered
// last under its own id, and an id taken away leaves the others' handlers in place.
TEST_F(StreamDispatchTest, HandlersStayWithTheirIdsAsOthersComeAndGo)
{
    const int ids[] = {7, 99, 3, 50};
    std::map<int, std::shared_ptr<RecordingHandler>> handlers;
    for (int id : ids)
        feed->RegisterStreamHandler(id, handlers[id] = std::make_shared<RecordingHandler>());
    auto replaced = std::make_shared<RecordingHandler>();
    feed->RegisterStreamHandler(99, replaced);
    feed->UnregisterStreamHandler(7);
    feed->UnregisterStreamHandler(8); // never registered
    EXPECT_FALSE(feed->HasStreamHandler(7));
    EXPECT_TRUE(feed->HasStreamHandler(42));
    // 7 is sent although its handler was removed, and 42 comes from SetUp, so the loop covers a
    // missing id, a replaced one and untouched ones.
    for (int id : {3, 7, 42, 50, 99})
        feed->OnStreamMessage(Record(id, std::to_string(id), R"({"n":1})"));
    EXPECT_TRUE(handlers[7]->Seen().empty());
    EXPECT_TRUE(handlers[99]->Seen().empty()) << "the replaced handler hears nothing more";
    EXPECT_EQ(handlers[3]->Seen(), std::vector<std::string>{R"(3:{"n":1})"});
    EXPECT_EQ(handlers[50]->Seen(), std::vector<std::string>{R"(50:{"n":1})"});
    EXPECT_EQ(replaced->Seen(), std::vector<std::string>{R"(99:{"n":1})"});
    EXPECT_EQ(handler->Seen(), std::vector<std::string>{R"(42:{"n":1})"});
}

TEST_F(StreamDispatchTest, HeartbeatsReachTheSubscriptionsTheyName)
{
    // The record itself is addressed to _heartbeat, so the target comes from each entry's
    // OriginatingReferenceId. The handler of 42 gets only its own inner entry, and 77, with no
    // handler, is passed over.
    feed->OnStreamMessage(Record(
        9, "_heartbeat",
        R"([{"ReferenceId":"_heartbeat","Heartbeats":[{"OriginatingReferenceId":"42","Reason":"NoNewData"},
                                                       {"OriginatingReferenceId":"77","Reason":"NoNewData"}]}])"));
    EXPECT_EQ(handler->Seen(),
              (std::vector<std::string>{R"(42:{"OriginatingReferenceId":"42","Reason":"NoNewData"})"}));
}

TEST_F(StreamDispatchTest, MalformedMessagesAreDroppedWithADiagnostic)
{
    const std::string good = Record(10, "42", R"({"a":1})");
    // A record that is not JSON ends its message; the connection goes on.
    feed->OnStreamMessage(Record(11, "42", "not json") + good);
    feed->OnStreamMessage(good.substr(0, 13));
    feed->OnStreamMessage(good + good.substr(0, good.size() - 2));
    // Two whole copies of the good record were sent, but the one behind the non-JSON record was
    // dropped with it, which leaves one entry.
    EXPECT_EQ(handler->Seen(), (std::vector<std::string>{R"(42:{"a":1})"}));
    EXPECT_TRUE(Logged("Stream record is not JSON, dropping the rest of its message\r\n"));
    EXPECT_TRUE(Logged("Dropped a stream message of 13 bytes shorter than its record\r\n"));
    EXPECT_TRUE(Logged("Stream message ends in a truncated record, dropped it\r\n"));
}

TEST(PriceSegmentTest, StaleCountsClimbAndStartAnewAfterAQuietPeriod)
{
    CTavroFeed feed(BrokerSettings{});
    CTavroStreamingPriceSegment segment(feed, 1, "Stock");
    EXPECT_FALSE(segment.CheckStale(1000, 45, 600)); // not watched yet
    segment.MarkFresh();
    const std::int32_t last = segment.GetLastUpdate();
    // The limit is exclusive: 45 seconds of silence is still fresh, 46 is stale.
    EXPECT_FALSE(segment.CheckStale(last + 45, 45, 600));
    EXPECT_TRUE(segment.CheckStale(last + 46, 45, 600));
    EXPECT_TRUE(segment.CheckStale(last + 100, 45, 600));
    EXPECT_EQ(segment.GetStaleCount(), 2);
    // The quiet period runs from the previous stale finding, not from the last update: 599 seconds
    // after the one at last + 100 the count goes on to 3, while 600 seconds after this one it
    // starts again at 1.
    EXPECT_TRUE(segment.CheckStale(last + 100 + 599, 45, 600));
    EXPECT_EQ(segment.GetStaleCount(), 3);
    EXPECT_TRUE(segment.CheckStale(last + 100 + 599 + 600, 45, 600));
    EXPECT_EQ(segment.GetStaleCount(), 1); // quiet for the reset period: counting starts anew
}

// Updates find their instrument by id: the ids must follow the instruments as they come and
// go, a removed one no longer found and the others still found as themselves.
TEST(PriceSegmentTest, InstrumentsAreFoundByIdAfterOthersLeave)
{
    CTavroFeed feed(BrokerSettings{});
    CTavroStreamingPriceSegment segment(feed, 1, "Stock");
    InstrumentRecord records[3];
    for (int i = 0; i < 3; ++i)
    {
        records[i].instrumentId = 100 + i;
        ASSERT_EQ(segment.AddInstrument(&records[i]), 1);
    }
    // Adding an instrument twice returns 0 and leaves one entry, so three adds and one removal
    // give the count of 2 below.
    EXPECT_EQ(segment.AddInstrument(&records[1]), 0);
    EXPECT_TRUE(segment.RemoveInstrument(&records[1]));
    EXPECT_FALSE(segment.RemoveInstrument(&records[1]));
    EXPECT_EQ(segment.FindByInstrumentId(100), &records[0]);
    EXPECT_EQ(segment.FindByInstrumentId(101), nullptr);
    EXPECT_EQ(segment.FindByInstrumentId(102), &records[2]);
    EXPECT_EQ(segment.FindByInstrumentId(0), nullptr);
    EXPECT_EQ(segment.GetInstrumentCount(), 2);
}

// The hints to the quote records follow their instruments as others leave, and a hint for an
// instrument the segment no longer holds is not kept.
TEST(PriceSegmentTest, QuoteHintsFollowTheirInstruments)
{
    CTavroFeed feed(BrokerSettings{});
    CTavroStreamingPriceSegment segment(feed, 1, "Stock");
    InstrumentRecord records[3];
    CSnapshotCache caches[3] = {CSnapshotCache("A"), CSnapshotCache("B"), CSnapshotCache("C")};
    for (int i = 0; i < 3; ++i)
    {
        records[i].instrumentId = 100 + i;
        ASSERT_EQ(segment.AddInstrument(&records[i]), 1);
        segment.KeepQuoteHint(&records[i], QuoteCacheHint{&caches[i], 5});
    }
    ASSERT_TRUE(segment.RemoveInstrument(&records[0]));
    segment.KeepQuoteHint(&records[0], QuoteCacheHint{&caches[1], 6});
    QuoteCacheHint hint;
    EXPECT_EQ(segment.FindByInstrumentId(102, &hint), &records[2]);
    EXPECT_EQ(hint.cache, &caches[2]);
    EXPECT_EQ(hint.erasures, 5u);
    EXPECT_EQ(segment.FindByInstrumentId(101, &hint), &records[1]);
    EXPECT_EQ(hint.cache, &caches[1]);
    EXPECT_EQ(hint.erasures, 5u);

    segment.ClearState(CTavroStreamingPriceSegment::UNSUBSCRIBE); // the deletion was made
    ASSERT_EQ(segment.AddInstrument(&records[0]), 1);
    // `hint` still holds cache 1 from the lookup of 101, so the null below shows that a lookup
    // overwrites it even when there is nothing to give.
    EXPECT_EQ(segment.FindByInstrumentId(100, &hint), &records[0]);
    EXPECT_EQ(hint.cache, nullptr) << "an instrument coming back starts without a hint";
}

// Parsed once when it arrives and moved through the stream queue: the records must still
// point into the bytes of the message they were moved with.
TEST(StreamRecordTest, ParsedMessagesKeepTheirRecordsWhenMoved)
{
    const std::string bytes = Record(7, "42", R"({"a":1})") + Record(8, "_heartbeat", "[]");
    // The source lives on the heap and is destroyed after the move, so a record still pointing
    // into it would be left dangling.
    auto first = std::make_unique<ParsedStreamMessage>(std::string(bytes));
    ParsedStreamMessage moved(std::move(*first));
    first.reset();
    std::deque<ParsedStreamMessage> queue;
    queue.push_back(std::move(moved));
    ParsedStreamMessage taken;
    // Assignment over an existing object is a separate path from the move constructor used so far,
    // and has to carry bytes and records across together.
    taken = std::move(queue.front());
    queue.pop_front();
    EXPECT_TRUE(moved.Parsed().records.empty());
    ASSERT_EQ(taken.Bytes(), bytes);
    const StreamMessage& parsed = taken.Parsed();
    ASSERT_EQ(parsed.records.size(), 2u);
    EXPECT_FALSE(parsed.truncated);
    EXPECT_EQ(parsed.records[0].messageId, 7);
    EXPECT_EQ(parsed.records[0].referenceId, "42");
    EXPECT_EQ(parsed.records[0].payload, R"({"a":1})");
    EXPECT_EQ(parsed.records[1].referenceId, "_heartbeat");
    EXPECT_EQ(parsed.records[1].payload, "[]");
    for (const StreamRecord& record : parsed.records)
    {
        // Equal text alone could come from another copy of the bytes; the address range shows that
        // each payload lies in the buffer `taken` owns.
        EXPECT_GE(record.payload.data(), taken.Bytes().data());
        EXPECT_LE(record.payload.data() + record.payload.size(), taken.Bytes().data() + taken.Bytes().size());
    }
}
