#pragma once
// "Strategy Builder": candidate strategies of one underlying ranked against a target price and
// date, listed in a grid beside the risk graph's chart area, which shows the strategy the user
// clicks. The symbol header and the criteria form run across the top; a 10-pixel splitter bar
// divides the grid from the chart.
//
// The view is thin: its engine (StrategySelectInfo) does the strategy work and owns the header,
// the form and the grid. The view makes the windows, lays them out, keeps the page record and
// hands messages to the engine. It is a risk graph without that view's toolbar row, sections and
// mode panels; its own link channel is the engine's. UI thread only.

#include "views/riskgraph/RiskGraphView.h"
#include "views/spreadselect/StrategySelectInfo.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <string>

class CStrategySelectView : public RiskGraphView
{
public:
    static constexpr int kViewKind = 24;
    static constexpr UINT kGridId = 57;
    static constexpr UINT kTitleString = 570;
    static constexpr int kSplitterWidth = 10;
    static constexpr double kDefaultSplit = 0.6;

    // The process-wide feed and valuation worker.
    explicit CStrategySelectView(int linkChannel);
    // Given ones (tests); either may be null.
    CStrategySelectView(int linkChannel, IDataFeed* feed, IVTracker* valuations);
    ~CStrategySelectView() override;

    // CBaseChartWnd.
    void DrawPane(CDC* dc) override;
    // One group: the placement, then the engine's group. With `reload` the engine loads its
    // symbol again.
    void LoadSettings(CFlexiStore& store, int reload) override;
    void SaveSettings(CFlexiStore& store) override;
    using RiskGraphView::SetSymbol;
    // The engine takes the symbol: one from another channel only when forced.
    void SetSymbol(const std::string& symbol, int channel, int interval, int leg, int force) override;
    // The main frame's default symbol, as if it came on channel 0.
    void AfterOpening(int force) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_engine.GetLinkChannel(); }

    // Header and form across the top, then the grid, the splitter bar and the chart area with
    // the plot-lines panel under it.
    void Layout(int cx, int cy) override;
    // Lays out for the current client size and repaints with every child.
    void Relayout();

    // The spread on the symbol as the only spread of the chart area.
    void ShowSpread(const std::string& symbol, const OptionSpread& spread);
    // The main frame's strategy builder entry: the symbol, then the target (-1 date: automatic).
    void OpenWith(const std::string& symbol, double targetPrice, std::int32_t targetDate);

    StrategySelectInfo& GetEngine() { return m_engine; }
    // The x of the splitter bar's left edge for a client width (the grid's width).
    int SplitterLeft(int width) const;
    // Whether a client point lies on the splitter bar, below the header and the form.
    bool OverSplitter(CPoint point);

protected:
    void UpdateTitle() override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The height of the header and the form together: the grid and the chart start below it.
    int TopHeight();
    void ShowSizingCursor() const;

    StrategySelectInfo m_engine;
    boost::signals2::scoped_connection m_schemeConnection;
    int m_dragOrigin = 0;
};
