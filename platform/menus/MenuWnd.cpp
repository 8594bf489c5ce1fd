// Tracking pop-up menus: one window of class "#32768" per open level, a local
// event loop, mouse input through the first level's capture and keys through
// an application-wide filter while the menu is open.

#include "platform/menus/Menu.h"
#include "platform/menus/MenuLook.h"

#include "platform/menus/detail/MenuData.h"
#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"
#include "platform/window/ModalLoops.h"
#include "platform/window/NonClient.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "platform/window/detail/WndImpl.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace menu_detail
{
namespace
{
// Space between the client area's edge and the items; a sub-menu also overlaps its parent by this
// much.
constexpr int kMargin = 3;
// The pop-up's frame: its non-client area, drawn through WM_PRINT so that a window procedure
// put in front of the menu's (a visual manager's) can paint it.
constexpr int kFrame = 1;
// This column and the arrow column are part of every row's width, whether or not the item has a
// mark or a sub-menu.
constexpr int kCheckColumn = 22;
constexpr int kArrowColumn = 20;
// Added to each shortcut's width, which keeps the widest label and the widest shortcut this far
// apart.
constexpr int kAccelGap = 24;
constexpr int kSeparatorHeight = 7;
// A level taller than the work area scrolls between two arrow bands, as the system's menus do.
constexpr int kScrollBand = 16;
// Timers belong to a window, so every level can use the same id.
constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT kScrollTimerMs = 50;

class CMenuLevelWnd;

// One open pop-up. Its place in the session's vector is its depth, which its window also keeps as
// `m_depth`.
struct Level
{
    HMENU menu = nullptr;
    std::unique_ptr<CMenuLevelWnd> wnd;
    std::vector<CRect> itemRects; // client coordinates
    // Index into the menu's items; -1 when nothing is selected.
    int selected = -1;
    // The whole window, frame included. Hit tests use it, so it has to match where the window was
    // moved.
    CRect screenRect;
    bool scrolls = false;
    int scroll = 0;     // pixels of the items scrolled out at the top
    int scrollStep = 0; // -1 up, 1 down while the mouse rests on an arrow band
};

// Ends the modeless session `id` from the UI thread's queue, unless it already went.
void ScheduleModelessEnd(unsigned id);

// While a menu's own handlers run (its windows' mouse input, its key filter, its opening), a
// modeless menu is not ended at once: its windows are on the stack.
int g_inMenuHandler = 0;
// Scopes nest, so this is a count and not a flag. Copying is barred because a copy would decrement
// without having incremented.
struct MenuHandlerScope
{
    MenuHandlerScope() { ++g_inMenuHandler; }
    ~MenuHandlerScope() { --g_inMenuHandler; }
    MenuHandlerScope(const MenuHandlerScope&) = delete;
    MenuHandlerScope& operator=(const MenuHandlerScope&) = delete;
};

// The client area's height: the window less its frame.
int ClientHeight(const Level& level)
{
    return level.screenRect.Height() - 2 * kFrame;
}

// The client area in screen coordinates.
CPoint ClientOrigin(const Level& level)
{
    return CPoint(level.screenRect.left + kFrame, level.screenRect.top + kFrame);
}

// How far the items of a scrolling level move between their layout and the window.
int ItemOffset(const Level& level)
{
    // At scroll 0 the first item, laid out at y 3, moves by 16 - 3 = 13 to y 16, just below the
    // top band. At scroll 40 it sits at -24.
    return level.scrolls ? kScrollBand - kMargin - level.scroll : 0;
}

CRect ItemClientRect(const Level& level, size_t index)
{
    CRect r = level.itemRects[index];
    r.OffsetRect(0, ItemOffset(level));
    return r;
}

// The furthest scroll, which puts the last item's bottom on the edge of the lower band. With items
// ending at 603 and a client height of 400, the content is 600, the room between the bands 368 and
// the result 232; the last bottom is then 603 + 13 - 232 = 384 = 400 - 16.
int MaxScroll(const Level& level)
{
    if (!level.scrolls || level.itemRects.empty())
        return 0;
    const int content = level.itemRects.back().bottom - kMargin;
    return std::max(0, content - (ClientHeight(level) - 2 * kScrollBand));
}

// Scrolls by `pixels`; true when the level moved.
bool ScrollBy(Level& level, int pixels)
{
    // Clamped at both ends. A level already at its end reports false, which stops the scroll timer
    // and spares a repaint.
    const int next = std::clamp(level.scroll + pixels, 0, MaxScroll(level));
    if (next == level.scroll)
        return false;
    level.scroll = next;
    return true;
}

// The band of a scrolling level under a client y: -1 the top arrow, 1 the bottom one, 0 the items.
int ScrollBandAt(const Level& level, int clientY)
{
    if (!level.scrolls)
        return 0;
    // With a client height of 400, y below 16 is the top band and y from 384 on the bottom one.
    if (clientY < kScrollBand)
        return -1;
    return clientY >= ClientHeight(level) - kScrollBand ? 1 : 0;
}

// Scrolls a level so that item `index` lies between the arrow bands.
bool ScrollIntoView(Level& level, int index)
{
    if (!level.scrolls || index < 0 || static_cast<size_t>(index) >= level.itemRects.size())
        return false;
    // This rectangle already includes the current scroll, so the distance to the band is the
    // amount to move: a top at 10 scrolls by -6, a bottom at 390 against a limit of 384 by +6.
    const CRect r = ItemClientRect(level, static_cast<size_t>(index));
    if (r.top < kScrollBand)
        return ScrollBy(level, r.top - kScrollBand);
    const int bottom = ClientHeight(level) - kScrollBand;
    return r.bottom > bottom && ScrollBy(level, r.bottom - bottom);
}

// The state of one open menu. TrackPopupMenuFiltered keeps it on its stack while its loop runs;
// OpenPopupMenu puts it on the heap and EndModelessSession deletes it.
struct Session
{
    // Kept as a handle and looked up at each use, so an owner destroyed while the menu is open is
    // noticed.
    HWND owner = nullptr;
    UINT flags = 0;
    // Held by pointer so that a reference to one level stays valid when the vector grows for a
    // deeper one.
    std::vector<std::unique_ptr<Level>> levels;
    bool done = false;
    // The chosen command's id; 0 means cancelled, so no command is sent for it.
    UINT chosen = 0;
    QEventLoop* loop = nullptr;
    // A menu opened without a loop of its own (OpenPopupMenu): it lives on the heap, keeps its
    // key filter and is ended from the queue, never from inside its own windows' handlers.
    bool modeless = false;
    // Lets an end waiting in the queue tell its own session from a later one.
    unsigned id = 0;
    std::unique_ptr<QObject> keyFilter;
    std::function<void()> closed;
    // What the menu leaves unused (TrackPopupMenuFiltered).
    MenuMessageFilter filter;

    // True when the filter took the message.
    bool Offer(UINT message, WPARAM wParam, CPoint screen) const
    {
        if (!filter)
            return false;
        MSG msg;
        msg.hwnd = owner;
        msg.message = message;
        msg.wParam = wParam;
        msg.pt = screen;
        return filter(msg);
    }

    // The first call decides; later ones change nothing. It closes no window: that happens when
    // the loop returns or the queued end runs. Before a tracked menu's loop exists, `done` alone
    // carries the news and the opener checks it.
    void Finish(UINT command)
    {
        if (done)
            return;
        done = true;
        chosen = command;
        if (loop != nullptr)
            loop->exit();
        else if (modeless)
            ScheduleModelessEnd(id);
    }
};

// The one open menu, or null. Both opening functions refuse while it is set.
Session* g_session = nullptr;
// Set only while WM_MEASUREITEM is being sent; MeasuringMenu hands it out.
HMENU g_measuring = nullptr;

CFont* MenuFont()
{
    return static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT));
}

