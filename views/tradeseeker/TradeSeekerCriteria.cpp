/*
 * Implements the scan criteria: resetting the stock and option filters, storing option filters as
 * numbered preset files, copying criteria in whole or in part, comparing them, and classifying
 * scans by number. A preset file is a run of tagged records, written by SavePreset and read back
 * by LoadPreset through one shared tag list. Loading overlays the current filter and does not
 * reset it first, so a caller who wants only the preset's values calls Reset before it.
 */
#include "views/tradeseeker/TradeSeekerCriteria.h"

#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"

#include <cmath>

void TradeSeekerStockFilter::Reset()
{
    // A newly constructed filter supplies the values, so the defaults are not repeated here. The
    // fields are copied singly, and a field added to the struct needs its own line below to be
    // reset.
    const TradeSeekerStockFilter defaults;
    volatilityRangeOn = defaults.volatilityRangeOn;
    volatilityRangeType = defaults.volatilityRangeType;
    volatilityRangeCompare = defaults.volatilityRangeCompare;
    volatilityRangeValue = defaults.volatilityRangeValue;
    volatilityRangeLookback = defaults.volatilityRangeLookback;
    stockRotationStrengthOn = defaults.stockRotationStrengthOn;
    stockRotationOn = defaults.stockRotationOn;
    stockRotationDirection = defaults.stockRotationDirection;
    stockRotationDays = defaults.stockRotationDays;
    stockMediumStrengthOn = defaults.stockMediumStrengthOn;
    stockMediumStrength = defaults.stockMediumStrength;
    stockLongStrengthOn = defaults.stockLongStrengthOn;
    stockLongStrength = defaults.stockLongStrength;
    groupRotationStrengthOn = defaults.groupRotationStrengthOn;
    groupRotationOn = defaults.groupRotationOn;
    groupRotationDirection = defaults.groupRotationDirection;
    groupRotationDays = defaults.groupRotationDays;
    groupMediumStrengthOn = defaults.groupMediumStrengthOn;
    groupMediumStrength = defaults.groupMediumStrength;
    groupLongStrengthOn = defaults.groupLongStrengthOn;
    groupLongStrength = defaults.groupLongStrength;
    minTotalCallPriceVolume = defaults.minTotalCallPriceVolume;
    minTotalPutPriceVolume = defaults.minTotalPutPriceVolume;
    stockPresetId = defaults.stockPresetId;
}

void TradeSeekerOptionFilter::Reset()
{
    // Saved before the whole object is overwritten, so this one limit survives a reset. It has no
    // tag in the preset files either, so loading a preset also leaves it alone.
    const double keptAverageOpenInterest = minAverageOpenInterest;
    *this = TradeSeekerOptionFilter();
    minAverageOpenInterest = keptAverageOpenInterest;
}

// Sets only the fields listed; price, volume and delta limits stay as they were, so the outcome
// depends on the filter it is applied to.
void TradeSeekerOptionFilter::ApplyAtmCallPreset()
{
    // Adds bits 1, 3 and 4 and keeps those already set: a mask of 0x04 becomes 0x1E.
    subFilterMask |= 0x1A;
    minDaysToExpiry = 1;
    maxDaysToExpiry = 30;
    // 1 is "Calls" in CallPutChoices, and the 1 below is "At The Money" in MoneynessChoices.
    callsPuts = 1;
    moneyness = 1;
    // Probability and volatility are held as fractions, so 45 percent is 0.45.
    minProbability = 0.45;
    maxProbability = TRADESEEKER_NO_LIMIT;
    minImpliedVolatility = 0.45;
    maxImpliedVolatility = TRADESEEKER_NO_LIMIT;
}

