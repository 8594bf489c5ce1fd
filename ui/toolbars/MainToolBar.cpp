/*
 * Stacks four large glyph bars in one vertical strip and scrolls them when they do not fit. Create
 * makes the two scroll buttons and the bars and records their heights; Layout then places them
 * from m_offset, the number of pixels the stack is shifted up. OnSize and the scroll commands go
 * through Layout again. Other commands pass on to the parent window, and CommandFromPoint hands a
 * drawing tool's command to a separately installed editor function.
 */
#include "ui/toolbars/MainToolBar.h"

#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{
constexpr int kScrollRepeatMs = 300;
// The rows the strip stacks, top to bottom; the last is the drawing tools.
constexpr int kStripRows[CMXMainToolBar::kToolBarCount] = {kToolBarChartTypes, kToolBarScaleAndGrid,
                                                           kToolBarSizeAndPosition, kToolBarLineTools};
// The place in kStripRows, not the row number: kToolBarLineTools is row 4 but stands at index 3
// here. Reordering the strip means changing this too.
constexpr int kLineToolBarIndex = 3;

std::function<void(int)>& LineStudyDefaultsEditor()
{
    // A function-local static exists from its first use, whatever calls first. Until an editor is
    // set it is empty, and CommandFromPoint tests for that.
    static std::function<void(int)> editor;
    return editor;
}

bool CreateScrollButton(CMXGlyphButton& button, CWnd* parent, char glyph, UINT id, const char* tip)
{
    button.SetGlyph(glyph);
    // Created without WS_VISIBLE: Layout decides whether the button shows.
    if (!button.Create("", WS_CHILD, CRect(0, 0, 0, 0), parent, id))
        return false;
    button.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
    button.m_bDrawFocus = FALSE;
    // While the button is held down it keeps sending its command, so scrolling goes on without
    // further clicks.
    button.SetAutorepeatMode(kScrollRepeatMs);
    button.SetTooltip(tip);
    return true;
}
} // namespace

void SetLineStudyDefaultsEditor(std::function<void(int command)> editor)
{
    LineStudyDefaultsEditor() = std::move(editor);
}

CMXMainToolBar::CMXMainToolBar() = default;

