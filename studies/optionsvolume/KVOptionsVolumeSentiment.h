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

#include "studies/framework/StudyProperties.h"
#include "studies/optionsvolume/OptionsVolumeSentiment.h"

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

class CKVOptionsVolumeSentiment : public COptionsVolumeSentiment, public CKVOptionsVolumeSentimentProperties
{
public:
    static constexpr int kCommandId = 32862;
    static constexpr int kInterval = 5;

    // Null feed: the process's feed.
    CKVOptionsVolumeSentiment(CStudy* source, CChartInfo* chart, int instanceId, IDataFeed* feed = nullptr);

    void Calculate() override;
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

protected:
    bool Serves(const CDataSet& set) const override { return set.GetInterval() == kInterval; }
    int StrikeCount() const override { return strikeCount; }

private:
    void DrawSentiment(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const ITimeScaleMapping* timeAxis);
    void DrawSplitLabel(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis, int start, int last);
};
