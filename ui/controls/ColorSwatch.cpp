/*
 * Holds the fixed colour list and a button that offers it. Constructing a button fills the shared
 * table, which other code can read through GetColorTable. The pop-up settings are made once per
 * button, when its window is attached or created, and from then on the base class runs the pop-up
 * and reports the pick. This class changes two things in that base: the colour covers the whole
 * face, and the pop-up opens on the release of the mouse button instead of the press.
 */
#include "ui/controls/ColorSwatch.h"

#include "platform/paint/Gdi.h"

#include <iterator>

namespace
{
// The name points at a string literal, so entries are compile-time constants; the text is copied
// into a string when it is registered.
struct NamedColor
{
    COLORREF color;
    const char* name;
};

// The palette, in the order views take their colours from it.
constexpr NamedColor kSwatches[] = {
    {RGB(102, 153, 255), "Baby Blue"},
    {RGB(204, 127, 51), "Chart Orange"},
    {RGB(204, 51, 204), "Chart Magenta"},
    {RGB(0, 153, 51), "Grass Green"},
    {RGB(204, 51, 51), "Chart Red"},
    {RGB(127, 51, 204), "Chart Purple"},
    {RGB(51, 102, 204), "Chart Blue"},
    {RGB(51, 204, 51), "Chart Green"},
    {RGB(204, 204, 51), "Chart Yellow"},
    {RGB(153, 51, 51), "Graph Red"},
    {RGB(51, 102, 0), "Graph Green"},
    {RGB(204, 153, 0), "Graph Yellow"},
    {RGB(0, 0, 255), "Blue"},
    {RGB(0, 255, 255), "Cyan"},
    {RGB(0, 255, 0), "Green"},
    {RGB(255, 255, 0), "Yellow"},
    {RGB(255, 0, 0), "Red"},
    {RGB(255, 0, 255), "Magenta"},
    {RGB(128, 128, 128), "Dark Gray"},
    {RGB(192, 192, 192), "Light Gray"},
    {RGB(0, 0, 128), "Dark Blue"},
    {RGB(0, 128, 128), "Dark Cyan"},
    {RGB(0, 128, 0), "Dark Green"},
    {RGB(128, 128, 0), "Dark Yellow"},
    {RGB(128, 0, 0), "Dark Red"},
    {RGB(128, 0, 128), "Dark Magenta"},
    {RGB(153, 0, 204), "Purple"},
    {RGB(255, 102, 0), "Orange"},
    {RGB(255, 153, 204), "Pink"},
    {RGB(102, 51, 51), "Dark Brown"},
    {RGB(204, 204, 255), "Powder Blue"},
    {RGB(153, 153, 255), "Pastel Blue"},
    {RGB(102, 102, 255), "Electric Blue"},
    {RGB(102, 102, 204), "Twilight Blue"},
    {RGB(0, 51, 153), "Navy Blue"},
    {RGB(0, 0, 102), "Deep Navy Blue"},
    {RGB(51, 102, 153), "Desert Blue"},
    {RGB(0, 204, 255), "Sky Blue"},
    {RGB(153, 255, 255), "Ice Blue"},
    {RGB(153, 204, 204), "Light Bluegreen"},
    {RGB(102, 153, 153), "Ocean Green"},
    {RGB(51, 102, 102), "Moss Green"},
    {RGB(0, 51, 51), "Deep Green"},
    {RGB(0, 102, 51), "Forest Green"},
    {RGB(51, 153, 102), "Kentucky Green"},
    {RGB(51, 204, 102), "Light Green"},
    {RGB(102, 255, 204), "Turquoise"},
    {RGB(51, 204, 153), "Sea Green"},
    {RGB(153, 204, 153), "Faded Green"},
    {RGB(204, 255, 204), "Ghost Green"},
    {RGB(153, 255, 153), "Mint Green"},
    {RGB(102, 153, 102), "Army Green"},
    {RGB(102, 153, 51), "Avocado Green"},
    {RGB(153, 204, 51), "Martian Green"},
    {RGB(153, 204, 102), "Dull Green"},
    {RGB(153, 255, 0), "Chartreuse"},
    {RGB(204, 255, 102), "Moon Green"},
    {RGB(51, 51, 0), "Murky Green"},
    {RGB(112, 112, 96), "Gray Green"},
    {RGB(102, 102, 51), "Olive Drab"},
    {RGB(153, 153, 102), "Khaki"},
    {RGB(153, 153, 51), "Olive"},
    {RGB(255, 255, 102), "Light Yellow"},
    {RGB(255, 255, 153), "Chalk"},
    {RGB(208, 204, 184), "Korvane Tan"},
    {RGB(255, 255, 204), "Pale Yellow"},
    {RGB(153, 102, 51), "Brown"},
    {RGB(204, 102, 51), "Red Brown"},
    {RGB(204, 153, 51), "Gold"},
    {RGB(255, 102, 51), "Autumn Orange"},
    {RGB(255, 153, 51), "Light Orange"},
    {RGB(255, 153, 102), "Peach"},
    {RGB(255, 204, 0), "Deep Yellow"},
    {RGB(255, 204, 153), "Sand"},
    {RGB(102, 51, 0), "Walnut"},
    {RGB(153, 0, 0), "Ruby Red"},
    {RGB(204, 51, 0), "Brick Red"},
    {RGB(255, 102, 102), "Tropical Pink"},
    {RGB(255, 153, 153), "Soft Pink"},
    {RGB(255, 204, 204), "Faded Pink"},
    {RGB(153, 51, 102), "Crimson"},
    {RGB(204, 51, 102), "Regal Red"},
    {RGB(204, 51, 153), "Deep Rose"},
    {RGB(255, 0, 102), "Neon Red"},
    {RGB(255, 102, 153), "Deep Pink"},
    {RGB(255, 51, 153), "Hot Pink"},
    {RGB(204, 102, 153), "Dusty Rose"},
    {RGB(102, 0, 102), "Plum"},
    {RGB(153, 0, 153), "Deep Violet"},
    {RGB(255, 153, 255), "Light Violet"},
    {RGB(204, 102, 204), "Violet"},
    {RGB(153, 102, 153), "Dusty Plum"},
    {RGB(204, 153, 204), "Pale Purple"},
    {RGB(153, 51, 204), "Majestic Purple"},
    {RGB(204, 51, 255), "Neon Purple"},
    {RGB(204, 102, 255), "Light Purple"},
    {RGB(153, 102, 204), "Twilight Violet"},
    {RGB(204, 153, 255), "Easter Purple"},
    {RGB(51, 0, 102), "Deep Purple"},
    {RGB(102, 51, 153), "Grape"},
    {RGB(153, 102, 255), "Blue Violet"},
    {RGB(153, 0, 255), "Blue Purple"},
    {RGB(102, 0, 204), "Deep River"},
    {RGB(102, 51, 255), "Deep Azure"},
    {RGB(51, 0, 153), "Storm Blue"},
    {RGB(51, 0, 204), "Deep Blue"},
    {RGB(0, 0, 0), "Black"},
    {RGB(25, 25, 25), "90%Black"},
    {RGB(51, 51, 51), "80%Black"},
    {RGB(76, 76, 76), "70%Black"},
    {RGB(102, 102, 102), "60%Black"},
    {RGB(127, 127, 127), "50%Black"},
    {RGB(153, 153, 153), "40%Black"},
    {RGB(178, 178, 178), "30%Black"},
    {RGB(204, 204, 204), "20%Black"},
    {RGB(229, 229, 229), "10%Black"},
    {RGB(255, 255, 255), "White"},
};
// Ties the public count to the list: adding or removing a colour without changing kColorCount
// stops the build.
static_assert(std::size(kSwatches) == ColorSwatch::kColorCount);

// One vector serves all buttons and views. It is created empty on first use, so its colours appear
// only after InitColorTable.
std::vector<COLORREF>& Table()
{
    static std::vector<COLORREF> table;
    return table;
}
} // namespace

