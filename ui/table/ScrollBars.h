#pragma once
// The program's own scroll bars: a horizontal and a vertical bar drawn in the
// non-client area of a host window in the colours of the scheme. Not a
// window: the host embeds one engine and forwards its non-client messages,
// mouse presses, moves, releases, timers and wheel turns to it; the engine
// answers with ordinary WM_HSCROLL/WM_VSCROLL messages to the host, as system
// scroll bars would, and the host hands the resulting position back with
// SetScrollInfo or SetScrollPos.
//
// Host obligations: WM_NCCALCSIZE -> OnNcCalcSize (no default processing),
// WM_NCHITTEST -> OnNcHitTest, WM_NCPAINT -> OnNcPaint only; WM_LBUTTONDOWN
// and WM_LBUTTONDBLCLK -> OnLButtonDown, WM_MOUSEMOVE -> OnMouseMove,
// WM_LBUTTONUP -> OnLButtonUp, each first and stopping when it answers
// non-zero; WM_TIMER -> OnTimer. Mouse coordinates are the host's client
// coordinates; over a bar they lie beyond the client rectangle.
//
// UI thread only.

#include "platform/base/ControlMessages.h"

class CDC;
class CWnd;
struct NCCALCSIZE_PARAMS;

class CMXScrollBars
{
public:
    struct Bar
    {
        int min = 0;
        int max = 0;
        UINT page = 0;
        int pos = 0;
        int trackPos = 0;
        bool visible = false;
        CRect rect; // client coordinates (origin inside the border)
        int thumbLength = 0;
    };

    // Parts of a bar, as their scroll codes.
    static constexpr int kPartNone = -1;
    static constexpr int kPartThumb = SB_THUMBTRACK;

    static constexpr UINT_PTR kRepeatTimerId = 42000;
    static constexpr UINT kRepeatDelayMs = 200;
    static constexpr UINT kRepeatIntervalMs = 50;

    // `popupMode` (the drop list of a combo box): the host holds the capture
    // already, so the engine never takes or releases it, and each line, page
    // and thumb notification is sent with the host's drawing locked.
    explicit CMXScrollBars(CWnd* host, bool popupMode = false);
    CMXScrollBars(const CMXScrollBars&) = delete;
    CMXScrollBars& operator=(const CMXScrollBars&) = delete;

    // `bar` is SB_HORZ or SB_VERT. Stores what the mask names, clamps, shows
    // or hides the bar (the host's frame is recalculated when that changes)
    // and repaints the bar when asked. TRUE.
    BOOL SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw = TRUE);
    // The previous position.
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    BOOL GetScrollInfo(bool vertical, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int GetScrollPos(bool vertical) const { return BarOf(vertical).pos; }
    UINT GetPageSize(bool vertical) const { return BarOf(vertical).page; }
    // max - page + 1, the largest position.
    int GetScrollLimit(bool vertical) const;
    bool IsBarVisible(bool vertical) const { return BarOf(vertical).visible; }
    // The position a SB_THUMBTRACK or SB_THUMBPOSITION message stands for, held to the
    // bar's range. The message carries only the low 16 bits of it (handed on sign-extended
    // by the window layer); the bar keeps the whole tracked position, taken when its low
    // bits agree, so that a range past 32,767 scrolls to where the thumb is.
    int GetThumbPosition(bool vertical, UINT messagePos) const;
    const Bar& GetBar(bool vertical) const { return BarOf(vertical); }

    void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    // Always HTCLIENT: the host gets client mouse messages over its bars.
    LRESULT OnNcHitTest(CPoint point) const;
    void OnNcPaint();
    void RedrawBar(int bar);

    // 0 not on a bar, 1 a scroll message was sent, 2 a thumb drag began.
    int OnLButtonDown(int x, int y);
    // 0 no press, 1 a position was sent, 2 a press but nothing sent.
    int OnMouseMove(int x, int y);
    // 0 no press, 1 the press ended.
    int OnLButtonUp(int x, int y);
    // 0 not the engine's timer, 1 repeated, 2 not repeated this time.
    int OnTimer(UINT_PTR id);
    // 0 vertical bar hidden, 1 a position was sent, 2 nothing changed.
    int OnMouseWheel(int delta);

    // The host obligations above in one call, for hosts that override
    // WindowProc: true when the message was the bars' (the host answers
    // `result` and stops), false when the host handles it as usual.
    bool ForwardHostMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The part of a bar under a client point, as a scroll code, or kPartNone.
    int HitTestHorz(CPoint point) const { return HitTest(false, point); }
    int HitTestVert(CPoint point) const { return HitTest(true, point); }
    // The thumb's rectangle in client coordinates (empty for a hidden bar).
    CRect GetThumbRect(bool vertical) const;

private:
    Bar& BarOf(bool vertical) { return vertical ? m_vertical : m_horizontal; }
    const Bar& BarOf(bool vertical) const { return vertical ? m_vertical : m_horizontal; }
    static int ArrowLength(bool vertical);
    // Bar length less its two arrows, and the number of positions.
    static double TrackLength(const Bar& bar, bool vertical);
    static double RangeOf(const Bar& bar) { return static_cast<double>(bar.max) - bar.min + 1.0; }
    static void RecalcThumb(Bar& bar, bool vertical);
    static int Clamp(const Bar& bar, int pos);
    int HitTest(bool vertical, CPoint point) const;
    // WM_HSCROLL/WM_VSCROLL to the host (lParam 0).
    void Notify(bool vertical, UINT code, int pos, bool lockHost);
    void PaintBar(CDC* windowDc, bool vertical) const;
    void StartTimer(UINT ms);

    CWnd* m_host;
    bool m_popupMode;
    Bar m_horizontal;
    Bar m_vertical;
    bool m_hasBorder = false;
    int m_activeBar = 0; // 0 none, 1 horizontal, 2 vertical
    int m_activePart = 0;
    int m_dragStartX = 0;
    int m_dragStartY = 0;
    int m_dragStartPos = 0;
    UINT_PTR m_repeatTimer = 0;
};
