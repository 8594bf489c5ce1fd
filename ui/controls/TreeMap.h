#pragma once
// A squarified tree map of weighted cells, two levels deep, with a bar of
// "crumb" buttons across the top naming the path from the root to the node on
// show. Owners derive from CMXTreeMapItem to supply colours, labels and tip
// texts, build the tree, weigh every item and hear of clicks on leaf cells
// through a callback. UI thread only.
//
// Weights are each child's share (0..1) of the rectangle it and its siblings
// fill. An item of zero, negative or non-finite weight gets no area: it is
// placed as an empty rectangle, is never hit and never painted.

#include "platform/controls/CommonControls.h"
#include "platform/paint/GdiObjects.h"
#include "ui/window/BufferedWnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMFCButton;
class CMXTreeMap;
struct CMXColorScheme;

class CMXTreeMapItem
{
public:
    CMXTreeMapItem() = default;
    explicit CMXTreeMapItem(std::string itemName) : name(std::move(itemName)) {}
    CMXTreeMapItem(const CMXTreeMapItem&) = delete;
    CMXTreeMapItem& operator=(const CMXTreeMapItem&) = delete;
    // Deletes every child.
    virtual ~CMXTreeMapItem() = default;

    // Fills the rectangle with the fill colour and draws the name centred in
    // it (the DC's text alignment is already centred).
    virtual void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, int textHeight,
                          bool hovered);
    // A group's caption; `nameOnly` is always true here. Same as DrawCell.
    virtual void DrawCaption(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, int textHeight,
                             bool nameOnly, bool hovered);
    // Behind this item's crumb button: band 0.
    virtual void DrawCrumbBack(CDC* dc, const CRect& rect, const CMXColorScheme& scheme);
    virtual void OnContextMenu(CMXTreeMap* treeMap, int screenX, int screenY) {}
    // Both default to the name.
    virtual void GetTipText(std::string& title, std::string& body);
    virtual void DrawTipBack(CDC* dc, const CRect& rect, const CMXColorScheme& scheme);
    virtual void DrawTipFrame(CDC* dc, const CRect& rect, const CMXColorScheme& scheme);
    // Bold 10-point UI font; returns (width, height). With `measureOnly`
    // nothing is drawn.
    virtual CSize DrawTipTitle(CDC* dc, const CRect& rect, bool measureOnly, const std::string& text,
                               const CMXColorScheme& scheme);
    // Normal 10-point UI font, word-wrapped at 400 pixels; returns (width, height).
    virtual CSize DrawTipBody(CDC* dc, const CRect& rect, bool measureOnly, const std::string& text,
                              const CMXColorScheme& scheme);

    // Takes ownership; the child's parent becomes this item.
    CMXTreeMapItem* AddChild(std::unique_ptr<CMXTreeMapItem> child);
    // Reorders the children (stable); the layout follows the stored order.
    void SortChildren(const std::function<bool(const CMXTreeMapItem&, const CMXTreeMapItem&)>& before);
    // Deletes every child. A tree map showing the tree must not hold one of
    // them (shown or hovered): move it off them first (Relayout, ShowNode).
    void DeleteChildren() { m_children.clear(); }
    CMXTreeMapItem* GetParent() const { return m_parent; }
    const std::vector<std::unique_ptr<CMXTreeMapItem>>& GetChildren() const { return m_children; }
    bool HasChildren() const { return !m_children.empty(); }

    // Whole pixels for painting and hit testing (right and bottom exclusive),
    // each edge rounded half away from the cell, then the far edges less 1.
    CRect GetPixelRect() const;

    std::string name;
    COLORREF fillColor = RGB(255, 255, 255);
    // When this item is on show it fills the client area; kNoColor: the scheme's cell background.
    COLORREF backgroundColor = kNoColor;
    bool isGroup = false; // a captioned frame with its own children inside
    bool isLeaf = false;  // clicks go to the owner's callback instead of showing the item
    double weight = 0.0;
    double secondWeight = 0.0; // the owner's own; the tree map never reads it
    // Written by the layout, in client pixels.
    double area = 0.0;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    static constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);

private:
    CMXTreeMapItem* m_parent = nullptr;
    std::vector<std::unique_ptr<CMXTreeMapItem>> m_children;
};

