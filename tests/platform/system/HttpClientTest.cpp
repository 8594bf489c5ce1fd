/*
 * Drives the HTTP client against local test servers and checks what each step reports. Most tests
 * register a handler for a path, let Run take one client through connect, open, send, receive and
 * read, and then compare the recorded outcome with what the server saw. The steps have to run in
 * that order, and a failure is told apart by the step that stopped and by the failure code. The
 * fixture provides a TLS server and makes its authority trusted through a setting that lives
 * outside any single client, so it has to be cleared again afterwards.
 */
#include "platform/system/HttpClient.h"
#include "platform/system/Event.h"
#include "platform/system/WorkerThread.h"
#include "tests/peers/TestCertificates.h"
#include "tests/peers/TestHttpServer.h"
#include "tests/platform/system/SvcTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace http_test
{
// Outcome of one request. The flags stand in call order and each needs the one before it, so the
// first false flag names the step that stopped. The body may also be unread without any failure,
// when the reply has none.
struct Exchange
{
    bool connected = false;
    bool opened = false;
    bool sent = false;
    bool received = false;
    bool bodyRead = false;
    int status = 0;
    int failure = 0;
    std::string body;
    std::string rawHeaders;
};

// What a request uses unless the test changes it: a GET of /data over TLS that offers both codings
// the client reads back. Without a cancel event the client gets none.
struct ExchangeOptions
{
    int scheme = HTTP_SCHEME_HTTPS;
    int verb = HTTP_VERB_GET;
    std::string path = "/data";
    std::string headers = "Accept: application/json\r\nAccept-Encoding: gzip,deflate";
    std::string body;
    int timeoutMs = -1;
    std::shared_ptr<CEvent> cancel;
};

// Runs all steps on a new client. Each && skips the remaining calls once a step has failed, so the
// failure code read at the end belongs to the step that stopped. Status, headers and failure are
// fetched in every case and before Close.
Exchange Run(int port, const ExchangeOptions& options)
{
    Exchange result;
    CHttpClient client;
    if (options.cancel)
        client.SetCancelEvent(options.cancel);
    result.connected = client.Connect("127.0.0.1", options.scheme, port);
    result.opened = result.connected && client.Open(options.verb, options.path, options.timeoutMs);
    result.sent = result.opened && client.Send(options.headers, options.body);
    result.received = result.sent && client.ReceiveResponse();
    result.status = client.GetStatus();
    result.rawHeaders = client.GetRawHeaders();
    result.bodyRead = result.received && client.ReadBody(result.body);
    result.failure = client.GetFailure();
    client.Close();
    return result;
}

// Each test gets a TLS server with the shared test authority trusted.
class HttpClientTest : public testing::Test
{
protected:
    // The server takes its certificate files in the constructor, so it can only be built here,
    // after the certificates are known to be good.
    void SetUp() override
    {
        const TestCertificates& certificates = SharedTestCertificates();
        ASSERT_TRUE(certificates.ok) << certificates.error;
        server_ = std::make_unique<TestHttpServer>(certificates.serverCertFile, certificates.serverKeyFile);
        ASSERT_TRUE(server_->Start());
        SetHttpExtraCaFile(certificates.caCertFile);
    }
    void TearDown() override
    {
        // The extra authority is not tied to a client or server object, so it would stay in force
        // for later tests if it were not cleared.
        SetHttpExtraCaFile("");
        server_->Stop();
    }
    TestHttpServer& Server() { return *server_; }
    int Port() const { return server_->Port(); }

private:
    // Proxies set in the environment must not catch loopback traffic.
    svc_test::ScopedEnv noProxy_{"no_proxy", std::string("127.0.0.1,localhost")};
    std::unique_ptr<TestHttpServer> server_;
};
} // namespace http_test

using http_test::HttpClientTest;

