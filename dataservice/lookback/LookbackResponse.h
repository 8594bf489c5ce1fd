#pragma once
// What identifies one historical option-chain download and what it answers.

#include "core/data/LookbackManagerInterface.h"
#include "core/data/OptionSpreadCalculatedNonsense.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>

class CSnapshot;

// One download: the chain of an underlying as it closed on a past day, asked
// for with the session token of the login that made the registration.
struct LookbackRequest
{
    std::string token;
    std::string symbol;
    std::int32_t asOfDate = -1; // local seconds

    // By symbol, then date, then token (case-sensitive byte order).
    bool operator<(const LookbackRequest& other) const
    {
        return std::tie(symbol, asOfDate, token) < std::tie(other.symbol, other.asOfDate, other.token);
    }
    bool operator==(const LookbackRequest& other) const
    {
        return symbol == other.symbol && asOfDate == other.asOfDate && token == other.token;
    }
};

// One accepted option row.
struct LookbackOption
{
    std::shared_ptr<CSnapshot> quote; // master handle of the option's historical quote
    std::shared_ptr<COption> option;
    // delta, gamma, rho, vega, theta, implied volatility; +infinity for a value the
    // reply left null, as the live valuation marks a quote it cannot solve.
    std::shared_ptr<OptionSpreadCalculatedNonsense> values;
    bool isCall = false;
    double netChange = 0.0;
    // The row's quote values as the order compares them (the quote record itself
    // may be rewritten by a later row of the same symbol).
    double last = DBL_MIN;
    double volume = DBL_MIN;
    double openInterest = DBL_MIN;
};

// Symbol, put before call, last, volume, open interest, net change, implied
// volatility, delta, gamma, vega, theta, rho: the first difference decides.
struct LookbackOptionLess
{
    bool operator()(const LookbackOption& a, const LookbackOption& b) const;
};

// The parsed answer, shared by every subscriber; as a HistoricalChainReply it
// carries the status texts, the underlying and the options in set order.
struct LookbackResponse : HistoricalChainReply
{
    std::int32_t date = -1; // the reply's own as-of date
    std::shared_ptr<CSnapshot> underlyingQuote;
    std::set<LookbackOption, LookbackOptionLess> lookbackOptions;
};
