/*
 * Hosts one chart view in a top-level window and passes focus, sizing and commands on to it. A
 * command is offered to the view, then to the group handling, then to the frame's own caption
 * commands; what is left goes to the main frame. That frame is looked up from m_ownerFrame at each
 * use, so a missing owner only drops the steps that need it. Drawing, layout and hit testing are
 * the visual manager's, working from m_caption.
 */
#include "app/FloatFrame.h"

#include "app/MainFrame.h"
#include "chart/BaseChartWnd.h"
#include "chart/LockMenu.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/window/NonClient.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{

// Null for no owner, for a handle without a window object and for a window of another class, so
// callers must test the result.
CMainFrame* MainFrameOf(HWND owner)
{
    return owner != nullptr ? dynamic_cast<CMainFrame*>(CWnd::FromHandlePermanent(owner)) : nullptr;
}
} // namespace

CFloatFrame::CFloatFrame()
{
    CMXVisualManager::BuildCaptionButtons(m_caption, false, true, false);
    // Group 0: g++ 12 takes the empty group key of an ungrouped connect for an
    // uninitialised value.
    m_schemeConnection = GetMXVisualManager()->SchemeChanged.connect(
        0,
        [this]
        {
            // The scheme can change before the window is created or after it is gone.
            if (GetSafeHwnd() != nullptr)
                RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
        });
}

CFloatFrame::~CFloatFrame()
{
    // The slot holds this object's pointer, so it goes first. The window is destroyed here, while
    // the call still reaches this class's OnDestroy and m_view is still there for it.
    m_schemeConnection.disconnect();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
    m_view.reset();
}

void CFloatFrame::RegisterClass()
{
    // The static initialiser runs once, so later calls do not register the class again.
    static const bool registered =
        RegisterWindowClass(kFloatFrameClass, 0, nullptr, kNoClassBackground) != FALSE;
    (void)registered;
}

BOOL CFloatFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style &= ~WS_CAPTION;
    cs.style |= WS_CLIPCHILDREN;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    return TRUE;
}

int CFloatFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    return 0;
}

void CFloatFrame::AttachView(CBaseChartWnd* view, bool reparent)
{
    // DetachView's result is dropped here: the caller must already hold the view's pointer, since
    // it owns the view from now on.
    if (view == nullptr)
    {
        DetachView();
        return;
    }
    // Resetting to the pointer already held would delete the view in use. Another view replaces,
    // and deletes, the one held before.
    if (m_view.get() != view)
        m_view.reset(view);
    if (reparent && view->GetSafeHwnd() != nullptr && GetSafeHwnd() != nullptr)
        view->SetParent(this);
    if (GetSafeHwnd() == nullptr)
        return;
    std::string text;
    if (view->GetSafeHwnd() != nullptr)
        view->GetWindowText(text);
    SetWindowText(text);
    // The caption counts groups one above the link channel: channel 0 is group 1.
    m_caption.group = view->GetLinkChannel() + 1;
    m_caption.toggle = view->GetCaptionToggle() ? 1 : 0;
    CRect client;
    GetClientRect(&client);
    // Attaching does not change the frame's size, so the layout is asked for here instead of
    // waiting for OnSize.
    GetMXVisualManager()->OnChromeSize(this, view, m_caption, client.Width(), client.Height());
    Invalidate(FALSE);
}

CBaseChartWnd* CFloatFrame::DetachView()
{
    return m_view.release();
}

BOOL CFloatFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr &&
        m_view->OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    if (EnableGroupCommand(id, code, extra))
        return TRUE;
    const bool ours = id == static_cast<UINT>(ID_CAPTION_DOCK) || IsCaptionCommand(id);
    if (!ours || code != CN_COMMAND)
        return FALSE;
    // With handlerInfo the router only asks; TRUE then reports a handler without running the
    // command.
    if (handlerInfo == nullptr)
        RunFrameCommand(id);
    return TRUE;
}

BOOL CFloatFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (OnCmdMsg(id, CN_COMMAND, nullptr, nullptr))
        return TRUE;
    // Everything else (the view commands of the shortcuts, say) is the main frame's.
    if (CMainFrame* main = MainFrameOf(m_ownerFrame))
        return main->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    return FALSE;
}

