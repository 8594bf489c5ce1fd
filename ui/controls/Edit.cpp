/*
 * Draws an edit's frame and runs its context menu. WindowProc replaces the standard non-client
 * painting with PaintEditBorder and routes WM_CONTEXTMENU to ShowContextMenu. That takes the
 * focus, builds the menu from the edit's current state and sends the chosen command back to the
 * edit.
 */
#include "ui/controls/Edit.h"

#include "platform/menus/Menu.h"
#include "platform/system/Clipboard.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

void PaintEditBorder(CWnd* edit)
{
    if (edit == nullptr || edit->GetSafeHwnd() == nullptr)
        return;
    CWindowDC dc(edit); // the client area is excluded
    CRect window;
    edit->GetWindowRect(&window);
    CBrush* brush = nullptr;
    if (CWnd* parent = edit->GetParent())
        brush = reinterpret_cast<CBrush*>(parent->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(&dc),
                                                              reinterpret_cast<LPARAM>(edit->GetSafeHwnd())));
    CPen pen(PS_SOLID, 1, GetColorScheme().line);
    const int saved = dc.SaveDC();
    dc.SelectObject(&pen);
    // Rectangle fills as well as outlines, so without a usable brush from the parent the hollow
    // brush leaves the inside untouched.
    if (brush != nullptr && brush->GetSafeHandle() != nullptr)
        dc.SelectObject(brush);
    else
        dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(0, 0, window.Width(), window.Height());
    // Puts the old pen and brush back before `pen` is destroyed, since a GDI object must not be
    // deleted while selected.
    dc.RestoreDC(saved);
}

void CMXEdit::BuildContextMenu(CMenu* menu)
{
    if (menu == nullptr)
        return;
    const bool readOnly = (GetStyle() & ES_READONLY) != 0;
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const bool selection = start != end;
    const int length = GetWindowTextLength();
    const auto state = [](bool enabled) { return MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED); };
    menu->AppendMenu(state(CanUndo() && !readOnly), EM_UNDO, "&Undo");
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(state(selection && !readOnly), WM_CUT, "Cu&t");
    menu->AppendMenu(state(selection), WM_COPY, "&Copy");
    menu->AppendMenu(state(IsClipboardFormatAvailable(CF_TEXT) && !readOnly), WM_PASTE, "&Paste");
    menu->AppendMenu(state(selection && !readOnly), WM_CLEAR, "&Delete");
    menu->AppendMenu(MF_SEPARATOR);
    // With three characters, a selection of 0 to 3 greys Select All while 1 to 3 leaves it
    // enabled; an empty edit greys it through the length test.
    const bool allSelected = start == 0 && end == length;
    menu->AppendMenu(state(length > 0 && !allSelected), kSelectAllCommand, "Select &All");
}

void CMXEdit::ShowContextMenu(CPoint screenPoint)
{
    // Kept in a local because the focus change or the menu's message loop can destroy the window,
    // and an auto-deleting edit goes with it; the checks below must not read members.
    const HWND handle = GetSafeHwnd();
    SetFocus();
    if (!IsWindow(handle))
        return;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    BuildContextMenu(&menu);
    const UINT command = TrackContextMenu(menu.GetSafeHmenu(), screenPoint.x, screenPoint.y, this, false);
    if (command == 0 || !IsWindow(handle))
        return;
    if (command == kSelectAllCommand)
        SendMessage(EM_SETSEL, 0, -1);
    else
        SendMessage(command, 0, 0);
}

LRESULT CMXEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCPAINT:
        PaintEditBorder(this);
        return 0;
    case WM_CONTEXTMENU:
    {
        CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (point.x == -1 && point.y == -1)
        {
            // From the keyboard: at the edit's middle.
            CRect client;
            GetClientRect(&client);
            point = client.CenterPoint();
            ClientToScreen(&point);
        }
        ShowContextMenu(point);
        return 0;
    }
    default:
        return CEdit::WindowProc(message, wParam, lParam);
    }
}

void CMXEdit::PostNcDestroy()
{
    // Self-deletion needs an object made with new, and nothing may touch the members afterwards.
    if (m_autoDelete)
        delete this;
}
