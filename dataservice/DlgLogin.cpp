/*
 * Runs the modal login from construction to its result code. Login fills in missing credentials
 * and returns what DoModal gives; OnInitDialog prepares the controls and may submit at once
 * through OnOK. OnOK hands the client a request that shares its response and the cancel event with
 * the dialog, and the completion posts WM_LOGIN_RESULT, which WindowProc passes to OnLoginResult
 * on the UI thread. That either ends the dialog or returns it to input through ReadyForInput. The
 * enabled state of "Log In" doubles as the flag for whether a submission may start.
 */
#include "dataservice/DlgLogin.h"

#include "dataservice/DataServiceClient.h"
#include "platform/paint/Fonts.h"
#include "platform/system/Event.h"
#include "ui/theme/DrawUtils.h"

#include <mutex>
#include <utility>

namespace dlglogin_detail
{
constexpr COLORREF kEditBackground = RGB(204, 204, 204);
constexpr COLORREF kLogInFace = RGB(119, 153, 63);
constexpr COLORREF kDarkFace = RGB(51, 51, 51);
constexpr COLORREF kUpdateFace = RGB(153, 38, 38);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kCornerEllipse = 13;
constexpr WPARAM kLoginDone = 1;
constexpr int kLiveIndex = 0;

lockorder::OrderedLock& ReleaseNotesLock()
{
    // A function-local static is constructed on first use, so the lock exists however early in
    // start-up the command is installed.
    static lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the release-notes command"};
    return lock;
}
// Read and written only under ReleaseNotesLock.
std::function<void()> g_releaseNotes;

bool CtrlHeld()
{
    // GetKeyState sets the high bit while the key is down, which makes the returned short
    // negative.
    return GetKeyState(VK_CONTROL) < 0;
}
} // namespace dlglogin_detail

void SetLoginReleaseNotesCommand(std::function<void()> command)
{
    std::lock_guard guard(dlglogin_detail::ReleaseNotesLock());
    dlglogin_detail::g_releaseNotes = std::move(command);
}

int DataServiceClient::Login(bool showReleaseNotes, bool automaticLogin, std::string userName,
                             std::string password)
{
    bool saved = false;
    // One missing half is enough to consult the saved pair: a user name given without a password
    // still goes through the lookup.
    if (userName.empty() || password.empty())
        LoadSavedCredentials(userName, password, saved);
    CDlgLogin dialog(*this, showReleaseNotes, automaticLogin, std::move(userName), std::move(password),
                     saved);
    return dialog.DoModal();
}

CDlgLogin::CDlgLogin(DataServiceClient& client, bool showReleaseNotes, bool automaticLogin,
                     std::string userName, std::string password, bool savedCredentials)
    : CMXThemedDialog(IDD_LOGIN), m_client(client), m_showReleaseNotes(showReleaseNotes),
      m_automaticLogin(automaticLogin), m_initialUserName(std::move(userName)),
      m_initialPassword(std::move(password)), m_savedCredentials(savedCredentials),
      m_editBrush(dlglogin_detail::kEditBackground),
      // Manual reset: once cancelled, every later look at it must still see it.
      m_cancelEvent(std::make_shared<CEvent>(false, true))
{
}

CDlgLogin::~CDlgLogin() = default;

void CDlgLogin::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_logIn);
    DDX_Control(dx, IDC_LOGIN_RELEASE_NOTES, m_releaseNotes);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDD_LOGIN_UPDATE_NOW, m_updateNow);
    DDX_Control(dx, IDC_LOGIN_ENVIRONMENT, m_environment);
}

