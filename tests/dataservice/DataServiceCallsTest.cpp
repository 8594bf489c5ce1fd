/*
 * Runs a data service client against a fake service and checks both ends: the status, thread and
 * reply a request receives, and the query, headers and body the service is sent. Client tests put
 * their settings and the service's data in place before MakeClient, mostly start a session, then
 * make a call and drain the client with WaitForQueuedRequests before reading what queued work
 * wrote. The request and table doubles only record their callbacks, and an event in the request
 * marks when its result may be read. Two tests without a client cover the percent encoding and
 * decoding that the queries rest on.
 */
#include "tests/dataservice/DataServiceFixture.h"

#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "dataservice/DataServiceRequest.h"
#include "dataservice/QueryText.h"
#include "platform/system/Event.h"
#include "tests/support/SilentHost.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace calls_test
{
// A pass-through request as the analytics requests are built.
class FakeRequest : public CDataServiceRequest
{
public:
    FakeRequest(std::string path, std::string tail) : path_(std::move(path)), tail_(std::move(tail)) {}

    // The tail is appended as it stands, so a caller must pass it already encoded and starting
    // with "&"; an empty tail leaves just the common query.
    void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                  const std::string& productCode) const override
    {
        path = BuildCommonQuery(path_, userName, token, productCode) + tail_;
    }
    Json::Value& GetReplyValue() override { return reply; }
    std::shared_ptr<CEvent> GetCancelEvent() const override { return cancel; }
    // The event is set last, so a thread that has waited on it finds the status, thread id and
    // count already written. The thread id is not atomic, so tests must read it only after such a
    // wait, after a drain or after a synchronous call.
    void OnStatus(int result) override
    {
        status = result;
        thread = std::this_thread::get_id();
        ++statusCalls;
        done.SetEvent();
    }
    // Goes on through OnStatus so that one event serves both callbacks. A reply therefore raises
    // both counters, while a plain status raises statusCalls alone; that difference tells which
    // callback the client used.
    void OnReply(int result) override
    {
        ++replyCalls;
        OnStatus(result);
    }

    Json::Value reply;
    // Null unless a test sets it, so by default GetCancelEvent hands the client no event to watch.
    std::shared_ptr<CEvent> cancel;
    std::atomic<int> status{0};
    std::atomic<int> statusCalls{0};
    std::atomic<int> replyCalls{0};
    std::thread::id thread;
    // Starts unsignalled, and nothing in this class resets it: a request that is executed twice
    // has it set from the first call on.
    CEvent done{false, true};

private:
    std::string path_;
    std::string tail_;
};

class FakeTable : public IDataServiceTable
{
public:
    void BuildQuery(std::string& path, const std::string& userName, const std::string& token,
                    const std::string& productCode) override
    {
        // Asks with version 12 while the directory test expects 13 afterwards, so the stored
        // version must have come from the reply and not from this query.
        path = BuildCommonQuery("/data/symbollist", userName, token, productCode) + "&version=12";
    }
    // On a null reply the lookups give version 0 and no data instead of failing; a reply whose
    // root is an array would make JsonCpp throw here.
    void OnReply(int result, const Json::Value& reply) override
    {
        status = result;
        version = reply["Version"].asInt();
        hasData = reply.isMember("Data");
    }

    int status = 0;
    int version = 0;
    bool hasData = false;
};

// The completion captures the event and not the request. A request whose own completion held a
// shared pointer to it would keep itself alive for ever.
std::shared_ptr<CLoginRequest> MakeLogin(const std::string& user, const std::string& password,
                                         std::shared_ptr<CEvent> done)
{
    auto request = std::make_shared<CLoginRequest>();
    request->response = std::make_shared<CLoginResponse>();
    request->cancel = std::make_shared<CEvent>(false, false);
    request->userName = user;
    request->password = password;
    request->completion = [done] { done->SetEvent(); };
    return request;
}
} // namespace calls_test

using DataServiceCallsTest = DataServiceFixture;

