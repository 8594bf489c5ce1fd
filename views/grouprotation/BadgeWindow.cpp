/*
 * Lays a counted list of badges out in bands and shows the scrolled part of them in a window. A
 * new count or new settings empty the grid's width cache and call relayoutHandler. On a resize or
 * Relayout the window asks the grid for its size, settles the scroll position and passes the
 * client rectangle, and the bands are rebuilt only while the cache is dirty. Bands stay in
 * unscrolled coordinates: painting shifts them up by m_scrollPos, and mouse handling adds it back
 * before the hit test. Records are fetched during a rebuild, so ordinary repaints reuse those
 * already held.
 */
#include "views/grouprotation/BadgeWindow.h"

#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/StrengthBadgeHooks.h"

#include <algorithm>

// ---- Grid ------------------------------------------------------------------------------

GridOfBadgesWE::GridOfBadgesWE() : m_parts(std::make_unique<badgeparts>()) {}

void GridOfBadgesWE::ClearWidthCache()
{
    // A fresh cache has low equal to high, so no width matches it, and it is dirty, so the next
    // SetRect or Paint rebuilds even at an unchanged width.
    m_cache = WidthCache();
}

void GridOfBadgesWE::SetBadgeCount(int count, GroupStrengthCriteria::currentpage_t)
{
    m_count = std::max(0, count);
    ClearWidthCache();
    // Without a handler the bands still get rebuilt at the next Paint, but the window's content
    // size and scroll range stay as they were.
    if (relayoutHandler)
        relayoutHandler();
}

void GridOfBadgesWE::ApplySettings(const badgesettings::BadgeWESettings& settings)
{
    badgeparts& parts = *m_parts;
    parts.columnCount = settings.days;
    // Integer halves put the odd pixel on the right: a spacing of 5 gives 2 and 3, so the cell
    // still widens by exactly 5.
    parts.barCell.left = static_cast<float>(settings.spacing / 2);
    parts.barCell.right = static_cast<float>(settings.spacing - settings.spacing / 2);
    parts.rowCount = settings.longTrend == 1 ? 2 : 1;
    parts.labelLevel = settings.layoutKind;
    parts.headerColor = &BadgeBandColor;
    ClearWidthCache();
    if (relayoutHandler)
        relayoutHandler();
}

int GridOfBadgesWE::BandCapacity(int width) const
{
    const int head = m_parts->MeasureBadge().cx;
    const int tail = m_parts->MeasureTail().cx;
    if (head + tail > width)
        return 1;
    // Two cards are known to fit here, and each further tail needs its full width. With a head of
    // 200, tails of 205 and a width of 700 this gives 2 + 295 / 205 = 3 badges, 610 pixels wide.
    return static_cast<int>(std::min<long long>(kMaxBandCapacity, 2LL + (width - head - tail) / tail));
}

bool GridOfBadgesWE::LookUpWidth(int width)
{
    if (width >= m_cache.low && width < m_cache.high)
        return false;
    const CSize head = m_parts->MeasureBadge();
    const CSize tail = m_parts->MeasureTail();
    const int capacity = BandCapacity(width);
    const int lastIndex = capacity - 1;
    const int bandWidth = head.cx + lastIndex * tail.cx;
    const int bandHeight = std::max(head.cy, tail.cy);
    // A new width with the same band shape only widens the known range. Capacity never falls as
    // the width grows, so all widths between two that agree must agree too: after 700 and then 650
    // the range is [650, 701). The dirty flag is left alone, since a rebuild may still be due.
    if (lastIndex == m_cache.lastIndex && bandWidth == m_cache.bandWidth && bandHeight == m_cache.bandHeight)
    {
        m_cache.low = std::min(m_cache.low, width);
        m_cache.high = std::max(m_cache.high, width + 1);
        return false;
    }
    m_cache.low = width;
    m_cache.high = width + 1;
    m_cache.lastIndex = lastIndex;
    m_cache.bandWidth = bandWidth;
    m_cache.bandHeight = bandHeight;
    m_cache.dirty = true;
    return true;
}

CSize GridOfBadgesWE::LayoutSize() const
{
    if (m_count == 0)
        return CSize(0, 0);
    const int capacity = m_cache.lastIndex + 1;
    // Rounds up, so a partly filled last band counts: 7 badges at 3 per band make 3 bands with 2
    // gaps between them.
    const int bands = (m_count + capacity - 1) / capacity;
    return CSize(m_cache.bandWidth, bands * m_cache.bandHeight + (bands - 1) * kBandGap);
}

CSize GridOfBadgesWE::GetRequiredSize(CSize available)
{
    if (LookUpWidth(available.cx))
        m_required = LayoutSize();
    return m_required;
}

void GridOfBadgesWE::SetRect(int left, int top, int right, int bottom)
{
    m_layoutRect = CRect(left, top, right, bottom);
    LookUpWidth(right - left);
    // Tests the flag and not the result of LookUpWidth: GetRequiredSize has often looked up the
    // same width already, which makes this lookup return false although the bands are still old.
    if (m_cache.dirty)
        Rebuild();
}

