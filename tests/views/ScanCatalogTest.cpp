/*
 * Checks the fixed catalogue of scans and the record that stores a scan page's settings. Scans are
 * looked up by number, by legacy id and by position, and a menu item's id is a base plus that
 * position, so a chosen item leads back to a scan number. The record tests go through a store file
 * in a temporary folder made for each test. One saves a record and loads it again; another writes
 * the tags of an older page by hand and checks how loading translates ids and replaces values it
 * cannot use.
 */
#include "views/tradeseeker/ScanCatalog.h"

#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "views/tradeseeker/TradeSeekerPageRecord.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

TEST(ScanCatalogTest, HoldsTheCataloguedScans)
{
    const ScanCatalog& catalog = ScanCatalog::Instance();
    EXPECT_EQ(catalog.GetCount(), 733);
    ASSERT_EQ(catalog.GetCategories().size(), 41u);
    EXPECT_EQ(catalog.GetCategories().front(), "All Symbols");
    EXPECT_EQ(catalog.GetCategories().back(), "V Trend");

    // insert() reports false for a value already in the set, so each duplicate is named. The
    // lookups by number and by legacy id return a single result and need both to be unique.
    std::set<int> numbers, legacyIds;
    for (const ScanCatalogEntry& entry : catalog.GetEntries())
    {
        EXPECT_TRUE(numbers.insert(entry.scanNumber).second) << entry.scanNumber;
        EXPECT_TRUE(legacyIds.insert(entry.legacyId).second) << entry.legacyId;
    }

    // A title alone does not identify a scan: "Cycle Phase > 0" appears in three categories under
    // the numbers 4500, 104500 and 304500, each with its own legacy id.
    const struct
    {
        int scanNumber, legacyId;
        const char* title;
        const char* category;
    } rows[] = {
        {650, 48, "All Stock Symbols", "All Symbols"},
        {660, 1, "Top Point Gainers", "Basic Scan"},
        {10, 7, "New 2 Month High Today", "Basic Scan"},
        {4500, 450, "Cycle Phase > 0", "Quen Scan B Daily"},
        {104500, 1450, "Cycle Phase > 0", "Quen Scan B Weekly"},
        {304500, 3450, "Cycle Phase > 0", "Quen Scan B 3 Day"},
        {3011, 301, "2 Bar Low", "Quen Scan A"},
        {1002850, 12000, "Call Weekly(0) ATM3 PV", "Quen Scan D"},
        {2003820, 10300, "Top Volume Options (Vol)", "Quen Scan G"},
        {203440, 0, "Osc Above STD(1)", "Quen Scan E 2 Day"},
        {107270, 0, "1G 1R", "Quen Scan FF -1W"},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(catalog.TitleOf(row.scanNumber), row.title) << row.scanNumber;
        EXPECT_EQ(catalog.CategoryOf(row.scanNumber), row.category) << row.scanNumber;
        // A 0 in the table means that the legacy id is not checked for this row.
        if (row.legacyId != 0)
        {
            EXPECT_EQ(catalog.ScanNumberOfLegacyId(row.legacyId), row.scanNumber);
        }
    }
    // Lookups that find nothing return an empty text or 0 and do not fail. With 733 entries the
    // valid positions run from 0 to 732, so 733 and -1 both give 0.
    EXPECT_EQ(catalog.TitleOf(0), "");
    EXPECT_EQ(catalog.TitleOf(12345678), "");
    EXPECT_EQ(catalog.CategoryOf(12345678), "");
    EXPECT_EQ(catalog.ScanNumberOfLegacyId(-5), 0);
    EXPECT_EQ(catalog.ScanNumberAt(0), 650);
    EXPECT_EQ(catalog.ScanNumberAt(732), 4590);
    EXPECT_EQ(catalog.ScanNumberAt(733), 0);
    EXPECT_EQ(catalog.ScanNumberAt(-1), 0);
}

TEST(ScanCatalogTest, MenusByCategory)
{
    const ScanCatalog& catalog = ScanCatalog::Instance();
    const unsigned first = 40000;

    std::unique_ptr<CMenu> reversal = catalog.BuildCategoryMenu("Reversal Signals", first, false);
    ASSERT_EQ(reversal->GetMenuItemCount(), 40);
    std::string text;
    reversal->GetMenuString(18, text, MF_BYPOSITION);
    // In a menu text "&&" stands for one visible ampersand, because a single one would mark the
    // next letter as the shortcut key.
    EXPECT_EQ(text, "Stochastic Cross Down > 25 && < 75");
    // The id carries the scan's position in the whole catalogue, not in this category. Item 18 of
    // the submenu is therefore turned back into scan 2240 by taking off the base, not by using 18.
    const UINT id = reversal->GetMenuItemID(18);
    EXPECT_EQ(catalog.ScanNumberAt(static_cast<int>(id - first)), 2240);

    std::unique_ptr<CMenu> all = catalog.BuildScanMenu(first, true, 39999, false);
    // The 41 categories and the leading "None" item make 42. "None" has the id 39999, just below
    // the base, so it cannot be mistaken for a scan. It also moves the categories down by one,
    // which makes item 4 the fourth category.
    ASSERT_EQ(all->GetMenuItemCount(), 42);
    EXPECT_EQ(all->GetMenuItemID(0), 39999u);
    all->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "None");
    all->GetMenuString(4, text, MF_BYPOSITION);
    EXPECT_EQ(text, "Gapper/Special Strategy Scan");

    // Without option scans two categories are empty and left out.
    std::unique_ptr<CMenu> stocks = catalog.BuildScanMenu(first, false, 0, true);
    // There is no "None" item this time, so the count is 41 categories less the two that are left
    // out.
    ASSERT_EQ(stocks->GetMenuItemCount(), 39);
    for (int i = 0; i < stocks->GetMenuItemCount(); ++i)
    {
        stocks->GetMenuString(i, text, MF_BYPOSITION);
        EXPECT_NE(text, "Quen Scan G");
        EXPECT_NE(text, "IV Difference");
    }
    // A category with nothing to show still gives a menu, with no items in it, so the result can
    // be used without a null check.
    EXPECT_EQ(catalog.BuildCategoryMenu("IV Difference", first, true)->GetMenuItemCount(), 0);
}