// An owner that no longer exists cancels the menu and yields 0. Otherwise its handler runs in this
// call and may close levels or finish the session, so state read before the call may be out of
// date after it.
LRESULT SendToOwner(Session& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* owner = CWnd::FromHandle(s.owner);
    if (owner == nullptr)
    {
        s.Finish(0);
        return 0;
    }
    return owner->SendMessage(message, wParam, lParam);
}

// "Open\tCtrl+O" gives "Open" and "Ctrl+O"; without a tab the shortcut is empty.
void SplitText(const std::string& text, std::string* label, std::string* accel)
{
    const size_t tab = text.find('\t');
    *label = text.substr(0, tab);
    *accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// Asks the owner (then the menu's own CMenu) for an owner-drawn item's size.
CSize MeasureOwnerDrawn(Session& s, HMENU menu, const MenuItem& item)
{
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_MENU;
    measure.itemID = item.id;
    measure.itemData = item.data;
    // The owner's default handling hands the item to the menu's own CMenu.
    g_measuring = menu;
    SendToOwner(s, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
    g_measuring = nullptr;
    return CSize(static_cast<int>(measure.itemWidth), static_cast<int>(measure.itemHeight));
}

// Item rectangles in client coordinates and the window size.
CSize Layout(Session& s, Level& level)
{
    const MenuData* data = Find(level.menu);
    // Cleared first, so a menu that is gone leaves no old rectangles behind.
    level.itemRects.clear();
    if (data == nullptr)
        return CSize(0, 0);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* oldFont = dc.SelectObject(MenuFont());
    const int textHeight = dc.GetTextExtent("Ag").cy;
    // Text 13 high gives rows of 19; anything below 12 gets the minimum of 18.
    const int rowHeight = std::max(textHeight + 6, 18);
    int labelWidth = 0;
    int accelWidth = 0;
    // Heights are collected first, because the rectangles all share a width that is known only
    // after the last item is measured.
    std::vector<int> heights;
    for (const MenuItem& item : data->items)
    {
        if (item.IsSeparator())
        {
            heights.push_back(kSeparatorHeight);
            continue;
        }
        if (item.flags & MF_OWNERDRAW)
        {
            const CSize size = MeasureOwnerDrawn(s, level.menu, item);
            heights.push_back(size.cy);
            // The columns are taken off here and added back to the total: an item measured 200
            // wide counts as a label of 158, and 22 + 158 + 20 is 200 again.
            labelWidth = std::max(labelWidth, size.cx - kCheckColumn - kArrowColumn);
            continue;
        }
        std::string label;
        std::string accel;
        SplitText(item.text, &label, &accel);
        labelWidth = std::max(labelWidth, dc.GetTextExtent(StripMenuText(label)).cx);
        if (!accel.empty())
            accelWidth = std::max(accelWidth, dc.GetTextExtent(accel).cx + kAccelGap);
        heights.push_back(rowHeight);
    }
    dc.SelectObject(oldFont);
    // A widest label of 80 and a widest shortcut of 60 make 22 + 80 + (60 + 24) + 20 = 206.
    // Margins and frame then bring the window to 214.
    const int width = kCheckColumn + labelWidth + accelWidth + kArrowColumn;
    int y = kMargin;
    for (int h : heights)
    {
        level.itemRects.emplace_back(kMargin, y, kMargin + width, y + h);
        y += h;
    }
    return CSize(width + 2 * kMargin + 2 * kFrame, y + kMargin + 2 * kFrame);
}

// A point on no screen uses the primary one. Without any screen a square of 32768 stands in, so
// placing still works.
CRect WorkAreaAt(CPoint p)
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(p.x, p.y));
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return CRect(0, 0, 1 << 15, 1 << 15);
    // Built from left plus width, because QRect::right() is one pixel less than the exclusive edge
    // CRect uses.
    const QRect r = screen->availableGeometry();
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// Keeps a pop-up on the screen: flips to the other side when it would leave it.
CRect PlaceRect(CPoint anchor, CSize size, UINT flags, int flipX)
{
    int x = anchor.x;
    int y = anchor.y;
    if (flags & TPM_RIGHTALIGN)
        x -= size.cx;
    else if (flags & TPM_CENTERALIGN)
        x -= size.cx / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= size.cy;
    else if (flags & TPM_VCENTERALIGN)
        y -= size.cy / 2;
    // The anchor decides the screen, not the aligned corner, which may already lie on a
    // neighbouring one.
    const CRect work = WorkAreaAt(anchor);
    // A sub-menu flips to end at `flipX`, on its parent's other side; -1 means no flip, only a
    // shift to the edge. For a parent at 800..1000 and a work area ending at 1100, a sub-menu 200
    // wide at 997 would reach 1197, so with `flipX` 803 it goes to 603.
    if (x + size.cx > work.right)
        x = flipX >= 0 ? flipX - size.cx : work.right - size.cx;
    if (y + size.cy > work.bottom)
        y = work.bottom - size.cy;
    // Done last, so that for a pop-up larger than the work area the top left corner is the part
    // that stays visible.
    x = std::max(x, static_cast<int>(work.left));
    y = std::max(y, static_cast<int>(work.top));
    return CRect(x, y, x + size.cx, y + size.cy);
}

void OpenLevel(Session& s, HMENU menu, CPoint anchor, int flipX, UINT indexInParent);
void CloseLevelsAbove(Session& s, size_t keep);
void StopScrollingBut(Session& s, const Level* keep);

// The window of one level. The first level holds the capture, so input for deeper levels arrives
// there as well; Mouse therefore goes by the screen position, not by the window that received the
// message. The session must outlive the window, which CloseSession ensures by destroying the
// levels first.
class CMenuLevelWnd : public CWnd
{
public:
    CMenuLevelWnd(Session& session, size_t depth) : m_session(session), m_depth(depth) {}

protected:
    // OnPaint fills the whole client area itself; erasing it beforehand would only flicker.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnMouseMove(UINT, CPoint point) override { Mouse(WM_MOUSEMOVE, point); }
    void OnLButtonDown(UINT, CPoint point) override { Mouse(WM_LBUTTONDOWN, point); }
    void OnLButtonUp(UINT, CPoint point) override { Mouse(WM_LBUTTONUP, point); }
    void OnRButtonDown(UINT, CPoint point) override { Mouse(WM_RBUTTONDOWN, point); }
    void OnRButtonUp(UINT, CPoint point) override { Mouse(WM_RBUTTONUP, point); }
    void OnCaptureChanged(CWnd*) override;
    void OnTimer(UINT_PTR id) override;
    void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) override
    {
        // Leaves the frame's width on each side outside the client area; ClientOrigin and
        // ClientHeight count on the same value.
        params->rgrc[0].DeflateRect(kFrame, kFrame);
    }
    // The frame is printed into the window, as the system prints a menu it animates, so that a
    // procedure put in front of this one can paint over it.
    void OnNcPaint() override
    {
        CWindowDC dc(this);
        SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(&dc), PRF_NONCLIENT);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Mouse(UINT message, CPoint client);
    void PaintScrollArrows(CDC& dc, const Level& level, const CRect& client);
    void PaintItem(CDC& dc, Level& level, size_t index);

    Session& m_session;
    // The level's index in the session, fixed when the window is made.
    size_t m_depth;
};

