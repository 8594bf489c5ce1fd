/*
 * Draws a stack of chart sections with one column per day: daily volume, its split by trade type
 * and, when expanded, the single trades of one selected day. New criteria or a new store lead to
 * Recompute, which fills the per-day buckets and the axes, then to SizeChanged, which lays out the
 * sections and scroll bar, and then to a repaint that mainly reads those results. The selected
 * day, the large-trade limit and the scroll offset are shared by axis scaling, hit testing and
 * painting, which walk the same list with the same geometry and must stay in step. The option
 * panel rebuilds its buckets on each update, while the stock panel adds just the pending trades
 * when it can.
 */
#include "views/profiles/TradeProfilePanel.h"

#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/PenStyle.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/ScopedSaveDC.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tradeprofilepaneldetail
{
constexpr COLORREF kOverallEdge = RGB(38, 76, 153);
constexpr COLORREF kOverallCentre = RGB(51, 102, 204);
constexpr COLORREF kLargeEdge = RGB(95, 38, 153);
constexpr COLORREF kLargeCentre = RGB(127, 51, 204);
constexpr COLORREF kOutline = RGB(153, 38, 38);

TradeProfilePanel::Colors SchemeColors()
{
    // The dark scheme is recognised by the address of its record, not by comparing colours. Both
    // lists below fill Colors by position, so they must follow the order of its fields.
    const bool dark = &GetColorScheme() == &GetSchemeRecord(kSchemeDark);
    if (dark)
        return {RGB(68, 68, 68), RGB(27, 56, 82), RGB(204, 204, 204), RGB(0, 0, 0),    RGB(76, 76, 76),
                RGB(25, 25, 25), RGB(27, 56, 82), RGB(192, 192, 192), RGB(68, 68, 68), RGB(204, 204, 204)};
    return {RGB(208, 204, 184), RGB(36, 73, 107), RGB(0, 0, 0),       RGB(255, 255, 255), RGB(178, 178, 178),
            RGB(183, 177, 154), RGB(36, 73, 107), RGB(255, 255, 255), RGB(208, 204, 184), RGB(0, 0, 0)};
}

std::string MonthDay(std::int32_t day)
{
    int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(day, year, month, dayOfMonth, hour, minute, second);
    char text[16];
    std::snprintf(text, sizeof(text), "%02d/%02d", month, dayOfMonth);
    return text;
}

void HLine(CDC* dc, int x1, int x2, int y)
{
    dc->MoveTo(x1, y);
    dc->LineTo(x2, y);
}

void VLine(CDC* dc, int x, int y1, int y2)
{
    dc->MoveTo(x, y1);
    dc->LineTo(x, y2);
}

void Fill(CDC* dc, int left, int top, int right, int bottom, COLORREF color)
{
    const CRect rect(left, top, right, bottom);
    dc->FillSolidRect(&rect, color);
}

int StandardFontHeight()
{
    // The sign is dropped because the result is used as a pixel distance, and a height of 0 falls
    // back to 13 so that labels keep some room.
    const int height = std::abs(GetPrivateFonts().textHeights[0]);
    return height > 0 ? height : 13;
}

CFont* BoldFont()
{
    // Falls back to the shared font while the bold one has no handle. That font can be missing
    // too, which is why callers select the result through SelectFontIfAny.
    CFont* bold = &GetPrivateFonts().font10Bold;
    return bold->GetSafeHandle() ? bold : SharedUiFont();
}
} // namespace tradeprofilepaneldetail

// ---- Scroll bar ------------------------------------------------------------------------

void TradeProfileScrollBar::SetInfo(int maximum, int page, int position)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = maximum;
    // nPage is unsigned, so a negative page would turn into a huge one without the lower bound.
    info.nPage = static_cast<UINT>(std::max(0, page));
    info.nPos = position;
    // The values are stored even before the window exists; the last argument asks for a redraw
    // once there is a handle.
    m_bars.SetScrollInfo(SB_HORZ, info, GetSafeHwnd() != nullptr);
}

LRESULT TradeProfileScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (m_bars.ForwardHostMessage(message, wParam, lParam, result))
        return result;
    // The bar does not scroll anything itself. It passes the message on with its own handle as the
    // sender, and the panel's WindowProc hands it to OnScroll.
    if (message == WM_HSCROLL)
    {
        if (CWnd* parent = GetParent())
            return parent->SendMessage(WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(GetSafeHwnd()));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- Panel -----------------------------------------------------------------------------

TradeProfilePanel::TradeProfilePanel(std::span<const TradeProfileTradeType> types, const char* volumeTitle,
                                     int keyBlockBase, bool showAll, bool stock)
    : m_types(types), m_showAll(showAll), m_stock(stock), m_volumeTitle(volumeTitle),
      m_keyBlockBase(keyBlockBase), m_fontHeight(tradeprofilepaneldetail::StandardFontHeight()),
      m_colors(tradeprofilepaneldetail::SchemeColors()), m_expandButton('^')
{
}

TradeProfilePanel::~TradeProfilePanel() = default;

int TradeProfilePanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    const CSize glyph = GetPrivateFonts().toolGlyphSize;
    const CSize buttonSize(glyph.cx > 0 ? glyph.cx : 20, glyph.cy > 0 ? glyph.cy : 20);
    m_expandButton.Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                          CRect(0, 0, buttonSize.cx, buttonSize.cy), this, kExpandCommand);
    // Created in the expanded colours whatever the state, as the strip shows it first.
    m_expandButton.SetFaceColor(m_colors.expandedFace, FALSE);
    m_expandButton.SetTextColor(m_colors.expandedGlyph);
    m_expandButton.SetGlyph(m_expanded ? 'v' : '^');
    m_expandButton.SetTooltip(m_expanded ? "Collapse" : "Expand");

    // Created hidden, because whether it is needed is known once Layout has compared the trade
    // count with the page width. SizeChanged shows it then.
    m_scrollBar.CreateEx(0, nullptr, "", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 100, 16), this,
                         kScrollBarId);

    const CRect checkRect = DlgRect(0, 0, 64, 8);
    m_showAllCheck.Create("Show All Trades",
                          WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX | (m_expanded ? WS_VISIBLE : 0), checkRect,
                          this, kShowAllCommand);
    if (CFont* font = SharedUiFont())
        m_showAllCheck.SetFont(font);
    m_showAllCheck.SetCheck(m_showAll ? BST_CHECKED : BST_UNCHECKED);
    // The size is read back from the created control: Layout centres the box by this height and
    // moves it without resizing it.
    CRect client;
    m_showAllCheck.GetClientRect(&client);
    m_checkSize = client.Size();
    return 0;
}

