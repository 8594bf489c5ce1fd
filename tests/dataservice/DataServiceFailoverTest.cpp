#include "tests/dataservice/DataServiceFixture.h"

#include "platform/system/Event.h"
#include "platform/system/Folders.h"

namespace failover_test
{
// The match is exact, so "localhost" and "LOCALHOST" have separate counts. A result of -1 means
// the host is not listed, unlike 0, which means listed without failures.
int FailuresOf(const DataServiceClient& client, const std::string& host)
{
    for (const DataServiceEndpoint& endpoint : client.GetEndpoints())
    {
        if (endpoint.host == host)
            return endpoint.failures;
    }
    return -1;
}
} // namespace failover_test

using DataServiceFailoverTest = DataServiceFixture;

TEST_F(DataServiceFailoverTest, RefusedBuiltInHostIsTriedFourTimesAndReportsSendFailure)
{
    settings->WriteProfileInt(DATASERVICE_SECTION, DATASERVICE_PORT, FakeDataService::RefusingPort());
    DataServiceClient& client = MakeClient();
    Json::Value reply;
    EXPECT_EQ(Get("/data/earnings", reply), HTTP_SEND_FAILED);
    // Each of the four attempts on the only host adds one failure.
    EXPECT_EQ(failover_test::FailuresOf(client, "127.0.0.1"), 4);
    EXPECT_TRUE(reply.isNull());
}

TEST_F(DataServiceFailoverTest, HealthyHostsTakeTurnsByPriorityAndSkipTheBuiltInHost)
{
    WriteHostsFile(R"({"endpoints":["localhost","LOCALHOST","Localhost"]})");
    priorities = {20, 30, 10};
    MakeClient();
    Json::Value reply;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Get("/data/scan", reply), 200);
    // The higher priority goes first: LOCALHOST with 30, localhost with 20, Localhost with 10, and
    // then the turn starts again. The built-in host is healthy too but is not asked.
    std::vector<std::string> expected = {"LOCALHOST", "localhost", "Localhost", "LOCALHOST", "localhost"};
    EXPECT_EQ(HostsCalled(), expected);
}

TEST_F(DataServiceFailoverTest, FailedHostIsAvoidedUntilSixtySecondsAfterTheLastFailure)
{
    WriteHostsFile(R"({"endpoints":["localhost","LOCALHOST"]})");
    priorities = {20, 10};
    DataServiceClient& client = MakeClient();
    service.SetFault(FakeFault::CloseWithoutReply, "localhost");
    Json::Value reply;
    // The call still succeeds: the first attempt on localhost fails and is counted, and the second
    // goes to the other host.
    ASSERT_EQ(Get("/data/scan", reply), 200);
    EXPECT_EQ(HostsCalled(), (std::vector<std::string>{"localhost", "LOCALHOST"}));
    EXPECT_EQ(failover_test::FailuresOf(client, "localhost"), 1);

    service.ClearFaults();
    // One millisecond short of the sixty seconds, so localhost is still passed over in spite of
    // its higher priority.
    ticks += 59999;
    ASSERT_EQ(Get("/data/scan", reply), 200);
    EXPECT_EQ(HostsCalled().back(), "LOCALHOST");

    // Now exactly 60000 have passed since the failure: localhost is asked again, and its success
    // sets the count back to 0.
    ticks += 1;
    ASSERT_EQ(Get("/data/scan", reply), 200);
    EXPECT_EQ(HostsCalled().back(), "localhost");
    EXPECT_EQ(failover_test::FailuresOf(client, "localhost"), 0);
}

TEST_F(DataServiceFailoverTest, BuiltInHostServesWhenEveryOtherHostFailedMore)
{
    WriteHostsFile(R"({"endpoints":["localhost"]})");
    priorities = {5};
    MakeClient();
    service.SetFault(FakeFault::Html500, "localhost");
    Json::Value reply;
    EXPECT_EQ(Get("/data/scan", reply), 200);
    // After one failure localhost stands at 1 and the built-in host at 0, so the lower count wins
    // over the better priority.
    EXPECT_EQ(HostsCalled(), (std::vector<std::string>{"localhost", "127.0.0.1"}));
    EXPECT_TRUE(reply.isMember("Data"));
}

TEST_F(DataServiceFailoverTest, ErrorStatusWithJsonBodyEndsAfterOneAttempt)
{
    MakeClient();
    service.SetFault(FakeFault::Json500);
    Json::Value reply;
    // A JSON body counts as the service's answer whatever the status, so the call does not try
    // again and the caller gets both the status and the body.
    EXPECT_EQ(Get("/data/scan", reply), 500);
    EXPECT_EQ(service.CountCalls("/data/scan"), 1);
    EXPECT_EQ(reply["Error"].asInt(), 500);
}

