/*
 * Edits the volume analysis through the members inherited from CVolumeAnalysisProperties.
 * OnInitDialog attaches four line controls, clears the one-off request, lets the base class
 * initialise, and then sets spin ranges, backgrounds and pens. DoDataExchange moves the numbers,
 * ticks and colours, while BindLines gives the line controls the addresses of their pens.
 * OnBlockReloaded calls BindLines again and repaints.
 */
#include "studies/classic/DlgPropVolumeAnalysis.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

namespace dlgpropvolumeanalysis_ranges
{
// The weight of the volume beyond a pair of bands.
constexpr StudyValueRange kWeightRange{0.0, 100.0};
} // namespace dlgpropvolumeanalysis_ranges

CDlgPropVolumeAnalysis::CDlgPropVolumeAnalysis(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropVolumeAnalysis::OnInitDialog()
{
    m_differenceLine.SubclassDlgItem(kDifferenceLineId, this);
    m_momentumLine.SubclassDlgItem(kMomentumLineId, this);
    m_positiveLine.SubclassDlgItem(kPositiveLineId, this);
    m_negativeLine.SubclassDlgItem(kNegativeLineId, this);
    // Unticked on every opening: clearing is a one-off request.
    clearResetBars = 0;
    const BOOL result = CStudyDialog::OnInitDialog();
    // These limits are written out again in DoDataExchange, because a spin's range does not
    // restrict typing. Change both together.
    SetSpinRange(this, kLengthSpinId, 1, 1000);
    SetSpinRange(this, kMedianPeriodSpinId, 1, 1000);
    // The shift is the one spin here that may be 0, meaning no shift; the periods and the lookback
    // start at 1.
    SetSpinRange(this, kMedianShiftSpinId, 0, 500);
    SetSpinRange(this, kNetSumPeriodSpinId, 1, 1000);
    SetSpinRange(this, kLookbackSpinId, 1, 100);
    for (CLineEdit* line : {&m_differenceLine, &m_momentumLine, &m_positiveLine, &m_negativeLine})
        line->SetBackground(chartBackground);
    BindLines();
    return result;
}

// Needs the controls to be attached already. It does not repaint, so OnBlockReloaded invalidates
// the lines itself.
void CDlgPropVolumeAnalysis::BindLines()
{
    m_differenceLine.Init(this, &differencePen);
    m_momentumLine.Init(this, &momentumPen);
    m_positiveLine.Init(this, &positivePen);
    m_negativeLine.Init(this, &negativePen);
}

void CDlgPropVolumeAnalysis::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    DDV_MinMaxInt(dx, length, 1, 1000);
    // The two band pairs have no spins, so their limits are applied only here: the k values use
    // kStdDevRange and the weights 0 to 100.
    DDX_Text(dx, kK1Id, k1, kStdDevRange);
    DDX_Text(dx, kW1Id, w1, dlgpropvolumeanalysis_ranges::kWeightRange);
    DDX_Text(dx, kK2Id, k2, kStdDevRange);
    DDX_Text(dx, kW2Id, w2, dlgpropvolumeanalysis_ranges::kWeightRange);
    DDX_Check(dx, kAlternativeId, alternative);
    DDX_Text(dx, kMedianPeriodId, medianPeriod);
    DDV_MinMaxInt(dx, medianPeriod, 1, 1000);
    DDX_Text(dx, kMedianShiftId, medianShift);
    DDV_MinMaxInt(dx, medianShift, 0, 500);
    DDX_Check(dx, kAccumulateId, accumulate);
    DDX_Text(dx, kNetSumPeriodId, netSumPeriod);
    DDV_MinMaxInt(dx, netSumPeriod, 1, 1000);
    DDX_Check(dx, kAccumVolumeId, accumVolume);
    DDX_ColorCombo(dx, kPositiveColorId, m_positiveColor);
    DDX_ColorComboValue(dx, kPositiveColorId, positiveColor);
    DDX_ColorCombo(dx, kNegativeColorId, m_negativeColor);
    DDX_ColorComboValue(dx, kNegativeColorId, negativeColor);
    DDX_Check(dx, kAccumDifferenceId, accumDifference);
    DDX_Check(dx, kAccumMomentumId, accumMomentum);
    DDX_Text(dx, kLookbackId, lookback);
    DDV_MinMaxInt(dx, lookback, 1, 100);
    DDX_Check(dx, kPositiveVolumeId, positiveVolume);
    DDX_Check(dx, kNegativeVolumeId, negativeVolume);
    // Ticking the box only sets clearResetBars; no clearing happens in this dialog's code.
    DDX_Check(dx, kClearResetBarsId, clearResetBars);
}

void CDlgPropVolumeAnalysis::OnBlockReloaded()
{
    BindLines();
    for (CLineEdit* line : {&m_differenceLine, &m_momentumLine, &m_positiveLine, &m_negativeLine})
        line->Invalidate();
}