TEST_F(HttpClientTest, TalksTlsWithTheTestAuthority)
{
    Server().Handle("/authorization/login",
                    [](const TestHttpRequest& request)
                    {
                        TestHttpResponse response;
                        response.status = 200;
                        response.headers = {{"X-RateLimit-AppDay-Remaining", "41"},
                                            {"X-Twice", "first"},
                                            {"X-Twice", "second"}};
                        // The reply repeats method, query and body, so one comparison on the
                        // client side covers all that the server understood.
                        response.body = "{\"echo\":\"" + request.method + " " + request.query + " " +
                                        request.body + "\"}";
                        return response;
                    });
    http_test::ExchangeOptions options;
    options.verb = HTTP_VERB_POST;
    // The space in the query is deliberate: the server has to see it as %20, while the braces and
    // quotes in the body must arrive unchanged.
    options.path = "/authorization/login?user=a b";
    options.headers =
        "Accept: application/json\r\nAuthorization: Bearer T0KEN\r\nContent-Type: application/json";
    options.body = "{\"x\":1}";
    http_test::Exchange result = http_test::Run(Port(), options);
    ASSERT_TRUE(result.sent) << result.failure;
    ASSERT_TRUE(result.received);
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(result.bodyRead);
    EXPECT_EQ(result.body, "{\"echo\":\"POST user=a%20b {\"x\":1}\"}");
    EXPECT_NE(result.rawHeaders.find("X-RateLimit-AppDay-Remaining: 41"), std::string::npos);

    const std::vector<TestHttpRequest> requests = Server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer T0KEN");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    // An Expect header would ask the server for an interim reply before the body is sent, which
    // costs a round trip.
    EXPECT_EQ(requests[0].Header("Expect"), "");
}

TEST_F(HttpClientTest, HeadersAreFoundByAnyCaseAndRepeatedNamesKeepTheLast)
{
    Server().Handle("/h",
                    [](const TestHttpRequest&)
                    {
                        TestHttpResponse response;
                        // The repeated name shows which value wins, and the lower-case name is
                        // later looked up in mixed case.
                        response.headers = {{"X-Twice", "first"},
                                            {"X-Twice", "second"},
                                            {"x-ratelimit-chartminute-limit", "9"}};
                        response.body = "{}";
                        return response;
                    });
    CHttpClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", HTTP_SCHEME_HTTPS, Port()));
    ASSERT_TRUE(client.Open(HTTP_VERB_GET, "/h"));
    ASSERT_TRUE(client.Send("Accept: application/json"));
    ASSERT_TRUE(client.ReceiveResponse());
    std::string value;
    ASSERT_TRUE(client.GetHeader("X-Twice", value));
    EXPECT_EQ(value, "second");
    ASSERT_TRUE(client.GetHeader("X-RateLimit-ChartMinute-Limit", value));
    EXPECT_EQ(value, "9");
    EXPECT_FALSE(client.GetHeader("X-Missing", value));
}

TEST_F(HttpClientTest, RefusesAServerItCannotVerify)
{
    // Takes back the trust that SetUp gave, so the server's certificate now comes from an unknown
    // authority.
    SetHttpExtraCaFile("");
    Server().Handle("/data", [](const TestHttpRequest&) { return TestHttpResponse{200, {}, "{}"}; });
    http_test::Exchange result = http_test::Run(Port(), {});
    EXPECT_FALSE(result.sent);
    // A failed certificate check counts as a send failure, because the connection is made only in
    // Send. The request count of 0 shows that nothing was sent before the check.
    EXPECT_EQ(result.failure, HTTP_SEND_FAILED);
    EXPECT_EQ(Server().RequestCount(), 0);
}

// The trusted store is built once and shared, so it must follow what the file holds now.
TEST_F(HttpClientTest, TrustFollowsWhatTheExtraAuthorityFileHolds)
{
    Server().Handle("/data", [](const TestHttpRequest&) { return TestHttpResponse{200, {}, "{}"}; });
    svc_test::ScratchFolder folder;
    // This set is valid in itself, but its authority did not sign the certificate of the running
    // server.
    const TestCertificates other = MakeTestCertificates(folder / "other");
    ASSERT_TRUE(other.ok) << other.error;
    const std::string extra = folder / "extra.pem";
    // The target exists from the second copy on, and copy_file would report an error without the
    // overwrite option.
    auto holds = [&extra](const std::string& source)
    { std::filesystem::copy_file(source, extra, std::filesystem::copy_options::overwrite_existing); };
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        bool verified;
    };
    // The order matters. Going from right to wrong and back to right shows that trust is both
    // withdrawn and restored, and the last two cases show that an unusable or missing file leaves
    // nothing from the previous round in force.
    const Case cases[] = {
        {"the server's authority", [&] { holds(SharedTestCertificates().caCertFile); }, true},
        {"another authority", [&] { holds(other.caCertFile); }, false},
        {"the server's authority again", [&] { holds(SharedTestCertificates().caCertFile); }, true},
        {"no certificate", [&] { std::ofstream(extra, std::ios::binary) << "not a certificate"; }, false},
        {"no file", [&] { std::filesystem::remove(extra); }, false},
    };
    // Set once, before the file exists. Only the content changes from here on, so a store
    // remembered by file name alone would fail the second case.
    SetHttpExtraCaFile(extra);
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        item.prepare();
        http_test::Exchange result = http_test::Run(Port(), {});
        EXPECT_EQ(result.sent, item.verified);
        // The status stays 0 when no reply was received.
        EXPECT_EQ(result.status, item.verified ? 200 : 0);
    }
}

