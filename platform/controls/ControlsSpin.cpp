// Up-down (spin) control: arrows that step a position, ask the parent first
// (UDN_DELTAPOS, whose handler may change or cancel the step), update the
// buddy's text and report the new position with WM_VSCROLL/WM_HSCROLL.

#include "platform/controls/Controls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/window/WndDc.h"

#include <cstdlib>
#include <string>

namespace ctl_detail
{
namespace
{
// Keeps the state of one spin control and answers its messages. UDM_ messages read or set the
// range, position, buddy and base directly, while clicks and arrow keys go through Step, which
// takes the start value from the buddy, asks the parent, then stores and reports the result. The
// position lives both in m_pos and in an edit buddy's text, so ReadBuddy pulls typed text in and
// UpdateBuddy pushes the number out. The wrapper methods at the end turn calls into these messages
// and hold no state.
class SpinProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        switch (message)
        {
        case WM_CREATE:
            // The window before this one in z-order becomes the buddy, so it has to exist before
            // the spin control is created.
            if (wnd.GetStyle() & UDS_AUTOBUDDY)
                if (CWnd* previous = wnd.GetWindow(GW_HWNDPREV))
                    m_buddy = previous->GetSafeHwnd();
            return false;
        case UDM_SETRANGE32:
            m_lower = static_cast<int>(static_cast<LRESULT>(wParam));
            m_upper = static_cast<int>(lParam);
            return true;
        case UDM_SETRANGE:
            // The lower bound travels in the high word and the upper in the low word. Both are
            // signed 16-bit values, so the short casts keep negative bounds negative.
            m_lower = static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)));
            m_upper = static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)));
            return true;
        case UDM_GETRANGE32:
            if (wParam != 0)
                *reinterpret_cast<int*>(wParam) = m_lower;
            if (lParam != 0)
                *reinterpret_cast<int*>(lParam) = m_upper;
            return true;
        case UDM_SETPOS32:
        case UDM_SETPOS:
            *result = m_pos;
            // The old position goes into the result before this overwrites it. UDM_SETPOS carries
            // a signed 16-bit number in the low word, UDM_SETPOS32 the full value.
            m_pos = Clamp(
                static_cast<int>(message == UDM_SETPOS32 ? lParam : static_cast<short>(LOWORD(lParam))));
            UpdateBuddy(wnd);
            return true;
        case UDM_GETPOS32:
        case UDM_GETPOS:
            *result = ReadBuddy(reinterpret_cast<BOOL*>(message == UDM_GETPOS32 ? lParam : 0));
            return true;
        case UDM_SETBUDDY:
            *result = reinterpret_cast<LRESULT>(m_buddy);
            m_buddy = reinterpret_cast<HWND>(wParam);
            return true;
        case UDM_GETBUDDY:
            *result = reinterpret_cast<LRESULT>(m_buddy);
            return true;
        case UDM_SETBASE:
            *result = m_base;
            // A base other than 16 counts as 10, so ReadBuddy and UpdateBuddy have just two
            // formats to deal with.
            m_base = wParam == 16 ? 16 : 10;
            return true;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // The direction is the arrow's, not the sign of the change: Step flips it when the
            // range is reversed.
            Step(wnd, IncrementAt(wnd, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) ? 1 : -1);
            return true;
        case WM_KEYDOWN:
            if (wParam == VK_UP || wParam == VK_RIGHT)
                Step(wnd, 1);
            else if (wParam == VK_DOWN || wParam == VK_LEFT)
                Step(wnd, -1);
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
    // The bounds are sorted first because a range may run backwards and std::clamp needs low <=
    // high. With lower 100 and upper 0, a position of 120 becomes 100.
    int Clamp(int pos) const
    {
        const int low = std::min(m_lower, m_upper);
        const int high = std::max(m_lower, m_upper);
        return std::clamp(pos, low, high);
    }

    // The split must match the one in Paint, or a click would hit the other arrow. Up and right
    // increment; in a client 21 high, y = 9 increments and y = 10 decrements.
    static bool IncrementAt(CWnd& wnd, CPoint point)
    {
        CRect client;
        wnd.GetClientRect(&client);
        if (wnd.GetStyle() & UDS_HORZ)
            return point.x >= client.Width() / 2;
        return point.y < client.Height() / 2;
    }

    void Step(CWnd& wnd, int direction)
    {
        const HWND handle = wnd.GetSafeHwnd();
        // Text typed since the last step becomes the starting point, so the parent is asked about
        // the number the user sees.
        m_pos = ReadBuddy(nullptr);
        NMUPDOWN change;
        change.iPos = m_pos;
        // Incrementing moves towards m_upper. With lower 100 and upper 0 the up arrow therefore
        // gives a delta of -1.
        change.iDelta = m_lower > m_upper ? -direction : direction;
        // The handler may destroy the control, so the handle is saved beforehand and tested before
        // wnd is used again.
        if (NotifyParent(wnd, change.hdr, UDN_DELTAPOS) != 0 || !IsWindow(handle))
            return; // the parent cancelled the step
        const int low = std::min(m_lower, m_upper);
        const int high = std::max(m_lower, m_upper);
        // The sum is 64-bit because a position near the int limit plus the handler's delta could
        // overflow an int.
        long long next = static_cast<long long>(m_pos) + change.iDelta;
        // Wrapping lands on the opposite bound and drops the excess: in 0..100, 98 plus 5 gives 0,
        // not 2. Without UDS_WRAP the same step stops at 100.
        if (next < low || next > high)
            next = (wnd.GetStyle() & UDS_WRAP) ? (next < low ? high : low)
                                               : std::clamp<long long>(next, low, high);
        // A step that ends where it began, such as one at a bound, sends no scroll message.
        if (next == m_pos)
            return;
        m_pos = static_cast<int>(next);
        UpdateBuddy(wnd);
        // The buddy is updated first, so the scroll handler finds the new text. The message has
        // room for just 16 bits of position; a handler with a larger range can ask with
        // UDM_GETPOS32.
        if (CWnd* parent = wnd.GetParent())
            parent->SendMessage((wnd.GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                                MAKEWPARAM(static_cast<int>(SB_THUMBPOSITION), m_pos),
                                reinterpret_cast<LPARAM>(handle));
    }

    void UpdateBuddy(CWnd& wnd)
    {
        CWnd* buddy = CWnd::FromHandle(m_buddy);
        if (buddy == nullptr || !(wnd.GetStyle() & UDS_SETBUDDYINT))
            return;
        char text[32];
        // Base 16 writes 255 as 0xFF, and strtol accepts that prefix when ReadBuddy parses the
        // text with the same base.
        std::snprintf(text, sizeof(text), m_base == 16 ? "0x%X" : "%d", m_pos);
        buddy->SetWindowText(text);
    }

    // The position, taken from the buddy's text when the buddy shows it.
    int ReadBuddy(BOOL* error)
    {
        if (error != nullptr)
            *error = FALSE;
        CWnd* buddy = CWnd::FromHandle(m_buddy);
        // Text is parsed from an edit control alone; with another kind of buddy, or none, the
        // stored position is the answer.
        if (buddy == nullptr || ClassNameOf(*buddy) != WC_EDIT)
            return m_pos;
        std::string text = WindowText(*buddy);
        // Grouping commas would stop strtol early; without them "1,000" reads as 1000.
        std::erase(text, ',');
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, m_base);
        // Empty text, trailing characters or a number outside the range count as errors and leave
        // m_pos alone. In 0..100, "12a" stops at the a, and "150" differs from its clamped value
        // 100.
        if (text.empty() || end == nullptr || *end != '\0' || value != Clamp(static_cast<int>(value)))
        {
            if (error != nullptr)
                *error = TRUE;
            return m_pos;
        }
        // Reading also stores, so a position query adopts what the user typed.
        m_pos = static_cast<int>(value);
        return m_pos;
    }

    void Paint(CWnd& wnd)
    {
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        const bool horizontal = (wnd.GetStyle() & UDS_HORZ) != 0;
        CRect first = client;
        CRect second = client;
        // Both halves share one edge, so no gap is left: a width of 21 splits into 10 and 11.
        if (horizontal)
            first.right = second.left = client.left + client.Width() / 2;
        else
            first.bottom = second.top = client.top + client.Height() / 2;
        dc.DrawFrameControl(&first, DFC_SCROLL, horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLUP);
        dc.DrawFrameControl(&second, DFC_SCROLL, horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN);
    }

    // Kept as a handle and looked up again at each use; the buddy is not owned.
    HWND m_buddy = nullptr;
    // May be greater than m_upper, which reverses the direction of the arrows.
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    int m_base = 10;
};
} // namespace

