/*
 * Takes the program from the single-instance check through login, feed sign-in and the main frame
 * to its exit. m_loggedIn and m_lineDefaultsLoaded record how far start-up got, and ExitInstance
 * saves and stops only what was reached. While running, feed events update m_statusText under
 * m_appLock and reach the main window as posted messages, through the handle in m_mainWindow. That
 * handle is null before the frame is loaded and again at exit, and nothing is posted then.
 */
#include "app/KVChartApp.h"

#include "app/AboutDlg.h"
#include "app/AppSupport.h"
#include "app/MainFrame.h"
#include "app/PageFile.h"
#include "broker/DebugOutput.h"
#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"
#include "core/util/UserFolder.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/CmdUI.h"
#include "platform/system/Settings.h"
#include "platform/system/SingleInstance.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace
{
bool EqualsNoCase(const std::string& a, const char* b)
{
    const std::string other(b);
    // The size test comes first because this form of std::equal reads as many characters from
    // other as a has. The casts keep negative char values away from tolower.
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(),
                                                  [](char x, char y) {
                                                      return std::tolower(static_cast<unsigned char>(x)) ==
                                                             std::tolower(static_cast<unsigned char>(y));
                                                  });
}
} // namespace

CKVChartApp::CKVChartApp(std::unique_ptr<IAppServices> services) : m_services(std::move(services)) {}

CKVChartApp::~CKVChartApp()
{
    // The handle is cleared before the frame is destroyed, so a late feed event finds no window to
    // post to.
    m_mainWindow.store(nullptr);
    m_pMainWnd = nullptr;
    m_frame.reset();
}

CKVChartApp* GetKVChartApp()
{
    return dynamic_cast<CKVChartApp*>(AfxGetApp());
}

bool CKVChartApp::IsRegistrationRun() const
{
    // Class factories and type libraries do not exist on this platform: the
    // switches that would register them end the program without doing anything.
    return std::any_of(m_arguments.begin(), m_arguments.end(),
                       [](const std::string& argument)
                       {
                           // One leading "/" or "-" is removed, and case is ignored: "-regserver"
                           // matches, "--Regserver" does not.
                           if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
                               return false;
                           const std::string name = argument.substr(1);
                           return EqualsNoCase(name, "Regserver") || EqualsNoCase(name, "Unregserver");
                       });
}

BOOL CKVChartApp::InitInstance()
{
    // Tested before the instance name is acquired, so a registration run neither takes the name
    // nor brings a running program forward.
    if (IsRegistrationRun())
        return FALSE;
    m_instance = std::make_unique<CSingleInstance>(m_services->InstanceName());
    if (!m_instance->Acquire())
    {
        // A later start: the running program comes forward (once its main
        // window exists) and this process ends without showing anything.
        m_instance->ActivateRunningInstance();
        return FALSE;
    }
    return StartUp();
}

BOOL CKVChartApp::StartUp()
{
    // With a main window already there a second call changes nothing and reports success.
    if (m_pMainWnd != nullptr)
        return TRUE;
    CSettingsStore& settings = Settings();
    // The folders come first: the debug output file and the setup program are placed in the user
    // folder.
    InitUserFolders();
    // Diagnostics of a session that went wrong: off unless the user's settings turn them on.
    if (settings.GetProfileInt("SETTINGS", "DEBUGOUTPUT", 0) == 1)
        m_debugOutputFile = StartDebugOutputFile(m_folders.user + "/" + DEBUG_OUTPUT_FILE);
    m_services->LoadFonts();
    LoadPrinterSettings();
    m_services->InstallUi();
    // The warning waits until InstallUi has set up the message box that shows it.
    if (settings.IsUnreadable())
        AfxMessageBox("The settings file " + settings.GetPath() +
                          " could not be read.\nThe file is left as it is: settings changed now last until "
                          "the program ends.",
                      MB_OK | MB_ICONEXCLAMATION);

    const bool showNotes = settings.GetProfileInt("SETTINGS", "SHOWNOTES", 0) == 1;
    const int login = m_services->Login(showNotes);
    // Cleared whatever the login returned, so even a cancelled login uses up the request for the
    // notes.
    if (showNotes)
        settings.WriteProfileInt("SETTINGS", "SHOWNOTES", 0);
    if (login == LOGIN_UPDATE_REQUIRED)
    {
        m_services->RunUpdate(m_folders.user + "/WebSetup.exe");
        return FALSE;
    }
    if (login != IDOK)
        return FALSE;
    // From here on ExitInstance stops the background work and logs out, also when the connection
    // or the main frame fails below.
    m_loggedIn = true;

    m_services->AfterLogin();
    // AfterLogin has loaded the drawing-tool defaults, so saving them at exit no longer replaces
    // the user's own.
    m_lineDefaultsLoaded = true;
    IDataFeed& feed = m_services->Feed();
    // Set before Connect so that statuses raised during the sign-in arrive. There is no main
    // window yet, so a fatal one is dropped in OnFeedStatus and Connect's result ends start-up.
    feed.SetStatusCallback([this](int code, const char* text) { OnFeedStatus(code, text); });
    if (feed.Connect() == 0)
        return FALSE;
    feed.ApplyDefaultRates();
    m_services->AfterSignIn();

    if (!ShowMainFrame())
        return FALSE;
    if (m_services->OpenDefaultPageWanted())
        m_frame->OpenDefaultPage();
    // The replies are announced to the main window, so it has to exist by now.
    m_services->RequestReferenceData();
    return TRUE;
}

