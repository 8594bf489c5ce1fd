/*
 * Runs HttpRequest against a loopback server to pin down how it reads replies: gzip bodies, cut or
 * oversized ones, repeated headers, replies without a body and steps taken out of order. The
 * fixture opens the HTTP session and starts the server, and Exchange then walks through Connect,
 * Open, Send, ReceiveResponse and ReadBody in the order the wrapper needs. A test has one request
 * object, so the loops close it before the next exchange. AppendHeader is tested alone, without a
 * server.
 */
#include "dataservice/HttpRequest.h"
#include "tests/peers/TestHttpServer.h"

#include <gtest/gtest.h>

namespace httprequest_test
{
// Plain HTTP on loopback is enough to see how the wrapper reads replies.
class HttpRequestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The session comes first: Connect fails without one, as the last test shows.
        HttpSessionOpen();
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override
    {
        server.Stop();
        HttpSessionClose();
    }

    // Runs one exchange for `response` and reads the body.
    bool Exchange(const TestHttpResponse& response, std::string& body)
    {
        // The handler holds its own copy of the response, so it does not depend on the caller's
        // object.
        server.Handle("/r", [response](const TestHttpRequest&) { return response; });
        EXPECT_TRUE(request.Connect("127.0.0.1", HTTP_SCHEME_HTTP, server.Port()));
        EXPECT_TRUE(request.Open(HTTP_VERB_GET, "/r", 10000));
        EXPECT_TRUE(request.Send("Accept: application/json", ""));
        EXPECT_TRUE(request.ReceiveResponse());
        // Only the body step is the caller's to judge; a failure in an earlier step is reported
        // here but does not stop the exchange.
        return request.ReadBody(body);
    }

    TestHttpServer server;
    HttpRequest request;
};
} // namespace httprequest_test

using httprequest_test::HttpRequestTest;

TEST_F(HttpRequestTest, GzipBodiesAreInflatedWhateverTheHeadersLetterCase)
{
    // HTTP header names are case-insensitive, so both spellings must trigger inflating.
    for (const char* name : {"Content-Encoding", "content-encoding"})
    {
        SCOPED_TRACE(name);
        TestHttpResponse response;
        response.headers = {{name, "gzip"}};
        response.body = GzipCompress(R"({"ok":true})");
        std::string body;
        EXPECT_TRUE(Exchange(response, body));
        EXPECT_EQ(body, R"({"ok":true})");
        EXPECT_FALSE(request.BodyWasIncomplete());
        request.Close();
    }
}

TEST_F(HttpRequestTest, EmptyOrCutGzipBodyGivesNothing)
{
    for (bool empty : {true, false})
    {
        TestHttpResponse response;
        response.headers = {{"Content-Encoding", "gzip"}};
        std::string gzip = GzipCompress(std::string(2000, 'x'));
        // Half of the stream begins as valid gzip but never ends. An empty body under a gzip
        // header is treated the same way.
        response.body = empty ? std::string() : gzip.substr(0, gzip.size() / 2);
        std::string body;
        EXPECT_FALSE(Exchange(response, body));
        // No partly inflated text is handed out, while the status of the reply remains readable.
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(request.GetStatus(), 200);
        EXPECT_TRUE(request.BodyWasIncomplete());
        request.Close();
    }
}

// A body past the reply limit, as received or once inflated, is read as one cut
// short: a 509 KB gzip body once inflated to 512 MiB.
TEST_F(HttpRequestTest, BodiesPastTheReplyLimitFail)
{
    const std::string bytes(4096, 'x');
    // The limit is inclusive: 4096 bytes pass at 4096 and fail at 4095. The compressed form of
    // 4096 equal characters is far smaller than either limit, so the last row fails by its
    // inflated size alone.
    const struct
    {
        bool gzip;
        std::size_t limit;
        bool read;
    } cases[] = {{false, 4096, true}, {false, 4095, false}, {true, 4096, true}, {true, 4095, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.gzip << " " << c.limit);
        TestHttpResponse response;
        if (c.gzip)
            response.headers = {{"Content-Encoding", "gzip"}};
        response.body = c.gzip ? GzipCompress(bytes) : bytes;
        request.SetReplyLimit(c.limit);
        std::string body;
        EXPECT_EQ(Exchange(response, body), c.read);
        EXPECT_EQ(request.BodyWasIncomplete(), !c.read);
        EXPECT_EQ(body.size(), c.read ? bytes.size() : 0u);
        request.Close();
    }
}

TEST(HttpHeaderTest, ValuesThatWouldEndTheirLineAreRefused)
{
    std::string headers = "Accept: application/json";
    EXPECT_TRUE(AppendHeader(headers, "Authorization", "Bearer abc"));
    EXPECT_EQ(headers, "Accept: application/json\r\nAuthorization: Bearer abc");
    // CR, LF and NUL are each refused. The explicit length 3 is needed because a string built from
    // the bare literal would end at the NUL.
    for (const std::string& value :
         {std::string("a\r\nX: 1"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)})
    {
        std::string before = headers;
        EXPECT_FALSE(AppendHeader(headers, "Authorization", value));
        // A refused value leaves the headers as they were, without a half-written line.
        EXPECT_EQ(headers, before);
    }
    std::string first;
    EXPECT_TRUE(AppendHeader(first, "A", "1"));
    // The line break goes between headers, so the first one gets none.
    EXPECT_EQ(first, "A: 1");
}

TEST_F(HttpRequestTest, RepeatedHeaderKeepsItsLastValue)
{
    TestHttpResponse response;
    response.headers = {{"X-Limit", "1"}, {"X-Limit", "2"}};
    response.body = "{}";
    std::string body;
    ASSERT_TRUE(Exchange(response, body));
    std::string value;
    ASSERT_TRUE(request.GetHeader("X-Limit", value));
    EXPECT_EQ(value, "2");
    EXPECT_FALSE(request.GetHeader("X-Absent", value));
}

TEST_F(HttpRequestTest, NoContentHasStatusButNoBody)
{
    TestHttpResponse response;
    response.status = 204;
    std::string body;
    EXPECT_FALSE(Exchange(response, body));
    EXPECT_EQ(request.GetStatus(), 204);
    // ReadBody returns false here just as for a cut body; this flag is what tells the two apart.
    EXPECT_FALSE(request.BodyWasIncomplete());
}

TEST_F(HttpRequestTest, StepsFailInTheirOrder)
{
    HttpRequest refused;
    ASSERT_TRUE(refused.Connect("127.0.0.1", HTTP_SCHEME_HTTP, TestHttpServer::ClosedPort()));
    ASSERT_TRUE(refused.Open(HTTP_VERB_GET, "/r", 10000));
    // Connect and Open succeed against a closed port, so a refused connection first shows when
    // sending. The status then stays 0.
    EXPECT_FALSE(refused.Send("", ""));
    EXPECT_FALSE(refused.ReceiveResponse());
    EXPECT_EQ(refused.GetStatus(), 0);

    HttpRequest unopened;
    EXPECT_FALSE(unopened.Send("", ""));
    // A host name with a user part is turned down before any connection is tried.
    EXPECT_FALSE(unopened.Connect("user@host", HTTP_SCHEME_HTTPS, 443));

    HttpSessionClose();
    HttpRequest sessionless;
    EXPECT_FALSE(sessionless.Connect("127.0.0.1", HTTP_SCHEME_HTTP, server.Port()));
    // Opens the session again so that the close in TearDown has its counterpart.
    HttpSessionOpen();
}
