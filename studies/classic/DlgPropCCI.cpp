/*
 * Edits the settings of the commodity channel index through an inherited properties object.
 * OnInitDialog fills both lists and attaches the line control before the base class initialises,
 * then sets ranges and binds the pen. DoDataExchange carries the values both ways, and
 * OnBlockReloaded rebinds the pen after a reload.
 */
#include "studies/classic/DlgPropCCI.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

namespace
{
// The list position is what gets stored in displayType, so 1 means "Line with Bands" and 3 means
// "Line with Shading"; reordering the texts would change the meaning of stored settings.
constexpr const char* kDisplayTypes[] = {"Line", "Line with Bands", "Line with Bands and Shading",
                                         "Line with Shading"};
} // namespace

CDlgPropCCI::CDlgPropCCI(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropCCI::OnInitDialog()
{
    if (CWnd* combo = GetDlgItem(kDisplayTypeId))
        for (const char* item : kDisplayTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    FillPriceFieldCombo(this, kSourceId);
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    // The two spin ranges mirror each other and leave out 0, so spinning keeps the upper level
    // positive and the lower one negative.
    SetSpinRange(this, kUpperSpinId, 1, 1000);
    SetSpinRange(this, kLowerSpinId, -1000, -1);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropCCI::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kSourceId, source);
    DDX_Check(dx, kHistogramId, histogram);
    DDX_CBIndex(dx, kDisplayTypeId, displayType);
    // The levels are taken as typed.
    DDX_Text(dx, kUpperId, upperLevel, kOpenBandRange);
    DDX_Text(dx, kLowerId, lowerLevel, kOpenBandRange);
    // Each colour takes two calls on one id: first the combo's member object, then the value shown
    // in it.
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
    DDX_ColorCombo(dx, kZeroColorId, m_zeroColor);
    DDX_ColorComboValue(dx, kZeroColorId, zeroColor);
}

void CDlgPropCCI::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
