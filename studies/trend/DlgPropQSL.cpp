/*
 * Edits the strength level settings held in the inherited CQSLProperties fields. OnInitDialog
 * fills both method lists and subclasses the line controls before the base class runs, then sets
 * their background and calls OnBlockReloaded to connect them to the pens.
 */
#include "studies/trend/DlgPropQSL.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

namespace
{
constexpr const char* kEstimationMethods[] = {"Auto", "Fibonacci", "Doubling"};
} // namespace

CDlgPropQSL::CDlgPropQSL(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropQSL::OnInitDialog()
{
    // Both combos get the same names in the same order. The settings store the position: 0 is
    // "Auto", 1 "Fibonacci", 2 "Doubling".
    for (const int id : {kIntradayMethodId, kDailyMethodId})
        if (CWnd* combo = GetDlgItem(id))
            for (const char* item : kEstimationMethods)
                combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (size_t k = 0; k < m_lines.size(); ++k)
        m_lines[k].SubclassDlgItem(kLineIds[k], this);
    const BOOL result = CStudyDialog::OnInitDialog();
    for (CLineEdit& line : m_lines)
        line.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropQSL::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    for (size_t k = 0; k < levelShown.size(); ++k)
        DDX_Check(dx, kLevelCheckIds[k], levelShown[k]);
    DDX_Check(dx, kEstimateId, estimateShown);
    DDX_CBIndex(dx, kIntradayMethodId, intradayMethod);
    DDX_CBIndex(dx, kDailyMethodId, dailyMethod);
    DDX_ColorCombo(dx, kNeutralColorId, m_neutralColor);
    DDX_ColorComboValue(dx, kNeutralColorId, neutralColor);
    DDX_ColorCombo(dx, kExtensionColorId, m_extensionColor);
    DDX_ColorComboValue(dx, kExtensionColorId, extensionColor);
}

void CDlgPropQSL::OnBlockReloaded()
{
    for (size_t k = 0; k < m_lines.size(); ++k)
    {
        // Positions within levelPens get their own pen, and the one after them gets estimatePen.
        // With four level pens, k = 3 takes the last of them and k = 4 the estimate.
        m_lines[k].Init(this, k < levelPens.size() ? &levelPens[k] : &estimatePen);
        m_lines[k].Invalidate();
    }
}