// ---- Page record ----------------------------------------------------------

class TradeSeekerPageRecordTest : public testing::Test
{
protected:
    // mkdtemp overwrites the X characters in place, which is why it gets the string's own writable
    // buffer. The folder is new for each test, so a page file from one test is not seen by
    // another.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-seekerpage-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // With an error code passed in, a failed removal is ignored here and does not throw out of
        // the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Opens the page file, lets the caller fill it and closes it again, so that Read, which uses
    // the same path, finds a finished file.
    void Write(const std::function<void(CFlexiStore&)>& write)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder + "/page.kvp", CFlexiStore::modeWrite));
        write(store);
        store.Close();
    }
    void Read(TradeSeekerPageRecord& record)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder + "/page.kvp", CFlexiStore::modeRead));
        record.Load(store);
        // Loading must not leave the store in an error state, even for the older page with a
        // number where a text belongs and a tag the record does not know.
        EXPECT_FALSE(store.HasError());
    }

    // A page as older versions wrote it: no tag 99, the scans by legacy id,
    // the link channel in tag 105 too.
    void WriteOlderPage(int legacyScan, int tag630, int tag105, int boolValue, int panelValue)
    {
        Write(
            [&](CFlexiStore& store)
            {
                // One outer group holds three inner ones: the page's own fields, the scan
                // criteria, and an empty group. Each BeginGroup needs its EndGroup, or the fields
                // after it would land at the wrong depth.
                store.BeginGroup();
                store.BeginGroup();
                store.WriteInt(102, 7); // not a text
                // A second place for the link channel, used in these cases when tag 105 holds -1:
                // the record then gets this 3, whereas a 5 in tag 105 wins over it.
                store.WriteInt(357, 3);
                store.WriteInt(105, tag105);
                store.WriteInt(538, panelValue);
                store.EndGroup();
                store.BeginGroup();
                store.WriteInt(520, legacyScan);
                store.WriteInt(623, 1);
                store.WriteInt(630, tag630);
                store.WriteInt(551, boolValue);
                store.WriteDouble(518, 25.5);
                store.WriteString(595, "Growth");
                store.WriteInt(12345, 1); // unknown
                store.EndGroup();
                store.BeginGroup();
                store.EndGroup();
                store.EndGroup();
            });
    }

    std::string folder;
};

