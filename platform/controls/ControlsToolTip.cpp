// Tooltip control ("tooltips_class32"): a pop-up owned by the window it
// serves. Mouse messages relayed to it (TTM_RELAYEVENT) start the initial
// delay over a tool; then the tip asks for callback text (TTN_NEEDTEXT, then
// the wide TTN_NEEDTEXTW), announces itself (TTN_SHOW), shows near the
// cursor and hides again after the auto-pop delay or a click (TTN_POP).

#include "platform/controls/CommonControls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/paint/GdiObjects.h"
#include "platform/window/WndDc.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace ctl_detail
{
namespace
{
// Keeps a list of tools and the index of the one under the mouse, and drives a single pop-up
// window from them. The CToolTipCtrl methods at the end pack their arguments into messages, and
// ToolTipProc answers those messages. Relay turns mouse moves into a current tool and a one-shot
// show timer. When the timer fires, Show fetches the text, notifies the owner, sizes the window
// and starts the pop timer. Pop hides the window and reports it while the current index still
// names the old tool, so callers change the index only afterwards.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// One registered tool, identified by the pair of hwnd and id. With TTF_IDISHWND set, id holds the
// handle of the window that is the tool, while hwnd is the window that receives the notifications.
// Otherwise the tool is an area of hwnd's client area.
struct Tool
{
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    CRect rect;
    // When set, text stays empty and TextOf asks the owner each time the tip is shown.
    bool callback = false;
    std::string text;
    LPARAM lParam = 0;

    bool Matches(const TOOLINFO& info) const { return hwnd == info.hwnd && id == info.uId; }
};

class ToolTipProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (m_font.Handle(wnd, message, wParam, lParam, result))
            return true;
        // The handlers are tried in turn and the first one to return true ends the search. If they
        // all return false, the message counts as unhandled.
        return HandleTools(wnd, message, wParam, lParam, result) ||
               HandleLook(wnd, message, wParam, lParam, result) ||
               HandleShowing(wnd, message, wParam, lParam, result);
    }

private:
    // The result points into m_tools, so it holds only until a tool is added or erased. A null
    // info finds nothing, which lets the message cases pass lParam on unchecked.
    Tool* Find(const TOOLINFO* info)
    {
        if (info == nullptr)
            return nullptr;
        const auto it =
            std::find_if(m_tools.begin(), m_tools.end(), [info](const Tool& t) { return t.Matches(*info); });
        return it != m_tools.end() ? &*it : nullptr;
    }

    static void SetText(Tool& tool, const char* text)
    {
        // LPSTR_TEXTCALLBACK is a marker value rather than a readable string, so the pointer is
        // compared before anything is read through it. Real text is copied, so the caller's buffer
        // may go away. Null becomes empty text, for which Show displays nothing.
        tool.callback = text == LPSTR_TEXTCALLBACK;
        tool.text = tool.callback || text == nullptr ? std::string() : std::string(text);
    }

    bool HandleTools(CWnd& wnd, UINT message, WPARAM, LPARAM lParam, LRESULT* result)
    {
        auto* info = reinterpret_cast<TOOLINFO*>(lParam);
        switch (message)
        {
        case TTM_ADDTOOL:
        {
            // A second tool with the same hwnd and id is refused with FALSE. Changing an existing
            // one goes through TTM_UPDATETIPTEXT or TTM_NEWTOOLRECT.
            if (info == nullptr || Find(info) != nullptr)
            {
                *result = FALSE;
                return true;
            }
            Tool tool;
            tool.flags = info->uFlags;
            tool.hwnd = info->hwnd;
            tool.id = info->uId;
            tool.rect = info->rect;
            tool.lParam = info->lParam;
            SetText(tool, info->lpszText);
            m_tools.push_back(tool);
            *result = TRUE;
            return true;
        }
        case TTM_DELTOOL:
            if (Tool* tool = Find(info))
            {
                // Pop has to run before the erase, because it reads the current tool to address
                // TTN_POP.
                if (m_current == Index(tool))
                    Pop(wnd);
                m_tools.erase(m_tools.begin() + Index(tool));
                // Erasing moves later tools down by one, so a stored index could now name the
                // wrong tool. With -1, a show timer that is still pending does nothing when it
                // fires, and the next mouse move looks the tool up again.
                m_current = -1;
            }
            return true;
        case TTM_UPDATETIPTEXT:
            if (Tool* tool = Find(info))
            {
                SetText(*tool, info->lpszText);
                // Showing again measures the new text and restarts the auto-pop delay. A hidden
                // tip just keeps the new text for its next showing.
                if (m_current == Index(tool) && wnd.IsWindowVisible())
                    Show(wnd, m_current);
            }
            return true;
        case TTM_NEWTOOLRECT:
            if (Tool* tool = Find(info))
                tool->rect = info->rect;
            return true;
        case TTM_GETTOOLCOUNT:
            *result = static_cast<LRESULT>(m_tools.size());
            return true;
        default:
            return false;
        }
    }

    // Gives the position of a pointer returned by Find, for comparison with m_current.
    int Index(const Tool* tool) const { return static_cast<int>(tool - m_tools.data()); }

    bool HandleLook(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case TTM_SETMAXTIPWIDTH:
            *result = std::exchange(m_maxWidth, static_cast<int>(lParam));
            return true;
        case TTM_GETMAXTIPWIDTH:
            *result = m_maxWidth;
            return true;
        case TTM_SETDELAYTIME:
            SetDelay(static_cast<int>(wParam), static_cast<int>(lParam));
            return true;
        case TTM_GETDELAYTIME:
            *result = wParam == TTDT_AUTOPOP ? m_autoPop : wParam == TTDT_RESHOW ? m_reshow : m_initial;
            return true;
        case TTM_SETMARGIN:
            // A null rectangle leaves the margin as it was.
            if (lParam != 0)
                m_margin = *reinterpret_cast<const CRect*>(lParam);
            return true;
        case TTM_SETTIPBKCOLOR:
            m_background = static_cast<COLORREF>(wParam);
            wnd.Invalidate();
            return true;
        case TTM_SETTIPTEXTCOLOR:
            m_textColor = static_cast<COLORREF>(wParam);
            wnd.Invalidate();
            return true;
        case TTM_SETTITLE:
            // A null title clears it. Nothing is repainted here, so a visible tip takes the new
            // title into its size at the next Show, for example through TTM_UPDATE.
            m_title = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            m_icon = static_cast<UINT>(wParam);
            *result = TRUE;
            return true;
        case WM_PAINT:
            Paint(wnd);
            return true;
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        // Hit tests fall through to the window beneath, so a tip that covers its tool does not
        // take the mouse away from it.
        case WM_NCHITTEST:
            *result = HTTRANSPARENT;
            return true;
        default:
            return false;
        }
    }

    void SetDelay(int which, int ms)
    {
        if (which == TTDT_AUTOMATIC)
        {
            // The other two delays derive from the initial one: 400 ms gives 400 to start, 80 to
            // reshow and 4000 until auto-pop. A negative value restores 500, 100 and 5000.
            const int base = ms < 0 ? 500 : ms;
            m_initial = base;
            m_reshow = base / 5;
            m_autoPop = base * 10;
            return;
        }
        if (which == TTDT_INITIAL)
            m_initial = ms < 0 ? 500 : ms;
        else if (which == TTDT_RESHOW)
            m_reshow = ms < 0 ? 100 : ms;
        else if (which == TTDT_AUTOPOP)
            m_autoPop = ms < 0 ? 5000 : ms;
    }

    bool HandleShowing(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*)
    {
        switch (message)
        {
        case TTM_ACTIVATE:
            m_active = wParam != 0;
            if (!m_active)
                Pop(wnd);
            return true;
        case TTM_RELAYEVENT:
            if (lParam != 0)
                Relay(wnd, *reinterpret_cast<const MSG*>(lParam));
            return true;
        case TTM_POP:
            Pop(wnd);
            return true;
        case TTM_POPUP:
        case TTM_UPDATE:
            // TTM_POPUP shows the current tool's tip even when hidden, while TTM_UPDATE only
            // refreshes a visible one. Without a current tool both do nothing.
            if (m_current >= 0 && (message == TTM_POPUP || wnd.IsWindowVisible()))
                Show(wnd, m_current);
            return true;
        case WM_TIMER:
            // Windows timers repeat until killed, so this makes each one fire once. It comes
            // before Show, which may set the pop timer anew.
            wnd.KillTimer(wParam);
            if (wParam == kShowTimer && m_current >= 0)
                Show(wnd, m_current);
            else if (wParam == kPopTimer)
                Pop(wnd);
            return true;
        default:
            return false;
        }
    }

    // The tool under a point of `hwnd`'s client area, or -1.
    int ToolAt(HWND hwnd, CPoint point) const
    {
        for (size_t i = 0; i < m_tools.size(); ++i)
        {
            const Tool& tool = m_tools[i];
            // Tools are tested in the order they were added and the first match wins. A window
            // tool matches by handle alone; an area tool needs the point inside its rectangle, and
            // an empty rectangle stands for the whole window.
            if (tool.flags & TTF_IDISHWND)
            {
                if (reinterpret_cast<HWND>(tool.id) == hwnd)
                    return static_cast<int>(i);
            }
            else if (tool.hwnd == hwnd && (tool.rect.IsRectEmpty() || tool.rect.PtInRect(point)))
                return static_cast<int>(i);
        }
        return -1;
    }

    void Relay(CWnd& wnd, const MSG& msg)
    {
        if (!m_active)
            return;
        // A click or leaving the window cancels both a waiting and a visible tip. Setting the
        // index to -1 means the next move over the same tool counts as a new entry and starts the
        // delay again.
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN ||
            msg.message == WM_MOUSELEAVE)
        {
            wnd.KillTimer(kShowTimer);
            Pop(wnd);
            m_current = -1;
            return;
        }
        if (msg.message != WM_MOUSEMOVE)
            return;
        const int tool = ToolAt(msg.hwnd, CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
        // Moves within one tool change nothing. A tip hidden by the auto-pop timer therefore stays
        // hidden until the mouse leaves the tool or a button is pressed.
        if (tool == m_current)
            return;
        // Visibility must be read before Pop hides the window. Going straight from one visible tip
        // to another tool uses the shorter reshow delay, by default 100 ms instead of 500.
        const bool wasShowing = wnd.IsWindowVisible() != FALSE;
        Pop(wnd);
        m_current = tool;
        if (tool >= 0)
            wnd.SetTimer(kShowTimer, static_cast<UINT>(std::max(wasShowing ? m_reshow : m_initial, 1)));
    }

    // The tool's text, asked for when it is a callback.
    std::string TextOf(CWnd& wnd, const Tool& tool)
    {
        if (!tool.callback)
            return tool.text;
        CWnd* target = CWnd::FromHandle(tool.hwnd);
        if (target == nullptr)
            return {};
        const HWND handle = wnd.GetSafeHwnd();
        NMTTDISPINFO narrow;
        Header(wnd, tool, narrow.hdr, TTN_NEEDTEXT);
        // The owner may write into the built-in buffer or point lpszText at a string of its own,
        // and both answers are handled below.
        narrow.lpszText = narrow.szText;
        narrow.lParam = tool.lParam;
        target->SendMessage(WM_NOTIFY, narrow.hdr.idFrom, reinterpret_cast<LPARAM>(&narrow));
        // The owner's handler can destroy the tooltip, so the window is checked before it is used
        // for the second request.
        if (!IsWindow(handle))
            return {};
        // Text in the built-in buffer may fill it without a terminator, hence the bounded length.
        // An empty answer, or the callback marker handed back, leads on to the wide request.
        if (narrow.lpszText != nullptr && narrow.lpszText != LPSTR_TEXTCALLBACK && narrow.lpszText[0] != '\0')
            return narrow.lpszText == narrow.szText
                       ? std::string(narrow.szText, strnlen(narrow.szText, sizeof(narrow.szText)))
                       : std::string(narrow.lpszText);
        NMTTDISPINFOW wide;
        Header(wnd, tool, wide.hdr, TTN_NEEDTEXTW);
        wide.lpszText = wide.szText;
        wide.lParam = tool.lParam;
        target->SendMessage(WM_NOTIFY, wide.hdr.idFrom, reinterpret_cast<LPARAM>(&wide));
        if (wide.lpszText == nullptr)
            return {};
        const size_t length = wide.lpszText == wide.szText ? wcsnlen(wide.szText, std::size(wide.szText))
                                                           : wcslen(wide.lpszText);
        // The wide answer becomes UTF-8.
        return QString::fromWCharArray(wide.lpszText, static_cast<qsizetype>(length)).toStdString();
    }

    static void Header(CWnd& wnd, const Tool& tool, NMHDR& header, UINT code)
    {
        header.hwndFrom = wnd.GetSafeHwnd();
        header.idFrom = tool.id;
        header.code = code;
    }

    void Show(CWnd& wnd, int index)
    {
        // A copy, because the owner may add or delete tools while it handles the notifications
        // below, which would invalidate a reference into m_tools. The index must be valid on
        // entry.
        const Tool tool = m_tools[static_cast<size_t>(index)];
        const HWND handle = wnd.GetSafeHwnd();
        const std::string text = TextOf(wnd, tool);
        if (!IsWindow(handle) || text.empty())
            return;
        // Measure and Paint both read m_text, so it is set before the size is worked out.
        m_text = text;
        wnd.SetWindowText(m_text);
        NMHDR show;
        Header(wnd, tool, show, TTN_SHOW);
        LRESULT placed = 0;
        if (CWnd* target = CWnd::FromHandle(tool.hwnd))
            placed = target->SendMessage(WM_NOTIFY, show.idFrom, reinterpret_cast<LPARAM>(&show));
        if (!IsWindow(handle))
            return;
        const CSize size = Measure(wnd);
        if (placed == 0)
        {
            // The position of the last message is in screen coordinates. The signed macros keep
            // negative values, which occur on monitors left of or above the primary one. The tip
            // goes 20 pixels lower, clear of the pointer.
            const DWORD pos = GetMessagePos();
            wnd.SetWindowPos(&CWnd::wndTopMost, GET_X_LPARAM(static_cast<LPARAM>(pos)),
                             GET_Y_LPARAM(static_cast<LPARAM>(pos)) + 20, size.cx, size.cy,
                             SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        else // the owner placed and sized the tip in its TTN_SHOW answer
            wnd.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        wnd.Invalidate();
        // Setting a timer under the same id replaces the old one, so each Show grants the full
        // delay again.
        wnd.SetTimer(kPopTimer, static_cast<UINT>(std::max(m_autoPop, 1)));
    }

    // Stops the auto-pop timer and hides the tip, but leaves m_current alone. TTN_POP is sent only
    // if the tip was visible and a current tool exists.
    void Pop(CWnd& wnd)
    {
        wnd.KillTimer(kPopTimer);
        if (!wnd.IsWindowVisible())
            return;
        wnd.ShowWindow(SW_HIDE);
        if (m_current < 0 || m_current >= static_cast<int>(m_tools.size()))
            return;
        const Tool& tool = m_tools[static_cast<size_t>(m_current)];
        NMHDR pop;
        Header(wnd, tool, pop, TTN_POP);
        if (CWnd* target = CWnd::FromHandle(tool.hwnd))
            target->SendMessage(WM_NOTIFY, pop.idFrom, reinterpret_cast<LPARAM>(&pop));
    }

    CRect TextRect(CDC& dc, CRect* titleRect) const
    {
        // Without a maximum width the text is one line and the large width is just room for
        // measuring. With one, it wraps at words. The title is never wrapped, and the text starts
        // 2 pixels below it.
        CRect text(0, 0, m_maxWidth > 0 ? m_maxWidth : 32767, 0);
        dc.DrawText(m_text, &text,
                    DT_CALCRECT | DT_NOPREFIX | (m_maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        *titleRect = CRect();
        if (!m_title.empty())
        {
            dc.DrawText(m_title, titleRect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            text.OffsetRect(0, titleRect->Height() + 2);
        }
        return text;
    }

    CSize Measure(CWnd& wnd)
    {
        CClientDC dc(&wnd);
        CFont* old = dc.SelectObject(m_font.Font());
        CRect title;
        const CRect text = TextRect(dc, &title);
        dc.SelectObject(old);
        // The 8 and 6 pixels are the padding on both sides, matching the origin of 4 and 3 in
        // Paint. Text of 100 by 16 with no title or margins gives a tip of 108 by 22.
        const int width = std::max(text.right, title.right) + 8 + m_margin.left + m_margin.right;
        return CSize(width, text.bottom + 6 + m_margin.top + m_margin.bottom);
    }

    void Paint(CWnd& wnd)
    {
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        const COLORREF back = m_background == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : m_background;
        const COLORREF fore = m_textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : m_textColor;
        if (wnd.GetStyle() & TTS_BALLOON)
        {
            CBrush brush(back);
            CPen pen(PS_SOLID, 1, fore);
            CBrush* oldBrush = dc.SelectObject(&brush);
            CPen* oldPen = dc.SelectObject(&pen);
            // Fills the corners that the rounded outline leaves uncovered.
            dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
            dc.RoundRect(&client, CPoint(10, 10));
            // The old objects go back before pen and brush are destroyed at the end of the block,
            // since a GDI object must not be deleted while selected.
            dc.SelectObject(oldPen);
            dc.SelectObject(oldBrush);
        }
        else
        {
            dc.FillSolidRect(&client, back);
            dc.Draw3dRect(&client, fore, fore);
        }
        CFont* old = dc.SelectObject(m_font.Font());
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(fore);
        CRect title;
        // Uses the same layout as Measure, so the text fits the size that Show gave the window.
        CRect text = TextRect(dc, &title);
        const CPoint origin(4 + m_margin.left, 3 + m_margin.top);
        if (!m_title.empty())
        {
            title.OffsetRect(origin);
            dc.DrawText(m_title, &title, DT_SINGLELINE | DT_NOPREFIX);
        }
        text.OffsetRect(origin);
        dc.DrawText(m_text, &text, DT_NOPREFIX | (m_maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        dc.SelectObject(old);
    }

    FontHolder m_font;
    std::vector<Tool> m_tools;
    // Index into m_tools of the tool last entered, or -1. It can be set while the tip is hidden,
    // either during the delay or after auto-pop.
    int m_current = -1;
    bool m_active = true;
    int m_initial = 500;
    int m_reshow = 100;
    int m_autoPop = 5000;
    // Zero or less means a single line.
    int m_maxWidth = -1;
    CRect m_margin;
    COLORREF m_background = CLR_DEFAULT;
    COLORREF m_textColor = CLR_DEFAULT;
    std::string m_title;
    UINT m_icon = TTI_NONE;
    std::string m_text;
};
} // namespace

std::shared_ptr<wnd_detail::ControlProc> MakeToolTipProc()
{
    return std::make_shared<ToolTipProc>();
}
} // namespace ctl_detail

// ---------------------------------------------------------------------------
// Wrapper.

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
    // The window starts with no size, and Show gives it one before it appears.
    return CWnd::CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TOOLTIPS_CLASS, "",
                          WS_POPUP | style, CRect(0, 0, 0, 0), parent, 0);
}

namespace
{
TOOLINFO ToolInfoFor(CWnd* wnd, UINT_PTR toolId)
{
    TOOLINFO info;
    info.hwnd = wnd != nullptr ? wnd->GetSafeHwnd() : nullptr;
    info.uId = toolId;
    return info;
}
} // namespace

BOOL CToolTipCtrl::AddTool(CWnd* wnd, const char* text, const CRect* toolRect, UINT_PTR toolId)
{
    TOOLINFO info = ToolInfoFor(wnd, toolId);
    // A rectangle makes an area tool stored under wnd and toolId. With neither rectangle nor id,
    // the whole window becomes the tool, and its parent, if it has one, becomes the owner that
    // gets the notifications.
    if (toolRect != nullptr)
        info.rect = *toolRect;
    else if (toolId == 0 && wnd != nullptr)
    {
        info.uFlags = TTF_IDISHWND;
        info.uId = reinterpret_cast<UINT_PTR>(wnd->GetSafeHwnd());
        if (CWnd* parent = wnd->GetParent())
            info.hwnd = parent->GetSafeHwnd();
    }
    info.lpszText = const_cast<char*>(text);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

namespace
{
// AddTool without a rectangle names the window as the tool.
TOOLINFO ExistingTool(CWnd* wnd, UINT_PTR toolId)
{
    TOOLINFO info = ToolInfoFor(wnd, toolId);
    // Mirrors the key AddTool forms for a child window without an id: the parent as hwnd and the
    // child's handle as id.
    if (toolId == 0 && wnd != nullptr && wnd->GetParent() != nullptr)
    {
        info.uId = reinterpret_cast<UINT_PTR>(wnd->GetSafeHwnd());
        info.hwnd = wnd->GetParent()->GetSafeHwnd();
    }
    return info;
}
} // namespace

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR toolId)
{
    TOOLINFO info = ExistingTool(wnd, toolId);
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
    // With id 0 the tool may have been added as a whole window or with a rectangle, which gives
    // two different keys. Both are tried, and a key that matches nothing is ignored.
    if (toolId == 0)
    {
        info = ToolInfoFor(wnd, 0);
        SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* wnd, UINT_PTR toolId)
{
    // Tries both keys for the same reason as DelTool.
    for (TOOLINFO info : {ExistingTool(wnd, toolId), ToolInfoFor(wnd, toolId)})
    {
        info.lpszText = const_cast<char*>(text);
        SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR toolId, const CRect* rect)
{
    // Area tools are stored under the plain window and id, so the key for whole windows is not
    // needed.
    TOOLINFO info = ToolInfoFor(wnd, toolId);
    if (rect != nullptr)
        info.rect = *rect;
    SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&info));
}

int CToolTipCtrl::GetToolCount() const
{
    return static_cast<int>(const_cast<CToolTipCtrl*>(this)->SendMessage(TTM_GETTOOLCOUNT));
}

void CToolTipCtrl::RelayEvent(MSG* msg)
{
    // Relay acts on these messages to start and cancel tips, so the owner must pass on button
    // presses and WM_MOUSELEAVE as well as moves. A null message is ignored.
    SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

void CToolTipCtrl::Activate(BOOL activate)
{
    SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate));
}

void CToolTipCtrl::Pop()
{
    SendMessage(TTM_POP);
}

void CToolTipCtrl::Update()
{
    SendMessage(TTM_UPDATE);
}

void CToolTipCtrl::Popup()
{
    SendMessage(TTM_POPUP);
}

BOOL CToolTipCtrl::SetTitle(UINT icon, const char* title)
{
    return static_cast<BOOL>(SendMessage(TTM_SETTITLE, icon, reinterpret_cast<LPARAM>(title)));
}

int CToolTipCtrl::SetMaxTipWidth(int width)
{
    // Returns the previous width, which is -1 until one is set.
    return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width));
}

int CToolTipCtrl::GetMaxTipWidth() const
{
    return static_cast<int>(const_cast<CToolTipCtrl*>(this)->SendMessage(TTM_GETMAXTIPWIDTH));
}

void CToolTipCtrl::SetDelayTime(DWORD duration, int milliseconds)
{
    SendMessage(TTM_SETDELAYTIME, duration, milliseconds);
}

int CToolTipCtrl::GetDelayTime(DWORD duration) const
{
    return static_cast<int>(const_cast<CToolTipCtrl*>(this)->SendMessage(TTM_GETDELAYTIME, duration));
}

void CToolTipCtrl::SetMargin(const CRect* rect)
{
    SendMessage(TTM_SETMARGIN, 0, reinterpret_cast<LPARAM>(rect));
}

void CToolTipCtrl::SetTipBkColor(COLORREF color)
{
    SendMessage(TTM_SETTIPBKCOLOR, color);
}

void CToolTipCtrl::SetTipTextColor(COLORREF color)
{
    SendMessage(TTM_SETTIPTEXTCOLOR, color);
}