// Searched from the deepest level down, because a sub-menu overlaps its parent and lies on top of
// it. `*depth` is set only when a level is found.
Level* LevelAt(Session& s, CPoint screen, size_t* depth)
{
    for (size_t i = s.levels.size(); i-- > 0;)
    {
        if (s.levels[i]->screenRect.PtInRect(screen))
        {
            *depth = i;
            return s.levels[i].get();
        }
    }
    return nullptr;
}

// Returns -1 over the margins and over an arrow band, so an item hidden beneath a band cannot be
// picked.
int ItemAtPoint(const Level& level, CPoint screen)
{
    const CPoint origin = ClientOrigin(level);
    const CPoint client(screen.x - origin.x, screen.y - origin.y);
    if (ScrollBandAt(level, client.y) != 0)
        return -1;
    for (size_t i = 0; i < level.itemRects.size(); ++i)
    {
        if (ItemClientRect(level, i).PtInRect(client))
            return static_cast<int>(i);
    }
    return -1;
}

// Makes `index` the selected item of level `depth`, or clears the selection with -1, which tells
// the owner nothing. Selecting the same item again does nothing, so mouse moves within one item do
// not repeat WM_MENUSELECT.
void Select(Session& s, size_t depth, int index)
{
    Level& level = *s.levels[depth];
    if (level.selected == index)
        return;
    level.selected = index;
    ScrollIntoView(level, index);
    if (level.wnd)
        level.wnd->Invalidate(FALSE);
    const MenuData* data = Find(level.menu);
    if (index < 0 || data == nullptr || static_cast<size_t>(index) >= data->items.size())
        return;
    const MenuItem& item = data->items[static_cast<size_t>(index)];
    // As in Win32, the message carries the position of an item that opens a pop-up and the command
    // id of any other.
    const UINT id = item.IsPopup() ? static_cast<UINT>(index) : item.id;
    SendToOwner(s, WM_MENUSELECT,
                MAKEWPARAM(static_cast<int>(id),
                           static_cast<int>(
                               GetMenuState(level.menu, static_cast<UINT>(index), MF_BYPOSITION) & 0xFFFF)),
                reinterpret_cast<LPARAM>(level.menu));
}

// Opens the selected item's sub-menu of level `depth`, closing deeper ones.
void OpenSelectedPopup(Session& s, size_t depth)
{
    CloseLevelsAbove(s, depth + 1);
    Level& level = *s.levels[depth];
    const MenuData* data = Find(level.menu);
    if (data == nullptr || level.selected < 0 || static_cast<size_t>(level.selected) >= data->items.size())
        return;
    const MenuItem& item = data->items[static_cast<size_t>(level.selected)];
    if (!item.IsPopup() || !item.IsEnabled())
        return;
    const CRect r = ItemClientRect(level, static_cast<size_t>(level.selected));
    // The sub-menu overlaps the parent's right edge by the margin. It is raised by its own margin
    // and frame, 3 + 1, so that its first item lines up with the item that opened it.
    OpenLevel(s, item.popup,
              CPoint(level.screenRect.right - kMargin, ClientOrigin(level).y + r.top - kMargin - kFrame),
              level.screenRect.left + kMargin, static_cast<UINT>(level.selected));
}

// What a click or Enter does: a command finishes the session with its id, a pop-up item opens its
// sub-menu, and separators, disabled items and an index of -1 are ignored.
void Activate(Session& s, size_t depth, int index)
{
    const MenuData* data = Find(s.levels[depth]->menu);
    if (data == nullptr || index < 0 || static_cast<size_t>(index) >= data->items.size())
        return;
    const MenuItem& item = data->items[static_cast<size_t>(index)];
    if (item.IsSeparator() || !item.IsEnabled())
        return;
    if (item.IsPopup())
    {
        Select(s, depth, index);
        OpenSelectedPopup(s, depth);
        return;
    }
    s.Finish(item.id);
}