BOOL CDlgLogin::OnInitDialog()
{
    using namespace dlglogin_detail;
    CMXThemedDialog::OnInitDialog();
    SetDlgItemText(IDC_LOGIN_USERNAME, m_initialUserName.c_str());
    SetDlgItemText(IDC_LOGIN_PASSWORD, m_initialPassword.c_str());
    SetDlgItemText(IDC_LOGIN_VERSION, m_client.GetProgramVersion().c_str());
    LoadPngIntoImage(m_background, IDB_LOGIN_BACKGROUND);
    // Sampled once for the "Support Mode" notice and IsCtrlHeldAtOpen; OnOK samples Ctrl again for
    // each submission.
    m_ctrlAtOpen = CtrlHeld();

    m_logIn.SetFaceColor(kLogInFace);
    m_logIn.SetTextColor(kWhite);
    for (CMXButton* button : {&m_releaseNotes, &m_cancel})
    {
        button->SetFaceColor(kDarkFace);
        button->SetTextColor(kWhite);
    }
    m_updateNow.SetFaceColor(kUpdateFace);
    m_updateNow.SetTextColor(kWhite);
    m_releaseNotes.ShowWindow(m_showReleaseNotes ? SW_SHOW : SW_HIDE);
    m_updateNow.ShowWindow(SW_HIDE);
    SetStatusText("Connecting to server...");

    // The size constants are for scale 1: at a scale of 1.5 the window becomes 900 by 600.
    // SWP_NOMOVE makes the two zero coordinates meaningless.
    const double scale = GetDpiScale();
    SetWindowPos(nullptr, 0, 0, static_cast<int>(kWidth * scale), static_cast<int>(kHeight * scale),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_ctrlAtOpen)
        SetDlgItemText(IDC_LOGIN_NOTICE, "Support Mode");

    for (int id : {IDC_LOGIN_USERNAME, IDC_LOGIN_PASSWORD})
        if (CWnd* field = GetDlgItem(id))
            field->EnableWindow(TRUE);
    // "Live" goes in first so that it matches kLiveIndex, which OnLoginResult compares with the
    // selection when it stores the credentials.
    m_environment.ResetContent();
    m_environment.AddString("Live");
    m_environment.AddString("Simulation");
    // The choice is hidden: every run uses the live environment.
    m_environment.SetCurSel(kLiveIndex);
    SetStatusText("");
    ReadyForInput();
    // Must follow ReadyForInput, which enables "Log In": OnOK returns without sending anything
    // while that button is disabled.
    if (m_automaticLogin && !m_initialUserName.empty() && !m_initialPassword.empty())
        OnOK();
    return FALSE; // the focus is set
}

// Puts the dialog back into a state where OnOK accepts a submission. Focus goes to the first empty
// field, user name before password, and to "Log In" when both are filled.
void CDlgLogin::ReadyForInput()
{
    m_logIn.EnableWindow(TRUE);
    m_logIn.Invalidate();
    m_cancel.Invalidate();
    std::string text;
    CWnd* focus = &m_logIn;
    // GetDlgItemText returns the number of characters copied, so 0 means an empty field.
    if (GetDlgItemText(IDC_LOGIN_USERNAME, text) == 0)
        focus = GetDlgItem(IDC_LOGIN_USERNAME);
    else if (GetDlgItemText(IDC_LOGIN_PASSWORD, text) == 0)
        focus = GetDlgItem(IDC_LOGIN_PASSWORD);
    GotoDlgCtrl(focus);
}

void CDlgLogin::OnOK()
{
    // Enter reaches here even while "Log In" is disabled: a call runs, or the service refused.
    if (!m_logIn.IsWindowEnabled())
        return;
    // Disabled before anything else happens, so a second Enter is turned away at the top;
    // ReadyForInput undoes it when a field is empty or the attempt fails.
    m_logIn.EnableWindow(FALSE);
    // Taken now, applied once this submission logs in: a failed attempt with Ctrl held must not
    // keep the default page from the next one.
    m_skipDefaultPage = m_automaticLogin || dlglogin_detail::CtrlHeld();
    std::string userName;
    std::string password;
    GetDlgItemText(IDC_LOGIN_USERNAME, userName);
    GetDlgItemText(IDC_LOGIN_PASSWORD, password);
    if (userName.empty() || password.empty())
    {
        ReadyForInput();
        return;
    }
    // Each attempt gets a new request and response, so nothing from a failed attempt carries over.
    // The cancel event is the exception: one event serves the dialog's whole life.
    m_response = std::make_shared<CLoginResponse>();
    m_request = std::make_shared<CLoginRequest>();
    m_request->response = m_response;
    m_request->cancel = m_cancelEvent;
    m_request->userName = std::move(userName);
    m_request->password = std::move(password);
    // The completion captures the window handle by value, not the dialog, so the worker never
    // touches a CDlgLogin member.
    HWND window = GetSafeHwnd();
    // Runs on the worker: only a post, which is dropped once the dialog is gone.
    m_request->completion = [window]
    { ::PostMessage(window, WM_LOGIN_RESULT, dlglogin_detail::kLoginDone, 0); };
    m_client.RequestLogin(m_request);
}

