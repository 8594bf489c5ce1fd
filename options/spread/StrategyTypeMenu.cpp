/*
 * Builds pop-up menus from the strategy catalogue, giving each row its type code as the command
 * id. Build makes the outer menu and hangs four submenus in it: one takes the whole offered list,
 * three are narrowed by BuildSentiment. Both paths end in BuildRows, so the test for extended rows
 * and the row order are settled in one place.
 */
#include "options/spread/StrategyTypeMenu.h"

namespace strategytypemenu_detail
{
// Appends every offered row that passes `wanted`, in catalogue order.
template <typename Wanted> std::unique_ptr<CMenu> BuildRows(bool includeExtra, Wanted wanted)
{
    auto menu = std::make_unique<CMenu>();
    menu->CreatePopupMenu();
    // When no row passes, the result is still a created, empty menu and not a null pointer.
    for (const StrategyInfo& row : StrategyCatalog::GetAll())
        if (StrategyCatalog::IsOffered(row, includeExtra) && wanted(row))
            menu->AppendMenu(MF_STRING | MF_ENABLED, static_cast<UINT_PTR>(row.type),
                             row.displayName.c_str());
    return menu;
}

// Detach empties the wrapper before it is destroyed on return; otherwise its destructor would take
// the handle away from the outer menu.
void AppendSubmenu(CMenu& outer, std::unique_ptr<CMenu> submenu, const char* title)
{
    // The outer menu owns the submenu's handle from now on.
    outer.AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu->Detach()), title);
}
} // namespace strategytypemenu_detail

StrategyTypeMenu& StrategyTypeMenu::Instance()
{
    static StrategyTypeMenu instance;
    return instance;
}

std::unique_ptr<CMenu> StrategyTypeMenu::BuildSentiment(int sentiment, bool includeExtra) const
{
    return strategytypemenu_detail::BuildRows(includeExtra, [sentiment](const StrategyInfo& row)
                                              { return row.sentiment == sentiment; });
}

std::unique_ptr<CMenu> StrategyTypeMenu::Build(bool includeExtra) const
{
    using namespace strategytypemenu_detail;
    auto menu = std::make_unique<CMenu>();
    menu->CreatePopupMenu();
    AppendSubmenu(*menu, BuildRows(includeExtra, [](const StrategyInfo&) { return true; }), "All");
    AppendSubmenu(*menu, BuildSentiment(STRATEGY_BULLISH, includeExtra), "Bullish");
    AppendSubmenu(*menu, BuildSentiment(STRATEGY_BEARISH, includeExtra), "Bearish");
    AppendSubmenu(*menu, BuildSentiment(STRATEGY_NEUTRAL, includeExtra), "Neutral");
    return menu;
}
