/*
 * Draws a horizontal and a vertical scroll bar in the frame of a host window and turns mouse input
 * into WM_HSCROLL and WM_VSCROLL messages to that host. The host feeds in range, page and
 * position; a change of visibility makes the frame be recalculated, where OnNcCalcSize reserves
 * space and sets the rectangles that hit testing and painting read. A press records the active bar
 * and part, on which moves, timer ticks and the release then act. The painted thumb follows the
 * stored position, so it moves once the host hands the new one back.
 */
#include "ui/table/ScrollBars.h"

#include "platform/window/NonClient.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>

namespace
{
int Trunc(double value)
{
    return static_cast<int>(value);
}

// Rounds half away from zero, the same way in both directions.
int RoundSymmetric(double value)
{
    return value < 0 ? -Trunc(-value + 0.5) : Trunc(value + 0.5);
}
} // namespace

CMXScrollBars::CMXScrollBars(CWnd* host, bool popupMode) : m_host(host), m_popupMode(popupMode) {}

int CMXScrollBars::ArrowLength(bool vertical)
{
    return GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
}

double CMXScrollBars::TrackLength(const Bar& bar, bool vertical)
{
    const int length = vertical ? bar.rect.Height() : bar.rect.Width();
    return static_cast<double>(length) - 2.0 * ArrowLength(vertical);
}

// The thumb takes the share of the track that the page has of the range: a track of 200 pixels, 50
// positions and a page of 10 give 40 pixels. It is never shorter than an arrow button, so it can
// still be grabbed in a very long range.
void CMXScrollBars::RecalcThumb(Bar& bar, bool vertical)
{
    const double range = RangeOf(bar);
    const int arrow = ArrowLength(vertical);
    const int length = range > 0 ? Trunc(TrackLength(bar, vertical) / range * bar.page + 0.5) : arrow;
    bar.thumbLength = std::max(length, arrow);
}

// With min 0, max 99 and page 10 the limit is 90, where the last page ends on 99. A page larger
// than the range would put the limit below min, hence the std::max.
int CMXScrollBars::Clamp(const Bar& bar, int pos)
{
    const int limit = bar.max - static_cast<int>(bar.page) + 1;
    if (pos < bar.min)
        return bar.min;
    return pos > limit ? std::max(limit, bar.min) : pos;
}

int CMXScrollBars::GetScrollLimit(bool vertical) const
{
    const Bar& bar = BarOf(vertical);
    return bar.max - static_cast<int>(bar.page) + 1;
}

int CMXScrollBars::GetThumbPosition(bool vertical, UINT messagePos) const
{
    SCROLLINFO info;
    GetScrollInfo(vertical, &info, SIF_TRACKPOS);
    // A tracked position of 70,000 arrives as 4,464 (70,000 - 65,536). The low 16 bits of trackPos
    // agree, so 70,000 is returned; the mask also removes any sign extension from the message
    // value.
    const UINT low = messagePos & 0xFFFFu;
    const int position =
        (static_cast<UINT>(info.nTrackPos) & 0xFFFFu) == low ? info.nTrackPos : static_cast<int>(low);
    return Clamp(BarOf(vertical), position);
}

