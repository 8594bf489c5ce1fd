/*
 * Draws the call and put volume of one expiration as mirrored histograms around zero, with buying
 * shares as percentages. Calculate follows the session, has m_store split the volume into its
 * series and moves m_splits.lastSplitBar; drawing, value range and data window check that mark
 * first and show no volume while it is 0. Mouse handlers that change the split bars call Restart
 * afterwards, while the display switch flips buyOnly and queues a recalculation. GetButtons gives
 * drawing and hit testing the same rectangles.
 */
#include "studies/optionsvolume/KVOptionsVolumeSentiment.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "platform/paint/Dc.h"
#include "studies/framework/Bars.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/optionsvolume/DlgPropKVOptionsVolumeSentiment.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kvsentiment
{
constexpr double kKvsBasisFactor = 0.55;

// A NaN compares unequal to everything and would pass the NO_VALUE test, so isfinite is needed to
// reject it along with the infinities.
bool KvsPresent(double v)
{
    return v != NO_VALUE && std::isfinite(v);
}

// The right and bottom edges count as outside: with left 10 and right 23, x = 10 hits and x = 23
// misses.
bool KvsInside(const CRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The display switch's texts by the buy-only flag, and the reset button's.
const char* const kKvsTexts[] = {"Vol+Buy", "Buy Only", "Reset Splits"};
} // namespace kvsentiment

using kvsentiment::KvsPresent;

// The cast drops the fraction after 0.5 is added, so 1 of 3 gives 33.83 and "33%", and 2 of 3
// gives 67.17 and "67%". The total must not be 0; the callers test for that first.
std::string SentimentShareText(double part, double total)
{
    const int share = static_cast<int>(part / total * 100.0 + 0.5);
    return std::to_string(share) + "%";
}

// ---- Properties -------------------------------------------------------------------

void CKVOptionsVolumeSentimentProperties::SetDefaults()
{
    putsColor = RGB(204, 51, 51);
    callsColor = RGB(51, 102, 204);
    currentColor = RGB(102, 153, 255);
    historicColor = RGB(204, 127, 51);
    callBuyColor = RGB(51, 204, 51);
    putBuyColor = RGB(127, 51, 204);
    strikeCount = 5;
    buyOnly = 1;
    splitLabels = 1;
}

// Colours go out as signed 32-bit integers and LoadField casts them back. A tag written here needs
// its case there, or the saved value is ignored at load.
void CKVOptionsVolumeSentimentProperties::SaveFields(CFlexiStore& store) const
{
    const auto c = [&](std::int32_t tag, COLORREF v) { store.WriteInt(tag, static_cast<std::int32_t>(v)); };
    store.WriteInt(kTagStrikeCount, strikeCount);
    c(kTagPutsColor, putsColor);
    c(kTagCallsColor, callsColor);
    c(kTagCurrentColor, currentColor);
    c(kTagHistoricColor, historicColor);
    c(kTagCallBuyColor, callBuyColor);
    c(kTagPutBuyColor, putBuyColor);
    store.WriteInt(kTagBuyOnly, buyOnly);
    store.WriteInt(kTagSplitLabels, splitLabels);
}

void CKVOptionsVolumeSentimentProperties::LoadField(const FlexiRecord& record)
{
    // A record of another kind, like one with an unknown tag, leaves the fields as they were, so a
    // value absent from the store keeps what it held before loading.
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t n = record.GetInt();
    const auto color = static_cast<COLORREF>(n);
    switch (record.tag)
    {
    case kTagPutsColor:
        putsColor = color;
        break;
    case kTagCallsColor:
        callsColor = color;
        break;
    case kTagCurrentColor:
        currentColor = color;
        break;
    case kTagHistoricColor:
        historicColor = color;
        break;
    case kTagCallBuyColor:
        callBuyColor = color;
        break;
    case kTagPutBuyColor:
        putBuyColor = color;
        break;
    case kTagStrikeCount:
        // At least one strike is kept: a stored 0 or -4 becomes 1.
        strikeCount = std::max(n, 1);
        break;
    case kTagBuyOnly:
        buyOnly = n != 0 ? 1 : 0;
        break;
    case kTagSplitLabels:
        splitLabels = n != 0 ? 1 : 0;
        break;
    default:
        break;
    }
}

// ---- The study ------------------------------------------------------------------

CKVOptionsVolumeSentiment::CKVOptionsVolumeSentiment(CStudy* source, CChartInfo* chartInfo, int id,
                                                     IDataFeed* feed)
    : COptionsVolumeSentiment(source, chartInfo, id, feed, kCommandId)
{
}

void CKVOptionsVolumeSentiment::Calculate()
{
    CDataSet* set = PrepareCalculation();
    if (set == nullptr)
        return;
    const int last = LockedBarCount(set) - 1;
    if (!m_beforeSession)
    {
        FollowSession(*set, last, true);
        SplitPriceInputs prices;
        // The price inputs have to be filled before the split can use them, and a failure of
        // either step skips the assignment, so lastSplitBar advances only after a completed split.
        if (GetPriceInputs(*set, prices) &&
            m_store.SplitAllVolume(prices, SplitRange(last, true), kvsentiment::kKvsBasisFactor))
            m_splits.lastSplitBar = last;
    }
    // Runs before the session as well, when no volume has been split.
    FinishCalculation(last);
}

void CKVOptionsVolumeSentiment::GetValueRange(int, int)
{
    if (m_splits.lastSplitBar <= 0)
        return;
    // The range is symmetric so that the zero line stays in the middle: a largest value of 1200
    // gives -1200 to 1200. With buyOnly set the total volumes are not drawn, so the smaller buying
    // maximum can fill the pane.
    const double m = buyOnly != 0 ? m_store.maxBuy : m_store.maxVolume;
    rangeHigh = m;
    rangeLow = -m;
}

void CKVOptionsVolumeSentiment::FillDataWindow(int bar, DataWindowRows& rows)
{
    // Both volumes are listed with the sign they have in the store; the puts are turned negative
    // only for drawing, in DrawSentiment.
    if (m_splits.lastSplitBar < 1)
        return;
    rows.AddRow("Call Sentiment", static_cast<int>(callBuyColor),
                m_store.Get(OptionsVolumeSeriesStore::kCallBuyVol).value(bar), 4000);
    rows.AddRow("Put Sentiment", static_cast<int>(putBuyColor),
                m_store.Get(OptionsVolumeSeriesStore::kPutBuyVol).value(bar), 4000);
}

void CKVOptionsVolumeSentiment::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CKVOptionsVolumeSentimentProperties*>(&block);
    if (edited == nullptr)
        return;
    // ApplyWindowChoice runs while this study still holds its old properties. The block copy below
    // then overwrites strikeCount with the edited number, so the returned count has to be put back
    // last.
    const int count = ApplyWindowChoice(block, edited->strikeCount);
    static_cast<CKVOptionsVolumeSentimentProperties&>(*this) = *edited;
    strikeCount = count;
}

