#pragma once
// What the spread select criteria header knows and chooses, without its
// window: the expirations, strikes and range choices of the current chain,
// the user's selections, and the change record handed to the view. The
// header dialog mirrors this state into its controls; everything it decides
// is decided here, so the rules are tested without a window.
//
// The chain-dependent choices are filled once both the chain and a last
// price are there (whichever comes second fills them); a symbol change
// starts over. UI thread only.

#include "options/lists/OptionListIndexed.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSnapshot;
class OptionSpread;
class SpreadSelectSettings;

// The header's selections as the view takes them.
struct CStrikeExpirationsChangedInfo
{
    std::vector<std::int32_t> expirations;
    double startingStrike = 0.0;
    int numberOfStrikes = 0;
    double minimumRange = 0.0;
    double maximumRange = 0.0;
    int direction = 0; // 1 above, -1 below, 0 both
    bool useFilters = false;
    bool useOptionSpreadFilters = false;
    // Only the figures changed (target, filters): repaint, do not generate again.
    bool repaintOnly = false;
};

struct StrikeChoice
{
    double strike = 0.0;
    std::string text;
};

struct ExpirationChoice
{
    std::int32_t expiration = 0; // local seconds
    std::string text;
};

struct RangeChoice
{
    double value = 0.0;
    std::string text;
};

// "Jan 17, 2025 (12 Days)"; 1 gives "Day", a date on or before today 0.
std::string ExpirationChoiceText(std::int32_t expiration, bool weekly, std::int32_t today);

// Multiples of the smallest strike gap up to the span of the strikes, at most
// kMaxStrikeRangeChoices of them; one choice of 0 when there are fewer than
// two strikes or no positive gap.
std::vector<RangeChoice> MakeRangeChoices(const std::vector<StrikeChoice>& strikes);

class StrikesExpirationsState
{
public:
    using ChangeCallback = std::function<void(CStrikeExpirationsChangedInfo&)>;
    using Clock = std::function<std::int32_t()>;

    static constexpr int kMaxStrikes = 99;

    // clock: today's local midnight, TodayLocal by default.
    explicit StrikesExpirationsState(SpreadSelectSettings* criteria, Clock clock = {});

    // Empty until the view sets it; while empty nothing is reported.
    ChangeCallback onChanged;

    // Feed events. OnOptionChain and OnQuote answer true when they filled
    // the choices (the controls are then enabled and refilled).
    void OnSymbolChanged(const std::string& symbol);
    bool OnOptionChain(std::shared_ptr<const OptionListIndexed> chain);
    bool OnQuote(const CSnapshot* handle);
    void OnSettingsLoaded();
    void SelectFromSpread(const OptionSpread& spread);

    // User changes. `checked` are the expiration positions that are checked.
    void OnExpirationsChecked(const std::vector<int>& checked);
    void OnStrikeSelected(int index);
    // The number typed; answers the text to write back when it was clamped.
    std::string OnStrikeCountText(const std::string& text, bool& rewrite);
    void OnDirection(int direction);
    // A range choice by index; false (and no report) for an index out of range.
    bool OnMinimumRange(int index);
    bool OnMaximumRange(int index);
    void OnUseFilters(bool on);
    void OnUseOptionSpreadFilters(bool on);
    // The target price text of the "Update" button; not a number gives 0.
    void OnTargetPriceText(const std::string& text);
    // A day picked in the target-date calendar.
    void OnTargetDatePicked(int year, int month, int day);
    // After either filter dialog closed with OK.
    void OnFiltersChanged() { Notify(true); }

    void FillExpirations();
    void FillStrikes();
    void FillRanges();
    void Notify(bool repaintOnly);

    bool IsReady() const { return quoteReady && chainReady; }
    // The earliest selected expiration, 0 without one: the calendar's last day.
    std::int32_t EarliestSelectedExpiration() const;

    std::shared_ptr<const OptionListIndexed> chain;
    std::vector<StrikeChoice> allStrikes;
    std::vector<StrikeChoice> selectedStrikes;
    std::vector<ExpirationChoice> allExpirations;
    std::vector<ExpirationChoice> selectedExpirations;
    std::vector<RangeChoice> rangeChoices;
    double minimumRange = 0.0;
    double maximumRange = 0.0;
    int numberOfStrikes = 0;
    int direction = 0;
    bool useFilters = false;
    bool useOptionSpreadFilters = false;
    bool quoteReady = false;
    bool chainReady = false;
    double lastPrice = DBL_MIN;
    std::string symbol;

    // Outcomes of the last fills for the controls: the selected strike and
    // range positions (-1 none) and the strike combo's anchor marks.
    int strikeSelection = -1;
    int minimumSelection = -1;
    int maximumSelection = -1;
    std::string callAnchorText;
    std::string putAnchorText;

private:
    bool FillAll();
    std::int32_t Today() const;

    SpreadSelectSettings* criteria;
    Clock clock;
};
