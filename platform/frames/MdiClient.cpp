// The MDI client: the window behind the child frames of an MDI frame. It
// keeps which child is active and serves the WM_MDI* messages.

#include "platform/frames/detail/MdiClient.h"

#include "platform/frames/Frame.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "platform/window/NonClient.h"
#include "platform/window/detail/WndWidget.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace mdi_detail
{
namespace
{
// Used both to register the class and to create the window, so the two must stay the same.
constexpr const char* kClassName = "MDICLIENT";

// Tells child frames from other windows that may sit in the client; Activate refuses a window
// without this style.
bool IsMdiChild(const CWnd& wnd)
{
    return (wnd.GetExStyle() & WS_EX_MDICHILD) != 0;
}

// The visible child frames, top of the z-order first.
std::vector<CWnd*> ChildFrames(CWnd& client, HWND leaving = nullptr)
{
    std::vector<CWnd*> frames;
    for (CWnd* child : client.GetChildren())
    {
        // `leaving` drops a child that is on its way out but may still be listed. Hidden children
        // are skipped too, so the layout and switching code does not see them.
        if (IsMdiChild(*child) && child->GetSafeHwnd() != leaving && (child->GetStyle() & WS_VISIBLE))
            frames.push_back(child);
    }
    return frames;
}

// One caption plus one frame height, so a cascaded window leaves the title of the one behind it in
// view: a caption of 20 and a frame of 4 give a step of 24.
int CascadeStep()
{
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
}

class MdiClient final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& client, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void ChildDestroyed(CWnd& client, HWND child);

private:
    CWnd* Active(CWnd& client) const;
    void Activate(CWnd& client, CWnd* child, HWND previous);
    void Next(CWnd& client, CWnd* from, bool previous);
    void Cascade(CWnd& client);
    void Tile(CWnd& client, UINT how);
    void ArrangeIcons(CWnd& client);
    void RestoreMaximized(CWnd& client);

    // Kept as a handle and looked up again at use, because a message handler may destroy the child
    // between two steps.
    HWND m_active = nullptr;
    // Set on WM_DESTROY and not reset. From then on ChildDestroyed does nothing, so children going
    // down with the client do not activate one another.
    bool m_destroying = false;
};

// Gives null when the stored handle no longer leads to a window, or when that window now has
// another parent.
CWnd* MdiClient::Active(CWnd& client) const
{
    CWnd* active = CWnd::FromHandle(m_active);
    return active != nullptr && active->GetParent() == &client ? active : nullptr;
}

// WM_NCACTIVATE and WM_MDIACTIVATE to the child losing activation, then to the
// one gaining it; a maximised child hands its state on; the new one takes the focus.
void MdiClient::Activate(CWnd& client, CWnd* child, HWND previous)
{
    if (child == nullptr || child->GetParent() != &client || !IsMdiChild(*child))
        return;
    const HWND handle = child->GetSafeHwnd();
    // Raising comes before the test for the active child, so activating the active child again
    // still brings it to the top but sends no messages.
    child->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (handle == m_active)
        return;
    CWnd* old = CWnd::FromHandle(previous);
    // Read before anything changes, since the old child is restored further down.
    const bool handOnMaximized = old != nullptr && old->IsZoomed();
    // Set before the messages go out: a handler that asks for the active child gets the new one,
    // and the checks below can tell whether a handler activated yet another child.
    m_active = handle;
    if (handOnMaximized)
    {
        // The new child is maximised before the old one is restored. ShowWindow can run handlers,
        // so the old child is looked up again afterwards instead of reusing `old`.
        child->ShowWindow(SW_MAXIMIZE);
        if (CWnd* again = CWnd::FromHandle(previous))
            again->ShowWindow(SW_RESTORE);
    }
    if (CWnd* losing = CWnd::FromHandle(previous))
    {
        losing->SendMessage(WM_NCACTIVATE, FALSE);
        if (CWnd* again = CWnd::FromHandle(previous))
            again->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(previous),
                               reinterpret_cast<LPARAM>(handle));
    }
    // Handlers of the losing child may have destroyed this one or activated another. The gaining
    // messages would then be out of date, so the work stops here.
    if (CWnd::FromHandle(handle) != child || m_active != handle)
        return;
    child->SendMessage(WM_NCACTIVATE, TRUE);
    if (CWnd::FromHandle(handle) == child)
        child->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(previous),
                           reinterpret_cast<LPARAM>(handle));
    CWnd* focus = CWnd::GetFocus();
    // Focus that is already on the child or on a control inside it stays there; otherwise the
    // child takes it, provided it still exists and is still active.
    if (CWnd::FromHandle(handle) == child && m_active == handle && focus != child && !child->IsChild(focus))
        child->SetFocus();
}

