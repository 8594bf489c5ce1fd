/*
 * Checks the way back from a scan: turning a JSON reply into field keys and rows, and running a
 * whole request through TradeSeekerContext. The first tests hand JSON straight to ParseScanReply.
 * The later ones let the context send to a fake data service and watch its two callbacks and its
 * done event. A good reply reaches the result callback, a failed or unreadable one the end
 * callback, and a context detached beforehand calls neither. The last test holds a worker inside
 * the result callback while another thread detaches.
 */
#include "views/tradeseeker/TradeSeekerScan.h"

#include "dataservice/PassThroughRequests.h"
#include "platform/system/Event.h"
#include "tests/dataservice/DataServiceFixture.h"

#include <gtest/gtest.h>

namespace
{
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    // newCharReader hands ownership to its caller, so the reader goes straight into a unique_ptr.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

// For replies that must parse; the test of malformed replies calls ParseScanReply itself to see it
// fail.
TradeSeekerResponse Parse(const std::string& json, bool optionScan = false)
{
    TradeSeekerResponse response;
    EXPECT_TRUE(ParseScanReply(ParseJson(json), optionScan, response)) << json;
    return response;
}
} // namespace

TEST(TradeSeekerReplyTest, SplitsFieldListsWithQuotesAndEscapes)
{
    // A comma inside quotes does not split, and an empty entry between two commas is kept. Raw
    // literals keep their backslashes, so \" there is an escaped quote, while the ordinary literal
    // "a,b\\" ends in a single backslash.
    const struct
    {
        const char* text;
        std::vector<std::string> keys;
        bool ok;
    } cases[] = {
        {"", {}, true},
        {"sym,last", {"sym", "last"}, true},
        {R"(sym,"a,b",'c')", {"sym", "a,b", "c"}, true},
        {R"(x\"y,z\\w)", {"x\"y", "z\\w"}, true},
        {"a,,b", {"a", "", "b"}, true},
        {"a,b\\", {}, false},  // trailing backslash
        {"a\\q,b", {}, false}, // unknown escape
    };
    for (const auto& c : cases)
    {
        // The old entry must be gone in both outcomes: replaced on success, and cleared when the
        // text is rejected.
        std::vector<std::string> keys{"stale"};
        EXPECT_EQ(SplitFieldList(c.text, keys), c.ok) << c.text;
        EXPECT_EQ(keys, c.keys) << c.text;
    }
}

TEST(TradeSeekerReplyTest, FieldKeysFollowTheOrderAndTheKeySet)
{
    // The keys follow FieldOrder, duplicates included, and are filtered by the kind of scan, not
    // by Fields. In the second row vol passes for a stock scan although Fields lacks it; in the
    // first it is dropped for an option scan, which takes avgvol20nok instead. An empty order
    // gives no keys.
    const struct
    {
        const char* fields;
        const char* order;
        bool optionScan;
        std::vector<std::string> keys;
    } cases[] = {
        {"sym,last,avgvol20", "sym,avgvol20nok,vol", true, {"sym", "avgvol20nok"}},
        {"sym,avgvol20", "sym,avgvol20,avgvol20nok,vol,volnok", false, {"sym", "avgvol20", "vol"}},
        {"sym",
         "name,open,high,low,last,change,unknown,sym,sym",
         false,
         {"name", "open", "high", "low", "last", "change", "sym", "sym"}},
        {"sym,extra", "", false, {}},
    };
    for (const auto& c : cases)
    {
        Json::Value reply(Json::objectValue);
        reply["Fields"] = c.fields;
        reply["FieldOrder"] = c.order;
        TradeSeekerResponse response;
        ASSERT_TRUE(ParseScanReply(reply, c.optionScan, response));
        EXPECT_EQ(response.fieldKeys, c.keys) << c.order;
        EXPECT_TRUE(response.rows.empty());
    }
}

