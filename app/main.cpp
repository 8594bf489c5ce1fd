// Starts the application: one caption-less main window on a plain background.
// Closing it ends the program with exit code 0.

#include "options/pricing/IVTracker.h"
#include "platform/window/Application.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"

#include <algorithm>

namespace
{
constexpr COLORREF kBackground = RGB(32, 36, 44);

class CMainWindow : public CWnd
{
protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; } // OnPaint covers everything
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, kBackground);
    }
    void PostNcDestroy() override { delete this; }
};

class CKvChartApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        CRect work(0, 0, 1024, 768);
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        const int width = std::min(1024, work.Width());
        const int height = std::min(768, work.Height());
        const CPoint origin(work.left + (work.Width() - width) / 2, work.top + (work.Height() - height) / 2);
        auto* frame = new CMainWindow;
        if (!frame->CreateEx(WS_EX_APPWINDOW, nullptr, "KVChart", WS_POPUP | WS_CLIPCHILDREN,
                             CRect(origin, CSize(width, height)), nullptr, 0))
            return FALSE; // a window that got as far as WM_CREATE has deleted itself
        m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
        return TRUE;
    }

    int ExitInstance() override
    {
        // The valuation worker may be in the middle of a solve; it gets 10 s to
        // end before the rest of the program shuts down under it.
        StopOptionValueWorker(10000);
        return CWinApp::ExitInstance();
    }
};
} // namespace

int main()
{
    CKvChartApp app;
    return AfxWinMain();
}
