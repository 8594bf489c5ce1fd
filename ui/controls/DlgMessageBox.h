#pragma once
// The program's message box: a themed dialog (template 4489) with the
// message beside its icon and the buttons of its type on the lower band.
// Every message box of the program comes here once the hook is installed.

#include "ui/controls/ThemedDialog.h"

#include <string>

class CMXDlgMessageBox : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 4489;
    static constexpr int kMessageId = 1153;
    static constexpr int kIconId = 4513;
    static constexpr int kBandMarkId = 2114;

    // `type` is the MB_* value the caller passed; no parent window (the main
    // window owns the box while it shows).
    CMXDlgMessageBox(std::string text, UINT type);

    // The caption; the application title when none is given.
    void SetCaption(std::string caption) { m_caption = std::move(caption); }
    UINT GetType() const { return m_type; }

    BOOL OnInitDialog() override;
    // Enter: the default button; Escape and the close box: IDNO for a Yes/No
    // question, IDCANCEL otherwise, nothing for Abort/Retry/Ignore.
    void OnOK() override;
    void OnCancel() override;

protected:
    // A button of the box ends it with its own id (IDOK, IDYES, IDRETRY ...).
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void LayOutButtons();

    std::string m_text;
    std::string m_caption;
    UINT m_type;
};

// The application's message-box hook: the themed box, run modally; its result.
int ShowThemedMessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type);
// Routes every message box of the program (MessageBox, AfxMessageBox, a dialog's refusal of
// a typed value) to it.
void InstallThemedMessageBox();
