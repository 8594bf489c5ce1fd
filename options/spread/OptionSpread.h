#pragma once

#include "core/data/OptionDescriptor.h"
#include "options/spread/StrategyType.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class CSnapshot;

// Where a leg's price comes from in its quote.
enum class LegPriceBasis : std::int32_t
{
    BidAskMid = 1,  // midpoint, the last trade when bid or ask is missing
    Last = 2,       // last trade
    Bid = 3,        // bid, else the last trade
    Ask = 4,        // ask, else the last trade
    AutoBidAsk = 5, // the ask when buying, the bid when selling, else the last trade
};

// A leg's price: a basis read from the quote (alternative 0) or a fixed price (alternative 1).
using LegPrice = std::variant<LegPriceBasis, double>;

// The label a spread display shows for a leg's price ("@ B/A Mid", "@ $1.25"); empty for a
// basis it does not know.
std::string LegPriceLabel(const LegPrice& price);

// A position or candidate strategy: signed quantities of options or of the underlying stock.
class OptionSpread
{
public:
    struct Leg
    {
        // The identity fields match OptionDescriptor's, in the same order.
        std::string symbol;
        std::string key; // the feed's option key; empty for a stock leg
        bool isStock = false;
        bool isCall = false; // no meaning for a stock leg
        double strike = 0.0;
        std::int32_t expiration = 0; // local seconds; 0 for a stock leg
        bool longTermExpiration = false;
        bool weeklyExpiration = false;

        std::int32_t quantity = 0; // > 0 bought, < 0 sold; shares for a stock leg
        LegPrice price = LegPriceBasis::BidAskMid;
        double marketPrice = 0.0; // resolved from the quote; 0 until then
        double multiplier = 0.0;  // copied from the quote; 0 until then

        static Leg LegFromOption(const OptionDescriptor& option, std::int32_t quantity,
                                 const LegPrice& price);

        // The fixed price, else the resolved market price (NaN while unresolved).
        double GetUnitPrice() const;
        // quantity x unit price x multiplier: positive when bought, negative when sold.
        double GetCost() const;
        // quantity x unit price, shares counted in lots of 100 when the multiplier is 1.
        double GetUnscaledCost() const;
    };

    std::vector<Leg> legs;
    StrategyType strategyType = strategy_type::NotClassified;
};

// The payload of the spread signals between views.
struct OptionSpreadData
{
    OptionSpread spread;
    COLORREF color = RGB(102, 153, 255);
    bool active = true;
};

// The identity by which an option leg's quote is looked up.
struct LegOptionKeyValue
{
    std::int64_t expiration = 0;
    double strike = 0.0;
    bool isCall = false;

    bool operator==(const LegOptionKeyValue&) const = default;
};
using LegOptionKey = std::optional<LegOptionKeyValue>;

// Empty for a stock leg.
LegOptionKey LegToOptionKey(const OptionSpread::Leg& leg);

// The price a quote gives for a basis; NaN when it gives none. isBuy is true exactly when
// the leg's quantity is greater than 0.
double GetLegMarketPrice(const CSnapshot& quote, LegPriceBasis basis, bool isBuy);

// Same number of legs with, pair by pair, the same symbol, price and quantity.
bool LegsEqual(const std::vector<OptionSpread::Leg>& a, const std::vector<OptionSpread::Leg>& b);

// Strict weak order of leg vectors for map and set keys: lexicographic over the legs, each
// by symbol, quantity, then price.
bool CompareLegVectors(const std::vector<OptionSpread::Leg>& a, const std::vector<OptionSpread::Leg>& b);

struct LegVectorLess
{
    bool operator()(const std::vector<OptionSpread::Leg>& a, const std::vector<OptionSpread::Leg>& b) const
    {
        return CompareLegVectors(a, b);
    }
};

// A copy with identical legs of the same direction merged and the legs sorted: stock first,
// then by expiration, strike, calls before puts, long-term then weekly expirations first.
OptionSpread NormalizeLegs(const OptionSpread& spread);
// The same, with the prices of merged legs averaged by quantity into a fixed price.
OptionSpread NormalizeLegsWithPrices(const OptionSpread& spread);
