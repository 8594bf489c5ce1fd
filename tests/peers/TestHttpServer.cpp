/*
 * Answers HTTP requests on a loopback port, plain or over TLS, with whatever the registered
 * handlers return. Start opens the port and runs AcceptLoop on its own thread; each accepted
 * connection gets a further thread running Serve, which reads one request, records it, picks a
 * handler, sends the reply and closes. lock_ guards the handler maps, the recorded requests and
 * the connection list, and handlers run outside it. Stop raises stopping_, which the polling loops
 * and WaitOrStop watch, then joins the threads.
 */
#include "tests/peers/TestHttpServer.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace testserver_detail
{
// Codes not listed get a placeholder, so 503 goes out as "503 Status"; clients decide by the
// number.
const char* Reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// One accepted connection, plain or TLS; reads poll so that Stop is noticed.
class Connection
{
public:
    Connection(int fd, SSL_CTX* context, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping)
    {
        if (context != nullptr)
        {
            ssl_ = SSL_new(context);
            SSL_set_fd(ssl_, fd_);
        }
    }
    // Owns the descriptor. The TLS goodbye needs the socket still open, so SSL goes first;
    // SSL_set_fd leaves closing the descriptor to this class.
    ~Connection()
    {
        if (ssl_ != nullptr)
        {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
    }
    // A plain connection has nothing to negotiate. The five-second receive timeout keeps a silent
    // client from blocking SSL_accept, and with it the join in Stop, for good.
    bool Handshake()
    {
        if (ssl_ == nullptr)
            return true;
        timeval timeout{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        return SSL_accept(ssl_) == 1;
    }
    // Appends what arrives; false on end, error or stop.
    bool Read(std::string& buffer)
    {
        char chunk[16384];
        while (!stopping_)
        {
            // Bytes that OpenSSL has already decrypted no longer make the socket readable, so
            // polling for them could wait in vain.
            if (ssl_ == nullptr || SSL_pending(ssl_) == 0)
            {
                pollfd item{fd_, POLLIN, 0};
                int ready = poll(&item, 1, 50);
                if (ready == 0)
                    continue;
                // An interrupted poll returns true with nothing appended; callers check their own
                // condition again and call once more.
                if (ready < 0)
                    return errno == EINTR;
            }
            int n = ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof(chunk))
                                    : static_cast<int>(recv(fd_, chunk, sizeof(chunk), 0));
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }
    // Loops because send may take only part of the bytes. MSG_NOSIGNAL covers plain sockets;
    // SSL_write has no such flag and relies on Start ignoring SIGPIPE.
    bool Write(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size())
        {
            int n = ssl_ != nullptr
                        ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                        : static_cast<int>(send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    // Belongs to the server, which outlives the connection because Stop joins its thread.
    const std::atomic<bool>& stopping_;
};

// Splits a head passed without its closing blank line. "GET /a?x=1 HTTP/1.1" gives method GET,
// target /a?x=1, path /a and query x=1. Header lines without a colon are skipped, and repeated
// names are kept in order of arrival.
bool ParseRequest(const std::string& head, TestHttpRequest& request)
{
    std::size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    std::size_t a = first.find(' ');
    std::size_t b = first.find(' ', a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return false;
    request.method = first.substr(0, a);
    request.target = first.substr(a + 1, b - a - 1);
    std::size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    request.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    std::size_t pos = lineEnd + 2;
    while (pos < head.size())
    {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
        request.headers.emplace_back(
            line.substr(0, colon), valueStart == std::string::npos ? std::string() : line.substr(valueStart));
    }
    return true;
}
} // namespace testserver_detail

// Names match without regard to case and the first match wins. An absent header and an empty one
// both give an empty string.
std::string TestHttpRequest::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
    {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

std::string GzipCompress(const std::string& bytes)
{
    z_stream stream{};
    // 31 is 15, the largest window, plus 16, which asks zlib for a gzip wrapper instead of its
    // own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so that a single deflate call with Z_FINISH can complete; the
    // string is cut to the real size afterwards.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct TestHttpServer::Tls
{
    SSL_CTX* context = nullptr;
    ~Tls()
    {
        if (context != nullptr)
            SSL_CTX_free(context);
    }
};

TestHttpServer::TestHttpServer() = default;

// A failed load leaves tls_ set with a null context. Start then refuses to run, rather than
// serving plain HTTP where TLS was asked for.
TestHttpServer::TestHttpServer(const std::string& certFile, const std::string& keyFile)
    : tls_(std::make_unique<Tls>())
{
    tls_->context = SSL_CTX_new(TLS_server_method());
    if (tls_->context != nullptr &&
        (SSL_CTX_use_certificate_chain_file(tls_->context, certFile.c_str()) != 1 ||
         SSL_CTX_use_PrivateKey_file(tls_->context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1))
    {
        SSL_CTX_free(tls_->context);
        tls_->context = nullptr;
    }
}

TestHttpServer::~TestHttpServer()
{
    Stop();
}

// Call it only while stopped: assigning over a running acceptThread_ would end the process. After
// Stop it may be called again and will usually get another port.
bool TestHttpServer::Start()
{
    if (tls_ && tls_->context == nullptr)
        return false;
    std::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the test run
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in address is still 0, so the system picks a free one and getsockname reads back
    // which.
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// Does no harm when repeated or called before Start. A handler must not call it, since it would be
// joining its own thread.
void TestHttpServer::Stop()
{
    {
        // Setting the flag under the lock means WaitOrStop cannot check it, miss the change and
        // then sleep through the notification.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    // Once the accept thread has ended, no connection can be added, so the list taken below is
    // complete.
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::vector<ConnectionThread> connections;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Joined outside the lock, because Serve needs lock_ to finish.
        connections.swap(connections_);
    }
    for (ConnectionThread& connection : connections)
        connection.thread.join();
    if (listenFd_ >= 0)
    {
        close(listenFd_);
        listenFd_ = -1;
    }
}

void TestHttpServer::Handle(const std::string& path, TestHttpHandler handler)
{
    std::lock_guard<std::mutex> guard(lock_);
    handlers_[path] = std::move(handler);
}

void TestHttpServer::HandlePrefix(const std::string& prefix, TestHttpHandler handler)
{
    std::lock_guard<std::mutex> guard(lock_);
    prefixHandlers_[prefix] = std::move(handler);
}

std::vector<TestHttpRequest> TestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

// Lets the system choose a free port, notes its number and closes the socket without ever
// listening. The number is not reserved afterwards, so use it soon.
int TestHttpServer::ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

void TestHttpServer::AcceptLoop()
{
    while (!stopping_)
    {
        pollfd item{listenFd_, POLLIN, 0};
        // The 50 ms limit bounds how long Stop waits for this loop to notice the flag.
        if (poll(&item, 1, 50) <= 0)
            continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(lock_);
        // Finished connections are joined as new ones arrive, so a long run keeps few threads.
        auto finished =
            std::partition(connections_.begin(), connections_.end(),
                           [](const ConnectionThread& connection) { return !connection.done->load(); });
        // Joining under the lock cannot deadlock: done is set after Serve has returned, when the
        // thread no longer needs lock_. With done flags true, false, true, one connection stays
        // and two are joined.
        for (auto it = finished; it != connections_.end(); ++it)
            it->thread.join();
        connections_.erase(finished, connections_.end());
        // Shared by the thread and its list entry, since entries move when the vector is
        // partitioned or grows.
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections_.push_back({std::thread(
                                    [this, fd, done]
                                    {
                                        Serve(fd);
                                        done->store(true);
                                    }),
                                done});
    }
}

namespace
{
std::atomic<std::size_t> peerRecordsKept{20000};
} // namespace

std::size_t PeerRecordsKept()
{
    return peerRecordsKept.load();
}

// At least one record is kept: 0 is stored as 1.
void SetPeerRecordsKept(std::size_t kept)
{
    peerRecordsKept.store(std::max<std::size_t>(1, kept));
}

// True when the whole delay passed, false as soon as the server stops, or at once if it already
// has. The lock is released while waiting, so other connections carry on.
bool TestHttpServer::WaitOrStop(int ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    return !stopSignal_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void TestHttpServer::Serve(int fd)
{
    testserver_detail::Connection connection(fd, tls_ ? tls_->context : nullptr, stopping_);
    if (!connection.Handshake())
        return;
    std::string buffer;
    std::size_t headEnd = std::string::npos;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
    {
        if (!connection.Read(buffer))
            return;
    }
    TestHttpRequest request;
    if (!testserver_detail::ParseRequest(buffer.substr(0, headEnd), request))
        return;
    // Without the header this is strtoul of an empty string, 0, and no body is awaited.
    std::size_t bodyLength = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
    // Reads come in chunks, so the start of the body may already be in the buffer behind the
    // four-byte separator.
    request.body = buffer.substr(headEnd + 4);
    while (request.body.size() < bodyLength)
    {
        if (!connection.Read(request.body))
            return;
    }
    // Copied under the lock and called after its release, so a handler can use Handle or Requests
    // without deadlocking, and a slow one does not hold up other connections.
    TestHttpHandler handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
        KeepLatest(requests_);
        auto found = handlers_.find(request.path);
        if (found != handlers_.end())
            handler = found->second;
        if (!handler)
        {
            // The longest matching prefix wins: with /a and /a/b registered, /a/b/c goes to /a/b.
            // Comparing with >= also lets an empty prefix match as the last resort.
            std::size_t longest = 0;
            for (const auto& [prefix, prefixHandler] : prefixHandlers_)
            {
                if (request.path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= longest)
                {
                    longest = prefix.size();
                    handler = prefixHandler;
                }
            }
        }
    }
    ++requestCount_;
    TestHttpResponse response;
    if (handler)
        response = handler(request);
    else
        response.status = 404;
    if (response.delayBeforeMs > 0 && !WaitOrStop(response.delayBeforeMs))
        return;
    // Tested after the delay, so a handler can combine the two: a wait followed by a bare hang-up.
    if (response.closeWithoutReply)
        return;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       testserver_detail::Reason(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers)
    {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || strcasecmp(name.c_str(), "Content-Length") == 0;
    }
    // A length set by the handler stands. Otherwise contentLength may differ from the body, for
    // example announcing 100 bytes and sending 40 to imitate a cut-off reply.
    if (!hasLength && response.announceLength)
    {
        long long length = response.contentLength >= 0 ? response.contentLength
                                                       : static_cast<long long>(response.body.size());
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (response.delayMidBodyMs <= 0)
    {
        connection.Write(head + response.body);
        return;
    }
    // The head leaves with the first half; a body of 5 bytes goes out as 2, then 3 after the
    // pause. Stopping during the pause leaves the reply incomplete.
    const std::size_t half = response.body.size() / 2;
    if (!connection.Write(head + response.body.substr(0, half)) || !WaitOrStop(response.delayMidBodyMs))
        return;
    connection.Write(response.body.substr(half));
}
