/*
 * Routes a frame window's painting, printing and sizing to the shared back-buffer helpers, with
 * DrawFrame as the drawing step. Sizing grows the buffer before later paints draw through it.
 */
#include "ui/window/BufferedFrameWnd.h"

#include "platform/paint/Gdi.h"
#include "platform/window/WndDc.h"

LRESULT CBufferedFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PRINTCLIENT)
        return PrintClientThrough(reinterpret_cast<CDC*>(wParam), lParam, [this](CDC* dc) { DrawFrame(dc); });
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CBufferedFrameWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    PaintThroughBuffer(&dc, GetSharedBackBuffer(), client.Size(), [this](CDC* target) { DrawFrame(target); });
}

void CBufferedFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CFrameWnd::OnSize(type, cx, cy);
    GrowSharedBackBuffer(this, cx, cy);
}

// Claims the background as erased, because the buffer copy covers the client area and a separate
// erase would flicker.
BOOL CBufferedFrameWnd::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CBufferedFrameWnd::PreSubclassWindow()
{
    CFrameWnd::PreSubclassWindow();
    CRect client;
    GetClientRect(&client);
    if (!client.IsRectEmpty())
        GrowSharedBackBuffer(this, client.Width(), client.Height());
}