ColorSwatch::ColorSwatch()
{
    InitColorTable();
}

void ColorSwatch::InitColorTable()
{
    // A filled table is left alone, so references and iterators taken from GetColorTable stay
    // valid when more buttons are constructed.
    std::vector<COLORREF>& table = Table();
    if (!table.empty())
        return;
    table.reserve(std::size(kSwatches));
    for (const NamedColor& swatch : kSwatches)
        table.push_back(swatch.color);
}

const std::vector<COLORREF>& ColorSwatch::GetColorTable()
{
    return Table();
}

void ColorSwatch::RegisterColorNames()
{
    // This runs again for each button set up, which changes nothing: SetColorName keeps the name a
    // colour already has. The same rule means a name registered earlier by other code wins over
    // the one in this list.
    for (const NamedColor& swatch : kSwatches)
        CMFCColorBar::SetColorName(swatch.color, swatch.name);
}

// Reached from both PreSubclassWindow and OnCreate, so it works for a control taken over from a
// dialog and for one created in code. The flag makes the later call do nothing, which also keeps a
// palette the owner sets in between.
void ColorSwatch::SetUpPopup()
{
    // An empty table returns without setting the flag, so a later call can still do the work.
    if (m_popupReady || Table().empty())
        return;
    m_popupReady = true;
    SetPalette(Table());
    RegisterColorNames();
    // 117 colours in 8 columns make 15 rows, the last with 5 cells.
    SetColumnsNumber(kColumns);
    EnableOtherButton("Other");
}

void ColorSwatch::PreSubclassWindow()
{
    // Done before the base class runs, so the palette and columns are in place when it first sees
    // the window.
    SetUpPopup();
    CMFCColorButton::PreSubclassWindow();
}

int ColorSwatch::OnCreate(LPCREATESTRUCT cs)
{
    SetUpPopup();
    return CMFCColorButton::OnCreate(cs);
}

void ColorSwatch::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    // Covers a button drawn before SetUpPopup has given it a palette; it gets the standard colours
    // of the base class.
    if (!HasPalette())
        RebuildPalette();
    const COLORREF color = GetShownColor();
    // The base drawing is not called, so the button's text does not appear. Without a colour, or
    // when disabled, the face is left as it was.
    if (color != kNoColor && !(state & ODS_DISABLED))
        dc->FillSolidRect(&rect, color);
}

LRESULT ColorSwatch::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // The press ends here. Passed on, it would make the base class open the pop-up at once, and
    // the release would then close and reopen it.
    case WM_LBUTTONDOWN:
        return 0;
    case WM_LBUTTONUP:
        SetFocus();
        OpenPopup();
        return 0;
    default:
        return CMFCColorButton::WindowProc(message, wParam, lParam);
    }
}
