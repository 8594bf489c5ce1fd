#pragma once
// An owner-drawn drop-down list of dash-and-width line styles (the risk
// graph's plot lines use it); every entry's item data is its style number.
// WM_USER + 1 answers the selected style, WM_USER + 2 (wParam: style)
// selects one and answers 1. UI thread only.

#include "ui/controls/ComboBox.h"

#include <vector>

// The dash pattern (in pen widths; empty: solid) and the width of a style
// number; unknown numbers are solid lines of width 2.
struct LineStylePen
{
    std::vector<float> dashes;
    float width = 2.0f;
};
LineStylePen GetLineStylePen(int style);

class LineStyleComboBox : public CMXComboBox
{
public:
    static constexpr UINT kMsgGetStyle = WM_USER + 1;
    static constexpr UINT kMsgSelectStyle = WM_USER + 2;

    LineStyleComboBox() = default;

    // Styles 0..2, and 3..14 too unless limited.
    void FillStyles(bool limited);
    // The selected entry's style, or -1 with none selected.
    int GetSelectedStyle() const;
    // Selects the first entry of that style; none when there is no such entry.
    void SelectStyle(int style);

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
