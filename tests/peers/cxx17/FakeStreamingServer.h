#pragma once
// A websocket server over TLS on 127.0.0.1 for tests: it accepts or refuses each opening
// handshake, sends binary messages to the newest connection, closes it with a code, drops it
// without a closing handshake, and counts the pings it receives. Its own thread runs the
// connections; every call is safe from any thread.
//
// Plain C++: the websocket library stays inside the source, which is built apart as C++17.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FakeStreamingServer
{
public:
    FakeStreamingServer(const std::string& certFile, const std::string& keyFile);
    ~FakeStreamingServer();
    FakeStreamingServer(const FakeStreamingServer&) = delete;
    FakeStreamingServer& operator=(const FakeStreamingServer&) = delete;

    bool Start();
    void Stop();
    int Port() const;

    // Whether a handshake (its resource with the query, its Authorization header) is taken;
    // refused ones are answered 401. None installed accepts every handshake.
    void SetValidator(
        std::function<bool(const std::string& resource, const std::string& authorization)> validator);
    // Answers a plain HTTP request (method, resource with the query, Authorization header)
    // with the status it returns; without one such requests are answered 426.
    void SetHttpHandler(std::function<int(const std::string& method, const std::string& resource,
                                          const std::string& authorization)>
                            handler);
    // Called on the server's thread when a connection opened, with its resource.
    void SetOpenHandler(std::function<void(const std::string& resource)> handler);

    // To the newest open connection; false when there is none.
    bool Send(const std::string& bytes);
    bool Close(int code, const std::string& reason);
    // Shuts the newest connection's socket down, as a network failure would.
    bool Drop();

    int OpenConnections() const;
    int PingCount() const;
    // The close codes and reasons the clients sent, in order.
    std::vector<std::pair<int, std::string>> ClientCloses() const;
    // Resources of the accepted handshakes, in order.
    std::vector<std::string> Resources() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