TEST(TradeSeekerReplyTest, ValuesKeepTheirKind)
{
    const TradeSeekerResponse response = Parse(R"({
        "Fields": "sym,whole,real,text,big,none,flag,list,absent",
        "Data": [{"sym": "IBM", "whole": 5.0, "real": 5.5, "text": "5", "big": 3000000000,
                  "none": null, "flag": true, "list": [1], "extra": 1}]})");
    ASSERT_EQ(response.rows.size(), 1u);
    const ScanResultRow& row = response.rows[0];
    EXPECT_EQ(row.symbol, "IBM");
    // A number's value decides its kind, not its spelling: 5.0 is whole and becomes an int.
    // 3000000000 is whole too but above 2147483647, the largest 32-bit int, so it is stored as a
    // double.
    EXPECT_EQ(row.Value("whole"), ResultValue(5));
    EXPECT_EQ(row.Value("real"), ResultValue(5.5));
    EXPECT_EQ(row.Value("text"), ResultValue(std::string("5")));
    EXPECT_EQ(row.Value("big"), ResultValue(3000000000.0));
    EXPECT_EQ(row.values->size(), 4u); // null, bool, array, absent and unlisted store nothing
    // The sym field becomes the row's symbol and is not stored a second time among the values.
    EXPECT_EQ(row.Find("sym"), nullptr);

    // Conversions: a number read as text is empty; a text reads its leading number.
    EXPECT_EQ(row.Value("real").AsText(), "");
    // Reading stops at the x, which gives 12.5, and the int form cuts that to 12. Cutting goes
    // toward zero, so -2.9 below becomes -2, not -3.
    EXPECT_EQ(ResultValue(std::string("12.5x")).AsDouble(), 12.5);
    EXPECT_EQ(ResultValue(std::string("12.5x")).AsInt(), 12);
    EXPECT_EQ(ResultValue(-2.9).AsInt(), -2);
    EXPECT_EQ(ResultValue(7).AsDouble(), 7.0);
    // Value answers a missing key with an empty text, so callers need no null check, as they do
    // with Find.
    EXPECT_EQ(row.Value("absent"), ResultValue(std::string()));
}

TEST(TradeSeekerReplyTest, RowsWithoutDataOrFields)
{
    // A null element still yields an empty row, so rows and elements keep the same count. Data
    // that is an object instead of an array gives no rows. Without Fields the row exists, but not
    // even its sym is read, and a sym that is a number leaves the symbol empty.
    const struct
    {
        const char* json;
        std::size_t rows;
        const char* firstSymbol;
    } cases[] = {
        {R"({"Fields": "sym", "FieldOrder": "sym"})", 0, nullptr},
        {R"({"Fields": "sym", "Data": {"sym": "IBM"}})", 0, nullptr},
        {R"({"Data": [{"sym": "IBM"}]})", 1, ""},
        {R"({"Fields": "sym", "Data": [null, {"sym": "IBM"}]})", 2, ""},
        {R"({"Fields": "sym", "Data": [{"sym": 5}]})", 1, ""},
    };
    for (const auto& c : cases)
    {
        const TradeSeekerResponse response = Parse(c.json);
        ASSERT_EQ(response.rows.size(), c.rows) << c.json;
        if (c.firstSymbol)
        {
            EXPECT_EQ(response.rows[0].symbol, c.firstSymbol) << c.json;
            EXPECT_TRUE(response.rows[0].values->empty()) << c.json;
        }
    }
}

TEST(TradeSeekerReplyTest, MalformedRepliesFailWithoutThrowing)
{
    // These are valid JSON but not valid scan replies: a wrong top-level type, an element that is
    // no object, or a field list with a bad escape. The two backslashes in a raw literal reach the
    // field list as one, so "sym,bad\\" ends in a lone backslash.
    const char* cases[] = {
        R"([1, 2])",
        R"("text")",
        R"({"Fields": "sym", "Data": [{"sym": "IBM"}, 5]})",
        R"({"Fields": "sym", "Data": [["IBM"]]})",
        R"({"Fields": "sym,bad\\", "Data": []})",
        R"({"Fields": "sym", "FieldOrder": "sym,\\z"})",
    };
    for (const char* json : cases)
    {
        TradeSeekerResponse response;
        // Failure must leave nothing behind, neither this old key nor the IBM row that precedes
        // the bad element 5 in the third case.
        response.fieldKeys = {"stale"};
        // Starts as true, so a call that throws before assigning also fails the check for false.
        bool ok = true;
        EXPECT_NO_THROW(ok = ParseScanReply(ParseJson(json), false, response)) << json;
        EXPECT_FALSE(ok) << json;
        EXPECT_TRUE(response.rows.empty() && response.fieldKeys.empty()) << json;
    }
}

