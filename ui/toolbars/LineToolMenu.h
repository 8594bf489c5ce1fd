#pragma once
// The drawing tools: their table of {command, glyph, name} and the
// owner-drawn pop-up menu that offers them, each item the tool's glyph
// followed by its name.

#include "platform/menus/Menu.h"

#include <span>

class CWnd;

struct MXLineToolEntry
{
    int command = 0;
    char glyph = 0;
    const char* name = "";
};

constexpr int kLineToolCount = 18;
// The eighteen drawing tools in menu and tool-bar order.
std::span<const MXLineToolEntry> GetLineToolTable();
// The glyph of a drawing tool's command; 0 when it is not a drawing tool.
char GetLineToolGlyph(int command);

class CMXLineToolMenu : public CMenu
{
public:
    // Fills `menu` with one owner-drawn item per drawing tool (id the tool's
    // command, item data its table row), checks the item of `checkedCommand`
    // and tracks it at the screen point for `owner`. Answers the chosen
    // command, 0 when cancelled or when the menu cannot be made.
    static UINT TrackLineToolMenu(CMXLineToolMenu& menu, int checkedCommand, int x, int y, CWnd* owner);

    // Makes the pop-up with its items (replacing what the menu held); false
    // when it cannot be made.
    bool Build(int checkedCommand);

    // Glyph cell of the 16-pixel icon font, a margin, the name in the
    // 10-point font, with margins {4, 1} scaled around.
    void MeasureItem(LPMEASUREITEMSTRUCT measure) override;
    // The checked item looks like the others: the check shows in the tool bar.
    void DrawItem(LPDRAWITEMSTRUCT draw) override;
};