namespace
{
// The numbers identify the records inside saved files. Changing one makes LoadPreset skip that
// record in files written before, and reusing one would load a value into the wrong field. Their
// order has no effect.
enum PresetTag : std::int32_t
{
    TAG_MIN_OPTION_PRICE = 575,
    TAG_MAX_OPTION_PRICE = 576,
    TAG_MIN_AVERAGE_OPTION_VOLUME = 577,
    TAG_MIN_OPEN_INTEREST = 578,
    TAG_MIN_DAYS = 579,
    TAG_MAX_DAYS = 580,
    TAG_MIN_PROBABILITY = 581,
    TAG_MAX_PROBABILITY = 582,
    TAG_MIN_IV = 583,
    TAG_MAX_IV = 584,
    TAG_MIN_DELTA = 585,
    TAG_MAX_DELTA = 586,
    TAG_CALLS_PUTS = 587,
    TAG_MONEYNESS = 588,
    TAG_MIN_MONEYNESS_RATIO = 652,
    TAG_MAX_MONEYNESS_RATIO = 653,
    TAG_OPTION_PRESET = 573,
    TAG_IGNORE_WEEKLY = 682,
    TAG_SUBFILTER_MASK = 629,
    TAG_OPTION_FILTER_ON = 574,
};

// Pairs a tag with a pointer to a member, so that saving and loading can both walk one table
// instead of naming each field twice.
struct DoubleField
{
    std::int32_t tag;
    double TradeSeekerOptionFilter::*field;
};

// SavePreset runs over these rows with a literal count of 12, so a new row needs that count raised
// too; LoadPreset takes the length from the array. The two moneyness ratios are also doubles but
// are written and read separately.
constexpr DoubleField kPresetDoubles[] = {
    {TAG_MIN_OPTION_PRICE, &TradeSeekerOptionFilter::minOptionPrice},
    {TAG_MAX_OPTION_PRICE, &TradeSeekerOptionFilter::maxOptionPrice},
    {TAG_MIN_AVERAGE_OPTION_VOLUME, &TradeSeekerOptionFilter::minAverageOptionVolume},
    {TAG_MIN_OPEN_INTEREST, &TradeSeekerOptionFilter::minOpenInterest},
    {TAG_MIN_DAYS, &TradeSeekerOptionFilter::minDaysToExpiry},
    {TAG_MAX_DAYS, &TradeSeekerOptionFilter::maxDaysToExpiry},
    {TAG_MIN_PROBABILITY, &TradeSeekerOptionFilter::minProbability},
    {TAG_MAX_PROBABILITY, &TradeSeekerOptionFilter::maxProbability},
    {TAG_MIN_IV, &TradeSeekerOptionFilter::minImpliedVolatility},
    {TAG_MAX_IV, &TradeSeekerOptionFilter::maxImpliedVolatility},
    {TAG_MIN_DELTA, &TradeSeekerOptionFilter::minDelta},
    {TAG_MAX_DELTA, &TradeSeekerOptionFilter::maxDelta},
};
} // namespace

std::string TradeSeekerOptionFilter::PresetPath(int slot)
{
    // Slot 3 gives FILTER_3.cof in the user folder.
    return GetUserFolder() + "/FILTER_" + std::to_string(slot) + ".cof";
}

void TradeSeekerOptionFilter::SavePreset(int slot) const
{
    CFlexiStore store;
    // A file that cannot be opened ends the save without any report to the caller.
    if (!store.Open(PresetPath(slot), CFlexiStore::modeWrite))
        return;
    try
    {
        for (int i = 0; i < 12; ++i)
            store.WriteDouble(kPresetDoubles[i].tag, this->*kPresetDoubles[i].field);
        store.WriteInt(TAG_CALLS_PUTS, callsPuts);
        store.WriteInt(TAG_MONEYNESS, moneyness);
        store.WriteDouble(TAG_MIN_MONEYNESS_RATIO, minMoneynessRatio);
        store.WriteDouble(TAG_MAX_MONEYNESS_RATIO, maxMoneynessRatio);
        store.WriteInt(TAG_OPTION_PRESET, optionPresetId);
        // Flags are stored as 1 or 0, and LoadPreset takes only 1 as true.
        store.WriteInt(TAG_IGNORE_WEEKLY, ignoreWeeklyOptions ? 1 : 0);
        store.WriteInt(TAG_SUBFILTER_MASK, subFilterMask);
        store.WriteInt(TAG_OPTION_FILTER_ON, optionFilterOn ? 1 : 0);
        store.Close();
    }
    catch (const CStoreFileException&)
    {
        // After a failed write the store is abandoned and not closed normally; the exception stops
        // here, so callers never see it.
        store.Abort();
    }
}