void GridOfBadgesWE::Rebuild()
{
    ++m_rebuilds;
    m_bands.clear();
    const CSize head = m_parts->MeasureBadge();
    const CSize tail = m_parts->MeasureTail();
    const int capacity = m_cache.lastIndex + 1;
    const int height = m_cache.bandHeight;
    int y = m_layoutRect.top;
    // The inner loop advances index. Capacity is at least 1, so each pass places a badge and the
    // loop ends; a count of zero leaves no bands.
    for (int index = 0; index < m_count; y += height + kBandGap)
    {
        Band band;
        band.rect = CRect(m_layoutRect.left, y, m_layoutRect.left + m_cache.bandWidth, y + height);
        const int take = std::min(m_count - index, capacity);
        int x = m_layoutRect.left;
        for (int i = 0; i < take; ++i, ++index)
        {
            Element element;
            element.tail = i > 0;
            const int width = element.tail ? tail.cx : head.cx;
            element.rect = CRect(x, y, x + width, y + height);
            x += width;
            if (badgeSource)
                element.record = badgeSource(index);
            band.elements.push_back(std::move(element));
        }
        m_bands.push_back(std::move(band));
    }
    m_required = m_bands.empty() ? CSize(0, 0)
                                 : CSize(m_cache.bandWidth, m_bands.back().rect.bottom - m_layoutRect.top);
    m_cache.dirty = false;
}

int GridOfBadgesWE::HitTest(int x, int y) const
{
    int number = 0;
    for (const Band& band : m_bands)
    {
        for (const Element& element : band.elements)
        {
            // The count can drop before the bands are rebuilt; cards past the new count must not
            // be reported.
            if (number >= m_count)
                return -1;
            if (element.rect.PtInRect(CPoint(x, y)))
                return number;
            ++number;
        }
    }
    return -1;
}

void GridOfBadgesWE::Paint(const BadgePaintTarget& target, int top, int bottom)
{
    if (m_cache.dirty)
        SetRect(m_layoutRect.left, m_layoutRect.top, m_layoutRect.right, m_layoutRect.bottom);
    for (const Band& band : m_bands)
    {
        // Both ranges are half-open, so a band that merely touches an edge of the visible rows is
        // skipped.
        if (!(band.rect.top < bottom && top < band.rect.bottom))
            continue;
        for (const Element& element : band.elements)
        {
            if (element.tail)
                m_parts->PaintTail(target, element.rect, element.record);
            else
                m_parts->PaintBadge(target, element.rect, element.record);
        }
    }
}

// ---- Window ----------------------------------------------------------------------------

BadgeScrollWnd::BadgeScrollWnd()
    : dcGetter([this] { return GetBadgeWindowDC(this); }), m_grid(std::make_shared<GridOfBadgesWE>()),
      m_scrollBars(this)
{
}

BadgeScrollWnd::~BadgeScrollWnd()
{
    // The callbacks are emptied before the members go, so nothing they captured can be reached
    // during the teardown; the handlers below test for an empty one before calling.
    clickHandler = nullptr;
    openChartHandler = nullptr;
    menuFilter = nullptr;
    dcGetter = nullptr;
}

void BadgeScrollWnd::OnSettings(const badgesettings::BadgeWESettings& settings)
{
    m_grid->ApplySettings(settings);
}

int BadgeScrollWnd::MaxScroll() const
{
    return std::max(0, m_content.Height() - m_clientHeight);
}

void BadgeScrollWnd::UpdateContent(const CRect& client)
{
    const CSize size = m_grid->GetRequiredSize(client.Size());
    m_content = CRect(client.left, client.top, client.left + size.cx, client.top + size.cy);
}

void BadgeScrollWnd::UpdateScrollBar()
{
    CRect client;
    GetClientRect(&client);
    m_clientWidth = client.Width();
    m_clientHeight = client.Height();
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The range is inclusive and the page counts against it: a content of 1000 and a client of 300
    // give nMax 999 and a last position of 999 - 300 + 1 = 700, the same as MaxScroll.
    info.nMax = std::max(0, m_content.Height() - 1);
    info.nPage = static_cast<UINT>(std::max(0, m_clientHeight));
    info.nPos = m_scrollPos;
    m_scrollBars.SetScrollInfo(SB_VERT, info, TRUE);
}

void BadgeScrollWnd::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    m_clientHeight = client.Height();
    UpdateContent(client);
    // Needs the content height for the new width, hence after UpdateContent. The outer max gives 0
    // when the content is shorter than the client.
    m_scrollPos = std::max(0, std::min(m_scrollPos, m_content.Height() - client.Height()));
    m_grid->SetRect(client.left, client.top, client.right, client.bottom);
    UpdateScrollBar();
    Invalidate();
}

