/*
 * Edits the volatility range settings and keeps the historic length field usable only where the
 * chosen kind calls for it. OnInitDialog fills the combos and attaches the line controls, lets the
 * base class initialise, and finishes through OnBlockReloaded, so opening and reloading share one
 * path for pens and enabled state. OnCommand refreshes that enabled state when the user picks
 * another kind.
 */
#include "studies/classic/DlgPropVolaRange.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/classic/VolatilityLevelDialog.h"

CDlgPropVolaRange::CDlgPropVolaRange(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropVolaRange::OnInitDialog()
{
    FillVolatilityLevelCombos(this, kLevelId, kKindId);
    m_line.SubclassDlgItem(kLineId, this);
    m_signalLine.SubclassDlgItem(kSignalLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLookBackSpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kHistLengthSpinId, kMinLength, kMaxLength);
    // The two averages start at kMinAverage, whereas the look-back and the historic length start
    // at kMinLength. DoDataExchange repeats these limits for typed numbers, so a changed limit
    // belongs in both places.
    SetSpinRange(this, kSmoothSpinId, kMinAverage, kMaxLength);
    SetSpinRange(this, kSignalSpinId, kMinAverage, kMaxLength);
    SetSpinRange(this, kUpperSpinId, kMinPercent, kMaxPercent);
    SetSpinRange(this, kLowerSpinId, kMinPercent, kMaxPercent);
    m_line.SetBackground(chartBackground);
    m_signalLine.SetBackground(chartBackground);
    // Comes after the subclassing and the base initialisation, because it needs attached line
    // controls and a filled kind combo.
    OnBlockReloaded();
    return result;
}

void CDlgPropVolaRange::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kLevelId, level);
    DDX_CBIndex(dx, kKindId, kind);
    DDX_Text(dx, kLookBackId, lookBack);
    DDV_MinMaxInt(dx, lookBack, kMinLength, kMaxLength);
    DDX_Text(dx, kHistLengthId, histLength);
    DDV_MinMaxInt(dx, histLength, kMinLength, kMaxLength);
    DDX_Check(dx, kSmoothingId, smoothing);
    DDX_Text(dx, kSmoothLengthId, smoothLength);
    DDV_MinMaxInt(dx, smoothLength, kMinAverage, kMaxLength);
    DDX_ColorCombo(dx, kRangeColorId, m_rangeColor);
    DDX_ColorComboValue(dx, kRangeColorId, rangeColor);
    DDX_Check(dx, kShowSignalId, showSignal);
    DDX_Text(dx, kSignalLengthId, signalLength);
    DDV_MinMaxInt(dx, signalLength, kMinAverage, kMaxLength);
    DDX_Check(dx, kShowBandsId, showBands);
    DDX_Text(dx, kUpperId, upperPercent);
    DDV_MinMaxInt(dx, upperPercent, kMinPercent, kMaxPercent);
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_Text(dx, kLowerId, lowerPercent);
    DDV_MinMaxInt(dx, lowerPercent, kMinPercent, kMaxPercent);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
    DDX_Check(dx, kSolidBandsId, solidBands);
}

BOOL CDlgPropVolaRange::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The message still goes on to the base class, since this only adjusts which fields are
    // enabled.
    if (LOWORD(wParam) == kKindId && HIWORD(wParam) == CBN_SELCHANGE)
        EnableForHistoricKind(this, kKindId, {kHistLengthId, kHistLengthSpinId});
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropVolaRange::OnBlockReloaded()
{
    m_line.Init(this, &linePen);
    m_signalLine.Init(this, &signalPen);
    m_line.Invalidate();
    m_signalLine.Invalidate();
    // Windows sends CBN_SELCHANGE for a user's choice but not for a selection set by code, so the
    // enabled state has to be refreshed here as well.
    EnableForHistoricKind(this, kKindId, {kHistLengthId, kHistLengthSpinId});
}
