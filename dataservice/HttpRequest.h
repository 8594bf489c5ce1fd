#pragma once
// One HTTP exchange as the data-service client and the broker's REST engine
// drive it: Connect, Open, Send, ReceiveResponse, then GetHeader and ReadBody,
// then Close. A fresh request serves one attempt. Every request needs the
// process-wide session (HttpSessionOpen), which the data-service client opens
// when it is made and closes when it goes.

#include "platform/system/HttpClient.h"

#include <cstddef>
#include <memory>
#include <string>

class CEvent;

// Each user of the session opens it once and closes it once; it ends with the
// last close, after which requests fail to connect until it is opened again.
// Open answers whether a session exists afterwards.
bool HttpSessionOpen();
void HttpSessionClose();
bool HttpSessionIsOpen();

class HttpRequest
{
public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // scheme: HttpScheme index (0 http, 1 https, 2 ws, 3 wss, 4 none). False
    // without a session or for a host that is not a plain host text.
    bool Connect(const std::string& host, int scheme, int port);
    // verb: HttpVerb index; path includes the query; timeoutMs -1 keeps the defaults.
    bool Open(int verb, const std::string& path, int timeoutMs);
    // Once signalled, the running exchange is abandoned.
    void SetCancelEvent(std::shared_ptr<CEvent> cancel);
    // The most bytes of a reply body, as received and once inflated; a longer
    // body is read as one cut short.
    void SetReplyLimit(std::size_t bytes);
    // headers: lines separated by CR LF.
    bool Send(const std::string& headers, const std::string& body);
    bool ReceiveResponse();
    // 0 before a response arrived.
    int GetStatus() const { return status_; }
    // Names compare without regard to letter case, as HTTP defines them; a
    // repeated name keeps its last value.
    bool GetHeader(const std::string& name, std::string& value) const;
    // The whole body, inflated when "Content-Encoding" says gzip; false when
    // it is empty, or could not be read or inflated completely.
    bool ReadBody(std::string& body);
    // True when the last ReadBody failed because the reply was cut short or
    // its gzip stream was damaged (not merely empty).
    bool BodyWasIncomplete() const { return bodyIncomplete_; }
    // True when the cancel event ended the exchange.
    bool WasCancelled() const;
    // May be called more than once.
    void Close();

private:
    CHttpClient client_;
    int status_ = 0;
    bool bodyIncomplete_ = false;
};
