#pragma once
// The fake data service and the fake broker on loopback with a synthetic market,
// for trying the program without an account anywhere: their certificate
// authority is made at first run and kept, the program's settings are pointed at
// them, and the broker's sign-in page is reached in the desktop browser or, where
// none can be opened, followed by the launcher itself.

#include "core/data/LockOrder.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSettingsStore;
class FakeBroker;
class FakeDataService;
class FakeMarketTicker;
class DemoMarket;

// The section and value that mark settings written for the fake peers: such
// settings are rewritten on every run, others are the user's own.
inline constexpr const char* DEMO_SECTION = "Demo";
inline constexpr const char* DEMO_PEERS = "Peers";

// True when the settings name a data service that the launcher did not write:
// the program then runs against it and no fake peer starts.
bool HasRealServiceSettings(const CSettingsStore& settings);

class DemoPeers
{
public:
    DemoPeers();
    ~DemoPeers();
    DemoPeers(const DemoPeers&) = delete;
    DemoPeers& operator=(const DemoPeers&) = delete;

    // Starts both peers with the authority kept in `certificateFolder` (made
    // there when missing or about to expire), and the market's live beat every
    // `beatMs` (none when 0: the caller beats). False with a reason in `error`.
    bool Start(const std::string& certificateFolder, int beatMs, std::string& error);
    // The market's seed, before Start: the same seed gives the same prices.
    void SetMarketSeed(std::uint64_t seed) { marketSeed_ = seed; }
    void Stop();

    // Points the program's settings at the peers: the data service, the broker's
    // hosts, ports and client ids, the demo user with the password remembered
    // encrypted (the login dialog shows them), a default symbol of the market
    // unless one is set, and the mark. The authority is trusted process-wide.
    void WriteSettings(CSettingsStore& settings) const;

    const std::string& UserName() const;
    const std::string& Password() const;
    const std::string& CaFile() const;
    FakeBroker& Broker() { return *broker_; }
    FakeDataService& DataService() { return *dataService_; }
    FakeMarketTicker& Ticker() { return *ticker_; }
    const DemoMarket& Market() const { return *market_; }

private:
    std::unique_ptr<FakeDataService> dataService_;
    std::unique_ptr<FakeBroker> broker_;
    std::unique_ptr<FakeMarketTicker> ticker_;
    std::shared_ptr<DemoMarket> market_;
    std::uint64_t marketSeed_ = 20261216;
    std::string caFile_;
};

// Fetches a sign-in address as a browser would (https, trusting the process's
// extra authority) and delivers the redirect it answers to the loopback address
// it names. False when the address does not answer with a redirect to
// http://localhost or 127.0.0.1, or that listener cannot be reached.
bool FollowSignInRedirect(const std::string& url, std::string* error = nullptr);

// The program's opener for web addresses while it runs against the peers. A
// sign-in address of the fake broker goes to the desktop browser when one can be
// opened and `useBrowser` is set; when none can, or the browser has not asked
// the peer for it within `browserGraceMs` (a browser that stops at the test
// authority's warning), the launcher follows the redirect itself on a thread of
// its own. Other addresses go to the browser only.
class SignInRedirects
{
public:
    SignInRedirects(FakeBroker& broker, bool useBrowser, int browserGraceMs);
    ~SignInRedirects(); // waits for the threads it started
    SignInRedirects(const SignInRedirects&) = delete;
    SignInRedirects& operator=(const SignInRedirects&) = delete;

    // Installs itself as the process's opener; the destructor restores the desktop's.
    void Install();
    bool Open(const std::string& url);
    int Followed() const { return followed_.load(); }
    // The broker's sign-in page, which Open follows itself; any other address goes to the desktop.
    bool IsSignInAddress(const std::string& url) const;

private:
    bool BrowserAsked(const std::string& state) const;

    FakeBroker& broker_;
    bool useBrowser_;
    int browserGraceMs_;
    bool installed_ = false;
    lockorder::OrderedLock lock_{lockorder::RANK_LEAF, 0, "the demo's sign-in redirects"};
    std::vector<std::thread> threads_;
    std::atomic<int> followed_{0};
};

// Starts the desktop's opener for an address without a shell; false when there
// is no desktop session or the opener fails.
bool OpenInDesktopBrowser(const std::string& url);
