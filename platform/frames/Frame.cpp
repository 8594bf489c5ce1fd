/*
 * Builds single and MDI frames on top of CWnd: creation, layout of the client area, menu
 * ownership, focus hand-down and command routing. Creation runs from LoadFrame through Create to
 * CreateEx; OnCreate is written to run inside that call, so the accelerator table and the creation
 * context must be in place before it. An MDI frame keeps hardly any child state itself: its MDI
 * methods are messages to the client window, which answers with the active child and sends
 * WM_MDIACTIVATE back to the children. Those children then choose which menu the frame shows.
 * Views and the MDI client are held as window handles and looked up on each use, so a stored
 * pointer cannot outlive its window.
 */
#include "platform/frames/Frame.h"

#include "platform/frames/detail/MdiClient.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/paint/Resources.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace frame_detail
{
namespace
{
// Where the window system would put a new top-level frame: inset in the work area.
CRect DefaultFrameRect()
{
    const CRect work = GetWorkAreaOf(nullptr);
    // An eighth of the work area stays free on each side: a work area of 1600 by 800 at the origin
    // gives left 200, top 100, right 1400, bottom 700.
    return CRect(work.left + work.Width() / 8, work.top + work.Height() / 8, work.right - work.Width() / 8,
                 work.bottom - work.Height() / 8);
}

bool IsDefault(const CRect& rect)
{
    // The left edge alone is the marker. A rectangle that has it is replaced as a whole, so its
    // other three values are ignored.
    return rect.left == CW_USEDEFAULT;
}

bool IsListedChildCommand(UINT id)
{
    // With nine children listed, the range runs from 0xFF00 to 0xFF08.
    return id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + kMdiChildrenListed;
}

// The pop-up that holds a window command.
bool IsWindowMenu(CMenu& popup)
{
    // One item in the window command range is enough, so the menu is recognised by content and
    // needs no fixed position or title.
    for (int i = 0; i < popup.GetMenuItemCount(); ++i)
    {
        const UINT id = popup.GetMenuItemID(i);
        if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT)
            return true;
    }
    return false;
}

// The list as it is now: the last list and its separator go first.
void ListChildren(CMenu& popup, const std::vector<CMDIChildWnd*>& children, const CWnd* active)
{
    // Runs from the end because deleting by position moves the later items down; going forward
    // would skip the item after each deleted one.
    for (int i = popup.GetMenuItemCount(); i-- > 0;)
        if (IsListedChildCommand(popup.GetMenuItemID(i)))
            popup.DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
    const int count = popup.GetMenuItemCount();
    // A separator reports ID 0. Once the old list is gone its separator is last, and dropping it
    // keeps separators from piling up each time the menu opens.
    if (count > 0 && popup.GetMenuItemID(count - 1) == 0)
        popup.DeleteMenu(static_cast<UINT>(count - 1), MF_BYPOSITION);
    // With no children the menu ends with its own items and gets no separator.
    if (children.empty())
        return;
    popup.AppendMenu(MF_SEPARATOR);
    for (std::size_t n = 0; n < children.size() && n < kMdiChildrenListed; ++n)
    {
        std::string title;
        children[n]->GetWindowText(title);
        // The number is the mnemonic, so the title is escaped before it is appended. The third
        // child, titled "Report", becomes "&3 Report" with command 0xFF02.
        const std::string text = "&" + std::to_string(n + 1) + " " + EscapeMenuText(title);
        popup.AppendMenu(MF_STRING | (children[n] == active ? MF_CHECKED : MF_UNCHECKED),
                         AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(n), text.c_str());
    }
}
} // namespace
} // namespace frame_detail

