/*
 * Plots one selected quantity, value or a greek, of each active spread against the underlying
 * price. DrawPane has Recompute sample the current curves once per pixel column into m_columns,
 * then paints background, deviation shading, grid, cross hairs, reference lines and finally the
 * curves, so a repaint with current samples evaluates none of them. The chart's RiskGraphInfo
 * supplies the scales, the axes, the curves and the set that marks this pane's samples as current.
 * Combo box and menu both change the quantity through Select, while the other menu commands go out
 * through optional callbacks.
 */
#include "views/riskgraph/panes/RiskGraphStudyPane.h"
#include "platform/paint/Dc.h"

#include "chart/PriceScalePane.h"
#include "platform/menus/Menu.h"
#include "ui/theme/PenStyle.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphCurves.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/panes/RiskGraphPane.h"
#include "views/riskgraph/panes/UnderlyingPricePane.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The position is the quantity number used throughout: it is the combo's item data, the offset
// from kSwitchFirst and the argument to ValueAt. Index 3, for example, is Theta in all three, so
// the order must not change on its own.
constexpr const char* kQuantityNames[6] = {"Value", "Delta", "Gamma", "Theta", "Vega", "Rho"};

// Orders the records of m_columns by legs alone, so two spreads with equal legs are the same key.
bool SpreadLess(const OptionSpread& a, const OptionSpread& b)
{
    return CompareLegVectors(a.legs, b.legs);
}

// DBL_MIN marks a level that was not set. It is the smallest positive normal double and not the
// most negative one, so zero and negative levels still count as set. NaN and infinities are
// rejected because they have no pixel position.
bool StudyLevelSet(double level)
{
    return level != DBL_MIN && std::isfinite(level);
}
} // namespace

RiskGraphStudyPane::RiskGraphStudyPane(RiskGraphInfo& chart)
    : m_columns(&SpreadLess), m_info(chart), m_selection(chart.m_greekSelection)
{
}

// Takes a quantity chosen elsewhere: it neither calls quantityChanged nor repaints. Before the
// window exists only the member is stored, and OnCreate later selects it in the combo. SetCurSel
// sends no CBN_SELCHANGE, so this does not lead back into Select.
void RiskGraphStudyPane::SetSelection(int quantity)
{
    m_selection = quantity;
    if (m_combo.GetSafeHwnd())
        m_combo.SetCurSel(quantity);
}

