#pragma once
// A child window that stacks child windows of one height under each other at
// full width and scrolls them vertically, pixel by pixel, with the program's
// own vertical scroll bar. It paints only its background (the scheme's grid
// background) and owns the children added to it. It takes no mouse input of
// its own: presses and moves go to its scroll bar; owners that want the wheel
// handle it and call ScrollBy. UI thread only.

#include "ui/table/ScrollBars.h"
#include "ui/window/BufferedWnd.h"

#include <functional>
#include <memory>
#include <vector>

class CMXVerticalScrollPanel : public CBufferedWnd
{
public:
    // A line step is this fraction of the scrollable extent.
    static constexpr int kLineDivisor = 10;

    explicit CMXVerticalScrollPanel(int panelHeight);
    ~CMXVerticalScrollPanel() override;

    // Takes ownership of a created child window and appends it; updates the
    // scroll bar but does not place the child (call LayoutPanels).
    void AddPanel(CWnd* panel);
    // Every child's height; the total height follows, nothing else changes.
    void SetPanelHeight(int height);
    // Destroys and deletes every child. The scroll bar and the offset stay as
    // they are until the next UpdateScrollBar.
    void RemoveAllPanels();
    // The children in reverse order (the last comes first); not yet placed.
    void ReversePanels();
    // Child i at (0, i * panel height - offset), client width by panel height;
    // a child without a window keeps its slot.
    void LayoutPanels();
    // Moves the content down by `delta` pixels (a positive delta scrolls
    // toward the first child) within 0 .. the largest offset, then updates the
    // bar, places the children and redraws. Owners pass 10 per wheel notch.
    void ScrollBy(int delta);
    // Clamps the offset to the largest one and sets the vertical bar: the
    // positions 0 .. total height - 1, a page of the client height, the
    // offset as position. Reports a change of the bar's visibility.
    void UpdateScrollBar();

    int GetOffset() const { return m_offset; }
    int GetPanelHeight() const { return m_panelHeight; }
    int GetClientHeight() const { return m_clientHeight; }
    int GetTotalHeight() const { return m_totalHeight; }
    // The largest offset: the last child's bottom at the client's bottom.
    int GetMaxOffset() const;
    int GetPanelCount() const { return static_cast<int>(m_panels.size()); }
    CWnd* GetPanel(int index) const;
    const CMXScrollBars& GetScrollBars() const { return m_scrollBars; }

    // Called with the new visibility when the vertical bar shows or hides.
    std::function<void(bool visible)> onBarVisibility;

    void DrawPane(CDC* dc) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScrollCode(UINT code);

private:
    void RecomputeTotal();
    void RedrawAll();

    std::vector<std::unique_ptr<CWnd>> m_panels;
    int m_panelHeight;
    int m_clientHeight = 0;
    int m_totalHeight = 0;
    int m_offset = 0;
    CMXScrollBars m_scrollBars{this};
};
