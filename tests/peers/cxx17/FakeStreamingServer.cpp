/*
 * Runs a TLS websocket endpoint on one background thread and lets a test steer and observe it from
 * other threads. Start installs the callbacks, binds a loopback port and starts the thread; the
 * callbacks then note connections, resources, pings and closes in Impl, whose mutex guards the
 * lists and the installed handlers. Send, Close and Drop look up the newest connection on the
 * caller's thread and post the socket work to the server's thread. Installed handlers are copied
 * under the mutex and called after it is released, so they may call methods that take it.
 */
#include "tests/peers/cxx17/FakeStreamingServer.h"

#include <websocketpp/config/asio.hpp>
#include <websocketpp/server.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace fakestreaming_detail
{
using Server = websocketpp::server<websocketpp::config::asio_tls>;
} // namespace fakestreaming_detail

// The callbacks and posted jobs hold a reference to this object, so it has to outlive the server's
// thread; Stop joins that thread before the destructor frees it.
struct FakeStreamingServer::Impl
{
    fakestreaming_detail::Server server;
    std::string certFile;
    std::string keyFile;
    std::thread thread;
    int port = 0;
    mutable std::mutex lock;
    std::function<bool(const std::string&, const std::string&)> validator;
    std::function<void(const std::string&)> openHandler;
    std::function<int(const std::string&, const std::string&, const std::string&)> httpHandler;
    // Oldest first, so the newest connection is at the back. The handles are weak pointers: being
    // listed here does not keep a connection alive.
    std::vector<websocketpp::connection_hdl> open;
    std::vector<std::string> resources;
    // Atomic because the server's thread counts while PingCount reads without taking the mutex.
    std::atomic<int> pings{0};
    std::vector<std::pair<int, std::string>> clientCloses;
    std::set<const void*> closeRecorded; // connections whose close is in clientCloses

    // On the server's thread: the close frame of a connection, once, when the client sent one.
    void RecordClose(const fakestreaming_detail::Server::connection_ptr& connection)
    {
        // A connection with a blank code is not marked as recorded either, so a later call can
        // still record it.
        if (connection->get_remote_close_code() == websocketpp::close::status::blank)
            return;
        std::lock_guard<std::mutex> guard(lock);
        // Both the close handler and ClientCloses come here for the same connection; only the
        // first insertion succeeds, so a close is listed once.
        if (closeRecorded.insert(connection.get()).second)
            clientCloses.emplace_back(connection->get_remote_close_code(),
                                      connection->get_remote_close_reason());
    }
    // True only from a successful Start until Stop; Stop and ClientCloses post to the server's
    // thread only while it is set.
    bool started = false;

    // Searches from the back and discards handles whose connection no longer exists: with A and B
    // listed and B gone, B is removed and A returned. The result is a shared pointer, so the
    // connection survives until a job posted with it has run. Null when nothing is left.
    fakestreaming_detail::Server::connection_ptr Newest()
    {
        std::lock_guard<std::mutex> guard(lock);
        while (!open.empty())
        {
            websocketpp::lib::error_code ignored;
            auto connection = server.get_con_from_hdl(open.back(), ignored);
            if (connection)
                return connection;
            open.pop_back();
        }
        return nullptr;
    }

    void Forget(websocketpp::connection_hdl handle)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Weak handles have no equality operator; two refer to the same connection when neither
        // orders before the other. A handle that was never listed, such as that of a failed
        // handshake, matches nothing and leaves the list unchanged.
        for (auto it = open.begin(); it != open.end(); ++it)
            if (!it->owner_before(handle) && !handle.owner_before(*it))
            {
                open.erase(it);
                return;
            }
    }
};

FakeStreamingServer::FakeStreamingServer(const std::string& certFile, const std::string& keyFile)
    : impl_(std::make_unique<Impl>())
{
    // Only the paths are kept here. The files are read for every TLS connection, so they must stay
    // in place while the server runs.
    impl_->certFile = certFile;
    impl_->keyFile = keyFile;
}

FakeStreamingServer::~FakeStreamingServer()
{
    Stop();
}

