#pragma once
// The main frame's menu bar: a child window in the menu row under the drawn
// caption (the frame has no system caption, so the menu cannot sit in a
// non-client area above it). It shows the top-level entries of the menu the
// frame hands it (its own, or the active view kind's) and opens an entry's
// pop-up under it; the chosen command goes to the frame as WM_COMMAND.
//
// UI thread only.

#include "platform/window/Wnd.h"

#include <vector>

class CMainMenuBar : public CWnd
{
public:
    BOOL Create(CWnd* parent, UINT id);

    // The menu shown; not owned. Null shows nothing.
    void SetMenu(HMENU menu);
    HMENU GetMenu() const { return m_menu; }
    // The height the bar asks for: the UI font's line plus padding.
    int GetBarHeight() const;
    // The entry rectangles, in client coordinates.
    std::vector<CRect> GetEntryRects() const;
    // Opens entry `index`'s pop-up (or sends an item's command) and tracks it; while it shows,
    // the mouse on another title, or the Left and Right keys, move to that entry's pop-up.
    // False for no entry.
    bool OpenEntry(int index);
    // The entry under a screen point, or -1.
    int EntryAt(CPoint screen) const;
    // The entry whose pop-up shows, or -1.
    int GetOpenEntry() const { return m_openEntry; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    HMENU m_menu = nullptr;
    int m_openEntry = -1;
};
