/*
 * Runs the loopback listener against real TCP clients on 127.0.0.1. In each test the client blocks
 * on a thread of its own while the test thread pumps events, because the listener's handler runs
 * only while events are pumped. Handler results are therefore plain variables polled from the
 * pumping loop, while results from client threads are read after a join. The tests start a
 * listener on a port it reports, send a request, then check both what the handler saw and what the
 * client received.
 */
#include "platform/system/LoopbackListener.h"
#include "platform/window/Application.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace loopback_test
{
// Sends `request` (if any) to 127.0.0.1:port and returns everything answered.
std::string Exchange(int port, const std::string& request)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // The 20 second receive limit makes a silent peer end the read loop with an error, so a client
    // thread can still be joined when no answer comes.
    timeval timeout{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    // A refused connection leaves the reply empty, just as a connection closed without an answer
    // does; callers can't tell the two apart.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the whole test program.
        if (!request.empty())
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[4096];
        ssize_t n = 0;
        // No header is parsed for a length, so the reply is complete only when the peer closes the
        // connection (0); a timeout or error (-1) returns what came so far.
        while ((n = recv(fd, chunk, sizeof(chunk), 0)) > 0)
            reply.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}
} // namespace loopback_test

TEST(LoopbackListener, AnswersTheFirstRequestOnLoopbackOnly)
{
    EnsureGuiApplication();
    CLoopbackListener listener;
    int calls = 0;
    LoopbackRequest seen;
    const int port = listener.Start("<!DOCTYPE html><html lang=\"en\"></html>",
                                    [&](const LoopbackRequest& request)
                                    {
                                        // The handler is expected on the pumping thread, which is
                                        // why calls and seen need no lock or atomic.
                                        EXPECT_TRUE(IsUiThread());
                                        ++calls;
                                        seen = request;
                                    });
    ASSERT_GT(port, 0);
    EXPECT_EQ(listener.GetAddress(), "127.0.0.1");

    // The browser threads' texts are read only once their flag says they are written.
    std::string reply;
    std::atomic<bool> replied{false};
    std::thread browser(
        [&]
        {
            reply = loopback_test::Exchange(
                port, "GET /korvane?code=abc123&state=xyz HTTP/1.1\r\nHost: localhost\r\n\r\n");
            replied = true;
        });
    PumpEventsUntil([&] { return calls > 0; }, 20000);
    // Let the answer go out while the browser thread reads it.
    PumpEventsUntil([&] { return replied.load(); }, 20000);
    browser.join();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/korvane");
    EXPECT_EQ(seen.query, "code=abc123&state=xyz");
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with" and
    // npos means it doesn't.
    EXPECT_EQ(seen.raw.rfind("GET /korvane?code=abc123&state=xyz HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    // The blank line that ends the headers must be followed directly by the page passed to Start.
    EXPECT_NE(reply.find("\r\n\r\n<!DOCTYPE html><html lang=\"en\"></html>"), std::string::npos);

    // A later request (a favicon, say) gets nothing and reports nothing.
    std::string late = "unset";
    std::atomic<bool> answered{false};
    std::thread again(
        [&]
        {
            late = loopback_test::Exchange(port, "GET /favicon.ico HTTP/1.1\r\n\r\n");
            answered = true;
        });
    PumpEventsUntil([&] { return answered.load(); }, 20000);
    again.join();
    // The text started as "unset", so an empty value shows that the exchange ran and received
    // nothing.
    EXPECT_EQ(late, "");
    EXPECT_EQ(calls, 1);
}

TEST(LoopbackListener, ARequestSplitAcrossPacketsIsReadWhole)
{
    EnsureGuiApplication();
    CLoopbackListener listener;
    std::string query;
    const int port = listener.Start("ok", [&](const LoopbackRequest& request) { query = request.query; });
    ASSERT_GT(port, 0);
    std::thread browser(
        [port]
        {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            {
                // The cut falls inside the query, after "code=", and the blank line ending the
                // headers comes only with the second piece. The lengths 18 and 26 count the bytes
                // without the terminating null.
                send(fd, "GET /korvane?code=", 18, MSG_NOSIGNAL);
                // The 50 ms pause lets the first piece arrive alone; sent back to back, both could
                // be taken in by one read.
                usleep(50000);
                send(fd, "part2&state=s HTTP/1.1\r\n\r\n", 26, MSG_NOSIGNAL);
                char chunk[256];
                // This socket has no receive limit, unlike the one in Exchange, so the loop ends
                // only when the connection closes or fails.
                while (recv(fd, chunk, sizeof(chunk), 0) > 0)
                {
                }
            }
            close(fd);
        });
    PumpEventsUntil([&] { return !query.empty(); }, 20000);
    listener.Close(); // ends the browser's wait as well
    PumpEvents(20);
    browser.join();
    EXPECT_EQ(query, "code=part2&state=s");
}

TEST(LoopbackListener, RequestsTheFilterRefusesGetNotFoundAndListeningGoesOn)
{
    EnsureGuiApplication();
    CLoopbackListener listener;
    std::vector<std::string> seen;
    const int port = listener.Start(
        "done", [&](const LoopbackRequest& request) { seen.push_back(request.query); },
        [](const LoopbackRequest& request) { return request.path == "/korvane"; });
    ASSERT_GT(port, 0);
    // One blocking exchange per call, on a separate thread: made on the test thread it would stop
    // the pumping that the listener needs to answer.
    auto exchange = [&](const std::string& request)
    {
        std::string reply;
        std::atomic<bool> answered{false};
        std::thread browser(
            [&]
            {
                reply = loopback_test::Exchange(port, request);
                answered = true;
            });
        PumpEventsUntil([&] { return answered.load(); }, 20000);
        browser.join();
        return reply;
    };
    const std::string refused = exchange("GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(refused.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
    EXPECT_TRUE(seen.empty());
    // A refusal must not use up the listener: it still has a port, and the next request on that
    // port is accepted.
    EXPECT_GT(listener.GetPort(), 0);
    const std::string taken = exchange("GET /korvane?code=c HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(taken.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"code=c"}));
}

// The sign-in closes the listener and blocks on network calls as soon as it has the code, so
// the answer must have left before the handler runs.
TEST(LoopbackListener, TheAnswerHasLeftWhenTheHandlerRuns)
{
    EnsureGuiApplication();
    CLoopbackListener listener;
    bool called = false;
    const int port = listener.Start("done", [&](const LoopbackRequest&) { called = true; });
    ASSERT_GT(port, 0);
    std::string reply;
    std::thread browser(
        [&] {
            reply = loopback_test::Exchange(port, "GET /korvane?code=c HTTP/1.1\r\nHost: localhost\r\n\r\n");
        });
    // Pumping stops as soon as the handler has set the flag, so a reply still waiting for a later
    // event would never reach the client.
    PumpEventsUntil([&] { return called; }, 20000);
    listener.Close();
    browser.join(); // no further events run
    EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
}
