/*
 * Runs one websocket connection over TLS on websocketpp's asio client. Connect checks the URL,
 * installs the handlers, builds the connection and queues the attempt; nothing moves until Run
 * turns the asio loop, and the handlers then call the caller's events on that thread. Close and
 * Ping copy the connection pointer under the lock and post their work to the loop, so true from
 * them means queued, not done. The atomic open flag, set by the open handler and cleared on close,
 * on failure and when Run ends, decides whether they accept a request.
 */
#include "broker/cxx17/WebSocketClient.h"

#include "core/data/LockOrder.h"

#include <boost/asio/ssl/host_name_verification.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

#include <atomic>
#include <mutex>

namespace websocketclient_detail
{
using Client = websocketpp::client<websocketpp::config::asio_tls_client>;
using TlsContext = websocketpp::lib::shared_ptr<boost::asio::ssl::context>;
} // namespace websocketclient_detail

// The handlers hold a reference to this object, so it must outlive a Run in progress; behind the
// unique_ptr its address stays fixed.
struct CWebSocketClient::Impl
{
    websocketclient_detail::Client client;
    websocketclient_detail::Client::connection_ptr connection;
    WebSocketEvents events;
    std::string extraCaFile;
    std::string host;
    std::atomic<bool> open{false};
    std::atomic<bool> running{false};
    // Guards `connection` against Close/Ping from other threads.
    lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "a websocket connection"};

    // websocketpp calls this through the TLS init handler while it creates the connection, so host
    // and extraCaFile must be set before get_connection.
    websocketclient_detail::TlsContext MakeTlsContext()
    {
        namespace ssl = boost::asio::ssl;
        auto context = websocketpp::lib::make_shared<ssl::context>(ssl::context::tls_client);
        context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                             ssl::context::no_compression | ssl::context::single_dh_use);
        context->set_default_verify_paths();
        if (!extraCaFile.empty())
        {
            // Adds to the system's authorities rather than replacing them. A file that cannot be
            // loaded is not reported here; a server whose chain depends on it then fails the
            // handshake.
            boost::system::error_code ignored;
            context->load_verify_file(extraCaFile, ignored);
        }
        context->set_verify_mode(ssl::verify_peer);
        // verify_peer alone checks the chain; this ties the certificate to the URL's host, without
        // which a valid certificate for another host would pass.
        context->set_verify_callback(ssl::host_name_verification(host));
        return context;
    }
};

CWebSocketClient::CWebSocketClient() : impl_(std::make_unique<Impl>())
{
    auto& client = impl_->client;
    client.clear_access_channels(websocketpp::log::alevel::all);
    client.clear_error_channels(websocketpp::log::elevel::all);
    // Creates the io_service that Run, Stop and the posts use; the destructor calls Stop even when
    // Connect never ran, so it is done here.
    client.init_asio();
}

CWebSocketClient::~CWebSocketClient()
{
    Stop();
}

