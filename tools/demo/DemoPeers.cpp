/*
 * Runs the launcher's loopback peers and gets the program signed in to them. Start makes the
 * certificates, the two peers and the ticker; WriteSettings then copies the peers' ports, client
 * ids and demo user into the program's settings, so it needs a successful Start before it. When
 * the program opens a web address, SignInRedirects picks out the fake broker's sign-in page and
 * handles it on a thread: the desktop browser gets the first chance, and FollowSignInRedirect
 * makes the requests itself if the browser does not turn up at the broker. Those threads read the
 * broker, so they must be joined before the peers are destroyed.
 */
#include "tools/demo/DemoPeers.h"

#include "broker/BrokerSettings.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/Encrypter.h"
#include "platform/paint/Resources.h"
#include "platform/system/HttpClient.h"
#include "platform/system/Settings.h"
#include "platform/system/Shell.h"
#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeDataService.h"
#include "tests/peers/FakeMarket.h"
#include "tests/peers/TestCertificates.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace demopeers_detail
{
constexpr const char* kLoopback = "127.0.0.1";

struct Address
{
    std::string scheme;
    std::string host;
    int port = 0;
    std::string target; // path and query
};

// "scheme://host:port/target"; false for anything else.
bool SplitAddress(const std::string& url, Address& address)
{
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    address.scheme = url.substr(0, schemeEnd);
    const std::size_t hostStart = schemeEnd + 3;
    const std::size_t slash = url.find('/', hostStart);
    const std::string authority =
        url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    address.target = slash == std::string::npos ? "/" : url.substr(slash);
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos)
        return false;
    address.host = authority.substr(0, colon);
    const char* first = authority.data() + colon + 1;
    const char* last = authority.data() + authority.size();
    const auto [end, failure] = std::from_chars(first, last, address.port);
    // from_chars stops at the first character that is no digit, so `end` must reach the end of the
    // authority: "80x" and an empty port are both refused.
    return failure == std::errc() && end == last && address.port > 0 && address.port < 65536 &&
           !address.host.empty();
}

// One GET; the status, or 0 when the exchange failed.
int Get(const Address& address, int scheme, std::string* location)
{
    CHttpClient client;
    // The chain stops at the first step that fails; 0 cannot be mistaken for an HTTP status, as
    // those start at 100.
    if (!client.Connect(address.host, scheme, address.port) ||
        !client.Open(HTTP_VERB_GET, address.target, 10000) || !client.Send("") || !client.ReceiveResponse())
        return 0;
    if (location != nullptr)
        client.GetHeader("Location", *location);
    return client.GetStatus();
}

// Walks the parameters one by one and compares the key together with its '=', so "state" does not
// match "state2=x". For "?a=1&state=x" the second round returns "x". The value is not
// percent-decoded, and a missing key and an empty value both give an empty string.
std::string QueryValue(const std::string& url, const std::string& key)
{
    const std::size_t query = url.find('?');
    if (query == std::string::npos)
        return {};
    std::size_t at = query + 1;
    while (at < url.size())
    {
        // After the last '&' find gives npos, and the minimum turns that into the end of the
        // address.
        const std::size_t end = std::min(url.find('&', at), url.size());
        if (url.compare(at, key.size() + 1, key + "=") == 0)
            return url.substr(at + key.size() + 1, end - at - key.size() - 1);
        at = end + 1;
    }
    return {};
}
} // namespace demopeers_detail

// A host together with the mark 1 was written by WriteSettings on an earlier run, so it counts as
// not real and main starts the peers again.
bool HasRealServiceSettings(const CSettingsStore& settings)
{
    return !settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_HOST, "").empty() &&
           settings.GetProfileInt(DEMO_SECTION, DEMO_PEERS, 0) != 1;
}

DemoPeers::DemoPeers() = default;

DemoPeers::~DemoPeers()
{
    Stop();
}

