/*
 * Draws one quantity of the view's series as curves and turns mouse, combo and menu input into
 * calls on the owner. A paint fetches the series map through the GetSeries callback, converts its
 * points with the shared time axis for x and the pane's own value axis for y, and ends each series
 * as a polyline or a "No Data" label. Adding or removing a pane and changing the data type leave
 * through callbacks, so the owner keeps charge of the pane list and the value ranges. Mouse moves
 * go to the two axes, which hold the hover state.
 */
#include "views/decay/DecayPane.h"

#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "chart/ValueScale.h"
#include "core/util/PrivateFonts.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "platform/paint/Graphics.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"
#include "views/decay/DecayTimeScalePane.h"

#include <cmath>
#include <vector>

namespace
{
// Indexed by data type: the combo stores the index as item data and the menu adds it to
// kAddPaneFirst, so the order must match the types FieldOf reads.
constexpr const char* kDecayDataTypeNames[DecayCommon::kDataTypeCount] = {"Option Value", "Delta", "Gamma",
                                                                           "Theta",        "Vega",  "Rho"};
} // namespace

// Creates no window. Both type members are set because the owner may ask GetDataType() before
// OnCreate has filled the combo. `chart` is a plain pointer and must outlive the pane.
DecayPane::DecayPane(int dataType, GetSeries getSeries, DataTypeChanged dataTypeChanged, AddPaneAfter addPaneAfter,
                     RemovePane removePane, CanRemovePane canRemovePane, std::shared_ptr<CPriceScalePane> valueAxis,
                     std::shared_ptr<DecayTimeScalePane> timeAxis, CChartInfo* chart)
    : m_chart(chart), m_getSeries(std::move(getSeries)), m_dataTypeChanged(std::move(dataTypeChanged)),
      m_addPaneAfter(std::move(addPaneAfter)), m_removePane(std::move(removePane)),
      m_canRemovePane(std::move(canRemovePane)), m_valueAxis(std::move(valueAxis)), m_timeAxis(std::move(timeAxis)),
      m_initialDataType(dataType), m_dataType(dataType)
{
}

// The window goes here, while the DecayPane part still exists to handle the messages its
// destruction sends.
DecayPane::~DecayPane()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

int DecayPane::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    // The height of 400 counts the dropped-down list, not just the closed box.
    m_combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, CRect(0, 0, 100, 400), this,
                   kDataTypeComboId);
    if (CFont* font = SharedUiFont())
        m_combo.SetFont(font);
    for (int i = 0; i < DecayCommon::kDataTypeCount; ++i)
    {
        const int index = m_combo.AddString(kDecayDataTypeNames[i]);
        m_combo.SetItemData(index, static_cast<DWORD_PTR>(i));
        // Selecting by code sends no CBN_SELCHANGE, so the owner's callback does not run during
        // creation.
        if (i == m_initialDataType)
            m_combo.SetCurSel(index);
    }
    m_dataType = m_initialDataType;
    return 0;
}

// The new type is stored before the callback runs, because DecayView::UpdateRanges answers by
// reading GetDataType() to pick this pane's range.
void DecayPane::OnDataTypeChanged()
{
    const int selection = m_combo.GetCurSel();
    if (selection < 0)
        return;
    m_dataType = static_cast<int>(m_combo.GetItemData(selection));
    if (m_dataTypeChanged)
        m_dataTypeChanged();
    Invalidate(FALSE);
}

BOOL DecayPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == kDataTypeComboId)
    {
        if (HIWORD(wParam) == CBN_SELCHANGE)
            OnDataTypeChanged();
        return TRUE;
    }
    if (RunCommand(id))
        return TRUE;
    return CBufferedWnd::OnCommand(wParam, lParam);
}

