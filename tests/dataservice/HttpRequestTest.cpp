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
        server.Handle("/r", [response](const TestHttpRequest&) { return response; });
        EXPECT_TRUE(request.Connect("127.0.0.1", HTTP_SCHEME_HTTP, server.Port()));
        EXPECT_TRUE(request.Open(HTTP_VERB_GET, "/r", 10000));
        EXPECT_TRUE(request.Send("Accept: application/json", ""));
        EXPECT_TRUE(request.ReceiveResponse());
        return request.ReadBody(body);
    }

    TestHttpServer server;
    HttpRequest request;
};
} // namespace httprequest_test

using httprequest_test::HttpRequestTest;

TEST_F(HttpRequestTest, GzipBodiesAreInflatedWhateverTheHeadersLetterCase)
{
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
        response.body = empty ? std::string() : gzip.substr(0, gzip.size() / 2);
        std::string body;
        EXPECT_FALSE(Exchange(response, body));
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(request.GetStatus(), 200);
        EXPECT_TRUE(request.BodyWasIncomplete());
        request.Close();
    }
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
    EXPECT_FALSE(request.BodyWasIncomplete());
}

TEST_F(HttpRequestTest, StepsFailInTheirOrder)
{
    HttpRequest refused;
    ASSERT_TRUE(refused.Connect("127.0.0.1", HTTP_SCHEME_HTTP, TestHttpServer::ClosedPort()));
    ASSERT_TRUE(refused.Open(HTTP_VERB_GET, "/r", 10000));
    EXPECT_FALSE(refused.Send("", ""));
    EXPECT_FALSE(refused.ReceiveResponse());
    EXPECT_EQ(refused.GetStatus(), 0);

    HttpRequest unopened;
    EXPECT_FALSE(unopened.Send("", ""));
    EXPECT_FALSE(unopened.Connect("user@host", HTTP_SCHEME_HTTPS, 443));

    HttpSessionClose();
    HttpRequest sessionless;
    EXPECT_FALSE(sessionless.Connect("127.0.0.1", HTTP_SCHEME_HTTP, server.Port()));
    HttpSessionOpen();
}
