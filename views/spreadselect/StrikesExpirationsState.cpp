/*
 * Keeps the lists and selections of expirations, strikes and strike ranges for one symbol and
 * reports changes to a listener. A first fill needs both an option chain and a last price, which
 * may come in either order: the later one starts FillAll. The three fills run in sequence, because
 * the strikes depend on the first selected expiration and the ranges on the strikes. Each fill
 * tries to carry the previous selection over to the new list before it falls back to a default.
 * Accepted user input ends in Notify, while the target price and date are written straight into
 * the shared criteria.
 */
#include "views/spreadselect/StrikesExpirationsState.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "options/lists/StrategyAnchor.h"
#include "options/spread/OptionSpread.h"
#include "platform/dialogs/FieldRefusal.h"
#include "views/spreadselect/SpreadSelectSettings.h"
#include "views/spreadselect/StrategyRanking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace strikesexpirations_detail
{
constexpr std::int32_t kSecondsPerDay = 86400;

// Compares the date alone, since remembered entries can still be without their text.
bool ContainsExpiration(const std::vector<ExpirationChoice>& list, std::int32_t expiration)
{
    return std::any_of(list.begin(), list.end(),
                       [expiration](const ExpirationChoice& entry)
                       { return entry.expiration == expiration; });
}
} // namespace strikesexpirations_detail

std::string ExpirationChoiceText(std::int32_t expiration, bool weekly, std::int32_t today)
{
    // Each time is cut to a whole day number before subtracting, so day boundaries are counted and
    // not spans of 24 hours. With today at 950000 and an expiration at 960000 the day numbers are
    // 10 and 11, which gives 1 day although 10000 seconds lie between them. An expiration that is
    // not after today shows 0.
    const int days = expiration > today ? expiration / strikesexpirations_detail::kSecondsPerDay -
                                              today / strikesexpirations_detail::kSecondsPerDay
                                        : 0;
    std::string text;
    FormatExpiryDate(text, expiration, weekly);
    return text + " (" + std::to_string(days) + (days == 1 ? " Day)" : " Days)");
}

// Offers multiples of the smallest gap between neighbouring strikes, up to the whole span. Strikes
// 90, 95, 100 and 110 have a gap of 5 and a span of 20, so the choices are 5, 10, 15 and 20. The
// strikes are expected in ascending order.
std::vector<RangeChoice> MakeRangeChoices(const std::vector<StrikeChoice>& strikes)
{
    std::vector<RangeChoice> choices;
    const std::size_t n = strikes.size();
    double gap = 0.0;
    if (n >= 2)
    {
        gap = strikes[1].strike - strikes[0].strike;
        for (std::size_t k = 1; k + 1 < n; ++k)
            gap = std::min(gap, strikes[k + 1].strike - strikes[k].strike);
    }
    const double span = n >= 2 ? strikes[n - 1].strike - strikes[0].strike : 0.0;
    // Fewer than two strikes, a repeated or descending strike, or a span that is not finite leaves
    // no usable step. The single choice of 0 keeps the list from being empty; writing the gap test
    // as a negation also catches NaN.
    if (n < 2 || !(gap > 0.0) || !std::isfinite(span))
    {
        choices.push_back({0.0, NumberToText(0.0, 2)});
        return choices;
    }
    // One tiny gap beside a wide span would ask for hundreds of thousands of combo entries.
    const double wanted = span / gap;
    // Compared as a double before the cast, so a huge quotient cannot overflow the int.
    const int count = wanted < kMaxStrikeRangeChoices ? static_cast<int>(wanted) : kMaxStrikeRangeChoices;
    choices.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 1; i <= count; ++i)
        choices.push_back({i * gap, NumberToText(i * gap, 2)});
    return choices;
}

// The criteria are held by plain pointer, are not owned and may be null; each method that uses
// them checks first. An empty clock is allowed too, and Today then takes the local date.
StrikesExpirationsState::StrikesExpirationsState(SpreadSelectSettings* criteria, Clock clock)
    : criteria(criteria), clock(std::move(clock))
{
}

std::int32_t StrikesExpirationsState::Today() const
{
    return clock ? clock() : TodayLocal();
}

void StrikesExpirationsState::OnSymbolChanged(const std::string& newSymbol)
{
    quoteReady = false;
    chainReady = false;
    // DBL_MIN stands for "no price yet"; OnQuote tests for exactly this value.
    lastPrice = DBL_MIN;
    // For the first symbol the strikes and ranges are kept, so a selection made before any symbol
    // was set can still be matched by the first fill.
    if (!symbol.empty())
    {
        // The expirations stay selected so that the new chain can match them.
        selectedStrikes.clear();
        minimumRange = 0.0;
        maximumRange = 0.0;
    }
    symbol = newSymbol;
}