// Answers true for an id of this pane even when the callback is missing or removal is disabled, so
// OnCommand does not pass it on to the base class.
bool DecayPane::RunCommand(UINT id)
{
    if (id >= kAddPaneFirst && id < kAddPaneFirst + DecayCommon::kDataTypeCount)
    {
        // The offset from the first id is the data type: 4450 - 4448 = 2 adds a Gamma pane.
        if (m_addPaneAfter)
            m_addPaneAfter(this, static_cast<int>(id - kAddPaneFirst));
        return true;
    }
    if (id == kRemovePane)
    {
        // The view only retires this pane here; the window goes after this
        // handler has returned.
        if (m_removePane && IsRemoveEnabled())
            m_removePane(this);
        return true;
    }
    return false;
}

void DecayPane::OnContextMenu(CWnd*, CPoint point)
{
    CMenu menu;
    menu.CreatePopupMenu();
    CMenu add;
    add.CreatePopupMenu();
    for (UINT i = 0; i < static_cast<UINT>(DecayCommon::kDataTypeCount); ++i)
        add.AppendMenu(MF_STRING, kAddPaneFirst + i, kDecayDataTypeNames[i]);
    // Detach hands the submenu to the parent menu; otherwise `add` would destroy it at the end of
    // this method as well.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(add.Detach()), "Add Pane");
    menu.AppendMenu(MF_STRING | (IsRemoveEnabled() ? 0 : MF_GRAYED), kRemovePane, "Remove Pane");
    TrackContextMenu(menu.GetSafeHmenu(), point.x, point.y, this, true);
}

void DecayPane::OnMouseMove(UINT flags, CPoint point)
{
    // Windows drops a leave request once it has fired, so one is made per visit and OnMouseLeave
    // clears the flag for the next.
    if (!m_tracking)
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        ::TrackMouseEvent(&track);
        m_tracking = true;
    }
    // `x` needs no conversion: DecayView::Layout gives the time axis the same left edge and width
    // as the plot panes.
    if (m_timeAxis)
        m_timeAxis->OnHoverX(point.x);
    if (m_valueAxis)
        m_valueAxis->ShowCursorValue(point.y);
    Invalidate(FALSE);
    CBufferedWnd::OnMouseMove(flags, point);
}

void DecayPane::OnMouseLeave()
{
    // The hover day stays in the time axis after the mouse has left; just the value label is
    // hidden.
    m_tracking = false;
    if (m_valueAxis)
        m_valueAxis->HideCursorValue();
    Invalidate(FALSE);
}

CBrush* DecayPane::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

double DecayPane::YOf(double value) const
{
    // The scale is null once DecayView::DestroyRetired has cleared the axis; y is then 0.
    const ValueScale* scale = m_valueAxis ? m_valueAxis->GetAxis().GetFirstScale() : nullptr;
    return scale ? m_valueAxis->GetAxis().ValueToYExact(*scale, value) : 0.0;
}

void DecayPane::DrawPane(CDC* dc)
{
    const CMXChartPalette& colors = m_chart->GetColors();
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, colors.chartBackground);

    const DecayCommon::SeriesMap series = m_getSeries ? m_getSeries() : DecayCommon::SeriesMap{};
    // Without any series the pane stays plain background, with no grid or hover line.
    if (series.empty())
        return;

    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    // The black is a placeholder: DrawSeries sets the series colour before it uses a pen.
    Gdiplus::Pen solid(Gdiplus::Color(255, 0, 0, 0), 2.0f);
    Gdiplus::Pen dashed(Gdiplus::Color(255, 0, 0, 0), 1.5f);
    dashed.SetDashStyle(Gdiplus::DashStyleDash);
    CFont* oldFont = SelectFontIfAny(dc, &GetPrivateFonts().font10Bold);
    const COLORREF oldText = dc->SetTextColor(colors.text);
    const int oldMode = dc->SetBkMode(TRANSPARENT);

    // Measured with the bold font already selected. All labels share this box, and the first
    // starts at 106, just right of the combo, which is 100 wide.
    const CSize extent = dc->GetTextExtent("No Data");
    const CSize labelBox(extent.cx + 5, extent.cy + 5);
    int labelX = 106;
    int labelY = 4;

    // Grid and value line come first so that the curves lie over them. DrawDayGrid draws the hover
    // line too.
    if (m_chart->grid != 0)
    {
        if (m_timeAxis)
            m_timeAxis->DrawDayGrid(dc, colors, client);
        if (m_valueAxis)
            m_valueAxis->GetAxis().DrawGridLines(dc, colors.grid, client);
    }
    if (m_chart->crossHairs != 0 && m_valueAxis)
        m_valueAxis->GetAxis().DrawLastValueLine(dc, colors.crosshairs, client);
    for (const auto& [key, value] : series)
        DrawSeries(dc, graphics, value, DecayCommon::IsModelKey(key) ? dashed : solid, labelX, labelY, labelBox);

    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    if (oldFont)
        dc->SelectObject(oldFont);
}