void CDlgLogin::OnLoginResult()
{
    // Without a submission there is no result to read, so a stray message is ignored.
    if (!m_request || !m_response)
        return;
    const CLoginResponse& response = *m_response;
    if (response.errorCode == 0)
    {
        const bool live = m_environment.GetCurSel() == dlglogin_detail::kLiveIndex;
        // Stores the pair that was sent, taken from the request and not from the edit fields,
        // which the user can change while the call runs.
        m_client.StoreCredentials(m_request->userName, m_request->password, live);
        if (m_skipDefaultPage)
            m_client.SetOpenDefaultPage(false);
        EndDialog(IDOK);
        return;
    }
    // Every failure, the service's own refusal included (a mistyped password),
    // shows its message and lets the user try again.
    SetStatusText(response.errorCode < 0 ? response.responseText : response.errorMessage);
    ReadyForInput();
}

void CDlgLogin::OnCancel()
{
    SetStatusText("Please wait while the application shuts down...");
    // Signalled before the dialog ends, so a call still running sees the cancellation through the
    // event it shares.
    m_cancelEvent->SetEvent();
    EndDialog(IDCANCEL);
}

void CDlgLogin::SetStatusText(const std::string& text)
{
    SetDlgItemText(IDC_LOGIN_STATUS, text.c_str());
    CWnd* status = GetDlgItem(IDC_LOGIN_STATUS);
    if (status == nullptr)
        return;
    // The text stands on the background picture: the dialog repaints under it.
    CRect rect;
    // GetWindowRect gives screen coordinates, while RedrawWindow expects the dialog's client
    // coordinates.
    status->GetWindowRect(&rect);
    ScreenToClient(&rect);
    // RDW_UPDATENOW paints before the call returns, so the shutdown text set in OnCancel appears
    // even though the dialog ends right after it.
    RedrawWindow(&rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

std::string CDlgLogin::GetStatusText() const
{
    std::string text;
    GetDlgItemText(IDC_LOGIN_STATUS, text);
    return text;
}

LRESULT CDlgLogin::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LOGIN_RESULT)
    {
        // The message is consumed whatever its wParam, but only kLoginDone is acted on.
        if (wParam == dlglogin_detail::kLoginDone)
            OnLoginResult();
        return 0;
    }
    return CMXThemedDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgLogin::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
    {
        switch (LOWORD(wParam))
        {
        case IDC_LOGIN_RELEASE_NOTES:
        {
            // The command is copied under the lock and run after its release, so it may take other
            // locks, or install a new command, without deadlocking.
            std::function<void()> command;
            {
                std::lock_guard guard(dlglogin_detail::ReleaseNotesLock());
                command = dlglogin_detail::g_releaseNotes;
            }
            if (command)
                command();
            return TRUE;
        }
        case IDD_LOGIN_UPDATE_NOW:
            // This code travels through DoModal to the caller of Login, which tells it apart from
            // IDOK and IDCANCEL.
            EndDialog(IDD_LOGIN_UPDATE_NOW);
            return TRUE;
        default:
            break;
        }
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}

// Reporting the caption for every point lets Windows do the dragging. Child controls answer their
// own hit tests, so buttons and fields still take clicks.
LRESULT CDlgLogin::OnNcHitTest(CPoint)
{
    return HTCAPTION;
}

void CDlgLogin::OnSize(UINT type, int cx, int cy)
{
    CMXThemedDialog::OnSize(type, cx, cy);
    CRgn region;
    // A region leaves out its right and bottom edges, hence the added 1: a client width of 600
    // needs 601 to keep its last column. Runs on each size change, including the one OnInitDialog
    // causes.
    if (region.CreateRoundRectRgn(0, 0, cx + 1, cy + 1, dlglogin_detail::kCornerEllipse,
                                  dlglogin_detail::kCornerEllipse))
        SetWindowRgn(&region, TRUE);
}

BOOL CDlgLogin::OnEraseBkgnd(CDC* dc)
{
    // Without a loaded picture the themed background is used instead.
    if (m_background.IsNull())
        return CMXThemedDialog::OnEraseBkgnd(dc);
    CRect client;
    GetClientRect(&client);
    m_background.Draw(dc, client);
    return TRUE;
}

CBrush* CDlgLogin::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // Only edit fields get the grey look; other controls keep the theme's colours.
    if (ctlColor != CTLCOLOR_EDIT)
        return CMXThemedDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(dlglogin_detail::kEditBackground);
    // The brush is a member because Windows goes on using it after this handler returns.
    return &m_editBrush;
}
