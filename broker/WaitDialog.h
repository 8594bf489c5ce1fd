#pragma once
// What the broker sign-in needs of a wait dialog: a small modal window with a message, which
// its work (and workers the work starts) can change and end. The sign-in makes its dialogs
// through a factory, so the themed dialog of the control library can take the place of the
// plain one, and tests can wait without a window.

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CWnd;

class IWaitDialog
{
public:
    virtual ~IWaitDialog() = default;

    // Runs modally; the work runs once on the UI thread right after the dialog opens. The
    // result is Finish's, IDCANCEL when the user cancelled, -1 when no dialog could be shown.
    virtual int Run() = 0;
    // From any thread: the text shown.
    virtual void SetMessage(const std::string& text) = 0;
    // From any thread: ends the dialog with `result`; `text`, when given, becomes the message
    // (the result text that GetMessage returns afterwards) without being shown. A dialog that
    // cannot be cancelled stays until its Finish arrives, so a worker may call both until then.
    virtual void Finish(int result, std::optional<std::string> text = std::nullopt) = 0;
    virtual std::string GetMessage() const = 0;
};

using WaitDialogWork = std::function<void(IWaitDialog& dialog)>;
using WaitDialogFactory =
    std::function<std::unique_ptr<IWaitDialog>(WaitDialogWork work, CWnd* parent, bool cancelable)>;
