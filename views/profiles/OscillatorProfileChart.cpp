/*
 * Builds a small two-pane chart, bars above and an oscillator below, and derives a signal colour
 * from the oscillator's last crossover. The chart pane creates the study, hands its ownership to
 * the second pane and keeps a plain pointer for settings and colour queries. SetChart puts the
 * periods into the study and then loads the symbol; Calculate compares the new colour with the
 * stored one and calls `notify` on a change. Layout divides the height evenly and parks the time
 * axis below the visible area.
 */
#include "views/profiles/OscillatorProfileChart.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/DataPane.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/ScopedSaveDC.h"

#include <algorithm>

namespace oscprofilechartdetail
{
constexpr int kMinPairHeight = 26;
constexpr int kLowPaneHeight = 12;
constexpr double kBarShare = 50.0;
} // namespace oscprofilechartdetail

int OscProfilePaneHeight(int chartHeight)
{
    // A chart 200 pixels high leaves 196 and gives 98 to each pane; at 29 the room is 25, under
    // the minimum, and the fixed low height applies.
    const int room = chartHeight - COscProfileChartPane::kPaneGap;
    return room >= oscprofilechartdetail::kMinPairHeight ? room / 2 : oscprofilechartdetail::kLowPaneHeight;
}

COLORREF OscProfileSignalColor(int lastComputed, int crossing, int highlightBars, double xover,
                               COLORREF crossUp, COLORREF crossDown)
{
    // With 3 highlight bars a crossover at bar 98 is coloured while the last bar is 98 to 100 and
    // gives 0 from bar 101 on. A negative `crossing` means there is none.
    if (crossing < 0 || lastComputed - crossing >= highlightBars)
        return 0;
    // A missing value counts as a downward crossover, just like zero or a negative one.
    return xover != NO_VALUE && xover > 0.0 ? crossUp : crossDown;
}

std::string OscProfileBarPaneText(int interval)
{
    return interval > 0 ? std::to_string(interval) + " Minutes" : FormatIntervalText(interval);
}

// ---- Price study -----------------------------------------------------------------------

void COscProfileBars::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                           const CTimeScalePane* timeAxis)
{
    CBars::Draw(dc, plot, valueAxis, timeAxis);
    if (dc == nullptr || chart == nullptr || chart->GetDataSet() == nullptr)
        return;
    ScopedSaveDC saved(dc);
    if (chart->normalFont.GetSafeHandle())
        dc->SelectObject(&chart->normalFont);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(chart->GetColors().text);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(0, 0, OscProfileBarPaneText(chart->interval));
}

// ---- Oscillator ------------------------------------------------------------------------

COscProfileStudy::COscProfileStudy(CStudy* bars, CChartInfo* chart, int instanceId)
    : CQuensOscCross(bars, chart, instanceId)
{
    // The chart made its pane: adding the study again must not make another.
    placed = true;
}

COscProfileStudy::~COscProfileStudy()
{
    // Cleared before the base destructor runs, so nothing on the way down can call back into the
    // owner.
    notify = nullptr;
}

void COscProfileStudy::Calculate()
{
    CQuensOscCross::Calculate();
    const int crossing = GetLastCrossing();
    if (crossing < 0)
        return;
    const COLORREF colour =
        OscProfileSignalColor(GetLastComputed(), crossing, highlightBars, outputs[kXOver]->value(crossing),
                              crossUpColor, crossDownColor);
    if (colour == m_signalColor)
        return;
    // Stored before the call, so a listener that asks for the signal colour gets the new one. An
    // unchanged colour returns earlier and causes no repaint.
    m_signalColor = colour;
    if (notify)
        notify();
}

// Copies the values without recalculating; the row hands the study back to its chart afterwards.
// The level is clamped here, so a caller may pass one out of range.
void COscProfileStudy::ApplySettings(const OscProfileCrossoverSettings& settings)
{
    completedBarsOnly = settings.onlyCompletedBars;
    qualified = settings.qualified;
    qualificationLevel = std::clamp(settings.qualifiedLevel, kMinLevel, kMaxLevel);
    audibleAlert = settings.audibleAlert;
    crossUpColor = settings.crossUpColor;
    crossDownColor = settings.crossDownColor;
    highlightBars = settings.highlightBars;
}

// ---- Chart -----------------------------------------------------------------------------

