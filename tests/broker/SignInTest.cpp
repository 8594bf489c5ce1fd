#include "tests/broker/BrokerFixture.h"

#include "broker/WaitDialog.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/LoopbackListener.h"
#include "platform/system/Shell.h"
#include "tests/support/SilentHost.h"
#include "tests/support/StdRegex.h"
#include "tests/support/TempFolder.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace signin_test
{
// Sends one request to 127.0.0.1:port as a browser would and returns the answer ("" when
// nothing listens).
std::string SendToLoopback(int port, const std::string& target)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    {
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[4096];
        ssize_t n = 0;
        while ((n = recv(fd, chunk, sizeof(chunk), 0)) > 0)
            reply.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

// "http://localhost:PORT/path?query" -> (PORT, "/path?query").
std::pair<int, std::string> SplitLocalUrl(const std::string& url)
{
    std::smatch match;
    static const std::regex form(R"(http://localhost:(\d+)(/.*))");
    if (!std::regex_match(url, match, form))
        return {0, {}};
    return {std::stoi(match[1]), match[2]};
}

// What the waits were told: their messages, and how each was finished.
struct WaitLog
{
    std::mutex lock;
    std::vector<std::string> messages;
    std::vector<std::pair<int, std::string>> finishes;

    std::vector<std::string> Messages()
    {
        std::lock_guard guard(lock);
        return messages;
    }
    std::vector<std::pair<int, std::string>> Finishes()
    {
        std::lock_guard guard(lock);
        return finishes;
    }
};

// A wait without a window: runs its work, then the event loop until it is finished or the
// test cancels it.
class ScriptedWait : public IWaitDialog
{
public:
    ScriptedWait(WaitDialogWork work, bool cancelable, std::atomic<bool>& cancel, WaitLog& log)
        : m_work(std::move(work)), m_cancelable(cancelable), m_cancel(cancel), m_log(log)
    {
    }

    int Run() override
    {
        m_work(*this);
        PumpEventsUntil([this] { return Result().has_value() || (m_cancelable && m_cancel.load()); }, 30000);
        if (const std::optional<int> result = Result())
            return *result;
        return m_cancelable && m_cancel.load() ? IDCANCEL : -1;
    }
    void SetMessage(const std::string& text) override
    {
        {
            std::lock_guard guard(m_log.lock);
            m_log.messages.push_back(text);
        }
        std::lock_guard guard(m_lock);
        m_message = text;
    }
    void Finish(int result, std::optional<std::string> text) override
    {
        {
            std::lock_guard guard(m_log.lock);
            m_log.finishes.emplace_back(result, text.value_or(""));
        }
        std::lock_guard guard(m_lock);
        if (text)
            m_message = *text;
        m_result = result;
    }
    std::string GetMessage() const override
    {
        std::lock_guard guard(m_lock);
        return m_message;
    }

private:
    std::optional<int> Result() const
    {
        std::lock_guard guard(m_lock);
        return m_result;
    }

    WaitDialogWork m_work;
    bool m_cancelable;
    std::atomic<bool>& m_cancel;
    WaitLog& m_log;
    mutable std::mutex m_lock;
    std::string m_message;
    std::optional<int> m_result;
};

class SignInTest : public BrokerFixture
{
public: // the cases' scripts drive the browser and the wait
    void SetUp() override
    {
        BrokerFixture::SetUp();
        EnsureGuiApplication();
        SetUrlOpener(
            [this](const std::string& url)
            {
                std::lock_guard guard(recordLock);
                openedUrls.push_back(url);
                if (browser)
                    browsers.emplace_back(browser, url);
                return true;
            });
        SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                std::lock_guard guard(recordLock);
                boxes.push_back(text);
                return IDOK;
            });
        browser = [this](const std::string& url) { Browse(url); };
    }

    void TearDown() override
    {
        JoinBrowsers();
        SetUrlOpener(nullptr);
        SetMessageBoxHook(nullptr);
        BrokerFixture::TearDown();
    }

    void JoinBrowsers()
    {
        for (std::thread& thread : browsers)
            thread.join();
        browsers.clear();
    }

    BrokerSettings SignInSettings() const
    {
        BrokerSettings settings = Settings();
        settings.simLogonHost = settings.liveLogonHost = "127.0.0.1";
        settings.simClientId = simClientId;
        settings.liveClientId = liveClientId;
        settings.signInSuccessPage = "https://example.invalid/signed-in";
        return settings;
    }

    // A feed that has not signed in: its token is not the broker's.
    CTavroFeed& MakeSignInFeed(bool windowless = true, BrokerSettings settings = {})
    {
        if (settings.gatewayHost == BrokerSettings().gatewayHost)
            settings = SignInSettings();
        MakeFeed(settings);
        feed->SetAccessToken("Bearer", "not-signed-in");
        feed->SetLiveEnvironmentSource([this] { return live; });
        if (windowless)
            feed->SetWaitDialogFactory(
                [this](WaitDialogWork work, CWnd*, bool cancelable)
                { return std::make_unique<ScriptedWait>(std::move(work), cancelable, cancelWait, waits); });
        return *feed;
    }

    // The browser: the broker's authorize page answers with a redirect, which goes to the
    // program's listener.
    std::string AuthorizeRedirect(const std::string& url)
    {
        const std::string prefix = "https://127.0.0.1:" + std::to_string(broker.Port());
        if (url.rfind(prefix, 0) != 0)
            return {};
        CHttpClient client;
        std::string location;
        if (client.Connect("127.0.0.1", HTTP_SCHEME_HTTPS, broker.Port()) &&
            client.Open(HTTP_VERB_GET, url.substr(prefix.size()), 20000) && client.Send("") &&
            client.ReceiveResponse() && client.GetStatus() == 302)
            client.GetHeader("Location", location);
        return location;
    }

    void Browse(const std::string& url)
    {
        const auto [port, target] = SplitLocalUrl(AuthorizeRedirect(url));
        Note("redirect", port > 0 ? SendToLoopback(port, target) : "no redirect");
    }

    void Note(const std::string& what, const std::string& reply)
    {
        std::lock_guard guard(recordLock);
        browserReplies.emplace_back(what, reply.substr(0, reply.find("\r\n")));
    }

    std::vector<FakeBrokerCall> SignInCalls(const std::string& resource)
    {
        std::vector<FakeBrokerCall> calls;
        for (const FakeBrokerCall& call : broker.SignInCalls())
            if (call.resource == resource)
                calls.push_back(call);
        return calls;
    }

    // The listener's port, from the redirect URI of the last authorize request.
    int RedirectPort()
    {
        const std::vector<FakeBrokerCall> calls = SignInCalls("authorize");
        return calls.empty() ? 0 : SplitLocalUrl(calls.back().Get("redirect_uri")).first;
    }

    // The listener's port, from the redirect URI in the authorize URL.
    static int RedirectPortOf(const std::string& url)
    {
        std::smatch match;
        static const std::regex form(R"(.*&redirect_uri=http%3A%2F%2Flocalhost%3A(\d+)%2Fkorvane&.*)");
        return std::regex_match(url, match, form) ? std::stoi(match[1]) : 0;
    }

    // The state in the authorize URL.
    static std::string StateOf(const std::string& url)
    {
        std::smatch match;
        static const std::regex form(R"(.*&state=([a-z0-9]+)&.*)");
        return std::regex_match(url, match, form) ? match[1].str() : std::string();
    }

    std::vector<std::string> Boxes()
    {
        std::lock_guard guard(recordLock);
        return boxes;
    }

    std::string simClientId = "0123456789abcdef0123456789abcdef";
    std::string liveClientId = "fedcba9876543210fedcba9876543210";
    bool live = false;
    std::atomic<bool> cancelWait{false};
    std::function<void(const std::string& url)> browser;
    std::vector<std::thread> browsers;
    std::vector<std::string> openedUrls;
    std::vector<std::string> boxes;
    signin_test::WaitLog waits;
    std::vector<std::pair<std::string, std::string>> browserReplies;
};
} // namespace signin_test