TEST_F(HttpClientTest, StatusAndBodyOfErrorRepliesAndEmptyBodies)
{
    Server().Handle("/fail",
                    [](const TestHttpRequest&) {
                        return TestHttpResponse{500, {}, "<html>oops</html>"};
                    });
    Server().Handle("/none", [](const TestHttpRequest&) { return TestHttpResponse{204, {}, ""}; });
    http_test::ExchangeOptions options;
    options.path = "/fail";
    http_test::Exchange failed = http_test::Run(Port(), options);
    EXPECT_TRUE(failed.received);
    // An error status is still a complete reply: receiving succeeds and the body can be read.
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "<html>oops</html>");
    options.path = "/none";
    http_test::Exchange empty = http_test::Run(Port(), options);
    EXPECT_TRUE(empty.received);
    EXPECT_EQ(empty.status, 204);
    // An empty body makes ReadBody return false although nothing went wrong. Only the failure
    // code, 0 here, tells this from a broken transfer.
    EXPECT_FALSE(empty.bodyRead);
    EXPECT_EQ(empty.failure, 0);
}

TEST_F(HttpClientTest, InflatesGzipOnlyWhenTheReplySaysSo)
{
    const std::string json = "{\"symbols\":[" + std::string(5000, ' ') + "\"IBM\"]}";
    Server().Handle(
        "/gz",
        [&json](const TestHttpRequest& request)
        {
            TestHttpResponse response;
            // X-Asked sends the client's own offer back, so the test can read from the reply what
            // went out.
            response.headers = {{"Content-Encoding", "gzip"}, {"X-Asked", request.Header("Accept-Encoding")}};
            response.body = GzipCompress(json);
            return response;
        });
    Server().Handle("/plain",
                    [](const TestHttpRequest&) {
                        // The body begins with the two bytes that mark gzip data but has no
                        // Content-Encoding. It must come back as it is, so the client may not
                        // decide by looking at the content.
                        return TestHttpResponse{200, {}, "\x1f\x8b not gzip"};
                    });
    http_test::ExchangeOptions options;
    options.path = "/gz";
    http_test::Exchange result = http_test::Run(Port(), options);
    ASSERT_TRUE(result.bodyRead);
    EXPECT_EQ(result.body, json);
    // The caller's offer goes out as written: both codings it lists are read back.
    EXPECT_NE(result.rawHeaders.find("X-Asked: gzip,deflate\r\n"), std::string::npos);
    options.path = "/plain";
    result = http_test::Run(Port(), options);
    ASSERT_TRUE(result.bodyRead);
    EXPECT_EQ(result.body, "\x1f\x8b not gzip");
}

