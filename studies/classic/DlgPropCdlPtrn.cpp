/*
 * Exchanges a check box and a colour for each candle pattern, then the three marking options.
 * OnInitDialog also reveals the rows for patterns 5 and 12.
 */
#include "studies/classic/DlgPropCdlPtrn.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropCdlPtrn::CDlgPropCdlPtrn(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropCdlPtrn::OnInitDialog()
{
    const BOOL result = CStudyDialog::OnInitDialog();
    // The template hides the continuation rows.
    for (const int id : {kCheckIds[5], kColorIds[5], kCheckIds[12], kColorIds[12]})
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_SHOW);
    return result;
}

void CDlgPropCdlPtrn::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    // One index joins control ids, switches and colours, so all these arrays must share one order:
    // i = 5 pairs check box 1901 and colour combo 1902 with enabled[5] and colors[5].
    for (size_t i = 0; i < kCandlePatternCount; ++i)
    {
        DDX_Check(dx, kCheckIds[i], enabled[i]);
        DDX_ColorCombo(dx, kColorIds[i], m_colors[i]);
        DDX_ColorComboValue(dx, kColorIds[i], colors[i]);
    }
    DDX_Check(dx, kOutlineId, outline);
    DDX_Check(dx, kShadeId, shade);
    DDX_Check(dx, kLabelsId, labels);
}