// The free rectangle the layout fills, in client pixels.
struct TreeMapRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The squarified layout, in the stored order of each list (it never sorts).
namespace TreeMapLayout
{
// The larger of side² r+ / s² and s² / (side² r-) over the row's areas; 0
// for an empty row.
double WorstRatio(const std::vector<CMXTreeMapItem*>& row, double side);
// Lays `items` out in `free`, which shrinks to what is left.
void LayoutChildren(const std::vector<CMXTreeMapItem*>& items, TreeMapRect& free);
// The node's children below the crumb bar of a client area, and the children
// of every child group below its caption; deeper levels are left alone.
void LayoutNode(CMXTreeMapItem* node, int clientWidth, int clientHeight, int crumbBarHeight,
                int captionHeight);
// The child of `node` under the point, or with `descend` the grandchild when
// the point lies in a group below its caption; null when none.
CMXTreeMapItem* HitTest(const CMXTreeMapItem* node, int x, int y, bool descend, int captionHeight);
} // namespace TreeMapLayout

// Where the tree map's tip goes: sized to its title and body, moved above the
// cursor when it would leave the work area at the bottom, and left of the
// cursor (or against the work area's right edge) when it would leave it at
// the right.
struct TreeMapTipPlacement
{
    CRect rect;
    bool moved = false;
};
TreeMapTipPlacement PlaceTreeMapTip(const CRect& window, CPoint cursor, int cursorHeight, CSize title,
                                    CSize body, const CRect& workArea);

// The tree map's own-painted tooltip: the current item paints its back,
// frame, title and body.
class CMXTreeMapToolTip : public CToolTipCtrl
{
public:
    CMXTreeMapItem* GetItem() const { return m_item; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetBody() const { return m_body; }
    void SetTip(CMXTreeMapItem* item, std::string title, std::string body);
    void ClearTip();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void Paint();
    LRESULT OnShow();

    CMXTreeMapItem* m_item = nullptr;
    std::string m_title;
    std::string m_body;
};

class CMXTreeMap : public CBufferedWnd
{
public:
    static constexpr UINT kFirstCrumbId = 1085;

    explicit CMXTreeMap(double pointSize = 9.0);
    ~CMXTreeMap() override;

    // Takes the whole tree; the previous tree is deleted now, so its items
    // must not be used any more. The root goes on show.
    void SetRoot(std::unique_ptr<CMXTreeMapItem> root);
    // Shows the root or one of its descendants.
    void ShowNode(CMXTreeMapItem* item);
    // After the owner changed weights: lays out and repaints, crumbs unchanged.
    void Relayout();
    CMXTreeMapItem* HitTest(int x, int y, bool descend) const;

    CMXTreeMapItem* GetRoot() const { return m_root.get(); }
    CMXTreeMapItem* GetNodeOnShow() const { return m_shown; }
    CMXTreeMapItem* GetHoverItem() const { return m_hover; }
    CMXTreeMapToolTip& GetToolTip() { return m_toolTip; }
    int GetCrumbCount() const { return static_cast<int>(m_crumbs.size()); }
    // The crumb button of entry `index` (from the root), or null.
    CWnd* GetCrumbButton(int index) const;
    CMXTreeMapItem* GetCrumbItem(int index) const;
    int GetTextHeight() const { return m_textHeight; }
    int GetCrumbBarHeight() const { return m_textHeight + 20; }
    int GetCaptionHeight() const { return m_textHeight + 8; }

    void DrawPane(CDC* dc) override;

    // Called with a leaf item that was clicked or chosen from a crumb menu.
    std::function<void(CMXTreeMapItem*)> leafClick;
    COLORREF crumbTextColor = CMXTreeMapItem::kNoColor;
    bool showToolTips = true;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Crumb
    {
        UINT id = 0;
        std::unique_ptr<CMFCButton> button;
        CMXTreeMapItem* item = nullptr;
    };

    void Layout();
    void DestroyCrumbs();
    void RebuildCrumbs();
    void OnCrumbCommand(size_t index);
    void RemoveTool();
    void RedrawAll();
    void ShowOrCallBack(CMXTreeMapItem* item);

    CFont m_font;
    double m_pointSize;
    int m_textHeight = 0;
    int m_spaceWidth = 0;
    CMXTreeMapToolTip m_toolTip;
    std::unique_ptr<CMXTreeMapItem> m_root;
    CMXTreeMapItem* m_shown = nullptr;
    CMXTreeMapItem* m_hover = nullptr;
    std::vector<Crumb> m_crumbs;
    // Buttons of an old crumb bar, freed once the click that replaced them has
    // left their handlers.
    std::vector<std::unique_ptr<CMFCButton>> m_retiredButtons;
    bool m_trackingMouse = false;
    // Counts crumb-bar rebuilds, so a crumb menu can tell that the tree
    // changed while it was open.
    unsigned m_crumbGeneration = 0;
};
