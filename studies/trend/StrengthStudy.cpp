/*
 * Resolves the chart symbol and the chosen level to a request symbol, copies the series that comes
 * back for it into one output, and paints that output as gauges around a zero line. Binding a data
 * set starts the request, Calculate merges the reply, and Draw reads nothing but the merged
 * output. The computed mark ties these steps together: binding clears it, a completed merge ends
 * with EndCalculate, and drawing and the value range do nothing without it. If no symbol can be
 * resolved yet, a watch runs the binding again later.
 */
#include "studies/trend/StrengthStudy.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "dataservice/GroupSectorDirectory.h"
#include "platform/paint/Graphics.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/DlgPropStrength.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>

// --- CStrengthStudyProperties --------------------------------------------------------

void CStrengthStudyProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLevel, trendLevel);
    store.WriteInt(kTagDisplayedTrend, displayedTrend);
}

void CStrengthStudyProperties::SaveTrailingPens(CFlexiStore& store) const
{
    store.BeginGroup();
    store.EndGroup();
}

void CStrengthStudyProperties::LoadField(const FlexiRecord& record)
{
    // Records of another kind are ignored and leave the fields as they were. A stored level of 7
    // loads as 3 and -1 as 0; a displayed trend other than 1 loads as medium.
    if (record.kind != CFlexiStore::kindInt)
        return;
    // Outside bytes: a level names an entry of the level table.
    if (record.tag == kTagLevel)
        trendLevel = std::clamp(record.GetInt(), 0, 3);
    else if (record.tag == kTagDisplayedTrend)
        displayedTrend = record.GetInt() == kLongTrend ? kLongTrend : kMediumTrend;
}

void CStrengthStudyProperties::SetDefaults()
{
    trendLevel = 0;
    displayedTrend = kMediumTrend;
}

// --- StrengthGauge -------------------------------------------------------------------

COLORREF StrengthGaugeColor(double value)
{
    const CMXColorScheme& scheme = GetColorScheme();
    // On each side the strong limit is tested before the weak one, so 2 and 3.5 return here and
    // only values between 0 and 2 reach the next test.
    if (value >= 2)
        return scheme.strengthStronglyUp;
    if (value > 0)
        return scheme.strengthUp;
    if (value <= -2)
        return scheme.strengthStronglyDown;
    if (value < 0)
        return scheme.strengthDown;
    // Zero ends here, and so does a NaN, because each comparison above is false for it.
    return scheme.strengthNeutral;
}

void StrengthGauge::Paint(CDC* dc, int x, int y, double value, COLORREF background) const
{
    const COLORREF color = StrengthGaugeColor(value);
    if (value == 0)
        return PaintRing(dc, x, y, color, background);
    // The length is the value's share of full scale: with a height of 60, a value of 3 gives 30
    // pixels and a value of 9 is cut to 6 and gives 60.
    const int length = static_cast<int>(m_height * std::min(std::abs(value), kFullScale) / kFullScale);
    CRect bar;
    if (value > 0)
    {
        // The bar stops 2 pixels short of the zero line, so a length of 2 or less leaves an empty
        // rectangle and nothing is drawn.
        bar = CRect(x, y - length, x + m_width, y - 2);
        if (!bar.IsRectEmpty())
            FillGradientRect(dc, bar, color, BlendColor(color, background, 96), false);
    }
    else
    {
        // Mirror of the rising bar: it starts 2 pixels below the zero line, and the full colour is
        // passed second instead of first.
        bar = CRect(x, y + 2, x + m_width, y + length);
        if (!bar.IsRectEmpty())
            FillGradientRect(dc, bar, BlendColor(color, background, 64), color, false);
    }
    // The outline keeps neighbouring gauges apart; a 1-pixel gauge has no room for it.
    if (m_width > 1 && !bar.IsRectEmpty())
    {
        // Growing the rectangle first puts the outline around the fill instead of over it.
        bar.InflateRect(1, 1);
        DrawRectOutline(dc, bar, background, 1);
    }
}