// CW_USEDEFAULT in the left edge is what IsDefault looks for; the zero right and bottom edges are
// never used as a size.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd* CWnd::GetParentFrame() const
{
    // The climb goes on only through windows with WS_CHILD, so it stops at a top-level window and
    // does not cross to that window's owner. The search starts at the parent: a frame does not
    // find itself.
    for (CWnd* w = (GetStyle() & WS_CHILD) ? GetParent() : nullptr; w != nullptr;
         w = (w->GetStyle() & WS_CHILD) ? w->GetParent() : nullptr)
    {
        if (auto* frame = dynamic_cast<CFrameWnd*>(w))
            return frame;
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    auto* frame = dynamic_cast<CFrameWnd*>(const_cast<CWnd*>(this));
    if (frame == nullptr)
        frame = GetParentFrame();
    // A frame that is itself a child, such as an MDI child, is not the answer; the climb repeats
    // until a frame without WS_CHILD is reached, or gives null when there is none.
    while (frame != nullptr && (frame->GetStyle() & WS_CHILD))
        frame = frame->GetParentFrame();
    return frame;
}

// ---------------------------------------------------------------------------
// CFrameWnd

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // Covers a menu that was loaded for a window that never came to exist. After a normal
    // destruction OnDestroy has already cleared the handle, so the menu is not freed twice.
    if (m_ownsMenu && m_hMenuDefault != nullptr && GetSafeHwnd() == nullptr)
        ::DestroyMenu(m_hMenuDefault);
}

BOOL CFrameWnd::Create(const char* className, const char* windowName, DWORD style, const CRect& rect,
                       CWnd* parent, UINT menuId, DWORD exStyle, CCreateContext* context)
{
    m_strTitle = windowName != nullptr ? windowName : "";
    const CRect place = frame_detail::IsDefault(rect) ? frame_detail::DefaultFrameRect() : rect;
    // A menu handle set before creation wins over the resource and stays the caller's, since
    // m_ownsMenu is set only for a menu loaded here.
    if (menuId != 0 && m_hMenuDefault == nullptr)
    {
        m_hMenuDefault = ::LoadMenu(menuId);
        m_ownsMenu = m_hMenuDefault != nullptr;
    }
    // The context travels as the creation parameter; OnCreate reads it back from lpCreateParams.
    if (!CreateEx(exStyle, className, windowName, style, place, parent, 0, context))
        return FALSE;
    // A child window cannot carry a menu bar, so only a top-level frame gets the menu attached.
    if (m_hMenuDefault != nullptr && !(style & WS_CHILD))
        SetMenu(CMenu::FromHandle(m_hMenuDefault));
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    const std::string title = LoadString(resourceId);
    // Loaded before Create because OnCreate registers the table with the new window. A table that
    // is already set is kept.
    if (m_hAccelTable == nullptr)
        m_hAccelTable = ::LoadAccelerators(resourceId);
    // FWS_ADDTOTITLE is no window style and is masked out before the window is made. Without a
    // MENU resource the menu ID is passed as 0, which makes Create skip the loading.
    return Create(nullptr, title.c_str(), style & ~FWS_ADDTOTITLE, rectDefault, parent,
                  FindResourceData("MENU", resourceId) ? resourceId : 0, 0, context);
}

CWnd* CFrameWnd::GetActiveView() const
{
    CWnd* view = CWnd::FromHandle(m_activeView);
    // The remembered view counts only while it still lies inside this frame. If it was moved
    // elsewhere, or none was set, the window with the first pane's ID stands in, which may be
    // null.
    if (view != nullptr && IsChild(view))
        return view;
    return GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
}

void CFrameWnd::SetActiveView(CWnd* view, BOOL /*notify*/)
{
    m_activeView = view != nullptr ? view->GetSafeHwnd() : nullptr;
}

CFrameWnd* CFrameWnd::GetActiveFrame()
{
    return this;
}

