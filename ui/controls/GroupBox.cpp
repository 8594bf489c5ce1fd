/*
 * Draws a one-pixel frame with a caption, and cuts the control's window down to just those pixels.
 * Messages that can change the size, font or text lead to UpdateShape, while WM_PAINT leads to
 * Paint; both take the geometry from Measure with the same font, so the drawn frame and the window
 * region match. The etched line simply fills its client and non-client areas with the scheme's
 * line colour.
 */
#include "ui/controls/GroupBox.h"

#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"

#include <string>

LRESULT CMXGroupBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_CREATE:
    case WM_SIZE:
    case WM_SETFONT:
    case WM_SETTEXT:
    {
        // The handle is read before the base call because that call may end the window and this
        // object with it. The map lookup afterwards compares pointers only, so no member is
        // touched unless the object is still attached.
        const HWND handle = GetSafeHwnd();
        const LRESULT result = CButton::WindowProc(message, wParam, lParam);
        if (CWnd::FromHandlePermanent(handle) == this)
            UpdateShape();
        return result;
    }
    default:
        return CButton::WindowProc(message, wParam, lParam);
    }
}

void CMXGroupBox::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    UpdateShape();
}

void CMXGroupBox::PostNcDestroy()
{
    delete this;
}

// The font must already be selected into `dc`. With a text height of 16, an average character
// width of 6 and a text 40 wide, the frame starts at 8 and the caption is (6, 0, 46, 16). An empty
// text leaves a caption of zero width, which UpdateShape skips as an empty rectangle.
void CMXGroupBox::Measure(CDC* dc, CRect* caption, int* frameTop)
{
    TEXTMETRIC metrics;
    dc->GetTextMetrics(&metrics);
    *frameTop = metrics.tmHeight / 2;
    std::string text;
    GetWindowText(text);
    *caption = CRect(metrics.tmAveCharWidth, 0, metrics.tmAveCharWidth, metrics.tmHeight);
    if (!text.empty())
    {
        CRect measured(0, 0, 0, 0);
        dc->DrawText(text, &measured, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
        caption->right = caption->left + measured.Width();
        caption->bottom = std::max(caption->bottom, measured.Height());
    }
}

void CMXGroupBox::UpdateShape()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    CClientDC dc(this);
    const int saved = dc.SaveDC();
    SelectFontIfAny(&dc, WindowFontOrUi(this));
    CRect caption;
    int frameTop = 0;
    Measure(&dc, &caption, &frameTop);
    dc.RestoreDC(saved);
    CRgn shape;
    shape.CreateRectRgn(client.left, frameTop, client.right, client.bottom);
    CRgn inside;
    // Taking the inside, one pixel smaller on each side, from the outer rectangle leaves a ring
    // one pixel thick, the same pixels that Paint's rectangle covers.
    inside.CreateRectRgn(client.left + 1, frameTop + 1, client.right - 1, client.bottom - 1);
    shape.CombineRgn(&shape, &inside, RGN_DIFF);
    if (!caption.IsRectEmpty())
    {
        CRgn captionRegion;
        captionRegion.CreateRectRgnIndirect(&caption);
        shape.CombineRgn(&shape, &captionRegion, RGN_OR);
    }
    SetWindowRgn(&shape, TRUE);
}

void CMXGroupBox::Paint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    SelectFontIfAny(&dc, WindowFontOrUi(this));
    CRect caption;
    int frameTop = 0;
    Measure(&dc, &caption, &frameTop);
    CPen pen(PS_SOLID, 1, GetColorScheme().line);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(client.left, frameTop, client.right, client.bottom);
    dc.SelectObject(oldPen);
    std::string text;
    GetWindowText(text);
    if (text.empty())
        return;
    // The parent may set the text colours on `dc` here, so the background mode is set only after
    // this call.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    // Opaque, so the caption cuts the frame line.
    dc.SetBkMode(OPAQUE);
    CRect textRect(caption.left, 0, client.right, caption.bottom);
    dc.DrawText(text, &textRect, DT_LEFT | DT_TOP | DT_SINGLELINE);
}

LRESULT CMXEtched::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCPAINT:
    {
        // A window DC has its origin at the window's corner, so only the size of the screen
        // rectangle is used.
        CWindowDC dc(this);
        CRect window;
        GetWindowRect(&window);
        dc.FillSolidRect(0, 0, window.Width(), window.Height(), GetColorScheme().line);
        return 0;
    }
    case WM_PAINT:
    {
        // Here the line has no frame of its own: the client area is the whole window.
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, GetColorScheme().line);
        return 0;
    }
    case WM_ERASEBKGND:
        return TRUE;
    default:
        return CStatic::WindowProc(message, wParam, lParam);
    }
}

void CMXEtched::PostNcDestroy()
{
    if (m_autoDelete)
        delete this;
}