void CKVChartApp::InitUserFolders()
{
    // The leading :: picks the free function; without it the name would mean this method.
    m_folders = ::InitUserFolders(m_services->ProgramFolder(), m_services->DocumentsFolder(),
                                  m_services->LocalDataFolder());
    SetUserFolder(m_folders.user);
    CopyMissingFactoryDefaults(m_services->ShippedStudyDefaultsFolder(), m_folders.studyDefaults);
}

void CKVChartApp::LoadPrinterSettings()
{
    m_printer.Load(Settings());
}

bool CKVChartApp::ShowMainFrame()
{
    std::unique_ptr<CMainFrame> frame = m_services->CreateMainFrame(*this);
    if (frame == nullptr)
        return false;
    // Set before LoadFrame so that code running during the window's creation can find the main
    // window. On failure it is cleared before the local pointer deletes the frame.
    m_pMainWnd = frame.get();
    if (!frame->LoadFrame(kMainFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE))
    {
        m_pMainWnd = nullptr;
        return false;
    }
    m_frame = std::move(frame);
    m_frame->ModifyStyle(WS_CAPTION, 0);
    // From this point feed statuses are posted to the window.
    m_mainWindow.store(m_frame->GetSafeHwnd());
    // m_instance is made in InitInstance, so it is null when StartUp is called directly.
    if (m_instance != nullptr)
        m_instance->SetActivateHandler([this] { BringMainFrameForward(); });

    WINDOWPLACEMENT placement;
    bool placed = false;
    if (ReadFramePlacement(Settings(), placement))
    {
        PrepareStoredPlacement(placement);
        placed = m_frame->SetWindowPlacement(&placement) != FALSE;
    }
    // Covers a missing record, a damaged one and a placement the window did not accept.
    if (!placed)
        m_frame->ShowWindow(SW_SHOWMAXIMIZED);
    m_frame->UpdateWindow();
    return true;
}

