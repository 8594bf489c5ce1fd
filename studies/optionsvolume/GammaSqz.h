#pragma once
// The "Gamma Squeeze" chart study: for the chart's underlying, the option
// chain of an as-of day (live by default) and of the trading day before it,
// a few expirations and a window of strikes around the money, gamma and delta
// of every option from the valuation service multiplied with its open
// interest, volume and last price, summed per strike and drawn as a
// horizontal histogram at the right edge of the price pane, with strike
// lines, zones and a "Copy Strikes" clipboard text for other charts.
//
// Threads: the option-list, quote and valuation callbacks run on feed,
// worker and data-service threads; they only write under the study lock and
// queue a recalculation through the chart. Everything else runs on the UI thread.

#include "core/data/LockOrder.h"
#include "platform/paint/GdiObjects.h"
#include "platform/system/CriticalSection.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/optionsvolume/GammaSqzGroup.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OptionSpreadCalculatedNonsense;
struct ChartLines;
class CDataSet;
class CSnapshot;

// "All" strikes around the money.
constexpr int kGammaSqzAllStrikes = 0x7FFFFFFF;

class CGammaSqzProperties : public CStudyProperties
{
public:
    enum Tag : std::int32_t
    {
        kTagPutsCVColor = 382,
        kTagCallsCVColor = 383,
        kTagPutsLastColor = 391,
        kTagCallsLastColor = 392,
        kTagPutsOpenColor = 840,
        kTagCallsOpenColor = 841,
        kTagBackgroundCurrentColor = 183,
        kTagBackgroundHistoricColor = 389,
        kTagPutsCurrentColor = 850,
        kTagCallsCurrentColor = 851,
        kTagStrikeCount = 375,
        kTagLockToOpenPrice = 311,
        kTagMonthsToUse = 385,
        kTagMonthsMinDays = 451,
        kTagWeeksToUse = 419,
        kTagWeeksMinDays = 453,
        kTagFontSize = 371,
        kTagWidthFactor = 171,
        kTagOffsetBars = 115,
        kTagSource = 141,
        kTagMode = 128,
        kTagThresholdStrikes = 854,
        kTagThresholdLines = 855,
        kTagThresholdPercent = 406,
        kTagPositiveCount = 268,
        kTagNegativeCount = 269,
        kTagUseAltThreshold = 472,
        kTagMaxGamma = 160,
        kTagBlendPercent = 849,
        kTagCopyThresholdPercent = 724,
        kTagCopyUseAltThreshold = 473,
        kTagMaxLineThickness = 111,
        kTagRemovePrevCopied = 846,
        kTagShowLines = 539,
        kTagLimitLines = 856,
        kTagZoneThresholdPercent = 847,
        kTagZoneSkipCount = 848,
    };
    // Sources of the histogram, in the order the source row cycles them.
    enum Source : int
    {
        kSourceOpen = 0,
        kSourceCurrent,
        kSourceCV,
        kSourceLast,
        kSourceDual,
        kSourcePriceOILast,
        kSourcePriceOIOpen,
        kSourcePriceOIDual,
        kSourcePriceVol,
        kSourceCount
    };
    enum Mode : int
    {
        kModeRaw = 0,
        kModeNet = 1
    };

    CGammaSqzProperties() { CGammaSqzProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SavePenList(CFlexiStore&) const override {}
    void LoadPenList(CFlexiStore&) override {}
    void SetDefaults() override;

    // The presets of the expiration choice: "Day Trading", "1 to 3 Day
    // Swing", "3 to 10 Day Swings", "10 or More Day Swings".
    void ApplyExpirationPreset(int preset);

    COLORREF putsCVColor;
    COLORREF callsCVColor;
    COLORREF putsLastColor;
    COLORREF callsLastColor;
    COLORREF putsOpenColor;
    COLORREF callsOpenColor;
    COLORREF backgroundCurrentColor;
    COLORREF backgroundHistoricColor;
    COLORREF putsCurrentColor;
    COLORREF callsCurrentColor;
    int strikeCount;
    int lockToOpenPrice;
    int monthsToUse;
    int monthsMinDays;
    int weeksToUse;
    int weeksMinDays;
    double fontSize;
    int widthFactor;
    int offsetBars;
    int source;
    int mode;
    int thresholdStrikes;
    int thresholdLines;
    double thresholdPercent;
    int positiveCount;
    int negativeCount;
    int useAltThreshold;
    double maxGamma;
    double blendPercent;
    double copyThresholdPercent;
    int copyUseAltThreshold;
    int maxLineThickness;
    int removePrevCopied;
    int showLines;
    int limitLines;
    double zoneThresholdPercent;
    int zoneSkipCount;

private:
    PropertyFields Fields() const;
};

// What the display of one source reads from a row.
struct GammaSqzSourceView
{
    int callIndex = 0;
    int putIndex = 0;
    int netIndex = 0;
    // The second source of Dual and PriceOI Dual, else -1.
    int secondCallIndex = -1;
    int secondPutIndex = -1;
    int secondNetIndex = -1;
    COLORREF callsColor = 0;
    COLORREF putsColor = 0;
    COLORREF secondCallsColor = 0;
    COLORREF secondPutsColor = 0;
};

// The geometry of one paint or hit test.
struct GammaSqzLayout
{
    double barLength = 0.0;
    int axisX = 0;
    CRect histogram;
    CRect rightGlyph;
    CRect leftGlyph;
    double quarter = 0.0;
    double half = 0.0;
    const GammaSqzGroup* group = nullptr;
};

class CGammaSqz : public CStudy, public CGammaSqzProperties
{
public:
    static constexpr int kCommandId = 33782;
    static constexpr int kCopyStrikesCommand = 57634;

