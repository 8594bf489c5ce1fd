#include "views/spreadselect/DlgSymbolStrikesExpirationsHeader.h"

#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "platform/controls/Controls.h"
#include "ui/controls/DlgMonthCalendar.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/spreadselect/DlgSpreadSelectFilters.h"
#include "views/spreadselect/DlgSpreadSelectOSFilters.h"
#include "views/spreadselect/SpreadSelectSettings.h"

#include <cfloat>
#include <cstdint>

namespace strikesheader_detail
{
const int kChainControls[] = {
    DlgSymbolStrikesExpirationsHeader::kStrikeCountId,  DlgSymbolStrikesExpirationsHeader::kStrikeCountSpinId,
    DlgSymbolStrikesExpirationsHeader::kExpirationsId,  DlgSymbolStrikesExpirationsHeader::kStrikeId,
    DlgSymbolStrikesExpirationsHeader::kMinimumRangeId, DlgSymbolStrikesExpirationsHeader::kMaximumRangeId,
    DlgSymbolStrikesExpirationsHeader::kDirectionId,
};

CComboBox* Combo(CWnd& dialog, int id)
{
    return dynamic_cast<CComboBox*>(dialog.GetDlgItem(id));
}
} // namespace strikesheader_detail

DlgSymbolStrikesExpirationsHeader::DlgSymbolStrikesExpirationsHeader(CWnd* parent,
                                                                     SpreadSelectSettings* criteria)
    : CMXThemedDialog(kTemplateId, parent), m_criteria(criteria), m_state(criteria)
{
}

void DlgSymbolStrikesExpirationsHeader::SetChangeCallback(StrikesExpirationsState::ChangeCallback callback)
{
    m_state.onChanged = std::move(callback);
}

void DlgSymbolStrikesExpirationsHeader::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    DDX_Control(dx, kStrategyTypesId, m_strategyTypes);
    DDX_Control(dx, kExpirationsId, m_expirations);
    DDX_Control(dx, kStrikeId, m_strike);
    DDX_Control(dx, kUpdateId, m_update);
    DDX_Control(dx, kTargetDateId, m_targetDate);
    DDX_Control(dx, kFilterSettingsId, m_filterSettings);
    DDX_Control(dx, kOptionSpreadSettingsId, m_optionSpreadSettings);
}

BOOL DlgSymbolStrikesExpirationsHeader::OnInitDialog()
{
    CMXThemedDialog::OnInitDialog();
    m_strategyTypes.Setup();
    m_expirations.SetSeveralText("Multiple Expirations");
    m_expirations.SetNoneText("Select Expiration(s)");
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(kStrikeCountSpinId)))
        spin->SetRange32(0, StrikesExpirationsState::kMaxStrikes);
    if (CComboBox* direction = strikesheader_detail::Combo(*this, kDirectionId))
    {
        const std::pair<const char*, int> items[] = {{"Above", 1}, {"Below", -1}, {"Both", 0}};
        for (const auto& [text, data] : items)
            direction->SetItemData(direction->AddString(text),
                                   static_cast<DWORD_PTR>(static_cast<std::intptr_t>(data)));
    }
    ShowDirection();
    if (m_criteria)
    {
        m_state.numberOfStrikes = m_criteria->numberOfStrikes;
        m_filling = true;
        SetDlgItemText(kStrikeCountId, std::to_string(m_state.numberOfStrikes).c_str());
        m_filling = false;
    }
    if (m_criteria)
        CheckDlgButton(kHideColumnsId, m_criteria->hideTargetColumns ? BST_CHECKED : BST_UNCHECKED);
    m_filterSettings.SetTooltip("Filter Settings");
    m_filterSettings.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
    m_optionSpreadSettings.SetTooltip("Option Spread Filter Settings");
    m_optionSpreadSettings.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
    if (m_criteria)
        SetDlgItemText(kPresetNameId, m_criteria->optionSpreadFilters.m_name.c_str());
    OnColorSchemeChanged();
    EnableChainControls(false);
    return TRUE;
}