TEST_F(DataServiceCallsTest, LoginStartsTheSessionAndTakesTheReplysHosts)
{
    service.loginHosts.append("localhost");
    // Has a slash and so is no plain host name. The client must drop it, which is why two
    // endpoints are expected below: the built-in one and "localhost".
    service.loginHosts.append("bad/host");
    DataServiceClient& client = MakeClient();
    std::int32_t earliest = 0;
    // Set before the login is queued, because the date is delivered while the login is being
    // handled.
    client.SetEarliestDateSink([&](std::int32_t date) { earliest = date; });
    auto done = std::make_shared<CEvent>(false, true);
    auto request = calls_test::MakeLogin(service.userName, service.password, done);
    client.RequestLogin(request);
    client.WaitForQueuedRequests();
    // A wait of zero is enough: the queue has been drained, so the completion has either run by
    // now or never will.
    ASSERT_EQ(done->Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(request->response->replied, 1);
    EXPECT_EQ(request->response->errorCode, 0);
    EXPECT_EQ(client.GetSessionToken(), service.sessionToken);
    EXPECT_EQ(client.GetDataBearerToken(), service.dataBearerToken);
    EXPECT_DOUBLE_EQ(GetInterestRatePercent(), 5.25);
    EXPECT_EQ(earliest, MakeLocalTime(2015, 1, 2, 0, 0, 0));
    ASSERT_EQ(client.GetEndpoints().size(), 2u);
    EXPECT_EQ(client.GetEndpoints()[1].host, "localhost");

    // The at() call throws if the service recorded nothing, where an index would read past the
    // end.
    Json::Value body = service.Calls().at(0).body;
    EXPECT_EQ(body["username"].asString(), service.userName);
    EXPECT_EQ(body["password"].asString(), service.password);
    EXPECT_EQ(body["productcode"].asString(), service.productCode);
    EXPECT_EQ(body["productversion"].asString(), "7.1.0");
    EXPECT_TRUE(body["getfullresponse"].asBool());
}

// Two ways to fail are told apart. A wrong password is an answer from the service, with its own
// code and an empty response text; a refused connection gives the transport's code and a text of
// its own. Either way the completion runs and no session token is kept.
TEST_F(DataServiceCallsTest, LoginOutcomesReachTheResponse)
{
    struct Case
    {
        const char* password;
        bool refused;
        int code;
        const char* responseText;
        const char* errorMessage;
    };
    const Case cases[] = {
        {"wrong", false, 1, "", "Invalid user name or password."},
        {"secret", true, HTTP_SEND_FAILED, "Can not reach servers.", "Server Error -3"},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.password);
        // Written before MakeClient in each pass, so that every case gets a client made under its
        // own port. With the refusing port the password plays no part, which is why that case can
        // use the right one.
        settings->WriteProfileInt(DATASERVICE_SECTION, DATASERVICE_PORT,
                                  item.refused ? FakeDataService::RefusingPort() : service.Port());
        DataServiceClient& client = MakeClient();
        auto done = std::make_shared<CEvent>(false, true);
        auto request = calls_test::MakeLogin(service.userName, item.password, done);
        client.RequestLogin(request);
        client.WaitForQueuedRequests();
        EXPECT_EQ(done->Wait(0), WAIT_OBJECT_0);
        EXPECT_EQ(request->response->errorCode, item.code);
        EXPECT_EQ(request->response->responseText, item.responseText);
        EXPECT_EQ(request->response->errorMessage, item.errorMessage);
        EXPECT_TRUE(client.GetSessionToken().empty());
    }
}

