#pragma once
// The library's buttons: push button, check box, radio button, the glyph
// button that shows one character of the tools glyph font, and the menu
// button with its drop arrow. They take their colours from the scheme or from
// their parent's WM_CTLCOLORBTN answer at every paint, so they follow the
// dialog band they stand on and scheme changes without any state of their own.
//
// Self-deleting flag: set for buttons the themed dialog puts over template
// controls (the object deletes itself after its window is gone); clear for
// buttons that are members of a window.

#include "ui/controls/MFCButton.h"

class CMXButton : public CMFCButton
{
public:
    explicit CMXButton(bool autoDelete = false);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    // Without a text colour of its own the button takes the one its parent
    // answers for this paint.
    void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
    // The font the window holds, else the 10-point UI font.
    CFont* SelectFont(CDC* dc) override;

    bool m_autoDelete;
};

// A press on a library button lets the windows above it hear of the click
// (WM_MOUSEACTIVATE up the parent chain), so a button in an inactive view or
// floating frame activates it.
void NotifyButtonMouseActivate(CWnd* button);

// Check boxes and radio buttons draw the scheme's box picture (checked 3,
// else 0; plus 2 disabled, else plus 1 hovered) at the left, vertically
// centred, and the text 4 pixels right of it, off screen and copied in one step.
class CMXCheckBox : public CMFCButton
{
public:
    explicit CMXCheckBox(bool autoDelete = false);
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

protected:
    void PostNcDestroy() override;
    bool m_autoDelete;
};

class CMXRadioButton : public CMFCButton
{
public:
    explicit CMXRadioButton(bool autoDelete = false);
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    bool m_autoDelete;
};

class CMXGlyphButton : public CMXButton
{
public:
    explicit CMXGlyphButton(char glyph = 0);

    // 0: none. The owner repaints after a change.
    void SetGlyph(char glyph) { m_glyph = glyph; }
    char GetGlyph() const { return m_glyph; }
    // G x G without a caption; with one, G plus the caption's content width
    // wide and at least as high as the caption. Resizes the button unless
    // `sizeOnly`, keeping its centre when `centre`, else its position.
    void GetButtonSize(CSize& size, bool sizeOnly = false, bool centre = false);

protected:
    // Caption left of the glyph, glyph centred in a G-wide square at the right.
    void OnDraw(CDC* dc, const CRect& rect, UINT state) override;

private:
    char m_glyph;
};

class CMXMenuButton : public CMFCMenuButton
{
public:
    explicit CMXMenuButton(bool autoDelete = false);

    // True when the screen point lies in the arrow zone, the A + 6 pixels at
    // the right: owners of split buttons tell an arrow press from a face press.
    bool HitArrow(CPoint screenPoint) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
    CFont* SelectFont(CDC* dc) override;
    int GetImageHorzMargin() const override { return 16; }
    CRect GetArrowRect(const CRect& client) const override;

    bool m_autoDelete;
};
