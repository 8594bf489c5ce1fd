#pragma once
// The "Buy/Sell Options Volume Map" study: for the strikes nearest the money
// of one expiration of the chart symbol's chain, the bar volume of every call
// and put split into a buy and a sell share by the direction of the
// underlying's bar and of its Heikin-Ashi bar, summed over the strikes and
// drawn bar by bar in a pane of its own: calls above the zero line, puts
// below. The strikes are chosen per trading day around that day's price. A
// side panel right of the last bar switches Buy/Sell and Acc/Raw and shows a
// single strike while its button is held.
//
// Threads: the option-list, quote and bar callbacks run on feed threads;
// they only set the rebuild flag under the study lock and queue a
// recalculation or repaint through the chart. Everything else runs on the UI thread.

#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBuySellOptionsVolumeMapProperties : public CStudyProperties
{
public:
    enum Tag : std::int32_t
    {
        kTagCallsColor = 383,
        kTagPutsColor = 382,
        kTagCallBuyColor = 842,
        kTagCallSellColor = 843,
        kTagPutBuyColor = 844,
        kTagPutSellColor = 845,
        kTagStrikeBackgroundColor = 261,
        kTagStrikeCount = 375,
        kTagAutoReadjust = 225,
        kTagAccumulate = 476,
        kTagSellSide = 438,
        kTagSplitFactor = 819,
        kTagFutureBars = 115,
    };

    CBuySellOptionsVolumeMapProperties() { CBuySellOptionsVolumeMapProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadPenList(CFlexiStore& store) override;
    // Every field; of the two pens only width and colour.
    void SetDefaults() override;

    COLORREF callsColor;
    COLORREF putsColor;
    COLORREF callBuyColor;
    COLORREF callSellColor;
    COLORREF putBuyColor;
    COLORREF putSellColor;
    CPenStyle oppositeCallLine;
    CPenStyle oppositePutLine;
    COLORREF strikeBackgroundColor;
    int strikeCount;
    int autoReadjust;
    int accumulate;
    int sellSide;
    double splitFactor;
    int futureBars;
};

// One strike of the chosen expiration with its per-bar series.
class BuySellStrikeSeries
{
public:
    enum Series : int
    {
        kRawCallVol = 0,
        kRawPutVol,
        kAccumCallVol,
        kAccumPutVol,
        kCallVol,
        kPutVol,
        kRawCallBuy,
        kRawCallSell,
        kAccumCallBuy,
        kAccumCallSell,
        kCallBuy,
        kCallSell,
        kRawPutBuy,
        kRawPutSell,
        kAccumPutBuy,
        kAccumPutSell,
        kPutBuy,
        kPutSell,
        kSeriesCount
    };

    explicit BuySellStrikeSeries(double strikeValue);
    BuySellStrikeSeries(const BuySellStrikeSeries&) = delete;
    BuySellStrikeSeries& operator=(const BuySellStrikeSeries&) = delete;

    // From `from` to `to` - 1; false, writing nothing, while a listed side's
    // bars are missing or neither loaded nor failed. A failed side counts 0.
    bool Calculate(const CDataSet& chartSet, const COperator& callBuy, const COperator& callSell,
                   const COperator& putBuy, const COperator& putSell, int from, int to, bool accumulate);
    void Unsubscribe(IDataFeed* feed, const OptionsVolumeCallbacks& callbacks);
    void Grow(int n);
    void Zero();

    CField& Get(Series s) { return *series[static_cast<size_t>(s)]; }
    const CField& Get(Series s) const { return *series[static_cast<size_t>(s)]; }

    double strike;
    FieldVector series;
    StrikeLeg call;
    StrikeLeg put; // not listed when the expiration has no put at this strike
    double largest = 0.0;
};

// One trading day of the chart and the records chosen around its price.
struct BuySellDayRange
{
    int firstBar = 0;
    int lastBar = 0;
    double referencePrice = NO_VALUE;
    double lowestStrike = NO_VALUE;
    double highestStrike = NO_VALUE;
    int firstRecord = 0;
    int endRecord = 0; // exclusive
    double nearestCall = NO_VALUE;
    double nearestPut = NO_VALUE;
};

struct BuySellStrikeSet
{
    COptionList* optionList = nullptr;
    bool built = false;
    std::int32_t expiration = -1;
    std::vector<std::unique_ptr<BuySellStrikeSeries>> records; // ascending by strike
    std::vector<BuySellDayRange> days;                         // most recent first
    double largestTotal = 0.0;

    void Grow(int n);
    void Reset();
};

// {"Buy", "Sell"} by the sell side flag.
const char* BuySellCaption(int sellSide);

class CBuySellOptionsVolumeMap : public CStudy, public CBuySellOptionsVolumeMapProperties
{
public:
    static constexpr int kCommandId = 33783;
    enum Output : int
    {
        kCallBuyFactor = 0,
        kCallSellFactor,
        kPutBuyFactor,
        kPutSellFactor,
        kCall,
        kPut,
        kCallBuy,
        kCallSell,
        kPutBuy,
        kPutSell,
        kCallBuyPct,
        kCallSellPct,
        kPutBuyPct,
        kPutSellPct,
        kOutputCount
    };

    // Null feed: the process's feed.
    CBuySellOptionsVolumeMap(CStudy* source, CChartInfo* chart, int instanceId, IDataFeed* feed = nullptr);
    ~CBuySellOptionsVolumeMap() override;

    void Calculate() override;
    void OnDataSetBound(CDataSet* set) override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void Reset() override;
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseUp(CDataPane* pane) override;
    int GetFutureBarsNeeded() const override { return futureBars; }
    bool WantsViewReset() const override { return true; }
    bool IsOnePerChart() const override { return true; }

    // The side panel's geometry on a plot rectangle.
    struct PanelLayout
    {
        int x0 = 0;
        CRect buySell;
        CRect accRaw;
        std::vector<CRect> strikeButtons; // the most recent day's records, highest strike first
        int firstRecord = 0;              // the record of the last button
    };
    PanelLayout LayoutPanel(const CRect& plot, const ITimeScaleMapping* timeAxis) const;

    // Feed callbacks; the study is the user word.
    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);
    static void OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnBarsEvent(CBN_type code, CDataSet* set, FeedUserWord user);

    const BuySellStrikeSet& GetStrikeSet() const { return m_set; }
    bool IsRebuildPending();
    double GetSelectedStrike() const { return m_selectedStrike; }
    std::int32_t GetSelectedExpiration() const { return m_selectedExpiration; }
    void SetSelectedExpiration(std::int32_t expiry) { m_selectedExpiration = expiry; }

private:
    void Clear();
    void BuildStrikeRanges();
    void ComputeFactors(int from, int n);
    void AggregateRecords(int from, int to);
    OptionsVolumeCallbacks Callbacks() const;
    IDataFeed* Feed() const;
    CDataSet* DataSet() const;
    const COperator* SourceOutput(int index) const;
    void QueueRecalc();
    void QueueRepaint();
    void DrawSidePanel(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis);

    IDataFeed* m_feed;
    bool m_skipRebind = false;
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                  "a buy/sell options-volume map"};
    bool m_rebuildPending = false; // under m_lock
    BuySellStrikeSet m_set;
    std::int32_t m_selectedExpiration = -1;
    double m_selectedStrike = NO_VALUE;
    int m_selectedRecord = -1;
    int m_last = 0; // the last computed bar; 0 = nothing computed
};
