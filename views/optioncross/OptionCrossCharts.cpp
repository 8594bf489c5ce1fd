/*
 * Builds the charts of the option cross view: a small chart per option row, with price bars beside
 * a volume pane, and a larger chart of the underlying with the call and put volume study.
 * CreatePanes sets up the panes and studies, and other methods later reach them by fixed position
 * or kept pointer, so creation order matters. Symbols and options come in from the view
 * afterwards, while the row charts report their scale label width back to it after a layout. The
 * underlying chart also saves and restores its study pane as nested groups in the store.
 */
#include "views/optioncross/OptionCrossCharts.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "studies/classic/VolOI.h"
#include "studies/framework/StudyFactory.h"
#include "ui/theme/VisualManager.h"
#include "views/optioncross/OptionCrossCallPutVolume.h"
#include "views/optioncross/OptionCrossView.h"

#include <algorithm>
#include <cmath>

namespace optioncross_charts
{
constexpr COLORREF kAreaTop = RGB(255, 204, 0);
constexpr int kFontPoints = 9;
constexpr int kBarSpacing = 12;
constexpr int kBarWidth = 2;
constexpr int kCornerInset = 3;
constexpr int kUnderlyingInteraction = 101;
constexpr const char* kPropertiesText = "Properties...";

// What every chart of the view shares: the style and cross hairs of the view,
// 12-pixel bars 2 pixels wide, and the view's typed characters.
void ApplyViewSettings(CChartInfo& chart, COptionCrossInfo& info)
{
    chart.chartType = info.barStyle;
    chart.crossHairs = info.crossHairs;
    chart.barSpacing = kBarSpacing;
    chart.defaultBarSpacing = kBarSpacing;
    chart.barWidth = kBarWidth;
    chart.defaultBarWidth = kBarWidth;
    // The lambda keeps a reference to the view's info, so `info` must outlive the chart's use of
    // this callback.
    chart.keyCallback = [&info](int character) { info.OnChar(character); };
}
} // namespace optioncross_charts

// ---------------------------------------------------------------------------
// The option's bars

void COptionCrossCompareChart::DrawBackground(CDC* dc, const CRect& plot,
                                              const CVerticalPriceScale& valueAxis,
                                              const CTimeScalePane* timeAxis)
{
    // The area style is drawn in two parts: the fill here, and the closing line in Draw, where it
    // shares the case of the line style.
    if (!IsComputed() || chart == nullptr || chart->chartType != ID_CHART_AREA)
        return;
    DrawAreaFill(dc, plot, valueAxis, timeAxis, *outputs[kClose], optioncross_charts::kAreaTop,
                 chart->GetColors().chartBackground);
}

void COptionCrossCompareChart::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                    const CTimeScalePane* timeAxis)
{
    if (!IsComputed() || chart == nullptr)
        return;
    const ChartColorTable& colours = chart->GetColors();
    switch (chart->chartType)
    {
    case ID_CHART_LINE:
    case ID_CHART_AREA:
        DrawColoredSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kClose], colours.closeLine,
                              chart->barWidth, nullptr);
        break;
    case ID_CHART_CANDLES:
        DrawCandles(dc, valueAxis, timeAxis, *outputs[kOpen], *outputs[kHigh], *outputs[kLow],
                    *outputs[kClose], colours.upBars, colours.downBars, chart->barWidth,
                    colours.candleOutlineOn != 0, colours.candleOutline);
        break;
    // Chart types without a case of their own end up as OHLC bars.
    default:
        DrawOHLCBars(dc, valueAxis, timeAxis, *outputs[kOpen], *outputs[kHigh], *outputs[kLow],
                     *outputs[kClose], colours.ohlcBars, chart->barWidth);
        break;
    }
}

// ---------------------------------------------------------------------------
// A row chart

COptionCrossChartPane::COptionCrossChartPane(COptionCrossInfo& info, bool isCall)
    : CStudyChartPane(-1, 1), m_info(info), m_isCall(isCall)
{
    CChartInfo& chart = GetChartInfo();
    chart.fontSize = optioncross_charts::kFontPoints;
    // The fonts are rebuilt after the size is set, so that they are made with the new one.
    chart.RebuildFonts();
    optioncross_charts::ApplyViewSettings(chart, info);
    chart.rightOffset = 1;
    chart.interactionFlags = 0;
    chart.dataWindow = 0;
}

