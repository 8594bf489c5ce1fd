#pragma once

#include "options/spread/StrategyType.h"

#include <cstdint>
#include <string>
#include <vector>

// One strategy the user can name: its key text, the name shown for it and how it leans.
struct StrategyInfo
{
    std::string name;
    std::string displayName;
    std::int32_t sentiment = 0; // 0 bullish, 1 bearish, 2 neutral
    StrategyType type = strategy_type::NotRecognised;
    bool extended = false;   // offered by menus only when they list every strategy
    bool selectable = false; // offered to the user at all
};

enum StrategySentiment
{
    STRATEGY_BULLISH = 0,
    STRATEGY_BEARISH = 1,
    STRATEGY_NEUTRAL = 2,
};

// The fixed vocabulary of strategies, built on first use and never changed.
class StrategyCatalog
{
public:
    // Every row, in the order menus and selectors list them.
    static const std::vector<StrategyInfo>& GetAll();
    // The display name of the row with that code, or "Unknown".
    static const std::string& GetDisplayName(StrategyType type);
    // The row with that code, or null.
    static const StrategyInfo* Find(StrategyType type);
    // Whether a list offers the row: selectable rows with a display name, the extended ones
    // only in lists that include every strategy.
    static bool IsOffered(const StrategyInfo& row, bool includeEveryStrategy);
};
