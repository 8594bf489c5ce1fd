#pragma once
// The frame-window variant of the double-buffered base (see BufferedWnd.h):
// a frame whose client area DrawFrame paints whole, through the same shared
// back buffer and in one block transfer. The chart view derives from it.

#include "platform/frames/Frame.h"
#include "ui/window/BufferedWnd.h"

class CBufferedFrameWnd : public CFrameWnd
{
public:
    CBufferedFrameWnd() = default;

    // Draws the whole client area into `dc`; every pixel, since the shared
    // bitmap holds whatever the previous window drew.
    virtual void DrawFrame(CDC* dc) = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void PreSubclassWindow() override;
};