BOOL CMXScrollBars::SetScrollInfo(int which, const SCROLLINFO& info, BOOL redraw)
{
    const bool vertical = which != SB_HORZ;
    Bar& bar = BarOf(vertical);
    if (info.fMask & SIF_PAGE)
        bar.page = info.nPage;
    if (info.fMask & SIF_POS)
        bar.pos = info.nPos;
    if (info.fMask & SIF_RANGE)
    {
        bar.min = info.nMin;
        bar.max = info.nMax;
    }
    // The page is cut to the range before the position is clamped, because Clamp derives its limit
    // from the page. An empty list, passed as min 0 and max -1, has a range of 0 and so gets a
    // page of 0.
    const double range = RangeOf(bar);
    if (bar.page > range)
        bar.page = range > 0 ? static_cast<UINT>(range) : 0;
    bar.pos = Clamp(bar, bar.pos);
    if (info.fMask != 0)
    {
        // A page that covers the whole range needs no bar: with 10 positions a page of 9 shows it
        // and a page of 10 hides it.
        const bool needed = bar.page != 0 && bar.page < range;
        if (needed != bar.visible)
        {
            // Must be set before SetWindowPos: the frame change calls back into OnNcCalcSize,
            // which reads this flag to decide whether to reserve room for the bar.
            bar.visible = needed;
            if (m_host != nullptr && m_host->GetSafeHwnd() != nullptr)
                m_host->SetWindowPos(nullptr, 0, 0, 0, 0,
                                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                                         SWP_FRAMECHANGED);
        }
        // Range or page may have changed without a change of visibility, and then no frame
        // recalculation has refreshed the thumb.
        if (bar.visible)
            RecalcThumb(bar, vertical);
    }
    if (redraw)
        RedrawBar(which);
    return TRUE;
}

int CMXScrollBars::SetScrollPos(int which, int pos, BOOL redraw)
{
    Bar& bar = BarOf(which != SB_HORZ);
    const int previous = bar.pos;
    bar.pos = Clamp(bar, pos);
    if (redraw)
        RedrawBar(which);
    return previous;
}

BOOL CMXScrollBars::GetScrollInfo(bool vertical, SCROLLINFO* info, UINT mask) const
{
    if (info == nullptr)
        return FALSE;
    // Fields outside the mask are left untouched, so the caller must read back just what it asked
    // for.
    const Bar& bar = BarOf(vertical);
    info->fMask = mask;
    if (mask & SIF_RANGE)
    {
        info->nMin = bar.min;
        info->nMax = bar.max;
    }
    if (mask & SIF_PAGE)
        info->nPage = bar.page;
    if (mask & SIF_POS)
        info->nPos = bar.pos;
    if (mask & SIF_TRACKPOS)
        info->nTrackPos = bar.trackPos;
    return TRUE;
}

bool CMXScrollBars::ForwardHostMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    result = 0;
    switch (message)
    {
    case WM_NCCALCSIZE:
        OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        return true;
    case WM_NCHITTEST:
        result = OnNcHitTest(CPoint(x, y));
        return true;
    case WM_NCPAINT:
        OnNcPaint();
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return OnLButtonDown(x, y) != 0;
    case WM_MOUSEMOVE:
        return OnMouseMove(x, y) != 0;
    case WM_LBUTTONUP:
        return OnLButtonUp(x, y) != 0;
    case WM_TIMER:
        return OnTimer(static_cast<UINT_PTR>(wParam)) != 0;
    default:
        return false;
    }
}

void CMXScrollBars::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params)
{
    // When wParam is FALSE, lParam points to a single RECT instead of NCCALCSIZE_PARAMS, so
    // nothing is read through it here.
    if (!calcValidRects || params == nullptr || m_host == nullptr)
        return;
    CRect& client = params->rgrc[0];
    m_hasBorder = (m_host->GetStyle() & WS_BORDER) != 0;
    if (m_hasBorder)
        client.DeflateRect(1, 1);
    // Both sizes are taken inside the border and before either bar is cut off, so the bar
    // rectangles share an origin with the client area. With 300 by 200 pixels and 17-pixel
    // metrics, the horizontal bar becomes (0, 183, 283, 200) and the vertical one (283, 0, 300,
    // 183), which leaves the corner box free.
    const int width = client.Width();
    const int height = client.Height();
    const int horzHeight = GetSystemMetrics(SM_CYHSCROLL);
    const int vertWidth = GetSystemMetrics(SM_CXVSCROLL);
    if (m_horizontal.visible && height >= horzHeight)
    {
        client.bottom -= horzHeight;
        m_horizontal.rect = CRect(0, height - horzHeight, width, height);
        if (m_vertical.visible)
            m_horizontal.rect.right -= GetSystemMetrics(SM_CXHSCROLL);
    }
    if (m_vertical.visible && width >= vertWidth)
    {
        client.right -= vertWidth;
        m_vertical.rect = CRect(width - vertWidth, 0, width, height);
        if (m_horizontal.visible)
            m_vertical.rect.bottom -= GetSystemMetrics(SM_CYVSCROLL);
    }
    if (m_horizontal.visible)
        RecalcThumb(m_horizontal, false);
    if (m_vertical.visible)
        RecalcThumb(m_vertical, true);
}

