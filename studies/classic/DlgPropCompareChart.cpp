/*
 * Edits the compared symbol, the bars and line switches and the line's pen. The line control is
 * attached before the base initialisation and gets its pen after it; OnBlockReloaded repeats the
 * binding.
 */
#include "studies/classic/DlgPropCompareChart.h"

#include "core/data/SymbolText.h"
#include "platform/dialogs/DataExchange.h"

CDlgPropCompareChart::CDlgPropCompareChart(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropCompareChart::OnInitDialog()
{
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropCompareChart::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    // Not checked here: an unknown symbol gives a set that fails and an empty study.
    DDX_Text(dx, kSymbolId, symbol);
    // Limits the length of the typed expression, not its content.
    DDV_MaxChars(dx, symbol, kMaxSymbolExpressionLength);
    DDX_Check(dx, kDrawBarsId, drawBars);
    DDX_Check(dx, kDrawLineId, drawLine);
}

void CDlgPropCompareChart::OnBlockReloaded()
{
    // The control is already on screen by now, so the new pen also needs a repaint.
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