int CKVOptionsVolumeSentiment::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    // Stays alive until the editor returns, because the result of LoadedExpirations is passed into
    // that call.
    std::vector<OptionExpirationText> expirations;
    return EditOptionsVolumeProperties<CDlgPropKVOptionsVolumeSentiment, CKVOptionsVolumeSentimentProperties>(
        *this, *this, parent, choices, isNew, LoadedExpirations(expirations), m_selectedExpiration);
}

// ---- Drawing ----------------------------------------------------------------------

CKVOptionsVolumeSentiment::Buttons
CKVOptionsVolumeSentiment::GetButtons(const CRect& plot, const ITimeScaleMapping* timeAxis) const
{
    Buttons buttons;
    if (chart == nullptr || timeAxis == nullptr)
        return buttons;
    // Both buttons are squares of one text height, one bar to the right of the last bar. In a plot
    // from 0 to 200 with a text height of 13, the display switch spans 94 to 107 and the reset
    // button 187 to 200. Without a chart or time axis both rectangles stay as constructed.
    const int h = std::max(chart->textHeight, 1);
    const int x1 = timeAxis->IndexToX(m_last + 1);
    const int m = (plot.top + plot.bottom) / 2;
    buttons.display = CRect(x1, m - h / 2, x1 + h, m - h / 2 + h);
    buttons.reset = CRect(x1, plot.bottom - h, x1 + h, plot.bottom);
    return buttons;
}

void CKVOptionsVolumeSentiment::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale&,
                                               const CTimeScalePane* timeAxis)
{
    if (m_splits.lastSplitBar == 0 || m_beforeSession || chart == nullptr || timeAxis == nullptr)
        return;
    const COLORREF background = ChartBackground();
    const int w = std::max(chart->barSpacing, 1);
    DrawSplitColumn(dc, plot, timeAxis->IndexToX(m_last), w, currentColor, background, 0);
    // The split columns leave one text height free when the segment labels are on, since
    // DrawSplitLabel writes at the top and bottom edges of the plot. The column of the last bar
    // takes no inset.
    const int inset = splitLabels != 0 ? chart->textHeight : 0;
    for (int bar : m_splits.Bars())
        DrawSplitColumn(dc, plot, timeAxis->IndexToX(bar), w, historicColor, background, inset);
}

