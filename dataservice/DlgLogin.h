#pragma once
// The login to the data service at start-up: user name and password
// (pre-filled from the remembered credentials), the login call in the
// background, and the dialog's end with IDOK once the service accepts the
// user. "Update Now" ends it with IDD_LOGIN_UPDATE_NOW so that start-up runs
// the updater. A popup without caption or border: the whole window drags it.
//
// Outcomes of a submission: accepted (the credentials are remembered and the
// dialog ends), or a failure (service unreachable, an HTTP error status, an
// acceptance that started no session, the service's own refusal such as a
// mistyped password): its message shows and "Log In" is enabled again.
//
// UI thread only. The running call reaches the dialog only by posting
// WM_LOGIN_RESULT; a cancelled call posts nothing.

#include "dataservice/LoginRequest.h"
#include "platform/paint/GdiObjects.h"
#include "platform/paint/Image.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ThemedDialog.h"

#include <functional>
#include <memory>
#include <string>

class CEvent;
class DataServiceClient;

inline constexpr UINT IDD_LOGIN = 130;
inline constexpr int IDD_LOGIN_UPDATE_NOW = 3;
inline constexpr int IDC_LOGIN_USERNAME = 4033;
inline constexpr int IDC_LOGIN_PASSWORD = 4034;
inline constexpr int IDC_LOGIN_STATUS = 4035;
inline constexpr int IDC_LOGIN_VERSION = 4038;
inline constexpr int IDC_LOGIN_NOTICE = 4057;
inline constexpr int IDC_LOGIN_ENVIRONMENT = 2170;
inline constexpr int IDC_LOGIN_RELEASE_NOTES = 2083;
inline constexpr UINT IDB_LOGIN_BACKGROUND = 455;
// Posted by the login call's completion, wparam 1.
inline constexpr UINT WM_LOGIN_RESULT = WM_APP + 3;

// The application's release-notes command, run by "Show Release Notes";
// installed by the application (none: the button does nothing).
void SetLoginReleaseNotesCommand(std::function<void()> command);

class CDlgLogin : public CMXThemedDialog
{
public:
    CDlgLogin(DataServiceClient& client, bool showReleaseNotes, bool automaticLogin, std::string userName,
              std::string password, bool savedCredentials);
    ~CDlgLogin() override;

    BOOL OnInitDialog() override;
    // "Log In": sends the call, unless a field is empty or a call is running.
    void OnOK() override;
    // Ends at once; a running call is cancelled and reports nothing.
    void OnCancel() override;

    std::string GetStatusText() const;
    bool IsCtrlHeldAtOpen() const { return m_ctrlAtOpen; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNcHitTest(CPoint point) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void ReadyForInput();
    void OnLoginResult();
    void SetStatusText(const std::string& text);

    DataServiceClient& m_client;
    bool m_showReleaseNotes;
    bool m_automaticLogin;
    std::string m_initialUserName;
    std::string m_initialPassword;
    bool m_savedCredentials;
    bool m_ctrlAtOpen = false;
    // Ctrl held (or automatic login) at the submission under way: its success opens no default page.
    bool m_skipDefaultPage = false;

    CMXButton m_logIn;
    CMXButton m_releaseNotes;
    CMXButton m_cancel;
    CMXButton m_updateNow;
    CMXComboBox m_environment;
    CImage m_background;
    CBrush m_editBrush;

    std::shared_ptr<CEvent> m_cancelEvent;
    std::shared_ptr<CLoginRequest> m_request;
    std::shared_ptr<CLoginResponse> m_response;
};