void CKVChartApp::BringMainFrameForward()
{
    if (m_frame == nullptr || m_frame->GetSafeHwnd() == nullptr)
        return;
    if (m_frame->IsIconic())
        m_frame->ShowWindow(SW_RESTORE);
    m_frame->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

int CKVChartApp::ExitInstance()
{
    // Only what start-up got to is saved or stopped: a later start that
    // handed over, or a cancelled login, must not overwrite the drawing-tool
    // defaults of the running program with built-in ones.
    if (m_lineDefaultsLoaded)
        m_services->SaveLineDefaults();
    // A run that ended before LoadPrinterSettings has empty blocks, and Save writes nothing for
    // them.
    m_printer.Save(Settings());
    if (m_loggedIn)
    {
        // The callback goes first, so no feed event calls into this object while the work is
        // stopped. The wait for the worker is at most ten seconds.
        m_services->Feed().SetStatusCallback({});
        m_services->StopBackgroundWork(10000);
    }
    const int exitCode = CWinApp::ExitInstance();
    if (m_loggedIn)
    {
        m_services->Logout();
        m_services->StopDataService();
    }
    m_mainWindow.store(nullptr);
    // Done last, so that the steps above can still write to the debug output.
    if (m_debugOutputFile)
        SetDebugOutputSink(nullptr);
    return exitCode;
}

void CKVChartApp::OnFeedStatus(int code, const char* text)
{
    // Only events with the text "All" touch the time: code 2 sets it to now, other codes set it to
    // 0.
    if (text != nullptr && std::string_view(text) == "All")
        m_lastAllConnected.store(code == 2 ? NowLocal() : 0);
    const HWND main = m_mainWindow.load();
    switch (code)
    {
    case 3:
    case 9:
        // Fatal: before the main frame exists the sign-in itself fails.
        if (main == nullptr)
            return;
        // Stored without an announcement of its own, and before the post, so the text is there
        // when the window handles the session's end. Code 3 points the window to this text, code 9
        // to the network message.
        if (text != nullptr)
            SetStatusText(text, false);
        ::PostMessage(main, WM_SESSION_ENDED, 0, code == 3 ? kSessionEndedStatusText : kSessionEndedNetwork);
        break;
    case 4:
    case 10:
        if (main != nullptr && text != nullptr)
            SetStatusText(text, true);
        break;
    case 11:
        // An event without text still tells the user something, through the default text.
        if (main != nullptr)
            SetStatusText(text != nullptr ? text : kDataLimitText, true);
        break;
    default:
        break;
    }
}

void CKVChartApp::SetStatusText(const std::string& text, bool show)
{
    {
        // The inner block releases the lock before anything is posted. A repeat of the stored text
        // ends here, so the same status twice in a row is announced once; after TakeStatusText has
        // emptied it, it counts as new again.
        std::lock_guard lock(m_appLock);
        if (text == m_statusText)
            return;
        m_statusText = text;
    }
    if (!show)
        return;
    if (const HWND main = m_mainWindow.load())
        ::PostMessage(main, WM_COMMAND, ID_SHOW_STATUS_TEXT, 0);
}

std::string CKVChartApp::GetStatusText() const
{
    std::lock_guard lock(m_appLock);
    return m_statusText;
}

std::string CKVChartApp::TakeStatusText()
{
    std::lock_guard lock(m_appLock);
    std::string text;
    // Reading and emptying happen under one lock, so a text is handed out once and a newer one is
    // not lost between the two.
    text.swap(m_statusText);
    return text;
}

BOOL CKVChartApp::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    const bool ours =
        id == ID_HELP_FINDER || id == ID_RELEASE_NOTES || id == ID_APP_ABOUT || id == ID_CONNECTION_STATUS;
    if (!ours)
        return CWinApp::OnCmdMsg(id, code, extra, handlerInfo);
    // Queries and interface updates end here; only a command that is to run now reaches the
    // switch.
    if (const std::optional<BOOL> answer = AnswerOwnCommandQuery(code, extra, handlerInfo))
        return *answer;
    switch (id)
    {
    case ID_HELP_FINDER:
        m_services->OpenAddress(kHelpAddress);
        break;
    case ID_RELEASE_NOTES:
        m_services->OpenAddress(kReleaseNotesAddress);
        break;
    case ID_APP_ABOUT:
    {
        CAboutDlg about(AfxGetMainWnd());
        // Set before DoModal, because the dialog reads the version in OnInitDialog.
        about.m_version = m_services->ProgramVersion();
        about.DoModal();
        break;
    }
    case ID_CONNECTION_STATUS:
        // Passed as a function, not a value, so the time can be read afresh while the status is
        // shown.
        m_services->ShowConnectionStatus([this] { return GetLastAllConnectedTime(); });
        break;
    default:
        break;
    }
    return TRUE;
}

int CKVChartApp::PromptPageFile(bool save, std::string& path, const char* subFolder, CWnd* owner, int kind)
{
    // The file dialog is the desktop's own: it is shown in the real system
    // colours, and the program's scheme comes back afterwards.
    CMXVisualManager::UseSystemColors();
    const FileDialogStart start = GetFileDialogStart(save, path, m_folders.user, subFolder, kind);
    const std::string filter = FileKindFilter(kind, GetAppTitle());
    // CFileDialog takes TRUE for opening and FALSE for saving. The start and filter strings are
    // locals that must outlive DoModal, since the dialog is given pointers to them.
    CFileDialog dialog(save ? FALSE : TRUE, FileKindExtension(kind), start.name.c_str(),
                       OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                           OFN_OVERWRITEPROMPT,
                       filter.c_str(), owner);
    dialog.m_ofn.lpstrInitialDir = start.folder;
    const int result = dialog.DoModal();
    // After a cancel the caller's path stays as it was and the result is 0.
    if (result == IDOK)
        path = dialog.GetPathName();
    // Restored after either outcome and before the repaint, which would otherwise draw the main
    // window, its frame and its children in the system colours.
    CMXVisualManager::UseSchemeColors();
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->GetSafeHwnd() != nullptr)
        main->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    return result == IDOK ? 1 : 0;
}
