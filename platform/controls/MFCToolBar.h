#pragma once
// A tool bar pane: a child window holding a row (or column) of buttons that
// are plain objects, not windows. The bar draws each button through the
// button's own drawing operation, tracks the hovered and pressed button and,
// when a press is released over the same enabled button, sends the button's
// command to its owner as WM_COMMAND (posted). Buttons take their enabled
// and checked state from the owner's command-update handlers: a frame may
// ask for the pass with WM_IDLEUPDATECMDUI, and a visible bar also runs it
// on its own a few times a second, as an idle loop would. Tooltips and status prompts come from the
// string table entry of the command: the text before the line break is the
// prompt, the text after it the tooltip.
//
// The style given at creation is split: its window-style bits (WS_*) make
// the window, its pane-style bits (CBRS_*) are kept as the pane style.
// Layout is virtual at every step (size calculation, location adjustment,
// the layout-adjustment pass, loading and saving the state) so derived bars
// can replace it.

#include "platform/window/Wnd.h"

#include <memory>
#include <string>
#include <vector>

class CMFCToolBar;

// Pane styles.
constexpr DWORD CBRS_NOALIGN = 0x00000000;
constexpr DWORD CBRS_FLOATING = 0x00000001;
constexpr DWORD CBRS_SIZE_FIXED = 0x00000002;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x00000004;
constexpr DWORD CBRS_HIDE_INPLACE = 0x00000008;
constexpr DWORD CBRS_TOOLTIPS = 0x00000010;
constexpr DWORD CBRS_FLYBY = 0x00000020;
constexpr DWORD CBRS_FLOAT_MULTI = 0x00000040;
constexpr DWORD CBRS_BORDER_3D = 0x00000080;
constexpr DWORD CBRS_BORDER_LEFT = 0x00000100;
constexpr DWORD CBRS_BORDER_TOP = 0x00000200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x00000400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x00000800;
constexpr DWORD CBRS_BORDER_ANY = 0x00000F00;
constexpr DWORD CBRS_ALIGN_LEFT = 0x00001000;
constexpr DWORD CBRS_ALIGN_TOP = 0x00002000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x00004000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x00008000;
constexpr DWORD CBRS_ALIGN_ANY = 0x0000F000;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
// The bits of a creation style that are pane style.
constexpr DWORD CBRS_ALL = 0x0040FFFF;
constexpr DWORD AFX_DEFAULT_TOOLBAR_STYLE =
    WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY;

// The first tool bar's control id.
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

// Button style bits.
constexpr UINT TBBS_BUTTON = 0x0000;
constexpr UINT TBBS_SEPARATOR = 0x0001;
constexpr UINT TBBS_CHECKBOX = 0x0002;
constexpr UINT TBBS_GROUP = 0x0004;
constexpr UINT TBBS_CHECKGROUP = TBBS_GROUP | TBBS_CHECKBOX;
constexpr UINT TBBS_CHECKED = 0x0100;
constexpr UINT TBBS_PRESSED = 0x0200;
constexpr UINT TBBS_DISABLED = 0x0400;
constexpr UINT TBBS_INDETERMINATE = 0x0800;
constexpr UINT TBBS_HIDDEN = 0x1000;

// Frame messages of the bars: the status prompt of a command (wParam the
// command id; AFX_IDS_IDLEMESSAGE when the mouse leaves the buttons) goes to
// the bar's frame; the frame asks its bars to run the command update with
// WM_IDLEUPDATECMDUI (wParam: disable buttons no handler serves).
constexpr UINT WM_SETMESSAGESTRING = 0x0362;
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;

// Registered message sent to the bar's frame (else its owner) on a right
// click in a bar: wParam the bar's HWND, lParam the screen point (x low word,
// y high word). A frame answering it non-zero has handled the click.
extern const UINT AFX_WM_TOOLBARMENU;

class CMFCToolBarButton
{
public:
    CMFCToolBarButton();
    // `image` -1: no image.
    CMFCToolBarButton(UINT id, int image, const char* text = nullptr);
    virtual ~CMFCToolBarButton();
    CMFCToolBarButton(const CMFCToolBarButton&) = delete;
    CMFCToolBarButton& operator=(const CMFCToolBarButton&) = delete;

    UINT m_nID = 0;
    UINT m_nStyle = TBBS_BUTTON;
    std::string m_strText;
    BOOL m_bText = FALSE;  // the text shows
    BOOL m_bImage = FALSE; // the image shows

    int GetImage() const { return m_iImage; }
    void SetImage(int image) { m_iImage = image; }
    const CRect& Rect() const { return m_rect; }
    void SetRect(const CRect& rect) { m_rect = rect; }
    BOOL IsVisible() const { return (m_nStyle & TBBS_HIDDEN) == 0; }
    void SetVisible(BOOL visible);
    CMFCToolBar* GetParentToolBar() const { return m_pWndParent; }

