#pragma once
// The uppermost data pane of a chart: the price bars (its first study, the
// chart's bars study, which cannot be removed) with the overlay studies
// after them. All its studies share one value range. It paints the overlays
// between the grid and the bars, so the bars lie on top, and offers the
// chart's context menu and a quick trade menu at the clicked price.
// UI thread only.

#include "studies/framework/DataPane.h"
#include "studies/framework/StudyRecords.h"

#include <memory>
#include <optional>

// The chart menu: its first pop-up is the bar pane's context menu.
constexpr UINT IDR_CHART_MENU = 156;
// Commands of the chart's context menu that the bar pane sets up.
constexpr UINT ID_CROSS_HAIRS = 32788;
constexpr UINT ID_DATA_WINDOW = 33821;
constexpr UINT ID_LOG_SCALE = 33823;
constexpr UINT ID_AUTO_SCALE = 34447;
constexpr UINT ID_GRID = 34532;
constexpr UINT ID_TOOL_BAR = 34606;
constexpr UINT ID_REMOVE_ALL_STUDIES = 33805;
constexpr UINT ID_EQUALIZE_PANES = 34535;
constexpr UINT ID_STRATEGY_BUILDER = 34487;
constexpr UINT ID_TARGET_DATE = 34640;
constexpr UINT ID_TICKET_BUY_MARKET = 34582;
constexpr UINT ID_TICKET_SELL_MARKET = 34583;
constexpr UINT ID_TICKET_BUY_LIMIT = 34584;
constexpr UINT ID_TICKET_SELL_LIMIT = 34585;
constexpr UINT ID_TICKET_BUY_STOP = 34586;
constexpr UINT ID_TICKET_SELL_STOP = 34587;

// The check mark a chart command's menu item shows, in the chart menu and the context menu
// alike: the current chart type, the display switches (cross hairs, data window, both, tool
// bars), the log and auto scales (the auto scale of `priceStudy`), the grid and the selected
// drawing tool. None for a command without one.
std::optional<bool> ChartCommandChecked(const CChartInfo& chart, const CStudy* priceStudy, UINT id);
// Checks every item of `menu` and its pop-ups that ChartCommandChecked answers.
void CheckChartCommands(HMENU menu, const CChartInfo& chart, const CStudy* priceStudy);

class CBarPane : public CDataPane
{
public:
    // Positions in the chart menu: the study items go after "Add Study".
    static constexpr UINT kStudyItemsPosition = 16;
    static constexpr UINT kRemoveLinesPosition = 19;

    // The bars study becomes study 0 and is not removable.
    CBarPane(CChartInfo* chart, std::unique_ptr<CStudy> bars);

    void DrawPane(CDC* dc) override;
    void UpdatePaneScales(bool widths) override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    int GetPaneKind() const override { return 0; }
    void ShowContextMenu(int x, int y) override;
    void OnCtrlClick(int x, int y) override;

    // The price at a row of the pane on the right axis, in the bars study's scale.
    double PriceAtY(int y) const;
    // Sets up the chart menu's "Chart" pop-up for a click at the price: checks,
    // greyed items, the study items, the target price and the trade items.
    void PrepareContextMenu(HMENU chart, double target);
    // The quick trade pop-up for a click at the price; null when trading is not
    // possible (no feed trading, no bars, or a missing last close).
    HMENU BuildQuickTradeMenu(double target, bool marketOrders);
    void ShowQuickTradeMenu(int x, int y);

    // Builds the studies the pane reads from a store.
    StudyMaker studyMaker;
    // The feed's trading flag: without it no trade items are offered.
    static bool FeedAllowsTrading();

    // The chart menu's "Chart" pop-up (owned by the caller); null: no menu.
    virtual HMENU LoadChartMenu();

protected:
    // Where a chosen command goes.
    virtual void SendToChart(UINT command);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The last close of the chart's data set; false without one.
    bool GetLastClose(double& close) const;
    void InsertTradeItems(HMENU menu, UINT position, double target, double lastClose);
};
