/*
 * Writes plot lines and option spreads into a page's nested groups and reads them back. Lists are
 * stored without a count: the loaders read one group after another until one yields no record they
 * know, which is why LoadPlotLine and LoadSpreadLeg report whether they read anything. Each save
 * function has a loader that opens and closes groups in the same pattern, and the two must stay in
 * step. Values that are absent or not finite mostly leave the defaults the item started with.
 */
#include "views/riskgraph/RiskGraphPageRecord.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"

#include <cmath>
#include <limits>

namespace
{
// A number read from a page that is infinite or no number keeps what was there.
double FiniteOr(double value, double kept)
{
    return std::isfinite(value) ? value : kept;
}

// These numbers are stored in pages and must keep their values. Tags 505 and 506 are accepted when
// reading but not written by SavePlotLines.
enum PlotLineTag : std::int32_t
{
    kPageTagEnabled = 502,
    kPageTagStyle = 503,
    kPageTagWidth = 504,
    kPageTagOldDate = 505,
    kPageTagOldValue = 506,
    kPageTagDate = 631,
    kPageTagRate = 589,
    kPageTagVolatilityType = 620,
    kPageTagCustomVolatility = 612,
    kPageTagOffset = 649,
    kPageTagVolatilityCount = 650,
    kPageTagLegVolatility = 651,
};

// Covers three nested levels: the spread's flag and colour, each leg's quantity and price, and the
// option group inside a leg.
enum SpreadTag : std::int32_t
{
    kPageTagActive = 633,
    kPageTagColor = 632,
    kPageTagQuantity = 508,
    kPageTagFixedPrice = 509,
    kPageTagPriceBasis = 621,
    kPageTagOptionFollows = 510,
    kPageTagCall = 513,
    kPageTagStrike = 511,
    kPageTagExpiration = 512,
};

// Tests a range, so it relies on the known bases lying without gaps between these two enumerators.
// Zero does not get here, because LoadSpreadLeg takes it as a fixed price first.
bool IsKnownBasis(std::int32_t value)
{
    return value >= static_cast<std::int32_t>(LegPriceBasis::BidAskMid) &&
           value <= static_cast<std::int32_t>(LegPriceBasis::AutoBidAsk);
}

// The state a leg has before its records are read; what the page does not give stays as set here.
OptionSpread::Leg EmptyLeg()
{
    OptionSpread::Leg leg;
    leg.price = LegPriceBasis::BidAskMid;
    leg.marketPrice = 0.0;
    leg.multiplier = 0.0;
    return leg;
}
} // namespace

void SavePlotLines(const std::vector<RiskGraphPlotLineData>& lines, CFlexiStore& store)
{
    store.BeginGroup();
    for (const RiskGraphPlotLineData& line : lines)
    {
        store.BeginGroup();
        store.WriteInt(kPageTagEnabled, line.enabled ? 1 : 0);
        store.WriteInt(kPageTagStyle, line.style);
        store.WriteDouble(kPageTagWidth, line.width);
        store.WriteInt(kPageTagDate, line.date);
        store.WriteDouble(kPageTagRate, line.interestRate);
        store.WriteInt(kPageTagVolatilityType, line.volatilityType);
        // Only the volatility belonging to the line's type is written, so values held for another
        // type are gone after saving and loading. A Custom line must hold at least one volatility,
        // since front() needs an element.
        switch (line.volatilityType)
        {
        case RiskGraphPlotLineData::Custom:
            store.WriteDouble(kPageTagCustomVolatility, line.volatilities.front());
            break;
        case RiskGraphPlotLineData::OffsetAllLegs:
            store.WriteDouble(kPageTagOffset, line.volatilityOffset);
            break;
        case RiskGraphPlotLineData::CustomLegs:
            // The count tells LoadPlotLine how many of the following records are leg values. Legs
            // without a volatility of their own are written too, because a value's position says
            // which leg it belongs to.
            store.WriteInt(kPageTagVolatilityCount, static_cast<std::int32_t>(line.volatilities.size()));
            for (double value : line.volatilities)
                store.WriteDouble(kPageTagLegVolatility, value);
            break;
        default:
            break;
        }
        store.EndGroup();
    }
    store.EndGroup();
}