TEST(TradeSeekerReplyTest, OptionRowsTakeTheBrokerOptionSymbol)
{
    // The symbol is built from the underlying, the expiration, the side and the strike. For
    // 20250117 that is day 17, F for January and year 25, so a 150 call on IBM becomes
    // IBM/17F25C150. The strike may be a number or text. If a part is missing, empty, of the wrong
    // type or zero, the row keeps its own "X".
    const struct
    {
        const char* element;
        const char* symbol;
    } cases[] = {
        {R"({"sym": "X", "undersym": "IBM", "strike": 150, "corp": "C", "expiration": 20250117})",
         "IBM/17F25C150"},
        {R"({"sym": "X", "undersym": "IBM", "strike": "42.5", "corp": "P", "expiration": 20250117})",
         "IBM/17F25P42.5"},
        {R"({"sym": "X", "undersym": "IBM", "strike": 150, "corp": "c", "expiration": 20250117})",
         "IBM/17F25P150"}, // only "C" is a call
        {R"({"sym": "X", "undersym": "IBM", "strike": 150, "expiration": 20250117})", "X"},
        {R"({"sym": "X", "undersym": "", "strike": 150, "corp": "C", "expiration": 20250117})", "X"},
        {R"({"sym": "X", "undersym": 7, "strike": 150, "corp": "C", "expiration": 20250117})", "X"},
        {R"({"sym": "X", "undersym": "IBM", "strike": 0, "corp": "C", "expiration": 20250117})", "X"},
        {R"({"sym": "X", "undersym": "IBM", "strike": 150, "corp": "C"})", "X"},
    };
    for (const auto& c : cases)
    {
        const TradeSeekerResponse response = Parse(
            std::string(R"({"Fields": "sym,undersym,strike,corp,expiration", "Data": [)") + c.element + "]}",
            true);
        ASSERT_EQ(response.rows.size(), 1u);
        EXPECT_EQ(response.rows[0].symbol, c.symbol) << c.element;
    }
    // Stock scans keep the row's own symbol.
    const TradeSeekerResponse stock = Parse(
        R"({"Fields": "sym,undersym,strike,corp,expiration", "Data": [{"sym": "X", "undersym": "IBM",
            "strike": 150, "corp": "C", "expiration": 20250117}]})");
    EXPECT_EQ(stock.rows[0].symbol, "X");
}

// ---- A scan against the fake data service ----------------------------------

class TradeSeekerContextTest : public DataServiceFixture
{
protected:
    // Collects what the callbacks report. The callbacks made in MakeContext hold a reference to
    // it, so it must outlive their use by the context.
    struct Heard
    {
        int results = 0;
        int ended = 0;
        TradeSeekerResponse response;
        std::string token;
    };

    std::shared_ptr<TradeSeekerContext> MakeContext(const TradeSeekerCriteria& criteria, Heard& heard)
    {
        TradeSeekerRequest request{criteria, service.sessionToken};
        return std::make_shared<TradeSeekerContext>(
            request,
            [&heard](TradeSeekerRequest sent, const TradeSeekerResponse& response)
            {
                ++heard.results;
                // The response arrives by reference, so the test takes its own copy to look at
                // after the callback has returned.
                heard.response = response;
                heard.token = sent.sessionToken;
            },
            [&heard](const TradeSeekerRequest&) { ++heard.ended; });
    }

    void SetUp() override
    {
        // An override is not chained by itself, so the fixture's own SetUp has to be called by
        // name, before the session starts.
        DataServiceFixture::SetUp();
        StartSession(MakeClient());
    }
};