void DlgSymbolStrikesExpirationsHeader::OnColorSchemeChanged()
{
    if (m_update.GetSafeHwnd() != nullptr)
        m_update.SetFaceColor(GetColorScheme().actionButtonFace, TRUE);
}

BOOL DlgSymbolStrikesExpirationsHeader::PreTranslateMessage(MSG* msg)
{
    CWnd* parent = GetParent();
    if (parent != nullptr && parent->PreTranslateMessage(msg))
        return TRUE;
    return CMXThemedDialog::PreTranslateMessage(msg);
}

void DlgSymbolStrikesExpirationsHeader::OnDestroy()
{
    if (m_expirations.GetSafeHwnd() != nullptr)
        m_expirations.DestroyWindow();
    if (m_strike.GetSafeHwnd() != nullptr)
        m_strike.DestroyWindow();
    CMXThemedDialog::OnDestroy();
}

void DlgSymbolStrikesExpirationsHeader::EnableChainControls(bool enable)
{
    if (GetSafeHwnd() == nullptr)
        return;
    for (int id : strikesheader_detail::kChainControls)
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable ? TRUE : FALSE);
}

// ---------------------------------------------------------------------------
// The view's signals

void DlgSymbolStrikesExpirationsHeader::OnSymbolChanged(const std::string& symbol)
{
    EnableChainControls(false);
    m_state.OnSymbolChanged(symbol);
}

void DlgSymbolStrikesExpirationsHeader::OnQuote(const CSnapshot* handle, bool)
{
    m_filling = true;
    const bool filled = m_state.OnQuote(handle);
    m_filling = false;
    if (filled)
        ShowChoices();
}

void DlgSymbolStrikesExpirationsHeader::OnOptionChain(std::shared_ptr<const OptionListIndexed> chain)
{
    m_filling = true;
    const bool filled = m_state.OnOptionChain(std::move(chain));
    m_filling = false;
    if (filled)
        ShowChoices();
}

void DlgSymbolStrikesExpirationsHeader::OnSettingsLoaded()
{
    m_state.OnSettingsLoaded();
    if (GetSafeHwnd() == nullptr || !m_criteria)
        return;
    SetDlgItemText(kStrikeCountId, std::to_string(m_state.numberOfStrikes).c_str());
    if (CComboBox* direction = strikesheader_detail::Combo(*this, kDirectionId))
        for (int item = 0; item < direction->GetCount(); ++item)
            if (static_cast<int>(static_cast<std::intptr_t>(direction->GetItemData(item))) ==
                m_state.direction)
                direction->SetCurSel(item);
    CheckDlgButton(kUseFiltersId, m_state.useFilters ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kUseOptionSpreadFiltersId, m_state.useOptionSpreadFilters ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kHideColumnsId, m_criteria->hideTargetColumns ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kPresetNameId, m_criteria->optionSpreadFilters.m_name.c_str());
}

void DlgSymbolStrikesExpirationsHeader::SelectFromSpread(const OptionSpread& spread)
{
    m_state.SelectFromSpread(spread);
}

void DlgSymbolStrikesExpirationsHeader::ShowTargetPrice()
{
    if (GetSafeHwnd() == nullptr || !m_criteria)
        return;
    std::string text;
    FormatPrice(text, m_criteria->targetPrice, 2);
    SetDlgItemText(kTargetPriceId, text.c_str());
}

void DlgSymbolStrikesExpirationsHeader::ShowTargetDate()
{
    if (m_targetDate.GetSafeHwnd() != nullptr && m_criteria)
        m_targetDate.SetWindowText(FormatDate(m_criteria->targetDate, false));
}

void DlgSymbolStrikesExpirationsHeader::ShowDirection()
{
    if (m_criteria)
        m_state.direction = m_criteria->direction;
    CComboBox* direction =
        GetSafeHwnd() != nullptr ? strikesheader_detail::Combo(*this, kDirectionId) : nullptr;
    if (direction == nullptr)
        return;
    // Items: "Above", "Below", "Both".
    direction->SetCurSel(m_state.direction == -1 ? 1 : m_state.direction == 0 ? 2 : 0);
}