    CGammaSqz(CStudy* source, CChartInfo* chart, int instanceId);
    ~CGammaSqz() override;

    void Calculate() override;
    void OnDataSetBound(CDataSet* set) override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Gamma Squeeze"; }
    COLORREF GetColor() const override { return backgroundCurrentColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double value, int bar) override;
    bool OnMouseUp(CDataPane* pane) override;
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;
    bool OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                       UINT keys, int x, int y) override;
    int GetFutureBarsNeeded() const override { return offsetBars; }
    bool WantsViewReset() const override { return true; }
    bool IsOnePerChart() const override { return true; }

    // ---- The data road ------------------------------------------------------
    void ResetAll();
    void AddGroup(int asOfDay);
    GammaSqzGroup* FindGroup(int asOfDay) const;
    // The last bar of the previous day and of the bar's own day; false when
    // the bar has no previous day.
    bool FindDayRange(int bar, int& previousLast, int& dayLast) const;
    void BuildExpirations(GammaSqzGroup& group);
    // The expirations of a chain for the as-of day: weeklies, then the others.
    virtual void ChooseExpirations(const COptionList& chain, std::int32_t day,
                                   std::vector<std::int32_t>& weekly,
                                   std::vector<std::int32_t>& nonWeekly) const;
    // False: one quote per contract (today's), and the index's products.
    virtual bool TakesPreviousQuotes() const { return true; }
    void AddExpiration(GammaSqzGroup& group, std::int32_t expiry, bool weekly);
    void RequestValuations(GammaSqzGroup& group);
    void Recentre(GammaSqzGroup& group);
    bool SelectDayAtBar(int bar);
    // Stores a valuation for the group and side it was requested for; the
    // study lock is held. True when gamma or delta changed.
    bool StoreValuation(int groupId, bool previous, const std::string& symbol,
                        const OptionSpreadCalculatedNonsense& result);

    // ---- Display --------------------------------------------------------------
    GammaSqzLayout ComputeLayout(const GammaSqzGroup& group, const CRect& pane,
                                 const CVerticalPriceScale& valueAxis) const;
    // The layout on the pane's plot rectangle; false without a pane or a
    // selected group with rows.
    bool PaneLayout(CDataPane* pane, const CVerticalPriceScale& valueAxis, GammaSqzLayout& layout) const;
    GammaSqzSourceView ViewOfSource(int sourceIndex) const;
    // The "chartLines" text of "Copy Strikes"; empty outside Net mode, for
    // Dual, or without a group with rows.
    std::string BuildCopyText() const;
    // "Copy Strikes": false when there was nothing to copy or the clipboard refused.
    bool CopyStrikesToClipboard();
    bool FormatStrikeTip(const GammaSqzGroup& group, int row, std::string& title, std::string& text);

    // State the tests and the display read.
    GammaSqzGroup* GetSelectedGroup() const { return FindGroup(m_selectedDay); }
    int GetSelectedDay() const { return m_selectedDay; }
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    GammaSqzGroup* GetGroup(int i) const { return m_groups[static_cast<size_t>(i)].get(); }
    bool IsDragging() const { return m_dragging; }
    lockorder::OrderedLock& GetStudyLock() { return m_sink->lock; }

    // The option-list callback (feed thread); user is the group.
    static void OnOptionList(CON_type code, COptionList* list, FeedUserWord user);
    // Quotes only need to stream: the products read them when aggregating.
    static void OnQuote(CSN_type, CSnapshot*, FeedUserWord) {}

protected:
    // What the callbacks reach the study through; outlives the study while
    // a worker still holds it.
    struct Sink
    {
        lockorder::OrderedLock lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                    "a gamma squeeze study"};
        CGammaSqz* study = nullptr;
    };

    CDataSet* DataSet() const;
    void RebuildFont();
    void DrawBars(CDC* dc, const GammaSqzLayout& layout, const CVerticalPriceScale& valueAxis);
    void DrawStrikeLines(CDC* dc, const GammaSqzLayout& layout, const CVerticalPriceScale& valueAxis,
                         const CTimeScalePane* timeAxis);
    void DrawZones(CDC* dc, const GammaSqzLayout& layout, const CVerticalPriceScale& valueAxis, int index,
                   double maximum, COLORREF callsColor, COLORREF putsColor, COLORREF& marker, COLORREF bg);
    virtual void DrawLabels(CDC* dc, const GammaSqzLayout& layout);
    double NetMaximum(const GammaSqzSourceView& view) const;
    double RawMaximum(const GammaSqzSourceView& view) const;
    COLORREF DayColor() const;
    int DayOfBar(int bar) const;
    void QueueRefresh();

    std::shared_ptr<Sink> m_sink;
    std::vector<std::unique_ptr<GammaSqzGroup>> m_groups; // written under the study lock
    int m_nextGroupId = 1;
    FeedSubscriptionSet* m_shareFrom = nullptr; // the old quotes while re-centring
    bool m_skip = false;
    bool m_preSession = false;
    bool m_daily = false;
    bool m_listsPending = false; // under the study lock
    int m_selectedDay = -1;
    bool m_dragging = false;
    int m_dragDay = -1;
    int m_dragBar = -1;
    int m_dragFirst = 0;
    int m_dragLast = 0;
    CFont m_font;
    int m_textHeight = 0;
    int m_tipGroup = 0;
    double m_tipStrike = 0.0;
    bool m_tipShown = false;
};