LRESULT TradeProfilePanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_LBUTTONUP:
        OnClick(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_MOUSEMOVE:
        OnHover(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_HSCROLL:
        // The thumb position arrives as a signed 16-bit number. UpdateTradeScrollInfo scales the
        // range so that it fits.
        OnScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    default:
        return CBufferedWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL TradeProfilePanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case kExpandCommand:
        OnExpandCollapse();
        return TRUE;
    case kShowAllCommand:
        // Other notifications of the check box are swallowed here without effect, so that just a
        // click toggles the list.
        if (HIWORD(wParam) == BN_CLICKED)
            OnShowAllTrades();
        return TRUE;
    default:
        return CBufferedWnd::OnCommand(wParam, lParam);
    }
}

CBrush* TradeProfilePanel::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, wnd == &m_showAllCheck ? 2 : 0, 0);
}

void TradeProfilePanel::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    SizeChanged();
}

// Layout has to come first, since it sets m_needsScroll and m_pageWidth, which the rest depends
// on. The scroll offset is then pulled back into range, because a wider window or a shorter list
// can leave it past the end.
void TradeProfilePanel::SizeChanged()
{
    Layout();
    if (m_needsScroll)
    {
        const int count = ShownTradeCount();
        // The furthest offset is the part of the content that does not fit: 100 trades take 1,505
        // pixels, so a page of 600 leaves 905.
        const int maximum = std::max(0, TradeProfileBreakdownContentWidth(count) - m_pageWidth);
        m_scrollOffset = std::clamp(m_scrollOffset, 0, maximum);
        PlaceScrollBar();
        UpdateTradeScrollInfo();
        // The axis is scaled to the bars in view, and a new width changes which those are. The
        // stock panel does not rescale here; it does so in UpdateTradeAxis and after user input.
        if (!m_stock)
            RecomputeTradeAxis();
    }
    if (m_scrollBar.GetSafeHwnd())
        m_scrollBar.ShowWindow(m_needsScroll ? SW_SHOW : SW_HIDE);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void TradeProfilePanel::Redraw()
{
    // Callers may set criteria or a model before the window is created; there is nothing to
    // repaint then. The stock panel invalidates just its own surface, while the option panel
    // repaints its frame and children as well.
    if (!GetSafeHwnd())
        return;
    if (m_stock)
        Invalidate(FALSE);
    else
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TradeProfilePanel::PlaceScrollBar()
{
    // The third section has no columns while the panel is collapsed, so there is no place for the
    // bar. When expanded it goes into the strip that Layout keeps free between the third section
    // and the key.
    if (!m_scrollBar.GetSafeHwnd() || m_columns[2].empty())
        return;
    const CRect& first = m_columns[2].front();
    const int height = GetSystemMetrics(SM_CYHSCROLL);
    m_scrollBar.SetWindowPos(nullptr, first.left, first.bottom, m_plot.Width(), height,
                             SWP_NOZORDER | SWP_NOACTIVATE);
}

// Stores the values and nothing more. Buckets and axes built with the old limit stay as they are
// until the caller recomputes them.
void TradeProfilePanel::SetThreshold(int days, int largeTradeVolume)
{
    m_days = days;
    m_largeTradeVolume = largeTradeVolume;
}

// Keeps the selected day if the store still has it, otherwise moves to the latest day, or to 0
// when there is none. The result is true whenever the day was not kept, so an empty store gives
// true on each call; the stock panel takes this as a sign to count the shown trades afresh.
bool TradeProfilePanel::SettleSelectedDay()
{
    const std::set<std::int32_t>* days = m_store ? &m_store->Days() : nullptr;
    const bool present = days && m_selectedDay != 0 && days->count(m_selectedDay) != 0;
    if (present)
        return false;
    m_selectedDay = days && !days->empty() ? *days->rbegin() : 0;
    return true;
}

void TradeProfilePanel::UpdateDailyAxis()
{
    // Starts invalid so that the first bucket sets the range. Without buckets it stays invalid and
    // the axis becomes 0 to 100. The overall totals suffice, as the large trades are part of them
    // and cannot be higher.
    TradeProfileAxis range{false, 0.0, 0.0};
    for (const auto& [day, bucket] : m_buckets)
    {
        const double total = bucket.Total();
        if (!range.valid)
            range = {true, total, total};
        range.minimum = std::min(range.minimum, total);
        range.maximum = std::max(range.maximum, total);
    }
    m_dailyAxis = MakeTradeProfileNiceAxis(range);
}

// Copies the shown trades of the selected day in the order the store holds them. The order
// matters: axis scaling, hovering and painting derive each bar's x from its place in this list.
TradeProfileModelBase::TradeList TradeProfilePanel::ShownTrades() const
{
    TradeProfileModelBase::TradeList shown;
    if (!m_store || m_selectedDay == 0)
        return shown;
    const TradeProfileModelBase::TradeList* list = m_store->FindTradesOfDay(m_selectedDay);
    if (!list)
        return shown;
    for (const TradeProfileTrade& trade : *list)
        if (m_showAll || trade.volume >= static_cast<double>(m_largeTradeVolume))
            shown.push_back(trade);
    return shown;
}

// Counts without copying the list. It has to agree with the size of ShownTrades, or the scroll
// range would not fit the bars drawn.
int TradeProfilePanel::ShownTradeCount() const
{
    if (!m_store || m_selectedDay == 0)
        return 0;
    const TradeProfileModelBase::TradeList* list = m_store->FindTradesOfDay(m_selectedDay);
    return list ? CountShownTrades(*list, m_showAll, m_largeTradeVolume) : 0;
}

// Spans the whole plot rather than one day's column, because the selected day's trades use the
// full width. It is derived from m_plot and m_sectionHeight and so is valid only after Layout.
CRect TradeProfilePanel::BreakdownArea() const
{
    CRect client;
    GetClientRect(&client);
    const int top = client.top + 2 * m_sectionHeight;
    return CRect(m_plot.left, top + kSubHeaderBottom, m_plot.right, top + m_sectionHeight);
}

bool TradeProfilePanel::NeedsTradeScrollBar() const
{
    if (!m_expanded)
        return false;
    // Reads m_pageWidth, so the page width must be up to date before the call; Layout sets it just
    // ahead.
    return TradeProfileBreakdownNeedsScroll(m_pageWidth, ShownTradeCount());
}

void TradeProfilePanel::RecomputeTradeAxis()
{
    const double threshold = m_largeTradeVolume;
    // The range starts at the large-trade limit, which keeps the limit line inside the chart even
    // if all trades in view are smaller. With a limit of 50 and visible trades of 30 and 420, the
    // maximum of 420 takes step 40 and the axis ends at 440.
    TradeProfileAxis range{true, threshold, threshold};
    const CRect area = BreakdownArea();
    const TradeProfileModelBase::TradeList shown = ShownTrades();
    const TradeProfileBreakdownGeometry g =
        ComputeTradeProfileBreakdown(area.Width(), static_cast<int>(shown.size()));
    int x = area.left + g.firstOffset - m_scrollOffset;
    for (const TradeProfileTrade& trade : shown)
    {
        // Only bars that lie wholly inside the area count, the same rule DrawIndividualTrades
        // uses. A huge trade scrolled out of view therefore does not flatten the visible ones.
        if (x + g.barWidth > area.right)
            break;
        if (x >= area.left)
        {
            range.minimum = std::min(range.minimum, trade.volume);
            range.maximum = std::max(range.maximum, trade.volume);
        }
        x += g.barWidth + 5;
    }
    m_tradeAxis = MakeTradeProfileNiceAxis(range);
}

void TradeProfilePanel::Layout()
{
    CRect client;
    GetClientRect(&client);
    // An empty store still gets one column, which also keeps the division below from dividing by
    // zero.
    const int n = m_store && !m_store->Days().empty() ? static_cast<int>(m_store->Days().size()) : 1;
    // The division drops the remainder: 700 pixels and 3 days give columns of 203 and a page of
    // 609. The plot is 609 wide as well, and the right axis starts directly after it, so the spare
    // pixel ends up at the right edge.
    const int w = std::max(0, (client.Width() - 90) / n);
    m_dayCount = n;
    m_columnWidth = w;
    m_pageWidth = w * n;
    m_needsScroll = NeedsTradeScrollBar();
    // A needed scroll bar takes its height out of all sections evenly, and keyTop adds it back
    // below the last one. The key strip thus stays below the bar and does not jump when the bar
    // appears.
    const int e = m_needsScroll ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    const int h = std::max(0, (client.Height() - e - kKeyHeight) / m_sections);
    m_sectionHeight = h;
    const int keyTop =
        std::min(static_cast<int>(client.bottom), static_cast<int>(client.top) + m_sections * h + e);
    m_keyStrip = CRect(client.left, keyTop, client.right,
                       std::min(static_cast<int>(client.bottom), keyTop + kKeyHeight));
    m_leftAxis =
        CRect(client.left, client.top, std::min(client.right, client.left + kAxisWidth), client.bottom);
    m_plot = CRect(m_leftAxis.right, client.top, std::min(client.right, m_leftAxis.right + w * n), keyTop);
    m_rightAxis =
        CRect(m_plot.right, client.top, std::min(client.right, m_plot.right + kAxisWidth), client.bottom);
    // The third list is cleared as well when just two sections are shown; other methods take its
    // emptiness to mean that there is no breakdown.
    for (int s = 0; s < 3; ++s)
    {
        m_columns[s].clear();
        if (s >= m_sections)
            continue;
        for (int d = 0; d < n; ++d)
            m_columns[s].emplace_back(m_plot.left + d * w, client.top + s * h, m_plot.left + (d + 1) * w,
                                      client.top + (s + 1) * h);
    }
    if (m_expanded && m_showAllCheck.GetSafeHwnd() && !m_columns[2].empty())
    {
        const CRect& first = m_columns[2].front();
        m_showAllCheck.SetWindowPos(nullptr, first.left, first.top + (kTitleHeight - m_checkSize.cy) / 2, 0,
                                    0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    }
    // The outline is derived from the columns, so it has to be rebuilt after them.
    UpdateSelectionOutline();
}

void TradeProfilePanel::UpdateSelectionOutline()
{
    m_selectionOutline.SetRectEmpty();
    if (!m_expanded || !m_store || m_store->Days().empty() || m_selectedDay == 0 || m_columns[1].empty())
        return;
    // Days and columns share one ascending order, so the position of the day in the set is its
    // column index. A day that is not found, or has no column yet, falls back to the first column.
    std::size_t index = 0;
    const auto& days = m_store->Days();
    const auto found = days.find(m_selectedDay);
    if (found != days.end())
        index = static_cast<std::size_t>(std::distance(days.begin(), found));
    if (index >= m_columns[0].size())
        index = 0;
    // One rectangle covers the day's columns in the first two sections. OnClick uses it too, to
    // ignore clicks on the day already selected.
    CRect outline = m_columns[0][index];
    outline.bottom = m_columns[1][index].bottom;
    outline.top += 2;
    outline.right += 1;
    outline.bottom -= 1;
    m_selectionOutline = outline;
}

void TradeProfilePanel::StyleExpandButton(bool expanded)
{
    m_expandButton.SetGlyph(expanded ? 'v' : '^');
    m_expandButton.SetTooltip(expanded ? "Collapse" : "Expand");
    m_expandButton.SetFaceColor(expanded ? m_colors.expandedFace : m_colors.collapsedFace, FALSE);
    m_expandButton.SetTextColor(expanded ? m_colors.expandedGlyph : m_colors.collapsedGlyph);
}

void TradeProfilePanel::OnExpandCollapse()
{
    m_expanded = !m_expanded;
    // Layout divides the height by this number and builds columns for as many sections, so it must
    // change together with m_expanded before any layout.
    m_sections = m_expanded ? 3 : 2;
    if (m_expandButton.GetSafeHwnd())
    {
        StyleExpandButton(m_expanded);
        m_expandButton.Invalidate(FALSE);
    }
    // UpdateTradeAxis leaves the stock panel's trade axis alone while collapsed, so the axis may
    // be out of date on expanding. Layout runs first because the bars in view depend on the new
    // areas.
    if (m_expanded && m_stock)
    {
        Layout();
        RefreshTradeAxisAfterInput();
    }
    if (m_showAllCheck.GetSafeHwnd())
        m_showAllCheck.ShowWindow(m_expanded ? SW_SHOW : SW_HIDE);
    SizeChanged();
    Redraw();
}

void TradeProfilePanel::OnShowAllTrades()
{
    m_showAll = m_showAllCheck.GetCheck() == BST_CHECKED;
    // Another set of trades is about to be shown, so the old offset and the hovered bar no longer
    // refer to anything on screen.
    m_scrollOffset = 0;
    m_hovered.reset();
    m_hoverRect.SetRectEmpty();
    // Has to precede Layout: the stock panel renews its stored count here, and Layout decides by
    // the number of shown trades whether a scroll bar is needed.
    OnSelectedDayChanged();
    Layout();
    if (m_store && ShownTradeCount() > 0)
    {
        PlaceScrollBar();
        UpdateTradeScrollInfo();
        RefreshTradeAxisAfterInput();
    }
    if (m_scrollBar.GetSafeHwnd())
        m_scrollBar.ShowWindow(m_needsScroll ? SW_SHOW : SW_HIDE);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void TradeProfilePanel::OnClick(CPoint point)
{
    if (!m_expanded || !m_store || m_store->Days().empty())
        return;
    // The day is already selected, and going on would throw its scroll position back to the start.
    if (!m_selectionOutline.IsRectEmpty() && m_selectionOutline.PtInRect(point))
        return;
    const auto& days = m_store->Days();
    std::size_t index = 0;
    for (auto day = days.begin(); day != days.end(); ++day, ++index)
    {
        if (index >= m_columns[0].size() || index >= m_columns[1].size())
            break;
        // The hit area runs from the top of the volume column to the bottom of the distribution
        // column. Neighbouring columns share an edge, but PtInRect excludes the right and bottom
        // sides, so a point belongs to one day at most.
        CRect column = m_columns[0][index];
        column.bottom = m_columns[1][index].bottom;
        if (!column.PtInRect(point))
            continue;
        m_selectedDay = *day;
        // The hook comes before the scroll bar test because the stock panel recounts its shown
        // trades in it. The offset then returns to 0, as the old one belonged to another day's
        // list.
        OnSelectedDayChanged();
        m_scrollOffset = 0;
        m_needsScroll = NeedsTradeScrollBar();
        UpdateTradeScrollInfo();
        RefreshTradeAxisAfterInput();
        UpdateSelectionOutline();
        Invalidate(FALSE);
        return;
    }
}

bool TradeProfilePanel::BreakdownActive() const
{
    return m_expanded && m_store && !m_store->Days().empty() && ShownTradeCount() > 0;
}

void TradeProfilePanel::OnHover(CPoint point)
{
    if (!BreakdownActive())
        return;
    // Still over the same bar, so there is nothing to change. This spares a copy of the list and a
    // repaint on each mouse move.
    if (!m_hoverRect.IsRectEmpty() && m_hoverRect.PtInRect(point))
        return;
    if (m_columns[2].empty())
        return;
    const CRect area(m_columns[2].front().left, m_columns[2].front().top + kTitleHeight,
                     m_columns[2].back().right, m_columns[2].front().bottom);
    if (area.PtInRect(point))
    {
        const TradeProfileModelBase::TradeList shown = ShownTrades();
        const TradeProfileBreakdownGeometry g =
            ComputeTradeProfileBreakdown(area.Width(), static_cast<int>(shown.size()));
        int x = area.left + g.firstOffset - m_scrollOffset;
        for (const TradeProfileTrade& trade : shown)
        {
            if (x + g.barWidth > area.right)
                break;
            if (x >= area.left)
            {
                // The hit area takes 2 pixels before the bar and 3 from its right edge on, which
                // shares out the 5-pixel gap without overlap. A 10-pixel bar at 100 covers 98 up
                // to 113, and the next bar, at 115, starts its area at 113.
                const CRect hit(x - 2, area.top, x + g.barWidth + 3, area.bottom);
                if (hit.PtInRect(point))
                {
                    m_hovered = trade;
                    m_hoverRect = hit;
                    Invalidate(FALSE);
                    // Paints at once instead of waiting for the message queue to empty, so the
                    // details keep up with a moving mouse.
                    UpdateWindow();
                    return;
                }
            }
            x += g.barWidth + 5;
        }
    }
    // The pointer is over no bar. The repaint is limited to the case where a trade was shown until
    // now.
    if (m_hovered)
    {
        m_hoverRect.SetRectEmpty();
        m_hovered.reset();
        Invalidate(FALSE);
    }
}

void TradeProfilePanel::UpdateTradeScrollInfo()
{
    if (!m_needsScroll)
        return;
    m_pageWidth = m_columnWidth * m_dayCount;
    const int content = TradeProfileBreakdownContentWidth(ShownTradeCount());
    // Thumb messages carry 16 bits, so long lists are scrolled in units of several pixels. 5,000
    // trades take 75,005 pixels: 75,005 / 32,768 + 1 gives units of 3 pixels and a range of
    // 25,001. Up to 2,184 trades the unit is a single pixel.
    const int unit = content / 32768 + 1;
    m_scrollBar.SetInfo(content / unit, m_pageWidth / unit, m_scrollOffset / unit);
    Redraw();
}

// Turns a scroll code into a number of units, limits it so that the view stays within the content,
// and applies it in pixels. It uses the same unit as UpdateTradeScrollInfo, since thumb positions
// arrive in the units that method gave the bar.
void TradeProfilePanel::OnScroll(UINT code, int position)
{
    const int count = ShownTradeCount();
    if (!m_expanded || count <= 0 || !m_store)
        return;
    const int content = TradeProfileBreakdownContentWidth(count);
    const int u = content / 32768 + 1;
    const int maximum = std::max(0, content - m_pageWidth);
    // A line is about 10 pixels, rounded to whole units: 10 units of 1 pixel, or 3 units of 3
    // pixels. The lower bound keeps an arrow click from doing nothing when units are large.
    const int line = std::max(1, (u / 2 + 10) / u);
    const int page = std::max(1, m_pageWidth / u);
    int units = 0;
    switch (code)
    {
    case SB_LINELEFT:
        if (m_scrollOffset > 0)
            units = -std::min(m_scrollOffset / u, line);
        break;
    case SB_LINERIGHT:
        // The step is cut to the distance left. With units of 3, a page of 600, 5,000 trades and
        // an offset of 300, the furthest unit is 24,801 and the current one 100, so a page to the
        // right moves its full 200 units, or 600 pixels.
        if (m_scrollOffset < maximum)
            units = std::min(maximum / u - m_scrollOffset / u, line);
        break;
    case SB_PAGELEFT:
        if (m_scrollOffset >= 1)
            units = -std::min(m_scrollOffset / u, page);
        break;
    case SB_PAGERIGHT:
        if (m_scrollOffset < maximum)
            units = std::min(maximum / u - m_scrollOffset / u, page);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The thumb gives an absolute position, which is turned into a difference so that all
        // cases share the update below.
        units = position - m_scrollOffset / u;
        break;
    case SB_RIGHT:
        units = maximum / u - m_scrollOffset / u;
        break;
    // Other codes, such as the end-of-scroll notice, leave the offset and the hovered trade
    // untouched.
    default:
        return;
    }
    m_scrollOffset += units * u;
    m_scrollBar.SetInfo(content / u, m_pageWidth / u, m_scrollOffset / u);
    UpdateTradeScrollInfo();
    // The bars have moved under the pointer, so the remembered rectangle no longer matches its
    // trade. The next mouse move finds the bar again.
    m_hovered.reset();
    m_hoverRect.SetRectEmpty();
    RefreshTradeAxisAfterInput();
    Invalidate(FALSE);
    UpdateWindow();
}

std::string TradeProfilePanel::HoveredTradeText() const
{
    if (!m_hovered)
        return std::string();
    const TradeProfileTrade& trade = *m_hovered;
    const auto type = static_cast<std::size_t>(TradeTypeIndex(m_types, trade.typeCode));
    return "   Trade Time: " + FormatTimeOfDay(trade.time, true) + "   Trade Price: $" +
           NumberToText(trade.price, 2) + "   Trade Volume: " + FormatTradeProfileVolume(trade.volume) +
           "   Trade Type: " + m_types[type].name;
}

// ---- Painting --------------------------------------------------------------------------

void TradeProfilePanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    ScopedSaveDC guard(dc);
    CBrush background;
    background.CreateSolidBrush(m_colors.background);
    dc->FillRect(&client, &background);
    SelectFontIfAny(dc, SharedUiFont());
    // This pen stays selected for the columns; DrawGridLines relies on it and selects none of its
    // own.
    CPen grid(PS_SOLID, 1, m_colors.band);
    dc->SelectObject(&grid);
    dc->SetBkMode(TRANSPARENT);

    // Later steps paint over earlier ones: the columns fill their backgrounds, the separators then
    // cover the column edges, and the outline goes on top of both. Drawing the separators earlier
    // would let the fills hide half of each line.
    DrawAxisLabels(dc, m_leftAxis, true);
    DrawAxisLabels(dc, m_rightAxis, false);
    if (m_store && !m_store->Days().empty())
    {
        // The index counts along the ascending days and has to match the order in which Layout
        // built the columns. An empty store draws a single column under today's date instead.
        int index = 0;
        for (const std::int32_t day : m_store->Days())
            DrawColumn(dc, day, index++);
    }
    else
        DrawColumn(dc, NowLocal(), 0);
    DrawSeparators(dc);
    // With a single day there is nothing to tell apart, so the outline is left out.
    if (m_expanded && m_dayCount > 1 && !m_selectionOutline.IsRectEmpty())
    {
        ScopedSaveDC outlineGuard(dc);
        CPen pen(PS_SOLID, 4, tradeprofilepaneldetail::kOutline);
        dc->SelectObject(&pen);
        dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(&m_selectionOutline);
    }
    DrawKeyStrip(dc);
}

void TradeProfilePanel::DrawAxisLabels(CDC* dc, const CRect& axis, bool left) const
{
    ScopedSaveDC guard(dc);
    dc->SetTextColor(m_colors.text);
    const int scrollHeight = m_needsScroll ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    for (int s = 0; s < m_sections; ++s)
    {
        const int top = s * m_sectionHeight;
        const int bottom = top + m_sectionHeight;
        const int titleBottom = std::min(bottom, top + kTitleHeight);
        tradeprofilepaneldetail::Fill(dc, axis.left, top, axis.right, titleBottom, m_colors.title);
        tradeprofilepaneldetail::Fill(dc, axis.left, titleBottom, axis.right, bottom, m_colors.chart);
        const int rangeTop = top + kTitleHeight + kBandHeight;
        // The first two sections end above the date band, while the third has none. The range has
        // to cover the same pixels as the chart area of DrawColumn, or the labels would drift away
        // from their grid lines.
        const int rangeBottom = s < 2 ? std::max(rangeTop, bottom - kBandHeight) : bottom;
        const CRect range(axis.left, rangeTop, axis.right, rangeBottom);
        const TradeProfileAxis& scale = s == 0 ? m_dailyAxis : s == 1 ? m_distributionAxis : m_tradeAxis;
        if (s == 2)
        {
            const int y = TradeProfileValueToY(range, scale, m_largeTradeVolume, m_fontHeight);
            // The part below the limit is shaded as in the chart itself. The fill continues beside
            // the scroll bar, which would otherwise leave a bare patch at each end.
            tradeprofilepaneldetail::Fill(dc, axis.left, std::max(rangeTop, y), axis.right,
                                          rangeBottom + scrollHeight, m_colors.shade);
        }
        for (int q = 1; q <= 4; ++q)
        {
            // Labels stand at the four quarters of the maximum, as do the lines of DrawGridLines;
            // zero gets none. An axis up to 2,600 is marked at 650, 1,300, 1,950 and 2,600.
            const double value = scale.maximum * q / 4.0;
            const int y = TradeProfileValueToY(range, scale, value, m_fontHeight) - m_fontHeight / 2;
            CRect box = left ? CRect(axis.left, y, axis.right - 5, y + m_fontHeight)
                             : CRect(axis.left + 5, y, axis.right, y + m_fontHeight);
            dc->DrawText(FormatTradeProfileAxisLabel(value, scale.maximum, s), &box,
                         (left ? DT_RIGHT : DT_LEFT) | DT_SINGLELINE | DT_NOCLIP);
        }
        if (s == 2)
        {
            const int y = TradeProfileValueToY(range, scale, m_largeTradeVolume, m_fontHeight);
            // The box is centred on the limit and then pushed up from the bottom or down from the
            // top so that it stays within the range. As it is drawn after the quarter labels, it
            // covers any label it meets.
            int boxBottom = std::min(rangeBottom, y + m_fontHeight / 2 + 2);
            int boxTop = boxBottom - (m_fontHeight + 2);
            if (boxTop < rangeTop)
            {
                boxTop = rangeTop;
                boxBottom = boxTop + m_fontHeight + 2;
            }
            CRect box(axis.left, boxTop, axis.right, boxBottom);
            dc->FillSolidRect(&box, kThresholdColor);
            CRect text = left ? CRect(box.left, box.top + 1, box.right - 5, box.bottom)
                              : CRect(box.left + 5, box.top + 1, box.right, box.bottom);
            dc->DrawText(FormatTradeProfileAxisLabel(m_largeTradeVolume, scale.maximum, s), &text,
                         (left ? DT_RIGHT : DT_LEFT) | DT_SINGLELINE | DT_NOCLIP);
        }
    }
}

void TradeProfilePanel::DrawGridLines(CDC* dc, const CRect& area, const TradeProfileAxis& axis) const
{
    for (int q = 1; q <= 4; ++q)
        tradeprofilepaneldetail::HLine(
            dc, area.left + 2, area.right - 2,
            TradeProfileValueToY(area, axis, axis.maximum * q / 4.0, m_fontHeight));
}

void TradeProfilePanel::DrawBar(CDC* dc, const CRect& area, const TradeProfileAxis& axis, int left, int width,
                                double value, COLORREF edge, COLORREF centre) const
{
    // Zero draws nothing at all, and the negated test catches a value that is not a number too.
    if (!(value > 0.0))
        return;
    const int y0 = TradeProfileValueToY(area, axis, 0.0, m_fontHeight);
    // A positive value gets at least one pixel. On an axis up to 100,000 a volume of 10 rounds to
    // no height, and without this bound it would look like no trades.
    const int top = std::min(TradeProfileValueToY(area, axis, value, m_fontHeight), y0 - 1);
    FillGradientRect3(dc, CRect(left, top, left + width, y0), edge, centre, edge, true);
}

void TradeProfilePanel::DrawTypeDistribution(CDC* dc, const CRect& area, int left, int width,
                                             const DayTradeVolumes& bucket, bool largeOnly) const
{
    // The shares refer to the bar's own total, so the large trades are split among themselves: 300
    // and 100 show as 75% and 25%, whatever the small trades add up to.
    const double total = largeOnly ? bucket.LargeTotal() : bucket.Total();
    if (!(total > 0.0))
        return;
    const int n = static_cast<int>(m_types.size());
    for (int i = 0; i < n; ++i)
    {
        // Both edges come from the full width, so rounding does not add up across the types. 70
        // pixels for 4 types give the edges 0, 17, 35, 52 and 70, which leaves no gap and ends
        // exactly at the bar's width.
        const int from = left + width * i / n;
        const int to = left + width * (i + 1) / n;
        const auto t = static_cast<std::size_t>(i);
        const double value = largeOnly ? bucket.large[t] : bucket.large[t] + bucket.small[t];
        DrawBar(dc, area, m_distributionAxis, from, to - from, value / total * 100.0, m_types[t].largeEdge,
                m_types[t].largeCentre);
    }
}

void TradeProfilePanel::DrawColumn(CDC* dc, std::int32_t day, int index) const
{
    using namespace tradeprofilepaneldetail;
    ScopedSaveDC guard(dc);
    dc->SetTextColor(m_colors.text);
    const auto i = static_cast<std::size_t>(index);
    const auto found = m_buckets.find(day);
    // A day without a bucket is drawn with zero volumes, which yields the headings and the grid
    // but no bars.
    const DayTradeVolumes bucket = found != m_buckets.end() ? found->second : DayTradeVolumes();
    const TradeProfileBarGeometry g = ComputeTradeProfileBars(m_columnWidth);
    for (int s = 0; s < m_sections; ++s)
    {
        // The store may have gained a day since the last Layout. Such a day has no rectangle yet
        // and is skipped until the columns are rebuilt.
        if (i >= m_columns[s].size())
            return;
        const CRect& column = m_columns[s][i];
        // The title row spans the whole plot, so the first column draws it once for all days.
        if (index == 0)
        {
            CRect title(m_plot.left, column.top, m_plot.right,
                        std::min(column.bottom, column.top + kTitleHeight));
            dc->FillSolidRect(&title, m_colors.title);
            std::string text = s == 0 ? m_volumeTitle : s == 1 ? "Trade Type Distribution" : "";
            if (s == 2)
                text = "Individual Trade Breakdown for " + MonthDay(m_selectedDay);
            ScopedSaveDC titleGuard(dc);
            SelectFontIfAny(dc, BoldFont());
            dc->SetTextColor(m_colors.expandedGlyph);
            dc->DrawText(text, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        const int subBottom =
            std::min(static_cast<int>(m_plot.bottom), static_cast<int>(column.top) + kSubHeaderBottom);
        if (s < 2)
        {
            CRect sub(column.left, column.top + kTitleHeight, column.right, subBottom);
            dc->FillSolidRect(&sub, m_colors.band);
            CRect leftHalf(sub.left, sub.top, sub.left + sub.Width() / 2, sub.bottom);
            CRect rightHalf(leftHalf.right, sub.top, sub.right, sub.bottom);
            dc->DrawText("Overall", &leftHalf, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            dc->DrawText("Large Trades", &rightHalf, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            CRect date(column.left,
                       std::max(static_cast<int>(m_plot.top), static_cast<int>(column.bottom) - kBandHeight),
                       column.right, column.bottom);
            dc->FillSolidRect(&date, m_colors.band);
            dc->DrawText(MonthDay(day), &date, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            const CRect area(column.left, subBottom, column.right,
                             std::max(subBottom, static_cast<int>(date.top)));
            dc->FillSolidRect(&area, m_colors.chart);
            // Shades the Overall half up to the middle of the gap between the bars. In a 200-pixel
            // column with bars of 70 and gaps of 20 that is 0 + 70 + 30 = 100, exactly half the
            // column.
            tradeprofilepaneldetail::Fill(dc, area.left, area.top,
                                          area.left + g.offset + g.barWidth + g.gap * 3 / 2, area.bottom,
                                          m_colors.shade);
            const TradeProfileAxis& axis = s == 0 ? m_dailyAxis : m_distributionAxis;
            DrawGridLines(dc, area, axis);
            // In the same 200-pixel column the Overall bar runs from 20 to 90 and the Large Trades
            // bar from 110 to 180, each between gaps of 20.
            const int overallLeft = column.left + g.offset + g.gap;
            const int largeLeft = overallLeft + g.barWidth + g.gap;
            if (s == 0)
            {
                DrawBar(dc, area, axis, overallLeft, g.barWidth, bucket.Total(), kOverallEdge,
                        kOverallCentre);
                DrawBar(dc, area, axis, largeLeft, g.barWidth, bucket.LargeTotal(), kLargeEdge, kLargeCentre);
            }
            else
            {
                DrawTypeDistribution(dc, area, overallLeft, g.barWidth, bucket, false);
                DrawTypeDistribution(dc, area, largeLeft, g.barWidth, bucket, true);
            }
        }
        else if (day == m_selectedDay)
        {
            // The breakdown covers the full plot, so just the selected day draws it; any other
            // column would paint over it again.
            const CRect area = BreakdownArea();
            dc->FillSolidRect(&area, m_colors.chart);
            const int y = TradeProfileValueToY(area, m_tradeAxis, m_largeTradeVolume, m_fontHeight);
            tradeprofilepaneldetail::Fill(dc, area.left, std::max(static_cast<int>(area.top), y), area.right,
                                          area.bottom, m_colors.shade);
            DrawGridLines(dc, area, m_tradeAxis);
            DrawIndividualTrades(dc);
        }
    }
}

// Draws the limit line and then the bars, at the positions RecomputeTradeAxis and OnHover compute
// as well. A change to the start, the step or the visibility test must be made in all three, or
// the scale and the hover areas no longer fit the bars.
void TradeProfilePanel::DrawIndividualTrades(CDC* dc) const
{
    const CRect area = BreakdownArea();
    const TradeProfileModelBase::TradeList shown = ShownTrades();
    // Without shown trades the stock panel leaves out the limit line as well, whereas the option
    // panel still draws it.
    if (m_stock && shown.empty())
        return;
    ScopedSaveDC guard(dc);
    const int thresholdY = TradeProfileValueToY(area, m_tradeAxis, m_largeTradeVolume, m_fontHeight);
    {
        CPen dashed(PS_DASH, 1, kThresholdColor);
        ScopedSaveDC penGuard(dc);
        dc->SelectObject(&dashed);
        tradeprofilepaneldetail::HLine(dc, area.left, area.right, thresholdY);
    }
    // No shown trades: nothing to divide the width among.
    if (shown.empty())
        return;
    // Drawn before the bars, so the hovered bar covers the middle of the line and it shows above
    // the bar.
    if (m_hovered)
    {
        CPen pen(PS_SOLID, 1, kThresholdColor);
        ScopedSaveDC penGuard(dc);
        dc->SelectObject(&pen);
        tradeprofilepaneldetail::VLine(dc, m_hoverRect.CenterPoint().x, m_hoverRect.top, m_hoverRect.bottom);
    }
    const TradeProfileBreakdownGeometry g =
        ComputeTradeProfileBreakdown(area.Width(), static_cast<int>(shown.size()));
    const int y0 = TradeProfileValueToY(area, m_tradeAxis, 0.0, m_fontHeight);
    int x = area.left + g.firstOffset - m_scrollOffset;
    for (const TradeProfileTrade& trade : shown)
    {
        // The bars go from left to right, so once one no longer fits, none of the later ones can.
        // On the left side a bar that is partly scrolled out is skipped rather than clipped.
        if (x + g.barWidth > area.right)
            break;
        if (x >= area.left)
        {
            const TradeProfileTradeType& type =
                m_types[static_cast<std::size_t>(TradeTypeIndex(m_types, trade.typeCode))];
            const bool large = trade.volume >= static_cast<double>(m_largeTradeVolume);
            const int top =
                std::min(TradeProfileValueToY(area, m_tradeAxis, trade.volume, m_fontHeight), y0 - 1);
            // Small trades, which appear when all trades are shown, use the darker colours of
            // their type; the colour thus tells the size class and the type at once.
            FillGradientRect3(dc, CRect(x, top, x + g.barWidth, y0), large ? type.largeEdge : type.smallEdge,
                              large ? type.largeCentre : type.smallCentre,
                              large ? type.largeEdge : type.smallEdge, true);
        }
        x += g.barWidth + 5;
    }
    if (m_hovered)
    {
        dc->SetTextColor(m_colors.text);
        // Going back from the top of the chart area to the row right below the section title gives
        // the details a line of their own, clear of the bars.
        const int top = area.top - kSubHeaderBottom + kTitleHeight + 3;
        dc->TextOut(m_plot.left, top, HoveredTradeText());
    }
}

void TradeProfilePanel::DrawSeparators(CDC* dc) const
{
    ScopedSaveDC guard(dc);
    // Flat caps stop the wide lines at their end points instead of letting them run on into the
    // title rows.
    CSmartPen pen(PS_SOLID | PS_ENDCAP_FLAT, 4, m_colors.band);
    dc->SelectObject(&pen);
    const int scrollHeight = m_needsScroll ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    for (int s = 0; s < m_sections; ++s)
    {
        if (s == 2)
        {
            if (m_columns[2].empty())
                continue;
            const CRect& first = m_columns[2].front();
            // The breakdown is not divided into days, so it gets just its two outer lines. They
            // reach down past the scroll bar to close the gap before the key strip.
            tradeprofilepaneldetail::VLine(dc, m_plot.left, first.top + kTitleHeight,
                                           first.bottom + scrollHeight);
            tradeprofilepaneldetail::VLine(dc, m_plot.right, first.top + kTitleHeight,
                                           first.bottom + scrollHeight);
            continue;
        }
        for (const CRect& column : m_columns[s])
        {
            tradeprofilepaneldetail::VLine(dc, column.left, column.top + kTitleHeight, column.bottom);
            tradeprofilepaneldetail::VLine(dc, column.right, column.top + kTitleHeight, column.bottom);
        }
    }
}

void TradeProfilePanel::DrawKeyStrip(CDC* dc)
{
    using namespace tradeprofilepaneldetail;
    ScopedSaveDC guard(dc);
    dc->FillSolidRect(&m_keyStrip, m_colors.title);
    const int H = m_keyStrip.Height();
    // Worked out on the first paint and kept. The base is the sum of the key box widths plus 50
    // for the word Key: 90 + 70 + 80 + 180 + 50 = 470 for options, and 630 for stocks. A new or
    // wider type therefore needs a new base in the panel's constructor, or the key is no longer
    // centred.
    if (m_keyBlockWidth == 0)
        m_keyBlockWidth = static_cast<int>(m_types.size()) * H + m_keyBlockBase;
    CRect button(0, 0, 20, 20);
    if (m_expandButton.GetSafeHwnd())
    {
        // The button is placed while painting, because it follows the key strip. The fallback
        // rectangle above keeps the text in place when there is no button.
        m_expandButton.GetClientRect(&button);
        const int y = m_keyStrip.top + (H - button.Height()) / 2;
        m_expandButton.SetWindowPos(nullptr, m_keyStrip.left + 4, y, 0, 0,
                                    SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        button.OffsetRect(m_keyStrip.left + 4, y);
    }
    dc->SetTextColor(m_colors.expandedGlyph);
    CRect text(button.right + 4, m_keyStrip.top, button.right + 169, m_keyStrip.bottom);
    dc->DrawText(std::string(m_expanded ? "Collapse" : "Expand") + " Individual Trades", &text,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // Centres the key between the end of the button text and the right edge. With the strip from 0
    // to 1,000, text ending at 200 and a block of 600, x is 300, which leaves 100 on both sides.
    int x = (m_keyStrip.right + text.right - m_keyBlockWidth - m_keyStrip.left) / 2;
    {
        ScopedSaveDC boldGuard(dc);
        SelectFontIfAny(dc, BoldFont());
        CRect key(x, m_keyStrip.top, x + 50, m_keyStrip.bottom);
        dc->DrawText("Key:", &key, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    x += 50;
    for (const TradeProfileTradeType& type : m_types)
    {
        // The colour box is inset by 4 pixels at the top and bottom, and the lower bound covers a
        // strip that the window cuts short.
        const int side = std::max(0, H - 8);
        FillGradientRect3(dc, CRect(x, m_keyStrip.top + 4, x + side, m_keyStrip.top + 4 + side),
                          type.largeEdge, type.largeCentre, type.largeEdge, true);
        CRect name(x + side + 4, m_keyStrip.top, x + side + 4 + type.keyBoxWidth, m_keyStrip.bottom);
        dc->DrawText(type.name, &name, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        x = name.right;
    }
}

// ---- Option panel ----------------------------------------------------------------------

TradeProfileOptionPanel::TradeProfileOptionPanel()
    : TradeProfilePanel(OptionTradeTypes(), "Daily Option Volume", 470, true, false)
{
    SetThreshold(m_criteria.days, m_criteria.largeTradeVolume);
}

// A changed limit moves trades between large and small, so the buckets are rebuilt first.
// SizeChanged follows because the number of shown trades decides about the scroll bar.
void TradeProfileOptionPanel::SetCriteria(const TradeProfileOptionCriteria& criteria)
{
    m_criteria = criteria;
    SetThreshold(criteria.days, criteria.largeTradeVolume);
    Recompute();
    SizeChanged();
    Redraw();
}

void TradeProfileOptionPanel::SetModel(std::shared_ptr<TradeProfileOptionModel> model)
{
    SetStore(std::move(model));
    Recompute();
    SizeChanged();
    Redraw();
}

void TradeProfileOptionPanel::Recompute()
{
    m_buckets.clear();
    if (!m_store)
        return;
    for (const std::int32_t day : m_store->Days())
    {
        // The lookup creates the bucket even for a day without trades, so each day of the store
        // has one.
        DayTradeVolumes& bucket = m_buckets[day];
        if (const auto* trades = m_store->FindTradesOfDay(day))
            AddToTradeBucket(bucket, m_types, *trades, m_largeTradeVolume);
    }
    // The selected day has to be settled before the trade axis is computed, since that axis reads
    // the day's trades.
    SettleSelectedDay();
    UpdateDailyAxis();
    RecomputeTradeAxis();
}

// ---- Stock panel -----------------------------------------------------------------------

TradeProfileStockPanel::TradeProfileStockPanel()
    : TradeProfilePanel(StockTradeTypes(), "Daily Stock Volume", 630, false, true)
{
    SetThreshold(m_criteria.days, m_criteria.largeTradeVolume);
}

void TradeProfileStockPanel::SetCriteria(const TradeProfileStockCriteria& criteria)
{
    // The sums do not record which trades went into them, so a new limit calls for a rebuild from
    // the full lists. A change of days alone does not.
    const bool rebuild = criteria.largeTradeVolume != m_criteria.largeTradeVolume && m_store;
    m_criteria = criteria;
    SetThreshold(criteria.days, criteria.largeTradeVolume);
    Recompute(rebuild);
    SizeChanged();
    Invalidate(FALSE);
}

void TradeProfileStockPanel::SetModel(std::shared_ptr<TradeProfileStockModel> model, bool rebuild)
{
    SetStore(std::move(model));
    Recompute(rebuild);
    // The pending trades are in the buckets now, by either path of Recompute. Left in place, they
    // would be counted a second time on the next update.
    if (TradeProfileStockModel* store = Store())
        store->ClearPending();
    SizeChanged();
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// Brings the buckets, the count of shown trades and the axes up to date, from the full lists if
// needed and otherwise from the pending ones. The caller's flag can ask for a rebuild but not
// prevent one.
void TradeProfileStockPanel::Recompute(bool rebuild)
{
    TradeProfileStockModel* store = Store();
    if (!store)
        return;
    // Buckets built from another store, or from this one before it was reset or cleared,
    // cannot be added to.
    if (store != m_seenStore || store->GetResetCount() != m_seenResets)
        rebuild = true;
    m_seenStore = store;
    m_seenResets = store->GetResetCount();
    if (rebuild)
    {
        ++rebuildCount;
        m_buckets.clear();
        for (const std::int32_t day : store->Days())
        {
            DayTradeVolumes& bucket = m_buckets[day];
            if (const auto* trades = store->FindTradesOfDay(day))
                AddToTradeBucket(bucket, m_types, *trades, m_largeTradeVolume);
        }
    }
    else
    {
        // Each pending trade is added on top of the existing sums, so the cost depends on the new
        // trades and not on the length of the day.
        for (const std::int32_t day : store->PendingDays())
        {
            DayTradeVolumes& bucket = m_buckets[day];
            if (const auto* trades = store->FindPendingTradesOfDay(day))
                AddToTradeBucket(bucket, m_types, *trades, m_largeTradeVolume);
        }
    }
    // A new selected day does not affect the buckets, which are complete by now. It makes the
    // stored count useless, though, so the flag sends the steps below down the full path.
    if (SettleSelectedDay())
        rebuild = true;
    // Without a rebuild the count grows by the new trades alone: at 120 shown trades, five pending
    // ones of which two reach the limit give 122, or 125 when all trades are shown.
    if (rebuild)
        m_shownCount = ShownTradesCountFromMain();
    else if (const auto* pending = store->FindPendingTradesOfDay(m_selectedDay);
             pending && store->PendingDays().count(m_selectedDay))
        m_shownCount += CountShownTrades(*pending, m_showAll, m_largeTradeVolume);
    UpdateDailyAxis();
    UpdateTradeAxis(rebuild);
}

int TradeProfileStockPanel::ShownTradesCountFromMain() const
{
    // The call names the base class so that the day's full list is counted, with no override in
    // between.
    return TradeProfilePanel::ShownTradeCount();
}

// Runs when the selected day or the choice of shown trades has changed; adding to the old count
// would then mix two different lists.
void TradeProfileStockPanel::OnSelectedDayChanged()
{
    m_shownCount = ShownTradesCountFromMain();
}

// Skips the work while the breakdown is collapsed or has nothing to show. OnExpandCollapse takes
// care of the axis when the section opens.
void TradeProfileStockPanel::UpdateTradeAxis(bool force)
{
    if (!IsExpanded() || m_shownCount == 0)
        return;
    // With a scroll bar, new trades join the end of the list, so an ordinary update keeps the
    // scale of the part in view. A rebuild or a new day forces the axis to be computed again.
    if (!force && NeedsTradeScrollBar())
        return;
    RecomputeTradeAxis();
}
