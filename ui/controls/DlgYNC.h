#pragma once
// The yes/no/cancel question (template 215) with a "Don't ask me this
// again." box. The caller sets the question, runs DoModal and reads the
// answer (IDYES, IDNO or IDCANCEL) and the box's state, which is read back
// whichever way the dialog ends: a button, Enter (Yes), Escape or the close
// button (Cancel).

#include "ui/controls/ThemedDialog.h"

#include <string>

class CDlgYNC : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 215;
    static constexpr int kQuestionId = 1153;
    static constexpr int kDontAskId = 1154;

    explicit CDlgYNC(CWnd* parent = nullptr);

    std::string m_question;
    // The "Don't ask me this again." box, ticked or not.
    int m_dontAsk = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // Reads the controls back, then ends with `answer`.
    void Answer(int answer);
};