void CFrameWnd::RecalcLayout(BOOL /*notify*/)
{
    // Layout goes by the pane's ID and not by the active view, so setting another view active does
    // not change which window fills the client area.
    CWnd* pane = GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
    if (pane == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    pane->MoveWindow(client);
}

void CFrameWnd::ActivateFrame(int cmdShow)
{
    ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
    // Raises a top-level frame to the front without moving or resizing it. The order of MDI
    // children is left to the client window.
    if (!(GetStyle() & WS_CHILD))
        SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL /*addToTitle*/)
{
    SetWindowText(m_strTitle.c_str());
}

void CFrameWnd::SetTitle(const char* title)
{
    // Only stores the text; the window shows it after OnUpdateFrameTitle. Null counts as an empty
    // title.
    m_strTitle = title != nullptr ? title : "";
}

std::string CFrameWnd::GetTitle() const
{
    return m_strTitle;
}

HACCEL CFrameWnd::GetDefaultAccelerator()
{
    return m_hAccelTable;
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // The view first, so its handlers win over the frame's.
    if (CWnd* view = GetActiveView(); view != nullptr && view->OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    if (OnFrameCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    // The application answers after the top-level frame; a child frame
    // leaves that to the frame it lies in.
    CWinApp* app = AfxGetApp();
    return !(GetStyle() & WS_CHILD) && app != nullptr && app->OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CFrameWnd::OnFrameCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // Names the base class on purpose: calling the virtual OnCmdMsg from here would start the
    // routing again and recurse without end.
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (CWnd::PreTranslateMessage(msg))
        return TRUE;
    // Only keyboard messages can match an accelerator, so the table and the target frame are not
    // looked up for others.
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    // Accelerator commands go to the top-level frame, which routes them.
    const HACCEL table = GetDefaultAccelerator();
    // The table is this frame's own, but the command is sent to the top-level frame. A key from an
    // MDI child's table thus enters the routing at the top and comes back down to the active
    // child. Without a top-level frame this frame receives it.
    CFrameWnd* target = GetTopLevelFrame();
    return table != nullptr &&
           ::TranslateAccelerator((target != nullptr ? target : this)->GetSafeHwnd(), table, msg);
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context)
{
    // A frame without a view is valid, so a missing context or a view without a window counts as
    // success.
    if (context == nullptr || context->m_pNewView == nullptr || context->m_pNewView->GetSafeHwnd() == nullptr)
        return TRUE;
    CWnd* view = context->m_pNewView;
    // A view that already has this parent is left alone; otherwise a failed move returns FALSE,
    // which makes OnCreate fail the creation.
    if (view->GetParent() != this && view->SetParent(this) == nullptr)
        return FALSE;
    SetActiveView(view);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // Kept with the window too, for the windows that offer keys to this frame first.
    if (m_hAccelTable != nullptr)
        SetWindowAccelerators(GetSafeHwnd(), m_hAccelTable);
    // Returning -1 from WM_CREATE handling makes the window system destroy the new window, and
    // CreateEx then fails.
    if (!OnCreateClient(cs, static_cast<CCreateContext*>(cs->lpCreateParams)))
        return -1;
    // Must follow OnCreateClient, which provides the windows to be laid out. The call is virtual,
    // so an MDI frame places its client window here.
    RecalcLayout();
    return 0;
}

void CFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A minimised frame has no useful client area; laying out then would squeeze the pane to
    // nothing.
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* oldWnd)
{
    // The frame passes the keyboard on to its view.
    if (CWnd* view = GetActiveView())
        view->SetFocus();
    else
        CWnd::OnSetFocus(oldWnd);
}

void CFrameWnd::OnDestroy()
{
    // Removed while the handle is still valid, so no table stays registered for a window that is
    // gone.
    SetWindowAccelerators(GetSafeHwnd(), nullptr);
    CWnd::OnDestroy();
    if (m_ownsMenu && m_hMenuDefault != nullptr)
    {
        // The menu is detached before it is destroyed, but only if it is the one on show. While an
        // MDI child's menu is shown, the default menu is not attached and can be destroyed
        // directly.
        if (!(GetStyle() & WS_CHILD) && GetMenu() != nullptr && GetMenu()->GetSafeHmenu() == m_hMenuDefault)
            SetMenu(nullptr);
        ::DestroyMenu(m_hMenuDefault);
        // Clearing both fields keeps the destructor from freeing the menu again and lets a later
        // Create load a new one.
        m_hMenuDefault = nullptr;
        m_ownsMenu = FALSE;
    }
}

// ---------------------------------------------------------------------------
// CMDIFrameWnd

CMDIFrameWnd::CMDIFrameWnd() = default;

CWnd* CMDIFrameWnd::GetMDIClient() const
{
    return CWnd::FromHandle(m_hWndMDIClient);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu*)
{
    CWnd* client = mdi_detail::CreateMdiClient(*this);
    if (client == nullptr)
        return FALSE;
    // From here on the MDI calls reach a client; before this the handle is null and ToClient
    // returns 0 without sending anything.
    m_hWndMDIClient = client->GetSafeHwnd();
    return TRUE;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT cs, CCreateContext*)
{
    // The context is not used: in an MDI frame the views belong to the child frames.
    return CreateClient(cs, nullptr);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    // Starts as FALSE so that the caller's flag is set even when there is no client to fill it in.
    BOOL zoomed = FALSE;
    CWnd* client = GetMDIClient();
    const auto active = client != nullptr ? reinterpret_cast<HWND>(client->SendMessage(
                                                WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&zoomed)))
                                          : nullptr;
    if (maximized != nullptr)
        *maximized = zoomed;
    // The cast gives null when no child is active and also when the active window is not a
    // CMDIChildWnd.
    return dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(active));
}

