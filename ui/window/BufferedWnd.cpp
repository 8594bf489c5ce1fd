/*
 * Keeps one process-wide bitmap and paints windows through it. Size messages and subclassing
 * enlarge the bitmap; a paint draws into it through a memory DC and copies the client rectangle to
 * the screen. If no bitmap or memory DC can be had, the same drawing function runs directly on the
 * paint DC, so the window still appears.
 */
#include "ui/window/BufferedWnd.h"

#include "platform/paint/Gdi.h"
#include "platform/window/WndDc.h"

#include <algorithm>

namespace
{
// PRF_CLIENT of WM_PRINT and WM_PRINTCLIENT.
constexpr LPARAM kPrintClient = 0x4;

// `size` counts only while `exists` is true; a failed creation leaves `exists` false.
struct SharedBackBuffer
{
    CBitmap bitmap;
    CSize size;
    bool exists = false;
};

SharedBackBuffer& Shared()
{
    static SharedBackBuffer buffer;
    return buffer;
}

// Runs `draw` on `dc` between SaveDC and RestoreDC.
void DrawSaved(CDC* dc, const std::function<void(CDC*)>& draw)
{
    const int saved = dc->SaveDC();
    draw(dc);
    dc->RestoreDC(saved);
}
} // namespace

CBitmap* GetSharedBackBuffer()
{
    return Shared().exists ? &Shared().bitmap : nullptr;
}

CSize GetSharedBackBufferSize()
{
    return Shared().exists ? Shared().size : CSize(0, 0);
}

void GrowSharedBackBuffer(CWnd* wnd, int width, int height)
{
    SharedBackBuffer& shared = Shared();
    if (shared.exists && shared.size.cx >= width && shared.size.cy >= height)
        return;
    if (shared.exists)
    {
        // Keeping the larger of each dimension stops two windows from shrinking each other's
        // buffer: 800 x 300 followed by a request for 400 x 600 gives 800 x 600.
        width = std::max<int>(width, shared.size.cx);
        height = std::max<int>(height, shared.size.cy);
        shared.bitmap.DeleteObject();
        shared.exists = false;
    }
    // A window can be sized to zero, but the bitmap needs at least one pixel each way.
    width = std::max(width, 1);
    height = std::max(height, 1);
    BOOL created = FALSE;
    if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
    {
        // A DC of the window gives the bitmap the screen's colour format; a fresh memory DC would
        // give a monochrome one.
        CClientDC screen(wnd);
        created = shared.bitmap.CreateCompatibleBitmap(&screen, width, height);
    }
    else
    {
        created = shared.bitmap.CreateCompatibleBitmap(nullptr, width, height);
    }
    if (created)
    {
        shared.size = CSize(width, height);
        shared.exists = true;
    }
}

void PaintThroughBuffer(CDC* paintDc, CBitmap* buffer, CSize client, const std::function<void(CDC*)>& draw)
{
    if (buffer == nullptr)
    {
        DrawSaved(paintDc, draw);
        return;
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(paintDc))
    {
        DrawSaved(paintDc, draw);
        return;
    }
    CBitmap* old = memory.SelectObject(buffer);
    DrawSaved(&memory, draw);
    paintDc->BitBlt(0, 0, client.cx, client.cy, &memory, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before that DC goes, since it can be selected into just
    // one DC at a time and the next paint needs it.
    memory.SelectObject(old);
    memory.DeleteDC();
}

LRESULT PrintClientThrough(CDC* dc, LPARAM flags, const std::function<void(CDC*)>& draw)
{
    if (dc != nullptr && (flags & kPrintClient) != 0)
        DrawSaved(dc, draw);
    return 1;
}

LRESULT CBufferedWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PRINTCLIENT)
        return PrintClientThrough(reinterpret_cast<CDC*>(wParam), lParam, [this](CDC* dc) { DrawPane(dc); });
    return CWnd::WindowProc(message, wParam, lParam);
}

void CBufferedWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    PaintThroughBuffer(&dc, GetSharedBackBuffer(), client.Size(), [this](CDC* target) { DrawPane(target); });
}

void CBufferedWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    GrowSharedBackBuffer(this, cx, cy);
}

BOOL CBufferedWnd::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CBufferedWnd::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    CRect client;
    GetClientRect(&client);
    if (!client.IsRectEmpty())
        GrowSharedBackBuffer(this, client.Width(), client.Height());
}
