/*
 * Tracks which bars restart a sentiment's sums and where the next split of volume begins.
 * FollowDay moves sessionStart to the current day, and Range then starts from the later of
 * sessionStart and lastSplitBar, so FollowDay belongs before Range. A drag runs through StartDrag,
 * DragTo and EndDrag, which may toggle a split. Changing the splits leaves the stored sums as they
 * are; Restart clears them.
 */
#include "studies/optionsvolume/SentimentSplits.h"

#include "chart/tools/LineStudyTimeAxis.h"
#include "core/data/DataSet.h"
#include "platform/paint/Dc.h"
#include "studies/framework/Bars.h"
#include "studies/framework/Study.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

namespace sentimentsplits
{
constexpr int kSplitDaySeconds = 86400;

int SplitDayOf(const CDataSet& set, int bar)
{
    const std::int32_t t = set.GetTime(bar);
    // Negative times share day -1; plain division would truncate -5 to day 0.
    return t < 0 ? -1 : t / kSplitDaySeconds;
}
} // namespace sentimentsplits

int FirstBarOfDay(const CDataSet& set, int last)
{
    // Held over the whole walk, so the times compared belong to one state of the set.
    DataSetLock lock(&set);
    const int day = sentimentsplits::SplitDayOf(set, last);
    int first = last;
    while (first > 0 && sentimentsplits::SplitDayOf(set, first - 1) == day)
        --first;
    return std::max(first, 0);
}

bool GetSplitPriceInputs(const CDataSet* set, const CStudy* priceStudy, SplitPriceInputs& inputs)
{
    if (set == nullptr || priceStudy == nullptr)
        return false;
    inputs = {set, priceStudy->GetStudyOutput(CBars::kOpen), priceStudy->GetStudyOutput(CBars::kClose),
              priceStudy->GetStudyOutput(CBars::kHAOpen), priceStudy->GetStudyOutput(CBars::kHAClose)};
    // `inputs` is already overwritten here even when the result is false, so callers must test the
    // result first.
    return inputs.open != nullptr && inputs.close != nullptr && inputs.haOpen != nullptr &&
           inputs.haClose != nullptr;
}

void DrawSplitColumn(CDC* dc, const CRect& plot, int x, int width, COLORREF color, COLORREF background,
                     int inset)
{
    const int left = x - width / 2;
    const int top = plot.top + inset;
    const int bottom = plot.bottom - inset;
    dc->FillSolidRect(left, top, width, width, color);
    dc->FillSolidRect(left, bottom - width, width, width, color);
    // On a short plot the squares meet or overlap: height 20 and width 12 give -4, held to 0.
    dc->FillSolidRect(left, top + width, width, std::max(bottom - top - 2 * width, 0),
                      BlendColor(background, color, 63));
}

bool SentimentSplits::Contains(int bar) const
{
    return std::binary_search(m_bars.begin(), m_bars.end(), bar);
}

void SentimentSplits::Add(int bar)
{
    // The first bar not below the new one; inserting there keeps the order that the binary
    // searches rely on.
    const auto at = std::lower_bound(m_bars.begin(), m_bars.end(), bar);
    if (at == m_bars.end() || *at != bar)
        m_bars.insert(at, bar);
}

bool SentimentSplits::Remove(int bar)
{
    const auto at = std::lower_bound(m_bars.begin(), m_bars.end(), bar);
    if (at == m_bars.end() || *at != bar)
        return false;
    m_bars.erase(at);
    return true;
}

void SentimentSplits::Toggle(int bar)
{
    if (!Remove(bar))
        Add(bar);
}

void SentimentSplits::Assign(std::vector<int> bars)
{
    // Sorted first because unique drops only adjacent repeats: 7, 3, 7 becomes 3, 7.
    std::sort(bars.begin(), bars.end());
    bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
    m_bars = std::move(bars);
}

void SentimentSplits::FollowDay(const CDataSet& set, int last, OptionsVolumeSeriesStore& store)
{
    const int first = FirstBarOfDay(set, last);
    // True only if bars were split and all lie before the new day. With sessionStart 100,
    // lastSplitBar 180 and first 181, the store is cleared and splits below 181 go.
    if (first > sessionStart && lastSplitBar > 0 && lastSplitBar < first)
    {
        Restart(store);
        std::erase_if(m_bars, [first](int bar) { return bar < first; });
    }
    sessionStart = first;
}

void SentimentSplits::Restart(OptionsVolumeSeriesStore& store)
{
    store.ClearValues();
    // Reset together with the store; otherwise Range would skip the cleared bars before the old
    // position.
    lastSplitBar = 0;
}

OptionsVolumeSplitRange SentimentSplits::Range(int last, bool accumulate) const
{
    // The range points at m_bars instead of copying it, so it must not outlive this object.
    return {std::max(lastSplitBar, sessionStart), last, &m_bars, accumulate};
}

void SentimentSplits::StartDrag(int bar)
{
    m_dragging = true;
    m_dragBar = bar;
}

bool SentimentSplits::DragTo(int bar, int lastComputed)
{
    if (!m_dragging)
        return false;
    // With sessionStart 100 and lastComputed 150, bar 90 gives 100, 120 stays 120 and 150 gives
    // -1.
    const int target = bar < sessionStart ? sessionStart : bar < lastComputed ? bar : -1;
    if (target == m_dragBar)
        return false;
    m_dragBar = target;
    return true;
}

bool SentimentSplits::EndDrag()
{
    if (!m_dragging)
        return false;
    m_dragging = false;
    const int bar = m_dragBar;
    m_dragBar = -1;
    // The sums begin at the session start anyway, so a split there would change nothing.
    if (bar == -1 || bar <= sessionStart)
        return false;
    Toggle(bar);
    return true;
}

void SentimentSplits::DrawDrag(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis, int spacing,
                               int lastComputed, COLORREF current, COLORREF historic) const
{
    if (!m_dragging || timeAxis == nullptr)
        return;
    const int w = std::max(spacing, 1);
    // A target of -1 has no bar of its own and is shown at the last computed one.
    const int bar = m_dragBar == -1 ? lastComputed : m_dragBar;
    dc->FillSolidRect(timeAxis->IndexToX(bar) - w / 2, plot.top, w, plot.Height(),
                      m_dragBar == -1 ? current : historic);
}