bool CWebSocketClient::Connect(const WebSocketOptions& options, WebSocketEvents events, std::string& error)
{
    Impl& impl = *impl_;
    impl.events = std::move(events);
    impl.extraCaFile = options.extraCaFile;
    websocketpp::uri uri(options.url);
    if (!uri.get_valid() || !uri.get_secure())
    {
        error = "not a wss URL";
        return false;
    }
    impl.host = uri.get_host();
    impl.client.set_max_message_size(options.maxMessageBytes);
    // A new connection copies the endpoint's handlers and size limit, so all of them are set
    // before get_connection.
    impl.client.set_tls_init_handler([&impl](websocketpp::connection_hdl) { return impl.MakeTlsContext(); });
    impl.client.set_open_handler(
        [&impl](websocketpp::connection_hdl)
        {
            impl.open = true;
            if (impl.events.onOpen)
                impl.events.onOpen();
        });
    impl.client.set_message_handler(
        [&impl](websocketpp::connection_hdl, websocketclient_detail::Client::message_ptr message)
        {
            if (impl.events.onMessage)
                impl.events.onMessage(std::move(message->get_raw_payload()));
        });
    impl.client.set_close_handler(
        [&impl](websocketpp::connection_hdl handle)
        {
            impl.open = false;
            int code = 0;
            std::string reason;
            websocketpp::lib::error_code ignored;
            // When the handle no longer resolves, onClose still runs, with code 0 and an empty
            // reason.
            if (auto connection = impl.client.get_con_from_hdl(handle, ignored))
            {
                code = connection->get_remote_close_code();
                reason = connection->get_remote_close_reason();
            }
            if (impl.events.onClose)
                impl.events.onClose(code, reason);
        });
    impl.client.set_fail_handler(
        [&impl](websocketpp::connection_hdl handle)
        {
            impl.open = false;
            std::string reason = "connection failed";
            websocketpp::lib::error_code ignored;
            if (auto connection = impl.client.get_con_from_hdl(handle, ignored))
                reason = connection->get_ec().message();
            if (impl.events.onFail)
                impl.events.onFail(reason);
        });
    impl.client.set_interrupt_handler(
        [&impl](websocketpp::connection_hdl)
        {
            if (impl.events.onInterrupt)
                impl.events.onInterrupt();
        });

    websocketpp::lib::error_code code;
    auto connection = impl.client.get_connection(options.url, code);
    if (code || !connection)
    {
        error = code.message();
        return false;
    }
    if (!options.proxy.empty())
    {
        connection->set_proxy(options.proxy, code);
        if (code)
        {
            error = code.message();
            return false;
        }
    }
    for (const auto& [name, value] : options.headers)
        connection->append_header(name, value);
    {
        std::lock_guard<lockorder::OrderedLock> guard(impl.lock);
        impl.connection = connection;
    }
    // Only queues the attempt: a refused connection or failed handshake shows up later through
    // onFail, not in the return value.
    impl.client.connect(connection);
    return true;
}

std::size_t CWebSocketClient::Run()
{
    impl_->running = true;
    std::size_t handlers = 0;
    try
    {
        handlers = impl_->client.run();
    }
    catch (...)
    {
        impl_->running = false;
        impl_->open = false;
        throw;
    }
    // Stop can end the loop without a close or fail handler having run, so the flag is cleared
    // here too, as on the exception path.
    impl_->running = false;
    impl_->open = false;
    return handlers;
}

bool CWebSocketClient::Close(int code, const std::string& reason)
{
    websocketclient_detail::Client::connection_ptr connection;
    {
        std::lock_guard<lockorder::OrderedLock> guard(impl_->lock);
        connection = impl_->connection;
    }
    // The pointer stays set after a close, so open is what tells. The connection may still close
    // before the posted work runs; the resulting error is then dropped.
    if (!connection || !impl_->open)
        return false;
    // Handed to the connection's own thread, which is the only one that touches it.
    impl_->client.get_io_service().post(
        [connection, code, reason]
        {
            websocketpp::lib::error_code ignored;
            connection->close(static_cast<websocketpp::close::status::value>(code), reason, ignored);
        });
    return true;
}

bool CWebSocketClient::Ping(const std::string& payload)
{
    websocketclient_detail::Client::connection_ptr connection;
    {
        std::lock_guard<lockorder::OrderedLock> guard(impl_->lock);
        connection = impl_->connection;
    }
    if (!connection || !impl_->open)
        return false;
    impl_->client.get_io_service().post(
        [connection, payload]
        {
            websocketpp::lib::error_code ignored;
            connection->ping(payload, ignored);
        });
    return true;
}

bool CWebSocketClient::IsOpen() const
{
    return impl_->open;
}

void CWebSocketClient::Stop()
{
    // Ends the loop without waiting for Run to return; a caller running it on another thread joins
    // that thread before destroying the object.
    impl_->client.stop();
}
