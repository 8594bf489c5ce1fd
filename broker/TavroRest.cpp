#include "broker/TavroFeed.h"

#include "broker/BrokerJson.h"
#include "broker/BrokerNumbers.h"
#include "broker/DebugOutput.h"

#include "dataservice/HttpRequest.h"

#include <chrono>
#include <mutex>

namespace tavrorest_detail
{
constexpr int MAX_ATTEMPTS = 5;
constexpr int HTTP_UNAUTHORIZED = 401;
// How often a call that waits for a token refresh looks whether the feed is stopping.
constexpr auto REFRESH_WAIT_STEP = std::chrono::milliseconds(100);
// An error body is kept as text when it is not JSON; past this it is cut.
constexpr std::size_t MAX_ERROR_TEXT = 4096;

enum class Outcome
{
    Finished, // the reply is the call's answer
    Stop,     // no further attempt (409, 429)
    Retry,
};

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
} // namespace tavrorest_detail

struct CTavroFeed::RestAttempt
{
    int verb = 0;
    bool formBody = false;
    const std::string* path = nullptr;
    const std::string* body = nullptr;
    bool streamingHost = false;
    Json::Value* reply = nullptr;
    std::uint64_t tokenGeneration = 0; // of the token the attempt carried
    int result = 0;
    tavrorest_detail::Outcome outcome = tavrorest_detail::Outcome::Retry;
};

int CTavroFeed::RestRequest(int verb, bool formBody, const std::string& path, const std::string* body,
                            Json::Value& reply, bool streamingHost)
{
    return RestCall(verb, formBody, path, body, reply, streamingHost, true);
}

int CTavroFeed::RestRequestOnce(int verb, bool formBody, const std::string& path, const std::string* body,
                                Json::Value& reply)
{
    return RestCall(verb, formBody, path, body, reply, false, false);
}

int CTavroFeed::RestCall(int verb, bool formBody, const std::string& path, const std::string* body,
                         Json::Value& reply, bool streamingHost, bool repeatable)
{
    using tavrorest_detail::Outcome;
    if (m_exiting.load())
        return REST_STOPPING;
    ++m_inFlight;
    RestAttempt attempt;
    attempt.verb = verb;
    attempt.formBody = formBody;
    attempt.path = &path;
    attempt.body = body;
    attempt.streamingHost = streamingHost;
    attempt.reply = &reply;
    int attempts = 0;
    bool resentWithNewToken = false;
    while (attempts < tavrorest_detail::MAX_ATTEMPTS && !m_exiting.load())
    {
        if (attempts > 0)
            ++m_retryCount;
        ++attempts;
        RunRestAttempt(attempt);
        // A call that raced a token refresh was refused for the token the refresh retired:
        // it goes once more with the new one, outside the count of attempts. A request that
        // moves money is not sent again here: its caller reports it as not sent.
        if (attempt.result == tavrorest_detail::HTTP_UNAUTHORIZED && repeatable && !resentWithNewToken &&
            TokenReplacedSince(attempt.tokenGeneration))
        {
            DebugOutput("Sending a call again with the refreshed token\r\n");
            resentWithNewToken = true;
            --attempts;
            continue;
        }
        if (attempt.outcome != Outcome::Retry)
            break;
        // Once a connection was made the request may have reached the broker: a request that
        // must not be carried out twice is not sent again.
        if (!repeatable && attempt.result != HTTP_CONNECT_FAILED)
            break;
    }
    --m_inFlight;
    if (attempts == 0)
        return REST_STOPPING; // the feed began stopping before anything was sent
    if (attempt.result < 200 || attempt.result > 299)
        ++m_failureCount;
    if (attempt.outcome == Outcome::Finished)
        return attempt.result;
    if (!repeatable)
    {
        // An order request's failure is its caller's to report and ends nothing; a refusal
        // for the request quota is told to the user all the same, as for every request.
        if (attempt.result == 429 && !m_exiting.load())
            ReportStatus(FEED_STATUS_TOO_MANY_REQUESTS, TOO_MANY_REQUESTS_TEXT);
        return attempt.result;
    }
    ReportRestOutcome(attempt.result);
    return attempt.result;
}

