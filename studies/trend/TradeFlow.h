#pragma once
// The "Trade Flow" study: an overlay of the price pane that records the
// live trades of the chart's symbol from its quote stream, sums them per
// price bin as bought at the ask or sold at the bid, and draws, in the empty
// bar slots right of the last bar, six columns (the current and the
// previous 1-, 2-, 3-, 5- and 10-minute period and the accumulated total)
// with a price ladder beside them. It has no outputs: it reads the chart's
// data set and its symbol's quote handle directly, and is calculated after
// every bar update as a dependent of the chart's price study.
//
// Threads: the quote callback runs on the feed's thread and only appends to
// the trade store under the store's lock. Calculate brings the columns up to
// the store under the same lock on the UI thread; everything else, drawing
// included, is the UI thread's.

#include "core/data/SnapshotCache.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/trend/TradeFlowAggregator.h"
#include "studies/trend/TradeFlowStore.h"

#include <atomic>
#include <cstdint>
#include <functional>

class IDataFeed;

class CTradeFlowProperties : public CStudyProperties
{
public:
    enum Tag : std::int32_t
    {
        kTagAutoRange = 225,
        kTagAtrPeriod = 139,
        kTagUserRange = 722,
        kTagScaleMode = 164,
        kTagDisplayDifference = 374,
        kTagCurrentAskColor = 478,
        kTagCurrentBidColor = 479,
        kTagPreviousAskColor = 296,
        kTagPreviousBidColor = 297,
        kTagTextColor = 120,
        kTagWidthFactor = 171,
        kTagOffset = 115,
        // Kept apart from the others, after them, so that older readers skip it.
        kTagBackgroundColor = 480,
    };
    // Which largest value scales the bars.
    enum ScaleMode : int
    {
        kIndependent = 0,    // each bin its own
        kSharedInterval = 1, // the column's
        kShared = 2,         // every column's
    };
    static constexpr int kMinAtrPeriod = 1;
    static constexpr int kMaxAtrPeriod = 1000;
    static constexpr int kMinWidthFactor = 1;
    static constexpr int kMaxWidthFactor = 24;
    static constexpr int kMinOffset = 0;
    static constexpr int kMaxOffset = 100;

    CTradeFlowProperties() { CTradeFlowProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    int autoRange = 1;      // bin size from the ATR, else the user range
    int atrPeriod = 14;     // also the fewest bars the study calculates on
    double userRange = 1.0; // above 0
    int scaleMode = kIndependent;
    int displayDifference = 0; // ask - bid instead of the two volumes
    COLORREF currentAskColor = 0;
    COLORREF currentBidColor = 0;
    COLORREF previousAskColor = 0;
    COLORREF previousBidColor = 0;
    COLORREF backgroundColor = 0; // the cells' tint
    COLORREF textColor = 0;       // lines and texts
    int widthFactor = 5;          // column width in bars
    int offset = 60;              // empty bar slots kept right of the last bar
};

// The rungs of the price ladder: rung k stands at lowest + k x bin size. Only the rungs
// from `shownLow` to `shownHigh` (one bin beyond each) and not above `top` are visited, and at
// most `rows` + 1 of them: a stride skips rungs closer than a pixel row, so that a tiny bin
// size cannot make one paint walk millions of rungs. The rungs are first + i x stride for i
// below count (counted, since at rung numbers past 2^53 adding 1 changes nothing); none
// (count 0) when nothing shows.
struct TradeFlowLadderSteps
{
    double first = 0.0;
    double last = -1.0;
    double stride = 1.0;
    int count = 0;
};
TradeFlowLadderSteps ChooseLadderSteps(double lowest, double top, double binSize, double shownLow,
                                       double shownHigh, int rows);

class CTradeFlow : public CStudy, public CTradeFlowProperties
{
public:
    static constexpr int kCommandId = 33786;

    // Null feed: the process's feed.
    CTradeFlow(CStudy* source, CChartInfo* chart, int instanceId, IDataFeed* feed = nullptr);
    // Leaves the quote stream before the store goes.
    ~CTradeFlow() override;

    // The symbol's quote handle (a new symbol empties the store; another
    // interval of the same symbol keeps its trades) and the before-session flag.
    void OnDataSetBound(CDataSet* set) override;
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // Never widens the price scale.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override {}
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Trade Flow"; }
    COLORREF GetColor() const override { return currentAskColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // The bin size is fixed again by the next calculation.
    void Reset() override;
    int GetFutureBarsNeeded() const override { return offset; }

    // The feed's callback; the study is the user word.
    static void OnQuote(CSN_type code, CSnapshot* handle, FeedUserWord user);

    // The bin size, 0 until a calculation fixed it.
    double GetBinSize() const { return m_binSize; }
    const TradeFlowAggregator& GetColumns() const { return m_columns; }
    const TradeFlowStore& GetStore() const { return m_store; }
    CSnapshot* GetQuoteHandle() const { return m_quote.load(); }
    bool IsBeforeSession() const { return m_beforeSession; }
    // The first bar index of each column, left to right.
    int ColumnStartIndex(int barCount, int column) const;

    // Local seconds for the session test; null: NowLocal.
    std::function<std::int32_t()> clock;

private:
    IDataFeed* Feed() const;
    std::int32_t Now() const;
    void ReleaseQuote();
    void RecordTrade(CSnapshot* handle);
    double ChooseBinSize(const CDataSet& set) const;
    void DrawColumn(CDC* dc, const CVerticalPriceScale& valueAxis, const TradeFlowPeriod& period, int x,
                    int spacing, COLORREF tint, COLORREF chartBackground) const;
    void DrawLadder(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis, int x) const;

    IDataFeed* m_feed;
    IDataFeed* m_quoteFeed = nullptr; // the feed the handle came from
    std::atomic<CSnapshot*> m_quote{nullptr};
    TradeFlowStore m_store;
    TradeFlowAggregator m_columns;
    double m_binSize = 0;
    bool m_beforeSession = false;
};