TEST_F(TradeSeekerContextTest, StockScanDeliversRowsOnce)
{
    TradeSeekerCriteria criteria;
    criteria.scanNumbers[0] = 650;
    criteria.useScanList = true;
    criteria.scanList = {"BBB", "CCC", "A&B"};
    Heard heard;
    auto context = MakeContext(criteria, heard);
    // Wait(0) polls without blocking. The event is set before a request has been sent and again
    // after it succeeds, so a waiter is not held up by an idle context.
    EXPECT_EQ(context->GetDoneEvent().Wait(0), WAIT_OBJECT_0);
    context->SendRequest(*client);
    EXPECT_EQ(heard.results, 1);
    EXPECT_EQ(heard.ended, 0);
    EXPECT_EQ(heard.token, service.sessionToken);
    EXPECT_EQ(context->GetDoneEvent().Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(heard.response.fieldKeys,
              (std::vector<std::string>{"sym", "last", "change", "vol", "avgvol20", "sector", "bullscore"}));
    ASSERT_EQ(heard.response.rows.size(), 2u);
    EXPECT_EQ(heard.response.rows[0].symbol, "BBB");
    EXPECT_EQ(heard.response.rows[0].Value("avgvol20"), ResultValue(1234567));
    EXPECT_EQ(heard.response.rows[1].Value("bullscore"), ResultValue(10.2));

    const FakeDataServiceCall call = service.Calls().back();
    EXPECT_EQ(call.path, "/data/scan");
    // The ampersand in "A&B" must arrive inside one symbol and not begin another parameter.
    EXPECT_EQ(call.GetAll("symbols"), (std::vector<std::string>{"A&B", "BBB", "CCC"}));
    EXPECT_EQ(call.Get("exchange"), "AllUS");

    // A context sends once.
    context->SendRequest(*client);
    EXPECT_EQ(service.CountCalls("/data/scan"), 1);
    EXPECT_EQ(heard.results, 1);
}

TEST_F(TradeSeekerContextTest, OptionScanRenamesRows)
{
    TradeSeekerCriteria criteria;
    criteria.scanNumbers[0] = 2003820;
    Heard heard;
    // The context is a temporary that lives until the end of this statement. That is enough
    // because the result callback runs before SendRequest returns.
    MakeContext(criteria, heard)->SendRequest(*client);
    ASSERT_EQ(heard.results, 1);
    EXPECT_EQ(heard.response.fieldKeys, (std::vector<std::string>{"sym", "undersym", "strike", "expiration",
                                                                  "corp", "last", "volnok", "avgvol20nok"}));
    ASSERT_EQ(heard.response.rows.size(), 3u);
    EXPECT_EQ(heard.response.rows[0].symbol, "AAA/17F25C100");
    // The row's symbol was rebuilt from its parts, and the underlying can still be read on its
    // own.
    EXPECT_EQ(heard.response.rows[0].UnderlyingSymbol(), "AAA");
}

TEST_F(TradeSeekerContextTest, FailedOrUnreadableRepliesOnlyEndTheScan)
{
    const struct
    {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"status 500", [this] { service.SetFault(FakeFault::Json500); }},
        {"html", [this] { service.SetFault(FakeFault::Html500); }},
        {"dropped", [this] { service.SetFault(FakeFault::CloseWithoutReply); }},
        {"not an object",
         [this]
         {
             service.rawBody = "[1,2,3]";
             service.SetFault(FakeFault::RawBody);
         }},
        {"bad element",
         [this]
         {
             // One bad element rejects the whole reply, so the good row "A" is not delivered
             // either.
             service.rawBody = R"({"Fields": "sym", "Data": [{"sym": "A"}, "B"]})";
             service.SetFault(FakeFault::RawBody);
         }},
        {"bad escape",
         [this]
         {
             service.rawBody = R"({"Fields": "sym\\", "Data": []})";
             service.SetFault(FakeFault::RawBody);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The service is shared by the cases, so the fault of the previous one is removed before
        // the next is set.
        service.ClearFaults();
        c.arrange();
        Heard heard;
        auto context = MakeContext(TradeSeekerCriteria(), heard);
        EXPECT_NO_THROW(context->SendRequest(*client));
        EXPECT_EQ(heard.results, 0);
        EXPECT_EQ(heard.ended, 1);
        // After a failure the event stays unset, unlike after a delivered result. The caller
        // learns of the failure from the end callback.
        EXPECT_EQ(context->GetDoneEvent().Wait(0), WAIT_TIMEOUT);
    }
}

TEST_F(TradeSeekerContextTest, DetachedContextCallsNothing)
{
    Heard heard;
    auto context = MakeContext(TradeSeekerCriteria(), heard);
    // Detaching comes first here, so the send must leave both callbacks alone. The done event
    // stays set, and nobody waiting on it gets stuck.
    context->Detach();
    context->SendRequest(*client);
    EXPECT_EQ(heard.results, 0);
    EXPECT_EQ(heard.ended, 0);
    EXPECT_EQ(context->GetDoneEvent().Wait(0), WAIT_OBJECT_0);
}

TEST_F(TradeSeekerContextTest, DetachWaitsForARunningCallback)
{
    // The view lets go while the worker is inside the result callback: Detach
    // returns only after the callback has finished.
    CEvent inside(false, true);
    // The two events order the threads: inside tells the test that the worker has entered the
    // callback, and release lets the worker leave it.
    CEvent release(false, true);
    // Atomic because the worker writes it while another thread reads it.
    std::atomic<bool> finished{false};
    TradeSeekerCriteria criteria;
    criteria.scanNumbers[0] = 650;
    auto context = std::make_shared<TradeSeekerContext>(
        TradeSeekerRequest{criteria, ""},
        [&](TradeSeekerRequest, const TradeSeekerResponse&)
        {
            inside.SetEvent();
            // The wait has a limit, so a test that goes wrong cannot hold the worker forever.
            release.Wait(20000);
            finished = true;
        },
        nullptr);
    std::thread worker([&] { context->SendRequest(*client); });
    ASSERT_EQ(inside.Wait(20000), WAIT_OBJECT_0);
    std::thread viewThread(
        [&]
        {
            // Detach may begin before or after release is set. In both orders the callback must
            // have finished by the time it returns.
            context->Detach();
            EXPECT_TRUE(finished.load());
        });
    // Must come before the joins. Detach waits for the callback and the callback waits for this
    // event, so joining first would stall until the callback's wait runs out.
    release.SetEvent();
    viewThread.join();
    worker.join();
}