COscProfileChartPane::COscProfileChartPane(const OscProfileChartLook& look)
    : CStudyChartPane(kLinkChannelNone, -1)
{
    CChartInfo& chart = GetChartInfo();
    chart.fontSize = kFontSize;
    chart.chartType = look.chartType;
    chart.crossHairs = look.crossHairs;
    chart.dataWindow = look.dataWindow;
    chart.interactionFlags = kInteractionFlags;
    chart.buttonsShown = false;
    chart.barSpacing = chart.defaultBarSpacing = kBarSpacing;
    chart.barWidth = chart.defaultBarWidth = kBarWidth;
    chart.RebuildFonts();
}

COscProfileChartPane::~COscProfileChartPane()
{
    // The study goes with its pane; its row must not hear from it on the way.
    if (m_study != nullptr)
        m_study->notify = nullptr;
}

std::unique_ptr<CStudy> COscProfileChartPane::MakeBarsStudy()
{
    return std::make_unique<COscProfileBars>(&GetChartInfo());
}

void COscProfileChartPane::CreatePanes()
{
    CStudyChartPane::CreatePanes();
    CBarPane* bars = GetBarPane();
    if (bars == nullptr)
        return;
    bars->share = oscprofilechartdetail::kBarShare;
    CChartInfo& chart = GetChartInfo();
    auto study = std::make_unique<COscProfileStudy>(bars->GetFirstStudy(), &chart, chart.nextStudyId++);
    // Taken before the move below, which empties `study`. From then on the pane owns the study and
    // this pointer is borrowed.
    m_study = study.get();
    InsertPane(CreateStudyPane(std::move(study)), -1);
    if (CTimeScalePane* axis = GetTimeScale(); axis != nullptr && axis->GetSafeHwnd() != nullptr)
        axis->ShowWindow(SW_HIDE);
}

void COscProfileChartPane::SetChart(const std::string& symbol, int interval, int shortPeriod, int longPeriod)
{
    if (m_study != nullptr)
    {
        // The periods must be in the study before SetSymbol starts the load, or the oscillator
        // would be calculated with the previous ones.
        m_study->length1 = shortPeriod;
        m_study->length2 = longPeriod;
    }
    m_interval = interval;
    m_intervalText = FormatIntervalText(interval);
    SetSymbol(symbol, 0, interval, 0, 1);
}

void COscProfileChartPane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
}

void COscProfileChartPane::LayoutPanes()
{
    if (GetSafeHwnd() == nullptr || GetPaneCount() == 0)
        return;
    CChartInfo& chart = GetChartInfo();
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const int H = client.Height();
    const int s = chart.maxScaleLabelWidth;
    // The scale labels take the right edge; a chart narrower than they are gets data panes of
    // width 0 instead of a negative width.
    const int dataWidth = std::max(0, W - s);
    const int b = OscProfilePaneHeight(H);

    // The time axis keeps mapping bars to x, below the visible area.
    CTimeScalePane* axis = GetTimeScale();
    if (axis != nullptr && axis->GetSafeHwnd() != nullptr)
        axis->MoveWindow(0, H, dataWidth, chart.timeAxisHeight, FALSE);
    // The data lock spans the visible range and both panes' scales, so they are worked out from
    // the same bars. The return above comes before the lock, which keeps lock and unlock paired.
    chart.LockData();
    if (axis != nullptr && axis->GetSafeHwnd() != nullptr)
        axis->UpdateVisibleRange(true);
    int y = 0;
    // For a height of 200 the panes start at 0 and 102 and the second ends exactly at 200.
    for (int i = 0; i < std::min(2, GetPaneCount()); ++i)
    {
        CDataPane& pane = *GetPane(i);
        SetPaneRect(i, CRect(0, y, dataWidth, y + b));
        if (pane.GetSafeHwnd() != nullptr)
            pane.MoveWindow(0, y, dataWidth, b, FALSE);
        if (pane.GetPrimaryScale().GetSafeHwnd() != nullptr)
            pane.GetPrimaryScale().MoveWindow(dataWidth, y, s, b, FALSE);
        pane.UpdatePaneScales(false);
        y += b + kPaneGap;
    }
    PlaceChrome(s, 0, false, dataWidth, b);
    chart.UnlockData();
    OnLayoutChanged();
}
