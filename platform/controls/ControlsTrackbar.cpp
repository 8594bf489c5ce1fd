// Trackbar ("msctls_trackbar32") and progress bar ("msctls_progress32"),
// both painted through CDC. The trackbar reports every move to its parent
// as WM_HSCROLL (WM_VSCROLL when vertical) with a TB_* code.

#include "platform/controls/CommonControls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/window/WndDc.h"

#include <algorithm>
#include <vector>

namespace ctl_detail
{
namespace
{
// Implements a slider and a progress bar that hold their own range and position and repaint
// whenever these change. TrackbarProc maps between positions and pixels with Offset and PosAt;
// mouse and keyboard input both go through SetPos, which clamps, and then Report, which tells the
// parent. ProgressProc takes no input and only converts its position into a bar length. The
// CSliderCtrl and CProgressCtrl methods at the end just send messages, so all state lives in the
// two procs. In both, the position stays within the range, which the pixel arithmetic relies on.
constexpr int kThumbLength = 10;
// Half a thumb plus 3 pixels, so 8. At either end of the range the thumb still stops 3 pixels
// short of the window's edge.
constexpr int kChannelInset = kThumbLength / 2 + 3;

// Tracks the range, the position, the tick marks and the state of a running mouse or key action.
// State messages are tried first, then input.
class TrackbarProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        return HandleState(wnd, message, wParam, lParam, result) ||
               HandleInput(wnd, message, wParam, lParam, result);
    }

private:
    static bool Vertical(const CWnd& wnd) { return (wnd.GetStyle() & TBS_VERT) != 0; }

