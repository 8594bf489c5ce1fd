#pragma once
// Tool bars whose buttons show one character of the icon glyph font instead
// of a bitmap. Five tables of {command, glyph} make the program's glyph
// bars: chart types, scale and grid, size and position, the drawing-tool
// menu button and the drawing tools themselves. The chart view shows them as
// small bars down its left side; the main tool strip stacks four of them as
// large two-column bars.

#include "platform/controls/MFCToolBar.h"

#include <span>

struct MXGlyphToolBarEntry
{
    int command = 0;
    char glyph = 0;
};

constexpr int kGlyphToolBarRows = 5;
// Rows of the table.
enum MXGlyphToolBarRow
{
    kToolBarChartTypes,
    kToolBarScaleAndGrid,
    kToolBarSizeAndPosition,
    kToolBarLineToolMenu,
    kToolBarLineTools
};
// The command that opens the drawing-tool menu (the only button of row 3).
constexpr int kLineToolMenuCommand = 15000;

// The entries of a row, without the ending zero entry; empty for a bad row.
std::span<const MXGlyphToolBarEntry> GetGlyphToolBarRow(int row);
// "Chart Types", "Scale and Grid", "Size and Position", "Line Tool Menu",
// "Line Tool Bar"; empty for a bad row.
const char* GetToolBarName(int row);

// A button showing `glyph` in the 16-pixel icon glyph font on the scheme's
// button face; its size is the font's cell.
class CMXGlyphToolBarButton : public CMFCToolBarButton
{
public:
    CMXGlyphToolBarButton();
    CMXGlyphToolBarButton(UINT command, char glyph);

    void OnDraw(CDC* dc, const CRect& rect, BOOL horz, BOOL highlight) override;
    CSize OnCalculateSize(CDC* dc, const CSize& defaultSize, BOOL horz) override;

protected:
    // The face picture for the button's state: 3 pressed or checked, else 0;
    // plus 1 highlighted.
    virtual int FacePicture(BOOL highlight) const;
    void DrawGlyph(CDC* dc, const CRect& rect, BOOL highlight, CFont* font);
};

// The same in the 24-pixel font; a disabled button shows face picture 2.
class CMXLargeGlyphToolBarButton : public CMXGlyphToolBarButton
{
public:
    CMXLargeGlyphToolBarButton();
    CMXLargeGlyphToolBarButton(UINT command, char glyph);

    void OnDraw(CDC* dc, const CRect& rect, BOOL horz, BOOL highlight) override;
    CSize OnCalculateSize(CDC* dc, const CSize& defaultSize, BOOL horz) override;

protected:
    int FacePicture(BOOL highlight) const override;
};

// Glyph bars neither restore nor store their layout, and their layout pass
// only repaints: button places come from the size calculation and location
// adjustment alone.
class CMXGlyphToolBar : public CMFCToolBar
{
public:
    // Creates `toolBar` in `parent` with `style` | WS_CHILD (| WS_VISIBLE
    // when `visible`), id AFX_IDW_TOOLBAR, no pane borders, and one glyph
    // button per entry of `row`. False when the window cannot be made or the
    // row does not exist.
    static BOOL CreateFromTable(CMXGlyphToolBar& toolBar, CWnd* parent, int row, BOOL visible, DWORD style);

    BOOL LoadState(const char* profileName = nullptr, int index = -1,
                   UINT id = static_cast<UINT>(-1)) override;
    BOOL SaveState(const char* profileName = nullptr, int index = -1,
                   UINT id = static_cast<UINT>(-1)) override;
    void AdjustLayout() override;

protected:
    void OnFillBackground(CDC* dc, const CRect& client) override;
};

// Two columns of large glyph buttons, filled left, right, left, ...: two
// cells plus one pixel wide, one cell plus one pixel per pair of buttons high.
class CMXLargeGlyphToolBar : public CMXGlyphToolBar
{
public:
    // As CMXGlyphToolBar::CreateFromTable with large buttons, visible, left
    // aligned and sized dynamically, without a gripper.
    static BOOL CreateFromTable(CMXLargeGlyphToolBar& toolBar, CWnd* parent, int row);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcSize(BOOL vertDock) override;
    void AdjustLocations() override;
};