bool StrikesExpirationsState::OnOptionChain(std::shared_ptr<const OptionListIndexed> newChain)
{
    if (!newChain)
        return false;
    chain = std::move(newChain);
    // With no price yet the chain is just stored, and OnQuote does the fill later. Once a price is
    // there, each further chain fills the lists again. The result tells the caller whether that
    // happened.
    const bool filled = quoteReady && FillAll();
    chainReady = true;
    return filled;
}

bool StrikesExpirationsState::OnQuote(const CSnapshot* handle)
{
    // Once both parts are in, quotes are ignored until the symbol changes, so ticks do not rebuild
    // the lists and lastPrice stays at the value used for the fill.
    if (!handle || handle->GetState() != SNAPSHOT_LOADED || (chainReady && quoteReady))
        return false;
    double last = DBL_MIN;
    // The snapshot is locked just for the read; the fill and the listener run after it is
    // released.
    handle->Lock();
    handle->GetValue(SSX_LAST, last);
    handle->Unlock();
    if (last != DBL_MIN)
        lastPrice = last;
    // A loaded snapshot can lack a last price. The state then goes on waiting instead of choosing
    // anchors from the marker value.
    if (lastPrice == DBL_MIN)
        return false;
    const bool filled = chainReady && FillAll();
    quoteReady = true;
    return filled;
}

// Returns true in all cases so that the callers can chain it behind their ready flag with &&.
bool StrikesExpirationsState::FillAll()
{
    FillExpirations();
    FillStrikes();
    FillRanges();
    Notify(false);
    return true;
}

void StrikesExpirationsState::OnSettingsLoaded()
{
    if (!criteria)
        return;
    numberOfStrikes = criteria->numberOfStrikes;
    direction = criteria->direction;
    useFilters = criteria->useFilters;
    useOptionSpreadFilters = criteria->useOptionSpreadFilters;
    // The dates go in without text and without a notification. The next FillExpirations matches
    // them by date and replaces them with the chain's complete entries.
    selectedExpirations.clear();
    for (std::int32_t expiration : criteria->expirations)
        selectedExpirations.push_back({expiration, {}});
}

void StrikesExpirationsState::SelectFromSpread(const OptionSpread& spread)
{
    if (spread.legs.empty())
        return;
    // The first leg alone sets the selection. Its entries have no text and the list positions are
    // not touched; a later fill matches them against the chain.
    const OptionSpread::Leg& first = spread.legs.front();
    selectedExpirations = {{first.expiration, {}}};
    selectedStrikes = {{first.strike, {}}};
    Notify(false);
}

void StrikesExpirationsState::FillExpirations()
{
    // Copied before the clearing below, because the old selection decides what is selected in the
    // new list.
    const std::vector<ExpirationChoice> previous = selectedExpirations;
    selectedExpirations.clear();
    allExpirations.clear();
    if (!chain)
        return;
    const std::int32_t today = Today();
    for (const auto& [expiration, side] : chain->calls)
        allExpirations.push_back({expiration, ExpirationChoiceText(expiration, side && side->weekly, today)});

    // Walking the new list puts the kept selections in the chain's order and drops dates the chain
    // does not have. If one or more survive, the target date is left alone.
    for (const ExpirationChoice& entry : allExpirations)
        if (strikesexpirations_detail::ContainsExpiration(previous, entry.expiration))
            selectedExpirations.push_back(entry);
    if (!selectedExpirations.empty())
        return;

    // Nothing carried over, so a default is needed: the preferred expiration if it is listed, or
    // else the first one in the list. The target date follows the entry that was selected.
    const std::int32_t preferred = FindFirstExpirationAfter(*chain, today, true);
    std::int32_t targetDate = preferred;
    auto found =
        std::find_if(allExpirations.begin(), allExpirations.end(),
                     [preferred](const ExpirationChoice& entry) { return entry.expiration == preferred; });
    if (found == allExpirations.end() && !allExpirations.empty())
        found = allExpirations.begin();
    if (found != allExpirations.end())
    {
        selectedExpirations.push_back(*found);
        targetDate = found->expiration;
    }
    if (criteria)
        criteria->targetDate = targetDate;
}