    bool HandleState(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case TBM_GETPOS:
            *result = m_pos;
            return true;
        case TBM_SETPOS:
            // Moves the thumb without calling Report, so a parent that sets the position gets no
            // scroll message back.
            SetPos(wnd, static_cast<int>(lParam));
            return true;
        case TBM_SETRANGE:
            // Both ends travel in one lParam as 16-bit halves. The cast to short restores the
            // sign, so a minimum of -50 does not turn into 65486.
            m_min = static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)));
            m_max = static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)));
            RangeChanged(wnd);
            return true;
        case TBM_SETRANGEMIN:
            m_min = static_cast<int>(lParam);
            RangeChanged(wnd);
            return true;
        case TBM_SETRANGEMAX:
            m_max = static_cast<int>(lParam);
            RangeChanged(wnd);
            return true;
        case TBM_GETRANGEMIN:
            *result = m_min;
            return true;
        case TBM_GETRANGEMAX:
            *result = m_max;
            return true;
        case TBM_SETLINESIZE:
            *result = std::exchange(m_line, static_cast<int>(lParam));
            return true;
        case TBM_GETLINESIZE:
            *result = m_line;
            return true;
        case TBM_SETPAGESIZE:
            *result = std::exchange(m_page, static_cast<int>(lParam));
            return true;
        case TBM_GETPAGESIZE:
            *result = m_page;
            return true;
        default:
            return HandleTics(wnd, message, wParam, lParam, result);
        }
    }

    bool HandleTics(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case TBM_SETTIC:
        {
            const int pos = static_cast<int>(lParam);
            *result = pos >= m_min && pos <= m_max;
            // A tick that already exists still returns TRUE but is not stored twice. Inserting at
            // the upper bound keeps m_tics sorted, which Tics relies on when it adds no automatic
            // ticks.
            if (*result && std::find(m_tics.begin(), m_tics.end(), pos) == m_tics.end())
            {
                m_tics.insert(std::upper_bound(m_tics.begin(), m_tics.end(), pos), pos);
                wnd.Invalidate();
            }
            return true;
        }
        case TBM_GETTIC:
        {
            // Index 0 is the first inner tick, not the start of the range. An index past the end
            // gives -1, and so does a negative one, because it becomes a huge unsigned value.
            const std::vector<int> tics = Tics(wnd);
            *result = wParam < tics.size() ? tics[wParam] : -1;
            return true;
        }
        case TBM_CLEARTICS:
            m_tics.clear();
            // Clearing the frequency too removes the automatic ticks, which stay away until
            // TBM_SETTICFREQ is sent again.
            m_frequency = 0;
            if (wParam != 0)
                wnd.Invalidate();
            return true;
        // The 2 stands for the ends, which Tics leaves out. A range of 0 to 100 with automatic
        // ticks every 25 has 25, 50 and 75 inside, so the answer is 5.
        case TBM_GETNUMTICS:
            *result = (wnd.GetStyle() & TBS_NOTICKS) ? 0 : static_cast<LRESULT>(Tics(wnd).size()) + 2;
            return true;
        case TBM_SETTICFREQ:
            // Zero or a negative frequency turns automatic ticks off.
            m_frequency = std::max(0, static_cast<int>(wParam));
            wnd.Invalidate();
            return true;
        case WM_PAINT:
            Paint(wnd);
            return true;
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        // Without this answer a dialog would use the arrow keys to move the focus between
        // controls, and Key would not see them.
        case WM_GETDLGCODE:
            *result = DLGC_WANTARROWS;
            return true;
        default:
            return false;
        }
    }

    // Inner tick positions (the ends always have one).
    std::vector<int> Tics(const CWnd& wnd) const
    {
        // Works on a copy, so automatic ticks are never stored and follow later changes of range
        // or frequency.
        std::vector<int> tics = m_tics;
        if ((wnd.GetStyle() & TBS_AUTOTICKS) && m_frequency > 0)
        {
            for (int pos = m_min + m_frequency; pos < m_max; pos += m_frequency)
                if (std::find(tics.begin(), tics.end(), pos) == tics.end())
                    tics.push_back(pos);
            std::sort(tics.begin(), tics.end());
        }
        // m_tics is not trimmed when the range changes, so positions now outside it are dropped
        // here. They show up again if the range widens. Ticks set on the ends go too, since Paint
        // adds the ends itself.
        std::erase_if(tics, [this](int pos) { return pos <= m_min || pos >= m_max; });
        return tics;
    }

    void RangeChanged(CWnd& wnd)
    {
        // The minimum wins over a smaller maximum: with a minimum of 200 and a maximum of 100,
        // both become 200. This must come before the clamp, which requires ordered bounds.
        if (m_max < m_min)
            m_max = m_min;
        m_pos = std::clamp(m_pos, m_min, m_max);
        wnd.Invalidate();
    }

    // Returns whether the position really changed, which lets mouse handling skip reports for
    // moves that have no effect.
    bool SetPos(CWnd& wnd, int pos)
    {
        pos = std::clamp(pos, m_min, m_max);
        if (pos == m_pos)
            return false;
        m_pos = pos;
        wnd.Invalidate();
        return true;
    }

    void Report(CWnd& wnd, UINT code)
    {
        CWnd* parent = wnd.GetParent();
        if (parent == nullptr)
            return;
        // Only the two thumb codes carry a position; for the others the parent has to ask with
        // TBM_GETPOS. The position has 16 bits of room in wParam, so larger ranges need that query
        // for the thumb codes too.
        const int pos = code == TB_THUMBPOSITION || code == TB_THUMBTRACK ? m_pos : 0;
        parent->SendMessage(Vertical(wnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), pos),
                            reinterpret_cast<LPARAM>(wnd.GetSafeHwnd()));
    }

    // --- Geometry -----------------------------------------------------------
    int ChannelLength(const CWnd& wnd) const
    {
        CRect client;
        wnd.GetClientRect(&client);
        // At least 1, even in a tiny window, because PosAt divides by it.
        return std::max(1, (Vertical(wnd) ? client.Height() : client.Width()) - 2 * kChannelInset);
    }

    int Offset(const CWnd& wnd, int pos) const
    {
        // An empty range counts as 1 to avoid dividing by zero, and puts the thumb at the start.
        // In a window 216 pixels wide the channel is 200 long, so position 25 of 0 to 100 lies at
        // 8 + 25 * 200 / 100 = 58. The product is 64-bit because a wide range could overflow an
        // int.
        const long long span = std::max(1, m_max - m_min);
        return kChannelInset +
               static_cast<int>(static_cast<long long>(pos - m_min) * ChannelLength(wnd) / span);
    }

    // The reverse of Offset, rounded to the nearest position by adding half the length. With a
    // 200-pixel channel and a range of 0 to 100, x = 59 is 51 pixels along, and (5100 + 100) / 200
    // gives 26. The clamp matters during a drag, when the captured mouse can be outside the
    // window.
    int PosAt(const CWnd& wnd, CPoint point) const
    {
        const int along = (Vertical(wnd) ? point.y : point.x) - kChannelInset;
        const long long span = m_max - m_min;
        const int length = ChannelLength(wnd);
        return std::clamp(m_min +
                              static_cast<int>((static_cast<long long>(along) * span + length / 2) / length),
                          m_min, m_max);
    }

    CRect ThumbRect(const CWnd& wnd) const
    {
        CRect client;
        wnd.GetClientRect(&client);
        // The thumb is centred on the position's pixel, 5 to each side, and keeps 2 pixels from
        // the edges across the channel.
        const int at = Offset(wnd, m_pos);
        if (Vertical(wnd))
            return CRect(client.left + 2, at - kThumbLength / 2, client.right - 2, at + kThumbLength / 2);
        return CRect(at - kThumbLength / 2, client.top + 2, at + kThumbLength / 2, client.bottom - 2);
    }

    // --- Input --------------------------------------------------------------
    bool HandleInput(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*)
    {
        // Meaningful only for the mouse messages; the key and focus cases do not use it.
        const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        switch (message)
        {
        case WM_LBUTTONDOWN:
            ButtonDown(wnd, point);
            return true;
        case WM_MOUSEMOVE:
            // Moves that round to the same position are not reported.
            if (m_dragging && SetPos(wnd, PosAt(wnd, point)))
                Report(wnd, TB_THUMBTRACK);
            return true;
        case WM_LBUTTONUP:
            if (CWnd::GetCapture() == &wnd)
                ReleaseCapture();
            // Each flag is cleared before its report, so a parent that sends messages back finds
            // that action already ended. A thumb drag reports its final position and then
            // TB_ENDTRACK, while a click on the channel reports only the latter.
            if (std::exchange(m_dragging, false))
                Report(wnd, TB_THUMBPOSITION);
            if (std::exchange(m_pressed, false))
                Report(wnd, TB_ENDTRACK);
            return true;
        case WM_KEYDOWN:
            Key(wnd, static_cast<UINT>(wParam));
            return true;
        case WM_KEYUP:
            // A held key repeats WM_KEYDOWN, but the parent gets a single TB_ENDTRACK, on release.
            if (std::exchange(m_keyMoved, false))
                Report(wnd, TB_ENDTRACK);
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            wnd.Invalidate();
            return true;
        default:
            return false;
        }
    }

    void ButtonDown(CWnd& wnd, CPoint point)
    {
        const HWND handle = wnd.GetSafeHwnd();
        wnd.SetFocus();
        // Changing the focus runs handlers in other windows, which may destroy this one.
        if (!IsWindow(handle))
            return;
        m_pressed = true;
        // With the capture, moves and the button release arrive even when the pointer leaves the
        // window.
        wnd.SetCapture();
        if (ThumbRect(wnd).PtInRect(point))
        {
            m_dragging = true;
            return;
        }
        // A click beside the thumb moves one page towards the pointer, not all the way to it. From
        // position 50 with a page of 20, a click to the left goes to 30 and reports TB_PAGEUP. At
        // the end of the range nothing moves and nothing is reported.
        const bool before = (Vertical(wnd) ? point.y : point.x) < Offset(wnd, m_pos);
        if (SetPos(wnd, m_pos + (before ? -m_page : m_page)))
            Report(wnd, before ? TB_PAGEUP : TB_PAGEDOWN);
    }

    // Turns a key into a target position and a scroll code. Left and up lower the value, right and
    // down raise it, whichever way the control is laid out. Other keys return before anything is
    // reported.
    void Key(CWnd& wnd, UINT vk)
    {
        UINT code = 0;
        int target = m_pos;
        switch (vk)
        {
        case VK_LEFT:
        case VK_UP:
            code = TB_LINEUP;
            target -= m_line;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = TB_LINEDOWN;
            target += m_line;
            break;
        case VK_PRIOR:
            code = TB_PAGEUP;
            target -= m_page;
            break;
        case VK_NEXT:
            code = TB_PAGEDOWN;
            target += m_page;
            break;
        case VK_HOME:
            code = TB_TOP;
            target = m_min;
            break;
        case VK_END:
            code = TB_BOTTOM;
            target = m_max;
            break;
        default:
            return;
        }
        // SetPos clamps the target, so a page of 20 from 95 stops at 100. Unlike a channel click,
        // a key is reported even when the position did not change.
        SetPos(wnd, target);
        m_keyMoved = true;
        Report(wnd, code);
    }

    void Paint(CWnd& wnd)
    {
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        const Colors colors = QueryColors(wnd, WM_CTLCOLORSTATIC, dc);
        FillBackground(dc, client, colors);
        const bool vertical = Vertical(wnd);
        const int middle = vertical ? client.Width() / 2 : client.Height() / 2;
        CRect channel = vertical ? CRect(middle - 2, kChannelInset, middle + 2, client.bottom - kChannelInset)
                                 : CRect(kChannelInset, middle - 2, client.right - kChannelInset, middle + 2);
        dc.DrawEdge(&channel, EDGE_SUNKEN, BF_RECT);
        if (!(wnd.GetStyle() & TBS_NOTICKS))
        {
            std::vector<int> tics = Tics(wnd);
            // The ends are added here because Tics returns only inner positions. Order does not
            // matter for drawing.
            tics.push_back(m_min);
            tics.push_back(m_max);
            for (int pos : tics)
            {
                const int at = Offset(wnd, pos);
                if (vertical)
                    dc.FillSolidRect(client.right - 4, at, 3, 1, colors.text);
                else
                    dc.FillSolidRect(at, client.bottom - 4, 1, 3, colors.text);
            }
        }
        // Drawn after the channel so that it covers it.
        CRect thumb = ThumbRect(wnd);
        dc.FillSolidRect(&thumb, GetSysColor(COLOR_BTNFACE));
        dc.DrawEdge(&thumb, EDGE_RAISED, BF_RECT);
        if (CWnd::GetFocus() == &wnd)
        {
            CRect focus = client;
            dc.DrawFocusRect(&focus);
        }
    }

    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_line = 1;
    int m_page = 20;
    // With TBS_AUTOTICKS and no frequency set, every position gets a tick.
    int m_frequency = 1;
    std::vector<int> m_tics;
    // Set only while the thumb itself is held; m_pressed covers any press of the left button,
    // including one on the channel.
    bool m_dragging = false;
    bool m_pressed = false;
    bool m_keyMoved = false;
};