void BadgeScrollWnd::Relayout()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    UpdateContent(client);
    m_scrollPos = 0;
    m_grid->SetRect(client.left, client.top, client.right, client.bottom);
    // Called directly because the window's size has not changed; it refreshes the scroll bar and
    // repaints.
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
}

void BadgeScrollWnd::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().badgeStripBackground);
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.TranslateTransform(0, static_cast<Gdiplus::REAL>(-m_scrollPos));
    BadgePaintTarget target;
    target.graphics = &graphics;
    target.dc = dc;
    target.offsetY = -m_scrollPos;
    // The grid takes rows in its own coordinates: scrolled by 300 in a client 400 high, it paints
    // rows 300 to 700, and row 300 lands at the top.
    m_grid->Paint(target, m_scrollPos, m_scrollPos + client.Height());
}

void BadgeScrollWnd::OnVScroll(UINT code, UINT pos, CWnd* scrollBar)
{
    const int max = MaxScroll();
    // A line step is a tenth of the scroll range, not a band, and steps are cut at both ends: with
    // a range of 700, a line down from 650 moves 50, not 70.
    const int line = max / 10;
    const int page = m_clientHeight;
    int position = m_scrollPos;
    switch (code)
    {
    case SB_LINEUP:
        position -= std::min(line, position);
        break;
    case SB_LINEDOWN:
        if (position < max)
            position += std::min(line, max - position);
        break;
    case SB_PAGEUP:
        position -= std::min(page, position);
        break;
    case SB_PAGEDOWN:
        if (position < max)
            position += std::min(page, max - position);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // Thousands of badges run past the 16 bits of the message.
        position = std::min(m_scrollBars.GetThumbPosition(true, pos), max);
        break;
    default:
        return;
    }
    // At either end nothing moves, so there is no repaint and the focus stays where it is.
    if (position == m_scrollPos)
        return;
    m_scrollPos = position;
    m_scrollBars.SetScrollPos(SB_VERT, m_scrollPos, TRUE);
    UpdateScrollBar();
    Invalidate();
    CBufferedWnd::OnVScroll(code, pos, scrollBar);
    SetFocus();
}

void BadgeScrollWnd::OnRelease(CPoint point)
{
    const int index = m_grid->HitTest(point.x, point.y + m_scrollPos);
    if (index >= 0 && clickHandler)
        clickHandler(index, false);
    // Checked after the handler has run, since the owner's code may have destroyed the window.
    if (GetSafeHwnd() != nullptr)
        SetFocus();
}

// Windows sends a button release before and after the double-click message, so the owner can also
// get single clicks for the same badge around this call.
void BadgeScrollWnd::OnDoubleClick(CPoint point)
{
    const int index = m_grid->HitTest(point.x, point.y + m_scrollPos);
    if (index >= 0 && clickHandler)
        clickHandler(index, true);
}

void BadgeScrollWnd::OnRightRelease(CPoint point)
{
    const int index = m_grid->HitTest(point.x, point.y + m_scrollPos);
    if (index >= 0 && menuFilter && menuFilter(index))
    {
        // The menu command carries only its id, so the badge is remembered here for OnCommand to
        // pass on.
        m_menuBadge = index;
        HMENU popup = CreatePopupMenu();
        AppendMenu(popup, MF_STRING, kOpenChartCommand, "Open Chart");
        CPoint screen = point;
        ClientToScreen(&screen);
        TrackContextMenu(popup, screen.x, screen.y, this, true);
        DestroyMenu(popup);
    }
    if (GetSafeHwnd() != nullptr)
        SetFocus();
}

BOOL BadgeScrollWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kOpenChartCommand)
    {
        if (openChartHandler)
            openChartHandler(m_menuBadge);
        // The command counts as handled even when no handler is set, and does not reach the base
        // class.
        return TRUE;
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

LRESULT BadgeScrollWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The signed macros keep coordinates left of or above the client area negative.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    LRESULT result = 0;
    switch (message)
    {
    case WM_LBUTTONUP:
        // The scroll bars get the left button first; a release they take must not also click the
        // badge beneath.
        if (!m_scrollBars.ForwardHostMessage(message, wParam, lParam, result))
            OnRelease(point);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (!m_scrollBars.ForwardHostMessage(message, wParam, lParam, result))
            OnDoubleClick(point);
        return 0;
    case WM_RBUTTONUP:
        OnRightRelease(point);
        return 0;
    default:
        if (m_scrollBars.ForwardHostMessage(message, wParam, lParam, result))
            return result;
        break;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

BOOL BadgeScrollWnd::PreTranslateMessage(MSG* msg)
{
    // The parent sees each message first, and one it consumes goes no further.
    if (CWnd* parent = GetParent(); parent != nullptr && parent->PreTranslateMessage(msg))
        return TRUE;
    return CBufferedWnd::PreTranslateMessage(msg);
}
