/*
 * Draws the option profile as a grid with one row per strike and one column per day, calls to the
 * left of the strike column and puts to the right. Paint lays out the areas, derives one value
 * scale and one bar size from the shown records, refreshes the cached bar images and then draws
 * the strike labels, day headers and sides. DrawSide looks up each cell in the model and draws it
 * either as one bar for the day's sum or as one bar per trade. Axis labels, guides and bars all
 * take their height from OptionProfileValueOffset, which keeps them level with each other.
 */
#include "views/profiles/OptionProfileSummaryPanel.h"

#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "platform/paint/Dc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/ScopedSaveDC.h"

#include <algorithm>
#include <cmath>

namespace optionprofilepaneldetail
{
constexpr int kAxis = OptionProfileLayout::kAxisWidth;
constexpr int kFooterReserve = 18;
// Caps the number of different bar heights; taller rows share these steps instead of getting one
// per pixel.
constexpr int kMaxSteps = 100;

// The panel's colours: the light ones on white, and their counterparts for the dark scheme,
// in which a white panel would glare among the other views.
struct Palette
{
    COLORREF background;
    COLORREF text;
    COLORREF gridPen;
    COLORREF guidePen;
    COLORREF bandEdge;   // strike column, left and right
    COLORREF bandMiddle; // strike column, middle
    COLORREF footerTop;  // day headers and corners
    COLORREF footerBottom;
    COLORREF axisTop; // value axes and loaded cells
    COLORREF axisBottom;
    COLORREF waitingTop; // cells whose trades have not arrived
    COLORREF waitingBottom;
    COLORREF callTint; // at-the-money row, loaded: from axisTop to it
    COLORREF callWaiting;
    COLORREF putTint;
    COLORREF putWaiting;
};

const Palette& PaletteOfScheme()
{
    // Both tables are filled by position, so a field added to or moved within Palette has to be
    // added or moved at the same place in each.
    static constexpr Palette light{
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(170, 170, 170), RGB(221, 221, 221),
        RGB(192, 192, 192), RGB(221, 221, 221), RGB(221, 221, 221), RGB(192, 192, 192),
        RGB(255, 255, 255), RGB(238, 238, 238), RGB(221, 221, 221), RGB(140, 140, 140),
        RGB(204, 204, 255), RGB(0, 0, 128),     RGB(255, 204, 204), RGB(128, 0, 0)};
    static constexpr Palette dark{RGB(0, 0, 0),     RGB(204, 204, 204), RGB(96, 96, 96),  RGB(56, 56, 56),
                                  RGB(51, 51, 51),  RGB(76, 76, 76),    RGB(68, 68, 68),  RGB(44, 44, 44),
                                  RGB(24, 24, 24),  RGB(0, 0, 0),       RGB(96, 96, 96),  RGB(56, 56, 56),
                                  RGB(24, 24, 102), RGB(51, 51, 153),   RGB(102, 24, 24), RGB(153, 51, 51)};
    // Without a visual manager the light colours apply.
    return GetMXVisualManager() != nullptr && GetMXVisualManager()->GetSchemeIndex() == 1 ? dark : light;
}

double CellSum(const std::vector<OptionDaySample>& samples)
{
    double sum = 0.0;
    for (const OptionDaySample& sample : samples)
        sum += sample.value;
    return sum;
}

void Extend(OptionProfileAxis& range, double value)
{
    if (!range.valid)
    {
        range = {true, value, value};
        return;
    }
    range.minimum = std::min(range.minimum, value);
    range.maximum = std::max(range.maximum, value);
}

void Line(CDC* dc, int x1, int y1, int x2, int y2)
{
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
}
} // namespace optionprofilepaneldetail

