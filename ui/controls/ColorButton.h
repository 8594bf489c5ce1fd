#pragma once
// The feature-pack style colour button: its face shows the chosen colour, and
// a press opens a pop-up of colour cells (a palette laid out in a number of
// columns) with an optional "Other" button that opens the colour dialog. A
// pick stores the colour, repaints, and tells the parent with WM_COMMAND
// (BN_CLICKED, the button's id). -1 is "no colour"; the automatic colour
// stands in for it on the face. CMFCColorBar keeps the colour names that the
// pop-up shows for its cells, shared by the whole process. UI thread only.

#include "ui/controls/MFCButton.h"

#include <memory>
#include <string>
#include <vector>

class CMFCColorBar
{
public:
    // Stores a name for a colour; a colour that has a name keeps it.
    static void SetColorName(COLORREF color, const std::string& name);
    // False when the colour has no name.
    static bool GetColorName(COLORREF color, std::string* name);
};

class CMFCColorButton;

// The pop-up: cells in rows of the button's column count, the "Other" button
// below them. A press elsewhere in the program or Escape closes it.
class CMFCColorPopup : public CWnd
{
public:
    explicit CMFCColorPopup(CMFCColorButton* button) : m_button(button) {}
    ~CMFCColorPopup() override;

    // Shows the pop-up with its top-left corner at the screen point.
    BOOL Open(CPoint screen);
    void StopWatching();

    CSize Size() const;
    // Client rectangles of a cell and of the "Other" button (empty without one).
    CRect CellRect(int index) const;
    CRect OtherRect() const;
    // The cell under a client point, -1 for none.
    int CellAt(CPoint point) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int Count() const;
    int Columns() const;
    int Rows() const;
    void Paint();

    CMFCColorButton* m_button;
    UINT_PTR m_watch = 0;
    int m_hot = -1;
};

class CMFCColorButton : public CMFCButton
{
public:
    static constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);

    CMFCColorButton();
    ~CMFCColorButton() override;

    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_color; }
    void SetAutomaticColor(COLORREF color);
    COLORREF GetAutomaticColor() const { return m_automatic; }

    // The pop-up's colours, in cell order.
    void SetPalette(std::vector<COLORREF> colors);
    const std::vector<COLORREF>& GetPalette() const { return m_palette; }
    bool HasPalette() const { return !m_palette.empty(); }
    void SetColumnsNumber(int columns) { m_columns = columns > 0 ? columns : 1; }
    int GetColumnsNumber() const { return m_columns; }
    // An "Other" button under the cells opens the colour dialog.
    void EnableOtherButton(const char* label);
    bool HasOtherButton() const { return m_otherEnabled; }
    const std::string& GetOtherButtonText() const { return m_otherText; }

    // Opens the pop-up under the button (closing an open one first).
    void OpenPopup();
    void ClosePopup();
    bool IsPopupOpen() const;
    // The open pop-up, or null.
    CMFCColorPopup* GetPopup() const;

    // A colour chosen in the pop-up or the dialog: stored, shown and reported.
    void OnColorPicked(COLORREF color);
    // Closes the pop-up and runs the colour dialog from the current colour;
    // a chosen colour is picked.
    void ChooseOtherColor();

protected:
    // The standard colours when the owner gave no palette.
    virtual void RebuildPalette();
    // A box of the colour beside the text.
    void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The colour the face shows: the chosen one, else the automatic one.
    COLORREF GetShownColor() const { return m_color != kNoColor ? m_color : m_automatic; }

private:
    COLORREF m_color = kNoColor;
    COLORREF m_automatic = kNoColor;
    std::vector<COLORREF> m_palette;
    int m_columns = 8;
    bool m_otherEnabled = false;
    std::string m_otherText;
    std::unique_ptr<CMFCColorPopup> m_popup;
};