// Shows a position within a range as a filled bar. Messages that change a value answer with the
// previous one, except that the range messages return both old ends packed into 16 bits each.
class ProgressProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        switch (message)
        {
        case PBM_SETRANGE:
            *result = MAKELPARAM(m_low, m_high);
            SetRange(wnd, static_cast<short>(LOWORD(static_cast<WPARAM>(lParam))),
                     static_cast<short>(HIWORD(static_cast<WPARAM>(lParam))));
            return true;
        case PBM_SETRANGE32:
            *result = MAKELPARAM(m_low, m_high);
            // Each end has a full 32-bit parameter here, so ranges beyond 16 bits can be set.
            SetRange(wnd, static_cast<int>(static_cast<LRESULT>(wParam)), static_cast<int>(lParam));
            return true;
        case PBM_GETRANGE:
            // The structure is optional and receives both ends at full width. The return value
            // gives just one end, chosen by wParam.
            if (lParam != 0)
                *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{m_low, m_high};
            *result = wParam != 0 ? m_low : m_high;
            return true;
        case PBM_SETPOS:
            *result = SetPos(wnd, static_cast<int>(static_cast<LRESULT>(wParam)));
            return true;
        // Unlike PBM_STEPIT, this stops at the ends of the range.
        case PBM_DELTAPOS:
            *result = SetPos(wnd, m_pos + static_cast<int>(static_cast<LRESULT>(wParam)));
            return true;
        case PBM_GETPOS:
            *result = m_pos;
            return true;
        case PBM_SETSTEP:
            *result = std::exchange(m_step, static_cast<int>(static_cast<LRESULT>(wParam)));
            return true;
        case PBM_GETSTEP:
            *result = m_step;
            return true;
        case PBM_STEPIT:
        {
            // Stepping past the end starts over from the bottom.
            int next = m_pos + m_step;
            // The overshoot carries over: in 0 to 100, stepping by 10 from 95 gives 105, which
            // becomes 5. A step of -10 from 5 gives -5, which becomes 95. Landing exactly on 100
            // does not wrap. SetPos still clamps, in case the step is larger than the range.
            if (next > m_high)
                next = m_low + (next - m_high);
            else if (next < m_low)
                next = m_high - (m_low - next);
            *result = SetPos(wnd, next);
            return true;
        }
        case PBM_SETBARCOLOR:
            *result = static_cast<LRESULT>(std::exchange(m_bar, static_cast<COLORREF>(lParam)));
            wnd.Invalidate();
            return true;
        case PBM_SETBKCOLOR:
            *result = static_cast<LRESULT>(std::exchange(m_background, static_cast<COLORREF>(lParam)));
            wnd.Invalidate();
            return true;
        case WM_PAINT:
            Paint(wnd);
            return true;
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        default:
            return false;
        }
    }