void CTavroFeed::RunRestAttempt(RestAttempt& attempt)
{
    using tavrorest_detail::Outcome;
    attempt.outcome = Outcome::Retry;
    HttpRequest request;
    const std::string& host = attempt.streamingHost ? m_settings.streamingHost : m_settings.gatewayHost;
    const int port = attempt.streamingHost ? m_settings.streamingPort : m_settings.port;
    request.SetCancelEvent(m_restCancel);
    int failure = 0;
    if (!request.Connect(host, HTTP_SCHEME_HTTPS, port))
        failure = HTTP_CONNECT_FAILED;
    else if (!request.Open(attempt.verb, *attempt.path, -1))
        failure = HTTP_OPEN_FAILED;
    else
    {
        std::string headers = AuthorizationHeader(&attempt.tokenGeneration);
        if (attempt.formBody)
            headers += "\r\nContent-Type: application/x-www-form-urlencoded";
        else if (attempt.body)
            headers += "\r\nContent-Type: application/json";
        headers += "\r\nAccept-Encoding: gzip,deflate";
        if (!request.Send(headers, attempt.body ? *attempt.body : std::string()))
            failure = HTTP_SEND_FAILED;
        else if (!request.ReceiveResponse())
            failure = HTTP_RECEIVE_FAILED;
    }
    // An exchange abandoned at the stop may have gone out whole: it counts as unanswered.
    if (failure != 0 && request.WasCancelled())
        failure = HTTP_RECEIVE_FAILED;
    if (failure != 0)
    {
        attempt.result = failure;
        m_lastResult.store(failure);
        m_lastFailure.store(failure);
        return;
    }
    const int status = request.GetStatus();
    attempt.result = status;
    m_lastResult.store(status);
    if ((status >= 200 && status <= 299) || status == 403)
    {
        ReadRateLimits(request);
        std::string text;
        if (request.ReadBody(text))
        {
            Json::Value parsed;
            if (ParseBrokerJson(text, parsed) && !parsed.isNull())
                *attempt.reply = std::move(parsed);
            else
                attempt.result = HTTP_REPLY_NOT_JSON;
        }
        else if (request.BodyWasIncomplete())
        {
            // A reply cut short (or a damaged gzip stream) never passes for an empty one.
            attempt.result = HTTP_RECEIVE_FAILED;
            m_lastResult.store(HTTP_RECEIVE_FAILED);
            m_lastFailure.store(HTTP_RECEIVE_FAILED);
            return;
        }
        attempt.outcome = Outcome::Finished;
        return;
    }
    m_lastFailure.store(status);
    if (status >= 400 && status <= 499)
    {
        // The broker explains a refusal in the body; callers show its message.
        std::string text;
        if (request.ReadBody(text))
        {
            Json::Value parsed;
            if (ParseBrokerJson(text, parsed) && !parsed.isNull())
                *attempt.reply = std::move(parsed);
            else
                *attempt.reply = Json::Value(text.substr(0, tavrorest_detail::MAX_ERROR_TEXT));
        }
        if (status == 400 || status == 404)
            attempt.outcome = Outcome::Finished;
        else if (status == 409 || status == 429)
            attempt.outcome = Outcome::Stop;
        if (status == 429)
            ++m_quotaViolations;
    }
}

// Codes 3 and 9 end the broker connection, so each is reported once: the first caller to
// set the latch reports.
void CTavroFeed::ReportRestOutcome(int result)
{
    DebugOutputF("Setting m_bExiting true in RestRequest Bad return value %d\r\n", result);
    if (m_exiting.load())
        return;
    if (result == 429)
    {
        ReportStatus(FEED_STATUS_TOO_MANY_REQUESTS, TOO_MANY_REQUESTS_TEXT);
        return;
    }
    if (result == 409 || (result >= 0 && result < 400))
        return;
    const int code = result >= 500 ? FEED_STATUS_SERVER_ERROR : FEED_STATUS_CLIENT_ERROR;
    bool expected = false;
    if (m_exiting.compare_exchange_strong(expected, true))
        ReportStatus(code, nullptr);
}

void CTavroFeed::ReadRateLimits(const HttpRequest& request)
{
    for (int i = 0; i < RATE_COUNTER_COUNT; ++i)
    {
        std::string value;
        if (!request.GetHeader(RateLimitHeaders[i], value))
            continue;
        // A value that is not a decimal integer leaves the counter as it was.
        if (const std::optional<int> number = ParseDecimalInt(tavrorest_detail::Trimmed(value)))
            m_rateLimits[i].store(*number);
    }
}

void CTavroFeed::SetRefreshing(bool refreshing)
{
    {
        std::lock_guard guard(m_refreshLock);
        m_refreshing.store(refreshing);
    }
    m_refreshEnded.notify_all();
}

// A call that waits here carries no token meanwhile, so it does not count as in flight: the
// refresh waits for those that do.
bool CTavroFeed::TokenReplacedSince(std::uint64_t generation)
{
    if (m_refreshing.load())
    {
        --m_inFlight;
        {
            std::unique_lock guard(m_refreshLock);
            while (m_refreshing.load() && !m_exiting.load())
                m_refreshEnded.wait_for(guard, tavrorest_detail::REFRESH_WAIT_STEP);
        }
        ++m_inFlight;
    }
    std::lock_guard guard(m_tokenLock);
    return m_tokenGeneration != generation;
}
