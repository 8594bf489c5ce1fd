#pragma once
// The property dialog of the historical spread value study: its line.

#include "views/projection/DlgPropSpreadLine.h"
#include "views/projection/SpreadValue.h"

using CDlgPropSpreadValue = CDlgPropSpreadLine<SpreadValueProperties, 4411>;
