#pragma once
// The strategy-type pop-up that several windows offer: four submenus, "All", "Bullish",
// "Bearish" and "Neutral", listing the catalogue's strategies. Each item's command id is the
// strategy's type code, so the caller takes the chosen command as a StrategyType. Callers may
// remove entries they do not support before showing the menu.

#include "options/spread/StrategyCatalog.h"
#include "platform/menus/Menu.h"

#include <memory>

class StrategyTypeMenu
{
public:
    static StrategyTypeMenu& Instance();

    // A new pop-up menu owned by the caller. Without `includeExtra` the rows the catalogue marks
    // as extended are left out.
    std::unique_ptr<CMenu> Build(bool includeExtra) const;
    // The rows of one sentiment (StrategySentiment).
    std::unique_ptr<CMenu> BuildSentiment(int sentiment, bool includeExtra) const;

private:
    StrategyTypeMenu() = default;
};