void COptionCrossChartPane::CreatePanes()
{
    CChartInfo& chart = GetChartInfo();
    auto bars = std::make_unique<CBarPane>(&chart, std::make_unique<COptionCrossBars>(&chart, 0));
    bars->share = 100.0;
    bars->fixedHeight = 0;
    CreatePaneWindows(*bars, 0, "BarPane", "PriceScale");
    // The raw pointer is taken before the move empties `bars`; the pane is needed again for the
    // second study. The same goes for `option` below.
    CBarPane* barPane = bars.get();
    AppendPane(std::move(bars));

    auto compare =
        std::make_unique<COptionCrossCompareChart>(GetDefaultSource(), &chart, chart.nextStudyId++);
    COptionCrossCompareChart* option = compare.get();
    // The option has no symbol until SetOptionSymbol supplies one.
    option->symbol.clear();
    // This makes the option's bars study 1 of the pane, behind the underlying's bars at 0;
    // GetCompareChart relies on that index.
    barPane->InsertStudy(std::move(compare));

    // The option's study is the source, so the volume shown is the option's and not the
    // underlying's.
    std::unique_ptr<CStudy> volume = CreateStudy(study_ids::kVolOI, option, &chart, chart.nextStudyId++);
    if (volume != nullptr)
    {
        if (auto* volOI = dynamic_cast<CVolOI*>(volume.get()); volOI != nullptr && !m_isCall)
            volOI->openInterestColor = kPutOpenInterestColor;
        // Built in: it belongs to the row and is not the user's to remove.
        volume->placed = true;
        volume->removable = false;
        // Becomes pane 1, where VolumeScaleMax and SetVolumeScaleMax look for it. If the factory
        // returns no study, the row has just its bar pane.
        AppendPane(CreateStudyPane(std::move(volume)));
    }
    if (CTimeScalePane* axis = GetTimeScale(); axis != nullptr && axis->GetSafeHwnd() != nullptr)
        axis->ShowWindow(SW_HIDE);
}

COptionCrossCompareChart* COptionCrossChartPane::GetCompareChart() const
{
    // Gives null before CreatePanes has run or when study 1 is of another type, so callers have to
    // check.
    CBarPane* bars = GetBarPane();
    return bars != nullptr ? dynamic_cast<COptionCrossCompareChart*>(bars->GetStudy(1)) : nullptr;
}

void COptionCrossChartPane::SetOptionSymbol(const std::string& underlying, const std::string& optionSymbol)
{
    if (COptionCrossCompareChart* option = GetCompareChart())
    {
        // The option's symbol is in place before SetSymbol switches the chart, so work started by
        // that call finds the new option and not the previous one.
        option->symbol = optionSymbol;
        option->UpdateOutputNames();
    }
    SetSymbol(underlying, 0, 0, 0, 1);
}

double COptionCrossChartPane::VolumeScaleMax() const
{
    CDataPane* pane = GetPane(1);
    CStudy* study = pane != nullptr ? pane->GetFirstStudy() : nullptr;
    // Returns 0 when the volume pane or its study does not exist, which adds nothing to a maximum
    // taken over several rows.
    return study != nullptr ? study->valueScale.max : 0.0;
}

void COptionCrossChartPane::SetVolumeScaleMax(double maximum)
{
    CDataPane* pane = GetPane(1);
    CStudy* study = pane != nullptr ? pane->GetFirstStudy() : nullptr;
    // An unchanged range returns early and spares the repaint. Otherwise the range runs from zero
    // up to `maximum`.
    if (study == nullptr || study->valueScale.HasRange(maximum, 0.0))
        return;
    study->valueScale.SetRange(maximum, 0.0);
    // The range is stored even without a window; just the repaint is skipped.
    if (pane->GetSafeHwnd() == nullptr)
        return;
    if (pane->GetPrimaryScale().GetSafeHwnd() != nullptr)
        pane->GetPrimaryScale().Invalidate(FALSE);
    pane->Invalidate(FALSE);
}

