#pragma once
// The "Intra Options Volume Sentiment" study for intraday charts: in a pane
// of its own, the volume of one expiration's options at a window of strikes
// around the money, split into buying and selling by the direction of the
// underlying's bar and of its Heikin-Ashi bar and summed over the strikes:
// calls above the zero line, puts below. The sums run from the session start
// and restart at split bars the user sets, drags or has detected; a
// background shading shows which side's buying (or selling) rose faster
// ("rotation"), and an alert can sound once per change of it.
//
// Threads: the option-list and strike bar callbacks run on feed threads;
// they only set the ready flag under the study lock and queue a
// recalculation. Everything else runs on the UI thread; the alert sound is
// played asynchronously and never waited for.

#include "studies/optionsvolume/OptionsVolumeSentiment.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

#include <cstdint>
#include <vector>

// Which side's series rose more over its length at bar a: 1 the calls, -1
// the puts, 0 when equal or when any of the four values is missing.
int RotationDirection(const COperator& calls, const COperator& puts, int a, int callsLength, int putsLength);

// The bars where a run of `runLength` bars of the other side's lead begins,
// from `first` to `last`: the first bar decides the starting side, and each
// run found flips the side looked for.
std::vector<int> DetectSplitBars(const std::vector<double>& calls, const std::vector<double>& puts, int first,
                                 int runLength);

class CIntraOptionsVolumeSentiment : public COptionsVolumeSentiment,
                                     public CIntraOptionsVolumeSentimentProperties
{
public:
    static constexpr int kCommandId = 33781;
    enum Mode : int
    {
        kTotalAndBuy = 0,
        kTotalAndSell,
        kBuyOnly,
        kSellOnly,
        kNetBuy
    };

    // Null feed: the process's feed.
    CIntraOptionsVolumeSentiment(CStudy* source, CChartInfo* chart, int instanceId,
                                 IDataFeed* feed = nullptr);

    void Calculate() override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Intra Options Volume Sentiment"; }
    COLORREF GetColor() const override { return currentColor; }
    bool Load(CFlexiStore& store) override { return LoadStudyRecord(store, this); }
    void Save(CFlexiStore& store) const override { SaveStudyRecord(store, this, true); }
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double value, int bar) override;
    bool OnMouseUp(CDataPane* pane) override;
    bool DrawsBeforeLines() const override { return true; }

    // The legend's buttons on a plot rectangle.
    struct Buttons
    {
        CRect model;      // the header row
        CRect accumulate; // "Accum" / "Raw"
        CRect mode;       // the mode name
        CRect difference; // "Diff" / "Both"
        CRect clear;      // empties the split bars
        CRect detect;     // detects the split bars
    };
    Buttons GetButtons(const CRect& plot, const ITimeScaleMapping* timeAxis) const;

    // Empties the split bars and sets them where a side's lead (by the raw
    // buys, or sells, of the mode) runs "Auto Reset Index Bars:" bars.
    void DetectSplits();

    bool IsDragging() const { return m_splits.Dragging(); }
    int GetDragBar() const { return m_splits.DragBar(); }

protected:
    bool Serves(const CDataSet& set) const override { return set.GetInterval() > 0; }
    int StrikeCount() const override { return strikeCount; }

private:
    bool Split(const CDataSet& set, int last);
    void CheckAlert(int a);
    // The call-side and put-side series of the rotation in this mode; false outside modes 2 and 3.
    bool RotationSeries(const COperator*& calls, const COperator*& puts) const;
    void DrawLegend(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis);
    void DrawSeries(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                    const ITimeScaleMapping* timeAxis);
    void DrawSessionShares(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis);
    void DrawSplitShares(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis);

    int m_lastAlert = 0;
};
