#pragma once
// The property dialog of the projected spread value study: its line.

#include "views/projection/DlgPropSpreadLine.h"
#include "views/projection/ProjectedSpreadValue.h"

using CDlgPropProjectedSpreadValue = CDlgPropSpreadLine<CProjectedSpreadValueProperties, 4408>;