void CFloatFrame::RunFrameCommand(UINT id)
{
    if (m_view == nullptr)
        return;
    if (id == static_cast<UINT>(ID_CAPTION_DOCK))
    {
        if (CMainFrame* main = MainFrameOf(m_ownerFrame))
            main->DockView(this);
    }
    else
        RunCaptionCommand(id);
}

// Only keyboard messages are tried. The shortcut's command is sent to this frame, not to the main
// frame, so it passes through OnCommand and the view gets it first.
BOOL CFloatFrame::PreTranslateMessage(MSG* msg)
{
    // The program's shortcuts work here as in the main frame.
    if (CMainFrame* main = MainFrameOf(m_ownerFrame);
        main != nullptr && main->m_hAccelTable != nullptr && msg->message >= WM_KEYFIRST &&
        msg->message <= WM_KEYLAST && TranslateAccelerator(GetSafeHwnd(), main->m_hAccelTable, msg) != 0)
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

void CFloatFrame::OnSysCommand(UINT id, LPARAM lParam)
{
    // The system uses the low four bits of the id itself, so they are masked off: 0xE013 still
    // matches 0xE010, which is kSystemPrint.
    if ((id & 0xFFF0) == kSystemPrint)
    {
        if (m_view != nullptr)
            m_view->OnPrint();
        return;
    }
    CWnd::OnSysCommand(id, lParam);
}

void CFloatFrame::OnClose()
{
    if (m_view != nullptr && m_view->RefuseClosing())
        return;
    DestroyWindow();
}

void CFloatFrame::OnDestroy()
{
    // The main frame hears of it while the view and its window still exist. A view released by
    // DetachView is no longer in m_view and keeps its window.
    if (CMainFrame* main = MainFrameOf(m_ownerFrame))
        main->OnFloatFrameGone(this);
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        m_view->DestroyWindow();
    CWnd::OnDestroy();
}

void CFloatFrame::OnSetFocus(CWnd* oldWnd)
{
    CWnd::OnSetFocus(oldWnd);
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        m_view->SetFocus();
}

BOOL CFloatFrame::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CFloatFrame::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    m_active = state != WA_INACTIVE;
    // Going inactive clears the main frame's record only while it names this frame, so another
    // frame's entry stays.
    if (CMainFrame* main = MainFrameOf(m_ownerFrame))
    {
        if (m_active)
            main->SetActiveFloatFrame(this);
        else if (main->GetActiveFloatFrame() == this)
            main->SetActiveFloatFrame(nullptr);
    }
    CWnd::OnActivate(state, other, minimized);
    Invalidate(FALSE);
}

void CFloatFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // The view states its limits first; the frame then sets the maximised size and raises the
    // minimum width where needed: 200 becomes 296, 400 stays.
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        m_view->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
    // Maximised, the frame fills its monitor's work area, leaving the task bar visible.
    const CRect work = GetWorkAreaOf(GetSafeHwnd());
    info->ptMaxSize = CPoint(work.Width(), work.Height());
    info->ptMaxPosition = CPoint(0, 0);
    info->ptMinTrackSize.x = std::max<int>(info->ptMinTrackSize.x, kMinTrackWidth);
}

void CFloatFrame::OnEnterSizeMove()
{
    if (m_view != nullptr)
        m_view->OnBeginSizeMove();
}

void CFloatFrame::OnExitSizeMove()
{
    if (m_view != nullptr)
        m_view->OnEndSizeMove();
}

void CFloatFrame::OnSize(UINT, int cx, int cy)
{
    GetMXVisualManager()->OnChromeSize(this, m_view.get(), m_caption, cx, cy);
}

// Leaving the proposed rectangle as it is makes the whole window client area, so the system draws
// no border or caption of its own.
void CFloatFrame::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {}

LRESULT CFloatFrame::OnNcHitTest(CPoint point)
{
    if (IsIconic())
        return CWnd::OnNcHitTest(point);
    return GetMXVisualManager()->ChromeHitTest(this, m_caption, point);
}

void CFloatFrame::OnPaint()
{
    GetMXVisualManager()->DrawChromeFrame(this, m_active, m_caption, m_smallIcon, false);
}
