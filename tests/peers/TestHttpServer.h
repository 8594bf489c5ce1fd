#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS, each
// connection served on its own thread and closed after one reply. Handlers are
// chosen by exact path, else by the longest registered prefix; unknown paths
// get 404. Replies can carry any status, headers and body, arrive late or
// slowly, or not at all.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TestHttpRequest
{
    std::string method;
    std::string target; // path and query as sent
    std::string path;
    std::string query; // without the '?'
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of a header (name compared without letter case), empty when absent.
    std::string Header(const std::string& name) const;
};

struct TestHttpResponse
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long long contentLength = -1; // announced length; -1 = the body's size
    bool announceLength = true;   // false: no length, the body ends when the connection closes
    int delayBeforeMs = 0;        // wait before answering anything
    int delayMidBodyMs = 0;       // send half the body, wait, send the rest
    bool closeWithoutReply = false;
};

using TestHttpHandler = std::function<TestHttpResponse(const TestHttpRequest&)>;

// gzip (RFC 1952) of the bytes.
std::string GzipCompress(const std::string& bytes);

// The peers record what they receive and send for tests to look at; a long run keeps the
// latest PeerRecordsKept() to twice as many records of each kind only, so that the peers,
// which share the program's process, do not grow with it. No test looks at more than a few
// thousand; a soak that measures the program's memory keeps fewer still.
std::size_t PeerRecordsKept();
void SetPeerRecordsKept(std::size_t kept);
template <class Record> void KeepLatest(std::vector<Record>& records)
{
    const std::size_t latest = PeerRecordsKept();
    if (records.size() > 2 * latest)
        records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(latest));
}

class TestHttpServer
{
public:
    // Plain HTTP.
    TestHttpServer();
    // TLS with this certificate and key (PEM files).
    TestHttpServer(const std::string& certFile, const std::string& keyFile);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Listens on 127.0.0.1 on a port the system picks.
    bool Start();
    // Stops listening, interrupts delays and waits for every connection thread.
    void Stop();
    int Port() const { return port_; }

    void Handle(const std::string& path, TestHttpHandler handler);
    // For paths that no exact handler takes: the handler of the longest matching prefix.
    void HandlePrefix(const std::string& prefix, TestHttpHandler handler);
    int RequestCount() const { return requestCount_; }
    // The requests served so far, in order of arrival.
    std::vector<TestHttpRequest> Requests() const;

    // A loopback port on which nothing listens (connections are refused).
    static int ClosedPort();

private:
    void AcceptLoop();
    void Serve(int fd);
    bool WaitOrStop(int ms);

    struct Tls;
    std::unique_ptr<Tls> tls_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requestCount_{0};
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::condition_variable stopSignal_;
    std::map<std::string, TestHttpHandler> handlers_;
    std::map<std::string, TestHttpHandler> prefixHandlers_;
    std::vector<TestHttpRequest> requests_;
    struct ConnectionThread
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<ConnectionThread> connections_;
};