// Each fault on every attempt: the result and how many times the service was asked.
TEST_F(DataServiceFailoverTest, RepliesThatAreNoJsonAreRetriedUpToFourTimesPerHost)
{
    struct Case
    {
        FakeFault fault;
        int result;
    };
    const Case cases[] = {
        {FakeFault::Html500, HTTP_REPLY_NOT_JSON},   {FakeFault::TruncatedGzip, HTTP_RECEIVE_FAILED},
        {FakeFault::CutShort, HTTP_RECEIVE_FAILED},  {FakeFault::CloseWithoutReply, HTTP_RECEIVE_FAILED},
        {FakeFault::EmptyBody, HTTP_REPLY_NOT_JSON}, // a success with nothing in it is none
    };
    WriteHostsFile(R"({"endpoints":["localhost"]})");
    for (const Case& item : cases)
    {
        SCOPED_TRACE(static_cast<int>(item.fault));
        // A new client for each case starts without the failures that the previous case left on
        // the hosts.
        MakeClient();
        service.SetFault(item.fault);
        // The service keeps counting across the cases, so only the difference belongs to this one.
        int before = service.CountCalls("/data/scan");
        Json::Value reply;
        EXPECT_EQ(Get("/data/scan", reply), item.result);
        // Two hosts, the built-in one and localhost, with four attempts each.
        EXPECT_EQ(service.CountCalls("/data/scan") - before, 8);
        EXPECT_TRUE(reply.isNull());
    }
}

TEST_F(DataServiceFailoverTest, GzipReplyIsInflated)
{
    MakeClient();
    service.SetFault(FakeFault::Gzip);
    Json::Value reply;
    ASSERT_EQ(Get("/data/groupsector", reply), 200);
    EXPECT_EQ(reply["Description"].asString(), "Market");
}

TEST_F(DataServiceFailoverTest, CancelBeforeTheCallContactsNoHost)
{
    MakeClient();
    auto cancel = std::make_shared<CEvent>(true, true);
    Json::Value reply;
    EXPECT_EQ(client->Execute(HTTP_VERB_GET, "/data/scan", nullptr, "", cancel, reply, -1), HTTP_CANCELLED);
    EXPECT_EQ(service.Requests().size(), 0u);
}

TEST_F(DataServiceFailoverTest, CancelDuringTheLastAttemptStillCancels)
{
    DataServiceClient& client = MakeClient();
    auto cancel = std::make_shared<CEvent>(false, true);
    // The server's thread may still be inside SetEvent when the cancelled call
    // returns: the observer owns what it touches.
    auto seen = std::make_shared<std::atomic<int>>(0);
    service.SetFault(FakeFault::Html500);
    service.SetObserver(
        [cancel, seen](const FakeDataServiceCall&)
        {
            // With a single host the fourth request is the last attempt, so the cancellation
            // arrives when no retry is left to be stopped. The fault would otherwise make the
            // result HTTP_REPLY_NOT_JSON.
            if (++*seen == 4)
                cancel->SetEvent();
        });
    Json::Value reply;
    EXPECT_EQ(client.Execute(HTTP_VERB_GET, "/data/scan", nullptr, "", cancel, reply, -1), HTTP_CANCELLED);
    EXPECT_EQ(seen->load(), 4);
    // The three earlier attempts count as failures; the cancelled one is not held against the
    // host.
    EXPECT_EQ(failover_test::FailuresOf(client, "127.0.0.1"), 3);
}

TEST_F(DataServiceFailoverTest, RequestCarriesJsonAcceptGzipOnlyAndTheBearer)
{
    MakeClient();
    Json::Value body(Json::objectValue);
    body["a"] = 1;
    Json::Value reply;
    // No session has been started here, so the bearer seen by the service can only come from this
    // argument.
    client->Execute(HTTP_VERB_POST, "/authorization/logout", &body, service.applicationKey, nullptr, reply,
                    -1);
    std::vector<TestHttpRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Accept"), "application/json");
    EXPECT_EQ(requests[0].Header("Accept-Encoding"), "gzip");
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer " + service.applicationKey);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
}

// Bodies the reply parser must refuse without ending the program: nesting past
// the parser's depth limit (which it reports by throwing), trailing bytes, a
// null root.
TEST_F(DataServiceFailoverTest, RepliesThatBreakTheParserAreNoJson)
{
    for (const std::string& body :
         {std::string(1000, '['), std::string(100000, '[') + std::string(100000, ']'), std::string("{} x"),
          std::string("null")})
    {
        // Cut to eight characters, because one of the bodies is 200,000 characters long.
        SCOPED_TRACE(body.substr(0, 8));
        MakeClient();
        service.rawBody = body;
        service.SetFault(FakeFault::RawBody);
        Json::Value reply;
        EXPECT_EQ(Get("/data/scan", reply), HTTP_REPLY_NOT_JSON);
        EXPECT_TRUE(reply.isNull());
    }
}