void StrikesExpirationsState::FillStrikes()
{
    const std::vector<StrikeChoice> previous = selectedStrikes;
    selectedStrikes.clear();
    allStrikes.clear();
    strikeSelection = -1;
    callAnchorText.clear();
    putAnchorText.clear();
    if (!chain)
        return;
    // Strikes come from the first selected expiration, even when several are selected. A 0 means
    // none is selected, and the strikes of all expirations are then listed.
    const std::int32_t first = selectedExpirations.empty() ? 0 : selectedExpirations.front().expiration;
    for (const auto& [expiration, side] : chain->calls)
    {
        if ((first != 0 && expiration != first) || !side)
            continue;
        for (const auto& entry : side->strikes)
            allStrikes.push_back({entry.first, NumberToText(entry.first, 2)});
    }

    // Looks for the old strike in the new list by exact value. With 100 selected before and
    // strikes 95, 100 and 105 now, remembered becomes 1; -1 means the old strike is gone.
    int remembered = -1;
    for (std::size_t i = 0; i < allStrikes.size(); ++i)
        for (const StrikeChoice& old : previous)
            if (old.strike == allStrikes[i].strike)
                remembered = static_cast<int>(i);

    // Both anchors are looked up even if the old strike is kept, because their texts are filled in
    // either case. The put anchor has no part in the selection.
    OptionDescriptor callAnchor;
    OptionDescriptor putAnchor;
    const bool hasCall = FindStrategyAnchorOption(*chain, lastPrice, first, true, callAnchor);
    if (hasCall)
        callAnchorText = NumberToText(callAnchor.strike, 2);
    if (FindStrategyAnchorOption(*chain, lastPrice, first, false, putAnchor))
        putAnchorText = NumberToText(putAnchor.strike, 2);

    // The selection is chosen in this order: the remembered strike, the call anchor, the first
    // strike. strikeSelection has to be the position in allStrikes of the strike put into
    // selectedStrikes.
    if (remembered >= 0)
    {
        strikeSelection = remembered;
        selectedStrikes.push_back(allStrikes[remembered]);
        return;
    }
    if (hasCall)
        for (std::size_t i = 0; i < allStrikes.size(); ++i)
            if (allStrikes[i].strike == callAnchor.strike)
            {
                strikeSelection = static_cast<int>(i);
                selectedStrikes.push_back(allStrikes[i]);
            }
    if (selectedStrikes.empty() && !allStrikes.empty())
    {
        strikeSelection = 0;
        selectedStrikes.push_back(allStrikes.front());
    }
}

void StrikesExpirationsState::FillRanges()
{
    rangeChoices = MakeRangeChoices(allStrikes);
    minimumSelection = -1;
    maximumSelection = -1;
    // The earlier ranges are matched by exact value, and the first match wins. A value that is no
    // multiple of the new gap finds nothing and falls to the defaults below.
    for (std::size_t i = 0; i < rangeChoices.size(); ++i)
    {
        if (minimumSelection < 0 && rangeChoices[i].value == minimumRange)
            minimumSelection = static_cast<int>(i);
        if (maximumSelection < 0 && rangeChoices[i].value == maximumRange)
            maximumSelection = static_cast<int>(i);
    }
    if (minimumSelection < 0 && !rangeChoices.empty())
        minimumSelection = 0;
    // With a single choice there is no second one: the maximum is that choice.
    if (maximumSelection < 0 && !rangeChoices.empty())
        maximumSelection = rangeChoices.size() > 1 ? 1 : 0;
    // The values are written back from the positions, so a default replaces a range that is no
    // longer offered. With choices 5, 10 and 15 and both ranges at 0, the minimum becomes 5 and
    // the maximum 10.
    if (minimumSelection >= 0)
        minimumRange = rangeChoices[minimumSelection].value;
    if (maximumSelection >= 0)
        maximumRange = rangeChoices[maximumSelection].value;
}

// Builds a full snapshot of the selection and hands it to the listener within the call, so the
// state has to be complete before Notify is called. The target price and date are not filled in
// here; they are in the criteria. The two target handlers are the callers that pass true.
void StrikesExpirationsState::Notify(bool repaintOnly)
{
    if (!onChanged)
        return;
    CStrikeExpirationsChangedInfo info;
    for (const ExpirationChoice& entry : selectedExpirations)
        info.expirations.push_back(entry.expiration);
    // With no strike selected the listener receives 0.
    info.startingStrike = selectedStrikes.empty() ? 0.0 : selectedStrikes.front().strike;
    info.numberOfStrikes = numberOfStrikes;
    info.minimumRange = minimumRange;
    info.maximumRange = maximumRange;
    info.direction = direction;
    info.useFilters = useFilters;
    info.useOptionSpreadFilters = useOptionSpreadFilters;
    info.repaintOnly = repaintOnly;
    onChanged(info);
}

