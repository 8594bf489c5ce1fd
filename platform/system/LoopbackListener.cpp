/*
 * Serves a single HTTP request on the loopback interface and hands it to a callback. Start opens a
 * server; a new connection goes through OnConnection, its bytes gather in OnData until the header
 * is complete, then Parse splits them and the filter decides. A refused request gets a 404 and
 * listening goes on; an accepted one gets the page, ends the listening and goes to the handler
 * last. The state lives in a shared Impl to which the Qt callbacks hold weak pointers, so one that
 * fires after Impl is gone does nothing.
 */
#include "platform/system/LoopbackListener.h"

#include "platform/base/UiThread.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>

namespace loopback_detail
{
// Enough for a redirect's request line and headers; longer requests are cut here.
constexpr qint64 kMaxRequest = 16384;

// From "GET /cb?x=1 HTTP/1.1" it takes method "GET", path "/cb" and query "x=1". A first line
// without a space leaves those three empty and only `raw` filled.
LoopbackRequest Parse(const std::string& raw)
{
    LoopbackRequest request;
    request.raw = raw;
    const std::string line = raw.substr(0, raw.find("\r\n"));
    const std::string::size_type a = line.find(' ');
    if (a == std::string::npos)
        return request;
    std::string::size_type b = line.find(' ', a + 1);
    if (b == std::string::npos)
        b = line.size();
    request.method = line.substr(0, a);
    const std::string target = line.substr(a + 1, b - a - 1);
    const std::string::size_type question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos)
        request.query = target.substr(question + 1);
    return request;
}
} // namespace loopback_detail

struct CLoopbackListener::Impl : std::enable_shared_from_this<CLoopbackListener::Impl>
{
    // Null before Start and after Close. Once a request is taken the server is closed but still
    // held, so a non-null pointer does not mean it is listening.
    std::unique_ptr<QTcpServer> server;
    std::string page;
    Handler handler;
    Filter accept;
    bool answered = false;
    std::map<QTcpSocket*, QByteArray> pending; // bytes read so far, per connection

    void OnConnection()
    {
        while (QTcpSocket* socket = server->nextPendingConnection())
        {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The pointer serves only as a map key here, as the socket is already being destroyed.
            // Without the erase, a later socket at the same address would inherit the old bytes.
            QObject::connect(socket, &QObject::destroyed,
                             [weak = weak_from_this(), socket]
                             {
                                 if (auto impl = weak.lock())
                                     impl->pending.erase(socket);
                             });
            if (answered)
            {
                socket->abort();
                continue;
            }
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [weak = weak_from_this(), socket]
                             {
                                 if (auto impl = weak.lock())
                                     impl->OnData(socket);
                             });
        }
    }

    void OnData(QTcpSocket* socket)
    {
        auto self = shared_from_this(); // the handler may destroy the listener
        if (answered || !server)
        {
            socket->abort();
            return;
        }
        QByteArray& buffer = pending[socket];
        // Reads at most what is left of the limit: with 16000 bytes held, 384 more. A header still
        // unfinished at 16384 bytes is parsed as it stands.
        buffer += socket->read(loopback_detail::kMaxRequest - buffer.size());
        if (!buffer.contains("\r\n\r\n") && buffer.size() < loopback_detail::kMaxRequest)
            return;
        const std::string raw = buffer.toStdString();
        // `buffer` refers into this map and is invalid from here on; `raw` is a copy.
        pending.erase(socket);
        LoopbackRequest request = loopback_detail::Parse(raw);
        if (accept && !accept(request))
        {
            static constexpr char refused[] =
                "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            socket->write(refused, static_cast<qint64>(sizeof(refused) - 1));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        // Set before the reply and the handler, so that data from other connections is met with an
        // abort from now on.
        answered = true;
        const std::string reply =
            "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        socket->write(reply.data(), static_cast<qint64>(reply.size()));
        // Out now and closed: the caller may close the listener and stop running events at once,
        // and the browser must not wait for a later turn of the event loop.
        socket->flush();
        socket->disconnectFromHost();
        server->close(); // one request only
        // Moved to a local because Close clears the member, which would destroy the function while
        // it runs.
        Handler run = std::move(handler);
        if (run)
            run(request); // last: the handler may close or destroy the listener
    }
};

CLoopbackListener::CLoopbackListener() : impl_(std::make_shared<Impl>()) {}

CLoopbackListener::~CLoopbackListener()
{
    Close();
}

int CLoopbackListener::Start(const std::string& page, Handler handler, Filter accept)
{
    EnsureGuiApplication();
    Close();
    impl_->page = page;
    impl_->handler = std::move(handler);
    impl_->accept = std::move(accept);
    impl_->answered = false;
    impl_->server = std::make_unique<QTcpServer>();
    // Impl owns the server and the server holds this lambda, so a shared pointer in it would keep
    // Impl alive in a circle.
    QObject::connect(impl_->server.get(), &QTcpServer::newConnection, impl_->server.get(),
                     [weak = std::weak_ptr<Impl>(impl_)]
                     {
                         if (auto impl = weak.lock())
                             impl->OnConnection();
                     });
    if (!impl_->server->listen(QHostAddress(QHostAddress::LocalHost), 0))
    {
        impl_->server.reset();
        return 0;
    }
    return impl_->server->serverPort();
}

void CLoopbackListener::Close()
{
    if (!impl_->server)
        return;
    // Sockets are the server's children; a socket whose handler is running now goes later.
    impl_->server->close();
    impl_->server.release()->deleteLater();
    impl_->handler = nullptr;
    impl_->accept = nullptr;
}

int CLoopbackListener::GetPort() const
{
    // Gives 0 once a request has been taken, since OnData closes the server then.
    return impl_->server && impl_->server->isListening() ? impl_->server->serverPort() : 0;
}

std::string CLoopbackListener::GetAddress() const
{
    if (!impl_->server || !impl_->server->isListening())
        return {};
    return impl_->server->serverAddress().toString().toStdString();
}
