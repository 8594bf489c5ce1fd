/*
 * Runs one HTTP or HTTPS exchange at a time over libcurl and then hands out its parts. Connect and
 * Open only check and store the target and request; Send does the whole transfer, with curl's
 * callbacks filling status, headers and body in Impl; ReceiveResponse, GetStatus and ReadBody then
 * judge what was stored. The calls must come in that order, and GetFailure tells which step
 * failed. Clients share the extra authority path and the built certificate store, each under its
 * own mutex.
 */
#include "platform/system/HttpClient.h"

#include "platform/system/Event.h"
#include "platform/system/WorkerThread.h"
#include "platform/system/detail/HttpShared.h"

#include <csignal>
#include <cstring>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <strings.h>
#include <zlib.h>

namespace http_detail
{
std::mutex g_settingsLock;
std::string g_extraCaFile;

// call_once lets the first caller set up curl while others wait, as the set-up must be finished
// before a transfer starts.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       curl_global_init(CURL_GLOBAL_DEFAULT);
                       // A peer that closes its end must not end the program.
                       struct sigaction current
                       {
                       };
                       // Only the default action is replaced, so a handler the program has set
                       // itself stays in force.
                       if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
                           std::signal(SIGPIPE, SIG_IGN);
                   });
}

// Compares names without regard to case, as HTTP requires, so "content-type" finds "Content-Type".
struct HeaderLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::string Trim(const std::string& text)
{
    std::string::size_type begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    std::string::size_type end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Refuses blanks, control characters and anything in `forbidden`; bytes from 0x80 up pass. A zero
// byte is caught by the first test, before strchr could match it against the end of `forbidden`.
bool IsCleanText(const std::string& text, const char* forbidden)
{
    for (unsigned char c : text)
    {
        if (c <= 0x20 || c == 0x7F || std::strchr(forbidden, c) != nullptr)
            return false;
    }
    return true;
}

// Bytes that may not stand in a request target are escaped, as the system's
// HTTP stack does; everything else (the program's own '%' escapes too) stays.
std::string EscapeUnsafe(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path)
    {
        // A space becomes %20 and the byte 0xC3 becomes %C3. '#' is included because it would
        // start a fragment, which is not sent.
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}#", c) != nullptr)
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The whole compressed stream, or false (a body cut short, or one that inflates
// to more than the limit, included). Window bits 31 read gzip, 15 the zlib
// format of "deflate", -15 the raw deflate some servers send under that name.
bool Inflate(const std::string& input, std::string& output, std::size_t limit, int windowBits)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    std::string result;
    char chunk[32768];
    int code = Z_OK;
    while (code == Z_OK)
    {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        code = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof(chunk) - stream.avail_out;
        // `result` never exceeds `limit`, so the subtraction cannot wrap. Checking before the
        // append bounds the memory for input that inflates enormously.
        if (produced > limit - result.size())
        {
            code = Z_BUF_ERROR;
            break;
        }
        result.append(chunk, produced);
        // Concatenated gzip members form one body.
        if (code == Z_STREAM_END && stream.avail_in > 0 && windowBits == 31)
            code = inflateReset(&stream);
        if (code == Z_BUF_ERROR && stream.avail_in == 0)
            break; // input ended before the stream did
    }
    inflateEnd(&stream);
    // Bytes after the end are an error for the zlib and raw formats; in gzip mode the loop has
    // already tried them as a further member.
    if (code != Z_STREAM_END || (windowBits != 31 && stream.avail_in > 0))
        return false;
    output = std::move(result);
    return true;
}

bool InflateGzip(const std::string& input, std::string& output, std::size_t limit)
{
    return Inflate(input, output, limit, 31);
}

// "deflate" is the zlib format by the standard; a raw deflate stream (no zlib
// header) is taken as well.
bool InflateDeflate(const std::string& input, std::string& output, std::size_t limit)
{
    // `output` is written only on success, so a failed first try leaves nothing behind for the
    // second.
    return Inflate(input, output, limit, 15) || Inflate(input, output, limit, -15);
}

// The content codings this client reads back.
bool IsReadableCoding(std::string coding)
{
    const auto semicolon = coding.find(';');
    coding = coding.substr(0, semicolon);
    coding.erase(0, coding.find_first_not_of(" \t"));
    // For blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase leaves an
    // empty name, which matches no coding.
    coding.erase(coding.find_last_not_of(" \t") + 1);
    return strcasecmp(coding.c_str(), "gzip") == 0 || strcasecmp(coding.c_str(), "deflate") == 0 ||
           strcasecmp(coding.c_str(), "identity") == 0;
}

// An Accept-Encoding line that offers only what is read back stays as the
// caller wrote it; any other offer becomes gzip and deflate.
std::string ReadableAcceptEncoding(const std::string& line)
{
    // 16 is the length of "Accept-Encoding:", which the caller has matched. "gzip;q=1, identity"
    // is kept, while "gzip, br" is replaced. An empty item, as after a final comma, counts as
    // unreadable too.
    const std::string value = line.substr(16);
    std::string::size_type start = 0;
    while (start <= value.size())
    {
        std::string::size_type end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        if (!IsReadableCoding(value.substr(start, end - start)))
            return "Accept-Encoding: gzip,deflate";
        start = end + 1;
    }
    return line;
}

// Reading the system's authorities costs milliseconds of every exchange, so
// the store of those plus the extra authority is built once per content of
// the extra file and shared by all exchanges (a built store is safe to share).
struct SharedTrustStore
{
    std::mutex lock;
    X509_STORE* store = nullptr;
    std::string extraAuthority; // the file's bytes the store was built with
};

// Never freed: the process's cryptography library may be gone before static destruction.
SharedTrustStore g_trust;

constexpr std::uintmax_t kMaxAuthorityFileBytes = 1 << 20;

bool ReadAuthorityFile(const std::string& file, std::string& bytes)
{
    std::error_code error;
    // The size is checked before reading, so a file over 1,048,576 bytes is not loaded. A missing
    // file fails here as well.
    std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxAuthorityFileBytes)
        return false;
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Adds the certificates of a PEM text; false when it holds none or cannot be read.
bool AddAuthorities(X509_STORE* store, const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr)
        return false;
    int added = 0;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
    {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++added;
        // The store keeps a reference of its own, so this one is released either way.
        X509_free(certificate);
    }
    ERR_clear_error(); // the end of the text reads as an error
    BIO_free(bio);
    return added > 0;
}

