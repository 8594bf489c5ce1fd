#pragma once
// The badge window of the group rotation view: its shown list of badges as cards of one size,
// laid out left to right in bands from the top down, with the program's own vertical scroll
// bar. The grid model fetches the records by index from its owner, lays them out for the
// client width, paints the bands in view and hit-tests the mouse; the window reports clicks,
// double-clicks and "Open Chart" to its owner and keeps no selection of its own. UI thread only.

#include "ui/table/ScrollBars.h"
#include "ui/window/BufferedWnd.h"
#include "views/grouprotation/BadgePainter.h"
#include "views/grouprotation/GroupRotationCriteria.h"
#include "views/grouprotation/StrengthBadge.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <vector>

class GridOfBadgesWE
{
public:
    using BadgeSource = std::function<boost::shared_ptr<strength_badge_s>(int index)>;

    static constexpr int kBandGap = 5;
    // Widths are never counted out badge by badge beyond this many.
    static constexpr int kMaxBandCapacity = 1000000;

    // One laid-out card: the head of a band or a tail (spacer, then badge) after it, with the
    // copy of its record taken when the band was built.
    struct Element
    {
        CRect rect;
        bool tail = false;
        boost::shared_ptr<strength_badge_s> record;
    };
    struct Band
    {
        CRect rect;
        std::vector<Element> elements;
    };
    // The last width measured and the widths known to give the same band.
    struct WidthCache
    {
        int low = 0;
        int high = 0;
        int lastIndex = 0;
        int bandWidth = 0;
        int bandHeight = 0;
        bool dirty = true;
    };

    GridOfBadgesWE();

    BadgeSource badgeSource;
    std::function<void()> relayoutHandler;

    // Both clear the width cache and ask the owner to lay out again.
    void SetBadgeCount(int count, GroupStrengthCriteria::currentpage_t page);
    void ApplySettings(const badgesettings::BadgeWESettings& settings);
    // The grid draws no selection.
    void OnSelectedIndex(int) {}

    CSize GetRequiredSize(CSize available);
    void SetRect(int left, int top, int right, int bottom);
    // The badge under a point in grid coordinates (a tail's spacer belongs to its badge), or -1.
    int HitTest(int x, int y) const;
    // Paints the bands that meet rows [top, bottom) of the grid.
    void Paint(const BadgePaintTarget& target, int top, int bottom);

    // Badges per band for a width: the head alone when a head and a tail do not fit.
    int BandCapacity(int width) const;

    badgeparts& GetParts() { return *m_parts; }
    int GetCount() const { return m_count; }
    const std::vector<Band>& GetBands() const { return m_bands; }
    const WidthCache& GetWidthCache() const { return m_cache; }
    int GetRebuildCount() const { return m_rebuilds; }

private:
    // True when the width gave a new band shape (and marked the layout dirty).
    bool LookUpWidth(int width);
    void ClearWidthCache();
    void Rebuild();
    CSize LayoutSize() const;

    std::unique_ptr<badgeparts> m_parts;
    int m_count = 0;
    CSize m_required{0, 0};
    CRect m_layoutRect;
    std::vector<Band> m_bands;
    WidthCache m_cache;
    int m_rebuilds = 0;
};

class BadgeScrollWnd : public CBufferedWnd
{
public:
    static constexpr UINT kOpenChartCommand = 4235;

    BadgeScrollWnd();
    ~BadgeScrollWnd() override;

    std::function<void(int index, bool doubleClick)> clickHandler;
    std::function<void(int index)> openChartHandler;
    std::function<bool(int index)> menuFilter;
    // This window's client-area context, asked anew at each call and given back when the last
    // copy goes; empty while the window does not exist.
    std::function<boost::shared_ptr<CDC>()> dcGetter;

    void OnSettings(const badgesettings::BadgeWESettings& settings);
    // Lays the grid out again and scrolls to the top.
    void Relayout();

    GridOfBadgesWE& GetGrid() { return *m_grid; }
    int GetScrollPosition() const { return m_scrollPos; }
    const CRect& GetContentRect() const { return m_content; }
    int GetMenuBadgeIndex() const { return m_menuBadge; }
    CMXScrollBars& GetScrollBars() { return m_scrollBars; }

    void DrawPane(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    int MaxScroll() const;
    void UpdateContent(const CRect& client);
    void UpdateScrollBar();
    void OnRelease(CPoint point);
    void OnDoubleClick(CPoint point);
    void OnRightRelease(CPoint point);

    CRect m_content;
    int m_scrollPos = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_menuBadge = -1;
    std::shared_ptr<GridOfBadgesWE> m_grid;
    CMXScrollBars m_scrollBars;
};
