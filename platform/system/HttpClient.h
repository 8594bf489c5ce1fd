#pragma once
// One synchronous HTTP exchange, in the order the program's HTTP wrapper
// drives it: Connect, Open, Send, ReceiveResponse, then GetHeader and ReadBody,
// then Close. Proxies come from the environment (http_proxy, https_proxy,
// no_proxy); TLS is 1.2 or later and the peer is always verified, against the
// system's authorities plus an optional extra one (SetHttpExtraCaFile).
// Nothing of a request (headers, tokens, bodies) is ever logged.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class CEvent;

// Results of a failed exchange, as the callers report them.
constexpr int HTTP_CONNECT_FAILED = -1;
constexpr int HTTP_OPEN_FAILED = -2;
constexpr int HTTP_SEND_FAILED = -3;
constexpr int HTTP_RECEIVE_FAILED = -4;
constexpr int HTTP_REPLY_NOT_JSON = -5;
constexpr int HTTP_CANCELLED = -8;

// Verb indexes: 0 GET, 1 POST, 2 DELETE, 3 PUT, 4 PATCH.
enum HttpVerb
{
    HTTP_VERB_GET = 0,
    HTTP_VERB_POST = 1,
    HTTP_VERB_DELETE = 2,
    HTTP_VERB_PUT = 3,
    HTTP_VERB_PATCH = 4,
};

// Scheme indexes: 0 http, 1 https (2 ws and 3 wss map onto them; 4 none means https).
enum HttpScheme
{
    HTTP_SCHEME_HTTP = 0,
    HTTP_SCHEME_HTTPS = 1,
    HTTP_SCHEME_WS = 2,
    HTTP_SCHEME_WSS = 3,
    HTTP_SCHEME_NONE = 4,
};

// The most bytes a reply body may have, before and after gzip is inflated,
// unless a client sets its own limit: past it the exchange fails.
constexpr std::size_t HTTP_DEFAULT_REPLY_LIMIT = std::size_t(64) << 20;

// True when the text can stand as a header value: no CR, LF or NUL, which
// would end the header and start another.
bool IsSafeHeaderValue(std::string_view value);
// Appends "name: value" as a line of a header block (lines separated by CR LF);
// false, and nothing appended, when the value is not safe.
bool AppendHeader(std::string& headers, std::string_view name, std::string_view value);

// Initialises the HTTP library for the process (once; every client does it too). An object
// that may still run exchanges while the process exits calls it before it is complete, so
// that the library's own exit clean-up runs after the object's destructor.
void InitHttpLibrary();

// A PEM file of an authority trusted in addition to the system's (empty: none).
void SetHttpExtraCaFile(const std::string& path);
std::string GetHttpExtraCaFile();

class CHttpClient
{
public:
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Checks and keeps the target; nothing goes on the network yet.
    bool Connect(const std::string& host, int scheme, int port);
    // `path` includes the query. A timeout other than -1 limits resolving and
    // connecting, and every wait for the peer while sending and receiving.
    bool Open(int verb, const std::string& path, int timeoutMs = -1);
    // An event that, once signalled, aborts the exchange (tested while it runs).
    void SetCancelEvent(std::shared_ptr<CEvent> cancel);
    // The most bytes the reply body may have, as received and once inflated
    // (HTTP_DEFAULT_REPLY_LIMIT until set); a longer reply fails to be received.
    void SetReplyLimit(std::size_t bytes);
    // `headers`: lines separated by CR LF. Runs the exchange; false when the
    // request could not be delivered (an unreachable host included).
    bool Send(const std::string& headers, const std::string& body = {});
    // False when no complete response header arrived.
    bool ReceiveResponse();
    int GetStatus() const;
    // The response header block as received, lines separated by CR LF.
    const std::string& GetRawHeaders() const;
    // Header names compare without regard to letter case; a repeated name gives its last value.
    bool GetHeader(const std::string& name, std::string& value) const;
    // The whole body, inflated when the reply says "Content-Encoding: gzip";
    // false when it is empty or could not be read or inflated completely
    // (a body past the reply limit included).
    bool ReadBody(std::string& body);
    void Close();

    // Why the last step failed: one of the HTTP_* results above, 0 when none did.
    int GetFailure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
