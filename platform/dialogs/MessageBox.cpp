/*
 * Shows message boxes through an installed hook or, without one, through a Qt box. The
 * AfxMessageBox forms and CWnd::MessageBox all end in the global MessageBox, which checks the
 * thread, fills in missing text and caption and picks the hook or ShowPlainBox. ShowPlainBox
 * translates the MB_ bits into Qt buttons and an icon, runs the box and maps the clicked button
 * back to an ID value.
 */
#include "platform/dialogs/MessageBox.h"

#include "platform/paint/Resources.h"
#include "platform/window/Application.h"
#include "platform/window/Wnd.h"
#include "platform/window/detail/WndImpl.h"
#include "platform/window/detail/WndWidget.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>
#include <utility>
#include <vector>

namespace msgbox_detail
{
namespace
{
constexpr UINT kAppTitleId = 57344;

// Returned by reference so that SetMessageBoxHook can swap the stored hook in place.
MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

// A plain box whose Escape answers as the program's own box does.
class CPlainBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;
    bool escaped = false;

protected:
    // Qt would answer Escape by clicking a button it picks itself. This notes the key and closes
    // the box, so that ShowPlainBox can return MessageBoxEscapeResult instead.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape)
        {
            escaped = true;
            reject();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
};

struct ButtonSpec
{
    QMessageBox::StandardButton button;
    int result;
};

// The order matters: MB_DEFBUTTON1 to 3 index this list, whatever order Qt lays the buttons out in
// on screen. Unknown types get a single OK.
std::vector<ButtonSpec> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    // The icon values are numbers, not single flags: MB_ICONEXCLAMATION (0x30) contains the bits
    // of both 0x10 and 0x20, so they must be compared after masking.
    switch (type & MB_ICONMASK)
    {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ShowPlainBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type)
{
    EnsureGuiApplication();
    QWidget* parent = owner != nullptr ? CWndAccess::Widget(owner) : nullptr;
    CPlainBox box(IconOf(type), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, parent != nullptr ? parent->window() : nullptr);
    const auto buttons = ButtonsOf(type);
    // The buttons belong to the box; these pointers are good while it lives.
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const ButtonSpec& b : buttons)
        made.emplace_back(box.addButton(b.button), b.result);
    // MB_DEFBUTTON2 is 0x100, giving index 1. An index past the last button sets no default here
    // and leaves the choice to Qt.
    const size_t defIndex = static_cast<size_t>((type & MB_DEFMASK) >> 8);
    if (defIndex < made.size())
        box.setDefaultButton(static_cast<QPushButton*>(made[defIndex].first));
    {
        // Held just while the box runs its nested event loop.
        wnd_detail::ModalLoopScope scope;
        box.exec();
    }
    if (box.escaped)
        return MessageBoxEscapeResult(type);
    for (const auto& [button, result] : made)
    {
        if (box.clickedButton() == button)
            return result;
    }
    // Closed without a recorded click: answer as for Escape.
    return MessageBoxEscapeResult(type);
}

std::string AppTitle()
{
    return LoadString(kAppTitleId);
}
} // namespace
} // namespace msgbox_detail

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    return std::exchange(msgbox_detail::Hook(), std::move(hook));
}

// The result need not be a button of the box: MB_OK and MB_ABORTRETRYIGNORE also give IDCANCEL.
int MessageBoxEscapeResult(UINT type)
{
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    // 0 is no button id, so a caller can tell a refused call from an answer.
    if (wnd_detail::RefusedOffUiThread("MessageBox"))
        return 0;
    CWnd* ownerWnd = CWnd::FromHandle(owner);
    const std::string message = text != nullptr ? text : "";
    // Null asks for the application title; an empty caption stays empty.
    const std::string title = caption != nullptr ? caption : msgbox_detail::AppTitle();
    // A copy: the hook may replace itself while its box is open.
    const MessageBoxHook hook = msgbox_detail::Hook();
    if (hook)
        return hook(ownerWnd, message, title, type);
    return msgbox_detail::ShowPlainBox(ownerWnd, message, title, type);
}

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/)
{
    CWnd* main = AfxGetMainWnd();
    return MessageBox(main != nullptr ? main->GetSafeHwnd() : nullptr, text, nullptr, type);
}

int AfxMessageBox(const std::string& text, UINT type, UINT helpId)
{
    return AfxMessageBox(text.c_str(), type, helpId);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId)
{
    return AfxMessageBox(LoadString(promptId), type, helpId);
}

// The window's own form lives with the message box so that windows need
// nothing of the dialog module.
int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    if (wnd_detail::RefusedOffUiThread("MessageBox"))
        return 0;
    // The :: is needed, as the bare name would find this member instead of the global function.
    return ::MessageBox(GetSafeHwnd(), text, caption, type);
}