private:
    void SetRange(CWnd& wnd, int low, int high)
    {
        m_low = low;
        // A high end below the low one is raised to it, which keeps the clamp's bounds in order.
        m_high = std::max(low, high);
        m_pos = std::clamp(m_pos, m_low, m_high);
        wnd.Invalidate();
    }

    // Returns the old position, which the messages pass on as their result. An unchanged position
    // causes no repaint.
    int SetPos(CWnd& wnd, int pos)
    {
        const int old = m_pos;
        m_pos = std::clamp(pos, m_low, m_high);
        if (m_pos != old)
            wnd.Invalidate();
        return old;
    }

    void Paint(CWnd& wnd)
    {
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        // System colours are looked up at each paint, so a control left at CLR_DEFAULT uses
        // whatever is in force then.
        dc.FillSolidRect(&client, m_background == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : m_background);
        CRect frame = client;
        dc.DrawEdge(&frame, BDR_SUNKENOUTER, BF_RECT);
        CRect bar = client;
        bar.DeflateRect(2, 2);
        // At least 1, so an empty range does not divide by zero. A bar area 200 pixels wide at 25
        // of 0 to 100 is filled for 50 pixels. Vertical bars grow upwards from the bottom.
        const long long span = std::max(1, m_high - m_low);
        if (wnd.GetStyle() & PBS_VERTICAL)
            bar.top =
                bar.bottom - static_cast<int>(static_cast<long long>(m_pos - m_low) * bar.Height() / span);
        else
            bar.right =
                bar.left + static_cast<int>(static_cast<long long>(m_pos - m_low) * bar.Width() / span);
        // At the low end the bar has no extent and nothing is drawn.
        if (!bar.IsRectEmpty())
            dc.FillSolidRect(&bar, m_bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : m_bar);
    }

    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
    int m_step = 10;
    COLORREF m_bar = CLR_DEFAULT;
    COLORREF m_background = CLR_DEFAULT;
};
} // namespace