namespace frame_detail
{
namespace
{
LRESULT ToClient(const CMDIFrameWnd& frame, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    CWnd* client = frame.GetMDIClient();
    // Without a client window each request turns into a no-op with result 0, so the MDI methods
    // can be called before creation.
    return client != nullptr ? client->SendMessage(message, wParam, lParam) : 0;
}

WPARAM HandleOf(CWnd* wnd)
{
    return reinterpret_cast<WPARAM>(wnd != nullptr ? wnd->GetSafeHwnd() : nullptr);
}
} // namespace
} // namespace frame_detail

void CMDIFrameWnd::MDIActivate(CWnd* child)
{
    frame_detail::ToClient(*this, WM_MDIACTIVATE, frame_detail::HandleOf(child));
}

void CMDIFrameWnd::MDIMaximize(CWnd* child)
{
    frame_detail::ToClient(*this, WM_MDIMAXIMIZE, frame_detail::HandleOf(child));
}

void CMDIFrameWnd::MDIRestore(CWnd* child)
{
    frame_detail::ToClient(*this, WM_MDIRESTORE, frame_detail::HandleOf(child));
}

void CMDIFrameWnd::MDINext()
{
    // A zero wParam means "start from the active child"; a zero lParam asks for the next one.
    frame_detail::ToClient(*this, WM_MDINEXT, 0, 0);
}

void CMDIFrameWnd::MDIPrev()
{
    // Same message as MDINext; the nonzero lParam reverses the direction.
    frame_detail::ToClient(*this, WM_MDINEXT, 0, 1);
}

void CMDIFrameWnd::MDICascade()
{
    MDICascade(0);
}

void CMDIFrameWnd::MDICascade(int type)
{
    frame_detail::ToClient(*this, WM_MDICASCADE, static_cast<WPARAM>(type));
}

void CMDIFrameWnd::MDITile()
{
    MDITile(MDITILE_VERTICAL);
}

void CMDIFrameWnd::MDITile(int type)
{
    frame_detail::ToClient(*this, WM_MDITILE, static_cast<WPARAM>(type));
}

void CMDIFrameWnd::MDIIconArrange()
{
    frame_detail::ToClient(*this, WM_MDIICONARRANGE);
}

