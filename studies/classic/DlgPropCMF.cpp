/*
 * Edits the length and colour of the money flow histogram, checking the length against the same
 * limits its spin uses.
 */
#include "studies/classic/DlgPropCMF.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropCMF::CDlgPropCMF(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropCMF::OnInitDialog()
{
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    return result;
}

void CDlgPropCMF::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    // The pen keeps its colour as a signed 32-bit integer, so the exchange works on a COLORREF
    // copy; without the write-back below, a chosen colour would be lost.
    COLORREF colour = static_cast<COLORREF>(pen.color);
    DDX_ColorCombo(dx, kColorId, m_color);
    DDX_ColorComboValue(dx, kColorId, colour);
    pen.color = static_cast<std::int32_t>(colour);
}