std::shared_ptr<wnd_detail::ControlProc> MakeSpinProc()
{
    return std::make_shared<SpinProc>();
}
} // namespace ctl_detail

BOOL CSpinButtonCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(UPDOWN_CLASS, "", style | WS_CHILD, rect, parent, id);
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    // The cast through LRESULT sign-extends a negative bound, and the handler's casts bring it
    // back unchanged.
    SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(static_cast<LRESULT>(lower)), upper);
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                                                    reinterpret_cast<LPARAM>(&upper));
}

// Returns the previous stored position, without first reading what the buddy shows.
int CSpinButtonCtrl::SetPos32(int pos)
{
    return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos));
}

// error may be null; otherwise it becomes TRUE when the buddy's text could not be used and the
// last good position is returned.
int CSpinButtonCtrl::GetPos32(BOOL* error) const
{
    return static_cast<int>(
        const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
}

// Null detaches the buddy. The return value is the previous one.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy)
{
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(
        UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy != nullptr ? buddy->GetSafeHwnd() : nullptr))));
}

CWnd* CSpinButtonCtrl::GetBuddy() const
{
    return CWnd::FromHandle(
        reinterpret_cast<HWND>(const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETBUDDY)));
}

int CSpinButtonCtrl::SetBase(int base)
{
    return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(base)));
}
