#include "ui/controls/DlgMessageBox.h"

#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/paint/Icon.h"
#include "platform/paint/Resources.h"
#include "platform/window/Application.h"
#include "ui/controls/Button.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr UINT kAppTitleId = 57344;

struct BoxButton
{
    const char* text;
    int result;
};

// The buttons of a box type, left to right; unknown types show OK.
std::vector<BoxButton> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return {{"OK", IDOK}, {"&Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{"Yes", IDYES}, {"NO", IDNO}, {"&Cancel", IDCANCEL}};
    case MB_YESNO:
        return {{"Yes", IDYES}, {"NO", IDNO}};
    case MB_RETRYCANCEL:
        return {{"&Retry", IDRETRY}, {"&Cancel", IDCANCEL}};
    default:
        return {{"OK", IDOK}};
    }
}

bool IsQuestion(UINT type)
{
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL;
}

UINT IconOf(UINT type)
{
    switch (type & MB_ICONMASK)
    {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return IsQuestion(type) ? IDI_QUESTION : IDI_INFORMATION;
    }
}

CRect ClientRectOf(CWnd* dialog, CWnd* control)
{
    CRect rect;
    control->GetWindowRect(&rect);
    dialog->ScreenToClient(&rect);
    return rect;
}
} // namespace

CMXDlgMessageBox::CMXDlgMessageBox(std::string text, UINT type)
    : CMXThemedDialog(kTemplateId, nullptr), m_text(std::move(text)), m_type(type)
{
    m_backgroundStyle = 9; // band 0 above the buttons, band 2 below
}

BOOL CMXDlgMessageBox::OnInitDialog()
{
    CMXThemedDialog::OnInitDialog();
    SetWindowText(m_caption.empty() ? LoadString(kAppTitleId) : m_caption);
    SetBandTop(kBandMarkId);
    SetDlgItemText(kMessageId, m_text.c_str());
    SendDlgItemMessage(kIconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, IconOf(m_type))));
    LayOutButtons();
    return FALSE; // the focus is on the default button
}

void CMXDlgMessageBox::LayOutButtons()
{
    CWnd* first = GetDlgItem(IDOK);
    CWnd* second = GetDlgItem(IDCANCEL);
    if (first == nullptr || second == nullptr)
        return;
    const CRect firstRect = ClientRectOf(this, first);
    const CRect secondRect = ClientRectOf(this, second);
    const std::vector<BoxButton> layout = ButtonsOf(m_type);
    std::vector<CWnd*> buttons;
    if (layout.size() == 1)
    {
        // One button: in the place of the right-hand one.
        second->ShowWindow(SW_HIDE);
        first->SetWindowPos(nullptr, secondRect.left, secondRect.top, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        buttons = {first};
    }
    else if (layout.size() == 2)
        buttons = {first, second};
    else
    {
        // Three: one more to the left, at the template's spacing.
        CRect rect = firstRect;
        rect.OffsetRect(firstRect.left - secondRect.left, 0);
        auto* extra = new CMXButton(true); // deletes itself with its window
        extra->m_bTransparent = m_backgroundStyle != 0;
        if (!extra->Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, rect, this,
                           static_cast<UINT>(layout[0].result)))
        {
            delete extra;
            return;
        }
        extra->SetFont(GetFont(), FALSE);
        // First in the tab order, as it is the leftmost.
        extra->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        buttons = {extra, first, second};
    }
    // Each button carries its result as its id; the default one is chosen by MB_DEFBUTTONn.
    for (CWnd* button : buttons)
        button->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->SetDlgCtrlID(layout[i].result);
        buttons[i]->SetWindowText(layout[i].text);
    }
    const size_t defaultIndex = std::min(static_cast<size_t>((m_type & MB_DEFMASK) >> 8), buttons.size() - 1);
    SetDefID(static_cast<UINT>(layout[defaultIndex].result));
    GotoDlgCtrl(buttons[defaultIndex]);
}

BOOL CMXDlgMessageBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && lParam != 0)
    {
        for (const BoxButton& button : ButtonsOf(m_type))
        {
            if (button.result == id && GetDlgItem(id) != nullptr)
            {
                EndDialog(id);
                return TRUE;
            }
        }
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}

void CMXDlgMessageBox::OnOK()
{
    EndDialog(IsQuestion(m_type) ? IDYES : IDOK);
}

void CMXDlgMessageBox::OnCancel()
{
    // Abort, Retry and Ignore has no answer for Escape: the box stays.
    if ((m_type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE)
        return;
    EndDialog(MessageBoxEscapeResult(m_type));
}

int ShowThemedMessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type)
{
    CMXDlgMessageBox box(text, type);
    box.SetCaption(caption);
    const int result = box.DoModal();
    if (result != -1)
        return result;
    // Without the box's template: the plain box, rather than no message at all.
    const MessageBoxHook ours = SetMessageBoxHook(nullptr);
    const int plain =
        ::MessageBox(owner != nullptr ? owner->GetSafeHwnd() : nullptr, text.c_str(), caption.c_str(), type);
    SetMessageBoxHook(ours);
    return plain;
}

void InstallThemedMessageBox()
{
    SetMessageBoxHook(ShowThemedMessageBox);
    // A dialog's refusal of a typed value is a message box of the program too, in its colours.
    SetDataExchangeMessageHook(
        [](const std::string& message)
        { ShowThemedMessageBox(AfxGetMainWnd(), message, std::string(), MB_OK | MB_ICONEXCLAMATION); });
}
