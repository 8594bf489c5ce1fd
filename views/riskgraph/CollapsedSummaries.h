#pragma once
// One-line painted summaries that stand in for a collapsed section of a spread
// view: the primary spread's legs, and the plot lines with the expiration of
// each spread on view. Plain child windows fed through their owner's signals.
// UI thread only.

#include "core/util/BoostSignal.h"
#include "options/spread/OptionSpread.h"
#include "platform/window/Wnd.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/RiskGraphPlotLineData.h"
#include "views/riskgraph/SpreadSignals.h"

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

class CSnapshot;
namespace Gdiplus
{
class Pen;
}

// The dash pattern and width of a plot line's style number on an anti-aliased pen.
void ApplyPlotLinePenStyle(Gdiplus::Pen& pen, int style);

// One text per leg of non-zero quantity: "    Buy 2 Jun 14, 2024 $150.00 Call @ $1.25".
std::vector<std::string> SpreadSummaryTexts(const OptionSpread& spread);

class DlgOptionSpreadCollapsed : public CWnd
{
public:
    using QuoteSignal =
        boost::signals2::signal<void(CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria&)>;
    using SpreadSignal = boost::signals2::signal<void(const OptionSpreadData&)>;

    DlgOptionSpreadCollapsed(QuoteSignal& quotes, SpreadSignal& spreads);
    ~DlgOptionSpreadCollapsed() override;

    void OnQuote(CSnapshot* handle);
    void OnSpread(const OptionSpreadData& data);
    const OptionSpreadData& GetSpread() const { return m_spread; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnPaint() override;
    void OnDestroy() override;

private:
    OptionSpreadData m_spread;
    std::vector<boost::signals2::connection> m_connections;
};

class DlgRiskGraphPlotLinesCollapsed : public CWnd
{
public:
    DlgRiskGraphPlotLinesCollapsed() = default;
    ~DlgRiskGraphPlotLinesCollapsed() override;

    void OnPlotLinesChanged(const RiskGraphPlotLinesData& lines);
    void OnSpreadsChanged(const std::vector<OptionSpreadData>& spreads, RiskGraphCommon::RiskGraphMode mode);
    // Keeps the connections of the view's plot-lines and spreads signals, cut on destruction.
    void ConnectToView(std::vector<boost::signals2::connection> connections);

    const std::vector<RiskGraphPlotLineData>& GetPlotLines() const { return m_plotLines; }
    const std::vector<OptionSpreadData>& GetSpreads() const { return m_spreads; }
    // The texts after each line sample, left to right: "Exp n: date" per spread, the first
    // line's volatility and rate, then the date, volatility and rate of each further enabled line.
    std::vector<std::string> Texts() const;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnPaint() override;
    void OnDestroy() override;

private:
    std::vector<boost::signals2::connection> m_connections;
    std::vector<RiskGraphPlotLineData> m_plotLines;
    std::vector<OptionSpreadData> m_spreads;
};
