// The frame of dialogs that draw their own caption.

#include "core/util/PrivateFonts.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

namespace
{
struct ChromeGeometry
{
    CRect window; // at (0, 0)
    CRect client; // in window coordinates
};

// Painting and hit testing both measure through this function, which keeps the drawn close button
// and its clickable area in the same place.
ChromeGeometry GeometryOf(CWnd* wnd)
{
    ChromeGeometry g;
    CRect window;
    wnd->GetWindowRect(&window);
    CRect client;
    wnd->GetClientRect(&client);
    wnd->ClientToScreen(&client);
    // The client rectangle moves first, because offsetting the window rectangle sets its left and
    // top to 0 and the shift would be lost.
    client.OffsetRect(-window.left, -window.top);
    window.OffsetRect(-window.left, -window.top);
    g.window = window;
    g.client = client;
    return g;
}

// The close button: the first entry, at the caption band's top right.
CRect CloseButtonRect(const ChromeGeometry& g, const CMXCaptionButtons& buttons, int frameWidth)
{
    const CMXCaptionButton& close = buttons.entries.front();
    const int right = g.window.right - frameWidth;
    return CRect(right - close.width, 0, right, close.height);
}
} // namespace

// Paints back to front: caption band, frame fill, border line, close button, title. Hovering also
// repaints through here, so it can run outside a normal paint.
void CMXVisualManager::DrawDialogChrome(CWnd* wnd, const CMXCaptionButtons& buttons)
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return;
    const CMXColorScheme& scheme = GetScheme();
    const ChromeGeometry g = GeometryOf(wnd);
    const int frame = m_metrics.frameWidth;
    const int width = g.window.Width();
    const int captionBottom = g.client.top;
    CWindowDC dc(wnd); // the client area is excluded
    const int saved = dc.SaveDC();
    const CRect caption(0, 0, width, captionBottom);
    if (scheme.captionTop == scheme.captionBottom)
        dc.FillSolidRect(&caption, scheme.captionTop);
    else
        FillGradientRect(&dc, caption, scheme.captionTop, scheme.captionBottom, false);
    dc.FillSolidRect(0, captionBottom, width, g.window.Height() - captionBottom, scheme.chromeFrame);

    CRgn region;
    // A window without a region returns RGN_ERROR and gets no border line.
    if (wnd->GetWindowRgn(&region) != RGN_ERROR)
    {
        CBrush border(scheme.chromeBorder);
        dc.FrameRgn(&region, &border, 1, 1);
    }

    int titleRight = width - frame;
    if (!buttons.entries.empty())
    {
        const CRect close = CloseButtonRect(g, buttons, frame);
        // Picture 1 is the hovered look and 0 the normal one; hovered is -1 when the mouse is on
        // no button.
        m_renderers[kRendererClose].Draw(&dc, close, buttons.hovered == 0 ? 1 : 0);
        // The title ends one frame width before the button, so a long text gets its ellipsis
        // instead of running under it.
        titleRight = close.left - frame;
    }
    std::string title;
    wnd->GetWindowText(title);
    if (!title.empty())
    {
        CFont* font = &GetPrivateFonts().font10;
        if (font->GetSafeHandle() != nullptr)
            dc.SelectObject(font);
        dc.SetTextColor(scheme.captionText);
        dc.SetBkMode(TRANSPARENT);
        CRect text(frame, 0, titleRight, captionBottom);
        dc.DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    }
    // Takes the shared font out of the DC again along with the text colour and background mode.
    dc.RestoreDC(saved);
}

// Returns the hit-test code for a screen point and, as a side effect, keeps the close button's
// hover state up to date.
LRESULT CMXVisualManager::DialogChromeHitTest(CWnd* wnd, CMXCaptionButtons& buttons, CPoint screenPoint)
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return HTNOWHERE;
    const ChromeGeometry g = GeometryOf(wnd);
    CRect window;
    wnd->GetWindowRect(&window);
    const int x = screenPoint.x - window.left;
    const int y = screenPoint.y - window.top;
    const int f = m_metrics.frameWidth;
    const int h = m_metrics.frameHeight;
    const CRect& c = g.client;
    const bool resizable = (wnd->GetStyle() & WS_THICKFRAME) != 0;
    // Stays the answer for points that no branch claims, such as the side strips of a dialog that
    // cannot be resized.
    LRESULT hit = HTBORDER;
    // The order of the tests sets priority. In a resizable window with frameHeight 4, rows 0 to 3
    // resize even above the close button; the caption and button come next, then the bottom and
    // side bands, and the client area last.
    if (resizable && y < h)
        hit = x < f ? HTTOPLEFT : x < c.right - f ? HTTOP : HTTOPRIGHT;
    else if (y < c.top)
        hit = !buttons.entries.empty() && CloseButtonRect(g, buttons, f).PtInRect(CPoint(x, y)) ? HTCLOSE
                                                                                                : HTCAPTION;
    else if (resizable && y >= c.bottom - h)
        hit = x < f ? HTBOTTOMLEFT : x >= c.right - f ? HTBOTTOMRIGHT : HTBOTTOM;
    else if (resizable && x < f)
        hit = HTLEFT;
    else if (resizable && x >= c.right - f)
        hit = HTRIGHT;
    else if (c.PtInRect(CPoint(x, y)))
        hit = HTCLIENT;

    const bool overClose = hit == HTCLOSE;
    // Repaints only when the mouse enters or leaves the button, not on each hit test.
    if ((buttons.hovered == -1 && overClose) || (buttons.hovered != -1 && !overClose))
    {
        buttons.hovered = overClose ? 0 : -1;
        DrawDialogChrome(wnd, buttons);
    }
    return hit;
}

// Clears the hover state once the mouse has left, when no further hit test would do it; without a
// hovered button nothing is repainted.
void CMXVisualManager::DialogChromeMouseLeave(CWnd* wnd, CMXCaptionButtons& buttons)
{
    if (buttons.hovered == -1)
        return;
    buttons.hovered = -1;
    DrawDialogChrome(wnd, buttons);
}
