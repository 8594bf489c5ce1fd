/*
 * Builds a tool bar from one constant table of views and draws its buttons itself. The table row
 * doubles as the button's image index, and painting, tooltips and prompts go back from that index
 * to the row. Icons, label widths and the common button size are worked out once, on first use,
 * and kept in one process-wide object that the drawing and sizing code reads. Creation makes the
 * window first, inserts the buttons in row order and places them last.
 */
#include "ui/toolbars/ViewToolBar.h"

#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/paint/Image.h"
#include "platform/paint/Resources.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <array>

namespace
{
// Columns are command, icon and label. A row's number also indexes the loaded icons, so both
// follow this order. Adding or removing a row means changing kViewCount too: too many rows do not
// compile, too few leave zeroed entries at the end.
constexpr MXViewEntry kViews[kViewCount] = {
    {34435, 172, 172}, {33830, 168, 644}, {34431, 165, 165}, {34433, 169, 645}, {33834, 166, 646},
    {34505, 570, 647}, {33835, 167, 648}, {33836, 188, 649}, {34497, 197, 650}, {34501, 198, 198},
    {34502, 199, 651}, {34503, 200, 652}, {34504, 203, 653}, {34569, 544, 654}, {34571, 558, 662},
    {34526, 545, 545}, {34527, 579, 655}, {34506, 678, 679}, {34627, 641, 642}, {34507, 676, 677},
};

struct ViewResources
{
    bool prepared = false;
    MXViewMetrics metrics;
    std::array<CImage, kViewCount> icons;
    std::array<bool, kViewCount> loaded{};
};

ViewResources& Resources()
{
    // Kept for the process: images outlive every tool bar.
    static ViewResources* resources = new ViewResources;
    return *resources;
}

// The flag is set before the work starts, so icons and sizes are computed a single time; a later
// change of scale or font does not reach them.
void PrepareViewMetrics()
{
    ViewResources& resources = Resources();
    if (resources.prepared)
        return;
    resources.prepared = true;
    PrivateFonts& fonts = GetPrivateFonts();
    // Both casts cut off the fraction: a scale of 1.25 gives 20-pixel icons and an inset of 5.
    const int iconPixels = static_cast<int>(16 * fonts.scale);
    const int inset = static_cast<int>(4 * fonts.scale);
    CSize icon;
    for (int row = 0; row < kViewCount; ++row)
    {
        resources.loaded[static_cast<size_t>(row)] =
            resources.icons[static_cast<size_t>(row)].LoadFromResource(kViews[row].icon);
        // One loaded icon is enough to reserve icon space on every button.
        if (resources.loaded[static_cast<size_t>(row)])
            icon = CSize(iconPixels, iconPixels);
    }

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // Labels are measured in the font OnDraw selects; with another font the button width would not
    // fit the drawn text.
    if (fonts.font7.GetSafeHandle() != nullptr)
        dc.SelectObject(&fonts.font7);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    int widestLabel = 0;
    for (const MXViewEntry& view : kViews)
        widestLabel = std::max<int>(widestLabel, dc.GetTextExtent(LoadString(view.label)).cx);

    resources.metrics.inset = inset;
    resources.metrics.icon = icon;
    // The three insets lie left of the icon, between icon and label, and right of the label. With
    // an inset of 4, a 16-pixel icon, a text height of 11 and a widest label of 60, the height is
    // max(22, 24) = 24 and the width 60 + 16 + 12 = 88, unless two icon cells plus one pixel are
    // wider.
    resources.metrics.button.cy = std::max<int>(2 * metrics.tmHeight, icon.cy + 2 * inset);
    resources.metrics.button.cx =
        std::max<int>(widestLabel + icon.cx + 3 * inset, 2 * fonts.iconCell24.cx + 1);
}

// A null button or an image index outside the table yields null, which sends the text methods to
// the base class.
const MXViewEntry* ViewOfButton(const CMFCToolBarButton* button)
{
    const int row = button != nullptr ? button->GetImage() : -1;
    return row >= 0 && row < kViewCount ? &kViews[row] : nullptr;
}

// Text before the line break (prompt) or after it (tooltip), else the whole.
std::string CommandText(UINT command, bool tip)
{
    const std::string text = LoadString(command);
    const size_t at = text.find('\n');
    // A string made of "Open a chart", a line break and "Chart" gives the first part as prompt and
    // the second as tooltip.
    if (at == std::string::npos)
        return text;
    return tip ? text.substr(at + 1) : text.substr(0, at);
}
} // namespace

std::span<const MXViewEntry> GetViewTable()
{
    return kViews;
}

