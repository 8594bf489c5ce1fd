#include "platform/window/Application.h"

#include "platform/window/Wnd.h"

#include <QApplication>

namespace app_detail
{
CWinApp* g_app = nullptr;
} // namespace app_detail

CWinApp::CWinApp()
{
    app_detail::g_app = this;
}

CWinApp::~CWinApp()
{
    if (app_detail::g_app == this)
        app_detail::g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    EnsureGuiApplication();
    // A quit asked for earlier still waits behind what was posted before it,
    // which the loop serves first; one already served leaves nothing to run.
    if (!ui_thread_detail::QuitServed())
    {
        ui_thread_detail::SetMainLoopRunning(true);
        QApplication::exec();
        ui_thread_detail::SetMainLoopRunning(false);
    }
    ui_thread_detail::ClearQuitRequest();
    return ExitInstance();
}

BOOL CWinApp::OnCmdMsg(UINT, int, void*, AFX_CMDHANDLERINFO*)
{
    return FALSE;
}

int CWinApp::ExitInstance()
{
    return ui_thread_detail::QuitExitCode();
}

CWinApp* AfxGetApp()
{
    return app_detail::g_app;
}

CWnd* AfxGetMainWnd()
{
    return app_detail::g_app != nullptr ? app_detail::g_app->m_pMainWnd : nullptr;
}

int AfxWinMain()
{
    EnsureGuiApplication();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    if (!app->InitInstance())
    {
        if (app->m_pMainWnd != nullptr)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
