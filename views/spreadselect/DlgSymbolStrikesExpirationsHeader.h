#pragma once
// Spread select's criteria strip (template 508): strategy types,
// expirations, starting strike, number of strikes, direction, the range of
// strike widths, target price and date, and the two filter sets. The rules
// live in StrikesExpirationsState; this window mirrors the state into its
// controls and hands control changes to it. The target, the filters and
// the hide-columns flag are written straight into the view's settings.
// UI thread only.

#include "platform/dialogs/DataExchange.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/StrikeComboBox.h"
#include "ui/controls/ThemedDialog.h"
#include "views/spreadselect/SpreadSelectCombo.h"
#include "views/spreadselect/StrikesExpirationsState.h"

#include <functional>
#include <memory>
#include <string>

class CSnapshot;
class OptionSpread;
class SpreadSelectSettings;

class DlgSymbolStrikesExpirationsHeader : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 508;
    static constexpr int kStrategyTypesId = 2072;
    static constexpr int kExpirationsId = 2071;
    static constexpr int kStrikeId = 1033;
    static constexpr int kStrikeCountId = 1936;
    static constexpr int kStrikeCountSpinId = 4031;
    static constexpr int kDirectionId = 1035;
    static constexpr int kMinimumRangeId = 1034;
    static constexpr int kMaximumRangeId = 1036;
    static constexpr int kTargetPriceId = 1808;
    static constexpr int kUpdateId = 3;
    static constexpr int kTargetDateId = 1950;
    static constexpr int kHideColumnsId = 1020;
    static constexpr int kUseFiltersId = 4247;
    static constexpr int kFilterSettingsId = 2294;
    static constexpr int kUseOptionSpreadFiltersId = 4248;
    static constexpr int kOptionSpreadSettingsId = 2295;
    static constexpr int kPresetNameId = 4389;

    DlgSymbolStrikesExpirationsHeader(CWnd* parent, SpreadSelectSettings* criteria);

    // The view's criteria handler and the hub's enabled predicate.
    void SetChangeCallback(StrikesExpirationsState::ChangeCallback callback);
    std::function<bool()> enabledPredicate;

    // Slots of the view's signals.
    void OnSymbolChanged(const std::string& symbol);
    void OnQuote(const CSnapshot* handle, bool firstQuote);
    void OnOptionChain(std::shared_ptr<const OptionListIndexed> chain);
    void OnSettingsLoaded();

    void SelectFromSpread(const OptionSpread& spread);
    void ShowTargetPrice();
    void ShowTargetDate();
    void ShowDirection();

    SpreadSelectCombo& StrategyTypes() { return m_strategyTypes; }
    CMultiSelectComboBox& Expirations() { return m_expirations; }
    CStrikeComboBox& StrikeCombo() { return m_strike; }
    StrikesExpirationsState& State() { return m_state; }

    BOOL OnInitDialog() override;
    // Enter and Escape do not close the strip.
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnColorSchemeChanged() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    void EnableChainControls(bool enable);
    // The three lists into their combos, as the state chose them.
    void ShowChoices();
    void ShowStrikes();
    void ShowRanges();
    void OnExpirationsChanged();
    void OnStrikeCountChanged();
    void OpenTargetCalendar();
    void OpenFilters();
    void OpenOptionSpreadFilters();

    SpreadSelectSettings* m_criteria;
    StrikesExpirationsState m_state;
    SpreadSelectCombo m_strategyTypes;
    CMultiSelectComboBox m_expirations;
    CStrikeComboBox m_strike;
    CMXButton m_update;
    CMXMenuButton m_targetDate;
    CMXGlyphButton m_filterSettings{'c'};
    CMXGlyphButton m_optionSpreadSettings{'c'};
    bool m_filling = false;
};
