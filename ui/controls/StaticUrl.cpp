/*
 * Draws a static control as a link and turns mouse messages into hover state and a click action.
 * WindowProc handles painting, hit testing and the mouse, leaving the rest to CStatic. The
 * m_hovered flag ties these together: moving and leaving set and clear it, and each change
 * repaints at once, where Paint reads it to choose the text colour.
 */
#include "ui/controls/StaticUrl.h"

#include "platform/paint/Gdi.h"
#include "platform/system/Shell.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

bool CMXStaticUrl::OpenUrlNow()
{
    // OpenUrl refuses every address that is not http or https with a host.
    return !m_url.empty() && OpenUrl(m_url);
}

void CMXStaticUrl::RepaintNow()
{
    // UpdateWindow makes the invalidated area paint before the call returns, so the colour follows
    // the mouse without waiting for the message queue to run empty.
    Invalidate(TRUE);
    UpdateWindow();
}

void CMXStaticUrl::Paint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CWnd* parent = GetParent();
    // The text is drawn transparent: the parent's background goes under it first.
    CBrush* brush = nullptr;
    if (parent != nullptr)
        brush = reinterpret_cast<CBrush*>(parent->SendMessage(
            WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(GetSafeHwnd())));
    if (brush != nullptr && brush->GetSafeHandle() != nullptr)
        dc.FillRect(&client, brush);
    // The font is the parent's, not one set on this control. If the parent reports none, the text
    // is drawn in the device context's default font.
    CFont* font = parent != nullptr ? reinterpret_cast<CFont*>(parent->SendMessage(WM_GETFONT)) : nullptr;
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    const CMXColorScheme& scheme = GetColorScheme();
    dc.SetTextColor(m_hovered ? scheme.linkHovered : scheme.link);
    dc.SetBkMode(TRANSPARENT);
    std::string text;
    GetWindowText(text);
    dc.DrawText(text, &client, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (old != nullptr)
        dc.SelectObject(old);
}

LRESULT CMXStaticUrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_NCHITTEST:
        // A link takes the mouse whether or not its template asked for notifications.
        return HTCLIENT;
    case WM_MOUSEMOVE:
        // A leave request is good for one WM_MOUSELEAVE, so it is made on the first move after
        // each entry. Later moves find the flag set and neither ask again nor repaint; the leave
        // message clears the flag, which arms the next entry.
        if (!m_hovered)
        {
            m_hovered = true;
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = GetSafeHwnd();
            TrackMouseEvent(&track);
            RepaintNow();
        }
        return 0;
    case WM_MOUSELEAVE:
        m_hovered = false;
        RepaintNow();
        return 0;
    case WM_LBUTTONUP:
        OpenUrlNow();
        return 0;
    default:
        return CStatic::WindowProc(message, wParam, lParam);
    }
}
