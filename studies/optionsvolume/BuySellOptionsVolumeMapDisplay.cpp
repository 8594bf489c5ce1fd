/*
 * Draws call and put volume as mirrored histograms, calls above zero and puts below, and handles
 * the buttons beside them. LayoutPanel is the one source of button rectangles, so painting and hit
 * testing agree as long as both go through it. A press on a strike button sets m_selectedStrike
 * and m_selectedRecord, which the value range, background and histograms read on the next repaint;
 * releasing the mouse clears both. While m_last is 0, painting, clicks and the data window do
 * nothing.
 */
#include "studies/optionsvolume/BuySellOptionsVolumeMap.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/paint/Dc.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/SeriesOperators.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <string>

namespace buysellmapdisplay
{
// Left and top edges count as inside, right and bottom do not, so where two stacked strike buttons
// share an edge the lower one takes the click.
bool Inside(const CRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void PaintButton(CDC* dc, const CRect& rect, bool pressed, const std::string& text)
{
    // Without a visual manager the button is not painted, though its rectangle still reacts to
    // clicks.
    if (CMXVisualManager* manager = GetMXVisualManager())
        manager->DrawButtonFace(dc, rect, pressed ? 3 : 0, text.c_str());
}
} // namespace buysellmapdisplay

using namespace buysellmapdisplay;

// Places the buttons two bars to the right of m_last, so they move with the time axis. Without a
// chart or an axis the layout keeps its defaults.
CBuySellOptionsVolumeMap::PanelLayout
CBuySellOptionsVolumeMap::LayoutPanel(const CRect& plot, const ITimeScaleMapping* timeAxis) const
{
    PanelLayout layout;
    if (chart == nullptr || timeAxis == nullptr)
        return layout;
    // The floors of 1 keep the rectangles from collapsing when a metric is 0. A row is one and a
    // half text heights: a height of 13 gives 13 + 6 = 19.
    const int h = std::max(chart->textHeight, 1);
    const int r = h + h / 2;
    const int w = std::max(chart->scaleLabelWidth, 1);
    const int s = std::max(chart->spaceWidth, 1);
    layout.x0 = timeAxis->IndexToX(m_last + 2);
    const int middle = (plot.top + plot.bottom) / 2;
    layout.buySell = CRect(layout.x0, middle - r / 2, layout.x0 + w, middle - r / 2 + r);
    layout.accRaw = CRect(layout.x0, plot.bottom - r, layout.x0 + w, plot.bottom);
    if (!m_set.days.empty())
    {
        const BuySellDayRange& recent = m_set.days.front();
        const int count = recent.endRecord - recent.firstRecord;
        const int x = layout.x0 + w + 2 * s;
        // Centres the column: 5 rows of 19 in a plot 295 high start (295 - 95) / 2 = 100 below its
        // top. More rows than fit give a negative offset and run past both ends.
        int y = plot.top + (plot.Height() - count * r) / 2;
        // The last record gets the top button: with records 10 to 14, button 0 is record 14 and
        // button 4 is record 10. DrawSidePanel and OnMouseDown both undo this reversal and must
        // change with the loop.
        for (int k = recent.endRecord - 1; k >= recent.firstRecord; --k, y += r)
            layout.strikeButtons.emplace_back(x, y, x + w, y + r);
        layout.firstRecord = recent.firstRecord;
    }
    return layout;
}

// Keeps the range symmetric about zero, since calls and puts share one scale. A held strike
// supplies its own largest value, so a small strike still fills the pane; an index outside the
// records falls back to the whole set.
void CBuySellOptionsVolumeMap::GetValueRange(int, int)
{
    double extent = m_set.largestTotal;
    if (m_selectedRecord >= 0 && m_selectedRecord < static_cast<int>(m_set.records.size()))
        extent = m_set.records[static_cast<size_t>(m_selectedRecord)]->largest;
    rangeHigh = extent;
    rangeLow = -extent;
}

void CBuySellOptionsVolumeMap::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale&,
                                              const CTimeScalePane* timeAxis)
{
    if (m_last == 0 || chart == nullptr || timeAxis == nullptr)
        return;
    const COLORREF background = ChartBackground();
    if (m_selectedStrike != NO_VALUE)
    {
        const COLORREF tint = BlendColor(background, strikeBackgroundColor, 63);
        FillGradientRect3(dc, plot, tint, background, tint, false);
    }
    const int firstVisible = timeAxis->GetFirstVisibleIndex();
    const int lastVisible = timeAxis->GetLastVisibleIndex();
    const int savedAlign = dc->SetTextAlign(TA_CENTER | TA_TOP);
    const int savedMode = dc->SetBkMode(TRANSPARENT);
    // Starts at 1 because the strikes of the first day already appear as buttons in the side
    // panel.
    for (size_t d = 1; d < m_set.days.size(); ++d)
    {
        const BuySellDayRange& range = m_set.days[d];
        // The comparisons are strict, so a day on bars 10 to 20 is skipped when the view starts at
        // bar 20.
        if (range.lowestStrike == NO_VALUE || !(range.firstBar < lastVisible && firstVisible < range.lastBar))
            continue;
        const std::string text =
            NumberToText(range.lowestStrike, 2) + " - " + NumberToText(range.highestStrike, 2);
        const int x = (timeAxis->IndexToX(range.firstBar) + timeAxis->IndexToX(range.lastBar)) / 2;
        dc->TextOut(x, 0, text);
    }
    dc->SetBkMode(savedMode);
    dc->SetTextAlign(savedAlign);
}

