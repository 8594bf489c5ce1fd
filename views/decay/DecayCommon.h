#pragma once
// The records the decay view, its computation and its panels share. Times are
// int32 seconds on the local wall clock; an expiration is the day start of
// the expiration date.

#include "platform/base/Types.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <variant>
#include <vector>

namespace DecayCommon
{
// One option the user selected; its series is drawn in `color`.
struct SelectedOption
{
    std::int32_t expiration = 0;
    double strike = 0.0;
    bool isCall = true;
    COLORREF color = 0;

    bool operator==(const SelectedOption&) const = default;
};

// A what-if model of the current option: the reference price moved by
// `priceOffset` dollars (or percent of it when `isPercent`), and the option's
// implied volatility (a fraction) plus `volatilityOffset`.
struct OptionModel
{
    bool isPercent = false;
    double priceOffset = 0.0;
    double volatilityOffset = 0.0;
    COLORREF color = 0;

    bool operator==(const OptionModel&) const = default;
};

// Ordered by expiration, strike, then put before call.
struct OptionKey
{
    std::int32_t expiration = 0;
    double strike = 0.0;
    bool isCall = true;

    bool operator==(const OptionKey&) const = default;
    bool operator<(const OptionKey& other) const
    {
        return std::tie(expiration, strike, isCall) < std::tie(other.expiration, other.strike, other.isCall);
    }
};

// A model without its colour; dollars before percent, then the offsets.
struct ModelKey
{
    bool isPercent = false;
    double priceOffset = 0.0;
    double volatilityOffset = 0.0;

    bool operator==(const ModelKey&) const = default;
    bool operator<(const ModelKey& other) const
    {
        return std::tie(isPercent, priceOffset, volatilityOffset) <
               std::tie(other.isPercent, other.priceOffset, other.volatilityOffset);
    }
};

// Names one series; every option key orders before every model key.
using SeriesKey = std::variant<OptionKey, ModelKey>;

inline OptionKey KeyOf(const SelectedOption& option)
{
    return {option.expiration, option.strike, option.isCall};
}
inline ModelKey KeyOf(const OptionModel& model)
{
    return {model.isPercent, model.priceOffset, model.volatilityOffset};
}
inline bool IsModelKey(const SeriesKey& key)
{
    return key.index() == 1;
}

// Value and greeks of one day; theta per day, vega and rho per point.
struct DataPoint
{
    double value = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double theta = 0.0;
    double vega = 0.0;
    double rho = 0.0;
};

// What a pane plots; also the index of the field in DataPoint.
enum DecayDataType : int
{
    OptionValue = 0,
    Delta = 1,
    Gamma = 2,
    Theta = 3,
    Vega = 4,
    Rho = 5,
};
constexpr int kDataTypeCount = 6;

// The field of a data type; 0 for a type outside 0..5.
double FieldOf(const DataPoint& point, int type);
void SetField(DataPoint& point, int type, double value);

enum SweetSpot : int
{
    Early = 0,
    Normal = 1,
};

struct SeriesValue
{
    COLORREF color = 0;
    std::map<std::int32_t, DataPoint> points;
    std::int32_t sweetSpotStart = 0; // 0 = none
    std::int32_t sweetSpotEnd = 0;   // 0 = none
};

using SeriesMap = std::map<SeriesKey, SeriesValue>;

// The first colour of the shared swatch palette, in palette order, that
// `used` does not hold; 0 (black) when every one is used.
COLORREF FirstFreeColor(const std::vector<COLORREF>& used);

// The standard glyph button (the tool glyph's square) the panels place.
CSize GlyphButtonSize();
} // namespace DecayCommon