void RiskGraphStudyPane::Select(int quantity)
{
    m_selection = quantity;
    if (quantityChanged)
        quantityChanged(quantity);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

double RiskGraphStudyPane::PriceAtX(int x) const
{
    const CUnderlyingPricePane* axis = m_info.m_underlyingPricePane;
    return axis ? axis->XToValue(m_info.m_scales[0], x) : 0.0;
}

int RiskGraphStudyPane::PriceToX(double price) const
{
    const CUnderlyingPricePane* axis = m_info.m_underlyingPricePane;
    return axis ? axis->ValueToX(m_info.m_scales[0], price) : 0;
}

// Uses m_scales[3], the study's own value scale, whereas prices along x use m_scales[0]. Without a
// scale pane every value maps to row 0.
int RiskGraphStudyPane::ValueToY(double value) const
{
    CPriceScalePane* axis = m_info.m_studyScalePane;
    return axis ? axis->GetAxis().ValueToY(m_info.m_scales[3], value) : 0;
}

bool RiskGraphStudyPane::UpdateScales(int)
{
    return m_info.m_studyScalePane && m_info.m_studyScalePane->UpdateWidth();
}

// Rebuilds all samples for the quantity selected at this moment. A later change of m_selection
// does not alter them; they stay until DrawPane calls this again.
void RiskGraphStudyPane::Recompute(int columns, const std::function<double(int)>& priceAt)
{
    if (columns <= 0)
        return;
    m_columns.clear();
    for (const OptionSpreadData& entry : m_info.GetActiveSpreads())
    {
        SpreadRecord& record = m_columns[entry.spread];
        record.colour = entry.color;
        record.largest.reserve(static_cast<size_t>(columns) + 1);
        record.smallest.reserve(static_cast<size_t>(columns) + 1);
        std::vector<const NowAndLaterOptionSpreadValueCalc*> shown;
        bool firstEnabled = true;
        for (const RiskGraphPlotLineData& line : m_info.m_plotLines)
        {
            if (!line.enabled)
                continue;
            record.lines.push_back({line, {}});
            const auto found =
                m_info.m_currentCurves.find(MakeCurveKey(m_info, entry.spread, line, firstEnabled));
            // A missing curve is kept as a null entry so that shown[k] and record.lines[k] stay
            // the same plot line. Its values remain empty, and DrawCurves skips it.
            shown.push_back(found != m_info.m_currentCurves.end() ? found->second.get() : nullptr);
            // Cleared only after the lookup, because the key of a spread's first enabled line is
            // made with true and those of its later lines with false.
            firstEnabled = false;
        }
        // Both ends are included: a width of 300 gives 301 samples, for columns 0 to 300.
        for (int v = 0; v <= columns; ++v)
        {
            const double x = priceAt(v);
            double smallest = kNoSmallestPL;
            double largest = kNoLargestPL;
            for (size_t k = 0; k < shown.size(); ++k)
            {
                if (!shown[k])
                    continue;
                const double value = shown[k]->ValueAt(x, m_selection, 0.0);
                record.lines[k].values.push_back(value);
                // The running extreme has to be the first argument: comparisons with NaN are
                // false, so min and max then return the extreme and a NaN value is ignored. A
                // column without any value keeps the starting pair, with largest below smallest.
                smallest = std::min(smallest, value);
                largest = std::max(largest, value);
            }
            record.largest.push_back(largest);
            record.smallest.push_back(smallest);
        }
    }
}

void RiskGraphStudyPane::DrawCurves(CDC* dc, const CRect& client, int step)
{
    for (const auto& [spread, record] : m_columns)
    {
        if (!m_info.HasSpreadPrices(spread.legs))
            continue;
        for (const LineRecord& line : record.lines)
        {
            if (!line.line.enabled || line.values.empty())
                continue;
            // Bounds the column index by the samples as well as by the window, since the value
            // lambda indexes the vector unchecked.
            const int limit = std::min(static_cast<int>(client.right), static_cast<int>(line.values.size()));
            // Values that are no number are left out: the line joins across them.
            const std::vector<CPoint> points = ColumnPolyline(
                limit, step, [this](int c) { return PriceAtX(c); },
                [&line](int c) { return line.values[static_cast<size_t>(c)]; },
                [this](double value) { return ValueToY(value); });
            if (points.empty())
                continue;
            const PlotLinePenStyle style = PlotLinePen(line.line.style);
            CSmartPen pen(style.penStyle, style.width, record.colour);
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(points.front());
            for (std::size_t i = 1; i < points.size(); ++i)
                dc->LineTo(points[i]);
            // The old pen goes back before the smart pen leaves scope, as GDI cannot properly
            // delete a pen that is still selected.
            dc->SelectObject(old);
        }
    }
}

void RiskGraphStudyPane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    if (m_info.m_chartShown)
        return;
    const ChartColorTable& colours = m_info.GetColors();
    const CMXColorScheme& scheme = GetColorScheme();
    dc->FillSolidRect(&client, colours.chartBackground);

    const ValueScale& price = m_info.m_scales[0];
    const ValueScale& profit = m_info.m_scales[2];
    const std::array<double, 4> ranges{price.max, price.min, profit.max, profit.min};
    // Samples are rebuilt when this pane is absent from m_plotLineExtras or a price or profit
    // range has moved. Whatever else alters the curves, such as another quantity, shows up only
    // once the pane has been taken out of that set.
    if (m_info.m_plotLineExtras.count(this) == 0 || ranges != m_lastRanges)
    {
        Recompute(client.Width(), [this](int x) { return PriceAtX(x); });
        m_info.m_plotLineExtras.insert(this);
        m_lastRanges = ranges;
    }
    const int step = ColumnStep(client.Width());
    const auto& levels = m_info.m_probabilityLevels;

    if (m_info.m_probability.shadeStandardDeviation)
    {
        const COLORREF shades[3] = {scheme.pricePaneBackground, scheme.deviationShadeMiddle,
                                    scheme.deviationShadeOuter};
        const auto fill = [&](int a, int b, COLORREF colour)
        {
            if (b > a)
                dc->FillSolidRect(a, client.top, b - a, client.Height(), colour);
        };
        // Levels 3, 2 and 1 are walked from the left edge inwards. At x = 50, 80 and 120 they fill
        // 0-50 with shades[2], 50-80 with shades[1] and 80-120 with shades[0]. An unset level is
        // skipped, and the next one's shade then starts from the previous edge.
        int a = 0;
        for (int deviation = 3; deviation >= 1; --deviation)
            if (StudyLevelSet(levels[deviation]))
            {
                const int x = PriceToX(levels[deviation]);
                fill(a, x, shades[deviation - 1]);
                a = x;
            }
        // The mirror image from the right edge, using levels 7, 6 and 5. The area between levels 1
        // and 5 keeps the chart background.
        int b = client.right - 1;
        for (int deviation = 3; deviation >= 1; --deviation)
            if (StudyLevelSet(levels[4 + deviation]))
            {
                const int x = PriceToX(levels[4 + deviation]);
                fill(x, b, shades[deviation - 1]);
                b = x;
            }
    }
    CVerticalPriceScale* axis = m_info.m_studyScalePane ? &m_info.m_studyScalePane->GetAxis() : nullptr;
    if (m_info.grid)
    {
        if (m_info.m_underlyingPricePane)
            m_info.m_underlyingPricePane->DrawGridLines(dc, colours.grid, price, client);
        if (axis)
            axis->DrawGridLines(dc, colours.grid, client);
    }
    if (m_info.crossHairs)
    {
        if (m_info.m_underlyingPricePane)
            m_info.m_underlyingPricePane->DrawCrosshairLine(dc, colours.crosshairs, price, client);
        if (axis)
            axis->DrawLastValueLine(dc, colours.crosshairs, client);
    }
    const auto verticalLine = [&](double at, int penStyle, int width, COLORREF colour)
    {
        CSmartPen pen(penStyle, width, colour);
        CPen* old = dc->SelectObject(&pen);
        const int x = PriceToX(at);
        dc->MoveTo(x, client.top);
        dc->LineTo(x, client.bottom);
        dc->SelectObject(old);
    };
    // Entries 0 and 4 are the two probability bounds; the entries after each of them are the
    // deviation levels shaded above.
    if (m_info.m_probability.displayProbability)
        for (int level : {0, 4})
            if (StudyLevelSet(levels[level]))
                verticalLine(levels[level], PS_SOLID, 3, m_info.m_probability.color);
    // Loaded once, so the test and the line use the same price even if it changes meanwhile. A
    // negative price or NaN draws nothing.
    if (const double underlying = m_info.m_underlyingPrice.load(); underlying >= 0)
        verticalLine(underlying, PS_DOT, 1, scheme.plotScaleText);
    {
        CSmartPen pen(PS_DOT, 1, scheme.plotScaleText);
        CPen* old = dc->SelectObject(&pen);
        const int y = ValueToY(0.0);
        dc->MoveTo(client.left, y);
        dc->LineTo(client.right, y);
        dc->SelectObject(old);
    }
    DrawCurves(dc, client, step);
}