CMXMainToolBar::~CMXMainToolBar()
{
    // The children are members: they go with the strip, before the members die.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL CMXMainToolBar::Create(CWnd* parent, int widthHint, UINT id)
{
    if (!CreateEx(0, nullptr, "Main Tool Bar", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    m_buttonHeight = GetPrivateFonts().toolArrowSize.cy;
    if (!CreateScrollButton(m_scrollUp, this, '^', kMainToolBarScrollUp, " Scroll Up") ||
        !CreateScrollButton(m_scrollDown, this, 'v', kMainToolBarScrollDown, " Scroll Down"))
        return FALSE;

    m_width = widthHint;
    m_totalHeight = 0;
    for (int i = 0; i < kToolBarCount; ++i)
    {
        CMXLargeGlyphToolBar& toolBar = m_toolBars[static_cast<size_t>(i)];
        if (!CMXLargeGlyphToolBar::CreateFromTable(toolBar, this, kStripRows[i]))
            return FALSE;
        const CSize size = toolBar.CalcFixedLayout(FALSE, FALSE);
        m_heights[static_cast<size_t>(i)] = size.cy;
        // The hint is only a minimum; the widest bar can raise it. With a 24-pixel cell a bar
        // needs 49 pixels, so a hint of 40 becomes 49.
        m_width = std::max(m_width, static_cast<int>(size.cx));
        m_totalHeight += size.cy;
    }
    m_offset = 0;
    // One step is one row of large buttons, the cell plus its spacing pixel. It must be set before
    // Layout, which divides by it.
    m_step = GetPrivateFonts().iconCell24.cy + 1;
    Layout(ClientHeight());
    return TRUE;
}

int CMXMainToolBar::ClientHeight() const
{
    CRect client;
    GetClientRect(&client);
    return client.Height();
}

void CMXMainToolBar::Layout(int height)
{
    // A size message can come while the window is still being created; a width of 0 stops here,
    // before the division by m_step.
    if (m_width == 0 || GetSafeHwnd() == nullptr)
        return;
    const int g = m_buttonHeight;
    m_scrollUp.MoveWindow(0, 0, m_width, g);

    // Whole rows that fit between the scroll buttons, but at least one. With height 300, buttons
    // of 16 and a step of 25, 268 pixels round down to 250.
    const int visible = std::max((height - 2 * g) / m_step * m_step, m_step);
    if (visible < m_totalHeight)
    {
        m_scrollUp.ShowWindow(SW_SHOW);
        m_scrollDown.ShowWindow(SW_SHOW);
        // No empty space below the last bar once the strip grows.
        while (m_offset + visible > m_totalHeight && m_offset > 0)
            m_offset -= m_step;
    }
    else
    {
        // Everything fits, so an offset left from a smaller window is dropped; otherwise the top
        // rows would stay out of reach with the buttons hidden.
        m_offset = 0;
        m_scrollUp.ShowWindow(SW_HIDE);
        m_scrollDown.ShowWindow(SW_HIDE);
    }

    // The first bar starts below the upper button's space, even when that button is hidden. An
    // offset of 50 with a 16-pixel button puts it at -34.
    int y = g - m_offset;
    for (int i = 0; i < kToolBarCount; ++i)
    {
        const int barHeight = m_heights[static_cast<size_t>(i)];
        m_toolBars[static_cast<size_t>(i)].SetWindowPos(nullptr, 0, y, m_width, barHeight,
                                                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        y += barHeight;
    }
    m_scrollDown.MoveWindow(0, height - g, m_width, g);
}

void CMXMainToolBar::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    Layout(cy);
}

BOOL CMXMainToolBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT command = LOWORD(wParam);
    const int height = ClientHeight();
    if (command == kMainToolBarScrollUp)
    {
        // This command raises the offset and so moves the bars up, as long as rows remain below.
        // With a total of 450 and 268 pixels between the buttons, offset 175 still moves to 200,
        // but 200 stays.
        if (m_offset + std::max(height - 2 * m_buttonHeight, m_step) < m_totalHeight)
        {
            m_offset += m_step;
            Layout(height);
        }
        return TRUE;
    }
    if (command == kMainToolBarScrollDown)
    {
        // The opposite move; the test keeps the offset from going below 0.
        if (m_offset >= m_step)
        {
            m_offset -= m_step;
            Layout(height);
        }
        return TRUE;
    }
    // The bars are children of the strip, so their button commands arrive here and are passed on
    // unchanged.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

BOOL CMXMainToolBar::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (CWnd::OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    // Commands that the strip does not handle itself get a second chance at the parent.
    CWnd* parent = GetParent();
    return parent != nullptr ? parent->OnCmdMsg(id, code, extra, handlerInfo) : FALSE;
}

bool CMXMainToolBar::CommandFromPoint(CWnd* wnd, CPoint screenPoint)
{
    CMXLargeGlyphToolBar& tools = m_toolBars[kLineToolBarIndex];
    // Only the drawing-tool bar counts; a point over another bar or the strip itself answers
    // false.
    if (wnd == nullptr || wnd != &tools || tools.GetSafeHwnd() == nullptr)
        return false;
    CPoint point = screenPoint;
    tools.ScreenToClient(&point);
    // The hit test works in the bar's client coordinates, hence the conversion from screen
    // coordinates above.
    const UINT command = tools.GetItemID(tools.HitTest(point));
    const std::function<void(int)>& editor = LineStudyDefaultsEditor();
    if (command == 0 || !editor)
        return false;
    editor(static_cast<int>(command));
    return true;
}

BOOL CMXMainToolBar::OnEraseBkgnd(CDC*)
{
    return TRUE; // painted in OnPaint
}

void CMXMainToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // WS_CLIPCHILDREN keeps this fill off the bars and scroll buttons, so only the bare strip is
    // painted.
    dc.FillSolidRect(&client, GetMXVisualManager()->GetScheme().band0);
}

CBrush* CMXMainToolBar::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, 0);
}

LRESULT CMXMainToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A click on the strip does not activate its window, yet the mouse message still reaches the
    // button.
    if (message == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    return CWnd::WindowProc(message, wParam, lParam);
}
