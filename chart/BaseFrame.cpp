/*
 * Hosts one view in an MDI child frame whose caption and border are drawn in the client area. The
 * visual manager does the layout, painting and hit testing, all from the shared m_caption, so a
 * change to the caption must be followed by a repaint. AttachView takes ownership of a view and
 * copies its title, link group and toggle; DetachView gives it up, and otherwise the view is
 * deleted with the frame. Size, focus and close events are passed on to the view or checked with
 * it.
 */
#include "chart/BaseFrame.h"

#include "chart/BaseChartWnd.h"
#include "chart/LockMenu.h"
#include "chart/ViewShell.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/window/NonClient.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{

// One window class for every host frame: no cursor (the frame sets its own
// by hit test), no background (the frame paints all of it) and no icon.
const char* FrameClassName()
{
    // The static registers the class on the first call; later frames reuse the name.
    static const char* name = AfxRegisterWndClass(0, nullptr, kNoClassBackground);
    return name;
}
} // namespace

CBaseFrame::CBaseFrame(bool linkGroupButton, bool toggleButton)
{
    CMXVisualManager::BuildCaptionButtons(m_caption, true, linkGroupButton, toggleButton);
    // Group 0: g++ 12 takes the empty group key of an ungrouped connect for an
    // uninitialised value.
    m_schemeConnection = GetMXVisualManager()->SchemeChanged.connect(0,
                                                                     [this]
                                                                     {
                                                                         // The frame object exists before Create and can
                                                                         // outlast its window, and a scheme change may arrive
                                                                         // at either time.
                                                                         if (GetSafeHwnd() != nullptr)
                                                                             Invalidate(TRUE);
                                                                     });
}

CBaseFrame::~CBaseFrame()
{
    // Disconnected first so that a scheme change cannot call into a frame that is being torn down.
    m_schemeConnection.disconnect();
    // The view's window goes first: it is a child of this frame.
    m_view.reset();
}

BOOL CBaseFrame::Create(CMDIFrameWnd* mainFrame, DWORD style)
{
    return LoadFrame(kFrameResource, style, mainFrame, nullptr);
}

BOOL CBaseFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CMDIChildWnd::PreCreateWindow(cs))
        return FALSE;
    // Changed after the base call so that its own style adjustments cannot bring the system border
    // back. WS_CLIPCHILDREN keeps the frame's painting off the view.
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    cs.style &= ~(WS_CAPTION | WS_THICKFRAME);
    cs.style |= WS_CLIPCHILDREN;
    cs.lpszClass = FrameClassName();
    return TRUE;
}

void CBaseFrame::PostNcDestroy()
{
    // The view's window went with the frame's; its object goes now.
    m_view.reset();
    // Comes last: MFC's frame version deletes the object, so no member may be used after it.
    CMDIChildWnd::PostNcDestroy();
}

void CBaseFrame::AttachView(CBaseChartWnd* view, bool reparent)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the view, hence the
    // test. A different view replaces and deletes the old one, and null just empties the frame.
    if (m_view.get() != view)
        m_view.reset(view);
    if (view == nullptr)
        return;
    if (reparent && view->GetSafeHwnd() != nullptr && GetSafeHwnd() != nullptr)
        view->SetParent(this);
    // A view can be made active only once its window is a child of this frame; one without a
    // window is merely owned for now.
    if (view->GetSafeHwnd() != nullptr && view->GetParent() == this)
        SetActiveView(view);
    if (GetSafeHwnd() == nullptr)
        return;
    std::string text;
    if (view->GetSafeHwnd() != nullptr)
        view->GetWindowText(text);
    SetWindowText(text.c_str());
    // Shifts the channel so that 0 means no link: -1 becomes 0, channels 0 to 4 become groups 1 to
    // 5, and 5 (all groups) becomes 6.
    m_caption.group = view->GetLinkChannel() + 1;
    Invalidate();
    m_caption.toggle = view->GetCaptionToggle() ? 1 : 0;
    Invalidate();
    RecalcLayout();
}

CBaseChartWnd* CBaseFrame::DetachView()
{
    // Clears the frame's active-view pointer, which would otherwise keep naming a view that now
    // belongs to someone else. The view's window is still a child of this frame until the caller
    // reparents it.
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr && GetActiveView() == m_view.get())
        SetActiveView(nullptr);
    return m_view.release();
}

