/*
 * Runs one dialog class for both the envelope and the cone; cone picks the level count and the
 * table of control ids, and the loops then treat the levels alike. Values pass between controls
 * and levels in DoDataExchange, except the probabilities: ShowProbabilities writes them to the
 * screen, the cone reads them in ExchangeLevel and the envelope takes its one on each edit change.
 * OnCommand keeps dependent controls in step. m_writingRate tells the program's own rate writes
 * from typing, and m_menuLevel carries the level from the menu button to the later menu command.
 */
#include "studies/classic/DlgPropProbability.h"

#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/menus/Menu.h"
#include "studies/framework/StudyValueRanges.h"
#include "ui/theme/VisualManager.h"

namespace dlgpropprobability_ranges
{
// An annual volatility and an interest rate, both in percent.
constexpr StudyValueRange kVolatilityPercentRange{0.01, 1000.0};
// The range starts below zero, so a negative rate such as -0.5 is accepted.
constexpr StudyValueRange kRatePercentRange{-100.0, 100.0};
} // namespace dlgpropprobability_ranges

namespace
{
// Positional, in the field order of LevelControls. The leading 0 is enable, which the envelope
// lacks; the other ids equal those of the cone's first level.
constexpr CDlgPropProbability::LevelControls kEnvelopeControls = {0,    4542, 1810, 1263, 1067, 1068, 1583,
                                                                  1929, 1657, 1970, 4674, 1016, 1968};
constexpr std::array<CDlgPropProbability::LevelControls, CProbabilityEnvelopeProperties::kLevels>
    kConeControls = {{
        {1020, 4542, 1810, 1263, 1067, 1068, 1583, 1929, 1657, 1970, 4674, 1016, 1968},
        {1038, 4543, 1811, 1264, 1074, 1075, 1584, 1933, 1658, 1813, 4675, 1017, 1969},
        {1041, 4544, 1812, 1265, 1972, 1069, 1585, 1934, 1659, 1814, 4676, 1018, 1971},
        {1044, 4545, 1815, 1266, 1076, 1077, 1586, 1935, 1660, 1816, 4677, 1021, 1974},
    }};
// The list position is stored as the level's source, so this order must match the source values of
// ProbabilityLevel.
constexpr const char* kSourceNames[] = {"Historical", "User", "CIV Mean", "CIV Calls", "CIV Puts"};

void ShowControl(CWnd* dialog, int id, bool shown)
{
    if (CWnd* control = dialog->GetDlgItem(id))
        control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}
} // namespace

// All four edits are built for either dialog; the envelope attaches only the first.
CDlgPropProbability::CDlgPropProbability(UINT templateId, CWnd* parent, bool isCone)
    : CStudyDialog(templateId, parent),
      CProbabilityEnvelopeProperties(isCone), m_probabilityEdits{CEditNumber(4, false), CEditNumber(4, false),
                                                                 CEditNumber(4, false), CEditNumber(4, false)}
{
}

const CDlgPropProbability::LevelControls& CDlgPropProbability::ControlsOf(bool isCone, int level)
{
    return isCone ? kConeControls[static_cast<size_t>(level)] : kEnvelopeControls;
}