std::shared_ptr<wnd_detail::ControlProc> MakeTrackbarProc()
{
    return std::make_shared<TrackbarProc>();
}

std::shared_ptr<wnd_detail::ControlProc> MakeProgressProc()
{
    return std::make_shared<ProgressProc>();
}
} // namespace ctl_detail

// ---------------------------------------------------------------------------
// Wrappers.

namespace
{
// Lets const getters send messages. The progress bar's getters use it as well.
LRESULT SendToSlider(const CWnd* wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return const_cast<CWnd*>(wnd)->SendMessage(message, wParam, lParam);
}
} // namespace

BOOL CSliderCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(TRACKBAR_CLASS, "", style | WS_CHILD, rect, parent, id);
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw)
{
    // The order works for any valid new range. Going from 0..100 to 200..300, the first message
    // lifts the maximum to 200 and the second sets 300. Going back, the range is briefly 0..300.
    // The position is clamped at each step.
    SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
}

void CSliderCtrl::GetRange(int& minimum, int& maximum) const
{
    minimum = GetRangeMin();
    maximum = GetRangeMax();
}

int CSliderCtrl::GetRangeMin() const
{
    return static_cast<int>(SendToSlider(this, TBM_GETRANGEMIN));
}

int CSliderCtrl::GetRangeMax() const
{
    return static_cast<int>(SendToSlider(this, TBM_GETRANGEMAX));
}

