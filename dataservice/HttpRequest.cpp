/*
 * Wraps a platform HTTP client for one exchange, letting Connect through only while a process-wide
 * user count is above zero. The later steps go straight to that client and don't look at the count
 * again. The status is copied after a successful receive, and a failed body read is classified
 * from the client's failure code.
 */
#include "dataservice/HttpRequest.h"

#include "platform/system/Event.h"

#include <atomic>

namespace httprequest_detail
{
std::atomic<int> g_sessionUsers{0};
} // namespace httprequest_detail

bool HttpSessionOpen()
{
    ++httprequest_detail::g_sessionUsers;
    return true;
}

void HttpSessionClose()
{
    int users = httprequest_detail::g_sessionUsers.load();
    // A failed exchange reloads the count into users, so the zero test runs again. An unmatched
    // close thus leaves 0; at -1 the next open would only reach 0 and still look closed.
    while (users > 0 && !httprequest_detail::g_sessionUsers.compare_exchange_weak(users, users - 1))
    {
    }
}

bool HttpSessionIsOpen()
{
    return httprequest_detail::g_sessionUsers.load() > 0;
}

HttpRequest::HttpRequest() = default;

HttpRequest::~HttpRequest()
{
    Close();
}

bool HttpRequest::Connect(const std::string& host, int scheme, int port)
{
    if (!HttpSessionIsOpen())
        return false;
    return client_.Connect(host, scheme, port);
}

bool HttpRequest::Open(int verb, const std::string& path, int timeoutMs)
{
    return client_.Open(verb, path, timeoutMs);
}

void HttpRequest::SetCancelEvent(std::shared_ptr<CEvent> cancel)
{
    client_.SetCancelEvent(std::move(cancel));
}

void HttpRequest::SetReplyLimit(std::size_t bytes)
{
    client_.SetReplyLimit(bytes);
}

bool HttpRequest::Send(const std::string& headers, const std::string& body)
{
    return client_.Send(headers, body);
}

bool HttpRequest::ReceiveResponse()
{
    if (!client_.ReceiveResponse())
        return false;
    status_ = client_.GetStatus();
    return true;
}

bool HttpRequest::GetHeader(const std::string& name, std::string& value) const
{
    return client_.GetHeader(name, value);
}

bool HttpRequest::ReadBody(std::string& body)
{
    bodyIncomplete_ = false;
    if (client_.ReadBody(body))
        return true;
    bodyIncomplete_ = client_.GetFailure() == HTTP_RECEIVE_FAILED;
    return false;
}

bool HttpRequest::WasCancelled() const
{
    return client_.GetFailure() == HTTP_CANCELLED;
}

void HttpRequest::Close()
{
    client_.Close();
    status_ = 0;
    bodyIncomplete_ = false;
}