// Returns false at the first step that fails. The thread starts last, so after a failure started
// is still false and Stop has nothing to join.
bool FakeStreamingServer::Start()
{
    Impl& impl = *impl_;
    auto& server = impl.server;
    server.clear_access_channels(websocketpp::log::alevel::all);
    server.clear_error_channels(websocketpp::log::elevel::all);
    websocketpp::lib::error_code code;
    // Creates the io_service, which listening and every posted job depend on.
    server.init_asio(code);
    if (code)
        return false;
    server.set_reuse_addr(true);
    // Called once for each incoming connection, before its TLS handshake, and builds a new context
    // each time.
    server.set_tls_init_handler(
        [&impl](websocketpp::connection_hdl)
        {
            namespace ssl = boost::asio::ssl;
            auto context = websocketpp::lib::make_shared<ssl::context>(ssl::context::tls_server);
            context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                 ssl::context::no_sslv3);
            boost::system::error_code ignored;
            context->use_certificate_chain_file(impl.certFile, ignored);
            context->use_private_key_file(impl.keyFile, ssl::context::pem, ignored);
            return context;
        });
    server.set_validate_handler(
        [&impl](websocketpp::connection_hdl handle)
        {
            websocketpp::lib::error_code ignored;
            auto connection = impl.server.get_con_from_hdl(handle, ignored);
            if (!connection)
                return false;
            // Copied so that the validator runs without the mutex; it could otherwise not call
            // back into a method that locks it.
            std::function<bool(const std::string&, const std::string&)> validator;
            {
                std::lock_guard<std::mutex> guard(impl.lock);
                validator = impl.validator;
            }
            if (validator &&
                !validator(connection->get_resource(), connection->get_request_header("Authorization")))
            {
                connection->set_status(websocketpp::http::status_code::unauthorized);
                return false;
            }
            return true;
        });
    // A request that is no handshake (the streaming host serves the re-authorisation too).
    server.set_http_handler(
        [&impl](websocketpp::connection_hdl handle)
        {
            websocketpp::lib::error_code ignored;
            auto connection = impl.server.get_con_from_hdl(handle, ignored);
            if (!connection)
                return;
            std::function<int(const std::string&, const std::string&, const std::string&)> handler;
            {
                std::lock_guard<std::mutex> guard(impl.lock);
                handler = impl.httpHandler;
            }
            // Without a handler the reply is 426, Upgrade Required, which tells the client that
            // this port expects a websocket handshake.
            const int status =
                handler ? handler(connection->get_request().get_method(), connection->get_resource(),
                                  connection->get_request_header("Authorization"))
                        : 426;
            connection->set_status(static_cast<websocketpp::http::status_code::value>(status));
        });
    server.set_open_handler(
        [&impl](websocketpp::connection_hdl handle)
        {
            websocketpp::lib::error_code ignored;
            auto connection = impl.server.get_con_from_hdl(handle, ignored);
            std::string resource = connection ? connection->get_resource() : std::string();
            std::function<void(const std::string&)> handler;
            {
                std::lock_guard<std::mutex> guard(impl.lock);
                // Listed before the handler is called, so a handler that asks for OpenConnections
                // or Resources already finds its own connection there.
                impl.open.push_back(handle);
                impl.resources.push_back(resource);
                handler = impl.openHandler;
            }
            if (handler)
                handler(resource);
        });
    server.set_close_handler(
        [&impl](websocketpp::connection_hdl handle)
        {
            websocketpp::lib::error_code ignored;
            // The close is recorded before the handle is forgotten, because ClientCloses examines
            // listed connections only.
            if (auto connection = impl.server.get_con_from_hdl(handle, ignored))
                impl.RecordClose(connection);
            impl.Forget(handle);
        });
    server.set_fail_handler([&impl](websocketpp::connection_hdl handle) { impl.Forget(handle); });
    server.set_ping_handler(
        [&impl](websocketpp::connection_hdl, std::string)
        {
            ++impl.pings;
            // Returning true lets the library answer the ping with a pong.
            return true;
        });
    // Port 0 lets the system pick a free port, which is read back from the bound endpoint below.
    server.listen(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0), code);
    if (code)
        return false;
    boost::system::error_code endpointError;
    impl.port = server.get_local_endpoint(endpointError).port();
    if (endpointError)
        return false;
    server.start_accept(code);
    if (code)
        return false;
    impl.started = true;
    impl.thread = std::thread(
        [&server]
        {
            // An exception leaving a thread's function would terminate the whole test process;
            // here it just ends the server's loop.
            try
            {
                server.run();
            }
            catch (...)
            {
            }
        });
    return true;
}

