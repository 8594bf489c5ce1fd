/*
 * Shows a tree of weighted items as nested rectangles, two levels at a time, with crumb buttons
 * for the path to the shown node and a tip for the item under the mouse. A new root or shown node
 * goes through Layout, which stores each rectangle in its item, then through RebuildCrumbs and a
 * redraw; painting and hit testing read the stored rectangles. The tree under m_root owns the
 * items, and the shown node, hover, crumbs and tip only point into it, so they must be dropped or
 * renewed when it is replaced.
 */
#include "ui/controls/TreeMap.h"

#include "core/util/PrivateFonts.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Gdi.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"
#include "ui/controls/Button.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>

// ---- Items ----------------------------------------------------------------------------

namespace
{
// A shared font once the shared fonts are loaded, else null.
CFont* LoadedFont(CFont& font)
{
    return font.GetSafeHandle() != nullptr ? &font : nullptr;
}
} // namespace

// The name is placed by the middle of the cell, which relies on the TA_CENTER alignment that
// DrawPane sets; the clip rectangle cuts a name too long for the cell.
void CMXTreeMapItem::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&, int textHeight, bool)
{
    dc->FillSolidRect(&rect, fillColor);
    dc->ExtTextOut((rect.left + rect.right) / 2, rect.top + (rect.bottom - rect.top - textHeight) / 2,
                   ETO_CLIPPED, &rect, name);
}

void CMXTreeMapItem::DrawCaption(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, int textHeight,
                                 bool, bool hovered)
{
    // Qualified, so a derived class that overrides DrawCell does not change its captions along
    // with it.
    CMXTreeMapItem::DrawCell(dc, rect, scheme, textHeight, hovered);
}

void CMXTreeMapItem::DrawCrumbBack(CDC* dc, const CRect& rect, const CMXColorScheme& scheme)
{
    dc->FillSolidRect(&rect, scheme.band0);
}

void CMXTreeMapItem::GetTipText(std::string& title, std::string& body)
{
    title = name;
    body = name;
}

void CMXTreeMapItem::DrawTipBack(CDC* dc, const CRect& rect, const CMXColorScheme& scheme)
{
    dc->FillSolidRect(&rect, scheme.band0);
}

void CMXTreeMapItem::DrawTipFrame(CDC* dc, const CRect& rect, const CMXColorScheme& scheme)
{
    dc->Draw3dRect(&rect, scheme.text, scheme.text);
}

CSize CMXTreeMapItem::DrawTipTitle(CDC* dc, const CRect& rect, bool measureOnly, const std::string& text,
                                   const CMXColorScheme& scheme)
{
    CFont* oldFont = SelectFontIfAny(dc, LoadedFont(GetPrivateFonts().font10Bold));
    const COLORREF oldColor = dc->SetTextColor(scheme.text);
    CSize size;
    if (text.find('\n') != std::string::npos)
    {
        CRect box = rect;
        dc->DrawText(text, &box, DT_NOPREFIX | (measureOnly ? DT_CALCRECT : 0));
        size = CSize(box.Width(), box.Height());
    }
    else
    {
        dc->GetTextExtentPoint32(text, &size);
        if (!measureOnly)
        {
            CRect box = rect;
            dc->DrawText(text, &box, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE);
        }
    }
    dc->SetTextColor(oldColor);
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
    return size;
}

CSize CMXTreeMapItem::DrawTipBody(CDC* dc, const CRect& rect, bool measureOnly, const std::string& text,
                                  const CMXColorScheme& scheme)
{
    CFont* oldFont = SelectFontIfAny(dc, LoadedFont(GetPrivateFonts().font10));
    const COLORREF oldColor = dc->SetTextColor(scheme.text);
    CRect box = rect;
    // The body wraps at 400 pixels. When measuring, DT_CALCRECT narrows the box to the widest
    // line, so a short body makes a narrow tip.
    box.right = std::min(box.right, box.left + 400);
    const int height =
        dc->DrawText(text, &box, DT_WORDBREAK | DT_NOPREFIX | (measureOnly ? DT_CALCRECT : DT_NOCLIP));
    dc->SetTextColor(oldColor);
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
    return CSize(box.Width(), height);
}