// Answers true once a known tag was read, even if its value was rejected. False therefore means an
// empty or unknown group, which LoadPlotLines takes as the end of the list.
bool LoadPlotLine(RiskGraphPlotLineData& line, CFlexiStore& store)
{
    bool read = false;
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kPageTagEnabled:
            line.enabled = record->GetInt() != 0;
            break;
        case kPageTagStyle:
            line.style = record->GetInt();
            break;
        case kPageTagWidth:
            line.width = FiniteOr(record->GetDouble(), line.width);
            break;
        case kPageTagOldDate:
            // The date stored under this tag is not used; such a line starts from today.
            line.date = TodayLocal();
            break;
        case kPageTagOldValue:
            // The value is dropped, but the record still counts as read, so it does not end the
            // list.
            break;
        case kPageTagDate:
            line.date = record->GetInt();
            break;
        case kPageTagRate:
            line.interestRate = FiniteOr(record->GetDouble(), line.interestRate);
            break;
        case kPageTagVolatilityType:
            line.volatilityType = static_cast<RiskGraphPlotLineData::VolatilityType>(record->GetInt());
            break;
        case kPageTagCustomVolatility:
            // Replaces the whole vector by one value, the form SavePlotLines expects for a Custom
            // line.
            if (std::isfinite(record->GetDouble()))
                line.volatilities = {record->GetDouble()};
            break;
        case kPageTagOffset:
            line.volatilityOffset = FiniteOr(record->GetDouble(), line.volatilityOffset);
            break;
        case kPageTagVolatilityCount:
        {
            // The values follow as plain records of this group; a count the group
            // does not back stops at the group's end instead of reading past it.
            const std::int32_t count = record->GetInt();
            // Collected apart from the line, so a count with no values behind it leaves the line's
            // volatilities alone. A count of 4 followed by 0.25 and 0.30 gives two values.
            std::vector<double> values;
            for (std::int32_t i = 0; i < count; ++i)
            {
                const FlexiRecord* value = store.ReadNext();
                if (value == nullptr)
                    break;
                // One value a leg, by position: a leg without its own volatility holds no
                // number, and so does one whose stored value is infinite.
                values.push_back(std::isinf(value->GetDouble()) ? std::numeric_limits<double>::quiet_NaN()
                                                                : value->GetDouble());
            }
            if (!values.empty())
                line.volatilities = std::move(values);
            break;
        }
        default:
            // Continues the while loop, not the switch, and so skips the assignment below: an
            // unknown tag does not count as read.
            continue;
        }
        read = true;
    }
    store.EndGroup();
    return read;
}

void LoadPlotLines(std::vector<RiskGraphPlotLineData>& lines, CFlexiStore& store)
{
    lines.clear();
    store.BeginGroup();
    for (;;)
    {
        // A fresh line for each group, so a value absent from one does not carry over from the
        // line before.
        RiskGraphPlotLineData line;
        if (!LoadPlotLine(line, store))
            break;
        if (lines.size() < kPlotLineCount)
            lines.push_back(std::move(line));
    }
    while (lines.size() < kPlotLineCount)
        lines.push_back(MakeStandardPlotLine(static_cast<int>(lines.size())));
    store.EndGroup();
}

void SaveSpreadLegs(const std::vector<OptionSpread::Leg>& legs, CFlexiStore& store)
{
    store.BeginGroup();
    for (const OptionSpread::Leg& leg : legs)
    {
        store.BeginGroup();
        store.WriteInt(kPageTagQuantity, leg.quantity);
        // A fixed price is written with basis 0, any other as price 0.0 with its basis number: 2.5
        // gives 2.5 and 0. No LegPriceBasis may therefore have the number 0. The price goes first
        // because the loader uses it when it meets the basis.
        if (const double* fixed = std::get_if<double>(&leg.price))
        {
            store.WriteDouble(kPageTagFixedPrice, *fixed);
            store.WriteInt(kPageTagPriceBasis, 0);
        }
        else
        {
            store.WriteDouble(kPageTagFixedPrice, 0.0);
            store.WriteInt(kPageTagPriceBasis, static_cast<std::int32_t>(std::get<LegPriceBasis>(leg.price)));
        }
        // Announces the option group; LoadSpreadLeg enters that group only on meeting this tag.
        store.WriteInt(kPageTagOptionFollows, 0);
        store.BeginGroup();
        store.WriteInt(kPageTagCall, leg.isCall ? 1 : 0);
        store.WriteDouble(kPageTagStrike, leg.strike);
        store.WriteInt(kPageTagExpiration, leg.expiration);
        store.EndGroup();
        store.EndGroup();
    }
    store.EndGroup();
}