bool DemoPeers::Start(const std::string& certificateFolder, int beatMs, std::string& error)
{
    const TestCertificates certificates = LoadOrMakeTestCertificates(certificateFolder, 3650);
    if (!certificates.ok)
    {
        error = "The test certificate authority could not be made in " + certificateFolder + ": " +
                certificates.error;
        return false;
    }
    UseTestCertificates(certificates);
    caFile_ = certificates.caCertFile;
    dataService_ = std::make_unique<FakeDataService>();
    broker_ = std::make_unique<FakeBroker>();
    // The ticker is built on the broker, so the broker has to exist first.
    ticker_ = std::make_unique<FakeMarketTicker>(*broker_);
    dataService_->userName = "demo";
    dataService_->password = "demo";
    // The service checks the product code the program sends.
    dataService_->productCode = LoadString(IDS_PRODUCT_CODE);
    // The login dialog always chooses the live environment.
    broker_->basePath = "/openapi/";
    AddSyntheticMarket(*broker_, static_cast<long long>(std::time(nullptr)));
    // Placed orders come back to the account view; marketable ones fill into positions.
    broker_->streamPlacedOrders = true;
    broker_->fillMarketableOrders = true;
    // When the data service fails the broker is not started at all, yet Stop is called on both.
    if (!dataService_->Start() || !broker_->Start())
    {
        error = "The fake peers could not listen on 127.0.0.1.";
        Stop();
        return false;
    }
    // The extra authority and the beat wait until both peers listen, so a failed start sets up
    // neither.
    SetHttpExtraCaFile(caFile_);
    if (beatMs > 0)
        ticker_->Start(beatMs);
    return true;
}

// The ticker goes first, so that it no longer beats into a broker that is stopping. The null
// checks cover a Start that failed before the peers were made. The objects stay alive, so the
// accessors still work afterwards, and the destructor can repeat a Stop that main has already
// made.
void DemoPeers::Stop()
{
    if (ticker_ != nullptr)
        ticker_->Stop();
    if (broker_ != nullptr)
        broker_->Stop();
    if (dataService_ != nullptr)
        dataService_->Stop();
}

void DemoPeers::WriteSettings(CSettingsStore& settings) const
{
    using demopeers_detail::kLoopback;
    settings.WriteProfileString(DATASERVICE_SECTION, DATASERVICE_HOST, kLoopback);
    settings.WriteProfileInt(DATASERVICE_SECTION, DATASERVICE_PORT, dataService_->Port());
    settings.WriteProfileString(DATASERVICE_SECTION, DATASERVICE_APPLICATION_KEY,
                                dataService_->applicationKey);
    for (const char* host : {"GatewayHost", "StreamingHost", "SimLogonHost", "LiveLogonHost"})
        settings.WriteProfileString(BROKER_SECTION, host, kLoopback);
    settings.WriteProfileInt(BROKER_SECTION, "Port", broker_->Port());
    settings.WriteProfileInt(BROKER_SECTION, "StreamingPort", broker_->StreamingPort());
    settings.WriteProfileString(BROKER_SECTION, "SimClientId", broker_->clientId);
    settings.WriteProfileString(BROKER_SECTION, "LiveClientId", broker_->clientId);

    // The login dialog shows the demo user; the password is remembered the way
    // the program remembers one, encrypted.
    settings.WriteProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_USERNAME, dataService_->userName);
    // The key and vector come from the settings, with the defaults as fallback, since the password
    // can only be decrypted with the pair that encrypted it. If encryption fails, the passcode is
    // not written and the other settings still are.
    const CEncrypter encrypter(settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY,
                                                         DATASERVICE_DEFAULT_PASSCODE_KEY),
                               settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_VECTOR,
                                                         DATASERVICE_DEFAULT_PASSCODE_VECTOR));
    std::string cipher;
    if (encrypter.Encrypt(dataService_->password, cipher) == CEncrypter::kOk)
        settings.WriteProfileBinary(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, cipher.data(), cipher.size());
    if (settings.GetValueType("DEFAULTS", "SYMBOL") == SettingType::None)
        settings.WriteProfileString("DEFAULTS", "SYMBOL", SyntheticMarketStocks().front().symbol);
    // Without this mark the next run would take the loopback host written above for a real service
    // and start no peers.
    settings.WriteProfileInt(DEMO_SECTION, DEMO_PEERS, 1);
}

