/*
 * Edits two line styles, a comparison symbol and the zero line's colour, and disables the symbol
 * box while the chart's own symbol is used. That state is refreshed after setup, on a command from
 * the check box and after the settings are reloaded.
 */
#include "studies/trend/DlgPropNormalizedPct.h"

#include "core/data/SymbolText.h"
#include "platform/dialogs/DataExchange.h"

CDlgPropNormalizedPct::CDlgPropNormalizedPct(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropNormalizedPct::OnInitDialog()
{
    m_chartLine.SubclassDlgItem(kChartLineId, this);
    m_compareLine.SubclassDlgItem(kCompareLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_chartLine.SetBackground(chartBackground);
    m_compareLine.SetBackground(chartBackground);
    m_chartLine.Init(this, &chartPen);
    m_compareLine.Init(this, &comparePen);
    EnableSymbol();
    return result;
}

BOOL CDlgPropNormalizedPct::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the control's id. The check box's command ends here; other commands go on
    // to the base class.
    if (LOWORD(wParam) == kUseUnderlyingId)
    {
        EnableSymbol();
        return TRUE;
    }
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropNormalizedPct::EnableSymbol()
{
    static constexpr int kSymbolControls[] = {kSymbolId};
    // The last argument is the number of ids in the array and must grow with it.
    EnableWhenUnchecked(this, kUseUnderlyingId, kSymbolControls, 1);
}

void CDlgPropNormalizedPct::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    // Not checked here: an unknown symbol gives a set that fails and an empty line.
    DDX_Text(dx, kSymbolId, compareSymbol);
    DDV_MaxChars(dx, compareSymbol, kMaxSymbolExpressionLength);
    DDX_Check(dx, kUseUnderlyingId, useUnderlying);
    DDX_ColorCombo(dx, kZeroColorId, m_zeroColor);
    DDX_ColorComboValue(dx, kZeroColorId, zeroColor);
}

void CDlgPropNormalizedPct::OnBlockReloaded()
{
    m_chartLine.Init(this, &chartPen);
    m_compareLine.Init(this, &comparePen);
    m_chartLine.Invalidate();
    m_compareLine.Invalidate();
    // Reloaded settings may have flipped the check box without a command being sent, so the symbol
    // box is brought into line here.
    EnableSymbol();
}