void CMenuLevelWnd::Mouse(UINT message, CPoint client)
{
    const MenuHandlerScope scope;
    Session& s = m_session;
    if (s.done)
        return;
    CPoint screen = client;
    // The point is relative to the window that got the message, usually the first level's because
    // of the capture. Screen coordinates make it comparable with every level.
    ClientToScreen(&screen);
    size_t depth = 0;
    Level* level = LevelAt(s, screen, &depth);
    const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
    // Runs before the early returns below, so that a level stops scrolling even when the mouse has
    // left the menu altogether.
    StopScrollingBut(s, level);
    if (level == nullptr)
    {
        if (message == WM_MOUSEMOVE || down)
        {
            const HWND self = GetSafeHwnd();
            // Moves and presses outside the menu go to the filter first. When it takes one, or the
            // menu finished or this window went meanwhile, the press no longer cancels.
            if (s.Offer(message, 0, screen) || s.done || CWnd::FromHandle(self) != this)
                return;
        }
        if (down)
            s.Finish(0); // a click outside every level cancels
        // A release outside is ignored, so letting go of the button whose press opened the menu
        // leaves it open.
        return;
    }
    const int index = ItemAtPoint(*level, screen);
    const int band = ScrollBandAt(*level, screen.y - ClientOrigin(*level).y);
    // Acts only on a change, so moving about within a band does not restart the timer.
    if (band != level->scrollStep && level->wnd)
    {
        // Resting on an arrow band scrolls the level until the mouse leaves it.
        level->scrollStep = band;
        if (band != 0)
            level->wnd->SetTimer(kScrollTimer, kScrollTimerMs);
        else
            level->wnd->KillTimer(kScrollTimer);
    }
    if (band != 0)
        return;
    // Moves and presses are treated alike, which lets the user press, drag to an item and release
    // on it.
    if (message == WM_MOUSEMOVE || down)
    {
        if (index < 0)
            return;
        Select(s, depth, index);
        const MenuData* data = Find(level->menu);
        if (data != nullptr && data->items[static_cast<size_t>(index)].IsPopup())
            OpenSelectedPopup(s, depth);
        else
            CloseLevelsAbove(s, depth + 1);
        return;
    }
    // Without TPM_RIGHTBUTTON a right release chooses nothing; the owner hears of it with the
    // item's position.
    if (message == WM_RBUTTONUP && !(s.flags & TPM_RIGHTBUTTON))
    {
        if (index >= 0)
            SendToOwner(s, WM_MENURBUTTONUP, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(level->menu));
        return;
    }
    // Left for a left release, and for a right one when TPM_RIGHTBUTTON allows it.
    Activate(s, depth, index);
}

// Draws the frame for WM_PRINT and passes the remaining parts to the base class with PRF_NONCLIENT
// removed. If no other part was asked for, the base class is not called. `wParam` carries a CDC
// pointer here, as OnNcPaint sends it.
LRESULT CMenuLevelWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PRINT || (static_cast<DWORD>(lParam) & PRF_NONCLIENT) == 0)
        return CWnd::WindowProc(message, wParam, lParam);
    if (auto* dc = reinterpret_cast<CDC*>(wParam))
    {
        CRect frame;
        GetWindowRect(&frame);
        // Moved to 0,0, because the frame is drawn in window coordinates.
        frame.OffsetRect(-frame.left, -frame.top);
        dc->Draw3dRect(&frame, GetMenuLook().Border(), GetMenuLook().Border());
    }
    const LPARAM rest = lParam & ~static_cast<LPARAM>(PRF_NONCLIENT);
    return rest != 0 ? CWnd::WindowProc(message, wParam, rest) : 0;
}

// Only the first level takes the capture, so the other levels ignore the message. A plain release,
// with a null window, does not cancel either.
void CMenuLevelWnd::OnCaptureChanged(CWnd* wnd)
{
    // Another window took the mouse away: the menu closes, as the system's does.
    if (m_depth == 0 && wnd != nullptr && wnd != this && !m_session.done)
        m_session.Finish(0);
}

void CMenuLevelWnd::OnTimer(UINT_PTR id)
{
    // A late timer can arrive when the level is no longer in the session.
    if (id != kScrollTimer || m_depth >= m_session.levels.size())
        return;
    Level& level = *m_session.levels[m_depth];
    // One tick moves by the height of the first item, or by a pixel when there are none.
    const int row = level.itemRects.empty() ? 1 : level.itemRects.front().Height();
    // Stops once the mouse has left the band or the level has reached its end.
    if (level.scrollStep == 0 || !ScrollBy(level, level.scrollStep * row))
    {
        KillTimer(kScrollTimer);
        return;
    }
    // A sub-menu was placed beside an item that has just moved, so it closes.
    CloseLevelsAbove(m_session, m_depth + 1);
    Invalidate(FALSE);
}

// The wheel scrolls the level under the mouse, three rows a notch.
void WheelAt(Session& s, CPoint screen, int delta)
{
    size_t depth = 0;
    Level* level = LevelAt(s, screen, &depth);
    if (level == nullptr || !level->scrolls)
        return;
    const int row = level->itemRects.empty() ? 1 : level->itemRects.front().Height();
    // Turning the wheel up gives a positive delta and must lower the scroll, hence the minus. With
    // rows of 19 a notch of 120 moves -57 pixels. Multiplying first keeps small deltas alive: 30
    // still moves -14.
    if (!ScrollBy(*level, -delta * 3 * row / WHEEL_DELTA))
        return;
    CloseLevelsAbove(s, depth + 1);
    if (level->wnd)
        level->wnd->Invalidate(FALSE);
}

// Only the level under the mouse scrolls from its arrow band.
void StopScrollingBut(Session& s, const Level* keep)
{
    for (const std::unique_ptr<Level>& level : s.levels)
        if (level.get() != keep && level->scrollStep != 0)
        {
            // Reset along with the timer, so that coming back to the band counts as a change and
            // starts it again.
            level->scrollStep = 0;
            if (level->wnd)
                level->wnd->KillTimer(kScrollTimer);
        }
}