TEST_F(DataServiceCallsTest, CancelledLoginReportsNothing)
{
    DataServiceClient& client = MakeClient();
    auto done = std::make_shared<CEvent>(false, true);
    auto request = calls_test::MakeLogin(service.userName, service.password, done);
    // Signalled before the request is queued, so the outcome does not depend on how quickly a
    // worker picks it up.
    request->cancel->SetEvent();
    client.RequestLogin(request);
    client.WaitForQueuedRequests();
    // Read after the drain, a timeout means that the completion was skipped, not that it is still
    // to come.
    EXPECT_EQ(done->Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(service.Requests().size(), 0u);
}

TEST_F(DataServiceCallsTest, QueryValuesArePercentEncodedAndAcceptedByTheService)
{
    // Holds a quote, blanks, "&", "=" and "?", each of which would break or split the query if it
    // were sent raw. It is changed before the session starts so that client and service agree on
    // the name.
    service.userName = "o'brien & co=1?";
    DataServiceClient& client = MakeClient();
    StartSession(client);
    std::string tail;
    // Only the value is encoded; the "&symbol=" part goes in unchanged. "BRK/B&x=1" becomes
    // "BRK%2FB%26x%3D1", where a raw "&" would have made x a parameter of its own.
    AppendQueryValue(tail, "&symbol=", "BRK/B&x=1");
    auto request = std::make_shared<calls_test::FakeRequest>("/data/earnings", tail);
    client.ExecuteRequest(*request);
    EXPECT_EQ(request->status.load(), 200);
    std::vector<TestHttpRequest> requests = service.Requests();
    // Exactly one request also shows that StartSession sets up the session without contacting the
    // service.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query,
              "username=o%27brien%20%26%20co%3D1%3F&token=session-token-1&productcode=KVTEST"
              "&symbol=BRK%2FB%26x%3D1");
    EXPECT_EQ(service.Calls()[0].Get("symbol"), "BRK/B&x=1");
}

TEST_F(DataServiceCallsTest, QueuedRequestsCompleteOnAWorkerThread)
{
    DataServiceClient& client = MakeClient();
    StartSession(client);
    auto earnings = std::make_shared<calls_test::FakeRequest>("/data/earnings", "&symbol=AAA");
    auto heatMap = std::make_shared<calls_test::FakeRequest>("/data/optionsvolumeheatmap", "&group=101");
    auto strength =
        std::make_shared<calls_test::FakeRequest>("/data/groupstrength", "&NumBars=2&Symbols=AAA");
    client.RequestEarnings(earnings);
    client.RequestHeatMap(heatMap);
    client.RequestGroupStrength(strength);
    // Waiting for the group could run its chores here; wait for each completion instead.
    for (const auto& request : {earnings, heatMap, strength})
        ASSERT_EQ(request->done.Wait(60000), WAIT_OBJECT_0);
    // Each event is set from inside a callback, so a worker may still be finishing its call when
    // the wait returns. The drain lets it end before the results are compared.
    client.WaitForQueuedRequests();
    for (const auto& request : {earnings, heatMap, strength})
    {
        EXPECT_EQ(request->status.load(), 200);
        EXPECT_NE(request->thread, std::this_thread::get_id());
        EXPECT_TRUE(request->reply.isObject());
    }
    EXPECT_EQ(earnings->reply["PreviousEarnings"].size(), 3u);
    EXPECT_EQ(strength->reply["GroupStrength"][0]["Symbol"].asString(), "AAA");
}

TEST_F(DataServiceCallsTest, SynchronousRequestRunsOnTheCallersThreadWhateverTheStatus)
{
    DataServiceClient& client = MakeClient();
    StartSession(client);
    auto request = std::make_shared<calls_test::FakeRequest>("/data/scan", "");
    client.ExecuteRequest(*request);
    EXPECT_EQ(request->status.load(), 200);
    EXPECT_EQ(request->thread, std::this_thread::get_id());

    // Without the session the service refuses: the status still reaches the request.
    client.SetUserCredentials("intruder", "", false);
    client.ExecuteRequest(*request);
    EXPECT_EQ(request->status.load(), 401);
    // One call for the 200 and one for the 401, both on the same request object: a refused call
    // reports once, just like a successful one.
    EXPECT_EQ(request->statusCalls.load(), 2);
}