CMenu* CMDIFrameWnd::MDISetMenu(CMenu* frameMenu, CMenu* windowMenu)
{
    // A null menu is passed on as a null handle. The client's answer is the handle of the menu
    // shown before.
    const LRESULT old = frame_detail::ToClient(
        *this, WM_MDISETMENU,
        reinterpret_cast<WPARAM>(frameMenu != nullptr ? frameMenu->GetSafeHmenu() : nullptr),
        reinterpret_cast<LPARAM>(windowMenu != nullptr ? windowMenu->GetSafeHmenu() : nullptr));
    return CMenu::FromHandle(reinterpret_cast<HMENU>(old));
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child != nullptr ? static_cast<CFrameWnd*>(child) : this;
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT id)
{
    switch (id)
    {
    case ID_WINDOW_ARRANGE:
        MDIIconArrange();
        return TRUE;
    case ID_WINDOW_CASCADE:
        MDICascade();
        return TRUE;
    case ID_WINDOW_TILE_HORZ:
        MDITile(MDITILE_HORIZONTAL);
        return TRUE;
    case ID_WINDOW_TILE_VERT:
        MDITile(MDITILE_VERTICAL);
        return TRUE;
    default:
        // FALSE tells OnCmdMsg that the command was not taken, so it continues along the ordinary
        // routing.
        return FALSE;
    }
}

void CMDIFrameWnd::OnUpdateFrameMenu(HMENU menu)
{
    // Null comes from a child without a menu of its own as well as from the last child losing
    // activation; both end at the default menu. If that is missing too, the shown menu is left as
    // it is.
    const HMENU shown = menu != nullptr ? menu : m_hMenuDefault;
    if (shown != nullptr)
        MDISetMenu(CMenu::FromHandle(shown), nullptr);
}

void CMDIFrameWnd::RecalcLayout(BOOL /*notify*/)
{
    CWnd* client = GetMDIClient();
    // A size message can arrive before the client exists; there is nothing to place yet.
    if (client == nullptr)
        return;
    CRect area;
    GetClientRect(&area);
    client->MoveWindow(area);
}

// The list is rebuilt on each call and a menu command carries only a position in it, so the order
// must be the same when the menu opens and when an item is chosen. Sorting by handle makes it
// independent of the order GetChildren returns. Hidden children are left out and take no number.
std::vector<CMDIChildWnd*> CMDIFrameWnd::GetListedChildren() const
{
    std::vector<CMDIChildWnd*> children;
    if (CWnd* client = GetMDIClient())
        for (CWnd* wnd : client->GetChildren())
            if (auto* child = dynamic_cast<CMDIChildWnd*>(wnd);
                child != nullptr && (child->GetStyle() & WS_VISIBLE))
                children.push_back(child);
    // Handles grow with every new window.
    std::sort(children.begin(), children.end(),
              [](const CWnd* a, const CWnd* b)
              {
                  // Compared as integers because the order of unrelated pointers is not defined by
                  // the language's < operator.
                  return reinterpret_cast<std::uintptr_t>(a->GetSafeHwnd()) <
                         reinterpret_cast<std::uintptr_t>(b->GetSafeHwnd());
              });
    return children;
}