void DrawCheck(CDC& dc, const CRect& r, bool radio, COLORREF color)
{
    // Centred in the check column at the row's left, not in the whole row.
    const int cx = r.left + kCheckColumn / 2;
    const int cy = (r.top + r.bottom) / 2;
    if (radio)
    {
        CBrush brush(color);
        CBrush* oldBrush = dc.SelectObject(&brush);
        // Without a pen the disc has no outline in another colour.
        CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
        dc.Ellipse(cx - 3, cy - 3, cx + 4, cy + 4);
        // The old objects go back before the local brush is destroyed, since a GDI object must not
        // be deleted while selected.
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
        return;
    }
    CPen pen(PS_SOLID, 2, color);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.MoveTo(cx - 4, cy);
    dc.LineTo(cx - 1, cy + 3);
    dc.LineTo(cx + 4, cy - 3);
    dc.SelectObject(oldPen);
}

void FillTriangle(CDC& dc, const CPoint (&points)[3], COLORREF color)
{
    CBrush brush(color);
    // The pen takes the fill's colour, so the outline merges with the triangle.
    CPen pen(PS_SOLID, 1, color);
    CBrush* oldBrush = dc.SelectObject(&brush);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.Polygon(points, 3);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void DrawArrow(CDC& dc, const CRect& r, COLORREF color)
{
    // For a row ending at 200 the arrow spans 188 to 192, centred in the column of 20.
    const int x = r.right - kArrowColumn / 2 - 2;
    const int cy = (r.top + r.bottom) / 2;
    const CPoint points[3] = {CPoint(x, cy - 4), CPoint(x + 4, cy), CPoint(x, cy + 4)};
    FillTriangle(dc, points, color);
}

void CMenuLevelWnd::PaintItem(CDC& dc, Level& level, size_t index)
{
    const MenuItem& item = Find(level.menu)->items[index];
    const CRect r = ItemClientRect(level, index);
    const bool selected = static_cast<int>(index) == level.selected;
    if (item.IsSeparator())
    {
        const int y = (r.top + r.bottom) / 2;
        dc.FillSolidRect(r.left + 2, y, r.Width() - 4, 1, GetMenuLook().Separator());
        return;
    }
    if (item.flags & MF_OWNERDRAW)
    {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_MENU;
        draw.itemID = item.id;
        draw.itemAction = ODA_DRAWENTIRE;
        // Several states can hold at once, so they are combined as bits.
        draw.itemState = (selected ? ODS_SELECTED : 0) | ((item.flags & MF_CHECKED) ? ODS_CHECKED : 0) |
                         ((item.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                         ((item.flags & MF_DISABLED) ? ODS_DISABLED : 0);
        // For menus Win32 passes the menu handle in this field in place of a window.
        draw.hwndItem = reinterpret_cast<HWND>(level.menu);
        draw.hDC = &dc;
        draw.rcItem = r;
        draw.itemData = item.data;
        // Saved and restored around the owner's drawing, so fonts, colours or clipping it leaves
        // behind do not reach the next item.
        const int saved = dc.SaveDC();
        SendToOwner(m_session, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
        dc.RestoreDC(saved);
        return;
    }
    const bool enabled = item.IsEnabled();
    const CMenuLook& look = GetMenuLook();
    COLORREF text = look.ItemText(selected, !enabled);
    if (selected)
    {
        // The look may change the text colour while highlighting. It is taken over only for an
        // enabled item; a disabled one keeps its grey on the highlight.
        COLORREF highlighted = text;
        look.HighlightItem(&dc, r, &highlighted);
        if (enabled)
            text = highlighted;
    }
    // Drawn after the highlight, which would otherwise cover the mark.
    if (item.flags & MF_CHECKED)
        DrawCheck(dc, r, (item.flags & MFT_RADIOCHECK) != 0, text);
    std::string label;
    std::string accel;
    SplitText(item.text, &label, &accel);
    dc.SetTextColor(text);
    // Label and shortcut share this rectangle, one aligned left and the other right; Layout made
    // it wide enough to hold both.
    CRect labelRect(r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom);
    dc.DrawText(label, &labelRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    // DT_NOPREFIX shows an ampersand in a shortcut as it is instead of underlining the next
    // character.
    if (!accel.empty())
        dc.DrawText(accel, &labelRect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    if (item.IsPopup())
        DrawArrow(dc, r, text);
}

void CMenuLevelWnd::OnPaint()
{
    CPaintDC dc(this);
    // A level leaves the vector before its window is destroyed, so a paint in between finds no
    // entry at this depth.
    if (m_depth >= m_session.levels.size())
        return;
    Level& level = *m_session.levels[m_depth];
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetMenuLook().Background());
    const MenuData* data = Find(level.menu);
    if (data == nullptr)
        return;
    const int saved = dc.SaveDC();
    // Keeps rows that are partly scrolled out from drawing into the arrow bands.
    if (level.scrolls)
        dc.IntersectClipRect(0, kScrollBand, client.right, client.bottom - kScrollBand);
    dc.SelectObject(MenuFont());
    dc.SetBkMode(TRANSPARENT);
    // Both sizes are checked because the menu may have gained or lost items since it was laid out.
    for (size_t i = 0; i < data->items.size() && i < level.itemRects.size(); ++i)
    {
        const CRect r = ItemClientRect(level, i);
        // Rows scrolled wholly out of the client area are skipped, which also spares the owner
        // their WM_DRAWITEM.
        if (r.bottom > 0 && r.top < client.bottom)
            PaintItem(dc, level, i);
    }
    // Takes the clip away again, since the arrows lie in the very bands it excluded.
    dc.RestoreDC(saved);
    if (level.scrolls)
        PaintScrollArrows(dc, level, client);
}

// Each arrow is greyed once the items cannot go further that way.
void CMenuLevelWnd::PaintScrollArrows(CDC& dc, const Level& level, const CRect& client)
{
    const auto arrow = [&](int top, bool up, bool enabled)
    {
        const CRect band(client.left + 1, top, client.right - 1, top + kScrollBand);
        dc.FillSolidRect(&band, GetMenuLook().Background());
        const COLORREF color = GetMenuLook().ItemText(false, !enabled);
        const int cx = band.CenterPoint().x;
        const int cy = band.CenterPoint().y;
        // The up arrow has its base at cy + 2 and its tip at cy - 2; the down arrow is the mirror
        // image.
        const CPoint points[3] = {CPoint(cx - 4, up ? cy + 2 : cy - 2), CPoint(cx + 4, up ? cy + 2 : cy - 2),
                                  CPoint(cx, up ? cy - 2 : cy + 2)};
        FillTriangle(dc, points, color);
    };
    arrow(client.top + 1, true, level.scroll > 0);
    arrow(client.bottom - 1 - kScrollBand, false, level.scroll < MaxScroll(level));
}

// `keep` is the number of levels that stay: 1 leaves the first open, 0 closes the whole menu. The
// deepest goes first.
void CloseLevelsAbove(Session& s, size_t keep)
{
    while (s.levels.size() > keep)
    {
        // Taken out of the vector before its window is destroyed, so code that runs during the
        // destruction no longer finds the level, while the local pointer keeps it alive until
        // then.
        std::unique_ptr<Level> level = std::move(s.levels.back());
        s.levels.pop_back();
        if (level->wnd)
            level->wnd->DestroyWindow();
        if (s.levels.empty())
            break;
    }
}

void OpenLevel(Session& s, HMENU menu, CPoint anchor, int flipX, UINT indexInParent)
{
    if (Find(menu) == nullptr)
        return;
    // A static, so the window class is registered on the first opening only.
    static const bool registered =
        RegisterWindowClass("#32768", CS_SAVEBITS | CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
                            kNoClassBackground) != FALSE;
    (void)registered;
    // The window exists, hidden, before the owner prepares the pop-up (WM_INITMENUPOPUP), as the
    // system's does: an owner may look for it then. Its place follows once the items are known.
    const size_t depth = s.levels.size();
    {
        auto level = std::make_unique<Level>();
        level->menu = menu;
        level->wnd = std::make_unique<CMenuLevelWnd>(s, depth);
        level->screenRect = CRect(anchor, CSize(1, 1));
        s.levels.push_back(std::move(level));
    }
    // Remembered to recognise this level after the owner's handler has run; by then another level
    // may stand at the same depth.
    CWnd* window = s.levels.back()->wnd.get();
    // WS_EX_NOACTIVATE leaves the activation with the owner, which is why keys have to be caught
    // by an application-wide filter.
    if (!window->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "#32768", "", WS_POPUP,
                          s.levels.back()->screenRect, CWnd::FromHandle(s.owner), 0))
    {
        // A sub-menu that cannot be created leaves its parent open; without a first level there is
        // no menu, so the session is cancelled.
        s.levels.pop_back();
        if (s.levels.empty())
            s.Finish(0);
        return;
    }
    if (!(s.flags & TPM_NONOTIFY))
        SendToOwner(s, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                    MAKELPARAM(static_cast<int>(indexInParent), 0));
    // The owner may have closed the menu, or this level, or emptied the pop-up.
    if (s.levels.size() != depth + 1 || s.levels.back()->wnd.get() != window)
        return;
    // An empty pop-up is not shown. For the first level this leaves no levels at all, which the
    // opening functions take to mean that nothing opened.
    if (s.done || Find(menu) == nullptr || GetMenuItemCount(menu) <= 0)
    {
        CloseLevelsAbove(s, depth);
        return;
    }
    Level& placed = *s.levels.back();
    // Measured only now, because the owner may have added, removed or renamed items in
    // WM_INITMENUPOPUP.
    CSize size = Layout(s, placed);
    const CRect work = WorkAreaAt(anchor);
    // Items needing 1200 pixels in a work area of 1000 get a window of 1000 that scrolls.
    if (size.cy > work.Height())
    {
        size.cy = work.Height();
        placed.scrolls = true;
    }
    // The caller's alignment flags apply to the first level only; a sub-menu starts at its anchor
    // and moves just to stay on the screen.
    placed.screenRect = PlaceRect(anchor, size, depth == 0 ? s.flags : 0, flipX);
    window->MoveWindow(placed.screenRect, FALSE);
    window->ShowWindow(SW_SHOWNA);
}

// Keys while the menu is open: arrows move, Enter chooses, Esc and Left close a level.
int NextSelectable(const Level& level, int from, int step)
{
    const MenuData* data = Find(level.menu);
    if (data == nullptr || data->items.empty())
        return -1;
    const int count = static_cast<int>(data->items.size());
    // Adding `count` keeps the remainder from going negative, so the walk wraps both ways. With
    // five items, -1 going down gives (-1 + 1 + 5) % 5 = 0, and 0 going up gives 4. Disabled items
    // can be selected; a menu of separators alone gives -1 after `count` tries.
    int i = from;
    for (int n = 0; n < count; ++n)
    {
        i = (i + step + count) % count;
        if (!data->items[static_cast<size_t>(i)].IsSeparator())
            return i;
    }
    return -1;
}

// The first single "&" decides: "E&xit" matches x and X. A doubled one is a literal ampersand and
// is skipped, so "A&&B &C" matches c. Only ASCII characters can match.
bool MnemonicMatches(const std::string& text, char32_t ch)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] == '&')
        {
            if (text[i + 1] == '&')
            {
                ++i;
                continue;
            }
            return std::tolower(static_cast<unsigned char>(text[i + 1])) ==
                   std::tolower(static_cast<int>(ch < 128 ? ch : 0));
        }
    }
    return false;
}

