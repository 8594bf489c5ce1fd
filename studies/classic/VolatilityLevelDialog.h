#pragma once
// Controls shared by the dialogs of the volatility studies that offer the
// levels: the "Level:" and "Type:" lists and the historic length, which is
// editable only while "Type:" shows the historic volatility.

#include <initializer_list>

class CWnd;

// "Symbol", "Group", "Sector" into the level list and the four kinds into the type list.
void FillVolatilityLevelCombos(CWnd* dialog, int levelId, int kindId);
// Enables the listed controls while the type list selects the historic kind.
void EnableForHistoricKind(CWnd* dialog, int kindId, std::initializer_list<int> ids);
