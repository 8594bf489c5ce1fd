/*
 * Edits the histogram colours and the moving average for several variants that share one template.
 * A caller sets caption before opening the dialog, because OnInitDialog reads it once.
 */
#include "studies/classic/DlgPropVolume.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropVolume::CDlgPropVolume(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropVolume::OnInitDialog()
{
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    // An empty caption leaves the title from the template in place.
    if (!caption.empty())
        SetWindowText(caption.c_str());
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropVolume::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_ColorCombo(dx, kUpColorId, m_upColor);
    DDX_ColorComboValue(dx, kUpColorId, upColor);
    DDX_ColorCombo(dx, kDownColorId, m_downColor);
    DDX_ColorComboValue(dx, kDownColorId, downColor);
    DDX_Check(dx, kDisplayAverageId, displayAverage);
    DDX_Text(dx, kLengthId, length);
    // The length is checked even when the average is not displayed.
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
}

void CDlgPropVolume::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