    // Draws the button in `rect`; `highlight` while the mouse is over it
    // (and no other button is held). The default: a face while highlighted
    // or pressed, then the text centred.
    virtual void OnDraw(CDC* dc, const CRect& rect, BOOL horz, BOOL highlight);
    // The size the button takes; the default is `defaultSize`, wider for a
    // shown text.
    virtual CSize OnCalculateSize(CDC* dc, const CSize& defaultSize, BOOL horz);

private:
    friend class CMFCToolBar;
    int m_iImage = -1;
    CRect m_rect;
    CMFCToolBar* m_pWndParent = nullptr;
};

class CMFCToolBar : public CWnd
{
public:
    CMFCToolBar();
    ~CMFCToolBar() override;

    BOOL Create(CWnd* parent, DWORD style = AFX_DEFAULT_TOOLBAR_STYLE, UINT id = AFX_IDW_TOOLBAR);
    // `ctrlStyle` is kept for the callers' sake; `borders` as SetBorders.
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = AFX_DEFAULT_TOOLBAR_STYLE,
                  CRect borders = CRect(1, 1, 1, 1), UINT id = AFX_IDW_TOOLBAR);

    DWORD GetPaneStyle() const { return m_dwStyle; }
    virtual void SetPaneStyle(DWORD style);
    // Space kept free inside the window's edges.
    void SetBorders(int left, int top, int right, int bottom);
    void SetBorders(const CRect& borders)
    {
        SetBorders(borders.left, borders.top, borders.right, borders.bottom);
    }
    CRect GetBorders() const { return m_borders; }

    // The bar takes the button over; index -1 appends. Answers its index, or -1.
    int InsertButton(std::unique_ptr<CMFCToolBarButton> button, int index = -1);
    BOOL RemoveButton(int index);
    void RemoveAllButtons();
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    CMFCToolBarButton* GetButton(int index) const;
    // -1 when no button has the command.
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    // Client rectangle of the button; empty for a bad index.
    void GetItemRect(int index, CRect* rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    // The visible button under a client point, or -1.
    virtual int HitTest(CPoint point);
    int GetHighlightedButton() const { return m_highlighted; }

    // The size of one button before a button's own size calculation.
    CSize GetButtonSize() const { return m_buttonSize; }
    void SetSizes(const CSize& button);

    // Size calculation: the size the bar needs for its buttons and borders,
    // one row or one column by its alignment.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    virtual CSize CalcSize(BOOL vertDock);
    // Places the buttons (their Rect) from the size calculation.
    virtual void AdjustLocations();
    // Called after buttons or sizes change: places the buttons and repaints.
    virtual void AdjustLayout();
    // Restoring and storing the bar's buttons and layout under the program's
    // settings: nothing is kept by the base bar; both answer success.
    virtual BOOL LoadState(const char* profileName = nullptr, int index = -1,
                           UINT id = static_cast<UINT>(-1));
    virtual BOOL SaveState(const char* profileName = nullptr, int index = -1,
                           UINT id = static_cast<UINT>(-1));
    BOOL IsHorizontal() const { return (m_dwStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) == 0; }

    // The command update of every button against `target` (the owner's
    // command handlers).
    virtual void OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler);
    // Re-reads the tooltip of every button.
    void UpdateTooltips();
    // Tooltip and status prompt of a button: the string-table text of its
    // command split at the line break (without one both are the whole text).
    virtual BOOL GetToolTipText(int index, std::string& text) const;
    virtual BOOL GetPromptText(int index, std::string& text) const;
    // The tooltip shown for the button under the mouse; empty when none.
    const std::string& GetCurrentToolTip() const { return m_currentTip; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    // The double-click hook: the default takes the second click as a press.
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    // Offers the click to the windows above (AFX_WM_TOOLBARMENU).
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The bar's background; the default fills with the face colour.
    virtual void OnFillBackground(CDC* dc, const CRect& client);
    // Runs the button's command (WM_COMMAND to the owner).
    virtual BOOL InvokeCommand(int index);
    // Where commands and command updates go: the owner.
    CWnd* GetCommandTarget() const;

    DWORD m_dwStyle = 0;
    CRect m_borders{1, 1, 1, 1};
    CSize m_buttonSize{23, 22};
    int m_highlighted = -1;
    int m_pressed = -1;

private:
    void SetHighlighted(int index);
    void InvalidateButton(int index);
    void ShowPrompt(int index);
    void EnsureToolTip();

    std::vector<std::unique_ptr<CMFCToolBarButton>> m_buttons;
    std::unique_ptr<class CToolTipCtrl> m_toolTip;
    std::string m_currentTip;
    int m_tipTools = 0; // tools keyed 1..m_tipTools (button index + 1)
    bool m_trackingLeave = false;
};