void OnKey(Session& s, UINT vk, char32_t ch)
{
    if (s.levels.empty())
        return;
    // Keys act on the deepest open level.
    const size_t depth = s.levels.size() - 1;
    Level& level = *s.levels[depth];
    switch (vk)
    {
    case VK_ESCAPE:
        if (depth == 0)
            s.Finish(0);
        else
            CloseLevelsAbove(s, depth);
        return;
    // Left closes a sub-menu. On the first level there is nothing to go back to, so the key is
    // offered to the filter.
    case VK_LEFT:
        if (depth > 0)
            CloseLevelsAbove(s, depth);
        else
            s.Offer(WM_KEYDOWN, VK_LEFT, CPoint());
        return;
    case VK_UP:
    case VK_DOWN:
        // With nothing selected, down selects the first item and up the last.
        Select(s, depth,
               NextSelectable(level,
                              level.selected >= 0 ? level.selected
                              : vk == VK_DOWN     ? -1
                                                  : 0,
                              vk == VK_UP ? -1 : 1));
        return;
    case VK_RIGHT:
        OpenSelectedPopup(s, depth);
        // The level count shows whether a sub-menu really opened. If so, its first item is
        // selected and the arrows carry on there; if not, the filter is offered the key.
        if (s.levels.size() > depth + 1)
            Select(s, depth + 1, NextSelectable(*s.levels[depth + 1], -1, 1));
        else
            s.Offer(WM_KEYDOWN, VK_RIGHT, CPoint());
        return;
    case VK_RETURN:
    case VK_SPACE:
        Activate(s, depth, level.selected);
        // Enter on a pop-up item opens it and, as with Right, moves the selection into it.
        if (s.levels.size() > depth + 1)
            Select(s, depth + 1, NextSelectable(*s.levels[depth + 1], -1, 1));
        return;
    default:
        break;
    }
    const MenuData* data = Find(level.menu);
    if (data == nullptr || ch == 0)
        return;
    // The first item with a matching mnemonic wins. A disabled one is selected, but Activate then
    // does nothing with it.
    for (size_t i = 0; i < data->items.size(); ++i)
    {
        if (MnemonicMatches(data->items[i].text, ch))
        {
            Select(s, depth, static_cast<int>(i));
            Activate(s, depth, static_cast<int>(i));
            return;
        }
    }
}

