/*
 * Edits two lengths, two visibility switches and three pens of the directional movement study.
 * OnInitDialog attaches the line controls, runs the base initialisation, and then sets spin
 * ranges, backgrounds and pens. Opening and reloading share BindLines, so a further line needs its
 * pen added there.
 */
#include "studies/classic/DlgPropDirectionalMovement.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropDirectionalMovement::CDlgPropDirectionalMovement(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropDirectionalMovement::OnInitDialog()
{
    m_plusLine.SubclassDlgItem(kPlusLineId, this);
    m_minusLine.SubclassDlgItem(kMinusLineId, this);
    m_adxLine.SubclassDlgItem(kADXLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kSmoothingSpinId, kMinLength, kMaxLength);
    for (CLineEdit* line : {&m_plusLine, &m_minusLine, &m_adxLine})
        line->SetBackground(chartBackground);
    BindLines();
    return result;
}

void CDlgPropDirectionalMovement::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    // The typed length is checked here as well, since a spin's range does not stop other numbers
    // from being typed.
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_Text(dx, kSmoothingId, smoothing);
    DDV_MinMaxInt(dx, smoothing, kMinLength, kMaxLength);
    DDX_Check(dx, kShowDIId, showDI);
    DDX_Check(dx, kShowADXId, showADX);
}

// Binding is kept apart from repainting: OnInitDialog needs the pens alone, while OnBlockReloaded
// also invalidates the controls.
void CDlgPropDirectionalMovement::BindLines()
{
    m_plusLine.Init(this, &plusPen);
    m_minusLine.Init(this, &minusPen);
    m_adxLine.Init(this, &adxPen);
}

void CDlgPropDirectionalMovement::OnBlockReloaded()
{
    BindLines();
    for (CLineEdit* line : {&m_plusLine, &m_minusLine, &m_adxLine})
        line->Invalidate();
}
