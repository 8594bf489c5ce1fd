/*
 * Builds option legs, stock legs and whole spreads in one expression, so that a test can state its
 * position as a short list. Call and Put go through Option, which fills in the symbol, key and
 * contract size; Spread then joins the legs to a strategy type. The type is taken as given and is
 * not checked against the legs.
 */
#pragma once

#include "options/spread/OptionSpread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace spreadfixture
{
constexpr std::int32_t Near = 1718409600; // an expiration in local seconds
constexpr std::int32_t Far = Near + 35 * 86400;

inline std::string OptionText(bool isCall, double strike, std::int32_t expiration)
{
    char text[64];
    // %g drops trailing zeros, so 110.0 gives "XYZ/1718409600C110" and 110.01 ends in "C110.01".
    std::snprintf(text, sizeof text, "XYZ/%d%c%g", expiration, isCall ? 'C' : 'P', strike);
    return text;
}

// An option leg with a fixed price and the usual contract of 100.
inline OptionSpread::Leg Option(bool isCall, double strike, std::int32_t quantity, double price,
                                std::int32_t expiration = Near)
{
    OptionSpread::Leg leg;
    leg.symbol = OptionText(isCall, strike, expiration);
    // Legs of equal side, strike and expiration therefore share one key, whatever their price or
    // quantity.
    leg.key = leg.symbol;
    leg.isCall = isCall;
    leg.strike = strike;
    leg.expiration = expiration;
    leg.quantity = quantity;
    leg.price = price;
    leg.multiplier = 100.0;
    return leg;
}

inline OptionSpread::Leg Call(double strike, std::int32_t quantity, double price,
                              std::int32_t expiration = Near)
{
    return Option(true, strike, quantity, price, expiration);
}

inline OptionSpread::Leg Put(double strike, std::int32_t quantity, double price,
                             std::int32_t expiration = Near)
{
    return Option(false, strike, quantity, price, expiration);
}

// Shares at a fixed price, as positions give them (multiplier 1).
inline OptionSpread::Leg Stock(std::int32_t shares, double price, const std::string& symbol = "XYZ")
{
    OptionSpread::Leg leg;
    leg.symbol = symbol;
    leg.isStock = true;
    leg.isCall = true;
    // Counted in single shares, so 100 shares cover one option contract.
    leg.quantity = shares;
    leg.price = price;
    leg.multiplier = 1.0;
    return leg;
}

inline OptionSpread Spread(std::initializer_list<OptionSpread::Leg> legs, StrategyType type)
{
    OptionSpread spread;
    spread.legs = legs;
    spread.strategyType = type;
    return spread;
}
} // namespace spreadfixture