// Children are held by pointer, so the address returned stays good when the list grows or is
// sorted; it ends with the parent.
CMXTreeMapItem* CMXTreeMapItem::AddChild(std::unique_ptr<CMXTreeMapItem> child)
{
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

void CMXTreeMapItem::SortChildren(
    const std::function<bool(const CMXTreeMapItem&, const CMXTreeMapItem&)>& before)
{
    // Equal items keep their order. The layout takes children as they stand in this list and sorts
    // nothing itself, so a caller who wants large cells first has to sort before it runs.
    std::stable_sort(m_children.begin(), m_children.end(),
                     [&before](const std::unique_ptr<CMXTreeMapItem>& a, const std::unique_ptr<CMXTreeMapItem>& b)
                     { return before(*a, *b); });
}

// Neighbours meet without gap or overlap: an item at x 10 and 20 wide covers 9 up to but not
// including 29, and the next one, at x 30, begins at 29. An x of 0 gives -0.5, which the cast cuts
// to 0.
CRect CMXTreeMapItem::GetPixelRect() const
{
    return CRect(static_cast<int>(x - 0.5), static_cast<int>(y - 0.5), static_cast<int>(x + width + 0.5) - 1,
                 static_cast<int>(y + height + 0.5) - 1);
}

// ---- Layout ---------------------------------------------------------------------------

namespace
{
double ShorterSide(const TreeMapRect& free)
{
    return free.width > free.height ? free.height : free.width;
}

double SumOfAreas(const std::vector<CMXTreeMapItem*>& row)
{
    double sum = 0.0;
    for (const CMXTreeMapItem* item : row)
        sum += item->area;
    return sum;
}

// Places the row as a strip along the shorter side of the free rectangle,
// which then shrinks by the strip's thickness. Rows only hold items of
// positive area in a free rectangle of positive size.
void LayoutRow(const std::vector<CMXTreeMapItem*>& row, TreeMapRect& free)
{
    const double sum = SumOfAreas(row);
    if (free.width <= free.height)
    {
        const double thickness = sum / free.width;
        double x = free.x;
        for (CMXTreeMapItem* item : row)
        {
            item->x = x;
            item->y = free.y;
            item->width = item->area / thickness;
            item->height = thickness;
            x += item->width;
        }
        free.y += thickness;
        free.height = std::max(free.height - thickness, 0.0);
    }
    else
    {
        // With 6 by 4 free and a row of areas 6 and 6, the strip is 12 / 4 = 3 wide and each item
        // 6 / 3 = 2 high; the free rectangle then starts 3 further right and is 3 wide.
        const double thickness = sum / free.height;
        double y = free.y;
        for (CMXTreeMapItem* item : row)
        {
            item->x = free.x;
            item->y = y;
            item->width = thickness;
            item->height = item->area / thickness;
            y += item->height;
        }
        free.x += thickness;
        free.width = std::max(free.width - thickness, 0.0);
    }
}

// An empty item still gets a position, so that no rectangle from an earlier layout stays behind to
// be painted or hit.
void PlaceEmpty(CMXTreeMapItem* item, const TreeMapRect& free)
{
    item->area = 0.0;
    item->x = free.x;
    item->y = free.y;
    item->width = 0.0;
    item->height = 0.0;
}
} // namespace

// The least square item of a row decides; 1 is a square. The strip is sum / side thick, which
// makes an item's ratio side squared times area over sum squared, or the inverse, so only the
// largest and smallest areas need testing. On a side of 4, one area of 6 gives 2.67, two give 1.5,
// and adding an area of 4 gives 4. The side and all areas must be positive.
double TreeMapLayout::WorstRatio(const std::vector<CMXTreeMapItem*>& row, double side)
{
    if (row.empty())
        return 0.0;
    double sum = 0.0;
    double largest = row.front()->area;
    double smallest = row.front()->area;
    for (const CMXTreeMapItem* item : row)
    {
        sum += item->area;
        largest = std::max(largest, item->area);
        smallest = std::min(smallest, item->area);
    }
    const double side2 = side * side;
    const double sum2 = sum * sum;
    return std::max(side2 * largest / sum2, sum2 / (side2 * smallest));
}

void TreeMapLayout::LayoutChildren(const std::vector<CMXTreeMapItem*>& items, TreeMapRect& free)
{
    // Items without area (no weight, or no room at all) would make the ratio
    // test divide by zero: they are placed empty and left out of the rows.
    const bool room = free.width > 0.0 && free.height > 0.0;
    std::vector<CMXTreeMapItem*> remaining;
    remaining.reserve(items.size());
    for (CMXTreeMapItem* item : items)
    {
        // The weight is the item's share of this rectangle: 0.25 of 6 by 4 is an area of 6. Shares
        // that sum to more than 1 would outgrow the rectangle.
        const double area = free.width * free.height * item->weight;
        if (room && std::isfinite(area) && area > 0.0)
        {
            item->area = area;
            remaining.push_back(item);
        }
        else
            PlaceEmpty(item, free);
    }

    // Each row grows while its worst aspect ratio improves; a tie closes it.
    std::vector<CMXTreeMapItem*> row;
    double side = ShorterSide(free);
    for (size_t next = 0; next < remaining.size();)
    {
        std::vector<CMXTreeMapItem*> grown = row;
        grown.push_back(remaining[next]);
        // An empty row takes any item, so the loop always gets on. On a side of 4 with areas 6, 6
        // and 4, the second joins because 2.67 falls to 1.5, and the third closes the row because
        // 1.5 would rise to 4. It is not consumed and opens the next row.
        if (row.empty() || WorstRatio(row, side) > WorstRatio(grown, side))
        {
            row = std::move(grown);
            ++next;
            continue;
        }
        LayoutRow(row, free);
        row.clear();
        side = ShorterSide(free);
        if (side <= 0.0)
        {
            // Rounding used up the rectangle: what is left gets no area.
            for (; next < remaining.size(); ++next)
                PlaceEmpty(remaining[next], free);
            return;
        }
    }
    // The loop closes a row only when a further item would worsen it, so the last row is still
    // waiting here.
    if (!row.empty())
        LayoutRow(row, free);
}

namespace
{
std::vector<CMXTreeMapItem*> ChildList(const CMXTreeMapItem* node)
{
    std::vector<CMXTreeMapItem*> list;
    list.reserve(node->GetChildren().size());
    for (const auto& child : node->GetChildren())
        list.push_back(child.get());
    return list;
}

bool Contains(const CRect& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}
} // namespace

// Places the node's children below the crumb bar and, in each group among them, its own children
// below the caption. Deeper levels keep whatever rectangle they had, since painting and hit
// testing do not go down to them.
void TreeMapLayout::LayoutNode(CMXTreeMapItem* node, int clientWidth, int clientHeight, int crumbBarHeight,
                               int captionHeight)
{
    if (node == nullptr)
        return;
    TreeMapRect free{0.0, static_cast<double>(crumbBarHeight), static_cast<double>(clientWidth - 2),
                     static_cast<double>(clientHeight - crumbBarHeight - 2)};
    LayoutChildren(ChildList(node), free);
    for (const auto& child : node->GetChildren())
    {
        if (!child->isGroup || !child->HasChildren())
            continue;
        // A group too low for its caption ends up without room, for instance 20 high with a
        // caption of 18, and LayoutChildren then places its children empty.
        TreeMapRect inner{child->x, child->y + captionHeight, child->width - 2,
                          child->height - captionHeight - 2};
        LayoutChildren(ChildList(child.get()), inner);
    }
}

CMXTreeMapItem* TreeMapLayout::HitTest(const CMXTreeMapItem* node, int x, int y, bool descend,
                                       int captionHeight)
{
    if (node == nullptr)
        return nullptr;
    for (const auto& child : node->GetChildren())
    {
        const CRect rect = child->GetPixelRect();
        if (!Contains(rect, x, y))
            continue;
        // The caption strip stands for the group itself, and so does a point below it that no
        // grandchild covers, as the loop then falls through to the child.
        if (descend && child->isGroup && child->HasChildren() && y > rect.top + captionHeight)
        {
            for (const auto& grandchild : child->GetChildren())
                if (Contains(grandchild->GetPixelRect(), x, y))
                    return grandchild.get();
        }
        return child.get();
    }
    return nullptr;
}

// With the cursor at 900, 100 and 32 high, the starting rectangle at 900, 132, a title of 80 by 16
// and a body of 120 by 40, the tip is 132 by 72 and needs room down to 132 + 74 = 206. If the work
// area ends above that, the tip goes over the cursor, to 100 - 72 - 1 = 27.
TreeMapTipPlacement PlaceTreeMapTip(const CRect& window, CPoint cursor, int cursorHeight, CSize title,
                                    CSize body, const CRect& workArea)
{
    const int widest = std::max(title.cx, body.cx);
    const int tipWidth = widest + 12;
    const int tipHeight = title.cy + body.cy + 16;
    TreeMapTipPlacement placement;
    int left = window.left;
    int top = window.top;
    const int neededBottom =
        std::max(window.top + title.cy + body.cy + 18, cursor.y + cursorHeight + tipHeight);
    bool movedUp = false;
    if (neededBottom > workArea.bottom)
    {
        top = cursor.y - tipHeight - 1;
        movedUp = true;
    }
    bool movedLeft = false;
    if (window.left + widest + 14 > workArea.right)
    {
        // For a cursor at 900, a tip 132 wide and a work area ending at 1000, a tip below the
        // cursor is pushed back to 867. One above the cursor goes wholly to its left, to 767.
        left = movedUp ? cursor.x - tipWidth - 1 : workArea.right - tipWidth - 1;
        movedLeft = true;
    }
    placement.rect = CRect(left, top, left + tipWidth, top + tipHeight);
    placement.moved = movedUp || movedLeft;
    return placement;
}

// ---- Tooltip --------------------------------------------------------------------------

void CMXTreeMapToolTip::SetTip(CMXTreeMapItem* item, std::string title, std::string body)
{
    m_item = item;
    m_title = std::move(title);
    m_body = std::move(body);
}

void CMXTreeMapToolTip::ClearTip()
{
    m_item = nullptr;
    m_title.clear();
    m_body.clear();
}

LRESULT CMXTreeMapToolTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
    {
        Paint();
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    return CToolTipCtrl::WindowProc(message, wParam, lParam);
}

void CMXTreeMapToolTip::Paint()
{
    CPaintDC paintDc(this);
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetColorScheme();
    PaintThroughBuffer(&paintDc, GetSharedBackBuffer(), client.Size(),
                       [&](CDC* dc)
                       {
                           if (m_item == nullptr)
                           {
                               dc->FillSolidRect(&client, scheme.band0);
                               return;
                           }
                           CRect text = client;
                           text.DeflateRect(6, 4);
                           m_item->DrawTipBack(dc, client, scheme);
                           m_item->DrawTipFrame(dc, client, scheme);
                           dc->SetTextColor(scheme.text);
                           dc->SetBkMode(TRANSPARENT);
                           const CSize title = m_item->DrawTipTitle(dc, text, false, m_title, scheme);
                           CRect bodyRect = text;
                           bodyRect.top += title.cy + 6;
                           m_item->DrawTipBody(dc, bodyRect, false, m_body, scheme);
                       });
}

// TTN_SHOW and TTN_POP go to the parent and come back here by reflection. A result of 1 for
// TTN_SHOW tells the control that its window is already placed; 0 leaves the placing to the
// control.
BOOL CMXTreeMapToolTip::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_NOTIFY || lParam == 0)
        return CToolTipCtrl::OnChildNotify(message, wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == TTN_SHOW)
    {
        const LRESULT placed = OnShow();
        if (result != nullptr)
            *result = placed;
        return TRUE;
    }
    if (header->code == TTN_POP)
    {
        // Forgetting the item on a pop is what lets OnMouseMove see that the tip has to be armed
        // again.
        ClearTip();
        if (result != nullptr)
            *result = 0;
        return TRUE;
    }
    return CToolTipCtrl::OnChildNotify(message, wParam, lParam, result);
}

