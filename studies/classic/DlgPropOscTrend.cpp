/*
 * Drives the numeric fields from two tables that pair a control id with a pointer to a settings
 * member, so their set-up and exchange are loops over kLengthEdits and kNumberEdits. The controls
 * in m_numbers are matched to kNumberEdits by index and attached before the base initialisation,
 * whose first exchange uses them. Lists and check boxes are handled singly, and OnBlockReloaded
 * supplies the marker editor at start-up and after a reload.
 */
#include "studies/classic/DlgPropOscTrend.h"

#include "platform/dialogs/DataExchange.h"

namespace
{
constexpr const char* kOscTrendAverageTypes[] = {"Simple", "Exponential", "Weighted"};

using OscTrendDialog = CDlgPropOscTrend;
// Row i of the table describes m_numbers[i]; a new row needs a matching control at the same place
// in the constructor.
struct OscTrendNumberEdit
{
    int id;
    double COscTrendProperties::*field;
};
// The confirmation threshold is the one numeric edit that takes a sign.
constexpr OscTrendNumberEdit kNumberEdits[] = {
    {OscTrendDialog::kConfirmThresholdId, &COscTrendProperties::confirmThreshold},
    {OscTrendDialog::kTriggerId, &COscTrendProperties::trigger},
    {OscTrendDialog::kSignalThresholdId, &COscTrendProperties::signalThreshold},
    {OscTrendDialog::kOscConfirmId, &COscTrendProperties::oscConfirm},
    {OscTrendDialog::kCrossoverId, &COscTrendProperties::crossover},
    {OscTrendDialog::kEntry1Id, &COscTrendProperties::entry1},
    {OscTrendDialog::kEntry2Id, &COscTrendProperties::entry2},
    {OscTrendDialog::kTarget1Id, &COscTrendProperties::target1},
    {OscTrendDialog::kTarget2Id, &COscTrendProperties::target2},
    {OscTrendDialog::kMultiplierId, &COscTrendProperties::multiplier},
};

// A spinId of 0 only skips the spin range; the typed value is still limited, as with length1.
struct OscTrendLengthEdit
{
    int id;
    int spinId; // 0: none
    int COscTrendProperties::*field;
};
constexpr OscTrendLengthEdit kLengthEdits[] = {
    {OscTrendDialog::kLength1Id, 0, &COscTrendProperties::length1},
    {OscTrendDialog::kLength2Id, 0, &COscTrendProperties::length2},
    {OscTrendDialog::kStdDevLengthId, 0, &COscTrendProperties::stdDevLength},
    {OscTrendDialog::kSignalLengthId, OscTrendDialog::kSignalLengthSpinId,
     &COscTrendProperties::signalLength},
    {OscTrendDialog::kConfirmLengthId, OscTrendDialog::kConfirmLengthSpinId,
     &COscTrendProperties::confirmLength},
    {OscTrendDialog::kTargetAtrLengthId, OscTrendDialog::kTargetAtrLengthSpinId,
     &COscTrendProperties::targetAtrLength},
    {OscTrendDialog::kCancelAtrLengthId, OscTrendDialog::kCancelAtrLengthSpinId,
     &COscTrendProperties::cancelAtrLength},
    {OscTrendDialog::kBarsId, OscTrendDialog::kBarsSpinId, &COscTrendProperties::bars},
};
} // namespace

// The order follows kNumberEdits: the first control, the only one built with true, belongs to
// confirmThreshold. Moving a row without its control would pair the sign with another field.
CDlgPropOscTrend::CDlgPropOscTrend(CWnd* parent)
    : CStudyDialog(kTemplateId, parent), m_numbers{CEditNumber(1, true),  CEditNumber(4, false),
                                                   CEditNumber(4, false), CEditNumber(4, false),
                                                   CEditNumber(4, false), CEditNumber(4, false),
                                                   CEditNumber(4, false), CEditNumber(4, false),
                                                   CEditNumber(4, false), CEditNumber(4, false)}
{
}

BOOL CDlgPropOscTrend::OnInitDialog()
{
    if (CWnd* combo = GetDlgItem(kTypeId))
        for (const char* item : kOscTrendAverageTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    FillPriceFieldCombo(this, kSourceId);
    // DDX_EditNumber takes the control object instead of an id, so each one must be attached
    // before the base call runs the exchange.
    for (size_t i = 0; i < m_numbers.size(); ++i)
        m_numbers[i].SubclassDlgItem(static_cast<UINT>(kNumberEdits[i].id), this);
    m_marker.SubclassDlgItem(kMarkerId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    for (const OscTrendLengthEdit& edit : kLengthEdits)
        if (edit.spinId != 0)
            SetSpinRange(this, edit.spinId, kMinLength, kMaxLength);
    m_marker.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropOscTrend::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    for (const OscTrendLengthEdit& edit : kLengthEdits)
    {
        // The member pointer is applied to the dialog itself, which derives from
        // COscTrendProperties, so the exchange writes straight into its copy.
        DDX_Text(dx, edit.id, this->*edit.field);
        DDV_MinMaxInt(dx, this->*edit.field, kMinLength, kMaxLength);
    }
    DDX_CBIndex(dx, kTypeId, type);
    DDX_CBIndex(dx, kSourceId, source);
    DDX_Check(dx, kRePrimeId, rePrime);
    DDX_Check(dx, kBackTrackId, backTrack);
    // Levels in standard deviations, shares and multiples of the average true range: finite and
    // a few hundred at most; only the confirmation threshold may be below 0.
    for (size_t i = 0; i < m_numbers.size(); ++i)
    {
        double& value = this->*kNumberEdits[i].field;
        DDX_EditNumber(dx, m_numbers[i], value);
        // The sign is decided by id, not by position: -1.5 passes for confirmThreshold (-1000 to
        // 1000) but is refused for trigger (0 to 1000).
        const bool signedField = kNumberEdits[i].id == OscTrendDialog::kConfirmThresholdId;
        DDV_MinMaxDouble(dx, value, signedField ? -1000.0 : 0.0, 1000.0);
    }
}

void CDlgPropOscTrend::OnBlockReloaded()
{
    // One control edits two markers, so both addresses are handed over together.
    m_marker.Init(this, &longMarker, &shortMarker);
    m_marker.Invalidate();
}
