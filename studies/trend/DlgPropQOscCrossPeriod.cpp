/*
 * Fills the dialog's lists, ties its line and marker previews to the pens, and moves the settings
 * between the controls and the inherited CQOscCrossPeriodProperties fields. OnInitDialog fills the
 * lists and subclasses the previews, lets the base class do its part, then sets spin ranges and
 * ends with OnBlockReloaded. DoDataExchange serves loading and saving alike. The two sounds take a
 * path of their own: ShowSounds displays them and OnCommand handles their buttons.
 */
#include "studies/trend/DlgPropQOscCrossPeriod.h"

#include "core/data/Interval.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyValueRanges.h"
#include "studies/trend/AlertSoundBox.h"

#include <climits>
#include <initializer_list>

namespace
{
constexpr const char* kCrossPeriodAverageTypes[] = {"Simple", "Exponential", "Weighted"};
constexpr const char* kArrowStyles[] = {"Line Style", "Solid"};

// The entries are appended in the order given, and DDX_CBIndex later stores the position. Index 1
// of the average types therefore means "Exponential", and reordering the names would change what a
// saved setting means.
void FillCombo(CWnd* dialog, int id, std::initializer_list<const char*> items)
{
    if (CWnd* combo = dialog->GetDlgItem(id))
        for (const char* item : items)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

void FillPeriodCombo(CWnd* dialog, int id)
{
    CWnd* combo = dialog->GetDlgItem(id);
    if (combo == nullptr)
        return;
    // The table carries no count: an INT_MAX entry ends it and has to stay last.
    for (int i = 0; IntervalTable[i] != INT_MAX; ++i)
    {
        const std::string text = FormatIntervalText(IntervalTable[i]);
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// A period travels as its text; what the user typed goes back through the parser.
void ExchangePeriod(CDataExchange* dx, int id, int& period)
{
    // On loading, this text is looked up in the combo, so it must come from the same formatter
    // that FillPeriodCombo uses. On saving, DDX_CBString replaces it with the combo's text before
    // it is parsed.
    std::string text = FormatIntervalText(period);
    DDX_CBString(dx, id, text);
    if (dx->m_bSaveAndValidate)
        period = ParseInterval(text);
}

// The check directly follows the transfer of the same control, because a failed check returns the
// focus to the control exchanged last.
void ExchangeLength(CDataExchange* dx, int id, int& value, int low, int high)
{
    DDX_Text(dx, id, value);
    DDV_MinMaxInt(dx, value, low, high);
}
} // namespace

CDlgPropQOscCrossPeriod::CDlgPropQOscCrossPeriod(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropQOscCrossPeriod::OnInitDialog()
{
    FillPeriodCombo(this, kPeriodId);
    FillPeriodCombo(this, kHigherPeriodId);
    // The names are passed one by one, since an array does not convert to an initializer_list. A
    // name added to the array must be added here too.
    FillCombo(this, kTypeId,
              {kCrossPeriodAverageTypes[0], kCrossPeriodAverageTypes[1], kCrossPeriodAverageTypes[2]});
    FillCombo(this, kArrowStyleId, {kArrowStyles[0], kArrowStyles[1]});
    FillOHLCFieldCombo(this, kSourceId);
    m_line.SubclassDlgItem(kLineId, this);
    m_marker.SubclassDlgItem(kMarkerId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    for (const int spin : {1073, 1075, 1068, 1069, 1077, 4489})
        SetSpinRange(this, spin, kMinLength, kMaxLength);
    // The ranges 1 to 100 and 0 to 500 below also appear as literals in DoDataExchange, for
    // extendLine, arrowThickness and arrowOffset. Keep the two places in step.
    SetSpinRange(this, 1558, 1, 100);
    SetSpinRange(this, 4487, 1, 100);
    SetSpinRange(this, 1826, 0, 500);
    m_line.SetBackground(chartBackground);
    m_marker.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropQOscCrossPeriod::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    ExchangePeriod(dx, kPeriodId, period);
    ExchangeLength(dx, kLength1Id, length1, kMinLength, kMaxLength);
    ExchangeLength(dx, kLength2Id, length2, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kTypeId, type);
    DDX_CBIndex(dx, kSourceId, source);
    ExchangeLength(dx, kStdDevLengthId, stdDevLength, kMinLength, kMaxLength);
    DDX_Check(dx, kCompletedBarsOnlyId, completedBarsOnly);
    DDX_Check(dx, kQualifiedId, qualified);
    DDX_Text(dx, kQualificationLevelId, qualificationLevel, kStdDevLevelRange);
    DDX_Check(dx, kEarlyWarningId, earlyWarning);
    DDX_Text(dx, kEarlyLevelId, earlyLevel, kStdDevLevelRange);
    DDX_Check(dx, kAudibleAlertId, audibleAlert);
    DDX_Check(dx, kHigherTimeFrameId, higherTimeFrame);
    ExchangePeriod(dx, kHigherPeriodId, higherPeriod);
    ExchangeLength(dx, kHigherLength1Id, higherLength1, kMinLength, kMaxLength);
    ExchangeLength(dx, kHigherLength2Id, higherLength2, kMinLength, kMaxLength);
    DDX_Text(dx, kStdDevsAboveId, stdDevsAbove, kStdDevLevelRange);
    DDX_Text(dx, kStdDevsBelowId, stdDevsBelow, kStdDevLevelRange);
    DDX_Check(dx, kDisplayLinesId, displayLines);
    ExchangeLength(dx, kExtendLineId, extendLine, 1, 100);
    DDX_Check(dx, kDrawArrowId, drawArrow);
    DDX_CBIndex(dx, kArrowStyleId, arrowStyle);
    ExchangeLength(dx, kThicknessId, arrowThickness, 1, 100);
    ExchangeLength(dx, kHeightId, arrowHeight, 1, 1000);
    ExchangeLength(dx, kOffsetId, arrowOffset, 0, 500);
    // Only loading shows the sounds. Saving has nothing to read here, as OnCommand passes upSound
    // and downSound to the row handler directly.
    if (!dx->m_bSaveAndValidate)
        ShowSounds();
}

void CDlgPropQOscCrossPeriod::ShowSounds()
{
    ShowSoundRow(this, kUpSoundRow, upSound);
    ShowSoundRow(this, kDownSoundRow, downSound);
}

BOOL CDlgPropQOscCrossPeriod::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // The up row is asked first, and the down row only if the up row did not take the command.
    // What neither takes goes on to the base class.
    if (HandleSoundRow(this, id, kUpSoundRow, upSound) || HandleSoundRow(this, id, kDownSoundRow, downSound))
        return TRUE;
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropQOscCrossPeriod::OnBlockReloaded()
{
    // The controls get the addresses of the dialog's own pen and marker, then are invalidated so
    // that they repaint with the current values.
    m_line.Init(this, &linePen);
    m_line.Invalidate();
    m_marker.Init(this, &earlyMarker);
    m_marker.Invalidate();
    ShowSounds();
}