// The reply limit is a setting; a body past it fails like one cut short.
TEST_F(DataServiceFailoverTest, ReplyPastTheSizeLimitFails)
{
    settings->WriteProfileInt(DATASERVICE_SECTION, DATASERVICE_REPLY_LIMIT, 4096);
    MakeClient();
    service.SetFault(FakeFault::RawBody);
    // The limit itself is still allowed: 4096 bytes pass and 4097 fail.
    for (const auto& [size, result] : {std::pair{4096, 200}, std::pair{4097, HTTP_RECEIVE_FAILED}})
    {
        SCOPED_TRACE(size);
        // The text around the filler takes 8 characters, 6 before it and 2 after, so 4088 times
        // "x" makes a body of exactly 4096 bytes.
        service.rawBody = "{\"a\":\"" + std::string(static_cast<std::size_t>(size) - 8, 'x') + "\"}";
        Json::Value reply;
        EXPECT_EQ(Get("/data/scan", reply), result);
    }
}

// A bearer that could end its header line is refused before any host is asked,
// never sent as two headers.
TEST_F(DataServiceFailoverTest, BearerWithLineBreaksIsNeverSent)
{
    DataServiceClient& client = MakeClient();
    // Covers all three line ends: both characters together, and each of them alone.
    for (const char* bearer : {"token\r\nX-Injected: 1", "token\nX-Injected: 1", "token\rX"})
    {
        Json::Value reply;
        EXPECT_EQ(client.Execute(HTTP_VERB_GET, "/data/scan", nullptr, bearer, nullptr, reply, -1),
                  HTTP_SEND_FAILED);
    }
    EXPECT_EQ(service.Requests().size(), 0u);
    // The refusal comes from the bearer and not from the host, so the host's failure count must
    // stay at 0.
    EXPECT_EQ(failover_test::FailuresOf(client, "127.0.0.1"), 0);
}

// ---- hosts.json -------------------------------------------------------------

TEST_F(DataServiceFailoverTest, HostsFileWithoutOtherHostsIsWrittenWithNullEndpoints)
{
    MakeClient();
    // Destroying the client is what writes the file.
    client.reset();
    Json::Value saved;
    std::istringstream(ReadHostsFile()) >> saved;
    EXPECT_TRUE(saved.isMember("endpoints"));
    // The built-in host is not saved as an entry; with no other host the member is present but
    // null.
    EXPECT_TRUE(saved["endpoints"].isNull());
    // Nineteen characters hold a date of ten, a blank and a time of eight.
    EXPECT_EQ(saved["time"].asString().size(), 19u);
}

TEST_F(DataServiceFailoverTest, LoginReplyHostsReplaceTheListAndAreSavedAtExit)
{
    WriteHostsFile(R"({"endpoints":["old-host"]})");
    MakeClient();
    Json::Value hosts(Json::arrayValue);
    hosts.append("localhost");
    hosts.append("LOCALHOST");
    client->SetEndpoints(hosts);
    std::vector<DataServiceEndpoint> endpoints = client->GetEndpoints();
    ASSERT_EQ(endpoints.size(), 3u);
    // The built-in host survives the replacement in first place, and the new hosts follow in the
    // order given, while "old-host" is gone.
    EXPECT_EQ(endpoints[0].builtIn, 1);
    EXPECT_EQ(endpoints[0].priority, -1);
    EXPECT_EQ(endpoints[1].host, "localhost");
    EXPECT_EQ(endpoints[2].host, "LOCALHOST");
    client.reset();
    Json::Value saved;
    std::istringstream(ReadHostsFile()) >> saved;
    EXPECT_EQ(saved["endpoints"], hosts);
}

TEST_F(DataServiceFailoverTest, ReadOnlyHostsFilePinsTheList)
{
    const std::string content = R"({"endpoints":["localhost","LOCALHOST"],"time":"01/02/2024 10:00:00"})";
    WriteHostsFile(content);
    // Made read-only before the client exists, so that the client finds the file in that state
    // when it starts.
    ASSERT_TRUE(SetReadOnly(folder + "/hosts.json", true));
    MakeClient();
    EXPECT_TRUE(client->IsHostsFileKept());
    Json::Value hosts(Json::arrayValue);
    hosts.append("other-host");
    client->SetEndpoints(hosts);
    // Still the built-in host and the two from the file: the list passed to SetEndpoints was
    // ignored.
    EXPECT_EQ(client->GetEndpoints().size(), 3u);
    EXPECT_EQ(client->GetEndpoints()[1].host, "localhost");
    client.reset();
    // Unchanged to the last character, the time included, so nothing was written at exit either.
    EXPECT_EQ(ReadHostsFile(), content);
}

