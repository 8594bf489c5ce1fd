#pragma once

#include "options/spread/OptionSpread.h"
#include "options/spread/StrategyType.h"

// Which strategy the spread's legs form: a catalogue code, 37 or 38 for the put butterflies,
// 0 when they form none, 2 when there are no legs. Reads only the legs.
StrategyType ClassifyStrategy(const OptionSpread& spread);
