/*
 * Edits the three bar reversal settings in the inherited CTBRProperties fields, mostly by walking
 * parallel id arrays with one index per kind or pattern. The constructor creates the pattern
 * combos, OnInitDialog attaches and fills them before the base class runs, and spin ranges,
 * backgrounds and OnBlockReloaded follow. DoDataExchange serves loading and saving, while the
 * sounds are shown by ShowSounds and changed through OnCommand.
 */
#include "studies/trend/DlgPropTBR.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"
#include "studies/trend/AlertSoundBox.h"

namespace
{
constexpr const char* kTBRAverageTypes[] = {"Simple", "Exponential", "Weighted"};
constexpr const char* kPatternNames[] = {"Any", "Green", "Red"};

// The stripe of a pattern combo: green for "Green", red for "Red".
COLORREF PatternStripe(CMXColorStripeComboBox* combo)
{
    // The cases are positions in kPatternNames, so both must change together. "Any" at 0 and an
    // empty selection at -1 both fall to the default.
    switch (combo->GetCurSel())
    {
    case 1:
        return RGB(51, 204, 51);
    case 2:
        return RGB(204, 51, 51);
    default:
        return 0;
    }
}

void ExchangeBounded(CDataExchange* dx, int id, int& value, int low, int high)
{
    DDX_Text(dx, id, value);
    DDV_MinMaxInt(dx, value, low, high);
}
} // namespace

CDlgPropTBR::CDlgPropTBR(CWnd* parent) : CStudyDialog(kTemplateId, parent)
{
    // The combos have to exist before OnInitDialog, which subclasses them without testing for
    // null.
    for (auto& pattern : m_patterns)
        pattern = std::make_unique<CMXColorStripeComboBox>(&PatternStripe);
}

BOOL CDlgPropTBR::OnInitDialog()
{
    if (CWnd* combo = GetDlgItem(kTypeId))
        for (const char* item : kTBRAverageTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (size_t k = 0; k < m_patterns.size(); ++k)
    {
        // Attached first, because the strings are sent through this object and it has no window
        // until then.
        m_patterns[k]->SubclassDlgItem(kPatternIds[k], this);
        for (const char* item : kPatternNames)
            m_patterns[k]->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    FillPriceFieldCombo(this, kSourceId);
    for (size_t k = 0; k < m_markers.size(); ++k)
        m_markers[k].SubclassDlgItem(kMarkerIds[k], this);
    const BOOL result = CStudyDialog::OnInitDialog();
    for (int k = 0; k < kKinds; ++k)
        SetSpinRange(this, kRepeatIds[k] + 1, 1, 10);
    SetSpinRange(this, 1073, kMinLength, kMaxLength);
    SetSpinRange(this, 1075, kMinLength, kMaxLength);
    SetSpinRange(this, 4603, kMinLength, kMaxLength);
    SetSpinRange(this, 1079, 1, 600);
    SetSpinRange(this, 1077, 1, 300);
    for (CMarkerEdit& marker : m_markers)
        marker.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropTBR::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    for (size_t k = 0; k < static_cast<size_t>(kKinds); ++k)
    {
        DDX_Check(dx, kDisplayIds[k], display[k]);
        DDX_Check(dx, kAlertIds[k], alert[k]);
        ExchangeBounded(dx, kRepeatIds[k], repeat[k], 1, 10);
    }
    for (size_t k = 0; k < 3; ++k)
    {
        // The six ids hold the three up patterns first and then the three down patterns. For k = 0
        // these are 1081 and 1084.
        DDX_CBIndex(dx, kPatternIds[k], upPattern[k]);
        DDX_CBIndex(dx, kPatternIds[k + 3], downPattern[k]);
    }
    DDX_Check(dx, kCompletedBarsOnlyId, completedBarsOnly);
    DDX_Check(dx, kConfirmId, confirm);
    ExchangeBounded(dx, kLength1Id, length1, kMinLength, kMaxLength);
    ExchangeBounded(dx, kLength2Id, length2, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kTypeId, type);
    DDX_CBIndex(dx, kSourceId, source);
    ExchangeBounded(dx, kStdDevLengthId, stdDevLength, kMinLength, kMaxLength);
    DDX_Text(dx, kStdDevAboveId, stdDevAbove, kStdDevRange);
    DDX_Text(dx, kStdDevBelowId, stdDevBelow, kStdDevRange);
    DDX_Check(dx, kLimitAlertsId, limitAlerts);
    ExchangeBounded(dx, kAlertLimitId, alertLimit, 1, 600);
    DDX_Check(dx, kHighlightId, highlight);
    ExchangeBounded(dx, kHighlightTimeId, highlightTime, 1, 300);
    // Only loading refreshes the sound rows; on saving, upSound and downSound already hold the
    // choice.
    if (!dx->m_bSaveAndValidate)
        ShowSounds();
}

void CDlgPropTBR::ShowSounds()
{
    ShowSoundRow(this, kUpSoundRow, upSound);
    ShowSoundRow(this, kDownSoundRow, downSound);
}

BOOL CDlgPropTBR::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // The first row that takes the command ends the search, and the base class sees only what both
    // rows declined.
    if (HandleSoundRow(this, id, kUpSoundRow, upSound) || HandleSoundRow(this, id, kDownSoundRow, downSound))
        return TRUE;
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropTBR::OnBlockReloaded()
{
    for (size_t k = 0; k < m_markers.size(); ++k)
    {
        // Marker k is edited by control k, so the order of kMarkerIds decides which kind a control
        // belongs to.
        m_markers[k].Init(this, &markers[k]);
        m_markers[k].Invalidate();
    }
    ShowSounds();
}