const std::string& DemoPeers::UserName() const
{
    return dataService_->userName;
}

const std::string& DemoPeers::Password() const
{
    return dataService_->password;
}

const std::string& DemoPeers::CaFile() const
{
    return caFile_;
}

bool FollowSignInRedirect(const std::string& url, std::string* error)
{
    using namespace demopeers_detail;
    auto fail = [error](const char* why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    };
    Address authorize;
    if (!SplitAddress(url, authorize) || authorize.scheme != "https")
        return fail("not an https address");
    std::string location;
    const int status = Get(authorize, HTTP_SCHEME_HTTPS, &location);
    if (status != 302 && status != 303)
        return fail("the sign-in page did not redirect");
    // Only a redirect back to this machine's listener is followed.
    Address listener;
    if (!SplitAddress(location, listener) || listener.scheme != "http" ||
        (listener.host != "localhost" && listener.host != kLoopback))
        return fail("the redirect does not lead to the loopback listener");
    // The name localhost can resolve to ::1, so the request goes to the IPv4 address whichever of
    // the two was named.
    listener.host = kLoopback;
    // Any status counts as delivered; only a failed exchange, 0, is an error.
    if (Get(listener, HTTP_SCHEME_HTTP, nullptr) == 0)
        return fail("the loopback listener did not answer");
    return true;
}

bool OpenInDesktopBrowser(const std::string& url)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A variable set to an empty string counts as unset, and one of the two displays is enough.
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0'))
        return false;
    if (platform != nullptr && std::string(platform) == "offscreen")
        return false;
    // The argument array needs writable characters, hence the local copies. No shell reads the
    // address, so an '&' in it reaches xdg-open unchanged.
    std::string program = "xdg-open";
    std::string argument = url;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    // Blocks until the opener exits, which also reaps the child.
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SignInRedirects::SignInRedirects(FakeBroker& broker, bool useBrowser, int browserGraceMs)
    : broker_(broker), useBrowser_(useBrowser), browserGraceMs_(browserGraceMs)
{
}

SignInRedirects::~SignInRedirects()
{
    // The installed opener holds a bare `this`, so it is taken away before the threads are
    // collected. The list is swapped out under the lock and joined without it; a join can last for
    // the rest of the browser's grace time and the requests after it.
    if (installed_)
        SetUrlOpener({});
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads)
        thread.join();
}

void SignInRedirects::Install()
{
    SetUrlOpener([this](const std::string& url) { return Open(url); });
    installed_ = true;
}

bool SignInRedirects::IsSignInAddress(const std::string& url) const
{
    const std::string prefix = "https://127.0.0.1:" + std::to_string(broker_.Port()) + "/authorize?";
    return url.rfind(prefix, 0) == 0;
}

// Matching on the state keeps a request from another sign-in from counting as this one.
bool SignInRedirects::BrowserAsked(const std::string& state) const
{
    for (const FakeBrokerCall& call : broker_.SignInCalls())
        if (call.resource == "authorize" && call.Get("state") == state)
            return true;
    return false;
}

// For a sign-in address, true means only that a thread was started, not that the sign-in worked.
// Finished threads stay in the list until the destructor joins them.
bool SignInRedirects::Open(const std::string& url)
{
    if (!IsSignInAddress(url))
        return OpenInDesktopBrowser(url);
    // The sign-in waits in a dialog on the UI thread: the browser and the
    // redirect are handled beside it.
    std::lock_guard guard(lock_);
    threads_.emplace_back(
        [this, url]
        {
            // When no browser can be opened there is no waiting, and the redirect is followed at
            // once.
            if (useBrowser_ && OpenInDesktopBrowser(url))
            {
                const std::string state = demopeers_detail::QueryValue(url, "state");
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(browserGraceMs_);
                // With main's 5000 ms and the pause of 100 ms this makes about 50 checks at most.
                // Once the browser has asked, the thread ends and leaves the redirect to it.
                while (std::chrono::steady_clock::now() < until)
                {
                    if (BrowserAsked(state))
                        return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            if (FollowSignInRedirect(url))
                ++followed_;
        });
    return true;
}