// A new reference to the store trusting the system's authorities and those in
// `file`; null when the file cannot be read or holds none.
X509_STORE* TrustStoreWith(const std::string& file)
{
    std::string bytes;
    if (!ReadAuthorityFile(file, bytes))
        return nullptr;
    std::lock_guard<std::mutex> guard(g_trust.lock);
    // The file is read again on each call and its bytes are compared, so a changed file takes
    // effect at the next exchange without a restart.
    if (g_trust.store == nullptr || g_trust.extraAuthority != bytes)
    {
        X509_STORE* store = X509_STORE_new();
        if (store == nullptr || X509_STORE_set_default_paths(store) != 1 || !AddAuthorities(store, bytes))
        {
            X509_STORE_free(store);
            return nullptr;
        }
        // The flags the transfer library gives the stores it builds itself.
        X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        // Exchanges still using the old store hold references, so it goes away when the last of
        // them ends.
        X509_STORE_free(g_trust.store);
        g_trust.store = store;
        g_trust.extraAuthority = std::move(bytes);
    }
    // The caller's reference is taken under the lock, or another thread could replace and free the
    // store first.
    X509_STORE_up_ref(g_trust.store);
    return g_trust.store;
}

// curl calls this while preparing a TLS connection. An unusable file fails the exchange instead of
// going on with the system's authorities alone.
CURLcode AddExtraAuthority(CURL*, void* sslContext, void* user)
{
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = TrustStoreWith(*file);
    if (store == nullptr)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store); // takes the reference
    return CURLE_OK;
}

// Indexed by verb number, so the order must match the HTTP_VERB_ constants; Open keeps the index
// in range.
const char* const kVerbs[] = {"GET", "POST", "DELETE", "PUT", "PATCH"};
} // namespace http_detail