LRESULT CMXScrollBars::OnNcHitTest(CPoint) const
{
    return HTCLIENT;
}

CRect CMXScrollBars::GetThumbRect(bool vertical) const
{
    const Bar& bar = BarOf(vertical);
    if (!bar.visible)
        return CRect();
    const double range = RangeOf(bar);
    const int arrow = ArrowLength(vertical);
    // Uses pos and not trackPos, so a drag moves the thumb just as far as the host has accepted.
    // With a track of 200 pixels, 50 positions and min 0, position 10 lies 40 pixels past the
    // first arrow.
    const int offset =
        range > 0 ? Trunc(TrackLength(bar, vertical) / range * (static_cast<double>(bar.pos) - bar.min) + 0.5)
                  : 0;
    if (vertical)
    {
        const int top = bar.rect.top + arrow + offset;
        return CRect(bar.rect.left, top, bar.rect.right, top + bar.thumbLength);
    }
    const int left = bar.rect.left + arrow + offset;
    return CRect(left, bar.rect.top, left + bar.thumbLength, bar.rect.bottom);
}

int CMXScrollBars::HitTest(bool vertical, CPoint point) const
{
    const Bar& bar = BarOf(vertical);
    if (!bar.visible || !bar.rect.PtInRect(point))
        return kPartNone;
    const int arrow = ArrowLength(vertical);
    const int along = vertical ? point.y : point.x;
    const int start = vertical ? bar.rect.top : bar.rect.left;
    const int end = vertical ? bar.rect.bottom : bar.rect.right;
    // The arrows are tested before the thumb and win any overlap. The vertical codes serve the
    // horizontal bar too, since SB_LINELEFT, SB_PAGELEFT and their counterparts have the same
    // values.
    if (along < start + arrow)
        return SB_LINEUP;
    if (along >= end - arrow)
        return SB_LINEDOWN;
    const CRect thumb = GetThumbRect(vertical);
    if (thumb.PtInRect(point))
        return kPartThumb;
    const int thumbStart = vertical ? thumb.top : thumb.left;
    const int thumbEnd = vertical ? thumb.bottom : thumb.right;
    if (along < thumbStart)
        return SB_PAGEUP;
    if (along > thumbEnd)
        return SB_PAGEDOWN;
    return kPartNone; // exactly on the thumb's end edge
}