void CMDIFrameWnd::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu)
{
    // The list is put in before the base class handles the pop-up, so its handling meets the new
    // items too. The system menu is never touched.
    if (!sysMenu && popup != nullptr && frame_detail::IsWindowMenu(*popup))
        frame_detail::ListChildren(*popup, GetListedChildren(), MDIGetActive());
    CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (CMDIChildWnd* child = MDIGetActive();
        child != nullptr && child->OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    if (frame_detail::IsListedChildCommand(id))
    {
        const std::vector<CMDIChildWnd*> children = GetListedChildren();
        // The offset in the range is the index: 0xFF02 gives 2, the third child.
        const std::size_t n = id - AFX_IDM_FIRST_MDICHILD;
        // A number beyond the current children ends the routing here, with no handler reported.
        if (n >= children.size())
            return FALSE;
        // A non-null handlerInfo asks only whether a handler exists, so the answer is TRUE and
        // nothing is run.
        if (code == CN_COMMAND && handlerInfo == nullptr)
        {
            // A minimised child is restored first, so choosing it from the list opens it as well
            // as activating it.
            if (children[n]->IsIconic())
                MDIRestore(children[n]);
            MDIActivate(children[n]);
        }
        else if (code == CN_UPDATE_COMMAND_UI && extra != nullptr)
            static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return TRUE;
    }
    // The test relies on the cascade and tile IDs lying between ID_WINDOW_ARRANGE and
    // ID_WINDOW_TILE_VERT. A new command given an ID in this range would be caught here too.
    const bool windowCommand = id >= ID_WINDOW_ARRANGE && id <= ID_WINDOW_TILE_VERT;
    if (windowCommand && handlerInfo != nullptr)
        return TRUE;
    if (windowCommand)
    {
        // When an override of OnMDIWindowCmd declines the command, it falls through to the frame's
        // own handlers and the application.
        if (code == CN_COMMAND && OnMDIWindowCmd(id))
            return TRUE;
        if (code == CN_UPDATE_COMMAND_UI && extra != nullptr)
        {
            // Arranging needs children, so the commands are enabled only while one is active.
            static_cast<CCmdUI*>(extra)->Enable(MDIGetActive() != nullptr);
            return TRUE;
        }
    }
    return CFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg)
{
    return CFrameWnd::PreTranslateMessage(msg);
}

HACCEL CMDIFrameWnd::GetDefaultAccelerator()
{
    return m_hAccelTable;
}

void CMDIFrameWnd::OnSetFocus(CWnd* oldWnd)
{
    // The child frame passes the focus on in its own OnSetFocus, so it ends at the child's view.
    if (CMDIChildWnd* child = MDIGetActive())
        child->SetFocus();
    else
        CFrameWnd::OnSetFocus(oldWnd);
}

// ---------------------------------------------------------------------------
// CMDIChildWnd

CMDIChildWnd::CMDIChildWnd() = default;

BOOL CMDIChildWnd::Create(const char* className, const char* windowName, DWORD style, const CRect& rect,
                          CMDIFrameWnd* parent, CCreateContext* context)
{
    // Without a given parent the main window is used, if it is an MDI frame; otherwise there is no
    // client and creation fails.
    if (parent == nullptr)
        parent = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CWnd* client = parent != nullptr ? parent->GetMDIClient() : nullptr;
    if (client == nullptr)
        return FALSE;
    m_strTitle = windowName != nullptr ? windowName : "";
    BOOL maximized = FALSE;
    // Read before the new window exists, because afterwards the new child may itself be the active
    // one.
    parent->MDIGetActive(&maximized);
    const CRect place = frame_detail::IsDefault(rect) ? mdi_detail::NextCascadeRect(*client) : rect;
    // The show state is taken out of the style and applied later with ShowWindow, once the child
    // is complete. WS_POPUP has to go because it excludes WS_CHILD.
    const DWORD childStyle =
        (style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_POPUP)) | WS_CHILD | WS_CLIPSIBLINGS;
    if (!CreateEx(WS_EX_MDICHILD, className, windowName, childStyle, place, client, 0, context))
        return FALSE;
    // Showing or activating the window runs handlers that may destroy it, and this object with it.
    // The local copy of the handle lets the checks below run without reading a member.
    const HWND handle = GetSafeHwnd();
    if ((style & WS_MAXIMIZE) || maximized)
        ShowWindow(SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE)
        ShowWindow(SW_SHOWMINIMIZED);
    else if (style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    // If the handle no longer maps to this object, the child went away while being shown and no
    // member may be used.
    if (CWnd::FromHandle(handle) != this)
        return FALSE;
    if (style & WS_VISIBLE)
        MDIActivate();
    return CWnd::FromHandle(handle) == this;
}

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    const std::string title = LoadString(resourceId);
    // The menu goes into m_hMenuShared, not m_hMenuDefault: the child never attaches it to itself,
    // the MDI frame shows it while the child is active. Handles set earlier are kept.
    if (m_hMenuShared == nullptr && FindResourceData("MENU", resourceId))
        m_hMenuShared = ::LoadMenu(resourceId);
    if (m_hAccelTable == nullptr)
        m_hAccelTable = ::LoadAccelerators(resourceId);
    return Create(nullptr, title.c_str(), style & ~FWS_ADDTOTITLE, rectDefault,
                  dynamic_cast<CMDIFrameWnd*>(parent), context);
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    // The direct parent is the MDI client; the frame is one level further up.
    CWnd* client = GetParent();
    return client != nullptr ? dynamic_cast<CMDIFrameWnd*>(client->GetParent()) : nullptr;
}

