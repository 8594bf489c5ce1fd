#pragma once
// The colour-picker button of the property windows: its whole face shows the
// chosen colour, and its pop-up offers the program's fixed list of 117 named
// colours in 8 columns, plus "Other" for any colour. The pop-up opens when
// the mouse button is released over it. Other views take new line colours
// from the same list, in its order (GetColorTable). UI thread only.

#include "ui/controls/ColorButton.h"

#include <vector>

class ColorSwatch : public CMFCColorButton
{
public:
    static constexpr int kColumns = 8;
    static constexpr int kColorCount = 117;

    ColorSwatch();

    // Fills the process-wide list once; later calls change nothing.
    static void InitColorTable();
    // The list (empty until InitColorTable).
    static const std::vector<COLORREF>& GetColorTable();
    // Gives each colour of the list its name in the pop-up.
    static void RegisterColorNames();

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs) override;
    // The shown colour over the whole face; nothing without a colour or when disabled.
    void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Once per button: the list as the pop-up's palette, the names, the
    // columns and the "Other" button.
    void SetUpPopup();

    bool m_popupReady = false;
};