// Answers whether the option group held a known record. A leg with quantity and price but no
// option data gives false and ends the list in LoadSpreadLegs.
bool LoadSpreadLeg(OptionSpread::Leg& leg, CFlexiStore& store)
{
    double fixedPrice = 0.0;
    bool basisSeen = false;
    bool optionRead = false;
    store.BeginGroup();
    for (;;)
    {
        const FlexiRecord* record = store.ReadNext();
        if (record == nullptr)
            break;
        switch (record->tag)
        {
        case kPageTagQuantity:
            leg.quantity = record->GetInt();
            break;
        case kPageTagFixedPrice:
            fixedPrice = FiniteOr(record->GetDouble(), fixedPrice);
            break;
        case kPageTagPriceBasis:
        {
            basisSeen = true;
            const std::int32_t basis = record->GetInt();
            if (basis == 0)
                leg.price = fixedPrice;
            else
                // A basis this program does not know reads as the midpoint.
                leg.price =
                    IsKnownBasis(basis) ? static_cast<LegPriceBasis>(basis) : LegPriceBasis::BidAskMid;
            break;
        }
        case kPageTagOptionFollows:
        {
            // The option group is nested: this record's group ends reading here,
            // so enter it, read it and go on with the leg's remaining records.
            optionRead = false;
            store.BeginGroup();
            while (const FlexiRecord* option = store.ReadNext())
            {
                switch (option->tag)
                {
                case kPageTagStrike:
                    leg.strike = FiniteOr(option->GetDouble(), leg.strike);
                    // The stock flag is not stored, so a strike of exactly zero is what brings it
                    // back.
                    if (leg.strike == 0.0)
                        leg.isStock = true;
                    optionRead = true;
                    break;
                case kPageTagExpiration:
                    leg.expiration = option->GetInt();
                    optionRead = true;
                    break;
                case kPageTagCall:
                    leg.isCall = option->GetInt() != 0;
                    optionRead = true;
                    break;
                default:
                    break;
                }
            }
            store.EndGroup();
            break;
        }
        default:
            break;
        }
    }
    // Without a basis record the price alone decides: 1.85 is a fixed price, while 0 means the
    // midpoint. With a basis of 0 present, a price of 0 stays a fixed zero.
    if (!basisSeen)
    {
        if (fixedPrice != 0.0 && std::isfinite(fixedPrice))
            leg.price = fixedPrice;
        else
            leg.price = LegPriceBasis::BidAskMid;
    }
    store.EndGroup();
    return optionRead;
}

// Replaces the legs given. Reading stops at the first group without option data, and that leg is
// discarded.
void LoadSpreadLegs(std::vector<OptionSpread::Leg>& legs, CFlexiStore& store)
{
    legs.clear();
    store.BeginGroup();
    for (;;)
    {
        OptionSpread::Leg leg = EmptyLeg();
        if (!LoadSpreadLeg(leg, store))
            break;
        legs.push_back(std::move(leg));
    }
    store.EndGroup();
}

// The strategy type is not written, so a loader has to set it itself, as RiskGraphInfo does with
// NotClassified. Flag and colour must precede the legs.
void SaveOptionSpreadData(const OptionSpreadData& data, CFlexiStore& store)
{
    store.BeginGroup();
    store.WriteInt(kPageTagActive, data.active ? 1 : 0);
    store.WriteInt(kPageTagColor, static_cast<std::int32_t>(data.color));
    SaveSpreadLegs(data.spread.legs, store);
    store.EndGroup();
}

// For a caller standing in front of the spread's group; one that has already entered it calls
// ReadOptionSpreadDataRecords directly.
void LoadOptionSpreadData(OptionSpreadData& data, CFlexiStore& store)
{
    store.BeginGroup();
    ReadOptionSpreadDataRecords(data, store);
    store.EndGroup();
}

void ReadOptionSpreadDataRecords(OptionSpreadData& data, CFlexiStore& store)
{
    // ReadNext gives null where the nested leg group begins, which ends this loop with the store
    // placed for LoadSpreadLegs. Flag or colour records after the legs would not be read.
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kPageTagColor)
            data.color = static_cast<COLORREF>(record->GetInt());
        else if (record->tag == kPageTagActive)
            data.active = record->GetInt() == 1;
    }
    LoadSpreadLegs(data.spread.legs, store);
}
