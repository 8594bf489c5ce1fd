/*
 * Button clicks, OnOK and OnCancel all end in Answer, which copies the controls into the members
 * before the modal loop is ended.
 */
#include "ui/controls/DlgYNC.h"

#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/paint/Icon.h"

CDlgYNC::CDlgYNC(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

void CDlgYNC::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Text(dx, kQuestionId, m_question);
    DDX_Check(dx, kDontAskId, m_dontAsk);
}

BOOL CDlgYNC::OnInitDialog()
{
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // The template's icon has no id of its own: it is the one icon static.
    for (CWnd* child : GetChildren())
    {
        if ((child->GetStyle() & SS_TYPEMASK) == SS_ICON)
            child->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_QUESTION)));
    }
    return result;
}

void CDlgYNC::Answer(int answer)
{
    // The controls have to be read while their windows still exist; once DoModal returns, the
    // caller has only the members and the result to go by.
    UpdateData(TRUE);
    EndDialog(answer);
}

BOOL CDlgYNC::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Yes and No are caught here because standard dialog handling ends only on IDOK and IDCANCEL;
    // other commands go on to the base class.
    if (HIWORD(wParam) == BN_CLICKED && (id == IDYES || id == IDNO || id == IDCANCEL))
    {
        Answer(id);
        return TRUE;
    }
    return CMXThemedChromeDialog::OnCommand(wParam, lParam);
}

void CDlgYNC::OnOK()
{
    Answer(IDYES);
}

void CDlgYNC::OnCancel()
{
    Answer(IDCANCEL);
}
