#pragma once
// Device contexts of a window. CPaintDC belongs in OnPaint: it paints the
// window's update region (erasing it first when asked) and nothing else.
// CClientDC and CWindowDC draw on the window at any time on the UI thread;
// what they draw shows once the DC is gone. A window DC covers the whole
// window (origin at its top-left) with the client area excluded from clipping,
// for painting the non-client area.

#include "platform/paint/Dc.h"

class CWnd;

struct PAINTSTRUCT
{
    BOOL fErase = FALSE; // TRUE when WM_ERASEBKGND left the background unerased
    CRect rcPaint;       // bounds of the region being painted
};

class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

protected:
    CWnd* m_pWnd;
};

class CClientDC : public CDC
{
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    CClientDC(CWnd* wnd, bool wholeWindow);
    friend CWnd* WindowFromDC(const CDC* dc);

    CWnd* m_pWnd;
    HWND m_hWnd;
    bool m_wholeWindow = false;
};

class CWindowDC : public CClientDC
{
public:
    explicit CWindowDC(CWnd* wnd) : CClientDC(wnd, true) {}
};

// The window a client or window DC draws on; null for any other DC, and once that window
// is gone.
CWnd* WindowFromDC(const CDC* dc);