// The tip opens at the cursor, sized to its texts, and stays on the work area.
LRESULT CMXTreeMapToolTip::OnShow()
{
    if (m_item == nullptr)
        return 0;
    CClientDC dc(this);
    const CMXColorScheme& scheme = GetColorScheme();
    const CRect unlimited(0, 0, 32767, 32767);
    const CSize title = m_item->DrawTipTitle(&dc, unlimited, true, m_title, scheme);
    const CSize body = m_item->DrawTipBody(&dc, unlimited, true, m_body, scheme);
    const DWORD pos = GetMessagePos();
    // The coordinates are taken as signed, since they are negative on a monitor left of or above
    // the primary one.
    const CPoint cursor(GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos)));
    const int cursorHeight = GetSystemMetrics(SM_CYCURSOR);
    // The place the control would pick by itself: below the cursor.
    const CRect start(cursor.x, cursor.y + cursorHeight, cursor.x, cursor.y + cursorHeight);
    CRect workArea;
    MONITORINFO info;
    if (GetMonitorInfo(MonitorFromPoint(start.TopLeft(), MONITOR_DEFAULTTONEAREST), &info))
        workArea = info.rcWork;
    else
        SystemParametersInfo(SPI_GETWORKAREA, 0, &workArea, 0);
    const TreeMapTipPlacement placement = PlaceTreeMapTip(start, cursor, cursorHeight, title, body, workArea);
    SetWindowPos(nullptr, placement.rect.left, placement.rect.top, placement.rect.Width(),
                 placement.rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

// ---- Tree map -------------------------------------------------------------------------

namespace
{
// Posted to the tree map itself after a crumb bar was replaced.
constexpr UINT kFreeRetiredButtons = WM_USER + 0x119;
} // namespace

CMXTreeMap::CMXTreeMap(double pointSize) : m_pointSize(pointSize)
{
    CreateFontForHeight(&m_font, PointsToLogicalHeight(pointSize), false, false, false);
    TEXTMETRIC metrics;
    GetFontMetrics(&m_font, &metrics);
    m_textHeight = metrics.tmHeight;
    CDC screen;
    if (screen.CreateCompatibleDC(nullptr))
    {
        CFont* old = screen.SelectObject(&m_font);
        m_spaceWidth = screen.GetTextExtent(" ").cx;
        screen.SelectObject(old);
    }
}

CMXTreeMap::~CMXTreeMap()
{
    // Destroyed here, while messages still reach this class's OnDestroy; from a base destructor
    // they no longer would.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
    DestroyCrumbs();
}

int CMXTreeMap::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    // A tip that cannot be created does not fail the tree map: the other methods test its handle
    // and go on without tips.
    if (m_toolTip.Create(this, TTS_ALWAYSTIP | TTS_NOFADE))
    {
        m_toolTip.SetDelayTime(TTDT_AUTOPOP, 32000);
        CMXVisualManager::DisableVisualStyles(&m_toolTip);
        m_toolTip.Activate(TRUE);
    }
    return 0;
}

