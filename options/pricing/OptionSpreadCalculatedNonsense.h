#pragma once
// The result record lives in core: the data layer hands valuations to their subscribers.

#include "core/data/OptionSpreadCalculatedNonsense.h"