// ---------------------------------------------------------------------------
// Mirroring the state

void DlgSymbolStrikesExpirationsHeader::ShowChoices()
{
    if (GetSafeHwnd() == nullptr)
        return;
    EnableChainControls(true);
    m_expirations.ResetContent();
    for (const ExpirationChoice& entry : m_state.allExpirations)
        m_expirations.AddString(entry.text.c_str());
    m_expirations.AddAllItem("Close");
    for (std::size_t i = 0; i < m_state.allExpirations.size(); ++i)
        for (const ExpirationChoice& selected : m_state.selectedExpirations)
            if (selected.expiration == m_state.allExpirations[i].expiration)
                m_expirations.SetCheck(static_cast<int>(i), true);
    ShowStrikes();
    ShowRanges();
    ShowTargetDate();
}

void DlgSymbolStrikesExpirationsHeader::ShowStrikes()
{
    m_strike.ResetContent();
    for (std::size_t i = 0; i < m_state.allStrikes.size(); ++i)
        m_strike.SetItemData(m_strike.AddString(m_state.allStrikes[i].text.c_str()),
                             static_cast<DWORD_PTR>(i));
    m_strike.m_highlight1 = m_state.callAnchorText;
    m_strike.m_highlight2 = m_state.putAnchorText;
    m_strike.SetCurSel(m_state.strikeSelection);
}

void DlgSymbolStrikesExpirationsHeader::ShowRanges()
{
    const std::pair<int, int> combos[] = {{kMinimumRangeId, m_state.minimumSelection},
                                          {kMaximumRangeId, m_state.maximumSelection}};
    for (const auto& [id, selection] : combos)
    {
        CComboBox* combo = strikesheader_detail::Combo(*this, id);
        if (combo == nullptr)
            continue;
        combo->ResetContent();
        for (std::size_t i = 0; i < m_state.rangeChoices.size(); ++i)
            combo->SetItemData(combo->AddString(m_state.rangeChoices[i].text.c_str()),
                               static_cast<DWORD_PTR>(i));
        combo->SetCurSel(selection);
    }
}

// ---------------------------------------------------------------------------
// Control changes

void DlgSymbolStrikesExpirationsHeader::OnExpirationsChanged()
{
    std::vector<int> checked;
    const int rows = m_expirations.GetCount();
    for (int row = 0; row + 1 < rows; ++row)
        if (m_expirations.GetCheck(row))
            checked.push_back(row);
    const std::int32_t before =
        m_state.selectedExpirations.empty() ? 0 : m_state.selectedExpirations.front().expiration;
    m_state.OnExpirationsChecked(checked);
    const std::int32_t after =
        m_state.selectedExpirations.empty() ? 0 : m_state.selectedExpirations.front().expiration;
    if (after != 0 && after != before)
    {
        ShowStrikes();
        ShowRanges();
    }
    ShowTargetDate();
}

void DlgSymbolStrikesExpirationsHeader::OnStrikeCountChanged()
{
    if (m_filling)
        return;
    std::string text;
    GetDlgItemText(kStrikeCountId, text);
    bool rewrite = false;
    const std::string shown = m_state.OnStrikeCountText(text, rewrite);
    if (rewrite)
    {
        m_filling = true;
        SetDlgItemText(kStrikeCountId, shown.c_str());
        m_filling = false;
    }
}