bool IsSafeHeaderValue(std::string_view value)
{
    // The length 3 is needed: without it the view would end at the zero byte and not search for
    // it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Writes no line end after the last header; the next call adds the separator. On refusal `headers`
// is unchanged.
bool AppendHeader(std::string& headers, std::string_view name, std::string_view value)
{
    if (!IsSafeHeaderValue(name) || !IsSafeHeaderValue(value))
        return false;
    if (!headers.empty())
        headers += "\r\n";
    headers.append(name);
    headers += ": ";
    headers.append(value);
    return true;
}

void SetHttpExtraCaFile(const std::string& path)
{
    std::lock_guard<std::mutex> guard(http_detail::g_settingsLock);
    http_detail::g_extraCaFile = path;
}

std::string GetHttpExtraCaFile()
{
    std::lock_guard<std::mutex> guard(http_detail::g_settingsLock);
    return http_detail::g_extraCaFile;
}

struct CHttpClient::Impl
{
    // Target and request.
    std::string host;
    bool secure = true;
    int port = 0;
    // True once Connect has accepted a target; no network connection exists yet.
    bool connected = false;
    // -1 until Open succeeds, which Send tests.
    int verb = -1;
    std::string path;
    int timeoutMs = -1;
    std::shared_ptr<CEvent> cancel;
    // A copy for the running exchange; curl holds a pointer to it, so it must not change during a
    // transfer.
    std::string extraCaFile;
    std::size_t replyLimit = HTTP_DEFAULT_REPLY_LIMIT;

    // Exchange state, filled by curl's callbacks.
    bool sent = false;
    bool headersComplete = false;
    bool cancelled = false;
    bool idleTimeout = false;
    std::uint64_t lastProgressTick = 0;
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    int status = 0;
    std::string rawHeaders;
    std::map<std::string, std::string, http_detail::HeaderLess> headers;
    std::string body;
    bool bodyComplete = false;
    int failure = 0;

    // Clears results only; target, verb, path and timeout stay, so Send can repeat the same
    // request.
    void ResetExchange()
    {
        sent = headersComplete = cancelled = idleTimeout = bodyComplete = false;
        status = 0;
        rawHeaders.clear();
        headers.clear();
        body.clear();
        failure = 0;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0)
        {
            // A new response (after 100 Continue or a redirect notice) starts afresh.
            self->rawHeaders.clear();
            self->headers.clear();
            self->headersComplete = false;
            std::string::size_type blank = line.find(' ');
            // For "HTTP/1.1 200 OK" the first blank is at 8 and atoi reads 200. Without a blank
            // the status is 0.
            self->status = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
        }
        else if (line == "\r\n" || line == "\n")
        {
            // The blank line after an interim reply such as 100 does not finish the headers; the
            // final response still follows.
            self->headersComplete = self->status >= 200;
        }
        else if (std::string::size_type colon = line.find(':'); colon != std::string::npos)
        {
            // A repeated header keeps its last value here; the raw text keeps them all.
            self->headers[line.substr(0, colon)] = http_detail::Trim(line.substr(colon + 1));
        }
        self->rawHeaders += line;
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        // Past the limit the transfer stops: curl fails it as a write error.
        if (size * count > self->replyLimit - self->body.size())
            return 0;
        self->body.append(data, size * count);
        return size * count;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow)
    {
        auto* self = static_cast<Impl*>(user);
        // Wait(0) only polls. With an auto-reset event the poll also clears the signal, so
        // `cancelled` must remember it.
        if (self->cancel && self->cancel->Wait(0) == WAIT_OBJECT_0)
        {
            self->cancelled = true;
            return 1;
        }
        std::uint64_t now = GetTickCount64();
        if (downNow != self->lastDown || upNow != self->lastUp)
        {
            self->lastDown = downNow;
            self->lastUp = upNow;
            self->lastProgressTick = now;
        }
        const std::uint64_t idleLimit =
            self->timeoutMs >= 0 ? static_cast<std::uint64_t>(self->timeoutMs) : 30000;
        // The limit is on silence, not on total time: a change in either count restarts it. With
        // 5000 ms and the last change at tick 100000, a call at tick 105001 aborts.
        if (now - self->lastProgressTick > idleLimit)
        {
            self->idleTimeout = true;
            return 1;
        }
        return 0;
    }

    // Splits the CRLF-separated text into curl's list, which the caller must free. Empty lines and
    // lines with a stray CR or LF are dropped.
    curl_slist* BuildHeaders(const std::string& text) const
    {
        curl_slist* list = nullptr;
        bool hasContentType = false;
        std::string::size_type start = 0;
        while (start < text.size())
        {
            std::string::size_type end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 2;
            if (line.empty() || line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
                continue;
            if (strncasecmp(line.c_str(), "Accept-Encoding:", 16) == 0)
                line = http_detail::ReadableAcceptEncoding(line);
            if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0)
                hasContentType = true;
            list = curl_slist_append(list, line.c_str());
        }
        // A name with nothing after the colon tells curl to leave out the header it would add by
        // itself; the same is done below for the form type it gives to posted data.
        list = curl_slist_append(list, "Expect:");
        if (!hasContentType)
            list = curl_slist_append(list, "Content-Type:");
        return list;
    }

    std::string Url() const
    {
        std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        return std::string(secure ? "https://" : "http://") + hostPart + ":" + std::to_string(port) + path;
    }

    void Configure(CURL* curl, curl_slist* headerList, const std::string& requestBody)
    {
        curl_easy_setopt(curl, CURLOPT_URL, Url().c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps curl from using signals, which threads need; SIGPIPE is then the program's
        // concern, handled in GlobalInit.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // Redirects are not followed; the caller sees the 3xx status itself.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps a proxy's CONNECT reply away from OnHeader, where it would be taken for the
        // server's.
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!extraCaFile.empty())
        {
            // The shared store replaces the one the library would read for each exchange.
            curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &http_detail::AddExtraAuthority);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &extraCaFile);
        }
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(timeoutMs >= 0 ? timeoutMs : 60000));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (verb == HTTP_VERB_GET && requestBody.empty())
        {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            return;
        }
        if (!requestBody.empty() || verb == HTTP_VERB_POST)
        {
            // The size must be set before the copy, or curl would measure the body with strlen and
            // cut it at a zero byte.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody.size()));
            curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, requestBody.c_str());
        }
        // Only the method word changes: a body set above is still sent, even with GET.
        if (verb != HTTP_VERB_POST)
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, http_detail::kVerbs[verb]);
    }

    // Sorts curl's outcome into the step that failed.
    void Classify(CURL* curl, CURLcode code, std::size_t requestBodySize)
    {
        curl_off_t requestSize = 0;
        curl_off_t uploaded = 0;
        curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        // Complete reply headers count as sent even when the server answered before taking the
        // whole body.
        sent = code == CURLE_OK || headersComplete ||
               (requestSize > 0 && uploaded >= static_cast<curl_off_t>(requestBodySize));
        bodyComplete = code == CURLE_OK;
        // Cancelling is tested first, because it also stops the transfer and would otherwise look
        // like a send or receive failure.
        if (cancelled)
            failure = HTTP_CANCELLED;
        else if (!sent)
            failure = HTTP_SEND_FAILED;
        else if (!bodyComplete)
            failure = HTTP_RECEIVE_FAILED;
    }
};

