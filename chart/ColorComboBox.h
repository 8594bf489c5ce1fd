#pragma once
// The colour picker of the program's dialogs: an owner-drawn combo box whose
// entries are the named colours of one fixed table, each shown filled with its
// colour, followed by "More..." (the colour dialog). A colour that is not in
// the table is added before "More..." and shown as "Custom". Dialogs exchange
// it with DDX_ColorCombo (attach and fill once) and DDX_ColorComboValue.
// UI thread only.

#include "ui/controls/ComboBox.h"

#include <span>
#include <string>

class CDataExchange;

struct NamedColor
{
    const char* name;
    COLORREF value;
};

class CColorComboBox : public CMXComboBox
{
public:
    static constexpr COLORREF kMoreMarker = 0xFF000000;
    static constexpr COLORREF kTransparent = 0xFFFFFFFF;
    // Answers the current colour.
    static constexpr UINT kMsgGetColor = 0x401;
    // wParam: the colour to select (added when missing); answers 1.
    static constexpr UINT kMsgSetColor = 0x402;
    static constexpr int kOrdinaryColors = 114;
    static constexpr int kTransparentEntry = 114;
    static constexpr int kCustomEntry = 115;

    // All 116 entries: 114 ordinary colours, "Transparent" and "Custom".
    static std::span<const NamedColor> GetColorTable();
    // The name of the first ordinary colour (or "Transparent") with this
    // value; "Custom" when there is none.
    static const char* NameOf(COLORREF color);
    // Order of a sorted list: <0 when `a` comes first, 0 for equal colours;
    // the smaller channel sum first, then the larger blue, green, red.
    static int CompareColors(COLORREF a, COLORREF b);

    // Set by the owner before the first exchange: offers "Transparent".
    bool m_offerTransparent = false;

    COLORREF GetColor() const { return m_color; }
    // The table's colours (with "Transparent" when offered), then "More...".
    void FillColors();
    // The colour becomes current and its entry selected, added before
    // "More..." when the list does not hold it.
    void SelectOrAddColor(COLORREF color);

    void MeasureItem(LPMEASUREITEMSTRUCT measure) override;
    void DrawItem(LPDRAWITEMSTRUCT draw) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void OnSelChange();
    int FindColor(COLORREF color) const;

    COLORREF m_color = 0;
};

// Attaches `combo` to the dialog's control and fills it, on the first
// exchange only. A control that cannot be taken over aborts the exchange.
void DDX_ColorCombo(CDataExchange* dx, int id, CColorComboBox& combo);
// Saving reads the control's current colour; loading selects the colour.
void DDX_ColorComboValue(CDataExchange* dx, int id, COLORREF& color);