// "deflate" is the zlib format, but some servers send a raw deflate stream under that name;
// an offer of a coding that is not read back is replaced by the two that are.
TEST_F(HttpClientTest, InflatesDeflateOfEitherFormAndOffersOnlyWhatItReads)
{
    const std::string json = R"({"coded":"deflate"})";
    const struct
    {
        const char* path;
        // Both samples contain zero bytes, so their lengths are given; a bare literal would end at
        // the first zero. The zlib form is the same 21-byte raw stream with a 2-byte header before
        // it and a 4-byte checksum after it, 27 in all.
        std::string body;
    } cases[] = {
        {"/zlib", std::string("\x78\x9c\xab\x56\x4a\xce\x4f\x49\x4d\x51\xb2\x52\x4a\x49\x4d\xcb\x49\x2c\x49"
                              "\x55\xaa\x05\x00\x40\x9e\x06\x8f",
                              27)},
        {"/raw", std::string("\xab\x56\x4a\xce\x4f\x49\x4d\x51\xb2\x52\x4a\x49\x4d\xcb\x49\x2c\x49\x55\xaa"
                             "\x05\x00",
                             21)},
    };
    for (const auto& c : cases)
    {
        // The handler stays registered after this round, so it gets its own copy of the bytes.
        const std::string body = c.body;
        Server().Handle(c.path,
                        [body](const TestHttpRequest& request)
                        {
                            TestHttpResponse response;
                            response.headers = {{"Content-Encoding", "deflate"},
                                                {"X-Asked", request.Header("Accept-Encoding")}};
                            response.body = body;
                            return response;
                        });
        http_test::ExchangeOptions options;
        options.path = c.path;
        // The client does not read "br" back. The whole value is replaced, not just that entry, so
        // the server sees "gzip,deflate".
        options.headers = "Accept-Encoding: br, gzip";
        const http_test::Exchange result = http_test::Run(Port(), options);
        ASSERT_TRUE(result.bodyRead) << c.path;
        EXPECT_EQ(result.body, json) << c.path;
        EXPECT_NE(result.rawHeaders.find("X-Asked: gzip,deflate\r\n"), std::string::npos) << c.path;
    }
}

TEST_F(HttpClientTest, TruncatedGzipOrCutBodyIsAReceiveFailure)
{
    const std::string gzip = GzipCompress(std::string(20000, 'x') + "tail");
    Server().Handle("/cutgzip",
                    [&gzip](const TestHttpRequest&)
                    {
                        TestHttpResponse response;
                        response.headers = {{"Content-Encoding", "gzip"}};
                        // Half of the compressed stream arrives as a complete HTTP body, so only
                        // the decoder can notice that the end is missing.
                        response.body = gzip.substr(0, gzip.size() / 2);
                        return response;
                    });
    Server().Handle("/cutbody",
                    [](const TestHttpRequest&)
                    {
                        TestHttpResponse response;
                        // Eleven bytes are sent where 500 are announced, so here the transfer
                        // itself falls short.
                        response.body = "{\"partial\":";
                        response.contentLength = 500; // the connection closes before the rest
                        return response;
                    });
    for (const char* path : {"/cutgzip", "/cutbody"})
    {
        http_test::ExchangeOptions options;
        options.path = path;
        http_test::Exchange result = http_test::Run(Port(), options);
        // The headers arrived intact, so receiving succeeds with status 200 and the fault shows
        // only in ReadBody. A caller must not take the status as proof of a whole body, and it
        // gets no partial data.
        EXPECT_TRUE(result.received) << path;
        EXPECT_EQ(result.status, 200) << path;
        EXPECT_FALSE(result.bodyRead) << path;
        EXPECT_TRUE(result.body.empty()) << path;
        EXPECT_EQ(result.failure, HTTP_RECEIVE_FAILED) << path;
    }
}

TEST_F(HttpClientTest, RefusedConnectionFailsAtSend)
{
    http_test::Exchange result = http_test::Run(TestHttpServer::ClosedPort(), {});
    // Connect and Open succeed even though nothing listens on the port; the refusal first shows in
    // Send.
    EXPECT_TRUE(result.opened);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.failure, HTTP_SEND_FAILED);
}

TEST_F(HttpClientTest, SlowReplyTimesOutAsReceiveFailure)
{
    // Plain HTTP: the limit also covers the TLS handshake, which a loaded
    // machine under a sanitizer can stretch past it; on loopback without TLS
    // only the reply can run into it.
    TestHttpServer plain;
    ASSERT_TRUE(plain.Start());
    plain.Handle("/slow",
                 [](const TestHttpRequest&)
                 {
                     TestHttpResponse response;
                     response.body = "{}";
                     // Ten times the limit of 2000 ms set below, so the reply cannot arrive in
                     // time even on a slow machine.
                     response.delayBeforeMs = 20000;
                     return response;
                 });
    http_test::ExchangeOptions options;
    options.scheme = HTTP_SCHEME_HTTP;
    options.path = "/slow";
    options.timeoutMs = 2000;
    http_test::Exchange result = http_test::Run(plain.Port(), options);
    EXPECT_TRUE(result.sent);
    EXPECT_FALSE(result.received);
    EXPECT_EQ(result.failure, HTTP_RECEIVE_FAILED);
}

