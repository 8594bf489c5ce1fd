/*
 * Turns the compiled-in scan table into entries and a category list, then answers lookups and
 * builds popup menus from them. The one instance is filled in its constructor and is const
 * afterwards. Menu commands and entries are tied by the table position: a command id less the
 * first id is the index that ScanNumberAt takes.
 */
#include "views/tradeseeker/ScanCatalog.h"

#include "platform/menus/Menu.h"
#include "views/tradeseeker/TradeSeekerCriteria.h"

#include <set>

ScanCatalog::ScanCatalog()
{
    std::set<std::string> seen;
    // The row with scan number 0 ends the table, so no real scan can use 0; the lookups return it
    // for "not found".
    for (int i = 0; tradeseeker_detail::kScanCatalogRows[i].scanNumber != 0; ++i)
    {
        const tradeseeker_detail::ScanCatalogRow& row = tradeseeker_detail::kScanCatalogRows[i];
        m_entries.push_back({row.title, row.category, row.scanNumber, row.legacyId, i});
        // The set only detects repeats; the vector keeps the categories in the order of their
        // first appearance, which is also the submenu order.
        if (seen.insert(row.category).second)
            m_categories.emplace_back(row.category);
    }
}

const ScanCatalog& ScanCatalog::Instance()
{
    // Built at the first call; the language makes this initialisation happen once even with
    // several threads.
    static const ScanCatalog instance;
    return instance;
}

const ScanCatalogEntry* ScanCatalog::Find(int scanNumber) const
{
    for (const ScanCatalogEntry& entry : m_entries)
    {
        if (entry.scanNumber == scanNumber)
            return &entry;
    }
    return nullptr;
}

std::string ScanCatalog::TitleOf(int scanNumber) const
{
    const ScanCatalogEntry* entry = Find(scanNumber);
    return entry ? entry->title : std::string();
}

std::string ScanCatalog::CategoryOf(int scanNumber) const
{
    const ScanCatalogEntry* entry = Find(scanNumber);
    return entry ? entry->category : std::string();
}

int ScanCatalog::ScanNumberOfLegacyId(int legacyId) const
{
    for (const ScanCatalogEntry& entry : m_entries)
    {
        if (entry.legacyId == legacyId)
            return entry.scanNumber;
    }
    return 0;
}

int ScanCatalog::ScanNumberAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[index].scanNumber : 0;
}

std::string EscapeMenuText(const std::string& text)
{
    std::string out;
    for (char ch : text)
    {
        out += ch;
        // "A&B" becomes "A&&B"; a single "&" would vanish and underline the next letter.
        if (ch == '&')
            out += '&';
    }
    return out;
}

std::unique_ptr<CMenu> ScanCatalog::BuildCategoryMenu(const std::string& category, unsigned firstCommandId,
                                                      bool excludeOptionScans) const
{
    auto menu = std::make_unique<CMenu>();
    menu->CreatePopupMenu();
    for (const ScanCatalogEntry& entry : m_entries)
    {
        if (entry.category != category)
            continue;
        if (excludeOptionScans && TradeSeekerCriteria::IsOptionScanNumber(entry.scanNumber))
            continue;
        // The id uses the table index, not the place in the menu, so left-out scans do not shift
        // the others: with first id 100, entry 7 is 107 in every menu.
        menu->AppendMenu(MF_STRING, firstCommandId + entry.index, EscapeMenuText(entry.title).c_str());
    }
    return menu;
}

std::unique_ptr<CMenu> ScanCatalog::BuildScanMenu(unsigned firstCommandId, bool addNone,
                                                  unsigned noneCommandId, bool excludeOptionScans) const
{
    auto menu = std::make_unique<CMenu>();
    menu->CreatePopupMenu();
    if (addNone)
        menu->AppendMenu(MF_STRING, noneCommandId, "None");
    for (const std::string& category : m_categories)
    {
        std::unique_ptr<CMenu> submenu = BuildCategoryMenu(category, firstCommandId, excludeOptionScans);
        // A category can end up empty when its scans are all option scans and these are excluded.
        if (submenu->GetMenuItemCount() == 0)
            continue; // destroyed with its holder
        // Detach gives up the raw menu, because the parent menu now owns the popup and the holder
        // would otherwise destroy it at the end of this pass.
        menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(submenu->Detach()),
                         EscapeMenuText(category).c_str());
    }
    return menu;
}
