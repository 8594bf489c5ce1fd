#pragma once
// The MDI child frame that hosts one view: a frame without a system caption
// or border whose caption, caption buttons and border the visual manager
// draws inside its client area. The caption shows the view's link group on
// its group button (a menu changes it) and the view's caption toggle; the
// float button asks the shell to move the view into a floating frame.
//
// Commands go to the view first and to the frame only when the view has no
// handler. The frame owns its view and deletes it when its window is
// destroyed, unless the view was detached first. UI thread only.

#include "chart/ViewHostFrame.h"
#include "platform/frames/Frame.h"
#include "platform/paint/Icon.h"

#include <boost/signals2/connection.hpp>

#include <memory>

class CBaseChartWnd;

// Commands of the host frame.
constexpr UINT ID_FRAME_CLOSE = 57602;
constexpr UINT ID_FRAME_SYSTEM_PRINT = 57360; // the system-menu "Print..."

class CBaseFrame : public CViewHostFrame<CMDIChildWnd>
{
public:
    static constexpr UINT kFrameResource = 545;
    static constexpr int kMinTrackWidth = 296;

    // Builds the caption buttons: the system ones, the toggle when asked,
    // float, then the link group when asked.
    CBaseFrame(bool linkGroupButton, bool toggleButton);
    ~CBaseFrame() override;

    // Creates the frame in `mainFrame`'s MDI area from the frame resource.
    BOOL Create(CMDIFrameWnd* mainFrame, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW);

    // Takes `view` over; with `reparent` the frame becomes its parent. The
    // frame's text, caption group and toggle follow the view; the view is
    // laid out inside the frame.
    void AttachView(CBaseChartWnd* view, bool reparent);
    // Hands the view back without deleting it (it is moving to another frame).
    CBaseChartWnd* DetachView();

    // The picture the caption shows at its left (null: none); not owned.
    void SetSmallIcon(HICON icon) { m_smallIcon = icon; }

    // Whether this frame is the active child of its MDI frame.
    bool IsActiveChild() const;

    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL OnFrameCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) override;

    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    LRESULT OnNcHitTest(CPoint point) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnClose() override;
    void OnEnterSizeMove() override;
    void OnExitSizeMove() override;
    void OnSysCommand(UINT id, LPARAM lParam) override;

private:
    boost::signals2::scoped_connection m_schemeConnection;
    HICON m_smallIcon = nullptr;
};