void CBuySellOptionsVolumeMap::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                    const CTimeScalePane* timeAxis)
{
    if (m_last == 0 || timeAxis == nullptr)
        return;
    // The panel goes first, so bars and lines that reach it are painted over it.
    DrawSidePanel(dc, plot, timeAxis);
    const COperator* callTotal = outputs[kCall].get();
    const COperator* putTotal = outputs[kPut].get();
    const COperator* callBuy = outputs[kCallBuy].get();
    const COperator* callSell = outputs[kCallSell].get();
    const COperator* putBuy = outputs[kPutBuy].get();
    const COperator* putSell = outputs[kPutSell].get();
    // A held strike replaces all six series together. The bounds test is the one in GetValueRange,
    // so scale and series come from the same record.
    if (m_selectedRecord >= 0 && m_selectedRecord < static_cast<int>(m_set.records.size()))
    {
        BuySellStrikeSeries& record = *m_set.records[static_cast<size_t>(m_selectedRecord)];
        using R = BuySellStrikeSeries;
        callTotal = &record.Get(R::kCallVol);
        putTotal = &record.Get(R::kPutVol);
        callBuy = &record.Get(R::kCallBuy);
        callSell = &record.Get(R::kCallSell);
        putBuy = &record.Get(R::kPutBuy);
        putSell = &record.Get(R::kPutSell);
    }
    const bool sell = sellSide != 0;
    // These wrap the series chosen above, so they must be built after the selection.
    const CInvertOperator putsDown(*putTotal, 0.0);
    const CInvertOperator putBuyDown(*putBuy, 0.0);
    const CInvertOperator putSellDown(*putSell, 0.0);
    // The total is painted first and the chosen side over it; the other order would hide the side.
    // With 100 calls, 60 bought and 40 sold, the buy bar covers 60 of the 100 and the line runs at
    // 40.
    DrawHistogram(dc, plot, valueAxis, timeAxis, *callTotal, callsColor, true);
    DrawHistogram(dc, plot, valueAxis, timeAxis, sell ? *callSell : *callBuy,
                  sell ? callSellColor : callBuyColor, true);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, sell ? *callBuy : *callSell, oppositeCallLine);
    DrawHistogram(dc, plot, valueAxis, timeAxis, putsDown, putsColor, true);
    DrawHistogram(dc, plot, valueAxis, timeAxis,
                  sell ? static_cast<const COperator&>(putSellDown) : putBuyDown,
                  sell ? putSellColor : putBuyColor, true);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis,
                   sell ? static_cast<const COperator&>(putBuyDown) : putSellDown, oppositePutLine);
}