void TradeSeekerOptionFilter::LoadPreset(int slot)
{
    CFlexiStore store;
    // With no file for the slot the filter stays exactly as it was.
    if (!store.Open(PresetPath(slot), CFlexiStore::modeRead))
        return;
    // Records are matched by tag, so they may come in any order, and a field without a record
    // keeps its present value. If a tag occurs twice, the later record wins.
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->kind == CFlexiStore::kindNone)
            break; // damaged: what came before stays applied
        // Open limits are stored as infinities; no number keeps the preset's default.
        if (record->kind == CFlexiStore::kindDouble && std::isnan(record->GetDouble()))
            continue;
        bool matched = false;
        for (const DoubleField& entry : kPresetDoubles)
        {
            if (entry.tag == record->tag)
            {
                this->*entry.field = record->GetDouble();
                matched = true;
            }
        }
        // Table fields are done at this point; the switch handles the integers, the flags and the
        // two ratios.
        if (matched)
            continue;
        switch (record->tag)
        {
        case TAG_CALLS_PUTS:
            callsPuts = record->GetInt();
            break;
        case TAG_MONEYNESS:
            moneyness = record->GetInt();
            break;
        case TAG_MIN_MONEYNESS_RATIO:
            minMoneynessRatio = record->GetDouble();
            break;
        case TAG_MAX_MONEYNESS_RATIO:
            maxMoneynessRatio = record->GetDouble();
            break;
        case TAG_OPTION_PRESET:
            optionPresetId = record->GetInt();
            break;
        case TAG_IGNORE_WEEKLY:
            ignoreWeeklyOptions = record->GetInt() == 1;
            break;
        case TAG_SUBFILTER_MASK:
            subFilterMask = record->GetInt();
            break;
        case TAG_OPTION_FILTER_ON:
            optionFilterOn = record->GetInt() == 1;
            break;
        // Unknown tags are passed over, so a file with extra records still loads.
        default:
            break;
        }
    }
}

void TradeSeekerCriteria::Apply(const TradeSeekerCriteria& other, int flags)
{
    // Only the exact value MODIFY_ALL replaces everything. Any other value with the filter bit
    // keeps the present sort keys, even if the sort bit is set as well, and a value with neither
    // bit changes nothing.
    if (flags == MODIFY_ALL)
    {
        *this = other;
    }
    else if ((flags & MODIFY_FILTERS) != 0)
    {
        // Moved aside because the assignment below overwrites the sort keys too. This also holds
        // when other is this same object: its keys are emptied, assigned to themselves and then
        // put back.
        std::vector<TradeSeekerSortKey> kept = std::move(sortKeys);
        *this = other;
        sortKeys = std::move(kept);
    }
    else if ((flags & MODIFY_SORT) != 0 && &other != this)
    {
        sortKeys = other.sortKeys;
    }
}