// Installed on the application object, so it sees the keys meant for any widget before they
// arrive. The menu's windows do not take the activation and would not get keys themselves.
class CMenuKeyFilter : public QObject
{
public:
    explicit CMenuKeyFilter(Session& s) : m_session(s) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A finished menu whose loop has not unwound yet (a dialog runs above it) takes nothing.
        if (m_session.done)
            return QObject::eventFilter(watched, e);
        // Accepting this event makes Qt deliver the key as an ordinary press instead of running a
        // shortcut bound to it.
        if (e->type() == QEvent::ShortcutOverride)
        {
            e->accept();
            return true;
        }
        if (e->type() == QEvent::Wheel)
        {
            // The wheel belongs to the menu too; it goes to the focus window otherwise.
            auto* wheel = static_cast<QWheelEvent*>(e);
            const QPoint global = wheel->globalPosition().toPoint();
            if (wheel->angleDelta().y() != 0)
                WheelAt(m_session, CPoint(global.x(), global.y()), wheel->angleDelta().y());
            // Taken even when it scrolls nothing, so that windows beneath the menu do not scroll.
            return true;
        }
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, e);
        if (e->type() == QEvent::KeyPress)
        {
            // A key may run the owner's handlers, so a modeless session must not be deleted before
            // OnKey returns.
            const MenuHandlerScope scope;
            auto* key = static_cast<QKeyEvent*>(e);
            const UINT vk =
                CWndAccess::VirtualKeyFromQt(key->key(), key->modifiers().testFlag(Qt::KeypadModifier));
            const auto text = key->text().toUcs4();
            // Keys without text pass 0, which OnKey takes as having no mnemonic.
            OnKey(m_session, vk, text.isEmpty() ? 0 : text.front());
        }
        return true; // keys belong to the menu while it is open
    }

private:
    Session& m_session;
};

// Closes the session's windows and tells the owner the menu loop is over.
void CloseSession(Session& session)
{
    // Set first, so that messages caused by the closing windows cannot finish the session once
    // more.
    session.done = true;
    CloseLevelsAbove(session, 0);
    // Cleared before the owner is told, so its handlers already find no menu open and may start
    // another.
    if (g_session == &session)
        g_session = nullptr;
    if (CWnd* owner = CWnd::FromHandle(session.owner))
    {
        // 0xFFFF in the high word with a null menu is how Win32 reports that a menu has closed.
        owner->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        // Looked up again, because the handler of the first message may have destroyed the owner.
        if (CWnd* o = CWnd::FromHandle(session.owner))
            o->SendMessage(WM_EXITMENULOOP, TRUE, 0);
    }
}

void EndModelessSession(Session& session)
{
    // Takes ownership: the session is deleted when this function returns, and the caller must not
    // use it afterwards.
    std::unique_ptr<Session> owned(&session);
    if (owned->keyFilter)
        qApp->removeEventFilter(owned->keyFilter.get());
    // Released while the window still exists; CloseSession destroys it.
    if (!owned->levels.empty() && CWnd::GetCapture() == owned->levels.front()->wnd.get())
        ReleaseCapture();
    CloseSession(*owned);
    // The command is only queued here, so `closed` below runs before the owner handles it.
    if (owned->chosen != 0)
        PostMessage(owned->owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(owned->chosen), 0), 0);
    if (owned->closed)
        owned->closed();
}

void ScheduleModelessEnd(unsigned id)
{
    // Carries the id and not a pointer, since the session may be gone, or another open, by the
    // time this runs.
    PostToUiThread(
        [id]
        {
            if (g_session == nullptr || !g_session->modeless || g_session->id != id)
                return;
            // A dialog opened from one of the menu's handlers runs this loop: the handler still
            // uses the session when the dialog returns.
            if (g_inMenuHandler > 0)
                CallAfterModalLoops([id] { ScheduleModelessEnd(id); });
            else
                EndModelessSession(*g_session);
        });
}
} // namespace
} // namespace menu_detail

// Null except while an owner-drawn item is being measured.
HMENU menu_detail::MeasuringMenu()
{
    return g_measuring;
}

void menu_detail::EndMenuForDialog()
{
    Session* s = g_session;
    if (s == nullptr)
        return;
    // A modeless menu outside its own handlers goes at once, as EndMenu ends it.
    if (s->modeless && g_inMenuHandler == 0)
    {
        CloseModelessMenu();
        return;
    }
    // Its loop or a handler of its windows is on the stack under the dialog: the menu finishes
    // now and its windows go once that unwinds, but they leave the screen and the mouse at once.
    s->Finish(0);
    for (const std::unique_ptr<Level>& level : s->levels)
        if (level->wnd && level->wnd->GetSafeHwnd() != nullptr)
            level->wnd->ShowWindow(SW_HIDE);
    if (!s->levels.empty() && CWnd::GetCapture() == s->levels.front()->wnd.get())
        ReleaseCapture();
}

