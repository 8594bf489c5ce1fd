#pragma once

#include <cstdint>
#include <string>

// The identity of one instrument a spread leg, a position, a study or a quote-sheet row
// refers to: a stock, or an option with its side, strike and expiration.
class OptionDescriptor
{
public:
    OptionDescriptor() = default;
    OptionDescriptor(std::string symbol, std::string key, bool isCall, double strike, std::int32_t expiry,
                     bool weekly, bool longDated);

    // Assigns every field but the stock flag.
    void Set(std::string symbol, std::string key, bool isCall, double strike, std::int32_t expiry,
             bool weekly, bool longDated);

    // Equal in every field but the key.
    bool operator==(const OptionDescriptor& other) const;
    bool operator!=(const OptionDescriptor& other) const { return !(*this == other); }

    // Stocks first, then the earlier expiry, the lower strike, a call before a put, and a
    // long-dated expiration before a weekly one before a standard one. Symbols and keys take
    // no part, so two contracts equal in all of these are equivalent.
    bool operator<(const OptionDescriptor& other) const;
    // The mirrored order: other < this.
    bool Precedes(const OptionDescriptor& other) const { return other < *this; }

    std::string symbol;
    std::string key; // the feed's option key; empty for a stock
    bool isStock = false;
    bool isCall = false; // a stock has it set as well
    double strike = 0.0;
    std::int32_t expiry = 0; // local seconds
    bool longDated = false;  // a January monthly expiration more than 365 days ahead
    bool weekly = false;     // not a standard monthly expiration
};
