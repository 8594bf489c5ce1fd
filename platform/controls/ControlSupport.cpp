/*
 * Shared plumbing for the control procedures: telling the parent about events, asking it for
 * colours, handing it owner-draw work, and reading fonts, texts and radio groups. Painting usually
 * runs QueryColors first, which lets the parent adjust the device context, then FillBackground
 * with the answer. Owner-drawn items go through DrawItemFor, have their state filled in by the
 * caller, and leave through SendDrawItem. Fonts and brushes are handled as plain pointers that
 * these helpers do not free.
 */
#include "platform/controls/detail/ControlSupport.h"

#include "platform/paint/detail/GdiData.h"

#include <algorithm>

namespace ctl_detail
{
// Packs the control id into the low word and the code into the high word: id 5 with code 1 arrives
// as 0x10005. Without a parent nothing is sent.
void NotifyCommand(CWnd& wnd, UINT code)
{
    if (CWnd* parent = wnd.GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(wnd.GetDlgCtrlID(), static_cast<int>(code)),
                            reinterpret_cast<LPARAM>(wnd.GetSafeHwnd()));
}

// Fills the header in place and sends its address, so a caller may pass the NMHDR at the start of
// a larger structure. A window without a parent reports to its owner; with neither, the answer is
// 0.
LRESULT NotifyParent(CWnd& wnd, NMHDR& header, UINT code)
{
    header.hwndFrom = wnd.GetSafeHwnd();
    header.idFrom = static_cast<UINT_PTR>(wnd.GetDlgCtrlID());
    header.code = code;
    CWnd* parent = wnd.GetParent();
    if (parent == nullptr)
        parent = wnd.GetOwner();
    return parent != nullptr
               ? parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header))
               : 0;
}

// The defaults must be in the DC before the message goes out: the parent's handler may change them
// there, and the colours are read back afterwards. Edit and list box messages start from window
// colours, others from button colours.
Colors QueryColors(CWnd& wnd, UINT ctlColorMessage, CDC& dc)
{
    const bool windowLike = ctlColorMessage == WM_CTLCOLOREDIT || ctlColorMessage == WM_CTLCOLORLISTBOX;
    const bool disabled = !wnd.IsWindowEnabled();
    dc.SetTextColor(GetSysColor(disabled ? COLOR_GRAYTEXT : (windowLike ? COLOR_WINDOWTEXT : COLOR_BTNTEXT)));
    dc.SetBkColor(GetSysColor(windowLike ? COLOR_WINDOW : COLOR_BTNFACE));
    Colors colors;
    CWnd* parent = wnd.GetParent();
    if (parent != nullptr)
        colors.brush = reinterpret_cast<CBrush*>(parent->SendMessage(
            ctlColorMessage, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(wnd.GetSafeHwnd())));
    colors.text = dc.GetTextColor();
    colors.background = dc.GetBkColor();
    return colors;
}

// A brush without a GDI object counts as no brush, and the background colour is used instead.
void FillBackground(CDC& dc, const CRect& rect, const Colors& colors)
{
    if (colors.brush != nullptr && colors.brush->GetSafeHandle() != nullptr)
        dc.FillRect(&rect, colors.brush);
    else
        dc.FillSolidRect(&rect, colors.background);
}

CFont* DefaultControlFont()
{
    static CFont* font = []
    {
        auto* f = new CFont; // process lifetime
        // The size is in tenths of a point, so 90 is 9 points.
        f->CreatePointFont(90, "Arial");
        return f;
    }();
    return font;
}

QFont ToQFont(CFont* font)
{
    if (font == nullptr || font->GetSafeHandle() == nullptr)
        font = DefaultControlFont();
    auto data = gdi_detail::FontOf(*font);
    return data ? data->ToQFont() : QFont();
}

std::string WindowText(CWnd& wnd)
{
    std::string text;
    wnd.GetWindowText(text);
    return text;
}

static_assert(CB_ERR == LB_ERR, "one error value serves list and combo reads");

// Asks for the length first, then copies into a local buffer. For a 3-character item the buffer
// has 9 bytes where UINT_PTR has 8: room for the larger size plus a terminator. A negative length
// clears `text` and returns LB_ERR.
int ReadItemText(const CWnd& control, UINT lengthMessage, UINT textMessage, int index, std::string& text)
{
    CWnd& wnd = const_cast<CWnd&>(control); // reading sends messages, it changes nothing
    const auto item = static_cast<WPARAM>(static_cast<LRESULT>(index));
    const auto length = static_cast<int>(wnd.SendMessage(lengthMessage, item));
    if (length < 0)
    {
        text.clear();
        return LB_ERR;
    }
    // Room for an item-data value too: lists without strings copy it in place of text.
    std::string buffer(static_cast<size_t>(std::max<int>(length, sizeof(UINT_PTR))) + 1, '\0');
    wnd.SendMessage(textMessage, item, reinterpret_cast<LPARAM>(buffer.data()));
    text.assign(buffer.c_str(), static_cast<size_t>(length));
    return length;
}

// The result keeps a pointer to `dc`, so it must not outlive it. Item state is left for the caller
// to set.
DRAWITEMSTRUCT DrawItemFor(CWnd& control, UINT type, CDC& dc, const CRect& rect)
{
    DRAWITEMSTRUCT draw;
    draw.CtlType = type;
    draw.CtlID = static_cast<UINT>(control.GetDlgCtrlID());
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = control.GetSafeHwnd();
    draw.hDC = &dc;
    draw.rcItem = rect;
    return draw;
}

void SendDrawItem(CWnd& owner, CDC& dc, DRAWITEMSTRUCT& draw)
{
    // Saving and restoring the DC keeps fonts, colours or modes chosen by the drawing handler out
    // of later painting.
    const int saved = dc.SaveDC();
    owner.SendMessage(WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    dc.RestoreDC(saved);
}

std::string ClassNameOf(const CWnd& wnd)
{
    char name[64] = {};
    ::GetClassName(wnd.GetSafeHwnd(), name, sizeof(name));
    return name;
}

// Walks back to the nearest sibling with WS_GROUP, or the first child, and forward to just before
// the next one. With A and D marked among A, B, C, D, asking for C gives A, B, C. A control
// without a parent is its own group.
std::vector<CWnd*> GroupOf(CWnd& control)
{
    CWnd* parent = control.GetParent();
    if (parent == nullptr)
        return {&control};
    const std::vector<CWnd*> siblings = parent->GetChildren();
    const auto self = std::find(siblings.begin(), siblings.end(), &control);
    if (self == siblings.end())
        return {&control};
    auto first = self;
    while (first != siblings.begin() && !((*first)->GetStyle() & WS_GROUP))
        --first;
    auto last = self + 1;
    while (last != siblings.end() && !((*last)->GetStyle() & WS_GROUP))
        ++last;
    return std::vector<CWnd*>(first, last);
}

// Returns true when the message was a font message and `result` is set. The font is borrowed:
// whoever sent WM_SETFONT must keep it alive while the control uses it.
bool FontHolder::Handle(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_GETFONT)
    {
        *result = reinterpret_cast<LRESULT>(m_font);
        return true;
    }
    if (message != WM_SETFONT)
        return false;
    m_font = reinterpret_cast<CFont*>(wParam);
    if (lParam != 0)
        wnd.Invalidate();
    *result = 0;
    return true;
}
} // namespace ctl_detail
