#pragma once
// The risk graph's side panel of spread figures: for the spread shown (or each
// active spread when several are) the break-evens, the maximum risk and
// profit, and the net credit or debit, priced from the host's live quotes, one
// block of six lines per spread, scrolled when the blocks do not fit.
// UI thread only.

#include "core/util/BoostSignal.h"
#include "options/spread/OptionSpread.h"
#include "ui/table/ScrollBars.h"
#include "ui/window/BufferedWnd.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/SpreadSignals.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <string>
#include <vector>

class CSnapshot;

// "INF" for +infinity, "-" for NaN, else two decimals; then one blank.
std::string PlainMoneyText(double value);
// The same figures with negatives in brackets and a blank after any other,
// so that digits line up under right alignment.
std::string FormatMoney(double value);

struct ProfitRow
{
    OptionSpreadData spread;
    std::string breakevenUpLabel = "Brkeven (Up):";
    std::string breakevenDownLabel = "Brkeven (Dn):";
    std::string maxRiskLabel = "Max Risk:";
    std::string maxProfitLabel = "Max Profits:";
    std::string creditDebitLabel;
    std::string breakevenUp;
    std::string breakevenDown;
    std::string maxRisk;
    std::string maxProfit;
    std::string creditDebit;
    bool isDebit = false;
};

class ProfitDataPanel : public CBufferedWnd
{
public:
    using QuoteLookup = std::function<CSnapshot*(const SpreadSignals::SpreadSnapshotCriteria&)>;
    using SymbolSignal = boost::signals2::signal<void(std::string&)>;
    using QuoteSignal =
        boost::signals2::signal<void(CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria&)>;
    using SpreadsSignal =
        boost::signals2::signal<void(const std::vector<OptionSpreadData>&, RiskGraphCommon::RiskGraphMode)>;

    ProfitDataPanel(SymbolSignal& symbols, QuoteSignal& quotes, SpreadsSignal& spreads, QuoteLookup getQuote);
    ~ProfitDataPanel() override;

    int GetPreferredWidth(int availableHeight) const;
    void SetSpreads(const std::vector<OptionSpreadData>& spreads, RiskGraphCommon::RiskGraphMode mode);
    void OnSnapshot(CSnapshot* snapshot, const SpreadSignals::SpreadSnapshotCriteria& criteria);
    void UpdateRiskReward();

    const std::vector<ProfitRow>& GetRows() const { return m_rows; }
    int GetContentHeight() const;
    int GetScrollPosition() const { return m_scrollPos; }
    int GetLineHeight() const { return m_lineHeight; }
    const CMXScrollBars& GetScrollBars() const { return m_scrollBars; }

    void DrawPane(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;

private:
    bool PriceLegs(OptionSpread& spread) const;
    void UpdateScrollBar();
    void OnVScroll(UINT code, int position);
    void Disconnect();

    CMXScrollBars m_scrollBars;
    bool m_showAll = false;
    std::vector<ProfitRow> m_rows;
    std::vector<boost::signals2::scoped_connection> m_connections;
    QuoteLookup m_getQuote;
    int m_preferredWidth;
    int m_lineHeight;
    int m_scrollPos = 0;
    int m_pageHeight = 0;
};