OptionProfileLayout ComputeOptionProfileLayout(const CRect& client, bool calls, bool puts, int days,
                                               int strikes)
{
    using namespace optionprofilepaneldetail;
    OptionProfileLayout layout;
    const int width = client.Width();
    const int height = client.Height();
    // With both sides shown, a width of 960 leaves (960 - 160) / 2 = 400 pixels a side, or 80 a
    // column for five days. A single side gets the width less 120. A narrow panel ends at 0, not
    // at a negative width.
    layout.sideWidth = calls && puts ? std::max(0, (width - 160) / 2) : std::max(0, width - 120);
    layout.columnWidth = days > 0 ? layout.sideWidth / days : 0;
    // A panel too low for its rows gets rows of no height rather than negative ones.
    layout.rowHeight = strikes > 0 ? std::max(0, (height - kFooterReserve) / strikes) : 0;
    // The footer takes the pixels the row division leaves over. A height of 325 with 10 strikes
    // gives rows of (325 - 18) / 10 = 30 and a footer of 325 - 300 = 25, so the rows end exactly
    // where the footer starts.
    layout.footerHeight = height - strikes * layout.rowHeight;
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    const int S = layout.sideWidth;
    const int gridBottom = B - layout.footerHeight;
    if (calls)
    {
        // The calls are anchored to the left edge and the puts to the right, each with its value
        // axis on the outer side; the footer leaves out the axis width, which the corner fills.
        layout.callsArea = CRect(L, T, L + kAxis + S, gridBottom);
        layout.callsFooter = CRect(L + kAxis, gridBottom, L + kAxis + S, B);
        layout.callsCorner = CRect(L, gridBottom, L + kAxis, B);
    }
    if (puts)
    {
        layout.putsArea = CRect(R - kAxis - S, T, R, gridBottom);
        layout.putsFooter = CRect(R - kAxis - S, gridBottom, R - kAxis, B);
        layout.putsCorner = CRect(R - kAxis, gridBottom, R, B);
    }
    // The strike column is whatever lies between the sides, including an odd pixel from halving
    // the width. Where a side is hidden it reaches the panel's edge.
    const int strikeLeft = calls ? L + kAxis + S : L;
    const int strikeRight = puts ? R - kAxis - S : R;
    layout.strikeColumn = CRect(strikeLeft, T, strikeRight, gridBottom);
    layout.strikeCorner = CRect(strikeLeft, gridBottom, strikeRight, B);
    return layout;
}

double OptionProfileAxisTop(const OptionProfileAxis& range)
{
    // Rounds up to a full hundred: 250 gives 300, and 300 stays 300. An invalid range or one
    // without a positive value gives 100, so the result can always serve as a divisor.
    const double m = std::max(range.minimum, range.maximum);
    if (range.valid && m > 0)
        return std::ceil(m / 100.0) * 100.0;
    return 100.0;
}

int OptionProfileValueOffset(int bandHeight, double value, double top)
{
    if (top <= 0)
        return 0;
    // The offset counts pixels up from the row's bottom. Half a label and two pixels stay free
    // above the full scale, so its label does not run out of the row. With 40 usable pixels and a
    // top of 200, a value of 50 lies 10 pixels up; negative values are held at 0.
    const double usable = bandHeight - OptionProfileLayout::kLabelHeight / 2 - 2;
    return std::max(0, static_cast<int>(std::floor(usable * value / top + 0.5)));
}

