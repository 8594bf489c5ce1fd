#pragma once
// The pop-up menu from which the user picks a window's symbol-link group:
// "Not Grouped", "Group 1" to "Group 5" and "All Groups", each item painted as
// a swatch in the group's colour so that it matches the colour the window's
// caption shows. The item of the window's current group carries a check mark.
//
// Items hold the link channel g (-1 no link, 0..4 the groups 1..5, 5 all
// groups) as item data and base + g + 1 as command, so `base` itself is "Not
// Grouped". The caller tracks the menu, maps the chosen command back with
// ChannelOfCommand and destroys the menu (the CMenu does on destruction).
// UI thread only.

#include "platform/menus/Menu.h"

#include <string>

// Link channels of views.
constexpr int kNoLinkChannel = -1;
constexpr int kAllGroupsChannel = 5;

class CLockMenu : public CMenu
{
public:
    static constexpr int kItemCount = 7;
    // The command base the frames pass: 34512 "Not Grouped" .. 34518 "All Groups".
    static constexpr UINT kFrameCommandBase = 34512;

    // Attaches a new pop-up menu holding the seven owner-drawn items, in the
    // order -1, 0, ..., 5; the item of `currentChannel` is checked (none for a
    // channel outside -1..5).
    BOOL Build(UINT base, int currentChannel);

    static int ChannelOfCommand(UINT command, UINT base) { return static_cast<int>(command - base) - 1; }
    static std::string GroupText(int channel);
    // The group's colour; grey for a channel outside -1..5.
    static COLORREF GroupColor(int channel);

    // The item's text in the shared UI font plus a 2-pixel margin each side,
    // and room for the check mark.
    void MeasureItem(LPMEASUREITEMSTRUCT measure) override;
    // The swatch with its darker lower third, the text in black or white
    // (whichever contrasts), a frame in the inverse colour while selected and
    // a check mark on the current group.
    void DrawItem(LPDRAWITEMSTRUCT draw) override;
};
