/*
 * Plays the sign-in side of a broker on a local HTTP server, following the OAuth
 * authorization-code flow with PKCE. Authorize checks the request and stores a one-time code with
 * its challenge, client and redirect URI; Token trades that code, or the current refresh token,
 * for the reply that IssueTokens writes; StreamingAuthorize then accepts the current access token.
 * The handlers record a call before they judge it, and lock_ guards the records, open codes,
 * queued replies and tokens.
 */
#include "tests/peers/FakeBroker.h"

#include "core/util/QueryText.h"

#include <openssl/evp.h>

#include <algorithm>

namespace fakebrokersignin_detail
{
// base64url without padding of SHA-256: the S256 code challenge of a verifier.
std::string S256(const std::string& verifier)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // On failure the empty result cannot match a stored challenge, because Authorize accepts only
    // challenges of 43 characters, so Token refuses the code.
    if (EVP_Digest(verifier.data(), verifier.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    // EVP_EncodeBlock writes padded text plus a terminating NUL, hence the extra byte. For the
    // 32-byte digest that is 4 * 11 + 1 = 45; the resize below leaves 44 characters, and dropping
    // one '=' leaves 43.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), digest, static_cast<int>(size));
    text.resize(static_cast<std::size_t>(written));
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

TestHttpResponse JsonReply(int status, const Json::Value& body)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    TestHttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    response.body = Json::writeString(builder, body);
    return response;
}

TestHttpResponse OAuthError(const char* error)
{
    Json::Value body(Json::objectValue);
    body["error"] = error;
    return JsonReply(400, body);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace fakebrokersignin_detail

void FakeBroker::AddSignInHandlers()
{
    server_.Handle("/authorize", [this](const TestHttpRequest& request) { return Authorize(request); });
    server_.Handle("/token", [this](const TestHttpRequest& request) { return Token(request); });
    for (const char* path : {"/sim/openapi/streamingws/authorize", "/openapi/streamingws/authorize"})
        server_.Handle(path, [this](const TestHttpRequest& request) { return StreamingAuthorize(request); });
}

// Token uses up queued replies in the order added, one per request. A times of zero or less queues
// nothing.
void FakeBroker::QueueTokenReply(const FakeBrokerReply& reply, int times)
{
    std::lock_guard guard(lock_);
    for (int i = 0; i < times; ++i)
        tokenReplies_.push_back(reply);
}

std::vector<FakeBrokerCall> FakeBroker::SignInCalls() const
{
    std::lock_guard guard(lock_);
    return signInCalls_;
}

// Returns a copy taken under the lock, since a refresh on a server thread can replace the token at
// any moment.
std::string FakeBroker::CurrentAccessToken() const
{
    std::lock_guard guard(lock_);
    return accessToken;
}

// The broker's sign-in page, with the user already signed in and consenting: a valid request
// is sent on to the redirect URI with a fresh code.
TestHttpResponse FakeBroker::Authorize(const TestHttpRequest& request)
{
    using namespace fakebrokersignin_detail;
    FakeBrokerCall call;
    call.method = request.method;
    call.resource = "authorize";
    call.target = request.target;
    call.query = DecodeQuery(request.query, true);
    std::lock_guard guard(lock_);
    signInCalls_.push_back(call);
    KeepLatest(signInCalls_);
    const std::string redirect = call.Get("redirect_uri");
    const bool valid = call.method == "GET" && call.Get("response_type") == "code" &&
                       call.Get("client_id") == clientId && call.Get("code_challenge_method") == "S256" &&
                       call.Get("code_challenge").size() == 43 && call.Has("state") &&
                       redirect.rfind("http://localhost:", 0) == 0 && EndsWith(redirect, "/korvane");
    if (!valid)
        return OAuthError("invalid_request");
    const std::string code = codePrefix + std::to_string(nextCode_++);
    // Kept so that Token can demand the same client and redirect URI and a verifier that hashes to
    // this challenge.
    codes_[code] = {call.Get("code_challenge"), call.Get("client_id"), redirect};
    TestHttpResponse response;
    response.status = 302;
    // A non-empty redirectState replaces the caller's state, which lets a test send back a state
    // the client never issued.
    response.headers = {
        {"Location", redirect + "?code=" + PercentEncode(code) + "&state=" +
                         PercentEncode(redirectState.empty() ? call.Get("state") : redirectState)}};
    return response;
}

TestHttpResponse FakeBroker::Token(const TestHttpRequest& request)
{
    using namespace fakebrokersignin_detail;
    FakeBrokerCall call;
    call.method = request.method;
    call.resource = "token";
    call.target = request.target;
    // The parameters are read from the form body here, not from the URL as in Authorize.
    call.query = DecodeQuery(request.body, true);
    call.body = request.body;
    call.contentType = request.Header("Content-Type");
    std::lock_guard guard(lock_);
    signInCalls_.push_back(call);
    KeepLatest(signInCalls_);
    // A queued reply goes out before any check and leaves codes and tokens untouched, so a code
    // sent with this request can still be exchanged later.
    if (!tokenReplies_.empty())
    {
        TestHttpResponse response;
        response.status = tokenReplies_.front().status;
        response.body = tokenReplies_.front().body;
        response.headers = {{"Content-Type", "application/json"}};
        tokenReplies_.erase(tokenReplies_.begin());
        return response;
    }
    // The content type is compared whole; one with a charset parameter added is refused.
    if (call.method != "POST" || call.contentType != "application/x-www-form-urlencoded")
        return OAuthError("invalid_request");
    const std::string grant = call.Get("grant_type");
    if (grant == "authorization_code")
    {
        const auto issued = codes_.find(call.Get("code"));
        if (issued == codes_.end())
            return OAuthError("invalid_grant");
        // Copied because the erase invalidates the iterator. Erasing before the checks means that
        // a wrong verifier also uses up the code.
        const IssuedCode code = issued->second;
        codes_.erase(issued); // a code is good once
        if (code.clientId != call.Get("client_id") || code.redirectUri != call.Get("redirect_uri") ||
            code.challenge != S256(call.Get("code_verifier")))
            return OAuthError("invalid_grant");
        return IssueTokens();
    }
    if (grant == "refresh_token")
    {
        // A refresh replaces both tokens, so the old refresh token works only once. If the serial
        // becomes 7, the new pair ends in "-7". The code grant above hands out the current pair
        // unchanged.
        if (call.Get("refresh_token") != refreshToken)
            return OAuthError("invalid_grant");
        ++tokenSerial_;
        accessToken = "broker-access-token-" + std::to_string(tokenSerial_);
        refreshToken = "broker-refresh-token-" + std::to_string(tokenSerial_);
        TestHttpResponse response = IssueTokens();
        // The tokens have already changed when this delay is set, so a client that gives up
        // waiting is left with a spent refresh token.
        response.delayBeforeMs = refreshReplyDelayMs;
        return response;
    }
    return OAuthError("unsupported_grant_type");
}

// Under the lock.
TestHttpResponse FakeBroker::IssueTokens()
{
    Json::Value body(Json::objectValue);
    body["access_token"] = accessToken;
    body["token_type"] = tokenType;
    // A negative lifetime leaves "expires_in" out of the reply; zero is still sent.
    if (accessLifetime >= 0)
        body["expires_in"] = accessLifetime;
    body["refresh_token"] = refreshToken;
    body["refresh_token_expires_in"] = refreshLifetime;
    return fakebrokersignin_detail::JsonReply(201, body);
}

TestHttpResponse FakeBroker::StreamingAuthorize(const TestHttpRequest& request)
{
    FakeBrokerCall call;
    call.method = request.method;
    call.resource = "streamingws/authorize";
    call.target = request.target;
    call.query = DecodeQuery(request.query, true);
    call.authorization = request.Header("Authorization");
    std::lock_guard guard(lock_);
    calls_.push_back(call);
    KeepLatest(calls_);
    TestHttpResponse response;
    // The old access token gets 401 as soon as a refresh has replaced it, and so does any method
    // other than PUT.
    response.status = call.method == "PUT" && call.authorization == tokenType + " " + accessToken ? 202 : 401;
    return response;
}