TEST_F(DataServiceFailoverTest, DamagedOrEmptyHostsFileLeavesTheBuiltInHost)
{
    // Some of these are valid JSON of the wrong shape: an empty list, a string in place of the
    // list, an array as root. The last is a good list followed by 2 MiB of blanks, so its size
    // alone must rule it out.
    const std::string files[] = {
        "{not json", R"({"endpoints":[]})",  R"({"endpoints":"localhost"})",
        "[1,2]",     std::string(1000, '['), R"({"endpoints":["localhost"]})" + std::string(2 << 20, ' ')};
    for (const std::string& file : files)
    {
        SCOPED_TRACE(file.substr(0, 30));
        WriteHostsFile(file);
        MakeClient();
        ASSERT_EQ(client->GetEndpoints().size(), 1u);
        EXPECT_EQ(client->GetEndpoints()[0].host, "127.0.0.1");
        // Lets this client save its list before the next pass writes its own file. If it lived
        // until the next MakeClient, its save could replace the text under test.
        client.reset();
    }
}

TEST_F(DataServiceFailoverTest, HostTextsThatAreNotPlainHostNamesAreIgnored)
{
    WriteHostsFile(R"({"endpoints":["evil.example/path","user@evil.example","evil.example:8443",)"
                   R"("https://evil.example","evil example","",7,"good-host.example","10.0.0.1"]})");
    MakeClient();
    std::vector<DataServiceEndpoint> endpoints = client->GetEndpoints();
    // Of the nine entries two are kept, next to the built-in host. The number 7 is passed over
    // like the bad names and does not spoil the rest of the list.
    ASSERT_EQ(endpoints.size(), 3u);
    EXPECT_EQ(endpoints[1].host, "good-host.example");
    EXPECT_EQ(endpoints[2].host, "10.0.0.1");
}

// A host list repeats no host and stays short: 100,000 "localhost" entries made
// every call try 400,004 times.
TEST_F(DataServiceFailoverTest, HostListDropsRepeatsAndStaysShort)
{
    Json::Value repeated(Json::arrayValue);
    for (int i = 0; i < 100000; ++i)
        repeated.append(i % 2 == 0 ? "localhost" : "127.0.0.1");
    Json::Value many(Json::arrayValue);
    for (int i = 0; i < 40; ++i)
        many.append("host" + std::to_string(i) + ".example");
    // Repeats are dropped by exact spelling, so the upper-case entry stays as a host of its own.
    WriteHostsFile(R"({"endpoints":["localhost","localhost","LOCALHOST","localhost"]})");
    MakeClient();
    std::vector<DataServiceEndpoint> endpoints = client->GetEndpoints();
    ASSERT_EQ(endpoints.size(), 3u);
    EXPECT_EQ(endpoints[1].host, "localhost");
    EXPECT_EQ(endpoints[2].host, "LOCALHOST");

    client->SetEndpoints(repeated); // the built-in host is not listed twice either
    endpoints = client->GetEndpoints();
    ASSERT_EQ(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[1].host, "localhost");
    service.SetFault(FakeFault::CloseWithoutReply);
    Json::Value reply;
    EXPECT_EQ(Get("/data/scan", reply), HTTP_RECEIVE_FAILED);
    // Two hosts with four attempts each, however many entries the list had before the repeats were
    // dropped.
    EXPECT_EQ(service.CountCalls("/data/scan"), 8);

    client->SetEndpoints(many);
    endpoints = client->GetEndpoints();
    // Of the forty hosts offered the first sixteen are kept, host0 to host15, and the built-in one
    // is counted on top.
    ASSERT_EQ(endpoints.size(), 1 + DATASERVICE_MAX_LISTED_HOSTS);
    EXPECT_EQ(endpoints.back().host, "host15.example");
}

TEST(DataServiceHostNameTest, PlainHostNames)
{
    struct Case
    {
        const char* host;
        bool plain;
    };
    // A name must hold nothing that could change the address it is placed in: no scheme, port,
    // user, path, query or fragment, and no line break that would end a header. Escapes are not
    // decoded but refused, as are a leading hyphen and a bracketed IPv6 address.
    const Case cases[] = {
        {"data.example.com", true},
        {"127.0.0.1", true},
        {"LOCALHOST", true},
        {"", false},
        {"a/b", false},
        {"user@host", false},
        {"host:443", false},
        {"http://h", false},
        {"a b", false},
        {"host?x=1", false},
        {"-host", false},
        {"[::1]", false},
        {"h\r\nX: y", false},
        {"host\\share", false},
        {"host#frag", false},
        {"%68ost", false},
    };
    for (const Case& item : cases)
        EXPECT_EQ(IsPlainHostName(item.host), item.plain) << item.host;
}
