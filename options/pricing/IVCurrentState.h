#pragma once
// The valuation state lives in core: the data layer's valuation entries carry it.

#include "core/data/IVCurrentState.h"