void CKVOptionsVolumeSentiment::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                     const CTimeScalePane* timeAxis)
{
    if (chart == nullptr || timeAxis == nullptr)
        return;
    // Text colour, alignment and background mode are changed freely below; the matching RestoreDC
    // gives the caller its settings back.
    const int saved = dc->SaveDC();
    if (m_splits.lastSplitBar != 0)
    {
        m_splits.DrawDrag(dc, plot, timeAxis, chart->barSpacing, m_last, currentColor, historicColor);
        DrawSentiment(dc, plot, valueAxis, timeAxis);
    }
    else if (const CDataSet* set = DataSet(); set != nullptr && set->GetInterval() != kInterval)
    {
        // Reached only when nothing has been split and the chart has another interval. A 5-minute
        // chart that is still waiting for data shows no message.
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(chart->GetColors().text);
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        dc->TextOut(plot.right, plot.top, "This Study only works on 5 Minute Charts.");
    }
    dc->RestoreDC(saved);
}

void CKVOptionsVolumeSentiment::DrawSentiment(CDC* dc, const CRect& plot,
                                              const CVerticalPriceScale& valueAxis,
                                              const ITimeScaleMapping* timeAxis)
{
    const int h = std::max(chart->textHeight, 1);
    const int s = std::max(chart->spaceWidth, 1);
    const int x1 = timeAxis->IndexToX(m_last + 1);
    const int y0 = valueAxis.ValueToY(valueScale, 0.0);
    const COLORREF savedColor = dc->GetTextColor();
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SetTextColor(currentColor);
    dc->TextOut(x1, 0, FormatDate(m_store.expiration, false));

    const Buttons buttons = GetButtons(plot, timeAxis);
    CMXVisualManager* manager = GetMXVisualManager();
    if (manager != nullptr)
        manager->DrawAlignedText(dc, buttons.display, 0, 99);
    dc->TextOut(buttons.display.right + s, buttons.display.top, kvsentiment::kKvsTexts[buyOnly != 0 ? 1 : 0]);
    // The reset button appears only while there are splits, the same condition under which
    // OnMouseDown reacts to it.
    if (!m_splits.Bars().empty())
    {
        if (manager != nullptr)
            manager->DrawAlignedText(dc, buttons.reset, 0, 110);
        dc->TextOut(buttons.reset.right + s, buttons.reset.top, kvsentiment::kKvsTexts[2]);
    }

    using O = OptionsVolumeSeriesStore;
    // The totals are drawn before the buying volumes, so the buying part lies on top of its total.
    // In the buy-only display they are left out.
    if (buyOnly == 0)
    {
        const CInvertOperator putsDown(m_store.Get(O::kPutVol), 0.0);
        DrawHistogram(dc, plot, valueAxis, timeAxis, m_store.Get(O::kCallVol), callsColor, false);
        DrawHistogram(dc, plot, valueAxis, timeAxis, putsDown, putsColor, false);
    }
    // Inverting around 0.0 makes the puts hang below the zero line: a stored 300 is drawn at -300.
    // The store keeps its positive values.
    const CInvertOperator putBuyDown(m_store.Get(O::kPutBuyVol), 0.0);
    DrawHistogram(dc, plot, valueAxis, timeAxis, m_store.Get(O::kCallBuyVol), callBuyColor, false);
    DrawHistogram(dc, plot, valueAxis, timeAxis, putBuyDown, putBuyColor, false);

    // The day's buying shares from the first bar of the day, whatever the splits.
    if (m_store.totalCallVol != 0.0)
    {
        // Bottom alignment at y0 - h lets the call share grow upwards from one text height above
        // the zero line; the put share mirrors it below with top alignment.
        dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
        dc->SetTextColor(callBuyColor);
        dc->TextOut(x1, y0 - h, "B-" + SentimentShareText(m_store.totalCallBuy, m_store.totalCallVol));
    }
    if (m_store.totalPutVol != 0.0)
    {
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        dc->SetTextColor(putBuyColor);
        dc->TextOut(x1, y0 + h, "B-" + SentimentShareText(m_store.totalPutBuy, m_store.totalPutVol));
    }
    if (splitLabels != 0 && !m_splits.Bars().empty())
    {
        // Each segment ends one bar before the next split. With a session start of 100, splits at
        // 110 and 125 and a last bar of 140, the labels cover 100 to 109, 110 to 124 and 125 to
        // 140. This relies on the split bars being in ascending order.
        int start = m_splits.sessionStart;
        for (int split : m_splits.Bars())
        {
            // A split on the segment's own first bar would leave an empty segment, so it gets no
            // label.
            if (split - 1 >= start)
                DrawSplitLabel(dc, plot, timeAxis, start, split - 1);
            start = split;
        }
        DrawSplitLabel(dc, plot, timeAxis, start, m_last);
    }
    dc->SetTextColor(savedColor);
}