// The two modes answer through different callbacks: the synchronous call uses OnStatus directly
// and leaves replyCalls at 0, while the queued one goes through OnReply.
TEST_F(DataServiceCallsTest, OptionsHistoricalReportsUnlessCancelled)
{
    DataServiceClient& client = MakeClient();
    StartSession(client);
    auto synchronous =
        std::make_shared<calls_test::FakeRequest>("/data/optionshistorical", "&symbols=AAA%20X");
    synchronous->cancel = std::make_shared<CEvent>(false, true);
    client.RequestOptionsHistorical(synchronous, false);
    EXPECT_EQ(synchronous->status.load(), 200);
    EXPECT_EQ(synchronous->replyCalls.load(), 0);
    EXPECT_EQ(synchronous->reply["Data"][0]["Symbol"].asString(), "AAA X");

    auto queued = std::make_shared<calls_test::FakeRequest>("/data/optionshistorical", "&symbols=BBB");
    queued->cancel = std::make_shared<CEvent>(false, true);
    client.RequestOptionsHistorical(queued, true);
    client.WaitForQueuedRequests();
    EXPECT_EQ(queued->replyCalls.load(), 1);
    EXPECT_EQ(queued->status.load(), 200);

    for (bool asynchronous : {false, true})
    {
        auto cancelled = std::make_shared<calls_test::FakeRequest>("/data/optionshistorical", "");
        // Created already signalled, so both modes meet the cancellation before they start. As
        // OnReply also passes through OnStatus, a statusCalls of 0 proves that neither callback
        // ran.
        cancelled->cancel = std::make_shared<CEvent>(true, true);
        client.RequestOptionsHistorical(cancelled, asynchronous);
        client.WaitForQueuedRequests();
        EXPECT_EQ(cancelled->statusCalls.load(), 0);
    }
}

TEST_F(DataServiceCallsTest, DirectoryRequestsFillTheirTableThenComplete)
{
    DataServiceClient& client = MakeClient();
    StartSession(client);
    // An empty completion is turned down with false. Group sectors are accepted further down
    // without this test setting a table for them, so there the completion alone decides; the
    // symbol list lacks its table here as well.
    EXPECT_FALSE(client.RequestSymbolList({}));
    EXPECT_FALSE(client.RequestGroupSectors({}));

    calls_test::FakeTable table;
    // The client gets a bare pointer to a local, and the completions capture locals by reference.
    // The queue must be drained before this test returns, or a worker could write to objects that
    // are gone.
    client.SetSymbolListTable(&table);
    std::atomic<int> completions{0};
    std::atomic<int> statusAtCompletion{0};
    ASSERT_TRUE(client.RequestSymbolList(
        [&]
        {
            // The table's status starts at 0, so reading 200 here proves that the table was filled
            // before the completion was called.
            statusAtCompletion = table.status;
            ++completions;
        }));
    ASSERT_TRUE(client.RequestGroupSectors([&] { ++completions; }));
    client.WaitForQueuedRequests();
    EXPECT_EQ(completions.load(), 2);
    EXPECT_EQ(statusAtCompletion.load(), 200);
    EXPECT_EQ(table.version, 13);
    EXPECT_TRUE(table.hasData);
}

TEST_F(DataServiceCallsTest, LogoutSendsTheSessionWithTheApplicationKey)
{
    DataServiceClient& client = MakeClient();
    StartSession(client);
    client.Logout();
    // Read straight after Logout without a drain, so the logout must have reached the service by
    // the time the method returns.
    std::vector<FakeDataServiceCall> calls = service.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/authorization/logout");
    EXPECT_EQ(calls[0].body["username"].asString(), service.userName);
    EXPECT_EQ(calls[0].body["productcode"].asString(), service.productCode);
    EXPECT_EQ(calls[0].body["token"].asString(), service.sessionToken);
    // The application key travels as the bearer, while the session token goes in the body.
    EXPECT_EQ(service.Requests()[0].Header("Authorization"), "Bearer " + service.applicationKey);
    // The session outlives the logout.
    EXPECT_EQ(client.GetSessionToken(), service.sessionToken);
}

TEST_F(DataServiceCallsTest, SecretsNeverReachTheOutput)
{
    // Capturing starts before the client is made, so that output from its construction is searched
    // as well.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    DataServiceClient& client = MakeClient();
    auto done = std::make_shared<CEvent>(false, true);
    client.RequestLogin(calls_test::MakeLogin(service.userName, service.password, done));
    client.WaitForQueuedRequests();
    // Set after the login has gone through, so that tokens are held when the failing call and the
    // logout take their error paths.
    service.SetFault(FakeFault::Html500);
    Json::Value reply;
    Get("/data/scan", reply);
    client.Logout();
    // Fetching the text also ends the capture, so failures reported by the loop below are visible
    // again.
    std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    for (const std::string& secret :
         {service.password, service.sessionToken, service.dataBearerToken, service.applicationKey})
        EXPECT_EQ(output.find(secret), std::string::npos) << secret;
}

