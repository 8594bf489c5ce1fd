// Subclassing, pre-translation and the dialog-item helpers of CWnd.

#include "platform/base/ControlMessages.h"
#include "platform/window/Application.h"
#include "platform/window/Wnd.h"
#include "platform/window/detail/WndWidget.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace wnd_detail
{
namespace
{
// Lets a program's CWnd object take over a window that already exists, and give it up again. A
// window made without a program object is held by a self-deleting placeholder; subclassing swaps
// the window's state between the two objects, and Rebind then redirects the links that named the
// old one. The remaining helpers reach dialog items by id and do nothing, or answer zero, when the
// item does not exist.
class CPlaceholderWnd final : public CWnd
{
protected:
    void PostNcDestroy() override { delete this; }
};

void ReplaceIn(std::vector<CWnd*>& list, CWnd* from, CWnd* to)
{
    std::replace(list.begin(), list.end(), from, to);
}

// Every link to `from` now names `to`, which holds the window's state.
void Rebind(CWnd& from, CWnd& to)
{
    // The state is read from the new object, so the swap must come before this call.
    WndImpl& impl = CWndAccess::Impl(to);
    const HWND handle = impl.handle.load();
    ReplaceWnd(handle, &to);
    if (impl.widget)
        impl.widget->Reattach(&to);
    if (impl.parent != nullptr)
    {
        // Replacing in place keeps the window's position in the lists; for children that is the
        // z-order.
        ReplaceIn(CWndAccess::Impl(*impl.parent).children, &from, &to);
        ReplaceIn(CWndAccess::Impl(*impl.parent).owned, &from, &to);
    }
    for (CWnd* child : impl.children)
        CWndAccess::Impl(*child).parent = &to;
    for (CWnd* owned : impl.owned)
        CWndAccess::Impl(*owned).parent = &to;
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == &from)
        app->m_pMainWnd = &to;
}
} // namespace

// On success the object belongs to its window and is deleted with it, so the caller must not
// delete it. Null means that creation failed.
CWnd* CreatePlaceholderWindow(DWORD exStyle, const char* className, const char* text, DWORD style,
                              const CRect& rect, CWnd* parent, UINT id)
{
    auto* wnd = new CPlaceholderWnd;
    // Set before creation, so that FromHandlePermanent already hides the object from messages sent
    // while the window is being created.
    CWndAccess::Impl(*wnd).placeholder = true;
    const bool created = wnd->CreateEx(exStyle, className, text, style, rect, parent, id) != FALSE;
    if (!created)
    {
        // A failed creation may have destroyed (and so deleted) it already.
        if (wnd->GetSafeHwnd() == nullptr && CWndAccess::Impl(*wnd).placeholder)
            delete wnd;
        return nullptr;
    }
    return wnd;
}
} // namespace wnd_detail

// Finds program objects only: a window still held by a placeholder counts as having none.
CWnd* CWnd::FromHandlePermanent(HWND wnd)
{
    CWnd* w = wnd_detail::LookupWnd(wnd);
    return w != nullptr && !w->m_impl->placeholder ? w : nullptr;
}

BOOL CWnd::SubclassWindow(HWND wnd)
{
    if (wnd_detail::RefusedOffUiThread("SubclassWindow"))
        return FALSE;
    CWnd* old = wnd_detail::LookupWnd(wnd);
    // This object must have no window yet, and the target must still be held by a placeholder; a
    // window that already has a program object is refused.
    if (GetSafeHwnd() != nullptr || old == nullptr || old == this || !old->m_impl->placeholder)
        return FALSE;
    // From here on this object holds the live window and the old one the empty state. The flag is
    // cleared after the swap because it belongs to the window's state.
    std::swap(m_impl, old->m_impl);
    std::swap(m_send, old->m_send);
    m_impl->placeholder = false;
    wnd_detail::Rebind(*old, *this);
    delete old; // holds this object's former, empty state
    // Called once the links are in place, so an override can use the window normally.
    PreSubclassWindow();
    return TRUE;
}

void CWnd::PreSubclassWindow() {}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* item = parent != nullptr ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    return item != nullptr && SubclassWindow(item->GetSafeHwnd());
}

HWND CWnd::UnsubclassWindow()
{
    if (wnd_detail::RefusedOffUiThread("UnsubclassWindow"))
        return nullptr;
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr)
        return nullptr;
    // The window lives on under a new placeholder, which deletes itself when the window is
    // destroyed. This object is left without a window and still belongs to the caller.
    auto* holder = new wnd_detail::CPlaceholderWnd;
    std::swap(m_impl, holder->m_impl);
    std::swap(m_send, holder->m_send);
    holder->m_impl->placeholder = true;
    wnd_detail::Rebind(*this, *holder);
    return handle;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const
{
    CWnd* item = GetDlgItem(id);
    return item != nullptr ? item->SendMessage(message, wParam, lParam) : 0;
}

void CWnd::SetDlgItemText(int id, const char* text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, std::string& text) const
{
    text.clear();
    if (CWnd* item = GetDlgItem(id))
        item->GetWindowText(text);
    return static_cast<int>(text.size());
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    // The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
    // otherwise.
    const std::string text =
        isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(static_cast<unsigned>(value));
    SetDlgItemText(id, text.c_str());
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    std::string text;
    GetDlgItemText(id, text);
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    const std::string trimmed =
        first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    char* end = nullptr;
    const long long value = std::strtoll(trimmed.c_str(), &end, 10);
    // The whole trimmed text must be a number in range: " 42 " gives 42, while "12a", an empty
    // text and an unsigned "-5" are refused. A refusal returns 0 just like a real zero, so only
    // translated tells them apart.
    const bool ok = !trimmed.empty() && end != nullptr && *end == '\0' && (isSigned || trimmed[0] != '-') &&
                    value >= (isSigned ? INT32_MIN : 0) && value <= (isSigned ? INT32_MAX : UINT32_MAX);
    if (translated != nullptr)
        *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(value) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    SendDlgItemMessage(id, BM_SETCHECK, check);
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    return static_cast<UINT>(SendDlgItemMessage(id, BM_GETCHECK));
}

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId)
{
    // The range is inclusive, and a checkId outside it leaves the whole group unchecked.
    for (int id = firstId; id <= lastId; ++id)
        CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

CFont* CWnd::GetFont() const
{
    return reinterpret_cast<CFont*>(const_cast<CWnd*>(this)->SendMessage(WM_GETFONT));
}
