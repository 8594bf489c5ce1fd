/*
 * Replaces the painting of the system spin control and passes its other messages on to the base
 * class. WindowProc answers WM_PAINT itself, so the base never draws its own face. OnPaint fills
 * the whole client with the line colour and then covers two inset halves, so the uncovered pixels
 * become the frame and the divider.
 */
#include "ui/controls/SpinButtonCtrl.h"

#include "core/util/PrivateFonts.h"
#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"

LRESULT CMXSpinButtonCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
    {
        OnPaint();
        return 0;
    }
    return CSpinButtonCtrl::WindowProc(message, wParam, lParam);
}

void CMXSpinButtonCtrl::PostNcDestroy()
{
    // With the flag set the object must have been allocated with new and must not be touched after
    // its window is destroyed.
    if (m_autoDelete)
        delete this;
}

void CMXSpinButtonCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetColorScheme().line);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    dc.SetBkMode(TRANSPARENT);
    CBrush* brush = nullptr;
    // The text colours are set before this message goes out, so a parent that changes them while
    // answering has the last word.
    if (CWnd* parent = GetParent())
        brush = reinterpret_cast<CBrush*>(parent->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(&dc),
                                                              reinterpret_cast<LPARAM>(GetSafeHwnd())));
    CFont* glyphs = &GetPrivateFonts().toolGlyphs;
    const int saved = dc.SaveDC();
    SelectFontIfAny(&dc, glyphs->GetSafeHandle() != nullptr ? glyphs : nullptr);
    // An odd height gives its spare pixel to the lower half: 21 pixels split into 0 to 10 and 10
    // to 21. Insetting by one leaves 1 to 9 and 11 to 20, hence a divider two pixels thick.
    const int half = client.Height() / 2;
    CRect upper(client.left, client.top, client.right, client.top + half);
    CRect lower(client.left, client.top + half, client.right, client.bottom);
    const char* glyphsOf[2] = {"Q", "R"};
    CRect* halves[2] = {&upper, &lower};
    for (int i = 0; i < 2; ++i)
    {
        CRect& part = *halves[i];
        part.DeflateRect(1, 1);
        if (brush != nullptr && brush->GetSafeHandle() != nullptr)
            dc.FillRect(&part, brush);
        dc.DrawText(glyphsOf[i], &part, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    dc.RestoreDC(saved);
}