void CBuySellOptionsVolumeMap::DrawSidePanel(CDC* dc, const CRect& plot, const ITimeScaleMapping* timeAxis)
{
    const PanelLayout layout = LayoutPanel(plot, timeAxis);
    // Saving the whole state keeps the panel's text settings out of the histogram drawing that
    // follows.
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    if (m_set.expiration > 0)
        dc->TextOut(layout.x0, 0, FormatDate(m_set.expiration, false).c_str());
    PaintButton(dc, layout.buySell, false, BuySellCaption(sellSide));
    PaintButton(dc, layout.accRaw, false, accumulate ? "Acc" : "Raw");
    for (size_t k = 0; k < layout.strikeButtons.size(); ++k)
    {
        const int record = layout.firstRecord + static_cast<int>(layout.strikeButtons.size() - 1 - k);
        std::string text;
        FormatPrice(text, m_set.records[static_cast<size_t>(record)]->strike, 2);
        PaintButton(dc, layout.strikeButtons[k], record == m_selectedRecord && m_selectedStrike != NO_VALUE,
                    text);
    }
    dc->RestoreDC(saved);
}

// Returns true just for a strike button, whose press lasts until OnMouseUp. The two toggles act at
// once and return false.
bool CBuySellOptionsVolumeMap::OnMouseDown(CDataPane* pane, const CVerticalPriceScale&,
                                           const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    if (m_last <= 0 || chart == nullptr || timeAxis == nullptr)
        return false;
    CRect plot;
    if (pane != nullptr)
        pane->GetPlotRect(plot);
    const PanelLayout layout = LayoutPanel(plot, timeAxis);
    if (Inside(layout.buySell, x, y))
    {
        // Draw already has both sides at hand, so a repaint is enough here.
        sellSide = sellSide ? 0 : 1;
        QueueRepaint();
        return false;
    }
    if (Inside(layout.accRaw, x, y))
    {
        // Accumulation changes the data itself, so the set is dropped and recalculated. The zero
        // keeps Draw and further clicks away from the emptied set.
        m_last = 0;
        accumulate = accumulate ? 0 : 1;
        m_set.Reset();
        QueueRecalc();
        return false;
    }
    for (size_t k = 0; k < layout.strikeButtons.size(); ++k)
    {
        if (!Inside(layout.strikeButtons[k], x, y))
            continue;
        m_selectedRecord = layout.firstRecord + static_cast<int>(layout.strikeButtons.size() - 1 - k);
        m_selectedStrike = m_set.records[static_cast<size_t>(m_selectedRecord)]->strike;
        QueueRepaint();
        return true;
    }
    return false;
}

// Strike and record are cleared together, since the tint depends on the strike and the series on
// the record. A release with nothing held asks for no repaint.
bool CBuySellOptionsVolumeMap::OnMouseUp(CDataPane*)
{
    if (m_selectedStrike == NO_VALUE)
        return false;
    m_selectedStrike = NO_VALUE;
    m_selectedRecord = -1;
    QueueRepaint();
    return true;
}

// Reads the whole-set outputs, so the rows do not follow a held strike. The table is built on each
// call and so picks up the current colours.
void CBuySellOptionsVolumeMap::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (m_last < 1)
        return;
    struct Row
    {
        const char* name;
        Output output;
        int format;
        COLORREF color;
    };
    const Row table[] = {
        {"Calls", kCall, 4000, callsColor},
        {"Puts", kPut, 4000, putsColor},
        {"Call Buy", kCallBuy, 4000, callBuyColor},
        {"Call Buy Pct", kCallBuyPct, 102, callBuyColor},
        {"Call Sell", kCallSell, 4000, callSellColor},
        {"Call Sell Pct", kCallSellPct, 102, callSellColor},
        {"Put Buy", kPutBuy, 4000, putBuyColor},
        {"Put Buy Pct", kPutBuyPct, 102, putBuyColor},
        {"Put Sell", kPutSell, 4000, putSellColor},
        {"Put Sell Pct", kPutSellPct, 102, putSellColor},
    };
    for (const Row& row : table)
        rows.AddRow(row.name, static_cast<int>(row.color), outputs[row.output]->value(bar), row.format);
}
