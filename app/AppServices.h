#pragma once
// What the application object and the main frame need of the rest of the
// program at start-up, while running and at exit. The program's own set
// (MakeProgramServices) wires the real subsystems; tests hand in fakes, so the
// start-up and shut-down sequences run headless.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CKVChartApp;
class CMainFrame;
class CSettingsStore;
class IDataFeed;

// Login results besides IDOK and IDCANCEL.
inline constexpr int LOGIN_UPDATE_REQUIRED = 3;

// The preferences the settings dialog edits, in the dialog's order.
struct FramePreferences
{
    bool askSave = true;
    std::string defaultSymbol;
    int defaultPeriod = 0;
    bool lastOpened = true;
    int colorScheme = 1;
    bool restorePointer = false;
    bool clearTicket = false;
};

class IAppServices
{
public:
    virtual ~IAppServices() = default;

    // The program's settings (the registry profile of the design).
    virtual CSettingsStore& Settings() = 0;
    // Where the folders come from: the executable's folder (trailing
    // separator), the user's documents and local-data folders, and the
    // folder of the factory study defaults shipped with the program.
    virtual std::string ProgramFolder() = 0;
    virtual std::string DocumentsFolder() = 0;
    virtual std::string LocalDataFolder() = 0;
    virtual std::string ShippedStudyDefaultsFolder() = 0;
    // The single-instance name; later starts with the same name hand over.
    virtual std::string InstanceName() = 0;

    // Before any window: the symbol and UI fonts, then what draws on them
    // (the themed message box, the visual manager, shared controls).
    virtual void LoadFonts() = 0;
    virtual void InstallUi() = 0;

    // The modal data-service login: IDOK, IDCANCEL or LOGIN_UPDATE_REQUIRED.
    virtual int Login(bool showReleaseNotes) = 0;
    // After an accepted login: false when Ctrl was held at its OK.
    virtual bool OpenDefaultPageWanted() = 0;
    // Gets the setup program to `path` and starts it.
    virtual void RunUpdate(const std::string& path) = 0;
    // After an accepted login, before the broker sign-in: drawing-tool
    // defaults, chart cursors and the as-of-date services.
    virtual void AfterLogin() = 0;
    // The market-data feed (process-wide once start-up set it).
    virtual IDataFeed& Feed() = 0;
    // Whether the broker takes multi-leg orders on the symbol.
    virtual bool CanTradeMultileg(const std::string& symbol) = 0;
    // After the feed is signed in: the services that need it.
    virtual void AfterSignIn() = 0;

    virtual std::unique_ptr<CMainFrame> CreateMainFrame(CKVChartApp& app) = 0;
    // The group/sector directory and symbol list requests, announced to
    // the main window when they arrive.
    virtual void RequestReferenceData() = 0;

    // Exit steps, in this order.
    virtual void SaveLineDefaults() = 0;
    // Stops the live option valuation, waiting at most timeoutMs for its
    // worker, and lets the background downloads end.
    virtual void StopBackgroundWork(unsigned timeoutMs) = 0;
    virtual void Logout() = 0;
    // After the logout: the data service's exchanges end before the libraries they use go.
    virtual void StopDataService() {}

    // Commands.
    virtual void OpenAddress(const std::string& address) = 0;
    // The version the About box shows.
    virtual std::string ProgramVersion() = 0;
    // `lastAllConnected`: when the feed last had every stream connected (0: never).
    virtual void ShowConnectionStatus(std::function<std::int32_t()> lastAllConnected) = 0;
    // The "Global Settings" dialog; true when the user accepted.
    virtual bool EditPreferences(FramePreferences& preferences) = 0;
};

// The running program's services.
std::unique_ptr<IAppServices> MakeProgramServices();

class IChartShell;
// What the charts' and the views' menus open through the main frame, as the running program has it.
std::unique_ptr<IChartShell> MakeProgramChartShell(CMainFrame& frame);
