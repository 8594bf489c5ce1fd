#include "broker/TavroFeed.h"

#include "broker/BrokerJson.h"
#include "broker/BrokerTime.h"
#include "broker/DebugOutput.h"
#include "broker/DlgMsgThrobber.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/HttpRequest.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Crypto.h"
#include "platform/system/LoopbackListener.h"
#include "platform/system/Shell.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tavrosignin_detail
{
constexpr const char* REDIRECT_PATH = "/korvane";
constexpr const char* NOTHING_RECEIVED = "Nothing Received";
constexpr std::size_t VERIFIER_BYTES = 32; // 43 characters in base64url
constexpr std::size_t STATE_LENGTH = 24;
constexpr int CONNECTION_SIGNED_IN = 2;
constexpr int CONNECTION_FAILED = 3;
// Tokens are refreshed this many seconds before the broker says they end.
constexpr std::int64_t EXPIRY_MARGIN = 60;
// How long a refresh waits for the REST calls in flight before it goes ahead.
constexpr auto REFRESH_DRAIN_LIMIT = std::chrono::seconds(10);

constexpr const char* MARKET_DATA_TERMS_TEXT =
    "Korvane is unable to obtain market data through the Tavro API and cannot launch. Please ensure market "
    "data is enabled by signing into a Tavro platform and enabling \"API Data Access\" under Account -> "
    "Other. "
    "If this issue persists, please reach out to customer support.";
constexpr const char* NOT_ENTITLED_TEXT =
    "Please Be Advised\nYour account is not entitled for the following:";
constexpr const char* NO_INSTRUMENTS_TEXT = "You are not authorized to trade US Stocks";

// Lower-case letters and digits, each equally likely (bytes past the last whole round of 36
// are drawn again).
bool RandomState(std::string& state)
{
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned LIMIT = 256 - 256 % 36;
    state.clear();
    while (state.size() < STATE_LENGTH)
    {
        unsigned char bytes[32];
        if (!RandomBytes(bytes, sizeof(bytes)))
            return false;
        for (unsigned char byte : bytes)
            if (byte < LIMIT && state.size() < STATE_LENGTH)
                state += ALPHABET[byte % 36];
    }
    return true;
}

// The first value of `name` in the query, decoded; none when it is absent.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name)
{
    while (!query.empty())
    {
        const std::size_t end = query.find('&');
        const std::string_view item = query.substr(0, end);
        const std::size_t equals = item.find('=');
        if (PercentDecode(item.substr(0, equals), true) == name)
            return equals == std::string_view::npos ? std::string()
                                                    : PercentDecode(item.substr(equals + 1), true);
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// A token goes into a header line: visible ASCII only, so it can never end the line.
bool IsHeaderSafe(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

std::string HtmlAttribute(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The answer to the browser: an empty page that moves on to the sign-in success page at once.
std::string RedirectAnswerPage(const std::string& successPage)
{
    return "<!DOCTYPE html><html lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta "
           "charset=\"utf-8\"/><meta http-equiv=\"refresh\" content=\"0; url=" +
           HtmlAttribute(successPage) + "\"/><title></title></head><body></body></html>";
}

std::int32_t ExpiryAfter(std::int32_t now, const Json::Value& reply, const char* key)
{
    const std::int64_t at = static_cast<std::int64_t>(now) - EXPIRY_MARGIN + JsonGetInt(reply, key);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(at, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Calls from a worker reach the dialog only while it runs; afterwards they are dropped.
// The dialog's own lock is taken under this one.
struct DialogLink
{
    lockorder::OrderedLock lock{lockorder::RANK_VIEW, brokerlocks::ORDER_DIALOG_LINK,
                                "the sign-in's dialog link"};
    IWaitDialog* dialog = nullptr;
};
} // namespace tavrosignin_detail

void CTavroFeed::SetLiveEnvironmentSource(std::function<bool()> source)
{
    m_liveEnvironmentSource = std::move(source);
}

void CTavroFeed::SetWaitDialogFactory(WaitDialogFactory factory)
{
    m_waitDialogFactory = std::move(factory);
}

std::unique_ptr<IWaitDialog> CTavroFeed::MakeWaitDialog(WaitDialogWork work, bool cancelable)
{
    if (m_waitDialogFactory)
        return m_waitDialogFactory(std::move(work), nullptr, cancelable);
    return CDlgMsgThrobber::Make(std::move(work), nullptr, cancelable);
}

// ---- Connect ----------------------------------------------------------------------------

int CTavroFeed::Connect()
{
    using namespace tavrosignin_detail;
    m_signInState.clear(); // no redirect is taken before this sign-in's state exists
    std::string code;
    {
        std::unique_ptr<IWaitDialog> dialog =
            MakeWaitDialog([this](IWaitDialog& wait) { BuildAuthorizeUrl(wait); }, true);
        CLoopbackListener listener;
        const int port = StartRedirectListener(listener, *dialog);
        if (port == 0)
            return FALSE;
        m_redirectUri = "http://localhost:" + std::to_string(port) + REDIRECT_PATH;
        const int result = dialog->Run();
        CloseRedirectListener(listener);
        if (result != IDOK)
        {
            m_connectionState.store(CONNECTION_FAILED);
            return FALSE;
        }
        code = dialog->GetMessage();
    }
    if (!SignInWithCode(code))
    {
        m_connectionState.store(CONNECTION_FAILED);
        return FALSE;
    }
    if (!CheckEntitlements())
        return FALSE;
    RequestTradeLevel();
    if (!LoadListsWithDialog())
    {
        m_connectionState.store(CONNECTION_FAILED);
        return FALSE;
    }
    if (GetInstrumentCount() == 0)
        AfxMessageBox(NO_INSTRUMENTS_TEXT, MB_OK);
    m_connectionState.store(CONNECTION_SIGNED_IN);
    StartStreaming();
    if (SymbolHistory* history = GetSymbolHistory())
        history->SetEnabled(true);
    return TRUE;
}

bool CTavroFeed::SignInWithCode(const std::string& code)
{
    return ExchangeToken(code, false) && ReadUserInfo() && ReadClientKey() && FetchAccounts();
}

// False when the user may not go on (no market data in the live environment); missing
// permissions are only pointed out.
bool CTavroFeed::CheckEntitlements()
{
    using namespace tavrosignin_detail;
    if (m_live && !m_marketDataAccepted)
    {
        ::MessageBox(nullptr, MARKET_DATA_TERMS_TEXT, nullptr, MB_OK);
        return false;
    }
    if (m_stocksAllowed && m_stockOptionsAllowed)
        return true;
    std::string text = NOT_ENTITLED_TEXT;
    if (!m_stocksAllowed)
        text += "\n-Stocks";
    if (!m_stockOptionsAllowed)
        text += "\n-Stock Options";
    ::MessageBox(nullptr, text.c_str(), nullptr, MB_OK);
    return true;
}

// The instrument lists load on the feed's task group while a wait dialog that cannot be
// cancelled shows their progress; the load ends it.
bool CTavroFeed::LoadListsWithDialog()
{
    using tavrosignin_detail::DialogLink;
    auto link = std::make_shared<DialogLink>();
    std::unique_ptr<IWaitDialog> dialog = MakeWaitDialog(
        [this, link](IWaitDialog& wait)
        {
            {
                std::lock_guard guard(link->lock);
                link->dialog = &wait;
            }
            StartSymbolListLoad(
                [link](const std::string& text)
                {
                    std::lock_guard guard(link->lock);
                    if (link->dialog)
                        link->dialog->SetMessage(text);
                },
                [link]
                {
                    std::lock_guard guard(link->lock);
                    if (link->dialog)
                        link->dialog->Finish(IDOK);
                });
        },
        false);
    const int result = dialog->Run();
    {
        std::lock_guard guard(link->lock);
        link->dialog = nullptr;
    }
    return result == IDOK;
}

// ---- Authorization ----------------------------------------------------------------------

void CTavroFeed::BuildAuthorizeUrl(IWaitDialog& dialog)
{
    using namespace tavrosignin_detail;
    dialog.SetMessage("Authorizing using your default web browser");
    // The verifier and the state come from the system's cryptographic generator, fresh for
    // every sign-in: the verifier proves the code is ours, the state that the redirect is.
    std::string verifierBytes(VERIFIER_BYTES, '\0');
    std::string state;
    if (!RandomBytes(verifierBytes.data(), verifierBytes.size()) || !RandomState(state))
    {
        DebugOutput("Sign-in: no random bytes for the verifier\r\n");
        dialog.Finish(IDCANCEL, std::string(NOTHING_RECEIVED));
        return;
    }
    m_codeVerifier = EncodeBase64(verifierBytes, true, false);
    m_signInState = std::move(state);
    const std::string challenge = EncodeBase64(Sha256(m_codeVerifier), true, false);

    SelectEnvironment(m_liveEnvironmentSource ? m_liveEnvironmentSource()
                                              : DataServiceClient::GetInstance().IsLiveEnvironment());
    m_timeZoneBias.store(MachineTimeZoneBias());

    std::string url = "https://" + m_logonHost;
    if (m_settings.port != 443)
        url += ":" + std::to_string(m_settings.port);
    url += "/authorize?response_type=code";
    AppendQueryValue(url, "&client_id=", m_clientId);
    AppendQueryValue(url, "&state=", m_signInState);
    AppendQueryValue(url, "&redirect_uri=", m_redirectUri);
    AppendQueryValue(url, "&code_challenge=", challenge);
    url += "&code_challenge_method=S256";
    std::string error;
    if (!OpenUrl(url, &error))
        DebugOutput("Sign-in: the browser could not be opened: " + error + "\r\n");
}

// ---- Redirect listener ------------------------------------------------------------------

int CTavroFeed::StartRedirectListener(CLoopbackListener& listener, IWaitDialog& dialog)
{
    return listener.Start(
        tavrosignin_detail::RedirectAnswerPage(m_settings.signInSuccessPage),
        [this, &dialog](const LoopbackRequest& request) { OnRedirect(request, dialog); },
        [this](const LoopbackRequest& request) { return IsRedirectRequest(request); });
}

void CTavroFeed::CloseRedirectListener(CLoopbackListener& listener)
{
    listener.Close();
}

// Only the redirect of this sign-in is taken: its path, and the state sent with the
// authorize request. Anything else (a favicon, a stale or forged redirect) is refused and
// the wait goes on.
bool CTavroFeed::IsRedirectRequest(const LoopbackRequest& request) const
{
    if (request.method != "GET" || request.path != tavrosignin_detail::REDIRECT_PATH || m_signInState.empty())
        return false;
    const std::optional<std::string> state = tavrosignin_detail::QueryValue(request.query, "state");
    return state && *state == m_signInState;
}

// The redirect carries the code, or an error when the user declined; either ends the wait.
void CTavroFeed::OnRedirect(const LoopbackRequest& request, IWaitDialog& dialog)
{
    using namespace tavrosignin_detail;
    const std::optional<std::string> code = QueryValue(request.query, "code");
    if (code && !code->empty())
        dialog.Finish(IDOK, *code);
    else
        dialog.Finish(IDCANCEL, std::string(NOTHING_RECEIVED));
}

// ---- Tokens -----------------------------------------------------------------------------

bool CTavroFeed::ExchangeToken(const std::string& value, bool isRefresh)
{
    using namespace tavrosignin_detail;
    HttpRequest request;
    // A logon host that never answers must not hold the stop.
    request.SetCancelEvent(m_restCancel);
    if (!request.Connect(m_logonHost, HTTP_SCHEME_HTTPS, m_settings.port) ||
        !request.Open(HTTP_VERB_POST, "/token", -1))
        return false;
    std::string body;
    if (isRefresh)
    {
        body = "grant_type=refresh_token";
        AppendQueryValue(body, "&refresh_token=", value);
    }
    else
    {
        body = "grant_type=authorization_code";
        AppendQueryValue(body, "&client_id=", m_clientId);
        AppendQueryValue(body, "&code=", value);
        AppendQueryValue(body, "&redirect_uri=", m_redirectUri);
    }
    AppendQueryValue(body, "&code_verifier=", m_codeVerifier);
    if (!request.Send("Content-Type: application/x-www-form-urlencoded", body) ||
        !request.ReceiveResponse() || request.GetStatus() != 201)
        return false;
    std::string text;
    Json::Value reply;
    if (!request.ReadBody(text) || !ParseBrokerJson(text, reply) ||
        !JsonMember(reply, "access_token").isString())
        return false;
    const std::string accessToken = JsonGetString(reply, "access_token");
    const std::string tokenType = JsonGetString(reply, "token_type");
    if (accessToken.empty() || !IsHeaderSafe(accessToken) || !IsHeaderSafe(tokenType))
        return false;
    const std::int32_t now = NowLocal();
    const std::int32_t accessExpiry = ExpiryAfter(now, reply, "expires_in");
    {
        std::lock_guard guard(m_tokenLock);
        m_tokenType = tokenType;
        // A broker that keeps the refresh token may leave it out of a refresh reply.
        if (JsonMember(reply, "refresh_token").isString() || !isRefresh)
            m_refreshToken = JsonGetString(reply, "refresh_token");
        SetAccessToken(tokenType, accessToken);
        m_accessExpiry.store(accessExpiry);
        m_refreshExpiry.store(ExpiryAfter(now, reply, "refresh_token_expires_in"));
    }
    DebugOutput("Token Expires at: " + FormatTimeOfDay(accessExpiry, false) + "\r\n");
    return true;
}

void CTavroFeed::RefreshTokenIfDue()
{
    // An expiry of 0: no token came from the token endpoint, so there is nothing to refresh.
    const std::int32_t expiry = m_accessExpiry.load();
    if (expiry == 0 || NowLocal() < expiry)
        return;
    // The new token should not overtake a request still carrying the old one. Steady traffic
    // must not hold the refresh past the token's end, though: after a while it goes ahead, and
    // a call refused for the old token meanwhile is sent again with the new one.
    SetRefreshing(true);
    const auto drainEnd = std::chrono::steady_clock::now() + tavrosignin_detail::REFRESH_DRAIN_LIMIT;
    while (m_inFlight.load() > 0 && !m_exiting.load() && std::chrono::steady_clock::now() < drainEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_exiting.load())
    {
        SetRefreshing(false);
        return;
    }
    DebugOutput("Refreshing Token\r\n");
    // The token lock only guards the copy and, inside the exchange, the swap: every REST call
    // takes it for its header, so it is never held across the network.
    std::string refreshToken;
    {
        std::lock_guard guard(m_tokenLock);
        refreshToken = m_refreshToken;
    }
    if (!ExchangeToken(refreshToken, true))
        DebugOutput("The token refresh failed; it is tried again at the next check\r\n");
    SetRefreshing(false);
    Json::Value reply;
    RestRequest(HTTP_VERB_PUT, false, m_streamingAuthorizePath + m_contextId, nullptr, reply, true);
}