void InitHttpLibrary()
{
    http_detail::GlobalInit();
}

CHttpClient::CHttpClient() : impl_(std::make_unique<Impl>())
{
    http_detail::GlobalInit();
}

CHttpClient::~CHttpClient() = default;

// Makes no connection. The forbidden characters would let a host such as "a@b" or "a/b" change
// other parts of the URL.
bool CHttpClient::Connect(const std::string& host, int scheme, int port)
{
    Close();
    if (host.empty() || !http_detail::IsCleanText(host, "/?#@\\") || scheme < 0 ||
        scheme > HTTP_SCHEME_NONE || port <= 0 || port > 65535)
    {
        impl_->failure = HTTP_CONNECT_FAILED;
        return false;
    }
    impl_->host = host;
    // Any accepted scheme other than the two plain ones uses TLS.
    impl_->secure = scheme != HTTP_SCHEME_HTTP && scheme != HTTP_SCHEME_WS;
    impl_->port = port;
    impl_->connected = true;
    return true;
}

bool CHttpClient::Open(int verb, const std::string& path, int timeoutMs)
{
    if (!impl_->connected || verb < HTTP_VERB_GET || verb > HTTP_VERB_PATCH || path.empty() || path[0] != '/')
    {
        impl_->failure = HTTP_OPEN_FAILED;
        return false;
    }
    impl_->verb = verb;
    impl_->path = http_detail::EscapeUnsafe(path);
    impl_->timeoutMs = timeoutMs < 0 ? -1 : timeoutMs;
    return true;
}