void CMXTreeMap::OnDestroy()
{
    DestroyCrumbs();
    if (m_toolTip.GetSafeHwnd() != nullptr)
        m_toolTip.DestroyWindow();
    CBufferedWnd::OnDestroy();
}

void CMXTreeMap::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    Layout();
}

void CMXTreeMap::Layout()
{
    // Without a window there is no size to lay out in; the node is kept, and OnSize lays it out
    // later.
    if (m_shown == nullptr || GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    TreeMapLayout::LayoutNode(m_shown, client.Width(), client.Height(), GetCrumbBarHeight(),
                              GetCaptionHeight());
}

void CMXTreeMap::RedrawAll()
{
    if (GetSafeHwnd() != nullptr)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CMXTreeMap::SetRoot(std::unique_ptr<CMXTreeMapItem> root)
{
    // The crumbs, the tip and the hover hold bare pointers into the old tree, so they go first;
    // the assignment to m_root then frees the old items. DestroyCrumbs also moves the generation
    // on, which tells an open sibling menu that its items are gone.
    DestroyCrumbs();
    RemoveTool();
    m_hover = nullptr;
    m_root = std::move(root);
    m_shown = m_root.get();
    Layout();
    RebuildCrumbs();
    RedrawAll();
}

// The tree is unchanged, so the hover pointer stays valid, but the tip comes down because other
// cells will lie under the mouse; the next move arms it again. The node must belong to the current
// tree, as the crumbs follow its parents up to the root.
void CMXTreeMap::ShowNode(CMXTreeMapItem* item)
{
    RemoveTool();
    m_shown = item;
    Layout();
    RebuildCrumbs();
    RedrawAll();
}

void CMXTreeMap::Relayout()
{
    if (m_root == nullptr)
        return;
    RemoveTool();
    m_hover = nullptr;
    Layout();
    RedrawAll();
}

CMXTreeMapItem* CMXTreeMap::HitTest(int x, int y, bool descend) const
{
    return TreeMapLayout::HitTest(m_shown, x, y, descend, GetCaptionHeight());
}

CWnd* CMXTreeMap::GetCrumbButton(int index) const
{
    return index >= 0 && index < GetCrumbCount() ? m_crumbs[static_cast<size_t>(index)].button.get()
                                                 : nullptr;
}

CMXTreeMapItem* CMXTreeMap::GetCrumbItem(int index) const
{
    return index >= 0 && index < GetCrumbCount() ? m_crumbs[static_cast<size_t>(index)].item : nullptr;
}

// The crumb windows are destroyed at once, their objects only later. A click on a crumb gets here
// from inside that button's own message handler, through OnCommand and ShowNode, and the handler
// still needs its object when it resumes. The objects wait in m_retiredButtons until the posted
// message arrives.
void CMXTreeMap::DestroyCrumbs()
{
    // Moved out first: destroying a button can run code that looks at the list.
    ++m_crumbGeneration;
    std::vector<Crumb> crumbs = std::move(m_crumbs);
    m_crumbs.clear();
    if (crumbs.empty())
        return;
    for (Crumb& crumb : crumbs)
    {
        if (!crumb.button)
            continue;
        if (crumb.button->GetSafeHwnd() != nullptr)
            crumb.button->DestroyWindow();
        m_retiredButtons.push_back(std::move(crumb.button));
    }
    if (GetSafeHwnd() != nullptr)
        PostMessage(kFreeRetiredButtons);
}

LRESULT CMXTreeMap::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kFreeRetiredButtons)
    {
        m_retiredButtons.clear();
        return 0;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

namespace
{
// A button takes a single ampersand as the mark of a shortcut letter: "R&D" becomes "R&&D" and
// then shows as it was written.
std::string DoubleAmpersands(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}
} // namespace

void CMXTreeMap::RebuildCrumbs()
{
    DestroyCrumbs();
    if (GetSafeHwnd() == nullptr)
        return;
    std::vector<CMXTreeMapItem*> path;
    for (CMXTreeMapItem* item = m_shown; item != nullptr; item = item->GetParent())
        path.insert(path.begin(), item);
    int x = 4;
    for (size_t i = 0; i < path.size(); ++i)
    {
        CMXTreeMapItem* item = path[i];
        std::unique_ptr<CMFCButton> button;
        if (item->GetParent() == nullptr)
            button = std::make_unique<CMXButton>();
        else
        {
            // Split: the face shows the item, the arrow lists its siblings.
            auto menuButton = std::make_unique<CMXMenuButton>();
            menuButton->m_bDefaultClick = TRUE;
            button = std::move(menuButton);
        }
        const UINT id = kFirstCrumbId + static_cast<UINT>(i);
        // The size is provisional until SizeToContent below. A failure ends the row instead of
        // skipping one crumb, because OnCommand uses the id's offset as the index into m_crumbs.
        if (!button->Create(DoubleAmpersands(item->name).c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                            CRect(x, 4, x + 10, 14), this, id))
            break;
        if (CFont* font = SharedUiFont())
            button->SetFont(font, TRUE);
        button->SetTextColor(crumbTextColor);
        button->m_bTransparent = TRUE;
        const CSize size = button->SizeToContent();
        x += size.cx + 4;
        Crumb crumb;
        crumb.id = id;
        crumb.item = item;
        crumb.button = std::move(button);
        m_crumbs.push_back(std::move(crumb));
    }
}

BOOL CMXTreeMap::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Every crumb answers, however long the path.
    const UINT id = LOWORD(wParam);
    if (id >= kFirstCrumbId && id - kFirstCrumbId < m_crumbs.size())
    {
        OnCrumbCommand(id - kFirstCrumbId);
        return TRUE;
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

// A click on the face shows the crumb's item; one on the arrow opens a menu of that item and its
// siblings. The root has no parent and so no menu.
void CMXTreeMap::OnCrumbCommand(size_t index)
{
    const Crumb& crumb = m_crumbs[index];
    CMXTreeMapItem* item = crumb.item;
    CMXTreeMapItem* parent = item->GetParent();
    auto* menuButton = dynamic_cast<CMXMenuButton*>(crumb.button.get());
    const DWORD pos = GetMessagePos();
    const CPoint messagePoint(GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos)));
    if (parent != nullptr && menuButton != nullptr && menuButton->HitArrow(messagePoint))
    {
        CMenu menu;
        if (!menu.CreatePopupMenu())
            return;
        const auto& siblings = parent->GetChildren();
        // Entries are numbered from 1, since 0 is the answer when nothing was chosen.
        for (size_t n = 0; n < siblings.size(); ++n)
            menu.AppendMenu(MF_STRING, n + 1, siblings[n]->name.c_str());
        CRect button;
        menuButton->GetWindowRect(&button);
        // The menu waits in a loop of its own: the owner may replace the tree
        // meanwhile, and then the choice names items that are gone.
        const unsigned generation = m_crumbGeneration;
        const UINT chosen = TrackContextMenu(menu.GetSafeHmenu(), button.left, button.bottom, this, false);
        // The generation has to be tested first: once it has moved, siblings may refer to a list
        // already freed, and not even its size may be read.
        if (generation != m_crumbGeneration || chosen == 0 || chosen > siblings.size())
            return;
        CMXTreeMapItem* choice = siblings[chosen - 1].get();
        if (choice != m_shown)
            ShowOrCallBack(choice);
        return;
    }
    if (item != m_shown)
        ShowNode(item);
}

// A leaf is reported to the owner and not shown. An item that is no leaf but has no children is
// shown as an empty map here, whereas OnLButtonDown ignores it.
void CMXTreeMap::ShowOrCallBack(CMXTreeMapItem* item)
{
    if (item->isLeaf)
    {
        if (leafClick)
            leafClick(item);
        return;
    }
    ShowNode(item);
}

CBrush* CMXTreeMap::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, 0, 0);
}