TEST_F(HttpClientTest, CancelEventAbortsARequestInFlight)
{
    Server().Handle("/stall",
                    [](const TestHttpRequest&)
                    {
                        TestHttpResponse response;
                        response.body = std::string(4000, 'z');
                        // The server stops in the middle of the body, so without the cancel event
                        // the client would wait for about 20 seconds.
                        response.delayMidBodyMs = 20000;
                        return response;
                    });
    // The event has to stay signalled after the first request has seen it, because the second
    // request below relies on finding it set.
    auto cancel = std::make_shared<CEvent>(false, true);
    std::thread canceller(
        [&]
        {
            // Waiting until the server has the request keeps the cancel from striking before the
            // send, which is the other case, tested at the end. The short sleep after it lets the
            // exchange move on a little.
            while (Server().RequestCount() == 0)
                Sleep(5);
            Sleep(50);
            cancel->SetEvent();
        });
    http_test::ExchangeOptions options;
    options.path = "/stall";
    options.cancel = cancel;
    const std::uint64_t start = GetTickCount64();
    http_test::Exchange result = http_test::Run(Port(), options);
    // The thread uses locals of this test by reference and must be joined before they go out of
    // scope.
    canceller.join();
    EXPECT_EQ(result.failure, HTTP_CANCELLED);
    EXPECT_FALSE(result.bodyRead);
    // The limit lies below the server's 20-second pause, so passing it means that the cancel ended
    // the request and not the server.
    EXPECT_LT(GetTickCount64() - start, 15000u);

    // A cancel event already signalled stops the request before it leaves.
    http_test::Exchange early = http_test::Run(Port(), options);
    EXPECT_FALSE(early.sent);
    EXPECT_EQ(early.failure, HTTP_CANCELLED);
    // Still 1, the count from the first request, so the second one never reached the server.
    EXPECT_EQ(Server().RequestCount(), 1);
}

TEST_F(HttpClientTest, PlainHttpAndEveryVerb)
{
    // The fixture's server speaks TLS, so plain HTTP needs one of its own.
    TestHttpServer plain;
    ASSERT_TRUE(plain.Start());
    plain.Handle("/v",
                 [](const TestHttpRequest& request) {
                     return TestHttpResponse{200, {}, request.method + ":" + request.body};
                 });
    const std::pair<int, const char*> verbs[] = {{HTTP_VERB_GET, "GET:"},
                                                 {HTTP_VERB_POST, "POST:b"},
                                                 {HTTP_VERB_DELETE, "DELETE:"},
                                                 {HTTP_VERB_PUT, "PUT:b"},
                                                 {HTTP_VERB_PATCH, "PATCH:b"}};
    for (const auto& [verb, expected] : verbs)
    {
        http_test::ExchangeOptions options;
        options.scheme = HTTP_SCHEME_HTTP;
        options.verb = verb;
        options.path = "/v";
        // GET and DELETE are sent without a body here, so their expected echo ends at the colon.
        options.body = verb == HTTP_VERB_GET || verb == HTTP_VERB_DELETE ? "" : "b";
        http_test::Exchange result = http_test::Run(plain.Port(), options);
        EXPECT_EQ(result.body, expected);
    }
}

// Needs no server, since these targets are refused by checks on the arguments alone.
TEST(HttpClient, RefusesMalformedTargets)
{
    CHttpClient client;
    EXPECT_FALSE(client.Connect("", HTTP_SCHEME_HTTPS, 443));
    EXPECT_EQ(client.GetFailure(), HTTP_CONNECT_FAILED);
    // The host must be a bare name: a path or a user part inside it is refused, as is port 0.
    EXPECT_FALSE(client.Connect("evil.example/path", HTTP_SCHEME_HTTPS, 443));
    EXPECT_FALSE(client.Connect("user@host", HTTP_SCHEME_HTTPS, 443));
    EXPECT_FALSE(client.Connect("host", HTTP_SCHEME_HTTPS, 0));
    EXPECT_FALSE(client.Open(HTTP_VERB_GET, "/x")); // not connected
    // A valid target is needed first, so that the two failures below come from the verb and the
    // path and not from the missing connection.
    ASSERT_TRUE(client.Connect("localhost", HTTP_SCHEME_HTTPS, 443));
    EXPECT_FALSE(client.Open(9, "/x"));
    EXPECT_FALSE(client.Open(HTTP_VERB_GET, "no-slash"));
    EXPECT_EQ(client.GetFailure(), HTTP_OPEN_FAILED);
}
