/*
 * Edits three line pens, three lengths, a price field and two check boxes held in the inherited
 * properties. The list is filled and the line editors attached before the base initialisation runs
 * the first exchange; OnBlockReloaded then hands the pens to their editors, both at start-up and
 * after a reload.
 */
#include "studies/classic/DlgPropMACD.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropMACD::CDlgPropMACD(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropMACD::OnInitDialog()
{
    FillPriceFieldCombo(this, kSourceId);
    m_macdLine.SubclassDlgItem(kMACDLineId, this);
    m_signalLine.SubclassDlgItem(kSignalLineId, this);
    m_diffLine.SubclassDlgItem(kDiffLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLength1SpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kLength2SpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kSmoothingSpinId, kMinLength, kMaxLength);
    for (CLineEdit* line : {&m_macdLine, &m_signalLine, &m_diffLine})
        line->SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropMACD::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLength1Id, length1);
    // Each length is checked right after its own exchange, so a refusal concerns the field just
    // read; length1 and length2 are not compared with each other.
    DDV_MinMaxInt(dx, length1, kMinLength, kMaxLength);
    DDX_Text(dx, kLength2Id, length2);
    DDV_MinMaxInt(dx, length2, kMinLength, kMaxLength);
    DDX_Text(dx, kSmoothingId, smoothing);
    DDV_MinMaxInt(dx, smoothing, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kSourceId, defaultSource);
    DDX_Check(dx, kHistogramId, histogram);
    DDX_Check(dx, kOverlayId, lineOverlay);
}

void CDlgPropMACD::OnBlockReloaded()
{
    m_macdLine.Init(this, &macdPen);
    m_signalLine.Init(this, &signalPen);
    m_diffLine.Init(this, &diffPen);
    for (CLineEdit* line : {&m_macdLine, &m_signalLine, &m_diffLine})
        line->Invalidate();
}