TEST_F(TradeSeekerPageRecordTest, RoundTripsEveryStoredField)
{
    // The constructor argument is the link channel, which the loaded record is expected to show as
    // 4.
    TradeSeekerPageRecord saved(4);
    saved.recordText = "my scan";
    saved.panelExpanded = true;
    saved.activePanelPage = 6;
    // A reference, so the assignments below go straight into the record that is saved.
    TradeSeekerCriteria& c = saved.criteria;
    c.scanNumbers[0] = 2003820;
    c.scanNumbers[5] = 4590;
    c.exchange = "NASDAQ";
    c.groupSectorId = 11;
    c.price.maxPrice = TRADESEEKER_NO_LIMIT;
    c.price.minAtr = 1.5;
    c.price.etfSelection = 2;
    c.price.minValue = 3;
    c.price.callPutAverage = 1;
    c.stock.volatilityRangeOn = true;
    c.stock.groupLongStrength = -3;
    c.stock.moodGaugeInterval[1] = 3;
    c.stock.moodGaugeNearEma[0] = true;
    c.stock.priceRangeLookback = 250;
    c.option.minDelta = -TRADESEEKER_NO_LIMIT;
    c.option.optionFilterOn = true;
    c.option.subFilterMask = 0x7F;
    c.signals.qslCrossReferenceLevel = -4;
    c.earnings.previousEarningsOn = true;
    c.earnings.previousInclude = false;
    c.earnings.endDate = 1700000000;
    c.etfScan = true;
    c.fundFamily = "Smith & Co";
    // Not stored: these keep the loading record's values.
    c.price.numberOfRows = 100;
    c.option.minAverageOpenInterest = 9;
    c.sortKeys = {{"sym", true}};
    c.scanList = {"IBM"};
    Write([&](CFlexiStore& store) { saved.Save(store); });

    TradeSeekerPageRecord loaded;
    // Differs from the saved record's 100, so finding 250 after the load shows that the field was
    // neither stored nor reset.
    loaded.criteria.price.numberOfRows = 250;
    Read(loaded);
    EXPECT_EQ(loaded.recordText, "my scan");
    EXPECT_TRUE(loaded.panelExpanded);
    EXPECT_EQ(loaded.activePanelPage, 6);
    EXPECT_EQ(loaded.linkChannel, 4);
    // Nothing in this test sets the flag, yet it is true after loading a page in the current
    // format, where scans are stored by scan number.
    EXPECT_TRUE(loaded.criteria.numberingFlag);
    EXPECT_EQ(loaded.criteria.scanNumbers[0], 2003820);
    EXPECT_EQ(loaded.criteria.scanNumbers[5], 4590);
    EXPECT_EQ(loaded.criteria.price.numberOfRows, 250);
    EXPECT_EQ(loaded.criteria.option.minAverageOpenInterest, 0.0);
    EXPECT_TRUE(loaded.criteria.sortKeys.empty());
    EXPECT_TRUE(loaded.criteria.scanList.empty());

    // Everything else compares field by field through the stored fields.
    TradeSeekerCriteria expected = c;
    // These four are not stored, so the expected copy takes what the loading record had: the 250
    // set above, and the defaults for the other three.
    expected.price.numberOfRows = 250;
    expected.option.minAverageOpenInterest = 0.0;
    expected.sortKeys.clear();
    expected.scanList.clear();
    EXPECT_TRUE(loaded.criteria == expected);
    // Checked one by one as well, so that a failure names the field and the result does not rest
    // on operator== alone.
    EXPECT_EQ(loaded.criteria.price.etfSelection, 2);
    EXPECT_EQ(loaded.criteria.price.minValue, 3);
    EXPECT_EQ(loaded.criteria.price.callPutAverage, 1);
    EXPECT_EQ(loaded.criteria.stock.moodGaugeInterval[1], 3);
    EXPECT_TRUE(loaded.criteria.stock.moodGaugeNearEma[0]);
    EXPECT_EQ(loaded.criteria.stock.priceRangeLookback, 250);
    EXPECT_TRUE(loaded.criteria.option.optionFilterOn);
    EXPECT_EQ(loaded.criteria.signals.qslCrossReferenceLevel, -4);
    EXPECT_TRUE(loaded.criteria.earnings.previousEarningsOn);
    EXPECT_FALSE(loaded.criteria.earnings.previousInclude);
    EXPECT_EQ(loaded.criteria.earnings.endDate, 1700000000);
}

TEST_F(TradeSeekerPageRecordTest, OlderPagesLoad)
{
    // The two flags read their numbers differently: a 2 counts as true for the rotation flag but
    // as false for the panel, which opens on 1 only. Page 5 is kept, while 9 and -1 both fall back
    // to 2. Legacy id 48 becomes scan 650, and the unknown 99999 becomes 0.
    const struct
    {
        int legacyScan, tag630, tag105, boolValue, panelValue;
        int scan, page, link;
        bool rotation, panel;
    } cases[] = {
        {48, 5, 5, 1, 1, 650, 5, 5, true, true},
        {99999, 9, -1, 2, 2, 0, 2, 3, true, false}, // unknown id, page out of range, bool 2
        {450, -1, -1, 0, 0, 4500, 2, 3, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.legacyScan);
        WriteOlderPage(c.legacyScan, c.tag630, c.tag105, c.boolValue, c.panelValue);
        TradeSeekerPageRecord record;
        record.recordText = "before";
        record.criteria.numberingFlag = true; // a page without tag 99 still names legacy ids
        Read(record);
        EXPECT_EQ(record.criteria.scanNumbers[0], c.scan);
        EXPECT_EQ(record.criteria.scanNumbers[1], 660); // legacy id 1
        EXPECT_EQ(record.activePanelPage, c.page);
        EXPECT_EQ(record.linkChannel, c.link);
        EXPECT_EQ(record.criteria.stock.stockRotationStrengthOn, c.rotation);
        EXPECT_EQ(record.panelExpanded, c.panel);
        // Tag 102 holds a number in this page, so there is no text to take. The record ends up
        // with an empty one and does not keep "before".
        EXPECT_EQ(record.recordText, "");
        EXPECT_EQ(record.criteria.price.maxPrice, 25.5);
        EXPECT_EQ(record.criteria.fundCategory, "Growth");
    }
}

// The two ends differ: a negative position gives an empty key, while one past the last column
// gives "none", a key the column catalogue does not hold.
TEST(TradeSeekerPageRecordKeys, ColumnKeyAt)
{
    TradeSeekerPageRecord record;
    record.displayedColumnKeys = {"sym", "last"};
    EXPECT_EQ(record.ColumnKeyAt(-1), "");
    EXPECT_EQ(record.ColumnKeyAt(1), "last");
    EXPECT_EQ(record.ColumnKeyAt(2), "none");
}
