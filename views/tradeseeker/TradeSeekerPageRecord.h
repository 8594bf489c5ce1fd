#pragma once
// The trade seeker's settings in a page: its criteria and a few view
// settings, in one tagged-store group. Pages written before scans were stored
// by catalogue number name them by legacy id; those are translated on load.

#include "views/tradeseeker/TradeSeekerCriteria.h"

#include <string>
#include <vector>

class CFlexiStore;

struct TradeSeekerPageRecord
{
    explicit TradeSeekerPageRecord(int linkChannel = -1) : linkChannel(linkChannel) {}

    std::string recordText;
    bool panelExpanded = false; // the filter panel is expanded
    TradeSeekerCriteria criteria;
    int activePanelPage = 2;                      // 0..7
    std::vector<std::string> displayedColumnKeys; // not stored
    int linkChannel = -1;                         // -1 none

    // Empty for a negative index, "none" past the end.
    std::string ColumnKeyAt(int index) const;

    // Writers throw CStoreFileException as the store does.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);
};