void OptionProfileSummaryPanel::SetCriteria(const OptionProfileCriteria& criteria)
{
    m_criteria = criteria;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void OptionProfileSummaryPanel::SetModel(std::shared_ptr<OptionProfileModel> model)
{
    m_model = std::move(model);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

template <class Visit> void OptionProfileSummaryPanel::ForEachShownRecord(Visit visit) const
{
    if (!m_model)
        return;
    if (m_criteria.calls && m_criteria.puts)
    {
        for (const OptionDayRecord& record : m_model->Records())
            visit(record);
        return;
    }
    // Exactly one flag is set or none, so the calls flag alone names the side: false here means
    // puts.
    if (m_criteria.calls || m_criteria.puts)
        for (const OptionDayRecord& record : m_model->SideRecords(m_criteria.calls))
            visit(record);
}

OptionProfileAxis OptionProfileSummaryPanel::GetTotalRange() const
{
    OptionProfileAxis range;
    // A record without samples counts as a sum of 0, so one shown record is enough to make the
    // range valid.
    ForEachShownRecord(
        [&](const OptionDayRecord& record)
        { optionprofilepaneldetail::Extend(range, optionprofilepaneldetail::CellSum(record.samples)); });
    return range;
}

OptionProfileAxis OptionProfileSummaryPanel::GetTradeRange() const
{
    OptionProfileAxis range;
    // Unlike the totals, records without samples add nothing here. With no trades at all the range
    // stays invalid and the axis falls back to 100.
    ForEachShownRecord(
        [&](const OptionDayRecord& record)
        {
            for (const OptionDaySample& sample : record.samples)
                optionprofilepaneldetail::Extend(range, sample.value);
        });
    return range;
}

int OptionProfileSummaryPanel::LargestTradeCount() const
{
    int largest = 0;
    ForEachShownRecord([&](const OptionDayRecord& record)
                       { largest = std::max(largest, static_cast<int>(record.samples.size())); });
    return largest;
}

void OptionProfileSummaryPanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    Paint(dc, client);
}

void OptionProfileSummaryPanel::Paint(CDC* dc, const CRect& client)
{
    using namespace optionprofilepaneldetail;
    const Palette& colours = PaletteOfScheme();
    dc->FillSolidRect(&client, colours.background);
    // DrawSide takes the first expiration without testing for one, and the layout divides by the
    // days and strikes, so an empty set ends the drawing here with just the background.
    if (m_criteria.expirations.empty() || !m_model || m_model->Days().empty() || m_model->Strikes().empty())
        return;
    const int days = static_cast<int>(m_model->Days().size());
    const int strikes = static_cast<int>(m_model->Strikes().size());
    const OptionProfileLayout layout =
        ComputeOptionProfileLayout(client, m_criteria.calls, m_criteria.puts, days, strikes);
    if (layout.rowHeight <= 0)
        return;

    SideGeometry geometry;
    geometry.columnWidth = layout.columnWidth;
    geometry.rowHeight = layout.rowHeight;
    // One scale serves both sides and all cells, which makes bar heights comparable across the
    // panel. It follows the largest single trade in the histogram and the largest daily sum
    // otherwise.
    geometry.top = OptionProfileAxisTop(m_criteria.histogram ? GetTradeRange() : GetTotalRange());
    geometry.barCount = m_criteria.histogram ? LargestTradeCount() : 1;
    // The two extra slots leave room at the cell's edges, and the 1 is the gap between bars. A
    // column of 80 with at most 6 trades gives 80 / 8 - 1 = 9 pixels a bar; with 60 trades it
    // gives 80 / 62 - 1 = 0, so the bars become 1 pixel wide and lose their gap.
    const int perBar = layout.columnWidth / (geometry.barCount + 2) - 1;
    geometry.barWidth = std::max(1, perBar);
    geometry.barsFit = perBar >= 1;
    const int barHeight = OptionProfileValueOffset(layout.rowHeight, geometry.top, geometry.top) -
                          OptionProfileValueOffset(layout.rowHeight, 0, geometry.top);
    // More steps than pixels of bar height could not be told apart.
    const int steps = std::min(kMaxSteps, barHeight);
    // Rows of 8 pixels or less leave no height between the zero line and the full scale.
    geometry.drawBars = barHeight > 0;
    // The images are kept between paints and rebuilt only when their size or step count changes.
    // Their colours do not depend on the scheme, so a scheme change needs no rebuild. This has to
    // precede the cells, because BarIndex scales by m_steps.
    if (geometry.drawBars && (geometry.barWidth != m_barWidth || barHeight != m_barHeight ||
                              steps != m_steps || !m_callImages.IsCreated() || !m_putImages.IsCreated()))
    {
        m_barWidth = geometry.barWidth;
        m_barHeight = barHeight;
        m_steps = steps;
        BuildDotImageList(m_callImages, m_barWidth, m_barHeight, m_steps, 0, RGB(0, 0, 255), RGB(0, 255, 255),
                          true);
        BuildDotImageList(m_putImages, m_barWidth, m_barHeight, m_steps, 0, RGB(255, 0, 0),
                          RGB(255, 255, 255), true);
    }

    // The pen outlives the guard that deselects it.
    CPen gridPen(PS_SOLID, 1, colours.gridPen);
    ScopedSaveDC guard(dc);
    SelectFontIfAny(dc, SharedUiFont());
    dc->SelectObject(&gridPen);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colours.text);

    FillGradientRect3(dc, layout.strikeColumn, colours.bandEdge, colours.bandMiddle, colours.bandEdge, true);
    const int gridBottom = client.bottom - layout.footerHeight;
    int k = 0;
    for (const double strike : m_model->Strikes())
    {
        // Rows count upward from the footer and the set is ascending, so the lowest strike is at
        // the bottom. With rows of 30 and a grid bottom of 300, the first label spans 270 to 300
        // and the second 240 to 270.
        CRect label(layout.strikeColumn.left, gridBottom - (k + 1) * layout.rowHeight,
                    layout.strikeColumn.right, gridBottom - k * layout.rowHeight);
        dc->DrawText("$" + NumberToText(strike, 2), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (k >= 1)
            Line(dc, label.left, label.bottom, label.right, label.bottom);
        ++k;
    }
    FillGradientRect3(dc, layout.strikeCorner, colours.bandEdge, colours.bandMiddle, colours.bandEdge, true);
    if (m_criteria.calls)
        FillGradientRect(dc, layout.callsCorner, colours.footerTop, colours.footerBottom, false);
    if (m_criteria.puts)
        FillGradientRect(dc, layout.putsCorner, colours.footerTop, colours.footerBottom, false);
    if (m_criteria.calls)
    {
        DrawDayHeader(dc, layout.callsFooter, layout.columnWidth);
        DrawSide(dc, layout.callsArea, geometry, true, m_callImages);
    }
    if (m_criteria.puts)
    {
        DrawDayHeader(dc, layout.putsFooter, layout.columnWidth);
        DrawSide(dc, layout.putsArea, geometry, false, m_putImages);
    }
}

void OptionProfileSummaryPanel::DrawDayHeader(CDC* dc, const CRect& footer, int columnWidth) const
{
    using namespace optionprofilepaneldetail;
    FillGradientRect(dc, footer, PaletteOfScheme().footerTop, PaletteOfScheme().footerBottom, false);
    int j = 0;
    for (const std::int32_t day : m_model->Days())
    {
        CRect column(footer.left + j * columnWidth, footer.top, footer.left + (j + 1) * columnWidth,
                     footer.bottom);
        dc->DrawText(FormatMonthDayDate(day, false, false), &column, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (j >= 1)
            Line(dc, column.left, footer.top, column.left, footer.bottom);
        ++j;
    }
}

void OptionProfileSummaryPanel::DrawSide(CDC* dc, const CRect& area, const SideGeometry& geometry,
                                         bool isCall, const CDotImageList& images) const
{
    using namespace optionprofilepaneldetail;
    const int rh = geometry.rowHeight;
    const int cw = geometry.columnWidth;
    const int strikes = static_cast<int>(m_model->Strikes().size());
    const int days = static_cast<int>(m_model->Days().size());
    const int axisLeft = isCall ? area.left : area.right - kAxis;
    for (int k = 0; k < strikes; ++k)
        DrawRowAxis(dc, CRect(axisLeft, area.bottom - (k + 1) * rh, axisLeft + kAxis, area.bottom - k * rh),
                    isCall, geometry.top);

    // Only the first expiration is drawn; Paint has already returned if there is none.
    const std::int32_t expiry = *m_criteria.expirations.begin();
    const auto atm = m_model->atTheMoneyStrikes.find(expiry);
    int k = 0;
    for (const double strike : m_model->Strikes())
    {
        // The strikes are compared exactly, so a row is marked only if the map holds the very same
        // double as the strike set. Calls and puts can mark different rows.
        const bool atTheMoney = atm != m_model->atTheMoneyStrikes.end() &&
                                strike == (isCall ? atm->second.first : atm->second.second);
        int j = 0;
        for (const std::int32_t day : m_model->Days())
        {
            // Days run from left to right on both sides. Calls count from their axis on the left,
            // puts back from their axis on the right, so pixels left over by the column division
            // fall next to the strike column.
            const int left = isCall ? area.left + kAxis + j * cw : area.right - kAxis - (days - j) * cw;
            const CRect cell(left, area.bottom - (k + 1) * rh, left + cw, area.bottom - k * rh);
            // A combination without a record comes back empty and not loaded, and is therefore
            // drawn in the waiting colours.
            const OptionDayCell data = m_model->FindRecord(expiry, isCall, strike, day);
            if (m_criteria.histogram)
                DrawCellHistogram(dc, cell, geometry, isCall, atTheMoney, data, images);
            else
                DrawCellTotal(dc, cell, geometry, isCall, atTheMoney, data, images);
            ++j;
        }
        ++k;
    }

    // The grid lines come after the cells, whose backgrounds would otherwise paint over them.
    const int gridLeft = isCall ? area.left + kAxis : area.right - kAxis - days * cw;
    const int axisEdge = isCall ? area.left + kAxis : area.right - kAxis;
    Line(dc, axisEdge, area.top, axisEdge, area.bottom);
    for (int j = 1; j < days; ++j)
        Line(dc, gridLeft + j * cw, area.top, gridLeft + j * cw, area.bottom);
    for (int row = 1; row < strikes; ++row)
        Line(dc, area.left, area.bottom - row * rh, area.right, area.bottom - row * rh);
}

void OptionProfileSummaryPanel::DrawRowAxis(CDC* dc, const CRect& cell, bool isCall, double top) const
{
    using namespace optionprofilepaneldetail;
    // The guard puts the text alignment back, so the change made for these labels does not reach
    // later text.
    ScopedSaveDC guard(dc);
    FillGradientRect(dc, cell, PaletteOfScheme().axisTop, PaletteOfScheme().axisBottom, false);
    dc->SetTextAlign((isCall ? TA_RIGHT : TA_LEFT) | TA_TOP);
    const int x = isCall ? cell.right - 5 : cell.left + 5;
    const int h = cell.Height();
    // A top of 300 is labelled at 150 and 300. Subtracting half the label height centres each
    // number on the height its value has in the row.
    for (const double value : {top * 0.5, top})
        dc->TextOut(x, cell.bottom - OptionProfileValueOffset(h, value, top) - m_labelHeight / 2,
                    NumberToText(value, 0));
}

void OptionProfileSummaryPanel::DrawCellGuides(CDC* dc, const CRect& cell, double top) const
{
    using namespace optionprofilepaneldetail;
    CPen pen(PS_SOLID, 1, PaletteOfScheme().guidePen);
    ScopedSaveDC guard(dc);
    dc->SelectObject(&pen);
    const int h = cell.Height();
    // These are the two values DrawRowAxis labels, so each guide continues its label's height
    // across the cell.
    for (const double value : {top * 0.5, top})
    {
        const int y = cell.bottom - OptionProfileValueOffset(h, value, top);
        Line(dc, cell.left + 2, y, cell.right - 2, y);
    }
}

void OptionProfileSummaryPanel::DrawCellBackground(CDC* dc, const CRect& cell, bool isCall, bool atTheMoney,
                                                   bool loaded) const
{
    using namespace optionprofilepaneldetail;
    const Palette& colours = PaletteOfScheme();
    COLORREF upper = colours.axisTop;
    COLORREF lower = colours.axisBottom;
    if (atTheMoney)
    {
        // The tint moves with the state: a loaded at-the-money cell fades from the normal axis
        // colour into the tint, a waiting one starts at the tint and fades into the side's waiting
        // colour.
        const COLORREF tint = isCall ? colours.callTint : colours.putTint;
        upper = loaded ? colours.axisTop : tint;
        lower = loaded ? tint : (isCall ? colours.callWaiting : colours.putWaiting);
    }
    else if (!loaded)
    {
        upper = colours.waitingTop;
        lower = colours.waitingBottom;
    }
    FillGradientRect(dc, cell, upper, lower, false);
}

int OptionProfileSummaryPanel::BarIndex(double value, int rowHeight, double top) const
{
    const int zero = OptionProfileValueOffset(rowHeight, 0, top);
    const int full = OptionProfileValueOffset(rowHeight, top, top) - zero;
    if (full <= 0)
        return 0;
    // Scales the value's pixel height to the image steps, dropping the fraction: 50 of 200 pixels
    // with 100 steps gives 25. The lower bound of 1 keeps a very small trade visible. The clamp
    // needs m_steps to be at least 1, which Paint ensures before it lets bars be drawn.
    const int index = static_cast<int>(
        static_cast<double>(OptionProfileValueOffset(rowHeight, value, top) - zero) / full * m_steps);
    return std::clamp(index, 1, m_steps);
}

void OptionProfileSummaryPanel::DrawCellTotal(CDC* dc, const CRect& cell, const SideGeometry& geometry,
                                              bool isCall, bool atTheMoney, const OptionDayCell& data,
                                              const CDotImageList& images) const
{
    DrawCellBackground(dc, cell, isCall, atTheMoney, data.loaded);
    DrawCellGuides(dc, cell, geometry.top);
    const double sum = optionprofilepaneldetail::CellSum(data.samples);
    // BarIndex never goes below 1 in a row with bar height, so an empty day must be stopped here
    // or it would show a small bar.
    if (sum <= 0 || !geometry.drawBars)
        return;
    // The image is as tall as the full scale, so placing its top at that height puts its lower
    // edge on the cell's bottom whatever step is drawn.
    images.Draw(dc, BarIndex(sum, cell.Height(), geometry.top),
                (cell.left + cell.right) / 2 - geometry.barWidth / 2,
                cell.bottom - OptionProfileValueOffset(cell.Height(), geometry.top, geometry.top));
}

void OptionProfileSummaryPanel::DrawCellHistogram(CDC* dc, const CRect& cell, const SideGeometry& geometry,
                                                  bool isCall, bool atTheMoney, const OptionDayCell& data,
                                                  const CDotImageList& images) const
{
    DrawCellBackground(dc, cell, isCall, atTheMoney, data.loaded);
    DrawCellGuides(dc, cell, geometry.top);
    if (!geometry.drawBars)
        return;
    const int step = geometry.barsFit ? geometry.barWidth + 1 : geometry.barWidth;
    // Leaves one and a half steps free at the right. With a step of 10 the first bar starts 25
    // pixels from the right edge and the second 35, so the first stored trade is the rightmost.
    const int start = cell.right + (-3 * step) / 2;
    const int y = cell.bottom - OptionProfileValueOffset(cell.Height(), geometry.top, geometry.top);
    int k = 1;
    for (const OptionDaySample& trade : data.samples)
    {
        const int x = start - k * step;
        // A bar that would touch or cross the left edge ends the row of bars; the trades after it
        // are not drawn.
        if (x <= cell.left)
            break;
        images.Draw(dc, BarIndex(trade.value, cell.Height(), geometry.top), x, y);
        ++k;
    }
    const int count = static_cast<int>(data.samples.size());
    // Applies the loop's own edge test to the last trade, so the triangle appears just when some
    // trades were left out. In a cell of 80 pixels with a step of 1, 78 bars fit and the 79th
    // brings it up. Cells still waiting for data do not get it.
    if (data.loaded && count > 0 && start - count * step <= cell.left)
        FillTriangleLeft(dc, cell.left + 2, cell.top + cell.Height() / 2, 6, 6,
                         isCall ? RGB(0, 0, 255) : RGB(255, 0, 0));
}
