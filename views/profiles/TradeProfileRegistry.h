#pragma once
// The trade profile's signal hub: the shared one, and the functions its criteria strips call.

#include "views/profiles/ProfileRegistry.h"
#include "views/profiles/TradeProfileCriteria.h"

#include <functional>

class TradeProfileRegistry : public ProfileRegistry
{
public:
    using StockCriteriaFunction = std::function<void(const TradeProfileStockCriteria&)>;
    using OptionCriteriaFunction = std::function<void(const TradeProfileOptionCriteria&)>;

    virtual StockCriteriaFunction StockCriteriaFn() = 0;
    virtual OptionCriteriaFunction OptionCriteriaFn() = 0;
};
