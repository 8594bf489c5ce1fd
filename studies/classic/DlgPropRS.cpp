/*
 * Edits the second symbol, the operator and the line. The operator is stored as one character in
 * op, while the list shows whole phrases; DoDataExchange turns one into the other through
 * methodText.
 */
#include "studies/classic/DlgPropRS.h"

#include "core/data/SymbolText.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

CDlgPropRS::CDlgPropRS(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropRS::OnInitDialog()
{
    // The first character of each entry is the stored operator, so only the text after it is free
    // to change.
    if (CWnd* combo = GetDlgItem(kMethodId))
        for (const char* item : {"/ (Division)", "- (Subtraction)", "+ (Addition)"})
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropRS::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    // Not checked here: an unknown symbol gives a set that fails and an empty study.
    DDX_Text(dx, kSymbolId, symbol);
    DDV_MaxChars(dx, symbol, kMaxSymbolExpressionLength);
    DDX_Check(dx, kReverseId, reverse);
    // A one-character text such as "/" selects "/ (Division)", as DDX_CBString matches by prefix.
    if (!dx->m_bSaveAndValidate)
        methodText.assign(1, static_cast<char>(op));
    DDX_CBString(dx, kMethodId, methodText);
    // An empty text leaves op as it was.
    if (dx->m_bSaveAndValidate && !methodText.empty())
        op = static_cast<unsigned char>(methodText[0]);
}

void CDlgPropRS::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
