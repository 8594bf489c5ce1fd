#pragma once
// Frame windows with MFC meaning: a frame holds a view (its first pane,
// AFX_IDW_PANE_FIRST, or the view set active), lays it out over its client
// area, keeps a menu and an accelerator table, and routes commands:
//
//   MDI frame -> active MDI child frame -> its active view -> the child frame
//             -> the MDI frame itself -> the application
//   frame     -> its active view -> the frame itself -> the application
//
// so a view's handlers win over its frame's. A view's handlers are its
// OnCmdMsg override; a frame keeps its own in OnFrameCmdMsg, which the routing
// asks in its place (CN_COMMAND runs the command, CN_UPDATE_COMMAND_UI updates
// its menu item or button). Accelerators are translated in PreTranslateMessage: an MDI child
// frame's table first, then the MDI frame's; their WM_COMMAND goes to the
// top-level frame, which routes it as above. A frame's table is also kept with
// its window (SetWindowAccelerators), for the windows that offer keys to it first.
//
// The MDI frame's client area is an MDI client window (class "MDICLIENT")
// whose children are the MDI child frames. The client keeps which child is
// active (WM_MDIACTIVATE to the old and the new one, wParam the one losing,
// lParam the one gaining activation), shows the active child's menu in the
// frame (its default menu when no child is active), cycles through the
// children (WM_MDINEXT), maximises and restores them (a maximised active
// child hands its state to the next one activated) and arranges them
// (WM_MDICASCADE, WM_MDITILE, WM_MDIICONARRANGE). The window commands
// (ID_WINDOW_CASCADE, _TILE_HORZ, _TILE_VERT, _ARRANGE) go through
// CMDIFrameWnd::OnMDIWindowCmd, the hook a frame overrides to arrange the
// children its own way. The frame's window menu (the pop-up holding those
// commands) lists the child frames each time it opens, as the system's MDI
// frames do; choosing one activates it.
//
// UI thread only.

#include "platform/window/Wnd.h"

#include <string>
#include <vector>

struct HACCEL__;
using HACCEL = HACCEL__*;
class CMDIChildWnd;

// What creation hands a frame (the view it is to hold); may be null.
struct CCreateContext
{
    CWnd* m_pNewView = nullptr;      // an existing view to put in the frame
    CWnd* m_pCurrentFrame = nullptr; // the frame creation started from
};

// Frame styles of LoadFrame: the title shows the active child's title too.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

class CFrameWnd : public CWnd
{
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // A frame left where and as large as the window system would put it.
    static const CRect rectDefault;

    // Creates the frame with the menu of resource `menuId` (0: none). The
    // view of `context`, if any, becomes the first pane.
    virtual BOOL Create(const char* className, const char* windowName, DWORD style = WS_OVERLAPPEDWINDOW,
                        const CRect& rect = rectDefault, CWnd* parent = nullptr, UINT menuId = 0,
                        DWORD exStyle = 0, CCreateContext* context = nullptr);
    // Creates the frame with the menu, accelerator table and title (string)
    // of resource `resourceId`, each used when it exists.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);

    // The view commands go to first: the one set active, else the first pane.
    CWnd* GetActiveView() const;
    void SetActiveView(CWnd* view, BOOL notify = TRUE);
    // The frame whose view is active: this frame, or an MDI frame's active child.
    virtual CFrameWnd* GetActiveFrame();

    // Lays the first pane over the whole client area.
    virtual void RecalcLayout(BOOL notify = TRUE);
    // Shows the frame (`cmdShow`, or SW_SHOW for -1) and activates it.
    virtual void ActivateFrame(int cmdShow = -1);
    // Sets the window text from the title.
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void SetTitle(const char* title);
    std::string GetTitle() const;

    // The accelerator table PreTranslateMessage uses.
    virtual HACCEL GetDefaultAccelerator();

    // The routing above. Override OnFrameCmdMsg for the frame's own handlers.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // The frame's own command handlers: asked after the views (and an MDI
    // frame's active child), before the application. FALSE: no handler.
    virtual BOOL OnFrameCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
    BOOL PreTranslateMessage(MSG* msg) override;

    HMENU m_hMenuDefault = nullptr; // the menu shown while no MDI child is active
    HACCEL m_hAccelTable = nullptr;

protected:
    // Called during WM_CREATE to make the client area's windows; the default
    // creates the view of `context`. FALSE fails the creation.
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnDestroy() override;

    std::string m_strTitle;
    HWND m_activeView = nullptr;

private:
    friend class CMDIChildWnd;
    BOOL m_ownsMenu = FALSE;
};

// The commands of the child frames listed in an MDI frame's window menu: the first nine.
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
constexpr UINT kMdiChildrenListed = 9;

class CMDIFrameWnd : public CFrameWnd
{
public:
    CMDIFrameWnd();

    // The MDI client window (the parent of the child frames).
    HWND m_hWndMDIClient = nullptr;
    CWnd* GetMDIClient() const;

    // Creates the MDI client over the client area (called by OnCreateClient).
    virtual BOOL CreateClient(LPCREATESTRUCT cs, CMenu* windowMenu);

    // The active child frame, and whether it is maximised.
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    // The next child below the active one becomes active (the active one goes
    // to the bottom); MDIPrev activates the bottom child.
    void MDINext();
    void MDIPrev();
    void MDICascade();
    void MDICascade(int type);
    void MDITile();
    void MDITile(int type);
    void MDIIconArrange();
    // Shows `frameMenu` in the frame (null: keep); returns the menu shown before.
    CMenu* MDISetMenu(CMenu* frameMenu, CMenu* windowMenu);

    CFrameWnd* GetActiveFrame() override;
    // The window commands: the default arranges through the MDI client.
    // Override to arrange the children another way; TRUE when handled.
    virtual BOOL OnMDIWindowCmd(UINT id);
    // Shows `menu` (null: the default menu) in the frame.
    virtual void OnUpdateFrameMenu(HMENU menu);
    // Lays the MDI client over the client area.
    void RecalcLayout(BOOL notify = TRUE) override;

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    HACCEL GetDefaultAccelerator() override;
    // The visible child frames in the order they were made: the window menu's list.
    std::vector<CMDIChildWnd*> GetListedChildren() const;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    void OnSetFocus(CWnd* oldWnd) override;
    // A window menu about to open gets the list of child frames after its own items: a
    // separator, then "&1 title" to "&9 title" (AFX_IDM_FIRST_MDICHILD onwards), the active
    // child checked.
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) override;
};

class CMDIChildWnd : public CFrameWnd
{
public:
    CMDIChildWnd();

    // Creates the child frame in `parent`'s MDI client and activates it. It
    // opens maximised when the active child is maximised; rectDefault places
    // it at the next cascade position.
    virtual BOOL Create(const char* className, const char* windowName,
                        DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                        const CRect& rect = rectDefault, CMDIFrameWnd* parent = nullptr,
                        CCreateContext* context = nullptr);
    BOOL LoadFrame(UINT resourceId,
                   DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;

    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIDestroy();
    void MDIMaximize();
    void MDIRestore();
    // The menu the MDI frame shows while this child is active, and the
    // child's accelerator table; either may be null (the frame's own).
    void SetHandles(HMENU menu, HACCEL accel);
    HMENU m_hMenuShared = nullptr;

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // WM_MDIACTIVATE: the default puts this child's menu into the MDI frame
    // (the frame's default menu when no child is active any more).
    virtual void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
};
