#pragma once
// The bar pane of the risk graph's own small chart of the underlying ("Show
// Chart"): a bar pane with a bars study of its own and a shorter chart menu
// whose commands go to the application's main window. UI thread only.

#include "studies/framework/BarPane.h"

class RiskGraphBarPane : public CBarPane
{
public:
    // The risk graph's chart menu: "Chart" with the chart types, cross hairs,
    // data window, "Add Study", the study items, "Remove All Studies",
    // "Remove Lines", home, reset, bar width and zoom.
    static constexpr UINT kMenuId = 4055;
    static constexpr UINT kStudyItemsPosition = 11;
    static constexpr UINT kRemoveLinesPosition = 12;

    explicit RiskGraphBarPane(CChartInfo* chart);

    // The "Chart" pop-up set up for this pane (owned by the caller): "Remove
    // Lines" greyed without drawing tools, its current-symbol item greyed when
    // none belongs to the symbol, "Remove All Studies" greyed with the bars
    // study alone, and the pane's study items before "Remove All Studies".
    HMENU BuildContextMenu();
    void ShowContextMenu(int x, int y) override;
};
