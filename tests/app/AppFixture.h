#pragma once
// Start-up and shut-down against fakes: services that log each step, a feed
// that logs its sign-in and stop, and a main frame whose page operations log
// instead of writing page files. Every test gets its own folders and
// settings file under a fresh temporary folder.

#include "app/AppServices.h"
#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "chart/BaseChartWnd.h"
#include "chart/BaseFrame.h"
#include "platform/system/Settings.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/TempFolder.h"
#include "trading/TradeTicketFill.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace apptest
{
using Log = std::vector<std::string>;

class LoggingFeed : public CFakeFeed
{
public:
    explicit LoggingFeed(Log& log) : CFakeFeed(1), m_log(log) {}
    int Connect() override
    {
        m_log.push_back("Connect");
        return connectResult;
    }
    void ApplyDefaultRates() override { m_log.push_back("ApplyDefaultRates"); }
    void StopAll() override;

    int connectResult = 2;
    // Set by the test: what StopAll saw of the settings.
    CSettingsStore* settings = nullptr;
    bool frameStoredAtStop = false;

private:
    Log& m_log;
};

// A view of any kind that records what the shell asks of it (a trade
// ticket's fills too).
class TestView : public CBaseChartWnd, public ITradeTicketFill
{
public:
    TestView(int kind, int linkArgument) : linkArgument(linkArgument) { m_viewKind = kind; }
    void DrawPane(CDC*) override {}
    // Sizes its host window as it is made when asked to (as the option cross does).
    int OnCreate(LPCREATESTRUCT cs) override
    {
        if (CBaseChartWnd::OnCreate(cs) == -1)
            return -1;
        if (CWnd* host = GetParent(); host != nullptr && hostSizeOnCreate.cx > 0)
            host->SetWindowPos(nullptr, 0, 0, hostSizeOnCreate.cx, hostSizeOnCreate.cy,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    CSize hostSizeOnCreate;
    // Its page record: the placement, a note and the link channel, in one group.
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void OnDefaults() override { calls.push_back("defaults"); }
    void SetSymbol(const std::string& symbol, int channel, int, int, int) override
    {
        calls.push_back("symbol " + symbol + " " + std::to_string(channel));
    }
    void AfterOpening(int how) override { calls.push_back("after " + std::to_string(how)); }
    void FillStockOrder(const std::string& symbol, int side, int orderType, double, double) override
    {
        calls.push_back("stock " + symbol + " " + std::to_string(side) + " " + std::to_string(orderType));
    }
    void FillOptionOrder(const std::string& underlying, double strike, std::int32_t expiration, bool isCall,
                         int side, int orderType, double, double) override
    {
        calls.push_back("option " + underlying + " " + std::to_string(static_cast<int>(strike)) + " " +
                        std::to_string(expiration) + (isCall ? " C " : " P ") + std::to_string(side) + " " +
                        std::to_string(orderType));
    }
    void FillSpread(const std::vector<OptionSpread::Leg>& legs, const std::string& symbol) override
    {
        calls.push_back("spread " + std::to_string(legs.size()) + " " + symbol);
    }
    void SetLinkChannel(int channel) override { linkChannel = channel; }
    int GetLinkChannel() const override { return linkChannel; }

    int linkArgument;
    int linkChannel = -1;
    std::string note;
    int loadFlag = 0;
    int pageVersion = 0; // the store's format version when the view loaded
    std::vector<std::string> calls;
};

class FakeMainFrame : public CMainFrame
{
public:
    FakeMainFrame(CKVChartApp& app, Log& log) : CMainFrame(app), m_log(log) {}

    // Page files are logged instead of written unless `realPages` is set.
    bool SavePage(const std::string& path, bool setCurrent) override;
    void OpenDefaultPage() override
    {
        m_log.push_back("OpenDefaultPage");
        if (realPages)
            CMainFrame::OpenDefaultPage();
    }
    bool realPages = false;
    void CloseChildViews() override
    {
        m_log.push_back("CloseChildViews");
        CMainFrame::CloseChildViews();
    }

    // Views of every kind when asked to; otherwise the program's own table.
    CBaseChartWnd* ConstructView(int kind, int linkArgument) override
    {
        if (!makeViews || unbuiltKinds.count(kind) != 0)
            return CMainFrame::ConstructView(kind, linkArgument);
        auto* view = new TestView(kind, linkArgument);
        view->hostSizeOnCreate = viewHostSize;
        return view;
    }
    bool makeViews = false;
    // The size the views made sizes their host windows to as they are made (none: 0 x 0).
    CSize viewHostSize;
    // Kinds left to the program's own table even when making views.
    std::set<int> unbuiltKinds;

    // What the settings held when the session page was saved.
    bool toolBarStoredAtSave = false;
    bool frameStoredAtSave = false;

private:
    Log& m_log;
};

struct FakeServices : IAppServices
{
    explicit FakeServices(const std::string& root);

    CSettingsStore& Settings() override { return settings; }
    std::string ProgramFolder() override { return root + "/program/"; }
    std::string DocumentsFolder() override { return root + "/Documents"; }
    std::string LocalDataFolder() override { return root + "/local"; }
    std::string ShippedStudyDefaultsFolder() override { return root + "/program/Study Defaults"; }
    std::string InstanceName() override { return instanceName; }
    void LoadFonts() override { log.push_back("LoadFonts"); }
    void InstallUi() override { log.push_back("InstallUi"); }
    int Login(bool showReleaseNotes) override
    {
        log.push_back(showReleaseNotes ? "Login(notes)" : "Login");
        return loginResult;
    }
    bool OpenDefaultPageWanted() override { return openDefaultPage; }
    void RunUpdate(const std::string& path) override { log.push_back("RunUpdate " + path); }
    void AfterLogin() override { log.push_back("AfterLogin"); }
    IDataFeed& Feed() override { return feed; }
    void AfterSignIn() override { log.push_back("AfterSignIn"); }
    std::unique_ptr<CMainFrame> CreateMainFrame(CKVChartApp& app) override
    {
        log.push_back("CreateMainFrame");
        auto made = std::make_unique<FakeMainFrame>(app, log);
        frame = made.get();
        return made;
    }
    void RequestReferenceData() override { log.push_back("RequestReferenceData"); }
    void SaveLineDefaults() override { log.push_back("SaveLineDefaults"); }
    void StopBackgroundWork(unsigned timeoutMs) override
    {
        log.push_back("StopBackgroundWork " + std::to_string(timeoutMs));
    }
    void Logout() override { log.push_back("Logout"); }
    void OpenAddress(const std::string& address) override { log.push_back("OpenAddress " + address); }
    std::string ProgramVersion() override { return "9.8.7"; }
    bool CanTradeMultileg(const std::string& symbol) override { return multilegSymbols.count(symbol) != 0; }
    void ShowConnectionStatus(std::function<std::int32_t()>) override
    {
        log.push_back("ShowConnectionStatus");
    }
    bool EditPreferences(FramePreferences& preferences) override
    {
        log.push_back("EditPreferences");
        if (!acceptPreferences)
            return false;
        preferences = editedPreferences;
        return true;
    }

    std::string root;
    std::string instanceName;
    CSettingsStore settings;
    Log log;
    LoggingFeed feed{log};
    int loginResult = IDOK;
    bool openDefaultPage = true;
    bool acceptPreferences = false;
    std::set<std::string> multilegSymbols;
    FramePreferences editedPreferences;
    FakeMainFrame* frame = nullptr;
};

// What a modal dialog showed: its caption and the text of one control.
struct ShownDialog
{
    std::string caption;
    std::string text;
    bool shown = false;
};

// Once the next modal dialog shows, reads its caption and the text of
// control `textId`, ticks the box `tickId` (0: none) and clicks `buttonId`.
void AnswerNextDialog(ShownDialog& seen, int textId, int buttonId, int tickId = 0);

// A fresh temporary folder, removed with the object; its path as text.
struct TempFolder
{
    testsupport::TempFolder made{"kv-app-"};
    std::string path = made.path.string();
};

// An application over fake services in a fresh folder.
struct AppUnderTest
{
    AppUnderTest();
    ~AppUnderTest();

    TempFolder folder;
    FakeServices* services = nullptr; // owned by the application
    std::unique_ptr<CKVChartApp> app;
};
// The views of one class hosted in the frame's child frames, in frame order.
template <class View> std::vector<View*> ViewsOf(CMainFrame& frame)
{
    std::vector<View*> views;
    for (CMDIChildWnd* child = frame.NextChildFrame(nullptr); child != nullptr;
         child = frame.NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child))
            if (auto* view = dynamic_cast<View*>(host->GetView()))
                views.push_back(view);
    return views;
}

// Pushes a last price once the feed streams the symbol (the fake feed drops quotes of
// symbols it does not stream yet); false when it never starts streaming.
bool PushLastWhenStreaming(LoggingFeed& feed, const std::string& symbol, double last);

// Starts the application with real page files and shows its frame at the size,
// on the fake feed; null when the application did not start.
FakeMainFrame* StartWithRealPages(AppUnderTest& test, int width, int height);

// Gives the feed a chain on `symbol` of one call and one put per strike from `low`
// to `high` by `step`, all expiring at `expiry`.
void SetStrikeLadder(CFakeFeed& feed, const std::string& symbol, int low, int high, int step,
                     std::int32_t expiry);

} // namespace apptest