void COptionCrossChartPane::LayoutPanes()
{
    CChartInfo& chart = GetChartInfo();
    if (GetSafeHwnd() == nullptr || GetPaneCount() == 0)
        return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int ht = client.Height();
    // Splits the width into two halves around the gap. If w - kPaneGap is 400 and the scale labels
    // take 50, half is 200 and paneWidth 150: pane 0 starts at 0 with its scale at 150, and pane 1
    // starts at 200 + kPaneGap. Below 26 pixels kMinHalf takes over, and paneWidth is held at zero
    // when the labels need more than a half.
    const int half = w - kPaneGap < 26 ? kMinHalf : (w - kPaneGap) / 2;
    const int scaleWidth = chart.maxScaleLabelWidth;
    const int paneWidth = std::max(half - scaleWidth, 0);
    // The data stays locked until UnlockData near the end. A return added in between would have to
    // unlock first.
    chart.LockData();
    if (CTimeScalePane* axis = GetTimeScale(); axis != nullptr && axis->GetSafeHwnd() != nullptr)
    {
        // Hidden below the client area: it still maps bars to x for both panes.
        axis->MoveWindow(0, ht, paneWidth, std::max(chart.timeAxisHeight, 1), FALSE);
        // The visible range is settled before the loop updates the panes' scales.
        axis->UpdateVisibleRange(true);
    }
    // The two halves have room for the first two panes; further ones are not placed here.
    for (int k = 0; k < std::min(GetPaneCount(), 2); ++k)
    {
        CDataPane& pane = *GetPane(k);
        const int x = k * (half + kPaneGap);
        if (pane.GetSafeHwnd() != nullptr)
            pane.MoveWindow(x, 0, paneWidth, ht, FALSE);
        if (pane.GetPrimaryScale().GetSafeHwnd() != nullptr)
            pane.GetPrimaryScale().MoveWindow(x + paneWidth, 0, scaleWidth, ht, FALSE);
        if (pane.GetSecondaryScale().GetSafeHwnd() != nullptr)
            pane.GetSecondaryScale().ShowWindow(SW_HIDE);
        pane.UpdatePaneScales(false);
    }
    PlaceChrome(scaleWidth, optioncross_charts::kCornerInset, false, paneWidth, ht);
    chart.UnlockData();
    // Called after the unlock, so the view's handler does not run under the lock taken above.
    OnLayoutChanged();
}

void COptionCrossChartPane::OnLayoutChanged()
{
    // Reads the label width anew instead of taking the one used for the layout, so a width that
    // changed while the scales were updated is what the view hears of.
    m_info.OnRowChartLaidOut(GetChartInfo().maxScaleLabelWidth);
}

void COptionCrossChartPane::OnSegmentRefresh(const std::vector<CStudy*>& repaint,
                                             const std::vector<CStudy*>& recalc)
{
    CStudyChartPane::OnSegmentRefresh(repaint, recalc);
    // After a recalculation the panes are updated as a whole; a mere repaint is left to the base
    // class.
    if (!recalc.empty())
        UpdateAllPanes(false);
}

void COptionCrossChartPane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // Fills the whole client area; the colour shows in the gap LayoutPanes leaves between the two
    // halves.
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

// ---------------------------------------------------------------------------
// The underlying chart

void COCUnderlyingStudyPane::ShowContextMenu(int x, int y)
{
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, kPropertiesCommand, optioncross_charts::kPropertiesText);
    CPoint point(x, y);
    // The position arrives in client coordinates, while a popup menu is tracked in screen
    // coordinates.
    ClientToScreen(&point);
    TrackContextMenu(menu, point.x, point.y, this, true);
    DestroyMenu(menu);
}

void COCUnderlyingStudyPane::Save(CFlexiStore& store) const
{
    // Writes two groups in a fixed order, the study and then the height. The first is written even
    // without a study, so that Load finds the height in the same place.
    store.BeginGroup();
    if (CStudy* study = GetFirstStudy())
        study->Save(store);
    store.EndGroup();
    store.BeginGroup();
    // The sign tells the two ways of sizing apart: a share of 25 is stored as 25, a fixed height
    // of 120 pixels as -120. With neither set, -0.0 is stored, which Load reads as a share of zero
    // because it is not less than zero.
    double height = -0.0;
    if (fixedHeight == 0 && share > 0)
        height = share;
    else if (fixedHeight != 0)
        height = -static_cast<double>(fixedHeight);
    store.WriteDouble(kTagHeight, height);
    store.EndGroup();
}