void StrikesExpirationsState::OnExpirationsChecked(const std::vector<int>& checked)
{
    // Read before the clearing, to tell below whether the first expiration has changed. It is 0 if
    // none was selected, so checking one again after clearing them all refills the strikes.
    const std::int32_t previousFirst =
        selectedExpirations.empty() ? 0 : selectedExpirations.front().expiration;
    selectedExpirations.clear();
    for (int position : checked)
        if (position >= 0 && position < static_cast<int>(allExpirations.size()))
            selectedExpirations.push_back(allExpirations[position]);
    if (!selectedExpirations.empty())
    {
        // The strike list depends on the first expiration alone, so adding or removing later ones
        // leaves strikes and ranges as they are.
        if (selectedExpirations.front().expiration != previousFirst)
        {
            FillStrikes();
            FillRanges();
        }
        const std::int32_t earliest = EarliestSelectedExpiration();
        // The target date is pulled back to the earliest selected expiration but not pushed
        // forward. Adding an earlier expiration moves it there, and removing that one again leaves
        // it where it is.
        if (criteria && earliest < criteria->targetDate)
            criteria->targetDate = earliest;
    }
    Notify(false);
}

// Searches the whole selection, because its order follows the checked positions. The result 0
// means that nothing is selected.
std::int32_t StrikesExpirationsState::EarliestSelectedExpiration() const
{
    std::int32_t earliest = 0;
    for (const ExpirationChoice& entry : selectedExpirations)
        if (earliest == 0 || entry.expiration < earliest)
            earliest = entry.expiration;
    return earliest;
}

void StrikesExpirationsState::OnStrikeSelected(int index)
{
    // Cleared first, so an index outside the list, such as -1, ends as no selection and is
    // reported as one.
    selectedStrikes.clear();
    strikeSelection = -1;
    if (index >= 0 && index < static_cast<int>(allStrikes.size()))
    {
        selectedStrikes.push_back(allStrikes[index]);
        strikeSelection = index;
    }
    Notify(false);
}

std::string StrikesExpirationsState::OnStrikeCountText(const std::string& text, bool& rewrite)
{
    // Text without a leading number reads as 0, and a number outside 0 to kMaxStrikes is clamped.
    // For "-3" the result is "0" and rewrite is true, which tells the caller that the typed number
    // was changed.
    const long typed = std::strtol(text.c_str(), nullptr, 10);
    const int value = static_cast<int>(std::clamp<long>(typed, 0, kMaxStrikes));
    rewrite = value != typed;
    numberOfStrikes = value;
    Notify(false);
    return std::to_string(value);
}

void StrikesExpirationsState::OnDirection(int newDirection)
{
    direction = newDirection;
    Notify(false);
}

bool StrikesExpirationsState::OnMinimumRange(int index)
{
    // A position outside the list changes nothing and sends no notification. Otherwise position
    // and value are set together, since FillRanges finds the position again from the value.
    if (index < 0 || index >= static_cast<int>(rangeChoices.size()))
        return false;
    minimumSelection = index;
    minimumRange = rangeChoices[index].value;
    Notify(false);
    return true;
}

bool StrikesExpirationsState::OnMaximumRange(int index)
{
    if (index < 0 || index >= static_cast<int>(rangeChoices.size()))
        return false;
    maximumSelection = index;
    maximumRange = rangeChoices[index].value;
    Notify(false);
    return true;
}

void StrikesExpirationsState::OnUseFilters(bool on)
{
    useFilters = on;
    Notify(false);
}

void StrikesExpirationsState::OnUseOptionSpreadFilters(bool on)
{
    useOptionSpreadFilters = on;
    Notify(false);
}

void StrikesExpirationsState::OnTargetPriceText(const std::string& text)
{
    // A share price as typed; a text that is no plain number in range (an exponent, letters,
    // digits past any price) sets no target.
    constexpr double kMaxTargetPrice = 10000000;
    double value = 0.0;
    // Refused text becomes 0, the same as a typed zero, and so replaces an earlier target. The
    // limit itself is still accepted.
    if (!ParseTypedNumber(text, &value) || value < 0 || value > kMaxTargetPrice)
        value = 0.0;
    if (criteria)
        criteria->targetPrice = value;
    Notify(true);
}

void StrikesExpirationsState::OnTargetDatePicked(int year, int month, int day)
{
    if (criteria)
        criteria->targetDate = MakeLocalTime(year, month, day, 0, 0, 0);
    Notify(true);
}
