/*
 * Connects the Bollinger band settings the dialog inherits with the controls that edit them.
 * OnInitDialog prepares the source list and line controls, lets the base class initialise, then
 * uses OnBlockReloaded to hand each line control its pen. A later reload of the settings takes
 * that same route, so the pens are bound in one place.
 */
#include "studies/classic/DlgPropBB.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

CDlgPropBB::CDlgPropBB(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropBB::OnInitDialog()
{
    // The list must have its entries before the base initialisation, where the first data exchange
    // selects one by index.
    FillPriceFieldCombo(this, kSourceId);
    m_upper.SubclassDlgItem(kUpperLineId, this);
    m_lower.SubclassDlgItem(kLowerLineId, this);
    m_basis.SubclassDlgItem(kBasisLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    for (CLineEdit* line : {&m_upper, &m_lower, &m_basis})
        line->SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropBB::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    // Follows its own DDX_Text directly, because a failed check acts on the control exchanged
    // last.
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_Text(dx, kStdDevId, stdDev, kStdDevRange);
    // An input outside the price fields opens the list without a selection.
    DDX_CBIndex(dx, kSourceId, defaultSource);
    DDX_Check(dx, kBasisShownId, basisShown);
}

void CDlgPropBB::OnBlockReloaded()
{
    m_upper.Init(this, &upperPen);
    m_lower.Init(this, &lowerPen);
    m_basis.Init(this, &basisPen);
    m_upper.Invalidate();
    m_lower.Invalidate();
    m_basis.Invalidate();
}