const MXViewMetrics& GetViewMetrics()
{
    PrepareViewMetrics();
    return Resources().metrics;
}

const CImage* GetViewIcon(int row)
{
    if (row < 0 || row >= kViewCount)
        return nullptr;
    PrepareViewMetrics();
    ViewResources& resources = Resources();
    return resources.loaded[static_cast<size_t>(row)] ? &resources.icons[static_cast<size_t>(row)] : nullptr;
}

CMXViewToolBarButton::CMXViewToolBarButton() = default;

CMXViewToolBarButton::CMXViewToolBarButton(UINT command, int row, const char* label)
    : CMFCToolBarButton(command, row, label)
{
}

void CMXViewToolBarButton::OnDraw(CDC* dc, const CRect& rect, BOOL, BOOL highlight)
{
    const MXViewMetrics& metrics = GetViewMetrics();
    // The face is 0 when plain, 1 when highlighted, 3 when pressed or checked, and 4 when
    // highlighted as well.
    const int picture = ((m_nStyle & (TBBS_PRESSED | TBBS_CHECKED)) != 0 ? 3 : 0) + (highlight ? 1 : 0);
    const int saved = dc->SaveDC();
    GetMXVisualManager()->DrawButtonFace(dc, rect, picture, nullptr);
    if (const CImage* icon = GetViewIcon(GetImage()))
    {
        const int top = rect.top + (rect.Height() - metrics.icon.cy) / 2;
        icon->Draw(dc, CRect(CPoint(rect.left + metrics.inset, top), metrics.icon));
    }
    if (!m_strText.empty())
    {
        PrivateFonts& fonts = GetPrivateFonts();
        if (fonts.font7.GetSafeHandle() != nullptr)
            dc->SelectObject(&fonts.font7);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetMXVisualManager()->GetScheme().buttonText);
        // The common icon width is used even when this row's own icon failed to load, so the
        // labels stay in one column.
        CRect text(rect.left + metrics.icon.cx + 2 * metrics.inset, rect.top, rect.right, rect.bottom);
        dc->DrawText(m_strText, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc->RestoreDC(saved);
}

CSize CMXViewToolBarButton::OnCalculateSize(CDC*, const CSize&, BOOL)
{
    return GetViewMetrics().button;
}

BOOL CMXViewToolBar::CreateFromViewTable(CMXViewToolBar& toolBar, CWnd* parent)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC;
    if (!toolBar.CreateEx(parent, 0, style, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR))
        return FALSE;
    toolBar.SetPaneStyle(toolBar.GetPaneStyle() & ~CBRS_BORDER_ANY);
    toolBar.SetBorders(0, 0, 0, 0);
    PrepareViewMetrics();
    for (int row = 0; row < kViewCount; ++row)
    {
        const std::string label = LoadString(kViews[row].label);
        toolBar.InsertButton(std::make_unique<CMXViewToolBarButton>(static_cast<UINT>(kViews[row].command),
                                                                    row, label.c_str()));
    }
    // AdjustLayout is empty in this class, so the buttons get their places from this call, which
    // has to follow the last insertion.
    toolBar.AdjustLocations();
    toolBar.UpdateTooltips();
    return TRUE;
}

// Reports success without restoring anything, so a stored layout cannot replace the buttons built
// from the table.
BOOL CMXViewToolBar::LoadState(const char*, int, UINT)
{
    return TRUE;
}

BOOL CMXViewToolBar::SaveState(const char*, int, UINT)
{
    return TRUE;
}

BOOL CMXViewToolBar::GetToolTipText(int index, std::string& text) const
{
    const CMFCToolBarButton* button = GetButton(index);
    const MXViewEntry* view = ViewOfButton(button);
    if (view == nullptr)
        return CMFCToolBar::GetToolTipText(index, text);
    text = CommandText(button->m_nID, true);
    // A command string that ends at its line break leaves an empty tip; the view's long name then
    // takes its place.
    if (text.empty())
        text = LoadString(view->icon);
    return !text.empty();
}

BOOL CMXViewToolBar::GetPromptText(int index, std::string& text) const
{
    const CMFCToolBarButton* button = GetButton(index);
    const MXViewEntry* view = ViewOfButton(button);
    if (view == nullptr)
        return CMFCToolBar::GetPromptText(index, text);
    text = CommandText(button->m_nID, false);
    if (text.empty())
        text = LoadString(view->icon);
    return !text.empty();
}

void CMXViewToolBar::OnLButtonDblClk(UINT, CPoint) {}

void CMXViewToolBar::OnFillBackground(CDC* dc, const CRect& client)
{
    dc->FillSolidRect(&client, GetMXVisualManager()->GetScheme().band0);
}
