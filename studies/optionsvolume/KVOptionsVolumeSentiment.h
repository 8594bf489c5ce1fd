#pragma once
// The "KV Options Volume Sentiment" study, for 5-minute charts: in a pane of
// its own, bar by bar through the current day, the running volume of the
// calls (above the zero line) and of the puts (below) around the money of one
// expiration, the part of it counted as buying, and the day's buying shares.
// Split bars set by the user restart the running sums; each segment between
// them can carry its own buying share. The per-strike work is the series
// store's.
//
// Threads: the option-list and bar callbacks run on feed threads; they only
// set the rebuild flag under the study lock and queue a recalculation.
// Everything else runs on the UI thread.

#include "platform/system/CriticalSection.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"
#include "studies/optionsvolume/SentimentSplits.h"

#include <cstdint>
#include <string>
#include <vector>

class CKVOptionsVolumeSentimentProperties : public CStudyProperties
{
public:
    enum Tag : std::int32_t
    {
        kTagPutsColor = 382,
        kTagCallsColor = 383,
        kTagCurrentColor = 352,
        kTagHistoricColor = 389,
        kTagCallBuyColor = 842,
        kTagPutBuyColor = 844,
        kTagStrikeCount = 375,
        kTagBuyOnly = 438,
        kTagSplitLabels = 440,
    };

    CKVOptionsVolumeSentimentProperties() { CKVOptionsVolumeSentimentProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    COLORREF putsColor;
    COLORREF callsColor;
    COLORREF currentColor;
    COLORREF historicColor;
    COLORREF callBuyColor;
    COLORREF putBuyColor;
    int strikeCount;
    int buyOnly;
    int splitLabels;
};

// "%d%%" of a share: the integer part of share x 100 + 0.5.
std::string SentimentShareText(double part, double total);

class CKVOptionsVolumeSentiment : public CStudy, public CKVOptionsVolumeSentimentProperties
{
public:
    static constexpr int kCommandId = 32862;
    static constexpr int kInterval = 5;
    enum Output : int
    {
        kMA = 0,
        kCallFactor,
        kPutFactor,
        kOutputCount
    };

    // Null feed: the process's feed.
    CKVOptionsVolumeSentiment(CStudy* source, CChartInfo* chart, int instanceId, IDataFeed* feed = nullptr);
    ~CKVOptionsVolumeSentiment() override;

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
    void GetTitle(std::string& title) const override { title = "KV Options Volume Sentiment"; }
    COLORREF GetColor() const override { return currentColor; }
    bool Load(CFlexiStore& store) override { return LoadStudyRecord(store, this); }
    void Save(CFlexiStore& store) const override { SaveStudyRecord(store, this, true); }
    void Reset() override;
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double value, int bar) override;
    bool OnMouseUp(CDataPane* pane) override;
    bool IsOnePerChart() const override { return true; }
    int GetMaxInstances() const override { return 1; }
    bool DrawsBeforeLines() const override { return true; }

    // The display switch and the reset button on a plot rectangle.
    struct Buttons
    {
        CRect display;
        CRect reset;
    };
    Buttons GetButtons(const CRect& plot, const ITimeScaleMapping* timeAxis) const;

    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);
    static void OnBarsEvent(CBN_type code, CDataSet* set, FeedUserWord user);

    const OptionsVolumeSeriesStore& GetStore() const { return m_store; }
    const std::vector<int>& GetSplits() const { return m_splits.Bars(); }
    int GetLastStoreBar() const { return m_splits.lastSplitBar; }
    int GetFirstBarOfDay() const { return m_splits.sessionStart; }
    std::int32_t GetSelectedExpiration() const { return m_selectedExpiration; }
    bool IsPending();

private:
    void RestartDay();
    void QueueRecalc();
    OptionsVolumeCallbacks Callbacks() const;
    OptionsVolumeSeriesStore::WindowRequest MakeRequest(double price) const;
    IDataFeed* Feed() const;
    CDataSet* DataSet() const;
    const COperator* SourceOutput(int index) const;
    void DrawSentiment(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const ITimeScaleMapping* timeAxis);
    void DrawSplitLabel(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis, int start, int last);

    IDataFeed* m_feed;
    OptionsVolumeSeriesStore m_store;
    CCriticalSection m_lock;
    bool m_pending = false; // under m_lock
    bool m_skipRebind = false;
    bool m_beforeOpening = false;
    std::int32_t m_selectedExpiration = -1;
    int m_last = 0;
    SentimentSplits m_splits;
};
