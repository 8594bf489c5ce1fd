#pragma once
// The main window's tool strip: a narrow column holding four large glyph
// bars (chart types, scale and grid, size and position, drawing tools) one
// above the other. When the window is too short for all of them two arrow
// buttons at the top and bottom scroll the bars by whole glyph rows. Commands
// of the bars go on to the strip's parent. Clicking the strip never
// activates another window.

#include "ui/controls/Button.h"
#include "ui/toolbars/GlyphToolBar.h"

#include <array>
#include <functional>

constexpr UINT kMainToolBarScrollUp = 34542;
constexpr UINT kMainToolBarScrollDown = 34543;

// A right click on a drawing-tool button opens that tool's defaults editor,
// which the chart layer provides: it installs the editor here at start-up
// (an empty function removes it). The editor gets the tool's command.
void SetLineStudyDefaultsEditor(std::function<void(int command)> editor);

class CMXMainToolBar : public CWnd
{
public:
    static constexpr int kToolBarCount = 4;

    CMXMainToolBar();
    ~CMXMainToolBar() override;

    // Creates the strip (WS_CHILD | WS_CLIPCHILDREN, hidden until shown),
    // its scroll buttons and its bars; `widthHint` is the least width.
    BOOL Create(CWnd* parent, int widthHint, UINT id);

    // The strip's width: the widest bar, at least the width hint.
    int GetWidth() const { return m_width; }
    int GetTotalHeight() const { return m_totalHeight; }
    int GetScrollOffset() const { return m_offset; }
    int GetScrollStep() const { return m_step; }
    // The height of each scroll button.
    int GetScrollButtonHeight() const { return m_buttonHeight; }
    CMXLargeGlyphToolBar& GetToolBar(int index) { return m_toolBars[static_cast<size_t>(index)]; }
    CMXGlyphButton& GetScrollUpButton() { return m_scrollUp; }
    CMXGlyphButton& GetScrollDownButton() { return m_scrollDown; }

    // The frame's answer to AFX_WM_TOOLBARMENU: when `wnd` is the strip's
    // drawing-tool bar and a button with a command lies under the screen
    // point, that tool's defaults editor opens. True when it opened.
    bool CommandFromPoint(CWnd* wnd, CPoint screenPoint);

    // Command updates of the bars go on to the parent's handlers.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Places buttons and bars for a client height.
    void Layout(int height);
    int ClientHeight() const;

    CMXGlyphButton m_scrollUp;
    CMXGlyphButton m_scrollDown;
    std::array<CMXLargeGlyphToolBar, kToolBarCount> m_toolBars;
    std::array<int, kToolBarCount> m_heights{};
    int m_width = 0;
    int m_totalHeight = 0;
    int m_offset = 0;
    int m_step = 1;
    int m_buttonHeight = 0;
};