BOOL CDlgPropProbability::OnInitDialog()
{
    // The source lists are filled before the base call, whose first exchange selects an entry by
    // index; an empty list would have nothing to select.
    for (int k = 0; k < GetLevelCount(); ++k)
    {
        const LevelControls& ids = Controls(k);
        m_probabilityEdits[static_cast<size_t>(k)].SubclassDlgItem(ids.probability, this);
        m_lines[static_cast<size_t>(k)].SubclassDlgItem(ids.line, this);
        if (CWnd* list = GetDlgItem(ids.source))
            for (const char* name : kSourceNames)
                list->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    m_anchorDate.SubclassDlgItem(kAnchorDateId, this);
    m_anchorDate.m_latestDate = TodayLocal();
    const BOOL result = CStudyDialog::OnInitDialog();
    for (int k = 0; k < GetLevelCount(); ++k)
        SetSpinRange(this, Controls(k).lengthSpin, kMinHvLength, kMaxHvLength);
    if (cone == 0)
        SetSpinRange(this, CDlgPropProbabilityEnvelope::kHybridLengthSpinId, kMinHybridLength,
                     kMaxHybridLength);
    // Comes after the base call because the rules read the check boxes and the source lists, which
    // must already show the settings.
    OnBlockReloaded();
    // With "Use LIBOR" checked, the saved rate is replaced in the edit by the current one each
    // time the dialog opens.
    for (int k = 0; k < GetLevelCount(); ++k)
        if (IsDlgButtonChecked(Controls(k).useLibor) == BST_CHECKED)
            WriteLiborRate(k);
    return result;
}

void CDlgPropProbability::ExchangeLevel(CDataExchange* dx, int k)
{
    ProbabilityLevel& level = levels[static_cast<size_t>(k)];
    const LevelControls& ids = Controls(k);
    // The envelope has no enable box, and its probability is taken in OnCommand instead.
    if (cone != 0)
    {
        DDX_Check(dx, ids.enable, level.enabled);
        // Shown with four decimals; read back as typed.
        if (dx->m_bSaveAndValidate)
        {
            DDX_Text(dx, ids.probability, level.probability);
            DDV_MinMaxDouble(dx, level.probability, 0.0, kMaxConeProbability);
        }
    }
    DDX_CBIndex(dx, ids.source, level.source);
    DDX_Text(dx, ids.length, level.hvLength);
    DDV_MinMaxInt(dx, level.hvLength, kMinHvLength, kMaxHvLength);
    DDX_Text(dx, ids.userVolatility, level.userVolatility,
             dlgpropprobability_ranges::kVolatilityPercentRange);
    DDX_Text(dx, ids.rate, level.interestRate, dlgpropprobability_ranges::kRatePercentRange);
    DDX_Check(dx, ids.useLibor, level.useLibor);
    DDX_Check(dx, ids.shade, level.shade);
}

void CDlgPropProbability::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    // The program's own writes to the rate edits leave "Use LIBOR" alone.
    const bool wasWriting = m_writingRate;
    // Setting an edit's text sends EN_CHANGE at once, and OnCommand would take that for typing.
    // After the loop the old value is put back, not false, so an exchange run inside another write
    // keeps that write's flag.
    m_writingRate = !dx->m_bSaveAndValidate;
    for (int k = 0; k < GetLevelCount(); ++k)
        ExchangeLevel(dx, k);
    m_writingRate = wasWriting;
    DDX_Check(dx, kFollowLastBarId, followLastBar);
    if (dx->m_bSaveAndValidate)
        anchorDate = m_anchorDate.GetDate();
    else
        m_anchorDate.SetDate(anchorDate);
    DDX_Check(dx, kShowExpirationsId, showExpirations);
    DDX_ColorCombo(dx, kExpirationColorId, m_expirationColor);
    DDX_ColorComboValue(dx, kExpirationColorId, expirationColor);
    DDX_Check(dx, kHideWeekliesId, hideWeeklies);
    DDX_Check(dx, kShowLabelsId, showLabels);
    // Only for the envelope: id 1069 is its hybrid length edit, but in the cone it is the length
    // spin of the third level.
    if (cone == 0)
    {
        DDX_Check(dx, CDlgPropProbabilityEnvelope::kUseHybridId, useHybrid);
        DDX_Text(dx, CDlgPropProbabilityEnvelope::kHybridLengthId, hybridLength);
        DDV_MinMaxInt(dx, hybridLength, kMinHybridLength, kMaxHybridLength);
    }
}

void CDlgPropProbability::ShowProbabilities()
{
    for (int k = 0; k < GetLevelCount(); ++k)
    {
        const double probability = levels[static_cast<size_t>(k)].probability;
        if (cone != 0)
            SetDlgItemText(Controls(k).probability, NumberToText(probability, 4).c_str());
        else
            SetEditValue(&m_probabilityEdits[static_cast<size_t>(k)], probability);
    }
}

void CDlgPropProbability::ApplyFollowRule()
{
    const int ids[] = {kAnchorDateId};
    EnableWhenUnchecked(this, kFollowLastBarId, ids, 1);
}

void CDlgPropProbability::ApplyExpirationRule()
{
    const int ids[] = {kHideWeekliesId, kShowLabelsId};
    EnableWhenChecked(this, kShowExpirationsId, ids, 2);
}

