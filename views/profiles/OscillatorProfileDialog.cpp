/*
 * Edits a private copy of the crossover settings in a themed dialog. OnInitDialog prepares the
 * level list and the spin range, and DoDataExchange moves each value between control and copy in
 * either direction. The caller reads the copy through GetSettings and decides whether to use it.
 */
#include "views/profiles/OscillatorProfileDialog.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/trend/QuensOscCross.h"

#include <algorithm>

namespace oscprofiledialogdetail
{
constexpr const char* kLevels[] = {"1 Std Dev", "2 Std Dev", "3 Std Dev", "4 Std Dev"};
} // namespace oscprofiledialogdetail

CDlgPropOscProfile::CDlgPropOscProfile(const OscProfileCrossoverSettings& settings, CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_settings(settings)
{
}

BOOL CDlgPropOscProfile::OnInitDialog()
{
    // The list is filled before the base call, because that call runs the first data exchange,
    // which selects a level by index and needs the entries to be there.
    if (CWnd* combo = GetDlgItem(kLevelId))
        for (const char* item : oscprofiledialogdetail::kLevels)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    if (CWnd* spin = GetDlgItem(kHighlightSpinId))
        spin->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(OscProfileCrossoverSettings::kMinHighlightBars),
                          static_cast<LPARAM>(OscProfileCrossoverSettings::kMaxHighlightBars));
    return result;
}

void CDlgPropOscProfile::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Check(dx, kCompletedBarsId, m_settings.onlyCompletedBars);
    DDX_Check(dx, kQualifiedId, m_settings.qualified);
    // The list shows the level less one.
    int levelIndex = m_settings.qualifiedLevel - 1;
    DDX_CBIndex(dx, kLevelId, levelIndex);
    // Saving adds the one back. With nothing selected the index is -1, which gives 0 and is
    // clamped to the lowest level.
    if (dx->m_bSaveAndValidate)
        m_settings.qualifiedLevel = std::clamp(levelIndex + 1, CQuensOscCrossProperties::kMinLevel,
                                               CQuensOscCrossProperties::kMaxLevel);
    DDX_Check(dx, kAudibleAlertId, m_settings.audibleAlert);
    DDX_ColorCombo(dx, kCrossUpColorId, m_crossUpColor);
    DDX_ColorComboValue(dx, kCrossUpColorId, m_settings.crossUpColor);
    DDX_ColorCombo(dx, kCrossDownColorId, m_crossDownColor);
    DDX_ColorComboValue(dx, kCrossDownColorId, m_settings.crossDownColor);
    DDX_Text(dx, kHighlightBarsId, m_settings.highlightBars);
    // The range check follows its own DDX_Text directly, so a refusal puts the focus on the
    // highlight count.
    DDV_MinMaxInt(dx, m_settings.highlightBars, OscProfileCrossoverSettings::kMinHighlightBars,
                  OscProfileCrossoverSettings::kMaxHighlightBars);
}
