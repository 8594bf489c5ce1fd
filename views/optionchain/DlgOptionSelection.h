#pragma once
// The option chain's one-row selection bar: which expirations are shown, how
// many strikes above and below the money (or all), hand-picked anchor strikes
// with the money line as "ATM", a reset to the money line, and the look-back
// date ("Current" or a past day). The chain pushes its list, the underlying's
// quote and the criteria in; every user change goes out as a whole criteria
// record. The bar shows a change only when the owner applies the criteria
// back. UI thread only.

#include "options/lists/OptionListIndexed.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ThemedDialog.h"
#include "views/optionchain/OptionChainData.h"

#include <boost/signals2/connection.hpp>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class COptionList;
class CSnapshot;

// The rows of the strikes picker: each strike with two decimals and "ATM" between the strikes around
// the last price (not before the lowest or after the highest, not without a price).
struct StrikePickerRows
{
    std::vector<std::string> texts;
    int atmRow = -1;
};
StrikePickerRows MakeStrikePickerRows(const std::set<double>& strikes, double last);

class DlgOptionSelection : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 406;
    static constexpr int kExpirationsId = 4048;
    static constexpr int kStrikeCountId = 1975;
    static constexpr int kStrikesId = 2070;
    static constexpr int kResetId = 1976;
    static constexpr int kAsOfId = 1717;

    explicit DlgOptionSelection(CWnd* parent);

    std::function<void(const OptionChainCriteria&)> onCriteriaChanged;
    // The owner's connection of ApplyCriteria, blocked while the bar emits.
    boost::signals2::connection applyConnection;

    // Slots of the owner's signals.
    void OnOptionListLoaded(COptionList* list, long asOfDate, std::shared_ptr<OptionListIndexed> indexed);
    void OnUnderlyingQuote(CSnapshot* quote);
    void ApplyCriteria(const OptionChainCriteria& criteria);
    void Reset(const std::string& symbol);

    // User actions (also the controls' notifications).
    void OnExpirationsChanged();
    void OnStrikesChanged();
    void OnStrikeCountChanged();
    void OnResetToAtm();
    // A day picked in the calendar, as local 00:00 (-1: none or today).
    void OnAsOfChosen(std::int32_t day);
    void EmitCriteria();
    // Fills the strikes picker; the "ATM" row or -1.
    int FillStrikes();

    CMultiSelectComboBox& Expirations() { return m_expirations; }
    CMultiSelectComboBox& Strikes() { return m_strikes; }
    CMXComboBox& StrikeCount() { return m_strikeCount; }
    CMXGlyphButton& ResetButton() { return m_reset; }
    CMXMenuButton& AsOfButton() { return m_asOf; }
    const std::vector<std::pair<std::int32_t, std::string>>& GetExpirationEntries() const { return m_entries; }
    const std::set<double>& GetSelectedStrikes() const { return m_selectedStrikes; }
    const std::vector<std::int32_t>& GetSelectedExpirations() const { return m_selectedExpirations; }
    int GetAsOfDate() const { return m_asOfDate; }
    bool HasOptionList() const { return m_list != nullptr; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnColorSchemeChanged() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OpenCalendar();
    void OnStrikesDropDown();
    void CheckSelectedStrikes();
    void ShowAsOf();

    CMXComboBox m_strikeCount;
    CMultiSelectComboBox m_expirations;
    CMultiSelectComboBox m_strikes;
    CMXGlyphButton m_reset{'N'};
    CMXMenuButton m_asOf;
    std::shared_ptr<OptionListIndexed> m_indexed;
    std::set<double> m_displayedStrikes;
    double m_last = DBL_MIN;
    COptionList* m_list = nullptr;
    bool m_atmPlaced = false;
    std::int32_t m_asOfDate = -1;
    std::vector<std::pair<std::int32_t, std::string>> m_entries;
    std::vector<std::int32_t> m_selectedExpirations;
    std::set<double> m_selectedStrikes;
};