void CMXScrollBars::Notify(bool vertical, UINT code, int pos, bool lockHost)
{
    if (m_host == nullptr || m_host->GetSafeHwnd() == nullptr)
        return;
    const HWND handle = m_host->GetSafeHwnd();
    // Sending is synchronous, so the host has normally stored its new position by the time this
    // returns. The lock holds back the host's drawing during that time and must be lifted with a
    // null handle afterwards.
    const bool lock = lockHost && m_popupMode;
    if (lock)
        LockWindowUpdate(handle);
    ::SendMessage(handle, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
    if (lock)
        LockWindowUpdate(nullptr);
}

void CMXScrollBars::StartTimer(UINT ms)
{
    if (m_host != nullptr && m_host->GetSafeHwnd() != nullptr)
        m_repeatTimer = m_host->SetTimer(kRepeatTimerId, ms);
}

int CMXScrollBars::OnLButtonDown(int x, int y)
{
    const CPoint point(x, y);
    int part = HitTestHorz(point);
    int bar = 1;
    if (part == kPartNone)
    {
        part = HitTestVert(point);
        bar = 2;
    }
    if (part == kPartNone)
        return 0;
    // Recorded before Notify runs, so that later timer ticks, moves and the release know which bar
    // and part the press belongs to.
    m_activeBar = bar;
    m_activePart = part;
    const bool vertical = bar == 2;
    if (part == kPartThumb)
    {
        // A thumb press sends nothing yet. It stores the anchor from which OnMouseMove measures,
        // and seeds trackPos so that a move is compared with the present position.
        m_dragStartX = x;
        m_dragStartY = y;
        m_dragStartPos = BarOf(vertical).pos;
        BarOf(vertical).trackPos = m_dragStartPos;
        if (!m_popupMode)
            m_host->SetCapture();
        return 2;
    }
    Notify(vertical, static_cast<UINT>(part), 0, true);
    StartTimer(kRepeatDelayMs);
    if (!m_popupMode && m_host->GetSafeHwnd() != nullptr)
        m_host->SetCapture();
    return 1;
}

int CMXScrollBars::OnTimer(UINT_PTR id)
{
    if (m_repeatTimer == 0 || id != m_repeatTimer)
        return 0;
    if (m_host == nullptr || m_host->GetSafeHwnd() == nullptr)
        return 0;
    // The timer is stopped and set again on each tick, which turns the first delay of 200 ms into
    // a repeat every 50 ms. Clearing the id also makes OnTimer ignore a tick that was still queued
    // when the press ended.
    m_host->KillTimer(m_repeatTimer);
    m_repeatTimer = 0;
    CPoint cursor;
    GetCursorPos(&cursor);
    m_host->ScreenToClient(&cursor);
    const bool vertical = m_activeBar == 2;
    int result = 2;
    // Repeats while the pointer is still over the pressed part. Holding a page area thus stops
    // once the thumb arrives under the pointer; the timer keeps running, so repeating resumes if
    // the pointer comes back to the part.
    if (m_activeBar != 0 && HitTest(vertical, cursor) == m_activePart)
    {
        Notify(vertical, static_cast<UINT>(m_activePart), 0, true);
        result = 1;
    }
    StartTimer(kRepeatIntervalMs);
    return result;
}

int CMXScrollBars::OnMouseMove(int x, int y)
{
    if (m_activeBar == 0)
        return 0;
    if (m_activePart != kPartThumb)
        return 2;
    const bool vertical = m_activeBar == 2;
    Bar& bar = BarOf(vertical);
    const double pixelsPerPosition = TrackLength(bar, vertical) / RangeOf(bar);
    if (pixelsPerPosition <= 0)
        return 2;
    // The distance is measured from the start of the drag and not from the last move, so rounding
    // errors don't add up. At 4 pixels per position, 10 pixels give 2.5, rounded to 3, and -10
    // pixels give -3.
    const int moved = vertical ? y - m_dragStartY : x - m_dragStartX;
    const int delta = RoundSymmetric(moved / pixelsPerPosition);
    if (delta == 0)
        return 2;
    const int pos = Clamp(bar, m_dragStartPos + delta);
    if (pos == bar.trackPos)
        return 2;
    // Stored before the message goes out, because the host calls GetThumbPosition while handling
    // it and needs the full value there.
    bar.trackPos = pos;
    Notify(vertical, SB_THUMBTRACK, pos, true);
    return 1;
}

int CMXScrollBars::OnLButtonUp(int, int)
{
    if (m_activeBar == 0)
        return 0;
    const bool vertical = m_activeBar == 2;
    if (m_repeatTimer != 0 && m_host->GetSafeHwnd() != nullptr)
        m_host->KillTimer(m_repeatTimer);
    m_repeatTimer = 0;
    if (!m_popupMode && CWnd::GetCapture() == m_host)
        ReleaseCapture();
    // Cleared before SB_ENDSCROLL is sent, so the press is already over if the host's handler
    // leads back into this object. No SB_THUMBPOSITION is sent: a host has to act on
    // SB_THUMBTRACK.
    m_activeBar = 0;
    Notify(vertical, SB_ENDSCROLL, 0, false);
    return 1;
}

int CMXScrollBars::OnMouseWheel(int delta)
{
    Bar& bar = m_vertical;
    if (!bar.visible)
        return 0;
    // Moves one position per full notch: a delta of -240 scrolls two positions forward. A delta
    // smaller than WHEEL_DELTA gives 0 and is dropped, not saved up.
    const int notches = delta / WHEEL_DELTA;
    if (notches == 0)
        return 2;
    const int pos = Clamp(bar, bar.pos - notches);
    if (pos == bar.pos)
        return 2;
    bar.trackPos = pos;
    Notify(true, SB_THUMBTRACK, pos, true);
    return 1;
}

void CMXScrollBars::PaintBar(CDC* windowDc, bool vertical) const
{
    const Bar& bar = BarOf(vertical);
    const int length = vertical ? bar.rect.Height() : bar.rect.Width();
    if (!bar.visible || length <= 0 || bar.rect.IsRectEmpty())
        return;
    // The bar is composed in a memory bitmap with its own origin at (0, 0) and copied in one step,
    // which avoids flicker. This is why the thumb is moved by the bar's corner further down.
    const CRect local(0, 0, bar.rect.Width(), bar.rect.Height());
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(windowDc) ||
        !bitmap.CreateCompatibleBitmap(windowDc, local.Width(), local.Height()))
        return;
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    const int arrow = ArrowLength(vertical);
    CRect first = local;
    CRect second = local;
    CRect track = local;
    if (vertical)
    {
        first.bottom = first.top + arrow;
        second.top = second.bottom - arrow;
        track.top = first.bottom;
        track.bottom = second.top;
    }
    else
    {
        first.right = first.left + arrow;
        second.left = second.right - arrow;
        track.left = first.right;
        track.right = second.left;
    }
    memory.DrawFrameControl(&first, DFC_SCROLL, vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
    memory.DrawFrameControl(&second, DFC_SCROLL, vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
    if (!track.IsRectEmpty())
        memory.FillSolidRect(&track, GetSysColor(COLOR_SCROLLBAR));
    CRect thumb = GetThumbRect(vertical);
    thumb.OffsetRect(-bar.rect.left, -bar.rect.top);
    // BF_ADJUST shrinks the rectangle to the inside of the edge, so the fill below leaves the
    // raised edge visible.
    memory.DrawEdge(&thumb, EDGE_RAISED, BF_RECT | BF_ADJUST);
    memory.FillSolidRect(&thumb, GetSysColor(COLOR_BTNFACE));
    // Bar rectangles start inside the border, while the window DC starts at the window's outer
    // corner.
    const int shift = m_hasBorder ? 1 : 0;
    windowDc->BitBlt(bar.rect.left + shift, bar.rect.top + shift, local.Width(), local.Height(), &memory, 0,
                     0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, in reverse order of declaration, and must not
    // be selected at that point.
    memory.SelectObject(oldBitmap);
}

void CMXScrollBars::OnNcPaint()
{
    if (m_host == nullptr || m_host->GetSafeHwnd() == nullptr)
        return;
    CWindowDC dc(m_host);
    const int saved = dc.SaveDC();
    if (m_hasBorder)
        GetMXVisualManager()->DrawWindowBorder(&dc, m_host);
    PaintBar(&dc, false);
    PaintBar(&dc, true);
    // With both bars shown, neither one covers the square where they meet, so it is filled here.
    if (m_horizontal.visible && m_vertical.visible)
    {
        CRect box(m_horizontal.rect.right, m_horizontal.rect.top, m_vertical.rect.right,
                  m_horizontal.rect.bottom);
        if (m_hasBorder)
            box.OffsetRect(1, 1);
        dc.FillSolidRect(&box, GetSysColor(COLOR_BTNFACE));
    }
    dc.RestoreDC(saved);
}

void CMXScrollBars::RedrawBar(int which)
{
    if (m_host == nullptr || m_host->GetSafeHwnd() == nullptr)
        return;
    CWindowDC dc(m_host);
    PaintBar(&dc, which != SB_HORZ);
}