void CMDIChildWnd::MDIActivate()
{
    // The request goes to the client, which tells the children with WM_MDIACTIVATE; the menu
    // changes only when that arrives in OnMDIActivate.
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy()
{
    // Destruction goes through the client rather than directly, since the client keeps track of
    // the active child.
    if (CWnd* client = GetParent())
        client->SendMessage(WM_MDIDESTROY, reinterpret_cast<WPARAM>(GetSafeHwnd()));
}

void CMDIChildWnd::MDIMaximize()
{
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->MDIMaximize(this);
}

void CMDIChildWnd::MDIRestore()
{
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->MDIRestore(this);
}

void CMDIChildWnd::SetHandles(HMENU menu, HACCEL accel)
{
    // The new menu is only stored; the frame shows it at the child's next activation.
    m_hMenuShared = menu;
    m_hAccelTable = accel;
    // Before creation there is no window to register with; OnCreate then does it from
    // m_hAccelTable.
    SetWindowAccelerators(GetSafeHwnd(), accel);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* msg)
{
    return CFrameWnd::PreTranslateMessage(msg);
}

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_MDIACTIVATE:
    {
        const HWND handle = GetSafeHwnd();
        // The child gaining activation is in lParam, so comparing it with the own handle tells
        // gaining from losing.
        OnMDIActivate(reinterpret_cast<HWND>(lParam) == handle,
                      CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                      CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
        return 0;
    }
    case WM_MOUSEACTIVATE:
    {
        // A click inside makes this child the active one, unless it is refused.
        const HWND handle = GetSafeHwnd();
        const LRESULT answer = CFrameWnd::WindowProc(message, wParam, lParam);
        // The base handling may have destroyed this child. The saved handle is checked before
        // GetMDIFrame touches the object.
        CMDIFrameWnd* frame = CWnd::FromHandle(handle) == this ? GetMDIFrame() : nullptr;
        if (frame != nullptr && answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT &&
            frame->MDIGetActive() != this)
            MDIActivate();
        return answer;
    }
    case WM_DESTROY:
    {
        // Parent and handle are fetched first because they may be gone after the base handling.
        // The client is told afterwards using these locals alone.
        CWnd* client = GetParent();
        const HWND handle = GetSafeHwnd();
        const LRESULT result = CFrameWnd::WindowProc(message, wParam, lParam);
        if (client != nullptr)
            mdi_detail::ChildDestroyed(*client, handle);
        return result;
    }
    default:
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* /*deactivateWnd*/)
{
    CMDIFrameWnd* frame = GetMDIFrame();
    if (frame == nullptr)
        return;
    // When activation passes from one child to another, the losing child does nothing, as the
    // gaining one installs its own menu. The default menu returns only when no child takes over.
    if (activate)
        frame->OnUpdateFrameMenu(m_hMenuShared);
    else if (activateWnd == nullptr)
        frame->OnUpdateFrameMenu(nullptr);
}
