#pragma once
// Helpers shared by the standard controls' class procedures. Included only
// by platform .cpp files.

#include "platform/base/ControlMessages.h"
#include "platform/paint/Dc.h"
#include "platform/window/detail/WndImpl.h"

#include <QFont>

#include <string>
#include <vector>

namespace ctl_detail
{
// WM_COMMAND (id, code) to the parent; nothing without one.
void NotifyCommand(CWnd& wnd, UINT code);
// WM_NOTIFY to the parent with the header filled in; the parent's answer.
LRESULT NotifyParent(CWnd& wnd, NMHDR& header, UINT code);

// Asks the parent for the control's colours (WM_CTLCOLOR*) and sets them on
// `dc`; without an answer the system colours of the kind are used. Returns
// the background colour to fill with.
struct Colors
{
    COLORREF text = 0;
    COLORREF background = 0;
    CBrush* brush = nullptr; // the parent's brush, if it gave one
};
Colors QueryColors(CWnd& wnd, UINT ctlColorMessage, CDC& dc);
void FillBackground(CDC& dc, const CRect& rect, const Colors& colors);

// The font a control draws with: the one it was given, else the dialog default.
CFont* DefaultControlFont();
QFont ToQFont(CFont* font);

std::string WindowText(CWnd& wnd);
std::string ClassNameOf(const CWnd& wnd);

// An item's text from a list-like control: `lengthMessage` gives its length,
// `textMessage` copies it. The length, or LB_ERR (== CB_ERR) with `text`
// cleared for a bad index.
int ReadItemText(const CWnd& control, UINT lengthMessage, UINT textMessage, int index, std::string& text);

// An owner-draw request for the whole of one item of `control` (the window
// the owner knows the item by), to be painted on `dc` within `rect`.
DRAWITEMSTRUCT DrawItemFor(CWnd& control, UINT type, CDC& dc, const CRect& rect);
// WM_DRAWITEM to `owner`; whatever the owner selects into `dc` is undone afterwards.
void SendDrawItem(CWnd& owner, CDC& dc, DRAWITEMSTRUCT& draw);

// The wrapper side of owner drawing: reflected WM_DRAWITEM (and WM_MEASUREITEM,
// for wrappers that measure) go to the wrapper's virtual handlers. True when
// the message was one of them.
template <class Control> bool ReflectOwnerDraw(Control& control, UINT message, LPARAM lParam)
{
    if (message == WM_DRAWITEM)
    {
        control.DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return true;
    }
    if constexpr (requires { control.MeasureItem(LPMEASUREITEMSTRUCT{}); })
    {
        if (message == WM_MEASUREITEM)
        {
            control.MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
            return true;
        }
    }
    return false;
}

// The siblings of `control` in its group (WS_GROUP starts a group), in z-order.
std::vector<CWnd*> GroupOf(CWnd& control);

// Common procedure parts: the font and WM_GETDLGCODE.
class FontHolder
{
public:
    // Handles WM_SETFONT/WM_GETFONT; true when the message was one of them.
    bool Handle(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    CFont* Font() const { return m_font != nullptr ? m_font : DefaultControlFont(); }

private:
    CFont* m_font = nullptr;
};
} // namespace ctl_detail