// Does nothing before a successful Start or on a second call, so the destructor may call it after
// a test already has.
void FakeStreamingServer::Stop()
{
    Impl& impl = *impl_;
    if (!impl.started)
        return;
    impl.started = false;
    // The endpoint is not safe to use from two threads: its own thread stops it.
    impl.server.get_io_service().post(
        [&impl]
        {
            websocketpp::lib::error_code ignored;
            impl.server.stop_listening(ignored);
            // Makes run return even while connections are still open, so the join below does not
            // wait for clients to leave.
            impl.server.stop();
        });
    if (impl.thread.joinable())
        impl.thread.join();
    std::lock_guard<std::mutex> guard(impl.lock);
    // Only the open list is emptied; resources, pings and recorded closes can still be read after
    // Stop.
    impl.open.clear();
}

int FakeStreamingServer::Port() const
{
    return impl_->port;
}

void FakeStreamingServer::SetValidator(std::function<bool(const std::string&, const std::string&)> validator)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->validator = std::move(validator);
}

void FakeStreamingServer::SetHttpHandler(
    std::function<int(const std::string&, const std::string&, const std::string&)> handler)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->httpHandler = std::move(handler);
}

void FakeStreamingServer::SetOpenHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->openHandler = std::move(handler);
}

bool FakeStreamingServer::Send(const std::string& bytes)
{
    auto connection = impl_->Newest();
    if (!connection)
        return false;
    // True means that the message was queued for the server's thread, not that it was delivered.
    // The job owns a copy of the bytes, so the caller's string may go away at once.
    impl_->server.get_io_service().post([connection, bytes]
                                        { connection->send(bytes, websocketpp::frame::opcode::binary); });
    return true;
}

bool FakeStreamingServer::Close(int code, const std::string& reason)
{
    auto connection = impl_->Newest();
    if (!connection)
        return false;
    impl_->server.get_io_service().post(
        [connection, code, reason]
        {
            // Closing a connection that is already closing yields an error, which is ignored: the
            // caller has had its answer by then.
            websocketpp::lib::error_code ignored;
            connection->close(static_cast<websocketpp::close::status::value>(code), reason, ignored);
        });
    return true;
}

bool FakeStreamingServer::Drop()
{
    auto connection = impl_->Newest();
    if (!connection)
        return false;
    impl_->server.get_io_service().post(
        [connection]
        {
            // No close frame is sent: the TCP connection ends beneath the websocket and TLS
            // layers.
            boost::system::error_code ignored;
            connection->get_socket().lowest_layer().shutdown(boost::asio::socket_base::shutdown_both,
                                                             ignored);
            connection->get_socket().lowest_layer().close(ignored);
        });
    return true;
}

int FakeStreamingServer::OpenConnections() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    // A connection counts until its close or fail handler has run, so just after Close or Drop the
    // number may still include it.
    return static_cast<int>(impl_->open.size());
}

int FakeStreamingServer::PingCount() const
{
    return impl_->pings;
}

std::vector<std::string> FakeStreamingServer::Resources() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->resources;
}

// The server ends the connection only some time after the client's close frame: the
// connections still open are looked at on the server's own thread.
std::vector<std::pair<int, std::string>> FakeStreamingServer::ClientCloses() const
{
    Impl& impl = *impl_;
    if (impl.started)
    {
        // A copy, because RecordClose takes the same mutex on the server's thread; holding it
        // through the wait below would block that job.
        std::vector<websocketpp::connection_hdl> open;
        {
            std::lock_guard<std::mutex> guard(impl.lock);
            open = impl.open;
        }
        // Shared with the job, so the promise still exists if the job runs only after the wait has
        // timed out.
        auto done = std::make_shared<std::promise<void>>();
        impl.server.get_io_service().post(
            [&impl, open, done]
            {
                for (const auto& handle : open)
                {
                    websocketpp::lib::error_code ignored;
                    if (auto connection = impl.server.get_con_from_hdl(handle, ignored))
                        impl.RecordClose(connection);
                }
                done->set_value();
            });
        // The limit keeps a stuck server thread from hanging the test; after it, the closes
        // recorded so far are returned.
        done->get_future().wait_for(std::chrono::seconds(10));
    }
    std::lock_guard<std::mutex> guard(impl.lock);
    return impl.clientCloses;
}