using signin_test::SignInTest;

TEST_F(SignInTest, TheBrowsersRedirectSignsTheUserIn)
{
    broker.clientId = simClientId;
    // Characters that would add or split form fields unless the code is encoded.
    broker.codePrefix = "a&b=c+d/";
    MakeSignInFeed();
    ASSERT_TRUE(feed->Connect());
    JoinBrowsers();
    EXPECT_EQ(feed->GetConnectionState(), 2);

    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0].rfind("https://127.0.0.1:" + std::to_string(broker.Port()) +
                                      "/authorize?response_type=code&client_id=" + simClientId + "&state=",
                                  0),
              0u);
    const std::vector<FakeBrokerCall> authorize = SignInCalls("authorize");
    ASSERT_EQ(authorize.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(authorize[0].Get("redirect_uri"), std::regex(R"(http://localhost:\d+/korvane)")));
    EXPECT_EQ(authorize[0].Get("redirect_uri"), feed->GetRedirectUri());
    EXPECT_TRUE(std::regex_match(authorize[0].Get("state"), std::regex("[a-z0-9]{24}")));
    EXPECT_EQ(authorize[0].Get("code_challenge_method"), "S256");
    // The fake answered 201 only because the verifier matched the challenge.
    const std::vector<FakeBrokerCall> token = SignInCalls("token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].Get("grant_type"), "authorization_code");
    EXPECT_EQ(token[0].Get("code"), "a&b=c+d/1");
    EXPECT_EQ(token[0].Get("redirect_uri"), feed->GetRedirectUri());
    EXPECT_TRUE(std::regex_match(token[0].Get("code_verifier"), std::regex("[A-Za-z0-9_-]{43}")));
    EXPECT_EQ(browserReplies,
              (std::vector<std::pair<std::string, std::string>>{{"redirect", "HTTP/1.0 200 OK"}}));

    EXPECT_EQ(feed->GetClientKey(), "client-key-1");
    EXPECT_EQ(feed->GetAccounts().size(), 2u);
    EXPECT_GT(feed->GetInstrumentCount(), 0);
    EXPECT_EQ(broker.CountCalls("PATCH", "root/v1/sessions/capabilities"), 1);
    EXPECT_TRUE(Boxes().empty());
    const std::vector<std::string> messages = waits.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Authorizing using your default web browser");
    EXPECT_EQ(messages.back(), "Getting Option Root List");
    EXPECT_EQ(waits.Finishes(), (std::vector<std::pair<int, std::string>>{{IDOK, "a&b=c+d/1"}, {IDOK, ""}}));
    const std::int32_t now = NowLocal();
    EXPECT_NEAR(feed->GetAccessExpiry(), now - 60 + broker.accessLifetime, 5);
    EXPECT_NEAR(feed->GetRefreshExpiry(), now - 60 + broker.refreshLifetime, 5);

    // The listener is gone, and no diagnostic line holds a secret.
    EXPECT_EQ(signin_test::SendToLoopback(RedirectPort(), "/korvane"), "");
    bool expiryLogged = false;
    for (const std::string& line : DebugLines())
    {
        expiryLogged = expiryLogged || line.rfind("Token Expires at: ", 0) == 0;
        for (const std::string& secret : {broker.CurrentAccessToken(), broker.refreshToken,
                                          std::string("a&b=c+d/1"), token[0].Get("code_verifier")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_TRUE(expiryLogged);
}

TEST_F(SignInTest, EachSignInSendsAFreshStateAndChallenge)
{
    browser = nullptr;
    MakeSignInFeed();
    signin_test::ScriptedWait wait([](IWaitDialog&) {}, true, cancelWait, waits);
    feed->BuildAuthorizeUrl(wait);
    feed->BuildAuthorizeUrl(wait);
    ASSERT_EQ(openedUrls.size(), 2u);
    const std::regex form(
        R"(.*&state=([a-z0-9]{24})&redirect_uri=.*&code_challenge=([A-Za-z0-9_-]{43})&code_challenge_method=S256)");
    std::smatch first, second;
    ASSERT_TRUE(std::regex_match(openedUrls[0], first, form)) << openedUrls[0];
    ASSERT_TRUE(std::regex_match(openedUrls[1], second, form)) << openedUrls[1];
    EXPECT_NE(first[1].str(), second[1].str());
    EXPECT_NE(first[2].str(), second[2].str());
}

// A request on another path (a favicon) or with another state (a stale tab, a forgery) is
// refused and the wait goes on; the real redirect still signs the user in.
TEST_F(SignInTest, OnlyTheRedirectWithThisSignInsStateIsTaken)
{
    broker.clientId = simClientId;
    browser = [this](const std::string& url)
    {
        const int port = RedirectPortOf(url);
        Note("favicon", signin_test::SendToLoopback(port, "/favicon.ico"));
        Note("forged",
             signin_test::SendToLoopback(port, "/korvane?code=forged&state=aaaaaaaaaaaaaaaaaaaaaaaa"));
        Note("no state", signin_test::SendToLoopback(port, "/korvane?code=forged"));
        Browse(url);
    };
    MakeSignInFeed();
    ASSERT_TRUE(feed->Connect());
    JoinBrowsers();
    EXPECT_EQ(browserReplies, (std::vector<std::pair<std::string, std::string>>{
                                  {"favicon", "HTTP/1.0 404 Not Found"},
                                  {"forged", "HTTP/1.0 404 Not Found"},
                                  {"no state", "HTTP/1.0 404 Not Found"},
                                  {"redirect", "HTTP/1.0 200 OK"},
                              }));
    const std::vector<FakeBrokerCall> token = SignInCalls("token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].Get("code"), "auth-code-1");
}

TEST_F(SignInTest, AWaitThatEndsWithoutACodeFailsTheSignIn)
{
    broker.clientId = simClientId;
    const struct
    {
        const char* name;
        std::function<void(SignInTest&, const std::string& url)> browse;
    } cases[] = {
        // The user closes the wait dialog.
        {"cancelled", [](SignInTest& test, const std::string&) { test.cancelWait = true; }},
        // The broker sends the user back without a code (access declined).
        {"declined",
         [](SignInTest& test, const std::string& url)
         {
             test.Note("declined",
                       signin_test::SendToLoopback(RedirectPortOf(url),
                                                   "/korvane?error=access_denied&state=" + StateOf(url)));
         }},
        // A redirect whose state is not ours is refused; the user gives up waiting.
        {"wrong state",
         [](SignInTest& test, const std::string& url)
         {
             test.Browse(url);
             test.cancelWait = true;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        broker.redirectState = std::string(c.name) == "wrong state" ? "zzzzzzzzzzzzzzzzzzzzzzzz" : "";
        cancelWait = false;
        browser = [this, &c](const std::string& url) { c.browse(*this, url); };
        MakeSignInFeed();
        EXPECT_FALSE(feed->Connect());
        JoinBrowsers();
        EXPECT_EQ(feed->GetConnectionState(), 3);
        EXPECT_TRUE(SignInCalls("token").empty());
        EXPECT_EQ(broker.CountCalls("port/v1/users/me"), 0);
        EXPECT_TRUE(Boxes().empty());
    }
    EXPECT_EQ(browserReplies, (std::vector<std::pair<std::string, std::string>>{
                                  {"declined", "HTTP/1.0 200 OK"},
                                  {"redirect", "HTTP/1.0 404 Not Found"},
                              }));
    // Only the declined redirect ended its wait; the others were cancelled.
    EXPECT_EQ(waits.Finishes(), (std::vector<std::pair<int, std::string>>{{IDCANCEL, "Nothing Received"}}));
}

// Each failure after the redirect ends the sign-in quietly; the start-up reports it.
TEST_F(SignInTest, ATokenOrAccountFailureFailsTheSignInWithoutAMessage)
{
    broker.clientId = simClientId;
    const char* valid = R"({"access_token":"t","token_type":"Bearer","expires_in":1200})";
    const struct
    {
        const char* name;
        FakeBrokerReply token; // status 0: the fake's own answer
        const char* failingResource;
        const char* failingBody = nullptr; // answered 200 with this; null: 404
    } cases[] = {
        {"200 in place of 201", {200, valid}, nullptr},
        {"refused code", {400, R"({"error":"invalid_grant"})"}, nullptr},
        {"not JSON", {201, "<html>"}, nullptr},
        {"no access token", {201, R"({"token_type":"Bearer","expires_in":1200})"}, nullptr},
        {"access token not text", {201, R"({"access_token":17,"token_type":"Bearer"})"}, nullptr},
        {"token that would end the header line",
         {201, R"({"access_token":"t\r\nX-Injected: 1","token_type":"Bearer"})"},
         nullptr},
        {"user", {0, ""}, "port/v1/users/me"},
        {"client", {0, ""}, "port/v1/clients/me"},
        {"accounts", {0, ""}, "port/v1/accounts/me"},
        // Replies of another shape than an object end the sign-in like a refusal.
        {"user answers a list", {0, ""}, "port/v1/users/me", "[]"},
        {"client answers a text", {0, ""}, "port/v1/clients/me", "\"x\""},
        {"accounts answer a number", {0, ""}, "port/v1/accounts/me", "1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        broker.ClearCalls();
        if (c.token.status != 0)
            broker.QueueTokenReply(c.token);
        if (c.failingResource && c.failingBody)
            broker.QueueReply(c.failingResource, {200, c.failingBody});
        else if (c.failingResource)
            broker.QueueReply(c.failingResource, {404, R"({"Message":"gone"})"});
        MakeSignInFeed();
        EXPECT_FALSE(feed->Connect());
        JoinBrowsers();
        EXPECT_EQ(feed->GetConnectionState(), 3);
        EXPECT_EQ(broker.CountCalls("PATCH", "root/v1/sessions/capabilities"), 0);
        if (!c.failingResource)
        {
            EXPECT_EQ(broker.CountCalls("port/v1/users/me"), 0);
        }
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SignInTest, MarketDataTermsAndEntitlementsAreCheckedWithTheirMessages)
{
    const std::string terms =
        "Korvane is unable to obtain market data through the Tavro API and cannot launch. Please ensure "
        "market "
        "data is enabled by signing into a Tavro platform and enabling \"API Data Access\" under Account -> "
        "Other. If this issue persists, please reach out to customer support.";
    const std::string advised = "Please Be Advised\nYour account is not entitled for the following:";
    const struct
    {
        const char* name;
        bool live;
        bool termsAccepted;
        std::vector<const char*> assetTypes;
        bool instruments;
        bool signedIn;
        std::vector<std::string> boxes;
    } cases[] = {
        {"live without the terms", true, false, {"Stock", "StockOption"}, true, false, {terms}},
        {"live with the terms", true, true, {"Stock", "StockOption"}, true, true, {}},
        {"simulation without the terms", false, false, {"Stock", "StockOption"}, true, true, {}},
        {"no stock options",
         false,
         true,
         {"Stock", "StockIndexOption"},
         true,
         true,
         {advised + "\n-Stock Options"}},
        {"neither", false, true, {}, true, true, {advised + "\n-Stocks\n-Stock Options"}},
        {"no instruments",
         false,
         true,
         {"Stock", "StockOption"},
         false,
         true,
         {"You are not authorized to trade US Stocks"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard guard(recordLock);
            boxes.clear();
        }
        live = c.live;
        broker.basePath = c.live ? "/openapi/" : "/sim/openapi/";
        broker.clientId = c.live ? liveClientId : simClientId;
        broker.user["MarketDataViaOpenApiTermsAccepted"] = c.termsAccepted;
        broker.user["LegalAssetTypes"] = Json::Value(Json::arrayValue);
        for (const char* type : c.assetTypes)
            broker.user["LegalAssetTypes"].append(type);
        if (!c.instruments)
            broker.ClearInstruments();
        MakeSignInFeed();
        EXPECT_EQ(feed->Connect() != 0, c.signedIn);
        JoinBrowsers();
        EXPECT_EQ(Boxes(), c.boxes);
        // Refused terms leave the state as it was; the sign-in went through to that point.
        EXPECT_EQ(feed->GetConnectionState(), c.signedIn ? 2 : 0);
        EXPECT_EQ(feed->IsLiveEnvironment(), c.live);
        EXPECT_EQ(broker.CountCalls("PATCH", "root/v1/sessions/capabilities"), c.signedIn ? 1 : 0);
        broker.ClearCalls();
    }
}

// Without "expires_in" the token counts as expired a minute ago, so the supervisor's first
// token check refreshes it and re-authorises the streaming connection.
TEST_F(SignInTest, AnExpiredAccessTokenIsRefreshedByTheSupervisor)
{
    broker.clientId = simClientId;
    broker.QueueTokenReply({201,
                            R"({"access_token":"broker-access-token-1","token_type":"Bearer",)"
                            R"("refresh_token":"broker-refresh-token-1","refresh_token_expires_in":3600})"});
    BrokerSettings settings = SignInSettings();
    settings.supervisorCycleMs = 20;
    MakeSignInFeed(true, settings);
    ASSERT_TRUE(feed->Connect());
    const std::int32_t signedIn = NowLocal();
    EXPECT_NEAR(feed->GetAccessExpiry(), signedIn - 60, 5);
    const bool refreshed =
        PumpEventsUntil([&] { return broker.CountCalls("streamingws/authorize") > 0; }, 20000);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(broker.CurrentAccessToken(), "broker-access-token-2");
    const std::vector<FakeBrokerCall> token = SignInCalls("token");
    ASSERT_EQ(token.size(), 2u);
    EXPECT_EQ(token[1].Get("grant_type"), "refresh_token");
    EXPECT_EQ(token[1].Get("refresh_token"), "broker-refresh-token-1");
    EXPECT_EQ(token[1].Get("code_verifier"), token[0].Get("code_verifier"));
    EXPECT_FALSE(token[1].Has("code"));
    EXPECT_NEAR(feed->GetAccessExpiry(), NowLocal() - 60 + broker.accessLifetime, 5);
    FakeBrokerCall authorize;
    for (const FakeBrokerCall& call : broker.Calls())
        if (call.resource == "streamingws/authorize")
            authorize = call;
    EXPECT_EQ(authorize.method, "PUT");
    EXPECT_EQ(authorize.Get("contextid"), feed->GetContextId());
    EXPECT_EQ(authorize.authorization, "Bearer broker-access-token-2");
    // Later calls carry the new token, and the new one is not due yet.
    EXPECT_TRUE(feed->ReadClientKey());
    EXPECT_TRUE(Logged("Refreshing Token\r\n"));
    feed->StopAll();
    EXPECT_EQ(SignInCalls("token").size(), 2u);
}

namespace signin_test
{
// An order of one share; its body is all the broker needs to answer it.
class StockOrder : public OrderTicketBase
{
public:
    StockOrder() { kind = ORDER_KIND_STOCK; }
    void ToJson(std::string& out, bool) const override { out = R"({"Amount":1})"; }
};
} // namespace signin_test

// A call that left with the token a refresh then replaced is refused (401) by a broker that
// retires the old token at once: it goes again with the new token, and the session goes on. A
// request that moves money is not sent twice: it comes back as not sent.
TEST_F(SignInTest, ACallThatRacesATokenRefreshGoesAgainWithTheNewToken)
{
    broker.clientId = simClientId;
    BrokerSettings settings = SignInSettings();
    settings.supervisorCycleMs = 600000; // the test refreshes by itself
    MakeSignInFeed(true, settings);
    feed->SetAccessToken(broker.tokenType, broker.accessToken);
    ASSERT_TRUE(feed->FetchAccounts());
    const auto heldUntilRefreshed = [&](const std::string& resource, const std::function<void()>& call)
    {
        broker.ClearCalls();
        broker.HoldCalls(resource);
        std::thread caller(call);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (broker.CountCalls(resource) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The refresh retires the token the held call carries.
        EXPECT_TRUE(feed->ExchangeToken(broker.refreshToken, true));
        broker.ReleaseCalls();
        caller.join();
        std::vector<std::string> tokens;
        for (const FakeBrokerCall& made : broker.Calls())
            if (made.resource == resource)
                tokens.push_back(made.authorization);
        return tokens;
    };

    bool keyRead = false;
    const std::string first = broker.tokenType + " " + broker.CurrentAccessToken();
    const std::vector<std::string> reads =
        heldUntilRefreshed("port/v1/clients/me", [&] { keyRead = feed->ReadClientKey(); });
    EXPECT_TRUE(keyRead);
    EXPECT_EQ(reads, (std::vector<std::string>{first, broker.tokenType + " " + broker.CurrentAccessToken()}));
    EXPECT_TRUE(Statuses().empty());
    EXPECT_FALSE(feed->IsExiting());

    OrderResult placed;
    const std::vector<std::string> orders = heldUntilRefreshed(
        "trade/v2/orders",
        [&]
        {
            std::promise<OrderResult> result;
            feed->PlaceOrderTask(signin_test::StockOrder(),
                                 [&result](bool, const OrderResult& order) { result.set_value(order); });
            placed = result.get_future().get();
        });
    EXPECT_EQ(orders.size(), 1u) << "an order goes once";
    EXPECT_FALSE(placed.success);
    EXPECT_FALSE(placed.unknownOutcome);
    EXPECT_EQ(placed.message, ORDER_NOT_AUTHORIZED_TEXT);
    EXPECT_TRUE(Statuses().empty());
    EXPECT_FALSE(feed->IsExiting());
    feed->StopAll();
}

// A broker that retires the old token the moment it issues the new one, and answers the refresh
// late: calls made meanwhile are refused with the old token. They wait for the refresh and go
// again with the new token rather than spend their attempts and end the session.
TEST_F(SignInTest, CallsRefusedWhileARefreshIsAnsweredWaitForItAndGoAgain)
{
    broker.clientId = simClientId;
    BrokerSettings settings = SignInSettings();
    settings.supervisorCycleMs = 600000; // the test refreshes by itself
    MakeSignInFeed(true, settings);
    broker.accessLifetime = 0; // the token the feed holds is due at once
    ASSERT_TRUE(feed->ExchangeToken(broker.refreshToken, true));
    const std::string retired = broker.CurrentAccessToken();
    broker.refreshReplyDelayMs = 1500;
    std::thread refresh([&] { feed->RefreshTokenIfDue(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (broker.CurrentAccessToken() == retired && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    broker.ClearCalls();
    EXPECT_TRUE(feed->ReadClientKey());
    refresh.join();
    std::vector<std::string> tokens;
    for (const FakeBrokerCall& made : broker.Calls())
        if (made.resource == "port/v1/clients/me")
            tokens.push_back(made.authorization);
    EXPECT_EQ(tokens, (std::vector<std::string>{broker.tokenType + " " + retired,
                                                broker.tokenType + " " + broker.CurrentAccessToken()}));
    EXPECT_TRUE(Statuses().empty());
    EXPECT_FALSE(feed->IsExiting());
}

// Token after token: each refresh re-authorises the streaming connection at the streaming host,
// and the session goes on for as long as the refresh tokens do.
TEST_F(SignInTest, TheSessionOutlivesManyTokenRefreshes)
{
    broker.clientId = simClientId;
    broker.accessLifetime = 61; // due a second after each refresh
    BrokerSettings settings = SignInSettings();
    settings.streamingPort = broker.StreamingPort();
    settings.supervisorCycleMs = 20;
    MakeSignInFeed(true, settings);
    ASSERT_TRUE(feed->Connect());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each refresh exchanges the token, then re-authorises.
    while ((SignInCalls("token").size() < 5 || broker.CountCalls("PUT", "streamingws/authorize") < 4) &&
           !feed->IsExiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(feed->IsExiting());
    EXPECT_GE(SignInCalls("token").size(), 5u);
    EXPECT_GE(broker.CountCalls("PUT", "streamingws/authorize"), 4);
    EXPECT_TRUE(Statuses().empty()) << Statuses().front().first;
    // The calls after the refreshes carry the latest token.
    EXPECT_TRUE(feed->ReadClientKey());
    feed->StopAll();
}

// The diagnostics file of a session that signs in and refreshes its token: every line stamped,
// and not one token, code or verifier in it. Past its size the file is moved aside and begun anew.
TEST_F(SignInTest, TheDiagnosticsFileHoldsTheSessionsLinesAndNoSecret)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("DebugOutput.log");
    ASSERT_TRUE(StartDebugOutputFile(path));
    broker.clientId = simClientId;
    broker.accessLifetime = 0; // due at once
    BrokerSettings settings = SignInSettings();
    settings.supervisorCycleMs = 600000; // the test refreshes by itself
    MakeSignInFeed(true, settings);
    ASSERT_TRUE(feed->Connect());
    feed->RefreshTokenIfDue();
    feed->StopAll();
    SetDebugOutputSink(nullptr);
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Refreshing Token\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )")));
    for (const FakeBrokerCall& call : SignInCalls("token"))
        for (const char* secret : {"code", "code_verifier", "refresh_token"})
            if (call.Has(secret))
            {
                EXPECT_EQ(text.find(call.Get(secret)), std::string::npos) << secret;
            }
    EXPECT_EQ(text.find(broker.CurrentAccessToken()), std::string::npos);
    EXPECT_EQ(text.find("broker-access-token"), std::string::npos);

    const std::string small = folder.File("small.log");
    ASSERT_TRUE(StartDebugOutputFile(small, 100));
    for (int i = 0; i < 10; ++i)
        DebugOutput("a line of about thirty characters\r\n");
    SetDebugOutputSink(nullptr);
    EXPECT_TRUE(std::filesystem::exists(small + ".old"));
    EXPECT_LT(std::filesystem::file_size(small), 200u);
    EXPECT_FALSE(StartDebugOutputFile(folder.File("no-such-folder/x.log")));
}

// A broker may keep the refresh token and leave it out of a refresh reply.
TEST_F(SignInTest, ARefreshReplyWithoutARefreshTokenKeepsTheOneHeld)
{
    broker.clientId = simClientId;
    BrokerSettings settings = SignInSettings();
    settings.supervisorCycleMs = 600000; // the test refreshes by itself
    MakeSignInFeed(true, settings);
    ASSERT_TRUE(feed->Connect());
    broker.QueueTokenReply(
        {201, R"({"access_token":"broker-access-token-1","token_type":"Bearer","expires_in":0})"});
    ASSERT_TRUE(feed->ExchangeToken("broker-refresh-token-1", true));
    feed->RefreshTokenIfDue(); // due: expired a minute ago
    const std::vector<FakeBrokerCall> token = SignInCalls("token");
    ASSERT_EQ(token.size(), 3u);
    EXPECT_EQ(token[2].Get("refresh_token"), "broker-refresh-token-1");
    EXPECT_EQ(broker.CurrentAccessToken(), "broker-access-token-2");
    EXPECT_TRUE(feed->ReadClientKey());
}

// A refresh stuck at a logon host that never answers holds no lock the REST calls need, and
// the stop cancels it.
TEST_F(SignInTest, ARefreshStuckAtTheLogonHostHoldsNeitherRestCallsNorTheStop)
{
    testsupport::SilentHost silent(broker.Port());
    ASSERT_TRUE(silent.IsListening());
    broker.clientId = simClientId;
    BrokerSettings settings = SignInSettings();
    settings.liveLogonHost = testsupport::SilentHost::kAddress;
    settings.supervisorCycleMs = 600000; // the test refreshes by itself
    MakeSignInFeed(true, settings);
    // No sign-in: it would start the supervisor, whose REST calls read the environment this
    // test switches below (the program picks it only before anything streams).
    broker.QueueTokenReply(
        {201, R"({"access_token":"broker-access-token-1","token_type":"Bearer","expires_in":0})"});
    ASSERT_TRUE(feed->ExchangeToken("broker-refresh-token-1", true));
    // The next exchange goes to the silent host.
    feed->SelectEnvironment(true);

    std::atomic<bool> refreshEnded{false};
    std::thread refresh(
        [&]
        {
            feed->RefreshTokenIfDue(); // due: expired a minute ago
            refreshEnded.store(true);
        });
    ASSERT_TRUE(silent.WaitForConnection(20000));
    // A REST call while the exchange waits: it does not wait for the exchange.
    const auto callStart = std::chrono::steady_clock::now();
    feed->ReadClientKey();
    EXPECT_LT(std::chrono::steady_clock::now() - callStart, std::chrono::seconds(5))
        << "held by the exchange";
    EXPECT_FALSE(refreshEnded.load()) << "the REST call came back only once the exchange had ended";

    // No stream is open, so nothing but the exchange could hold the stop. Both return in well
    // under a second; the bounds leave room for a loaded machine and are still far below the
    // half minute an exchange left to time out takes.
    const auto stopStart = std::chrono::steady_clock::now();
    feed->StopAll();
    refresh.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(5))
        << "held by the exchange";
}

// The plain dialog waits in its own modal loop, which also serves the redirect listener.
TEST_F(SignInTest, TheWaitDialogsRunModallyAroundTheSignIn)
{
    broker.clientId = simClientId;
    MakeSignInFeed(false);
    ASSERT_TRUE(feed->Connect());
    JoinBrowsers();
    EXPECT_EQ(feed->GetConnectionState(), 2);
    EXPECT_GT(feed->GetInstrumentCount(), 0);
}
