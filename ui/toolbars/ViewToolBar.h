#pragma once
// The main window's view tool bar: one button per view the user can open,
// each with the view's icon and a short label under the 7-point font. The
// command of a button opens that view (the main frame's handlers).

#include "platform/controls/MFCToolBar.h"

#include <span>

class CImage;

struct MXViewEntry
{
    int command = 0;
    // The icon's resource id, also the string id of the view's long name.
    UINT icon = 0;
    // The string id of the button's label.
    UINT label = 0;
};

constexpr int kViewCount = 20;
// The twenty views in button order.
std::span<const MXViewEntry> GetViewTable();

// Sizes shared by every view button, computed the first time a view bar is
// made: icons are 16 pixels times the scale, `inset` is (int)(4 x scale).
struct MXViewMetrics
{
    int inset = 0;
    CSize icon;   // the real size of the loaded icons (0 x 0 without any)
    CSize button; // every button's size
};
const MXViewMetrics& GetViewMetrics();
// The view's icon loaded for the metrics (a PNG resource under the icon id,
// drawn at the icon size); null when the resources hold none.
const CImage* GetViewIcon(int row);

class CMXViewToolBarButton : public CMFCToolBarButton
{
public:
    CMXViewToolBarButton();
    // `row` is the view-table row (the button's image index); `label` its text.
    CMXViewToolBarButton(UINT command, int row, const char* label);

    void OnDraw(CDC* dc, const CRect& rect, BOOL horz, BOOL highlight) override;
    CSize OnCalculateSize(CDC* dc, const CSize& defaultSize, BOOL horz) override;
};

class CMXViewToolBar : public CMFCToolBar
{
public:
    // Creates `toolBar` in `parent` (visible, left aligned, sized
    // dynamically, id AFX_IDW_TOOLBAR, no pane borders), prepares the view
    // metrics and adds one button per view-table row in row order.
    static BOOL CreateFromViewTable(CMXViewToolBar& toolBar, CWnd* parent);

    BOOL LoadState(const char* profileName = nullptr, int index = -1,
                   UINT id = static_cast<UINT>(-1)) override;
    BOOL SaveState(const char* profileName = nullptr, int index = -1,
                   UINT id = static_cast<UINT>(-1)) override;
    // The layout pass does nothing: buttons stay where location adjustment put them.
    void AdjustLayout() override {}
    // The string table's texts of the command, else the view's long name.
    BOOL GetToolTipText(int index, std::string& text) const override;
    BOOL GetPromptText(int index, std::string& text) const override;

protected:
    // No customisation: a double click is swallowed.
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnFillBackground(CDC* dc, const CRect& client) override;
};
