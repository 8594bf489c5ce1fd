#pragma once
// The valuation state of one tracked option: the prices of its last
// valuation, the newest prices received and the results of that valuation.

#include "core/data/OptionSpreadCalculatedNonsense.h"

struct IVCurrentState
{
    int committedVersion = 0;
    int latestVersion = 0; // pending while committedVersion < latestVersion
    OptionSpreadCalculatedNonsense results;
    double valuedUnderlying = 0.0;
    double latestUnderlying = 0.0;
    double valuedOptionPrice = 0.0;
    double latestOptionPrice = 0.0;
    bool call = true;
    double strike = 0.0;
    int days = 0; // whole days to expiration, taken again for each valuation
    double reservedA = 0.0;
    double reservedB = 0.0;
};