// True only if every listed field matches exactly, doubles included, so a NaN in a limit makes
// criteria unequal even to themselves. Sort keys count: criteria that differ only in sorting are
// different. The two preset ids are not compared, so values typed by hand equal the same values
// set by a preset. A new field has to be added to the chain to take part.
bool TradeSeekerCriteria::operator==(const TradeSeekerCriteria& o) const
{
    const TradeSeekerPriceFilter& p = price;
    const TradeSeekerStockFilter& s = stock;
    const TradeSeekerOptionFilter& f = option;
    return p.minPrice == o.price.minPrice && p.maxPrice == o.price.maxPrice &&
           p.minAverageVolume == o.price.minAverageVolume && p.minAtr == o.price.minAtr &&
           p.maxAtr == o.price.maxAtr && scanNumbers[0] == o.scanNumbers[0] &&
           scanNumbers[1] == o.scanNumbers[1] && exchange == o.exchange && groupSectorId == o.groupSectorId &&
           sortKeys == o.sortKeys && s.stockRotationStrengthOn == o.stock.stockRotationStrengthOn &&
           s.stockRotationOn == o.stock.stockRotationOn &&
           s.stockRotationDirection == o.stock.stockRotationDirection &&
           s.stockRotationDays == o.stock.stockRotationDays &&
           s.stockMediumStrengthOn == o.stock.stockMediumStrengthOn &&
           s.stockMediumStrength == o.stock.stockMediumStrength &&
           s.stockLongStrengthOn == o.stock.stockLongStrengthOn &&
           s.stockLongStrength == o.stock.stockLongStrength &&
           s.volatilityRangeOn == o.stock.volatilityRangeOn &&
           s.volatilityRangeType == o.stock.volatilityRangeType &&
           s.volatilityRangeCompare == o.stock.volatilityRangeCompare &&
           s.volatilityRangeValue == o.stock.volatilityRangeValue &&
           s.volatilityRangeLookback == o.stock.volatilityRangeLookback &&
           s.groupRotationStrengthOn == o.stock.groupRotationStrengthOn &&
           s.groupRotationOn == o.stock.groupRotationOn &&
           s.groupRotationDirection == o.stock.groupRotationDirection &&
           s.groupRotationDays == o.stock.groupRotationDays &&
           s.groupMediumStrengthOn == o.stock.groupMediumStrengthOn &&
           s.groupMediumStrength == o.stock.groupMediumStrength &&
           s.groupLongStrengthOn == o.stock.groupLongStrengthOn &&
           s.groupLongStrength == o.stock.groupLongStrength &&
           s.minTotalCallPriceVolume == o.stock.minTotalCallPriceVolume &&
           s.minTotalPutPriceVolume == o.stock.minTotalPutPriceVolume &&
           f.subFilterMask == o.option.subFilterMask && f.minOptionPrice == o.option.minOptionPrice &&
           f.maxOptionPrice == o.option.maxOptionPrice &&
           f.minAverageOptionVolume == o.option.minAverageOptionVolume &&
           f.minOpenInterest == o.option.minOpenInterest &&
           f.minAverageOpenInterest == o.option.minAverageOpenInterest &&
           f.minDaysToExpiry == o.option.minDaysToExpiry && f.maxDaysToExpiry == o.option.maxDaysToExpiry &&
           f.minProbability == o.option.minProbability && f.maxProbability == o.option.maxProbability &&
           f.minImpliedVolatility == o.option.minImpliedVolatility &&
           f.maxImpliedVolatility == o.option.maxImpliedVolatility && f.minDelta == o.option.minDelta &&
           f.maxDelta == o.option.maxDelta && f.callsPuts == o.option.callsPuts &&
           f.moneyness == o.option.moneyness && f.minMoneynessRatio == o.option.minMoneynessRatio &&
           f.maxMoneynessRatio == o.option.maxMoneynessRatio && useScanList == o.useScanList &&
           scanList == o.scanList && etfScan == o.etfScan && fundDirection == o.fundDirection &&
           fundCategory == o.fundCategory && fundFamily == o.fundFamily;
}

bool TradeSeekerCriteria::IsOptionScan() const
{
    // Either of the two scans is enough, whereas the two range tests below look at the first scan
    // only.
    return IsOptionScanNumber(scanNumbers[0]) || IsOptionScanNumber(scanNumbers[1]);
}

bool TradeSeekerCriteria::IsMoneyPercentScan() const
{
    return scanNumbers[0] >= 10092 && scanNumbers[0] <= 10095;
}

bool TradeSeekerCriteria::IsPriceVolumeScan() const
{
    // Both ends belong to the range: 1002850 and 1003650 pass, 1003651 does not.
    return scanNumbers[0] >= 1002850 && scanNumbers[0] <= 1002850 + 800;
}

bool TradeSeekerCriteria::HasMaxMoneyPercent() const
{
    // Zero and negative ratios count as no maximum, just like the no-limit value, so 0.5 gives
    // true and 0 gives false.
    return option.maxMoneynessRatio != TRADESEEKER_NO_LIMIT && option.maxMoneynessRatio > 0;
}
