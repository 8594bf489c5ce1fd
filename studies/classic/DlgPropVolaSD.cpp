/*
 * Edits the volatility, its average and the deviation bands, with a spin that steps the band width
 * in tenths. OnInitDialog attaches the four line controls, and OnBlockReloaded binds their pens,
 * shows the width and sets the enabled state, both at opening and after a reload. A spin click
 * travels from OnNotify through StepStdDevs to ShowStdDevs and changes only the text; stdDevs
 * follows when DoDataExchange reads the field.
 */
#include "studies/classic/DlgPropVolaSD.h"

#include "core/util/NumberText.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/classic/VolatilityLevelDialog.h"
#include "studies/framework/StudyValueRanges.h"

#include <cmath>

CDlgPropVolaSD::CDlgPropVolaSD(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropVolaSD::OnInitDialog()
{
    FillVolatilityLevelCombos(this, kLevelId, kKindId);
    m_volaLine.SubclassDlgItem(kVolaLineId, this);
    m_maLine.SubclassDlgItem(kMaLineId, this);
    m_upperLine.SubclassDlgItem(kUpperLineId, this);
    m_lowerLine.SubclassDlgItem(kLowerLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kMaLengthSpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kHistLengthSpinId, kMinLength, kMaxLength);
    for (CLineEdit* line : {&m_volaLine, &m_maLine, &m_upperLine, &m_lowerLine})
        line->SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropVolaSD::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kLevelId, level);
    DDX_CBIndex(dx, kKindId, kind);
    DDX_Text(dx, kMaLengthId, maLength);
    DDV_MinMaxInt(dx, maLength, kMinLength, kMaxLength);
    // The range is passed to the exchange itself, so the spin's steps need no limit of their own.
    DDX_Text(dx, kStdDevsId, stdDevs, kStdDevRange);
    DDX_Text(dx, kHistLengthId, histLength);
    DDV_MinMaxInt(dx, histLength, kMinLength, kMaxLength);
}

BOOL CDlgPropVolaSD::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kKindId && HIWORD(wParam) == CBN_SELCHANGE)
        EnableForHistoricKind(this, kKindId, {kHistLengthId, kHistLengthSpinId});
    return CStudyDialog::OnCommand(wParam, lParam);
}

BOOL CDlgPropVolaSD::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<UINT_PTR>(kStdDevSpinId) &&
        header->code == UDN_DELTAPOS)
    {
        // The cast to NMUPDOWN is valid only after the check for UDN_DELTAPOS, as other
        // notifications carry other structures behind the same header.
        StepStdDevs(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        // The dialog shows the value itself; the spin keeps no position.
        if (result != nullptr)
            *result = 1;
        return TRUE;
    }
    return CStudyDialog::OnNotify(wParam, lParam, result);
}

void CDlgPropVolaSD::StepStdDevs(int delta)
{
    std::string text;
    GetDlgItemText(kStdDevsId, text);
    // Starts from the shown text, so a number typed but not yet exchanged is respected. With
    // "1.23" and a delta of 1 the sum is 1.33, which rounds to 13 tenths and shows 1.3.
    const double value = TextToNumber(text) + 0.1 * delta;
    ShowStdDevs(std::round(value * 10.0) / 10.0);
}

void CDlgPropVolaSD::ShowStdDevs(double value)
{
    SetDlgItemText(kStdDevsId, NumberToText(value, 1).c_str());
}

void CDlgPropVolaSD::OnBlockReloaded()
{
    m_volaLine.Init(this, &volaPen);
    m_maLine.Init(this, &maPen);
    m_upperLine.Init(this, &upperPen);
    m_lowerLine.Init(this, &lowerPen);
    for (CLineEdit* line : {&m_volaLine, &m_maLine, &m_upperLine, &m_lowerLine})
        line->Invalidate();
    ShowStdDevs(stdDevs);
    EnableForHistoricKind(this, kKindId, {kHistLengthId, kHistLengthSpinId});
}