void CDlgPropProbability::ApplySourceRule(int k)
{
    const LevelControls& ids = Controls(k);
    // The CIV entries, like an empty selection (CB_ERR), match neither case, so both groups are
    // hidden.
    const int source = static_cast<int>(SendDlgItemMessage(ids.source, CB_GETCURSEL, 0, 0));
    const bool historical = source == ProbabilityLevel::kHistorical;
    const bool user = source == ProbabilityLevel::kUser;
    for (int id : {ids.lengthLabel, ids.length, ids.lengthSpin})
        ShowControl(this, id, historical);
    for (int id : {ids.userVolatility, ids.userVolatilityLabel})
        ShowControl(this, id, user);
}

void CDlgPropProbability::WriteLiborRate(int k)
{
    // Without the flag, the EN_CHANGE of this write would clear the box that asked for the rate.
    // The level itself takes the rate at the next save.
    m_writingRate = true;
    SetDlgItemText(Controls(k).rate, NumberToText(GetInterestRatePercent(), 4).c_str());
    m_writingRate = false;
}

void CDlgPropProbability::ShowProbabilityMenu(int k)
{
    // The menu commands carry no level, so it is kept for TakeMenuCommand.
    m_menuLevel = k;
    HMENU bar = ::LoadMenu(kProbabilityMenuId);
    HMENU popup = bar != nullptr ? ::GetSubMenu(bar, 0) : nullptr;
    if (popup == nullptr)
    {
        if (bar != nullptr)
            ::DestroyMenu(bar);
        return;
    }
    // The pop-up is handed over whole; the bar that held it goes.
    ::RemoveMenu(bar, 0, MF_BYPOSITION);
    ::DestroyMenu(bar);
    CRect button;
    GetDlgItem(Controls(k).menuButton)->GetWindowRect(&button);
    // ShowPopupMenu takes the pop-up over when it succeeds; on failure it is still owned here.
    if (!ShowPopupMenu(popup, button.left, button.bottom, this))
        ::DestroyMenu(popup);
}

bool CDlgPropProbability::TakeMenuCommand(int command)
{
    // Command 34624 gives index 2, so 95.45; 34627 gives 5, past the list, and is left to the
    // caller.
    const int index = command - kFirstMenuCommand;
    if (index < 0 || index >= static_cast<int>(kMenuProbabilities.size()))
        return false;
    SetEditValue(&m_probabilityEdits[static_cast<size_t>(m_menuLevel)],
                 kMenuProbabilities[static_cast<size_t>(index)]);
    return true;
}

BOOL CDlgPropProbability::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Menu commands are tried first and end here; the base class does not see them.
    if (TakeMenuCommand(id))
        return TRUE;
    if (id == kFollowLastBarId && code == BN_CLICKED)
        ApplyFollowRule();
    else if (id == kShowExpirationsId && code == BN_CLICKED)
        ApplyExpirationRule();
    for (int k = 0; k < GetLevelCount(); ++k)
    {
        const LevelControls& ids = Controls(k);
        if (id == ids.source && code == CBN_SELCHANGE)
            ApplySourceRule(k);
        else if (id == ids.useLibor && code == BN_CLICKED && IsDlgButtonChecked(ids.useLibor) == BST_CHECKED)
            WriteLiborRate(k);
        else if (id == ids.rate && code == EN_CHANGE && !m_writingRate)
            CheckDlgButton(ids.useLibor, BST_UNCHECKED);
        else if (id == ids.menuButton && code == BN_CLICKED)
        {
            ShowProbabilityMenu(k);
            return TRUE;
        }
        else if (cone == 0 && id == ids.probability && code == EN_CHANGE)
            levels[0].probability = GetEditValue(GetDlgItem(ids.probability));
    }
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropProbability::OnBlockReloaded()
{
    for (int k = 0; k < GetLevelCount(); ++k)
    {
        CLineEdit& line = m_lines[static_cast<size_t>(k)];
        line.Init(this, &levels[static_cast<size_t>(k)].pen);
        line.SetBackground(chartBackground);
        line.Invalidate();
        ApplySourceRule(k);
    }
    ApplyFollowRule();
    ApplyExpirationRule();
    ShowProbabilities();
}
