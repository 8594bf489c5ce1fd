#pragma once
// Double-buffered painting for every owner-drawn window of the program.
//
// All buffered windows share one back-buffer bitmap for the whole process: a
// window draws its whole client area into it and copies the result to the
// screen in one block transfer, so windows repaint without flicker and memory
// does not grow with the number of windows. The bitmap only grows: each
// dimension becomes the largest client size any buffered window was sized to.
// It is never shrunk and lives until the process ends. Paints run one after
// the other on the UI thread, so the bitmap serves one paint at a time.
//
// A subclass supplies DrawPane, which must paint every pixel of the client
// area: the bitmap still holds whatever the previous window drew.

#include "platform/window/Wnd.h"

#include <functional>

class CBitmap;
class CDC;

// The shared bitmap, or null before any buffered window was sized.
CBitmap* GetSharedBackBuffer();
CSize GetSharedBackBufferSize();
// Makes the shared bitmap at least width x height, compatible with the
// screen device of `wnd`. Nothing when it is large enough already.
void GrowSharedBackBuffer(CWnd* wnd, int width, int height);

// Paints a client area of `client` size onto `paintDc`: through `buffer`
// (drawn into with its origin at the top-left corner, then copied in one
// SRCCOPY transfer), or straight into `paintDc` when there is no buffer yet.
// `draw` gets a DC whose state is restored afterwards.
void PaintThroughBuffer(CDC* paintDc, CBitmap* buffer, CSize client, const std::function<void(CDC*)>& draw);

class CBufferedWnd : public CWnd
{
public:
    CBufferedWnd() = default;

    // Draws the whole client area into `dc`.
    virtual void DrawPane(CDC* dc) = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    // A dialog control taken over with a non-empty client area sizes the buffer too.
    void PreSubclassWindow() override;
};

// WM_PRINTCLIENT of a buffered window: with PRF_CLIENT in `flags`, `draw`
// paints straight into `dc` between saving and restoring its state. Answers 1
// in every case.
LRESULT PrintClientThrough(CDC* dc, LPARAM flags, const std::function<void(CDC*)>& draw);