void CSliderCtrl::SetRangeMin(int minimum, BOOL redraw)
{
    SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), minimum);
}

void CSliderCtrl::SetRangeMax(int maximum, BOOL redraw)
{
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
}

int CSliderCtrl::GetPos() const
{
    return static_cast<int>(SendToSlider(this, TBM_GETPOS));
}

void CSliderCtrl::SetPos(int pos)
{
    // The parent is not notified; only user input leads to a report.
    SendMessage(TBM_SETPOS, TRUE, pos);
}

int CSliderCtrl::SetLineSize(int size)
{
    return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size));
}

int CSliderCtrl::GetLineSize() const
{
    return static_cast<int>(SendToSlider(this, TBM_GETLINESIZE));
}

int CSliderCtrl::SetPageSize(int size)
{
    return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size));
}

int CSliderCtrl::GetPageSize() const
{
    return static_cast<int>(SendToSlider(this, TBM_GETPAGESIZE));
}

BOOL CSliderCtrl::SetTic(int pos)
{
    return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, pos));
}

int CSliderCtrl::GetTic(int index) const
{
    return static_cast<int>(SendToSlider(this, TBM_GETTIC, static_cast<WPARAM>(index)));
}

void CSliderCtrl::ClearTics(BOOL redraw)
{
    SendMessage(TBM_CLEARTICS, static_cast<WPARAM>(redraw));
}

UINT CSliderCtrl::GetNumTics() const
{
    // Counts both ends, so it is 2 more than the number of indices GetTic accepts, or 0 with
    // TBS_NOTICKS.
    return static_cast<UINT>(SendToSlider(this, TBM_GETNUMTICS));
}

void CSliderCtrl::SetTicFreq(int frequency)
{
    SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency));
}

BOOL CProgressCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(PROGRESS_CLASS, "", style | WS_CHILD, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    // Widening through a signed type keeps a negative bound intact in the unsigned wParam.
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(static_cast<LRESULT>(lower)), upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    PBRANGE range;
    // Goes through the structure because the return value could carry only one of the ends.
    SendToSlider(this, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    lower = range.iLow;
    upper = range.iHigh;
}

int CProgressCtrl::SetPos(int pos)
{
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(static_cast<LRESULT>(pos))));
}

int CProgressCtrl::GetPos() const
{
    return static_cast<int>(SendToSlider(this, PBM_GETPOS));
}

int CProgressCtrl::OffsetPos(int delta)
{
    // Returns the position before the move, as do SetPos and StepIt.
    return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(static_cast<LRESULT>(delta))));
}

int CProgressCtrl::SetStep(int step)
{
    return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(static_cast<LRESULT>(step))));
}

int CProgressCtrl::StepIt()
{
    return static_cast<int>(SendMessage(PBM_STEPIT));
}

COLORREF CProgressCtrl::SetBarColor(COLORREF color)
{
    // Returns the previous colour, which is CLR_DEFAULT if none was set. Passing CLR_DEFAULT goes
    // back to the system colour.
    return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(color)));
}

COLORREF CProgressCtrl::SetBkColor(COLORREF color)
{
    return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(color)));
}