bool CBaseFrame::IsActiveChild() const
{
    CMDIFrameWnd* frame = GetMDIFrame();
    return frame != nullptr && frame->MDIGetActive() == this;
}

void CBaseFrame::RecalcLayout(BOOL)
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    GetMXVisualManager()->OnChromeSize(this, m_view.get(), m_caption, client.Width(), client.Height());
}

void CBaseFrame::OnSize(UINT type, int cx, int cy)
{
    // The frame lays its view out inside the frame it draws, not over the
    // whole client area, so the frame window's own layout is skipped.
    CWnd::OnSize(type, cx, cy);
    GetMXVisualManager()->OnChromeSize(this, m_view.get(), m_caption, cx, cy);
}

void CBaseFrame::OnPaint()
{
    GetMXVisualManager()->DrawChromeFrame(this, IsActiveChild(), m_caption, m_smallIcon, false);
}

BOOL CBaseFrame::OnEraseBkgnd(CDC*)
{
    // Claims the erase as done, since OnPaint covers the frame; erasing first would only flicker.
    return TRUE;
}

LRESULT CBaseFrame::OnNcHitTest(CPoint point)
{
    // The caption and border lie in the client area, so the default test would not recognise them
    // for dragging or sizing.
    return GetMXVisualManager()->ChromeHitTest(this, m_caption, point);
}

void CBaseFrame::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd)
{
    CMDIChildWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->DrawMenuBar();
    // The caption shows whether this is the active child.
    Invalidate(FALSE);
}

void CBaseFrame::OnSetFocus(CWnd* oldWnd)
{
    CWnd::OnSetFocus(oldWnd);
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        m_view->SetFocus();
}

void CBaseFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // The view states its limits first and the frame then raises the minimum width: 200 becomes
    // 296, while 400 stands.
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        m_view->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
    CMDIChildWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize.x = std::max<int>(info->ptMinTrackSize.x, kMinTrackWidth);
}

void CBaseFrame::OnClose()
{
    // ID_FRAME_CLOSE and the view's CloseFrame also arrive as WM_CLOSE, so a refusal here covers
    // them too.
    if (m_view != nullptr && m_view->RefuseClosing())
        return;
    CMDIChildWnd::OnClose();
}

void CBaseFrame::OnEnterSizeMove()
{
    CMDIChildWnd::OnEnterSizeMove();
    if (m_view != nullptr)
        m_view->OnBeginSizeMove();
}

void CBaseFrame::OnExitSizeMove()
{
    CMDIChildWnd::OnExitSizeMove();
    if (m_view != nullptr)
        m_view->OnEndSizeMove();
}

void CBaseFrame::OnSysCommand(UINT id, LPARAM lParam)
{
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xE013
    // still matches 0xE010 (57360).
    if ((id & 0xFFF0) == ID_FRAME_SYSTEM_PRINT)
    {
        if (m_view != nullptr)
            m_view->OnPrint();
        return;
    }
    CMDIChildWnd::OnSysCommand(id, lParam);
}

BOOL CBaseFrame::OnFrameCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (EnableGroupCommand(id, code, extra))
        return TRUE;
    const bool ours = id == ID_FRAME_CLOSE || id == ID_CAPTION_FLOAT || IsCaptionCommand(id);
    if (code != CN_COMMAND || !ours)
        return CMDIChildWnd::OnFrameCmdMsg(id, code, extra, handlerInfo);
    // A query for a handler gets TRUE without the command being run.
    if (handlerInfo != nullptr)
        return TRUE;
    // Handled before the check for a view so that an empty frame can still be closed. The frame
    // may be gone once SendMessage returns, so nothing of it is used after that.
    if (id == ID_FRAME_CLOSE)
    {
        SendMessage(WM_CLOSE);
        return TRUE;
    }
    if (m_view == nullptr)
        return TRUE;
    if (id == ID_CAPTION_FLOAT)
    {
        if (IViewShell* shell = GetViewShell())
            shell->FloatView(m_view.get());
    }
    else
        RunCaptionCommand(id);
    return TRUE;
}