void DlgSymbolStrikesExpirationsHeader::OpenTargetCalendar()
{
    if (!m_criteria)
        return;
    CRect button;
    m_targetDate.GetWindowRect(&button);
    CDlgMonthCalendar calendar(button.left, button.bottom, this);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(NowLocal() + 86400, year, month, day, hour, minute, second);
    calendar.m_earliestDate = OleDateFromDay(year, month, day);
    if (m_criteria->targetDate > 0)
    {
        SplitLocalTime(m_criteria->targetDate, year, month, day, hour, minute, second);
        calendar.m_chosenDate = OleDateFromDay(year, month, day);
    }
    if (const std::int32_t latest = m_state.EarliestSelectedExpiration(); latest != 0)
    {
        SplitLocalTime(latest, year, month, day, hour, minute, second);
        calendar.m_latestDate = OleDateFromDay(year, month, day);
    }
    if (calendar.DoModal() != IDOK)
        return;
    if (!DayFromOleDate(calendar.m_chosenDate, year, month, day))
        year = month = day = -1;
    m_state.OnTargetDatePicked(year, month, day);
    ShowTargetDate();
}

void DlgSymbolStrikesExpirationsHeader::OpenFilters()
{
    if (!m_criteria)
        return;
    CDlgSpreadSelectFilters dialog(DBL_MIN, this);
    dialog.m_filters = m_criteria->legFilters;
    if (dialog.DoModal() != IDOK)
        return;
    m_criteria->legFilters = dialog.m_filters;
    m_state.OnFiltersChanged();
}

void DlgSymbolStrikesExpirationsHeader::OpenOptionSpreadFilters()
{
    if (!m_criteria || !CDlgSpreadSelectOSFilters::EditSettings(m_criteria->optionSpreadFilters, this))
        return;
    SetDlgItemText(kPresetNameId, m_criteria->optionSpreadFilters.m_name.c_str());
    m_state.OnFiltersChanged();
}

BOOL DlgSymbolStrikesExpirationsHeader::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const auto selectionData = [this](int comboId) -> int
    {
        CComboBox* combo = strikesheader_detail::Combo(*this, comboId);
        const int item = combo != nullptr ? combo->GetCurSel() : -1;
        return item >= 0 ? static_cast<int>(static_cast<std::intptr_t>(combo->GetItemData(item))) : -1;
    };
    if (id == kExpirationsId && code == CBN_SELCHANGE)
        OnExpirationsChanged();
    else if (id == kStrikeId && code == CBN_SELCHANGE)
        m_state.OnStrikeSelected(selectionData(kStrikeId));
    else if (id == kStrikeCountId && code == EN_CHANGE)
        OnStrikeCountChanged();
    else if (id == kDirectionId && code == CBN_SELCHANGE)
    {
        if (CComboBox* combo = strikesheader_detail::Combo(*this, kDirectionId);
            combo && combo->GetCurSel() >= 0)
            m_state.OnDirection(selectionData(kDirectionId));
    }
    else if (id == kMinimumRangeId && code == CBN_SELCHANGE)
        m_state.OnMinimumRange(selectionData(kMinimumRangeId));
    else if (id == kMaximumRangeId && code == CBN_SELCHANGE)
        m_state.OnMaximumRange(selectionData(kMaximumRangeId));
    else if (id == kUseFiltersId && code == BN_CLICKED)
        m_state.OnUseFilters(IsDlgButtonChecked(kUseFiltersId) == BST_CHECKED);
    else if (id == kUseOptionSpreadFiltersId && code == BN_CLICKED)
        m_state.OnUseOptionSpreadFilters(IsDlgButtonChecked(kUseOptionSpreadFiltersId) == BST_CHECKED);
    else if (id == kUpdateId && code == BN_CLICKED)
    {
        std::string text;
        GetDlgItemText(kTargetPriceId, text);
        m_state.OnTargetPriceText(text);
    }
    else if (id == kFilterSettingsId && code == BN_CLICKED)
        OpenFilters();
    else if (id == kOptionSpreadSettingsId && code == BN_CLICKED)
        OpenOptionSpreadFilters();
    else if (id == kTargetDateId && code == BN_CLICKED)
        OpenTargetCalendar();
    else if (id == kHideColumnsId && code == BN_CLICKED)
    {
        if (m_criteria)
            m_criteria->SetHideTargetColumns(IsDlgButtonChecked(kHideColumnsId) == BST_CHECKED);
    }
    else
        return CMXThemedDialog::OnCommand(wParam, lParam);
    return TRUE;
}
