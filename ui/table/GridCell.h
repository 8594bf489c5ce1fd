#pragma once
// Cells of the program's own grid control (CGridCtrl). A cell holds what one
// grid position shows: text, DrawText format, colours, font, margin, the
// lines it draws itself, a frame, and a glyph of the small tool-glyph font
// at its right. CLR_DEFAULT colours fall back to the grid's default cell for
// that kind of position (ordinary, fixed row, fixed column, fixed corner);
// the other values answer for themselves.

#include "platform/base/ControlMessages.h"
#include "platform/paint/Gdi.h"

#include <string>

class CGridCtrl;

// Cell state bits.
constexpr UINT GVIS_FOCUSED = 0x0001;
constexpr UINT GVIS_SELECTED = 0x0002;
constexpr UINT GVIS_FIXED = 0x0010;
constexpr UINT GVIS_FIXEDROW = 0x0020;
constexpr UINT GVIS_FIXEDCOL = 0x0040;
constexpr UINT GVIS_MODIFIED = 0x0080;

class CGridCellBase
{
public:
    CGridCellBase() = default;
    virtual ~CGridCellBase() = default;
    CGridCellBase(const CGridCellBase&) = default;
    CGridCellBase& operator=(const CGridCellBase&) = default;

    virtual const std::string& GetText() const = 0;
    virtual UINT GetFormat() const = 0;
    virtual COLORREF GetTextClr() const = 0;
    virtual COLORREF GetBackClr() const = 0;
    // Null: the grid's font.
    virtual CFont* GetFont() const = 0;
    virtual UINT GetMargin() const = 0;
    // 0 none, 1 bottom edge, 2 right edge, 3 both.
    virtual int GetCellLines() const = 0;
    virtual bool IsFramed() const = 0;
    // 0 none; negative keeps the glyph's room free without drawing.
    virtual signed char GetGlyph() const = 0;
    virtual COLORREF GetGlyphColour() const = 0;

    void SetGrid(CGridCtrl* grid) { m_grid = grid; }
    CGridCtrl* GetGrid() const { return m_grid; }
    void SetState(UINT state) { m_state = state; }
    UINT GetState() const { return m_state; }
    bool IsSelected() const { return (m_state & GVIS_SELECTED) != 0; }
    bool IsFixed() const { return (m_state & GVIS_FIXED) != 0; }

    // Paints the cell at (row, column) into `rect`; false when nothing could
    // be drawn (no grid, DC or default cell, or an empty rectangle).
    virtual bool Draw(CDC* dc, int row, int column, CRect rect, bool erase = true);

protected:
    // The default cell of this cell's kind of position.
    const CGridCellBase* GetDefaultCell() const;

private:
    CGridCtrl* m_grid = nullptr;
    UINT m_state = 0;
};

class CGridCell : public CGridCellBase
{
public:
    CGridCell() = default;

    const std::string& GetText() const override { return m_text; }
    UINT GetFormat() const override { return m_format; }
    COLORREF GetTextClr() const override { return m_textColour; }
    COLORREF GetBackClr() const override { return m_backColour; }
    CFont* GetFont() const override { return m_font; }
    UINT GetMargin() const override { return m_margin; }
    int GetCellLines() const override { return m_cellLines; }
    bool IsFramed() const override { return m_framed; }
    signed char GetGlyph() const override { return m_glyph; }
    COLORREF GetGlyphColour() const override { return m_glyphColour; }

    void SetText(std::string text) { m_text = std::move(text); }
    void SetFormat(UINT format) { m_format = format; }
    void SetTextClr(COLORREF colour) { m_textColour = colour; }
    void SetBackClr(COLORREF colour) { m_backColour = colour; }
    // Not owned; must outlive the cell.
    void SetFont(CFont* font) { m_font = font; }
    void SetMargin(UINT margin) { m_margin = margin; }
    void SetCellLines(int lines) { m_cellLines = lines; }
    void SetFramed(bool framed) { m_framed = framed; }
    void SetGlyph(signed char glyph) { m_glyph = glyph; }
    void SetGlyphColour(COLORREF colour) { m_glyphColour = colour; }

    // Back to a blank cell (the grid reuses one cell for virtual rows).
    void Reset();

private:
    std::string m_text;
    UINT m_format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    COLORREF m_textColour = CLR_DEFAULT;
    COLORREF m_backColour = CLR_DEFAULT;
    CFont* m_font = nullptr;
    UINT m_margin = 2;
    int m_cellLines = 0;
    bool m_framed = false;
    signed char m_glyph = 0;
    COLORREF m_glyphColour = RGB(0, 0, 0);
};

// The defaults of one kind of position: its colours always answer (never
// CLR_DEFAULT), and its width and height size new rows and columns.
class CGridDefaultCell : public CGridCell
{
public:
    CGridDefaultCell();
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    int m_width = 60;
    int m_height = 20;
};