BOOL CMXTreeMap::PreTranslateMessage(MSG* msg)
{
    // The tip control sees the mouse only through this relay and would not open without it.
    if (m_toolTip.GetSafeHwnd() != nullptr)
        m_toolTip.RelayEvent(msg);
    return CBufferedWnd::PreTranslateMessage(msg);
}

void CMXTreeMap::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_shown == nullptr || point.y <= GetCrumbBarHeight())
        return;
    CMXTreeMapItem* hit = HitTest(point.x, point.y, true);
    if (hit == nullptr)
        return;
    if (hit->isLeaf)
    {
        if (leafClick)
            leafClick(hit);
    }
    else if (hit->HasChildren())
        ShowNode(hit);
}

void CMXTreeMap::RemoveTool()
{
    if (m_toolTip.GetSafeHwnd() == nullptr)
        return;
    if (m_toolTip.GetToolCount() > 0)
    {
        m_toolTip.DelTool(this);
        m_toolTip.Activate(FALSE);
    }
    m_toolTip.ClearTip();
}

void CMXTreeMap::OnMouseMove(UINT flags, CPoint point)
{
    // One leave request holds until the mouse leaves; OnMouseLeave clears the flag for the next
    // visit.
    if (!m_trackingMouse)
    {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        if (TrackMouseEvent(&track))
            m_trackingMouse = true;
    }
    if (!showToolTips)
        return;
    CMXTreeMapItem* hit = HitTest(point.x, point.y, true);
    // A tip that popped (a click, its time ran out) forgot its item: the
    // hover item arms it again rather than let it show empty.
    if (hit == m_hover && (hit == nullptr || m_toolTip.GetItem() == hit))
        return;
    // The tree map registers itself as the one tool, with the text of the item under the mouse, so
    // moving to another cell means removing that tool and adding it again.
    RemoveTool();
    m_hover = hit;
    if (hit != nullptr && m_toolTip.GetSafeHwnd() != nullptr)
    {
        std::string title;
        std::string body;
        hit->GetTipText(title, body);
        m_toolTip.SetTitle(TTI_NONE, title.c_str());
        m_toolTip.SetMaxTipWidth(32767);
        m_toolTip.AddTool(this, body.c_str());
        m_toolTip.SetTip(hit, title, body);
        m_toolTip.Activate(TRUE);
    }
    Invalidate(FALSE);
}