// The ring is built from stacked discs around the middle of the gauge: background, neutral colour,
// then background again for the hole. Their order matters, since each covers part of the one
// before.
void StrengthGauge::PaintRing(CDC* dc, int x, int y, COLORREF neutral, COLORREF background) const
{
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const float cx = static_cast<float>(x) + static_cast<float>(m_width) / 2.0f;
    const float cy = static_cast<float>(y);
    const auto disc = [&](COLORREF colour, float diameter)
    {
        Gdiplus::Color fill;
        fill.SetFromCOLORREF(colour);
        Gdiplus::SolidBrush brush(fill);
        graphics.FillEllipse(&brush,
                             Gdiplus::RectF(cx - diameter / 2, cy - diameter / 2, diameter, diameter));
    };
    // A width of 12 gives diameters of 10, 7 and 4, which is a ring 1.5 pixels thick with a
    // background margin around it. A width of 5 gives 5, 5 and 2, so no margin is left.
    const float outer = std::min(static_cast<float>(m_width), 10.0f);
    const float ring = std::min(outer, 7.0f);
    disc(background, outer);
    disc(neutral, ring);
    // At a diameter of 3 or less there is no room for a hole, and the neutral disc stays solid.
    if (ring > 3.0f)
        disc(background, ring - 3.0f);
}

// --- CStrengthStudy ------------------------------------------------------------------

CStrengthStudy::CStrengthStudy(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id), m_path(*this), m_watch(
                                                [this]
                                                {
                                                    // A list change binds the chart's current data set
                                                    // again, which repeats the symbol lookup and the
                                                    // request.
                                                    if (chart != nullptr)
                                                        OnDataSetBound(chart->GetDataSet());
                                                })
{
    commandId = 32822;
    numberFormat = kFormat;
    inheritsFormat = 0;
    valueScale.SetRange(StrengthGauge::kFullScale, -StrengthGauge::kFullScale);
    AddField(outputs, "Trend", FIELD_PRIMARY);
    // No input of its own: the close only places the study among the price study's dependents.
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
    // Must follow AddField, because it renames outputs[0].
    UpdateOutputNames();
}

CStrengthStudy::~CStrengthStudy() = default;

void CStrengthStudy::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Calculate returns early while the study counts as computed, so the mark is cleared before
    // new data is asked for.
    SetLastComputed(kNotComputed);
    if (chart == nullptr)
        return;
    const std::string& symbol = chart->symbol;
    m_resolution = ResolveCivLevel(symbol, trendLevel);
    m_effectiveLevel = m_resolution.resolvedKind;
    const std::string& trend = m_resolution.requestSymbol;
    // The directory is asked only for a group or sector that was resolved; otherwise the chart
    // symbol serves as the name.
    m_displayName = trendLevel == 0 || trend.empty()
                        ? symbol
                        : GroupSectorDirectory::GetInstance().FindByName(trend).name;
    UpdateOutputNames();
    // Released before the branch, so the previous request is dropped even when there is no new
    // symbol to ask for.
    m_path.Release();
    if (trend.empty())
    {
        m_watch.Watch();
        return;
    }
    m_path.Request(trend, {Field()}, chart->barsToLoad);
}

void CStrengthStudy::Calculate()
{
    // A pending full recalculation clears the computed mark; without that, the test below would
    // skip a newly arrived reply.
    if (m_path.TakeFullRecalc())
        SetLastComputed(kNotComputed);
    const std::shared_ptr<const CGroupStrengthRequest> reply = m_path.GetReply();
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (IsComputed() || !reply || set == nullptr)
        return;
    // The bar count is read and the series merged under one lock, so the count still fits the set
    // while the values are placed.
    set->Lock();
    const int count = set->GetCount();
    if (count > 0)
    {
        CField& trend = *outputs[0];
        GrowFields(outputs, 0, count, kSpareCells, false);
        // Bars that the new reply does not cover must not keep values from an earlier one.
        trend.ClearFrom(0);
        MergeCivSeries(*reply, GetTrendSymbol(), Field(), *set, trend, 0, count);
    }
    set->Unlock();
    // With no bars the pass is not recorded as done, so a later call can still merge the same
    // reply.
    if (count > 0)
        EndCalculate(count);
}

