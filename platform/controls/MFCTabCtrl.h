#pragma once
// A tab strip that owns one window per tab: the tabs run along the top, the
// active tab's window fills the rest and the others are hidden. Beyond the
// plain tab control it keeps a list of extra button windows laid out at the
// end of the tab row, an optional close button on the active tab, and
// remembers whether the current activation came from the user's click.
// Each tab operation is virtual so a derived strip can hook it.

#include "platform/window/Wnd.h"

#include <string>
#include <vector>

class CMFCTabCtrl : public CWnd
{
public:
    CMFCTabCtrl();

    BOOL Create(const CRect& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);

    // The tab's window becomes a child of the strip; index -1 appends.
    void AddTab(CWnd* wnd, const std::string& label) { InsertTab(wnd, label, -1); }
    virtual void InsertTab(CWnd* wnd, const std::string& label, int index);
    // The tab's window is hidden, not destroyed. False for a bad index.
    virtual BOOL RemoveTab(int index);
    virtual void RemoveAllTabs();
    // Shows the tab's window and hides the others. False for a bad index.
    virtual BOOL SetActiveTab(int index);
    virtual BOOL SwapTabs(int first, int second);
    // Moves the tab at `from` so it ends at index `to`.
    virtual void MoveTab(int from, int to);
    // The tab row height from the window's font.
    virtual void SetTabsHeight();

    int GetTabsNum() const { return static_cast<int>(m_tabs.size()); }
    int GetActiveTab() const { return m_active; }
    CWnd* GetTabWnd(int index) const;
    std::string GetTabLabel(int index) const;
    // False for a bad index.
    BOOL SetTabLabel(int index, const std::string& label);
    int GetTabsHeight() const { return m_tabsHeight; }
    // Client rectangle of a tab; false for a bad index.
    BOOL GetTabRect(int index, CRect& rect) const;
    // The tab under a client point, or -1.
    int GetTabFromPoint(CPoint point) const;

    void EnableActiveTabCloseButton(BOOL enable = TRUE);
    BOOL IsActiveTabCloseButton() const { return m_activeCloseButton; }
    // The close button's client rectangle; empty when there is none.
    CRect GetTabCloseButton() const;

    void SetTabBorderSize(int size);
    int GetTabBorderSize() const { return m_borderSize; }
    void EnableAutoColor(BOOL enable = TRUE);
    BOOL IsAutoColor() const { return m_autoColor; }

    // Background of a tab; the default is a grey, lighter for the active tab.
    virtual COLORREF GetTabBkColor(int index) const;

    // Laid out right to left at the end of the tab row, in list order.
    std::vector<HWND> m_lstButtons;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    // A quick second press acts as a press (the close button, another tab).
    void OnLButtonDblClk(UINT flags, CPoint point) override { OnLButtonDown(flags, point); }
    // Completes a press of the close button: OnActiveTabClose when the
    // release lies inside the button.
    void OnLButtonUp(UINT flags, CPoint point) override;
    // The close button was clicked: the active tab is removed and its window destroyed.
    virtual void OnActiveTabClose();

    // Lays out the tabs, the extra buttons and the active tab's window.
    void RecalcLayout();

    int m_tabsHeight = 20;
    int m_borderSize = 1;
    BOOL m_autoColor = TRUE;
    BOOL m_activeCloseButton = FALSE;
    // Set while an activation made by the user's click is in progress.
    BOOL m_bUserSelectedTab = FALSE;
    // A tab change also gives the focus to the tab's window.
    BOOL m_bActivateTabWnd = TRUE;
    // The close button is held down by the left button.
    BOOL m_closePressed = FALSE;
    BOOL m_closeHighlighted = FALSE;

private:
    struct Tab
    {
        CWnd* wnd = nullptr;
        std::string label;
        CRect rect;
    };
    std::vector<Tab> m_tabs;
    int m_active = -1;
};
