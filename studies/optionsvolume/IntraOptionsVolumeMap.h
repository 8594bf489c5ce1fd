#pragma once
// The "Intra Options Volume Map" study: an overlay of the price pane of an
// intraday chart. For the strikes around the money of one expiration it
// draws, in the empty bar slots right of the last bar, a map of horizontal
// bars per strike (calls left, puts right) in one of nine calculation
// models, and along the day's bars a panel of per-bar call and put volume
// with its buying and selling parts. The per-strike series come from an
// OptionsVolumeSeriesStore; the options' gamma from the valuation service.
//
// Threads: the option-list, quote, bar and valuation callbacks run on feed
// and worker threads. They touch only the pending flag and the valuation map
// (with the legs' values) under the study's lock, and otherwise only queue a
// recalculation. The store, the restart bars and all drawing belong to the
// UI thread.

#include "platform/paint/Gdi.h"
#include "platform/system/CriticalSection.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/optionsvolume/OptionContextMenu.h"
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CIntraOptionsVolumeMapProperties : public CStudyProperties
{
public:
    enum Tag : std::int32_t
    {
        kTagVolumePutColor = 382,
        kTagVolumeCallColor = 383,
        kTagOIPutColor = 391,
        kTagOICallColor = 392,
        kTagCurrentColor = 352,
        kTagCumulativePutColor = 456,
        kTagCumulativeCallColor = 457,
        kTagForwardPutColor = 480,
        kTagForwardCallColor = 481,
        kTagPVPutColor = 458,
        kTagPVCallColor = 459,
        kTagHistoricColor = 389,
        kTagRatioColor = 395,
        kTagAtmCallColor = 483,
        kTagAtmPutColor = 482,
        kTagBuyCallColor = 842,
        kTagSellCallColor = 843,
        kTagBuyPutColor = 844,
        kTagSellPutColor = 845,
        kTagStrikeCount = 375,
        kTagAutoReadjust = 225,
        kTagModel = 112,
        kTagExpirationBackground = 128,
        kTagDisplayLabels = 384,
        kTagLabelKind = 388,
        kTagFontSize = 371,
        kTagWidthFactor = 171,
        kTagOffsetChart = 115,
        kTagPosition = 361,
        kTagHeightFactor = 162,
        kTagHistoricVolume = 420,
        kTagDisplayRatio = 396,
        kTagRatioKind = 497,
        kTagAccumulated = 476,
        kTagShowDifference = 374,
        kTagExcitedVolume = 398,
        kTagBuySellMode = 438,
        kTagBasisFactor = 819,
        kTagMaxGamma = 160,
    };
    enum Model : int
    {
        kPriceVolume = 0,
        kContractVolume,
        kOpenInterest,
        kVolumeOverOI,
        kVolumeBuy,
        kGamma,
        kGammaNetDual,
        kGammaNetSingle,
        kGammaBuyNet,
        kModelCount
    };

    CIntraOptionsVolumeMapProperties() { CIntraOptionsVolumeMapProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    COLORREF volumePutColor;
    COLORREF volumeCallColor;
    COLORREF oiPutColor;
    COLORREF oiCallColor;
    COLORREF currentColor;
    COLORREF cumulativePutColor;
    COLORREF cumulativeCallColor;
    COLORREF forwardPutColor;
    COLORREF forwardCallColor;
    COLORREF pvPutColor;
    COLORREF pvCallColor;
    COLORREF historicColor;
    COLORREF ratioColor;
    COLORREF atmCallColor;
    COLORREF atmPutColor;
    COLORREF buyCallColor;
    COLORREF sellCallColor;
    COLORREF buyPutColor;
    COLORREF sellPutColor;
    int strikeCount; // above and below the money; 0x7FFFFFFF for all
    int autoReadjust;
    int model;
    int expirationBackground;
    int displayLabels;
    int labelKind; // 0 volume, 1 price, 2 strike price
    double fontSize;
    int widthFactor;     // 1..24
    int offsetChart;     // 0..100 empty bars right of the last bar
    int position;        // 0 bottom, 1 top
    double heightFactor; // percent of the plot
    int historicVolume;
    int displayRatio;
    int ratioKind; // 0 call/put, 1 put/call
    int accumulated;
    int showDifference;
    int excitedVolume;
    int buySellMode; // 0 buy, 1 sell
    double basisFactor;
    double maxGamma;
};

// The model's title suffix (":CV") and label header ("VOLUME").
const char* IntraMapTitleSuffix(int model);
const char* IntraMapLabelHeader(int model, int labelKind);
// The title over the map: the expiration date with a two-digit year and the model's suffix.
std::string IntraMapTitle(std::int32_t expiration, int model);
// Tick spacing of the panel's ratio scale for its largest value: 10, 5 or 1;
// 0 (no ticks) above 100.
int RatioTickStep(double largest);

class CIntraOptionsVolumeMap : public CStudy, public CIntraOptionsVolumeMapProperties
{
public:
    static constexpr int kCommandId = 33791;
    enum Output : int
    {
        kMA = 0,
        kCallFactor,
        kPutFactor,
        kOutputCount
    };
    // Mouse states.
    enum : int
    {
        kMouseNone = 0,
        kMouseCursor = 1,
        kMouseStrike = 3
    };
    // Context menu commands.
    static constexpr UINT kBuyToOpenCommand = kOptionBuyToOpenCommand;
    static constexpr UINT kSellToOpenCommand = kOptionSellToOpenCommand;
    static constexpr UINT kChartOptionCommand = kOptionChartCommand;

    // Null feed: the process's feed.
    CIntraOptionsVolumeMap(CStudy* source, CChartInfo* chart, int instanceId, IDataFeed* feed = nullptr);
    ~CIntraOptionsVolumeMap() override;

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
    COLORREF GetColor() const override { return currentColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void Reset() override;
    int GetAxisExtraWidth() const override { return m_lineHeight; }
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double value, int bar) override;
    bool OnMouseUp(CDataPane* pane) override;
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;
    bool OnDoubleClick(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis, UINT keys, int x,
                       int y) override;
    bool OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                       UINT keys, int x, int y) override;
    int GetFutureBarsNeeded() const override { return offsetChart; }
    bool WantsViewReset() const override { return true; }
    bool IsOnePerChart() const override { return true; }

    // The map's place on the time axis: its centre bar and its first and last bar.
    struct MapColumn
    {
        double centre = 0;
        double first = 0;
        double last = 0;
    };
    MapColumn GetMapColumn(int barCount) const;
    // The panel's rectangle and its button strip on a plot rectangle.
    struct PanelGeometry
    {
        CRect panel;
        CRect strip;
        std::array<CRect, 5> buttons{}; // position, taller, shorter, clear restarts, hide
        int box = 0;
    };
    PanelGeometry GetPanelGeometry(const CRect& plot, const ITimeScaleMapping* timeAxis) const;
    // The context menu's command on the strike and side (call when true).
    void RunContextCommand(UINT command, double strike, bool call);

    // Feed and worker callbacks; the study is the user word.
    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);
    static void OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnBarsEvent(CBN_type code, CDataSet* set, FeedUserWord user);
    // The gamma of an option arrived (non-finite: none); true when a leg took a new value.
    bool StoreGamma(const std::string& optionSymbol, double gamma);

    const OptionsVolumeSeriesStore& GetStore() const { return m_store; }
    const std::vector<int>& GetRestartBars() const { return m_restartBars; }
    int GetFirstBarOfDay() const { return m_firstBarOfDay; }
    int GetSplitStart() const { return m_splitStart; }
    bool IsPending();
    size_t ValuationCount();
    double GetSelectedStrike() const { return m_selectedStrike; }
    std::int32_t GetSelectedExpiration() const { return m_selectedExpiration; }
    void SetSelectedExpiration(std::int32_t expiry) { m_selectedExpiration = expiry; }
    int GetCursorBar() const { return m_cursorBar; }
    int GetMouseState() const { return m_mouseState; }
    // Text rectangles of the panel's three titles as last painted: accumulated, difference, buy/sell.
    const std::array<CRect, 3>& GetTitleRects() const { return m_titleRects; }