void CStrengthStudy::Draw(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    const CField& trend = *outputs[0];
    if (dc == nullptr || timeAxis == nullptr || !IsComputed() || trend.count() <= 0)
        return;
    const int spacing = timeAxis->GetBarSpacing();
    // Leaves a gap that grows with the spacing: 20 pixels give a gauge of 17, 8 give 7, and 1
    // would give 0 and is raised to 1.
    const int width = std::max(spacing - (spacing / 10 + 1), 1);
    // Zero lies in the middle of the -6 to 6 scale, so a full gauge may use half the axis height.
    const int height = std::max(valueAxis.height / 2, 1);
    // The gauge is kept between paints and rebuilt only when the bar spacing or the axis height
    // changes its size.
    if (!m_gauge || m_gauge->GetWidth() != width || m_gauge->GetHeight() != height)
        m_gauge = std::make_unique<StrengthGauge>(width, height);
    const COLORREF background = chart != nullptr ? chart->GetColors().chartBackground : RGB(255, 255, 255);
    const int zero = valueAxis.ValueToY(valueScale, 0.0);
    // The output may hold fewer bars than the axis shows, so the end is limited to its last index.
    const int last = std::min(timeAxis->GetLastVisibleIndex(), trend.count() - 1);
    // Starts one bar before the first visible one, whose gauge may reach into the plot.
    const int first = std::max(timeAxis->GetFirstVisibleIndex() - 1, 0);
    for (int i = last; i >= first; --i)
    {
        const double value = trend.value(i);
        if (value != NO_VALUE)
            m_gauge->Paint(dc, timeAxis->IndexToX(i) - spacing / 2, zero, value, background);
    }
}

void CStrengthStudy::GetValueRange(int firstBar, int lastBar)
{
    // Leaves the range untouched when nothing computed falls into the visible bars.
    if (lastBar < 0 || !IsComputed() || GetLastComputed() < firstBar)
        return;
    rangeHigh = StrengthGauge::kFullScale;
    rangeLow = -StrengthGauge::kFullScale;
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    const COLORREF fill = chart != nullptr ? chart->GetColors().ohlcBars : RGB(0, 0, 0);
    AddLastValueBadge(*this, *outputs[0], lastBar, kFormat, fill);
}

void CStrengthStudy::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& trend = *outputs[0];
    if (!dataWindowFlag || bar < 0 || bar >= trend.count())
        return;
    const COLORREF colour = chart != nullptr ? chart->GetColors().ohlcBars : RGB(0, 0, 0);
    rows.AddRow(trend.Name().c_str(), static_cast<int>(colour), trend.value(bar), kFormat);
}

void CStrengthStudy::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CStrengthStudyProperties*>(&block);
    if (edited == nullptr)
        return;
    trendLevel = edited->trendLevel;
    // Holds the requested level until the next binding resolves the level again.
    m_effectiveLevel = edited->trendLevel;
    displayedTrend = edited->displayedTrend;
}

int CStrengthStudy::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropStrength, CStrengthStudyProperties>(*this, *this, parent, choices,
                                                                           isNew, ChartBackground());
}

void CStrengthStudy::GetTitle(std::string& title) const
{
    title = "KV Trend(" + m_displayName + (displayedTrend == kLongTrend ? ", Long)" : ", Medium)");
}

bool CStrengthStudy::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CStrengthStudy::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}

void CStrengthStudy::UpdateOutputNames()
{
    std::string name = "KV Trend(";
    // The label follows the resolved level, which can differ from the requested one; the check
    // comes first because that level indexes GroupSectorLabels.
    if (trendLevel != 0 && IsKnownSymbolKind(m_effectiveLevel))
        name += std::string(GroupSectorLabels[m_effectiveLevel]) + ", ";
    name += displayedTrend == kLongTrend ? "Long)" : "Medium)";
    outputs[0]->SetName(name);
}