int RiskGraphStudyPane::OnCreate(LPCREATESTRUCT cs)
{
    cs->style = (cs->style & ~WS_CLIPCHILDREN) | 0x400;
    cs->dwExStyle |= WS_EX_CONTROLPARENT;
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    if (m_combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                       CRect(0, 0, 100, 400), this, kComboId))
    {
        for (int i = 0; i < 6; ++i)
        {
            const int index = m_combo.AddString(kQuantityNames[i]);
            m_combo.SetItemData(index, static_cast<DWORD_PTR>(i));
        }
        m_combo.SetCurSel(m_selection);
    }
    return 0;
}

void RiskGraphStudyPane::OnLButtonDown(UINT, CPoint point)
{
    m_mouse.Press(*this, point);
}

void RiskGraphStudyPane::OnLButtonUp(UINT, CPoint)
{
    m_mouse.Release(*this);
}

void RiskGraphStudyPane::OnMouseMove(UINT, CPoint point)
{
    // Runs before the cross hair test, so the mouse helper gets each move even with cross hairs
    // turned off.
    m_mouse.Move(*this, m_info, point);
    if (!m_info.crossHairs)
        return;
    PricePanMouse::ShowCrosshair(m_info, m_info.m_studyScalePane, point);
    Invalidate(FALSE);
}

void RiskGraphStudyPane::OnMouseLeave()
{
    m_mouse.Leave(false);
    PricePanMouse::ClearCrosshair(m_info, m_info.m_studyScalePane);
    Invalidate(FALSE);
}

void RiskGraphStudyPane::OnContextMenu(CWnd*, CPoint point)
{
    CMenu menu;
    menu.CreatePopupMenu();
    CMenu switchTo;
    switchTo.CreatePopupMenu();
    for (UINT i = 0; i < 6; ++i)
        switchTo.AppendMenu(MF_STRING, kSwitchFirst + i, kQuantityNames[i]);
    // Detach hands the submenu to the parent menu, which destroys it along with itself. Otherwise
    // switchTo's destructor would destroy the same handle too.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(switchTo.Detach()), "Switch To");
    menu.AppendMenu(MF_STRING, kRemoveStudy, "Remove Study");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kReset, "Reset");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kZoomIn, "Zoom In");
    menu.AppendMenu(MF_STRING, kZoomOut, "Zoom Out");
    TrackContextMenu(menu.GetSafeHmenu(), point.x, point.y, this, true);
}

BOOL RiskGraphStudyPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // The notification code is checked as well, because the combo sends its other notifications
    // under the same id.
    if (id == kComboId && HIWORD(wParam) == CBN_SELCHANGE)
    {
        const int index = m_combo.GetCurSel();
        if (index >= 0)
            Select(static_cast<int>(m_combo.GetItemData(index)));
        return TRUE;
    }
    if (id >= kSwitchFirst && id < kSwitchFirst + 6)
    {
        Select(static_cast<int>(id - kSwitchFirst));
        return TRUE;
    }
    switch (id)
    {
    // This and the commands below count as handled even when no callback is set, so they never
    // reach the base class.
    case kRemoveStudy:
        if (removeStudy)
            removeStudy();
        return TRUE;
    case kReset:
        if (reset)
            reset();
        return TRUE;
    case kZoomIn:
    case kZoomOut:
        if (zoom)
            zoom(id == kZoomIn);
        return TRUE;
    default:
        return CBufferedWnd::OnCommand(wParam, lParam);
    }
}