TEST(QueryTextTest, ValuesArePercentEncoded)
{
    struct Case
    {
        const char* value;
        const char* encoded;
    };
    // Letters, digits and "-._~" pass unchanged; other bytes become "%" and two upper-case hex
    // digits. Encoding works byte by byte, so the two bytes of a UTF-8 "é" give two escapes. "+"
    // must be escaped because a form decoder would read it as a blank.
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a&b=c?d#e/f", "a%26b%3Dc%3Fd%23e%2Ff"},
        {"100%", "100%25"},
        {"\xC3\xA9", "%C3%A9"},
        {"+", "%2B"},
        {"", ""},
    };
    for (const Case& item : cases)
        EXPECT_EQ(PercentEncode(item.value), item.encoded) << item.value;
    EXPECT_EQ(BuildCommonQuery("/data/x", "u s", "t&k", "P"),
              "/data/x?username=u%20s&token=t%26k&productcode=P");
    std::string query = "/p?a=1";
    AppendQueryValue(query, "&n=", -5);
    EXPECT_EQ(query, "/p?a=1&n=-5");
}

TEST(QueryTextTest, DecodingReversesEncodingAndKeepsBrokenEscapes)
{
    // The text "100%" shows why "%" itself is escaped: it travels as "100%25" and comes back
    // whole.
    for (const char* value : {"AZaz09-._~", "a b&c=d?e", "100%", "\xC3\xA9", "+", ""})
        EXPECT_EQ(PercentDecode(PercentEncode(value)), value) << value;
    struct Case
    {
        const char* text;
        bool plusIsBlank;
        const char* decoded;
    };
    // An escape without two hex digits after it is kept as text: in "%41%" the first part gives
    // "A" and the last "%" stays. Turning plus into a blank applies to the raw text only, so "%2b"
    // still decodes to "+" when that option is on.
    const Case cases[] = {
        {"a+b", false, "a+b"}, {"a+b", true, "a b"},  {"%2b", true, "+"},    {"%", false, "%"},
        {"%4", false, "%4"},   {"%zz", false, "%zz"}, {"a%4", false, "a%4"}, {"%41%", false, "A%"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(PercentDecode(item.text, item.plusIsBlank), item.decoded) << item.text;

    // The query is split before it is decoded, so the escaped "=" in "k%3D" ends up in the name
    // "k=". The empty piece between "&&" is dropped, "flag" gets an empty value, and the repeated
    // "a" keeps both values in their order.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "1 2"}, {"flag", ""}, {"k=", "v"}, {"a", "x+y"}};
    EXPECT_EQ(DecodeQuery("a=1+2&&flag&k%3D=v&a=x%2By", true), expected);
    EXPECT_TRUE(DecodeQuery("").empty());
}

// A call waiting on a host that never answers ends at the shut-down, which neither waits for
// the host nor lets a later call start: nothing of the client runs on once it is gone.
TEST_F(DataServiceCallsTest, ShutdownCancelsAWaitingCallAndRefusesLaterOnes)
{
    testsupport::SilentHost silent;
    ASSERT_TRUE(silent.IsListening());
    // Host and port must be in the settings before MakeClient, so that the client's calls go to
    // the silent host and not to the fake service.
    settings->WriteProfileString(DATASERVICE_SECTION, DATASERVICE_HOST, testsupport::SilentHost::kAddress);
    settings->WriteProfileInt(DATASERVICE_SECTION, DATASERVICE_PORT, silent.Port());
    DataServiceClient& client = MakeClient();
    StartSession(client);
    auto waiting = std::make_shared<calls_test::FakeRequest>("/data/earnings", "&symbol=AAA");
    client.RequestEarnings(waiting);
    // The shut-down must meet a call that is already waiting on the host. Without this wait it
    // might only discard one that is still queued.
    ASSERT_TRUE(silent.WaitForConnection(20000));

    const auto start = std::chrono::steady_clock::now();
    client.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
        << "the shut-down waited for the host";
    // A zero wait again: the request must have been told of its end before Shutdown returned.
    ASSERT_EQ(waiting->done.Wait(0), WAIT_OBJECT_0) << "the call ended with the shut-down";
    EXPECT_EQ(waiting->status.load(), HTTP_CANCELLED);

    Json::Value reply;
    EXPECT_EQ(client.Execute(HTTP_VERB_GET, "/data/scan", nullptr, "", nullptr, reply, -1), HTTP_CANCELLED);
    auto later = std::make_shared<calls_test::FakeRequest>("/data/earnings", "&symbol=BBB");
    client.RequestEarnings(later);
    client.WaitForQueuedRequests();
    // Only a success is ruled out. A queued call refused after the shut-down may report a failure
    // or nothing at all, in which case the status stays 0.
    EXPECT_NE(later->status.load(), 200);
}

// Calls wait on the network, not on the processor: calls held at the service leave room for
// another, however few the cores (run under `taskset -c 0,1` to see it on a small machine).
TEST_F(DataServiceCallsTest, CallsHeldAtTheServiceDoNotHoldUpAnother)
{
    constexpr int kHeld = 3;
    // One lock guards both fields, and one condition variable serves both directions: observers
    // announce their arrival to the test, and Open releases the observers.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable changed;
        int arrived = 0;
        bool open = false;
        // The flag changes under the lock, so an observer that has just tested it and is about to
        // sleep cannot miss the wake-up. Notifying after the unlock spares the woken threads from
        // blocking on it at once.
        void Open()
        {
            {
                std::lock_guard guard(lock);
                open = true;
            }
            changed.notify_all();
        }
    };
    // Shared with the observer, which runs on the service's side and may still be using the gate
    // when this test leaves its scope.
    const auto gate = std::make_shared<Gate>();
    service.SetObserver(
        [gate](const FakeDataServiceCall& call)
        {
            if (call.Get("symbol") != "HELD")
                return;
            std::unique_lock guard(gate->lock);
            ++gate->arrived;
            // Wakes all waiters, because the test and the observers already held sleep on the same
            // variable; waking just one could pick an observer and leave the test asleep.
            gate->changed.notify_all();
            // Letting go after a minute keeps a failed test from holding the service's calls for
            // ever.
            gate->changed.wait_for(guard, std::chrono::seconds(60), [&] { return gate->open; });
        });
    // Opens the gate on every way out of the test, including the early return of a failed ASSERT,
    // so that held calls are not left to run into their time limit.
    struct Opener
    {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->Open(); }
    } opener{gate};
    DataServiceClient& client = MakeClient();
    StartSession(client);
    std::vector<std::shared_ptr<calls_test::FakeRequest>> held;
    for (int i = 0; i < kHeld; ++i)
    {
        held.push_back(std::make_shared<calls_test::FakeRequest>("/data/earnings", "&symbol=HELD"));
        client.RequestEarnings(held.back());
    }
    {
        // The free call is sent only after all three held calls are known to be inside the
        // service; otherwise it might simply have overtaken them.
        std::unique_lock guard(gate->lock);
        ASSERT_TRUE(
            gate->changed.wait_for(guard, std::chrono::seconds(30), [&] { return gate->arrived == kHeld; }))
            << gate->arrived << " of the held calls reached the service";
    }
    auto free = std::make_shared<calls_test::FakeRequest>("/data/earnings", "&symbol=FREE");
    client.RequestEarnings(free);
    EXPECT_EQ(free->done.Wait(30000), WAIT_OBJECT_0) << "the free call waited behind the held ones";
    EXPECT_EQ(free->status.load(), 200);
    // The held calls must still be unfinished at this point, or the free one could have used a
    // place that they had given back.
    for (const auto& request : held)
        EXPECT_NE(request->done.Wait(0), WAIT_OBJECT_0);

    gate->Open();
    client.WaitForQueuedRequests();
    service.SetObserver(nullptr);
    for (const auto& request : held)
        EXPECT_EQ(request->status.load(), 200);
}