// The volumes are running sums that start again at each split, so their values on the segment's
// last bar cover the whole segment. The text itself is placed at the segment's first bar.
void CKVOptionsVolumeSentiment::DrawSplitLabel(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis,
                                               int start, int last)
{
    using O = OptionsVolumeSeriesStore;
    const int x = timeAxis->IndexToX(start);
    const auto label = [&](O::Series total, O::Series part, UINT align, int y, COLORREF color)
    {
        const double t = m_store.Get(total).value(last);
        const double p = m_store.Get(part).value(last);
        // A missing value or a zero total has no share; the zero test also keeps the division in
        // SentimentShareText valid.
        if (!KvsPresent(t) || !KvsPresent(p) || t == 0.0)
            return;
        dc->SetTextAlign(TA_LEFT | align);
        dc->SetTextColor(color);
        dc->TextOut(x, y, SentimentShareText(p, t));
    };
    label(O::kCallVol, O::kCallBuyVol, TA_TOP, plot.top, callBuyColor);
    label(O::kPutVol, O::kPutBuyVol, TA_BOTTOM, plot.bottom, putBuyColor);
}

// ---- Mouse ----------------------------------------------------------------------

bool CKVOptionsVolumeSentiment::OnMouseDown(CDataPane* pane, const CVerticalPriceScale&,
                                            const CTimeScalePane* timeAxis, UINT keys, int x, int y)
{
    // The tests below run in a fixed order: last bar, existing split, buttons, then a new split.
    // The first match decides, so a click on a split bar never reaches the buttons.
    if (m_last < 1 || m_beforeSession || timeAxis == nullptr)
        return false;
    const int b = timeAxis->XToIndex(x);
    if (b == m_last)
    {
        m_splits.StartDrag(m_last);
        return true;
    }
    if (m_splits.Remove(b))
    {
        // A plain click lifts the split and starts dragging it from the same bar; with Ctrl held
        // the split is just removed. The drag starts before Restart in either case where there is
        // one.
        if ((keys & MK_CONTROL) == 0)
            m_splits.StartDrag(b);
        Restart();
        return true;
    }
    CRect plot;
    if (pane != nullptr)
        pane->GetPlotRect(plot);
    const Buttons buttons = GetButtons(plot, timeAxis);
    if (kvsentiment::KvsInside(buttons.display, x, y))
    {
        // The switch changes the display only: the splits stay and the sums are not restarted, so
        // a queued recalculation is enough.
        buyOnly = buyOnly != 0 ? 0 : 1;
        QueueRecalc();
        return false;
    }
    if (!m_splits.Bars().empty() && kvsentiment::KvsInside(buttons.reset, x, y))
    {
        m_splits.Clear();
        Restart();
        return false;
    }
    // Both ends are excluded, because a split there would not separate two segments: with a
    // session start of 100 and a last bar of 140, bars 101 to 139 qualify.
    if ((keys & MK_CONTROL) != 0 && m_splits.sessionStart < b && b < m_last)
    {
        m_splits.Add(b);
        Restart();
        return true;
    }
    return false;
}

bool CKVOptionsVolumeSentiment::OnMouseDrag(double, int bar)
{
    // A negative bar is turned away before it reaches the drag state; DragTo gets the last bar
    // along with the new position.
    return bar >= 0 && m_splits.DragTo(bar, m_last);
}

bool CKVOptionsVolumeSentiment::OnMouseUp(CDataPane*)
{
    // Sums are restarted only when EndDrag reports a change to act on, so other mouse releases
    // cost nothing.
    if (!m_splits.EndDrag())
        return false;
    Restart();
    return true;
}
