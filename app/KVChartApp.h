#pragma once
// The application object: one running instance per user, the start-up
// sequence (folders, fonts, printer setup, the visual manager, the login, the
// broker sign-in, the main frame with its placement, the default page, the
// reference data) and the shut-down that saves what must survive and stops
// the background work. It answers the application commands (help, release
// notes, about, connection status) and holds the folders the program reads.
//
// UI thread only, apart from OnFeedStatus.

#include "app/AppServices.h"
#include "app/AppSupport.h"
#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"
#include "platform/window/Application.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CSingleInstance;

// Application commands.
inline constexpr UINT ID_HELP_FINDER = 57670;
inline constexpr UINT ID_RELEASE_NOTES = 34605;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_CONNECTION_STATUS = 34557;

// Posted to the main window by the feed's status callback when the feed
// reports a fatal condition: wParam 0, lParam the reason.
inline constexpr UINT WM_SESSION_ENDED = 0x806A;
inline constexpr LPARAM kSessionEndedNetwork = 0;
inline constexpr LPARAM kSessionEndedStatusText = 5;
// The message shown when the feed refuses a new quote subscription without a text of its own.
inline constexpr const char* kDataLimitText =
    "You have exceeded your data limit.\nNew symbols will not be "
    "displayed.\nTo add more symbols, you will need to remove others.";

class CKVChartApp : public CWinApp
{
public:
    explicit CKVChartApp(std::unique_ptr<IAppServices> services);
    ~CKVChartApp() override;

    // Single instance, command line, then StartUp. FALSE ends the process.
    BOOL InitInstance() override;
    // Everything after the single-instance and command-line handling; TRUE
    // once the main frame is up.
    BOOL StartUp();
    int ExitInstance() override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

    // The command line after the program name. "/Regserver" and
    // "/Unregserver" end the program at once: nothing is registered here.
    void SetCommandLine(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }

    void InitUserFolders();
    void LoadPrinterSettings();

    // The feed's status callback, on any thread: code 2 with "All" stamps the
    // all-connected time; 3 and 9 (fatal) keep the text and post
    // WM_SESSION_ENDED; 4, 10 and 11 show their text through the status
    // command. It touches no window: it only stores and posts.
    void OnFeedStatus(int code, const char* text);
    // The status text shared by the reporting threads and the main frame,
    // under the application lock. Setting a different text with `show` posts
    // the status command to the main window; the same text is not shown twice
    // until the command has shown and emptied it.
    void SetStatusText(const std::string& text, bool show);
    std::string GetStatusText() const;
    std::string TakeStatusText();
    // When the feed last reported every stream connected; 0 never.
    std::int32_t GetLastAllConnectedTime() const { return m_lastAllConnected.load(); }

    // The common open or save dialog for pages (kind 0) and the four kinds of
    // template files (1 chart, 2 quote sheet, 3 account, 4 option-spread
    // filter). `path` proposes a name (empty: the kind's extension alone; a
    // bare name is made safe and proposed in the user folder) and receives
    // the chosen full path. Nonzero when the user chose a file.
    int PromptPageFile(bool save, std::string& path, const char* subFolder, CWnd* owner, int kind);

    const AppFolders& GetFolders() const { return m_folders; }
    const std::string& GetUserFolder() const { return m_folders.user; }
    IAppServices& Services() { return *m_services; }
    CSettingsStore& Settings() { return m_services->Settings(); }
    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    const PrinterSettings& GetPrinterSettings() const { return m_printer; }

    // The status text; a leaf of the program's lock order.
    mutable lockorder::OrderedLock m_appLock{lockorder::RANK_LEAF, 0, "the application's status text"};

private:
    bool IsRegistrationRun() const;
    bool ShowMainFrame();
    void BringMainFrameForward();

    std::unique_ptr<IAppServices> m_services;
    std::unique_ptr<CSingleInstance> m_instance;
    std::vector<std::string> m_arguments;
    AppFolders m_folders;
    PrinterSettings m_printer;
    std::unique_ptr<CMainFrame> m_frame;
    std::atomic<HWND> m_mainWindow{nullptr}; // read by the feed's threads
    bool m_loggedIn = false;
    bool m_lineDefaultsLoaded = false;
    bool m_debugOutputFile = false; // the diagnostics go to the user folder
    std::string m_statusText;
    std::atomic<std::int32_t> m_lastAllConnected{0};
};

// The process's application object.
CKVChartApp* GetKVChartApp();