void MdiClient::Next(CWnd& client, CWnd* from, bool previous)
{
    // With children A, B, C from the top and A active, next gives B, C, A and previous gives C, A,
    // B. Sending the left child to the bottom lets repeated calls go round the whole set instead
    // of swapping two windows.
    const std::vector<CWnd*> frames = ChildFrames(client);
    if (from == nullptr || frames.size() < 2)
        return;
    if (previous)
    {
        Activate(client, frames.back(), from->GetSafeHwnd());
        return;
    }
    // The next child below comes up; the one left goes to the bottom.
    auto it = std::find(frames.begin(), frames.end(), from);
    // Wraps to the top child when `from` is the bottom one or is not among the visible children.
    CWnd* next = (it == frames.end() || it + 1 == frames.end()) ? frames.front() : *(it + 1);
    // Taken before Activate, whose handlers may destroy `from`; the handle can still be looked up
    // afterwards.
    const HWND fromHandle = from->GetSafeHwnd();
    Activate(client, next, fromHandle);
    if (CWnd* left = CWnd::FromHandle(fromHandle))
        left->SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Cascade and Tile call this first, so that the sizes they set apply to a normal window. Looking
// at the active child suffices as Activate hands the maximised state on.
void MdiClient::RestoreMaximized(CWnd& client)
{
    if (CWnd* active = Active(client); active != nullptr && active->IsZoomed())
        active->ShowWindow(SW_RESTORE);
}

// Bottom child first, each a step further down and right; the active child ends on top.
void MdiClient::Cascade(CWnd& client)
{
    RestoreMaximized(client);
    std::vector<CWnd*> frames = ChildFrames(client);
    // Minimised children keep their place and take no slot in the layout.
    std::erase_if(frames, [](CWnd* w) { return w->IsIconic() != FALSE; });
    if (frames.empty())
        return;
    CRect area;
    client.GetClientRect(&area);
    const int step = CascadeStep();
    const int count = static_cast<int>(frames.size());
    // Leaves room for the steps of the other children but does not go below half the area. For
    // five children, a step of 24 and an area 800 wide: max(400, 800 - 96) = 704.
    const int width = std::max(area.Width() / 2, area.Width() - (count - 1) * step);
    const int height = std::max(area.Height() / 2, area.Height() - (count - 1) * step);
    // The number of steps that fit before the offset starts again at zero. Twenty children in a
    // height of 600 with step 24 get a height of 300, so 300 / 24 + 1 = 13 fit and the fourteenth
    // is back at offset 0. The inner max avoids a division by zero.
    const int fits = std::max(1, (area.Height() - height) / std::max(1, step) + 1);
    for (int k = 0; k < count; ++k)
    {
        // Runs from the bottom child to the top one. As each is placed at the top in turn, the old
        // z-order comes out unchanged.
        CWnd* frame = frames[static_cast<size_t>(count - 1 - k)];
        const int offset = (k % fits) * step;
        frame->SetWindowPos(&CWnd::wndTop, offset, offset, width, height, SWP_NOACTIVATE);
    }
}

// A grid over the client area, the active child first: MDITILE_VERTICAL puts
// the children side by side, MDITILE_HORIZONTAL one above the other.
void MdiClient::Tile(CWnd& client, UINT how)
{
    RestoreMaximized(client);
    std::vector<CWnd*> frames = ChildFrames(client);
    std::erase_if(frames, [](CWnd* w) { return w->IsIconic() != FALSE; });
    const int count = static_cast<int>(frames.size());
    if (count == 0)
        return;
    CRect area;
    client.GetClientRect(&area);
    // Up to three children share a single line; beyond that the grid is close to square. Five
    // children give 3 across and, rounded up, 2 down.
    const int across = count <= 3 ? count : static_cast<int>(std::ceil(std::sqrt(count)));
    const int down = (count + across - 1) / across;
    // MDITILE_VERTICAL is zero in Win32 and cannot be tested as a bit, so the absence of
    // MDITILE_HORIZONTAL means side by side.
    const bool sideBySide = (how & MDITILE_HORIZONTAL) == 0;
    const int columns = sideBySide ? across : down;
    const int rows = sideBySide ? down : across;
    for (int k = 0; k < count; ++k)
    {
        // Side by side fills row by row, the other way column by column. Cells left over in the
        // last row or column stay empty.
        const int column = sideBySide ? k % columns : k / rows;
        const int row = sideBySide ? k / columns : k % rows;
        // Both edges come from the full width, so rounding leaves no gap between neighbours: three
        // columns in 100 have edges 0, 33, 66 and 100.
        const int left = area.Width() * column / columns;
        const int right = area.Width() * (column + 1) / columns;
        const int top = area.Height() * row / rows;
        const int bottom = area.Height() * (row + 1) / rows;
        frames[static_cast<size_t>(k)]->SetWindowPos(nullptr, left, top, right - left, bottom - top,
                                                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Minimised children in a row along the bottom, left to right.
void MdiClient::ArrangeIcons(CWnd& client)
{
    CRect area;
    client.GetClientRect(&area);
    const int width = GetSystemMetrics(SM_CXMINIMIZED);
    const int height = GetSystemMetrics(SM_CYMINIMIZED);
    int x = 0;
    std::vector<CWnd*> frames = ChildFrames(client);
    // ChildFrames lists the top child first; reversed, the lowest child in the z-order gets the
    // leftmost place.
    std::reverse(frames.begin(), frames.end());
    for (CWnd* frame : frames)
    {
        if (!frame->IsIconic())
            continue;
        frame->SetWindowPos(nullptr, x, area.bottom - height, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        x += width;
    }
}

void MdiClient::ChildDestroyed(CWnd& client, HWND child)
{
    // Losing a child that is not active changes nothing here.
    if (m_destroying || child != m_active)
        return;
    CWnd* leaving = CWnd::FromHandle(child);
    const bool maximized = leaving != nullptr && leaving->IsZoomed();
    // Cleared first, and null is passed as the previous child below, so Activate sends the
    // departing window no messages.
    m_active = nullptr;
    const std::vector<CWnd*> frames = ChildFrames(client, child);
    if (frames.empty())
    {
        // No child is active any more: the frame shows its own menu again.
        if (auto* frame = dynamic_cast<CMDIFrameWnd*>(client.GetParent()))
            frame->OnUpdateFrameMenu(nullptr);
        return;
    }
    CWnd* next = frames.front();
    // Activate cannot hand the maximised state on without a previous child, so it is done here.
    if (maximized)
        next->ShowWindow(SW_MAXIMIZE);
    Activate(client, next, nullptr);
}

// Returns true when the message is fully served with its answer in `result`, and false to let
// default handling go on.
bool MdiClient::WndProc(CWnd& client, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    // Has a meaning just for the messages whose wParam is a child's handle; the other cases ignore
    // it.
    CWnd* named = CWnd::FromHandle(reinterpret_cast<HWND>(wParam));
    switch (message)
    {
    // Sent to the client this is a request; Activate sends the same message to the children as a
    // notice.
    case WM_MDIACTIVATE:
        Activate(client, named, m_active);
        return true;
    case WM_MDIGETACTIVE:
    {
        CWnd* active = Active(client);
        // lParam is an optional pointer to a BOOL that receives whether the active child is
        // maximised.
        if (lParam != 0)
            *reinterpret_cast<BOOL*>(lParam) = active != nullptr && active->IsZoomed();
        *result = reinterpret_cast<LRESULT>(active != nullptr ? active->GetSafeHwnd() : nullptr);
        return true;
    }
    case WM_MDINEXT:
        // A null wParam starts from the active child; a non-zero lParam goes backwards.
        Next(client, named != nullptr ? named : Active(client), lParam != 0);
        return true;
    case WM_MDIMAXIMIZE:
        if (named != nullptr && named->GetParent() == &client)
        {
            // ShowWindow may run handlers that destroy the child, so it is looked up again by
            // handle; Activate ignores a null.
            const HWND handle = named->GetSafeHwnd();
            named->ShowWindow(SW_MAXIMIZE);
            Activate(client, CWnd::FromHandle(handle), m_active);
        }
        return true;
    case WM_MDIRESTORE:
        if (named != nullptr && named->GetParent() == &client)
            named->ShowWindow(SW_RESTORE);
        return true;
    case WM_MDIDESTROY:
        if (named != nullptr && named->GetParent() == &client)
            named->DestroyWindow();
        return true;
    case WM_MDICASCADE:
        Cascade(client);
        *result = TRUE;
        return true;
    case WM_MDITILE:
        Tile(client, static_cast<UINT>(wParam));
        *result = TRUE;
        return true;
    case WM_MDIICONARRANGE:
        ArrangeIcons(client);
        return true;
    case WM_MDISETMENU:
    {
        CWnd* frame = client.GetParent();
        if (frame == nullptr)
            return true;
        CMenu* old = frame->GetMenu();
        *result = reinterpret_cast<LRESULT>(old != nullptr ? old->GetSafeHmenu() : nullptr);
        // The former menu is returned and not destroyed here. A null wParam leaves the frame's
        // menu in place and just reports it.
        if (wParam != 0)
            frame->SetMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)));
        return true;
    }
    case WM_MDIREFRESHMENU:
        if (CWnd* frame = client.GetParent())
            frame->DrawMenuBar();
        return true;
    case WM_SIZE:
    {
        // Maximised children keep covering the area.
        CRect area;
        client.GetClientRect(&area);
        for (CWnd* frame : ChildFrames(client))
        {
            if (frame->IsZoomed())
                frame->MoveWindow(area);
        }
        // Returning false lets the default handling of the new size follow.
        return false;
    }
    case WM_ERASEBKGND:
        if (wParam != 0)
        {
            CRect area;
            client.GetClientRect(&area);
            // In this platform wParam carries a pointer to a CDC rather than a device context
            // handle.
            reinterpret_cast<CDC*>(wParam)->FillSolidRect(&area, GetSysColor(COLOR_APPWORKSPACE));
        }
        *result = TRUE;
        return true;
    case WM_DESTROY:
        m_destroying = true;
        return false;
    default:
        return false;
    }
}

// Null when the window's control object is of another kind, which makes the free ChildDestroyed do
// nothing.
MdiClient* ProcOf(CWnd& client)
{
    return dynamic_cast<MdiClient*>(CWndAccess::Impl(client).control.get());
}
} // namespace

CWnd* CreateMdiClient(CWnd& frame)
{
    // The class is registered at the first call, before the window that needs it is created; later
    // calls skip this.
    static std::once_flag registered;
    std::call_once(
        registered, []
        { wnd_detail::RegisterControlClass(kClassName, 0, [] { return std::make_shared<MdiClient>(); }); });
    CRect area;
    frame.GetClientRect(&area);
    return wnd_detail::CreatePlaceholderWindow(WS_EX_CLIENTEDGE, kClassName, "",
                                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                               area, &frame, AFX_IDW_PANE_FIRST);
}

CRect NextCascadeRect(CWnd& client)
{
    CRect area;
    client.GetClientRect(&area);
    const int count = static_cast<int>(ChildFrames(client).size());
    const int step = CascadeStep();
    // The offset starts again after eight steps: with nine visible children and a step of 24 it is
    // 1 * 24. The max below keeps the rectangle from being empty when the client has no area.
    const int offset = (count % 8) * step;
    return CRect(offset, offset, offset + std::max(1, area.Width() * 2 / 3),
                 offset + std::max(1, area.Height() * 2 / 3));
}

void ChildDestroyed(CWnd& client, HWND child)
{
    if (MdiClient* proc = ProcOf(client))
        proc->ChildDestroyed(client, child);
}
} // namespace mdi_detail
