/*
 * Combines the shared QOsc controls, run by m_controls, with the crossover settings of this
 * dialog. The level list and Prepare come before the base initialisation, Bind after it.
 */
#include "studies/trend/DlgPropQuensOscCross.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

#include <algorithm>

namespace
{
constexpr const char* kLevels[] = {"1 Std Dev", "2 Std Dev", "3 Std Dev", "4 Std Dev"};
} // namespace

CDlgPropQuensOscCross::CDlgPropQuensOscCross(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropQuensOscCross::OnInitDialog()
{
    if (CWnd* combo = GetDlgItem(kLevelId))
        for (const char* item : kLevels)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    m_controls.Prepare(this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_controls.Bind(this, *this, chartBackground);
    return result;
}

void CDlgPropQuensOscCross::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    m_controls.Exchange(dx, *this);
    DDX_Check(dx, kDisplayCrossoversId, displayCrossovers);
    DDX_Check(dx, kCompletedBarsOnlyId, completedBarsOnly);
    DDX_Check(dx, kQualifiedId, qualified);
    // The list shows level - 1.
    int levelIndex = qualificationLevel - 1;
    DDX_CBIndex(dx, kLevelId, levelIndex);
    // Level 3 is shown as index 2, "3 Std Dev", and comes back as 2 + 1 = 3. On saving, an empty
    // selection gives index -1 and so 0, which the clamp brings into the permitted range. This
    // line also runs on loading, where levelIndex still holds the stored level less one.
    qualificationLevel = std::clamp(levelIndex + 1, kMinLevel, kMaxLevel);
    DDX_Check(dx, kAudibleAlertId, audibleAlert);
    DDX_ColorCombo(dx, kCrossUpColorId, m_crossUpColor);
    DDX_ColorComboValue(dx, kCrossUpColorId, crossUpColor);
    DDX_ColorCombo(dx, kCrossDownColorId, m_crossDownColor);
    DDX_ColorComboValue(dx, kCrossDownColorId, crossDownColor);
}

void CDlgPropQuensOscCross::OnBlockReloaded()
{
    m_controls.Rebind(this, *this);
}