void CHttpClient::SetCancelEvent(std::shared_ptr<CEvent> cancel)
{
    impl_->cancel = std::move(cancel);
}

void CHttpClient::SetReplyLimit(std::size_t bytes)
{
    impl_->replyLimit = bytes;
}

bool CHttpClient::Send(const std::string& headers, const std::string& body)
{
    if (impl_->verb < 0)
    {
        impl_->failure = HTTP_SEND_FAILED;
        return false;
    }
    impl_->ResetExchange();
    if (impl_->cancel && impl_->cancel->Wait(0) == WAIT_OBJECT_0)
    {
        impl_->cancelled = true;
        impl_->failure = HTTP_CANCELLED;
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        impl_->failure = HTTP_SEND_FAILED;
        return false;
    }
    impl_->extraCaFile = GetHttpExtraCaFile();
    curl_slist* headerList = impl_->BuildHeaders(headers);
    impl_->Configure(curl, headerList, body);
    // Restarts the idle clock, or the time since an earlier exchange would count as silence.
    impl_->lastProgressTick = GetTickCount64();
    CURLcode code = curl_easy_perform(curl);
    impl_->Classify(curl, code, body.size());
    curl_easy_cleanup(curl);
    // curl does not copy the list, so it is freed only after the transfer and the handle are done.
    curl_slist_free_all(headerList);
    // True even when the reply failed midway; ReceiveResponse and ReadBody report that.
    return impl_->sent && !impl_->cancelled;
}

// Nothing is awaited here: the transfer ended inside Send, and this only reports whether full
// headers came.
bool CHttpClient::ReceiveResponse()
{
    if (!impl_->sent || impl_->cancelled)
        return false;
    if (!impl_->headersComplete)
    {
        impl_->failure = HTTP_RECEIVE_FAILED;
        return false;
    }
    return true;
}

int CHttpClient::GetStatus() const
{
    return impl_->headersComplete ? impl_->status : 0;
}

// The reference points into the client, so its text changes with the next Send or Close.
const std::string& CHttpClient::GetRawHeaders() const
{
    return impl_->rawHeaders;
}

bool CHttpClient::GetHeader(const std::string& name, std::string& value) const
{
    auto found = impl_->headers.find(name);
    if (found == impl_->headers.end())
        return false;
    value = found->second;
    return true;
}

bool CHttpClient::ReadBody(std::string& body)
{
    body.clear();
    if (!impl_->headersComplete || impl_->cancelled)
        return false;
    if (!impl_->bodyComplete)
    {
        impl_->failure = HTTP_RECEIVE_FAILED;
        return false;
    }
    std::string encoding;
    const bool gzip = GetHeader("Content-Encoding", encoding) && strcasecmp(encoding.c_str(), "gzip") == 0;
    const bool deflate = !gzip && strcasecmp(encoding.c_str(), "deflate") == 0;
    if (gzip || deflate)
    {
        // The limit applies a second time, to the inflated size. An empty body under either coding
        // is a failure.
        const bool inflated = !impl_->body.empty() &&
                              (gzip ? http_detail::InflateGzip(impl_->body, body, impl_->replyLimit)
                                    : http_detail::InflateDeflate(impl_->body, body, impl_->replyLimit));
        if (!inflated)
        {
            body.clear();
            impl_->failure = HTTP_RECEIVE_FAILED;
            return false;
        }
        return !body.empty();
    }
    body = impl_->body;
    // A complete but empty reply also returns false, but sets no failure code.
    return !body.empty();
}

void CHttpClient::Close()
{
    // The cancel event and reply limit survive, so they may be set before Connect, which calls
    // Close.
    auto cancel = impl_->cancel;
    const std::size_t replyLimit = impl_->replyLimit;
    *impl_ = Impl();
    impl_->cancel = std::move(cancel);
    impl_->replyLimit = replyLimit;
}

int CHttpClient::GetFailure() const
{
    return impl_->failure;
}