private:
    struct Sink;
    struct StrikeValues;
    void ResetAll();
    void RebuildFont();
    void SubscribeValuations();
    void DropValuations();
    void ComputeFactors();
    OptionsVolumeCallbacks Callbacks() const;
    OptionsVolumeSeriesStore::WindowRequest MakeRequest(double price) const;
    IDataFeed* Feed() const;
    CDataSet* DataSet() const;
    const COperator* SourceOutput(int index) const;
    void QueueRecalc();
    void RestartDay();
    int StrikeAt(double price) const;
    bool InMapColumn(int bar) const;
    double LegGamma(const StrikeLeg& leg);
    StrikeValues ValuesOf(const StrikeVolumeSource& source, int cursor, double callGamma,
                          double putGamma) const;
    void PaintMap(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                  const ITimeScaleMapping* timeAxis, int cursor);
    void PaintPanel(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis);
    void PaintSegmentPercents(CDC* dc, const CRect& panel, int x, int lastBar, const COperator& callVol,
                              const COperator& putVol, const COperator& callBuy, const COperator& callSell,
                              const COperator& putBuy, const COperator& putSell);
    bool PanelClick(CDataPane* pane, const ITimeScaleMapping* timeAxis, int x, int y);

    IDataFeed* m_feed;
    std::shared_ptr<Sink> m_sink;
    OptionsVolumeSeriesStore m_store;
    bool m_skipRebind = false;
    bool m_beforeSession = false;
    CFont m_font;
    int m_spaceWidth = 4;
    int m_lineHeight = 12;
    std::int32_t m_selectedExpiration = -1;
    int m_firstBarOfDay = 0;
    int m_cursorBar = -1;
    int m_mouseState = kMouseNone;
    double m_selectedStrike = NO_VALUE;
    int m_selectedIndex = -1;
    bool m_pinned = false;
    int m_splitStart = 0;
    int m_lastCalculated = -1;
    bool m_splitDone = false;
    std::vector<int> m_restartBars;
    std::array<CRect, 3> m_titleRects{};
};
