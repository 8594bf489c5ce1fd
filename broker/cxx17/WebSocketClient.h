#pragma once
// A websocket client over TLS for the broker's streaming connection, one connection per
// object: the peer is always verified (the system's authorities plus an optional extra
// one, host name checked), TLS 1.2 or later, custom request headers, an optional HTTP proxy,
// binary and text messages, pings and close codes. Run drives the connection on the calling
// thread until it is gone; Close, Ping and Stop may be called from any thread.
//
// Plain C++: the websocket library stays inside the source, which is built apart as C++17.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct WebSocketEvents
{
    std::function<void()> onOpen;
    std::function<void(std::string&& message)> onMessage; // the payload is the handler's to keep
    std::function<void(int code, const std::string& reason)> onClose;
    std::function<void(const std::string& error)> onFail;
    std::function<void()> onInterrupt;
};

struct WebSocketOptions
{
    std::string url; // "wss://host[:port]/path?query"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string proxy;       // "http://host:port/", empty for none
    std::string extraCaFile; // a PEM authority trusted besides the system's, empty for none
    std::size_t maxMessageBytes = 16u * 1024u * 1024u;
};

class CWebSocketClient
{
public:
    CWebSocketClient();
    ~CWebSocketClient();
    CWebSocketClient(const CWebSocketClient&) = delete;
    CWebSocketClient& operator=(const CWebSocketClient&) = delete;

    // Prepares the connection and starts connecting once Run runs; false (with the reason)
    // when the URL or the connection cannot be made. Events run on the thread of Run.
    bool Connect(const WebSocketOptions& options, WebSocketEvents events, std::string& error);
    // Runs until the connection is closed or failed (or Stop); the number of handlers run.
    std::size_t Run();
    // Starts the closing handshake; false when there is no open connection.
    bool Close(int code, const std::string& reason);
    bool Ping(const std::string& payload);
    bool IsOpen() const;
    // Ends Run at once, abandoning the connection.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
