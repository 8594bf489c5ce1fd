/*
 * Edits the length, source, two band factors and three pens of the Keltner channels. The factors
 * are fractional, so their spins are handled in OnNotify, which steps the value and writes the
 * edit's text through ShowFactor. DoDataExchange reads the edits and checks the factors against
 * their limits.
 */
#include "studies/classic/DlgPropKeltner.h"

#include "core/util/NumberText.h"
#include "core/util/Rounding.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

#include <cmath>

CDlgPropKeltner::CDlgPropKeltner(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropKeltner::OnInitDialog()
{
    FillPriceFieldCombo(this, kSourceId);
    m_averageLine.SubclassDlgItem(kAverageLineId, this);
    m_upperLine.SubclassDlgItem(kUpperLineId, this);
    m_lowerLine.SubclassDlgItem(kLowerLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    for (CLineEdit* line : {&m_averageLine, &m_upperLine, &m_lowerLine})
        line->SetBackground(chartBackground);
    OnBlockReloaded();
    // Runs after the base initialisation, so this format replaces the text the first data exchange
    // put in the edits.
    ShowFactor(kUpperId, upperFactor);
    ShowFactor(kLowerId, lowerFactor);
    return result;
}

void CDlgPropKeltner::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kSourceId, source);
    DDX_Text(dx, kUpperId, upperFactor);
    DDV_MinMaxDouble(dx, upperFactor, kMinFactor, kMaxFactor);
    DDX_Text(dx, kLowerId, lowerFactor);
    DDV_MinMaxDouble(dx, lowerFactor, kMinFactor, kMaxFactor);
}

// Handles the position change of the two factor spins and leaves every other notification to the
// base class.
BOOL CDlgPropKeltner::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    const bool upper = header->idFrom == static_cast<UINT_PTR>(kUpperSpinId);
    if (header->code != UDN_DELTAPOS || (!upper && header->idFrom != static_cast<UINT_PTR>(kLowerSpinId)))
        return CStudyDialog::OnNotify(wParam, lParam, result);
    // The cast to NMUPDOWN is valid only because the notification code was checked above.
    const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
    const int editId = upper ? kUpperId : kLowerId;
    double& value = upper ? upperFactor : lowerFactor;
    // The spin steps from what the edit shows, typed or not.
    std::string text;
    GetDlgItemText(editId, text);
    double shown = value;
    // The typed text counts only if it parses to its last character; for "2.5x" or an empty edit
    // the step starts from the stored value.
    if (!text.empty() && TextToNumber(text, shown) == text.size())
        value = shown;
    // The delta is subtracted, so -1 raises the factor by one kFactorStep and +1 lowers it.
    // Rounding to the step keeps floating-point error from building up over repeated clicks.
    value = RoundToIncrement(value - step->iDelta * kFactorStep, kFactorStep);
    ShowFactor(editId, value);
    // A nonzero result tells the spin not to change its own position, which is unused here: the
    // factor itself holds the state.
    if (result != nullptr)
        *result = 1;
    return TRUE;
}

void CDlgPropKeltner::ShowFactor(int editId, double value)
{
    // A whole factor such as 2 equals its floor and goes through NumberToText; 1.5 does not and
    // uses the general format.
    SetDlgItemText(
        editId, (value == std::floor(value) ? NumberToText(value, 1) : NumberToGeneralText(value)).c_str());
}

void CDlgPropKeltner::OnBlockReloaded()
{
    m_averageLine.Init(this, &averagePen);
    m_upperLine.Init(this, &upperPen);
    m_lowerLine.Init(this, &lowerPen);
    for (CLineEdit* line : {&m_averageLine, &m_upperLine, &m_lowerLine})
        line->Invalidate();
}
