#pragma once
// The option skew view's settings band: what the plot shows (skew type,
// volatility, delta or theta, calls, puts or both, how many strikes or
// expirations), up to eight plot lines each with a value list and an on/off
// toggle, the expiration window's counts, and the Market lock button.
//
// The owner drives it through four slots (a record, new expirations, new
// strikes, the lock state) and hears from it through three functions.
// Filling its own controls never notifies the owner. UI thread only.

#include "ui/controls/Button.h"
#include "ui/controls/ThemedDialog.h"
#include "views/optionskew/OptionSkewPanes.h"
#include "views/optionskew/SkewSettings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CComboBox;

class DlgStrikeSkew : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 527;
    static constexpr int kSkewTypeId = 4381;
    static constexpr int kCountId = 4339;
    static constexpr int kCountSpinId = 4340;
    static constexpr int kSideId = 4338;
    static constexpr int kDisplayId = 4337;
    static constexpr int kFrontId = 4343;
    static constexpr int kFrontSpinId = 4344;
    static constexpr int kBackId = 4341;
    static constexpr int kBackSpinId = 4342;
    static constexpr int kWeeklyId = 1932;
    static constexpr int kMarketId = 33838;
    static constexpr int kFirstLineId = 4321; // line i: list 4321 + 2i, toggle 4322 + 2i
    static constexpr int kCountLabelId = 1936;
    static constexpr int kFrontLabelId = 1935;
    static constexpr int kBackLabelId = 1937;
    static constexpr int kSeparatorId = 2114;
    static constexpr int kLineCount = 8;
    // Lines whose list a chain change refills.
    static constexpr int kRefilledLines = 6;
    static constexpr DWORD_PTR kPlaceholderBit = 0x1000;

    template <typename Value> struct Entry
    {
        Value value;
        std::string text;
    };
    using ExpirationEntry = Entry<std::int32_t>;
    using StrikeEntry = Entry<double>;

    explicit DlgStrikeSkew(CWnd* parent);

    std::function<void(DlgStrikeSkewData&)> settingsChanged;
    std::function<void(common_definitions::e_skewtype_t)> skewTypeChanged;
    std::function<void(common_definitions::e_pausestatus_t)> marketLockToggled;

    // Slots (UI thread).
    void ApplySettings(DlgStrikeSkewData record);
    void SetExpirations(const std::set<std::pair<std::int32_t, bool>>& expirations);
    void SetStrikes(const std::set<double>& strikes);
    void SetMarketLocked(common_definitions::e_pausestatus_t state);

    // Builds a record from the controls and hands it to settingsChanged.
    void EmitSettings(int sourceId);

    // The band's height for a skew type: the upper band alone for the expiration window.
    int GetBandHeight(int skewType) const;

    bool IsMarketLocked() const { return m_marketLocked; }
    bool LinesAreExpirations() const { return m_linesAreExpirations; }
    const std::vector<ExpirationEntry>& GetExpirationEntries() const { return m_expirations; }
    const std::vector<StrikeEntry>& GetStrikeEntries() const { return m_strikes; }
    CComboBox* LineList(int line) const;
    CMXSkewLineButton& LineToggle(int line) { return m_toggles[static_cast<std::size_t>(line)]; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    static constexpr const char* kExpirationPlaceholder = "select...";
    static constexpr const char* kStrikePlaceholder = "Select Strike";

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnLineSelected(int id);
    void OnSkewTypeChanged();
    void OnMarketClicked();
    void RefillLists(int lines);
    void KeepStaleLists(int fromLine);
    void PlaceMarketButton(int skewType);
    int ReadInt(int id) const;
    CComboBox* Combo(int id) const;

    bool m_busy = true;
    bool m_emitting = false;
    bool m_linesAreExpirations = true;
    bool m_marketLocked = false;
    std::vector<ExpirationEntry> m_expirations;
    std::vector<StrikeEntry> m_strikes;
    std::array<CMXSkewLineButton, kLineCount> m_toggles;
    CMXGlyphButton m_market{'U'};
    CSize m_initialSize;
};
