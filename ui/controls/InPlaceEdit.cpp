/*
 * Runs the editing of one cell from the first key to the final report. The constructor creates the
 * window, takes the focus and replays the opening character; afterwards WindowProc watches for
 * ending keys. Those go through EndWith, which moves the focus away, and the resulting
 * WM_KILLFOCUS sends the report and posts the close. Destruction by the owner reaches Report
 * through WM_DESTROY instead, and m_reported keeps the two routes from reporting twice.
 */
#include "ui/controls/InPlaceEdit.h"

#include "platform/base/ControlMessages.h"

CMXInPlaceEdit::CMXInPlaceEdit(CWnd* parent, const CRect& rect, UINT id, int column, int row,
                               const std::string& initialText, UINT initialChar, bool upperCase)
    : m_initialText(initialText), m_column(column), m_row(row)
{
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
    if (upperCase)
        style |= ES_UPPERCASE;
    if (parent == nullptr || !Create(style, rect, parent, id))
        return;
    SetFont(parent->GetFont());
    SetWindowText(initialText.c_str());
    SetFocus();

    const int length = GetWindowTextLength();
    switch (initialChar)
    {
    case 1:
    case 13:
        SetSel(length, -1);
        SendMessage(EM_SCROLLCARET);
        break;
    // The character is sent on as a real WM_CHAR, so the edit control itself deletes: "abc" opens
    // as "ab".
    case 8:
        SetSel(length, -1);
        SendMessage(EM_SCROLLCARET);
        SendMessage(WM_CHAR, initialChar);
        break;
    case 9:
    case 32:
    case 33:
    case 34:
    case 35:
    case 37:
    case 38:
    case 39:
    case 40:
        SetSel(0, -1);
        SendMessage(EM_SCROLLCARET);
        break;
    default:
        SetSel(0, -1);
        SendMessage(EM_SCROLLCARET);
        if (initialChar != 0)
            SendMessage(WM_CHAR, initialChar);
        break;
    }
}

BOOL CMXInPlaceEdit::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_SYSCHAR)
        return TRUE;
    return CEdit::PreTranslateMessage(msg);
}

// The key is stored first because SetFocus sends WM_KILLFOCUS before it returns, and Report reads
// m_key there. A focus lost in another way leaves the key at 0.
void CMXInPlaceEdit::EndWith(int key)
{
    m_key = key;
    if (CWnd* parent = GetParent())
        parent->SetFocus();
}

void CMXInPlaceEdit::Report()
{
    if (m_reported)
        return;
    // Set before the message goes out, so that an owner who destroys the window while handling the
    // report does not cause a second one.
    m_reported = true;
    MXInPlaceEditReport report;
    report.column = m_column;
    report.row = m_row;
    char buffer[1024] = {};
    const int length = GetWindowTextLength();
    // Up to 1023 characters fit the buffer with their terminator; longer text gets a string with
    // one extra character for the terminator, trimmed off afterwards.
    if (length < static_cast<int>(sizeof buffer))
    {
        GetWindowText(buffer, static_cast<int>(sizeof buffer));
        report.text = buffer;
    }
    else
    {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        GetWindowText(text.data(), length + 1);
        text.resize(static_cast<size_t>(length));
        report.text = std::move(text);
    }
    report.key = m_key;
    CWnd* target = GetOwner();
    if (target == nullptr)
        target = GetParent();
    if (target != nullptr)
        target->SendMessage(kInPlaceEditMessage, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&report));
}

LRESULT CMXInPlaceEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // Makes a dialog hand over Tab, Enter and Esc instead of acting on them itself.
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_CHAR:
        if (wParam == VK_ESCAPE)
        {
            SetWindowText(m_initialText.c_str());
            EndWith(VK_ESCAPE);
            return 0;
        }
        if (wParam == VK_TAB || wParam == VK_RETURN)
        {
            EndWith(static_cast<int>(wParam));
            return 0;
        }
        break;
    case WM_KEYDOWN:
        // The range 0x21 to 0x28 includes Left, Right, Home and End, so these end the edit rather
        // than move the caret.
        if (wParam >= VK_PRIOR && wParam <= VK_DOWN)
        {
            EndWith(static_cast<int>(wParam));
            return 0;
        }
        break;
    case WM_KILLFOCUS:
    {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        if (!m_reported)
        {
            Report();
            // Posted, so the window is closed only after the focus change has been dealt with.
            PostMessage(WM_CLOSE);
        }
        return result;
    }
    case WM_DESTROY:
        // Destroyed while still open (its owner closed it): the edit is
        // reported as abandoned, as a loss of the focus would.
        Report();
        break;
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

void CMXInPlaceEdit::PostNcDestroy()
{
    delete this;
}
