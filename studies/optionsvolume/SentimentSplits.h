#pragma once
// What the options volume sentiments share about their day: the first bar
// of the day the sums start from, the split bars where the sums restart, the
// last bar already split, and the drag of a split along the bars. UI thread
// only.

#include "platform/base/Types.h"
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"

#include <vector>

class CDC;
class CDataSet;
class CStudy;
class ITimeScaleMapping;

// The first bar of the day of bar `last` (day = time / 86400); 0 when no
// earlier bar belongs to another day.
int FirstBarOfDay(const CDataSet& set, int last);

// The underlying's prices a split reads: the set's bar times and the price
// study's Open, Close, HAOpen and HAClose. False when any is missing.
bool GetSplitPriceInputs(const CDataSet* set, const CStudy* priceStudy, SplitPriceInputs& inputs);

// A column one bar spacing wide at x: a square of the colour at the top and
// at the bottom of the plot (moved `inset` inwards) and the part between
// them in the colour blended into the background.
void DrawSplitColumn(CDC* dc, const CRect& plot, int x, int width, COLORREF color, COLORREF background,
                     int inset);

class SentimentSplits
{
public:
    const std::vector<int>& Bars() const { return m_bars; }
    bool Contains(int bar) const;
    // Keeps the bars ascending without duplicates.
    void Add(int bar);
    bool Remove(int bar);
    void Toggle(int bar);
    void Clear() { m_bars.clear(); }
    void Assign(std::vector<int> bars);

    // Follows the last bar's day: on a new day the store's sums start afresh
    // and the splits of earlier days go, since yesterday's running values
    // must not carry into today's.
    void FollowDay(const CDataSet& set, int last, OptionsVolumeSeriesStore& store);
    // The sums are split again from the session start.
    void Restart(OptionsVolumeSeriesStore& store);
    // From the last bar split (or the session start) to `last`.
    OptionsVolumeSplitRange Range(int last, bool accumulate) const;

    void StartDrag(int bar);
    bool Dragging() const { return m_dragging; }
    // -1: the drag sits beyond the last computed bar.
    int DragBar() const { return m_dragBar; }
    // The bar under the mouse: the session start for bars before it, -1 for
    // the last computed bar and beyond. True when the target changed.
    bool DragTo(int bar, int lastComputed);
    // Ends a drag; a target after the session start adds or removes the
    // split there. True when the splits changed.
    bool EndDrag();
    // While dragging: a column over the plot at the target, in `current` at
    // the last computed bar, else in `historic`.
    void DrawDrag(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis, int spacing,
                  int lastComputed, COLORREF current, COLORREF historic) const;

    int sessionStart = 0;
    // The last bar whose volume is split; 0 when nothing is.
    int lastSplitBar = 0;

private:
    std::vector<int> m_bars;
    bool m_dragging = false;
    int m_dragBar = -1;
};
