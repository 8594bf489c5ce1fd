#pragma once
// A top-level window that holds one view outside the main frame, so the user
// can place views on other monitors. Like the main frame it draws its own
// caption, border and caption buttons; the caption carries the view's link
// group and the command that docks the view back into the main frame. The
// main frame's shortcuts work here too. Commands go to the view first.
//
// The frame owns its view; the main frame owns the frame object (and keeps
// the list of its floating frames, front first). UI thread only.

#include "chart/ViewHostFrame.h"
#include "platform/paint/Icon.h"
#include "platform/window/Wnd.h"

#include <boost/signals2/connection.hpp>

#include <memory>

class CBaseChartWnd;

inline constexpr const char* kFloatFrameClass = "FloatChart";

class CFloatFrame : public CViewHostFrame<CWnd>
{
public:
    static constexpr int kMinTrackWidth = 296;
    static constexpr UINT kSystemPrint = 57360;

    CFloatFrame();
    ~CFloatFrame() override;

    // Registers the window class the frames are created with.
    static void RegisterClass();

    // Takes `view` (null detaches it without deleting it, before a move);
    // with `reparent` the view window moves into this frame. The frame takes
    // the view's text, link group and toggle, and lays the view out.
    void AttachView(CBaseChartWnd* view, bool reparent);
    CBaseChartWnd* DetachView();

    HWND GetOwnerFrame() const { return m_ownerFrame; }
    void SetOwnerFrame(HWND owner) { m_ownerFrame = owner; }
    void SetSmallIcon(HICON icon) { m_smallIcon = icon; }

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSysCommand(UINT id, LPARAM lParam) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnSetFocus(CWnd* oldWnd) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnEnterSizeMove() override;
    void OnExitSizeMove() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) override;
    LRESULT OnNcHitTest(CPoint point) override;
    void OnPaint() override;

private:
    void RunFrameCommand(UINT id);

    HWND m_ownerFrame = nullptr;
    boost::signals2::scoped_connection m_schemeConnection;
    HICON m_smallIcon = nullptr;
    bool m_active = false;
};
