#pragma once
// The scans of the data service that the trade seeker offers: the number sent
// as "&scannum=", a title, a category, and the older id by which earlier page
// files name a scan. Built once from a compiled-in table; read only afterwards.

#include <memory>
#include <string>
#include <vector>

class CMenu;

namespace tradeseeker_detail
{
struct ScanCatalogRow
{
    int scanNumber;
    int legacyId;
    const char* category;
    const char* title;
};
// Ends with a row whose scan number is 0.
extern const ScanCatalogRow kScanCatalogRows[];
} // namespace tradeseeker_detail

struct ScanCatalogEntry
{
    std::string title;
    std::string category;
    int scanNumber = 0;
    int legacyId = 0;
    int index = 0; // position in the table, from 0
};

class ScanCatalog
{
public:
    static const ScanCatalog& Instance();

    // Empty text for a number the catalogue lacks.
    std::string TitleOf(int scanNumber) const;
    std::string CategoryOf(int scanNumber) const;
    // 0 when unknown.
    int ScanNumberOfLegacyId(int legacyId) const;
    // 0 outside 0..count-1.
    int ScanNumberAt(int index) const;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::vector<ScanCatalogEntry>& GetEntries() const { return m_entries; }
    const std::vector<std::string>& GetCategories() const { return m_categories; }

    // One item per entry of the category in table order, command id = first
    // id + entry index, "&" shown literally; option scans left out on request.
    std::unique_ptr<CMenu> BuildCategoryMenu(const std::string& category, unsigned firstCommandId,
                                             bool excludeOptionScans) const;
    // Optionally "None" first, then one submenu per category that has items.
    std::unique_ptr<CMenu> BuildScanMenu(unsigned firstCommandId, bool addNone, unsigned noneCommandId,
                                         bool excludeOptionScans) const;

private:
    ScanCatalog();
    const ScanCatalogEntry* Find(int scanNumber) const;

    std::vector<ScanCatalogEntry> m_entries;
    std::vector<std::string> m_categories;
};

// Menu text shows "&" literally only when doubled.
std::string EscapeMenuText(const std::string& text);