// Turns the points into pixels and draws the curve with its markers, or a label when fewer than
// two points can be plotted. The pen keeps this series' colour afterwards, so each call sets it
// anew.
void DecayPane::DrawSeries(CDC* dc, Gdiplus::Graphics& graphics, const DecayCommon::SeriesValue& series,
                           Gdiplus::Pen& pen, int& labelX, int& labelY, CSize labelBox)
{
    Gdiplus::Color color;
    color.SetFromCOLORREF(series.color);
    pen.SetColor(color);
    std::vector<Gdiplus::PointF> points;
    points.reserve(series.points.size());
    for (const auto& [time, point] : series.points)
    {
        const double v = GetPlotValue(point);
        // A point that is not finite is left out, and the line joins its neighbours directly.
        if (!std::isfinite(v))
            continue;
        const int x = m_timeAxis ? m_timeAxis->TimeToX(time) : 0;
        points.emplace_back(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(YOf(v)));
    }
    if (points.size() >= 2)
    {
        graphics.DrawLines(&pen, points.data(), static_cast<Gdiplus::INT>(points.size()));
        DrawSweetSpotMarkers(graphics, series, pen);
        return;
    }
    CRect client;
    GetClientRect(&client);
    // Wraps to the left edge of the next row. In a pane 200 wide with a box of 60, the first label
    // spans 106 to 166; the second would end at 226, so it moves to x 0, one box height lower.
    if (client.Width() < labelX + labelBox.cx)
    {
        labelX = 0;
        labelY += labelBox.cy;
    }
    dc->SetTextColor(series.color);
    CRect box(labelX, labelY, labelX + labelBox.cx, labelY + labelBox.cy);
    dc->DrawText("No Data", &box, DT_SINGLELINE);
    labelX += labelBox.cx;
}

void DecayPane::DrawSweetSpotMarkers(Gdiplus::Graphics& graphics, const DecayCommon::SeriesValue& series,
                                     Gdiplus::Pen& pen)
{
    Gdiplus::Color color;
    color.SetFromCOLORREF(series.color);
    Gdiplus::SolidBrush brush(color);
    // Draws nothing unless `time` is positive and exactly the time of a point in the series.
    auto marker = [&](std::int32_t time, int direction) {
        const auto found = series.points.find(time);
        if (time <= 0 || found == series.points.end() || !m_timeAxis)
            return;
        const double value = GetPlotValue(found->second);
        if (!std::isfinite(value))
            return;
        const auto x = static_cast<Gdiplus::REAL>(m_timeAxis->TimeToX(time));
        const auto y = static_cast<Gdiplus::REAL>(YOf(value));
        graphics.DrawLine(&pen, x, y - 5, x, y + 5);
        const Gdiplus::REAL d = static_cast<Gdiplus::REAL>(direction);
        // The tip lies 2 pixels from the line and the base 7. At x 100 the end marker's head runs
        // from 102 to 107 and the start marker's from 98 to 93, so each head points at its line
        // from outside the stretch.
        const Gdiplus::PointF head[3] = {{x + 2 * d, y}, {x + 7 * d, y - 5}, {x + 7 * d, y + 5}};
        graphics.FillClosedCurve(&brush, head, 3, Gdiplus::FillModeWinding, 0.5f);
    };
    marker(series.sweetSpotEnd, 1);
    marker(series.sweetSpotStart, -1);
}