// The reserved argument and the rectangle are accepted for the Win32 signature but have no effect.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int /*reserved*/, HWND owner, const CRect* /*rect*/)
{
    return TrackPopupMenuFiltered(menu, flags, x, y, owner, {});
}

BOOL TrackPopupMenuFiltered(HMENU menu, UINT flags, int x, int y, HWND owner, MenuMessageFilter filter)
{
    using menu_detail::CloseLevelsAbove;
    using menu_detail::CMenuKeyFilter;
    using menu_detail::Find;
    using menu_detail::g_session;
    using menu_detail::OpenLevel;
    using menu_detail::SendToOwner;
    using menu_detail::Session;
    // Only one menu can be open, so a call made from a handler of an open menu fails here.
    if (g_session != nullptr || Find(menu) == nullptr || CWnd::FromHandle(owner) == nullptr)
        return FALSE;
    EnsureGuiApplication();
    Session session;
    session.owner = owner;
    session.flags = flags;
    session.filter = std::move(filter);
    // Set before the first message goes out, so that a handler can already end the menu.
    g_session = &session;
    SendToOwner(session, WM_ENTERMENULOOP, TRUE, 0);
    OpenLevel(session, menu, CPoint(x, y), -1, 0);
    // The owner may have cancelled the menu while it was being opened, or it may have had nothing
    // to show.
    if (!session.levels.empty() && !session.done)
    {
        CWnd* first = session.levels.front()->wnd.get();
        // With the capture the mouse messages come here even outside the menu, which is how a
        // click elsewhere can cancel it.
        first->SetCapture();
        CMenuKeyFilter filter(session);
        qApp->installEventFilter(&filter);
        QEventLoop loop;
        session.loop = &loop;
        // If the session finished before `loop` was set, no exit was requested, and entering the
        // loop would leave it waiting with nothing to end it.
        if (!session.done)
        {
            const wnd_detail::ModalLoopScope scope(true);
            loop.exec(QEventLoop::AllEvents);
        }
        // Cleared before the local loop goes out of scope, so a later Finish does not reach for
        // it.
        session.loop = nullptr;
        qApp->removeEventFilter(&filter);
        if (CWnd::GetCapture() == first)
            ReleaseCapture();
    }
    menu_detail::CloseSession(session);
    // With TPM_RETURNCMD the caller gets the id itself, 0 when cancelled, and no WM_COMMAND
    // follows.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(session.chosen);
    if (session.chosen != 0)
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(session.chosen), 0), 0);
    return TRUE;
}

BOOL OpenPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner, std::function<void()> closed)
{
    using namespace menu_detail;
    if (g_session != nullptr || Find(menu) == nullptr || CWnd::FromHandle(owner) == nullptr)
        return FALSE;
    EnsureGuiApplication();
    // Covers the owner's handlers during opening: a close requested there only marks the session,
    // which is still in use below.
    const MenuHandlerScope opening;
    static unsigned lastId = 0;
    auto session = std::make_unique<Session>();
    session->owner = owner;
    // This function returns before anything is chosen, so the choice can only arrive as a posted
    // WM_COMMAND.
    session->flags = flags & ~static_cast<UINT>(TPM_RETURNCMD);
    session->modeless = true;
    session->id = ++lastId;
    g_session = session.get();
    SendToOwner(*session, WM_ENTERMENULOOP, TRUE, 0);
    OpenLevel(*session, menu, CPoint(x, y), -1, 0);
    // On this path the local pointer deletes the session. An end already queued for it finds no
    // session with its id and does nothing.
    if (session->levels.empty() || session->done)
    {
        // Nothing showed: the caller keeps the menu and `closed` is not called.
        session->done = true;
        CloseSession(*session);
        return FALSE;
    }
    session->levels.front()->wnd->SetCapture();
    // Belongs to the session, since it has to keep working after this function returns;
    // EndModelessSession removes it from the application first.
    session->keyFilter = std::make_unique<CMenuKeyFilter>(*session);
    qApp->installEventFilter(session->keyFilter.get());
    session->closed = std::move(closed);
    (void)session.release(); // ended by EndModelessSession
    return TRUE;
}

// Does nothing for a menu that is tracked by its own loop.
BOOL CloseModelessMenu()
{
    menu_detail::Session* s = menu_detail::g_session;
    if (s == nullptr || !s->modeless)
        return FALSE;
    // A handler of the menu is still on the stack, so the session is only marked and ended later
    // from the queue.
    if (menu_detail::g_inMenuHandler > 0)
    {
        s->Finish(0);
        return TRUE;
    }
    s->done = true;
    menu_detail::EndModelessSession(*s);
    return TRUE;
}

BOOL EndMenu()
{
    if (menu_detail::g_session == nullptr)
        return FALSE;
    // A menu without a loop of its own goes at once, so that nothing of it outlives the call.
    if (menu_detail::g_session->modeless)
        return CloseModelessMenu();
    menu_detail::g_session->Finish(0);
    return TRUE;
}

// The menu of the deepest open level, or null.
HMENU GetOpenMenu()
{
    auto* s = menu_detail::g_session;
    return s != nullptr && !s->levels.empty() ? s->levels.back()->menu : nullptr;
}

// The window belongs to its level, so the pointer is good only until that level closes.
CWnd* GetOpenMenuWindow()
{
    auto* s = menu_detail::g_session;
    return s != nullptr && !s->levels.empty() ? s->levels.back()->wnd.get() : nullptr;
}

// Ends the menu as if the enabled item `id` had been clicked; the command reaches the owner or the
// caller in the usual way.
BOOL ChooseMenuItem(UINT id)
{
    auto* s = menu_detail::g_session;
    if (s == nullptr || s->done)
        return FALSE;
    // Deeper levels are searched first. A disabled match does not end the search, which goes on
    // with the level below.
    for (size_t i = s->levels.size(); i-- > 0;)
    {
        HMENU holder = nullptr;
        size_t index = 0;
        if (menu_detail::Locate(s->levels[i]->menu, id, MF_BYCOMMAND, &holder, &index) &&
            menu_detail::Find(holder)->items[index].IsEnabled())
        {
            s->Finish(id);
            return TRUE;
        }
    }
    return FALSE;
}
