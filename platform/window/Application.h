#pragma once
// The application object: one per process, constructed before AfxWinMain.
// Destroying the main window ends the message loop. The toolkit application and the UI thread behind it are
// in UiThread.h.

#include "platform/base/Messages.h"
#include "platform/base/UiThread.h"

class CWnd;

class CWinApp
{
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    // Creates the main window; FALSE ends the program.
    virtual BOOL InitInstance();
    // Runs the message loop until PostQuitMessage; returns ExitInstance().
    virtual int Run();
    // Returns the exit code given to PostQuitMessage.
    virtual int ExitInstance();
    // Commands reach the application last, after the frames and views
    // (see frames/Frame.h); FALSE when it has no handler.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// InitInstance, then Run; the process exit code.
int AfxWinMain();