void CMXTreeMap::OnMouseLeave()
{
    m_trackingMouse = false;
    if (m_hover == nullptr)
        return;
    m_hover = nullptr;
    RemoveTool();
    Invalidate(FALSE);
}

void CMXTreeMap::OnContextMenu(CWnd*, CPoint point)
{
    // Hit testing needs client coordinates, while the item is handed the original screen point.
    CPoint client = point;
    ScreenToClient(&client);
    if (CMXTreeMapItem* item = HitTest(client.x, client.y, true))
        item->OnContextMenu(this, point.x, point.y);
}

void CMXTreeMap::DrawPane(CDC* dc)
{
    const CMXColorScheme& scheme = GetColorScheme();
    CRect client;
    GetClientRect(&client);
    if (m_shown == nullptr)
    {
        dc->FillSolidRect(&client, scheme.cellBackground);
        return;
    }
    const COLORREF back = m_shown->backgroundColor == CMXTreeMapItem::kNoColor ? scheme.cellBackground
                                                                               : m_shown->backgroundColor;
    dc->FillSolidRect(&client, back);
    dc->SetTextColor(scheme.cellText);
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&m_font);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    CPen pen(PS_SOLID, 1, scheme.accentText);
    CPen* oldPen = dc->SelectObject(&pen);

    dc->FillSolidRect(0, 0, client.right, GetCrumbBarHeight(), scheme.band0);
    for (const Crumb& crumb : m_crumbs)
    {
        if (!crumb.button || crumb.button->GetSafeHwnd() == nullptr)
            continue;
        CRect rect;
        crumb.button->GetWindowRect(&rect);
        ScreenToClient(&rect);
        crumb.item->DrawCrumbBack(dc, rect, scheme);
    }

    const int caption = GetCaptionHeight();
    // Each cell leaves 2 pixels free at its left and top, and the background showing through them
    // forms the lines between cells.
    for (const auto& child : m_shown->GetChildren())
    {
        const CRect r = child->GetPixelRect();
        const bool hovered = child.get() == m_hover;
        // Items without area are not painted at all.
        if (r.right <= r.left + 2 || r.bottom <= r.top + 2)
            continue;
        if (child->isGroup && child->HasChildren())
        {
            // The group's background goes down first, then its caption and its children, so the
            // lines between the children show the cell background, not the shown node's colour.
            dc->FillSolidRect(r.left + 2, r.top + 2, r.right - r.left - 2, r.bottom - r.top - 2,
                              scheme.cellBackground);
            child->DrawCaption(dc, CRect(r.left + 2, r.top + 2, r.right, r.top + caption), scheme,
                               m_textHeight, true, hovered);
            for (const auto& grandchild : child->GetChildren())
            {
                CRect cell = grandchild->GetPixelRect();
                cell.left += 2;
                cell.top += 2;
                if (cell.right <= cell.left || cell.bottom <= cell.top)
                    continue;
                grandchild->DrawCell(dc, cell, scheme, m_textHeight, grandchild.get() == m_hover);
            }
        }
        else
            child->DrawCell(dc, CRect(r.left + 2, r.top + 2, r.right, r.bottom), scheme, m_textHeight,
                            hovered);
    }
    // The pen is a local object and must be out of the context before it is destroyed.
    dc->SelectObject(oldPen);
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
}
