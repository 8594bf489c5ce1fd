/*
 * Moves the pattern reversal settings between the controls and the fields inherited from
 * CQPRProperties. OnInitDialog fills the two lists before the base class runs, so that the stored
 * indexes have entries to select, and sets the spin ranges afterwards.
 */
#include "studies/trend/DlgPropQPR.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

namespace
{
constexpr const char* kQPRAverageTypes[] = {"Simple", "Exponential", "Weighted"};

// The lower limit is fixed at 1, so a count of zero is refused on saving; only the upper limit
// differs between callers.
void ExchangeCount(CDataExchange* dx, int id, int& value, int high)
{
    DDX_Text(dx, id, value);
    DDV_MinMaxInt(dx, value, 1, high);
}
} // namespace

CDlgPropQPR::CDlgPropQPR(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropQPR::OnInitDialog()
{
    if (CWnd* combo = GetDlgItem(kTypeId))
        for (const char* item : kQPRAverageTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    FillPriceFieldCombo(this, kSourceId);
    const BOOL result = CStudyDialog::OnInitDialog();
    // The two groups mirror the upper limits used in DoDataExchange: five counts end at 100 and
    // four at 1000.
    for (const int spin : {1069, 1563, 1077, 1079, 1048})
        SetSpinRange(this, spin, 1, 100);
    for (const int spin : {1082, 1073, 1075, 4603})
        SetSpinRange(this, spin, 1, 1000);
    return result;
}

void CDlgPropQPR::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    ExchangeCount(dx, kTrendLengthId, trendLength, 100);
    ExchangeCount(dx, kTrendStopId, trendStop, 100);
    ExchangeCount(dx, kReversalLengthId, reversalLength, 100);
    ExchangeCount(dx, kSignalLengthId, signalLength, 100);
    ExchangeCount(dx, kAtrLengthId, atrLength, 1000);
    DDX_Text(dx, kHardStopId, hardStopPercent);
    DDV_MinMaxDouble(dx, hardStopPercent, 0.0, 500.0);
    ExchangeCount(dx, kLength1Id, length1, 1000);
    ExchangeCount(dx, kLength2Id, length2, 1000);
    DDX_CBIndex(dx, kTypeId, type);
    DDX_CBIndex(dx, kSourceId, source);
    ExchangeCount(dx, kStdDevLengthId, stdDevLength, 1000);
    DDX_Text(dx, kLongStdDevId, longStdDev, kStdDevLevelRange);
    DDX_Text(dx, kShortStdDevId, shortStdDev, kStdDevLevelRange);
    // Each colour takes two calls on one id, first with the combo object and then with the colour
    // value. Keep that order and keep the ids paired.
    DDX_ColorCombo(dx, kLongColorId, m_longColor);
    DDX_ColorComboValue(dx, kLongColorId, longColor);
    DDX_ColorCombo(dx, kShortColorId, m_shortColor);
    DDX_ColorComboValue(dx, kShortColorId, shortColor);
    ExchangeCount(dx, kThicknessId, thickness, 100);
    DDX_Check(dx, kAudibleAlertId, audibleAlert);
}