bool COCUnderlyingStudyPane::Load(CFlexiStore& store)
{
    bool read = true;
    store.BeginGroup();
    if (CStudy* study = GetFirstStudy())
        read = study->Load(store);
    store.EndGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        // Skips foreign records and heights that are infinite or not a number, leaving the present
        // size as it is.
        if (record->tag != kTagHeight || record->kind != CFlexiStore::kindDouble ||
            !std::isfinite(record->GetDouble()))
            continue;
        const double value = record->GetDouble();
        if (value < 0)
        {
            // The limit is applied before the cast, since converting a double too large for an int
            // is undefined. Exactly one of share and fixedHeight is used, so the other is set to
            // zero.
            fixedHeight = static_cast<int>(std::min(-value, 100000.0));
            share = 0;
        }
        else
        {
            share = value;
            fixedHeight = 0;
        }
    }
    store.EndGroup();
    // A study that fails to load does not stop the height from being read, but the failure is
    // still reported.
    return read && !store.HasError();
}

COptionCrossUnderlyingChartPane::COptionCrossUnderlyingChartPane(COptionCrossInfo& info)
    : CStudyChartPane(-1, 1), m_info(info)
{
    CChartInfo& chart = GetChartInfo();
    optioncross_charts::ApplyViewSettings(chart, info);
    // Unlike the row charts, which switch the data window off, this chart follows the view's
    // setting.
    chart.dataWindow = info.dataWindow;
    chart.interactionFlags = optioncross_charts::kUnderlyingInteraction;
}

void COptionCrossUnderlyingChartPane::CreatePanes()
{
    CChartInfo& chart = GetChartInfo();
    auto bars = std::make_unique<COCUnderlyingBarPane>(&chart, std::make_unique<CBars>(&chart, 0));
    bars->share = 100.0;
    bars->fixedHeight = 0;
    CreatePaneWindows(*bars, 0, "BarPane", "PriceScale");
    AppendPane(std::move(bars));

    auto pane = std::make_unique<COCUnderlyingStudyPane>(&chart);
    pane->SetScaleShared(false);
    CreatePaneWindows(*pane, 1, "StudyPane", "PriceScale");
    auto volume =
        std::make_unique<COptionCrossCallPutVolume>(GetDefaultSource(), &chart, chart.nextStudyId++);
    // Both kept pointers are plain observers: the pane owns the study, and the chart owns the pane
    // after the move. They must be taken before the moves.
    m_volume = volume.get();
    pane->InsertStudy(std::move(volume));
    pane->UpdateTabs();
    pane->share = kStudyShare;
    pane->fixedHeight = 0;
    m_studyPane = pane.get();
    InsertPane(std::move(pane), -1);
}

void COptionCrossUnderlyingChartPane::SetOptions(const std::vector<COption*>& calls,
                                                 const std::vector<COption*>& puts)
{
    // Before CreatePanes has run there is no study, and the options passed in are dropped, not
    // remembered.
    if (m_volume != nullptr)
        m_volume->SetOptions(calls, puts);
}

void COptionCrossUnderlyingChartPane::ClearOptions()
{
    if (m_volume != nullptr)
        m_volume->ClearOptions();
}

void COptionCrossUnderlyingChartPane::SaveUnderlying(CFlexiStore& store)
{
    // The outer group is written even without a pane, so the data that follows in the store keeps
    // its place.
    store.BeginGroup();
    if (m_studyPane != nullptr)
        m_studyPane->Save(store);
    store.EndGroup();
}

bool COptionCrossUnderlyingChartPane::LoadUnderlying(CFlexiStore& store)
{
    bool read = true;
    store.BeginGroup();
    if (m_studyPane != nullptr)
        read = m_studyPane->Load(store);
    store.EndGroup();
    // The loaded share or fixed height takes effect through a new layout. It runs after a failed
    // read too, as part of the values may already be set.
    Relayout();
    return read;
}
