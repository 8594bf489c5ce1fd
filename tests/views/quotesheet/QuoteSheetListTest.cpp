/*
 * Writes quote lists to store files and reads them back, in the full mode that keeps name, columns
 * and rows and in the template mode that carries columns only. The mode is given again on loading,
 * and one test reads a template in the full mode on purpose. The last tests cover a hand-written
 * row record and the highlights a row keeps per column until their tick.
 */
#include "views/quotesheet/QuoteSheetList.h"

#include "core/store/FlexiStore.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

namespace qslist_test
{
void Save(const QuoteSheetList& list, bool templateMode, const std::string& path)
{
    CFlexiStore store;
    // ASSERT_TRUE returns from this helper only, so after a failed open the calling test goes on
    // to its own checks.
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
    list.Save(store, templateMode);
    store.Close();
}

void Load(QuoteSheetList& list, bool templateMode, const std::string& path)
{
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    list.Load(store, templateMode, nullptr);
}

// Covers the cases a record must carry: a column with a parser and one without, a row with a
// position, and a label row that heads a group. The middle row keeps its defaults and must still
// be counted, so that the third stays third.
QuoteSheetList Sample()
{
    QuoteSheetList list("Growth");
    list.columns.push_back(std::make_unique<QuoteSheetColumn>(nullptr, "Symbol", 50, 19, 0, -1));
    list.columns.push_back(std::make_unique<QuoteSheetColumn>(nullptr, 30));
    for (const char* text : {"IBM", "", "MSFT"})
    {
        auto row = std::make_unique<QuoteSheetRow>();
        row->text = text;
        list.rows.push_back(std::move(row));
    }
    list.rows[0]->size = -3;
    list.rows[0]->entry = 12.5;
    list.rows[0]->positionFlag = 4;
    // Longer than the 255 characters that survive saving.
    list.rows[0]->notes = std::string(300, 'n');
    list.rows[2]->displayKind = QS_ROW_LABEL;
    list.rows[2]->groupRole = QS_GROUP_HEADER;
    return list;
}
} // namespace qslist_test

TEST(QuoteSheetList, FullRecordRoundTripsRowsAndCutsLongNotes)
{
    flexi_test::TempFolder folder;
    const std::string path = folder.File("list.def");
    qslist_test::Save(qslist_test::Sample(), false, path);
    QuoteSheetList read;
    qslist_test::Load(read, false, path);
    EXPECT_EQ(read.name, "Growth");
    ASSERT_EQ(read.columns.size(), 2u);
    EXPECT_EQ(read.columns[1]->parser, nullptr);
    EXPECT_EQ(read.columns[1]->width, 30);
    ASSERT_EQ(read.rows.size(), 3u);
    EXPECT_EQ(read.rows[0]->text, "IBM");
    EXPECT_EQ(read.rows[0]->size, -3);
    EXPECT_EQ(read.rows[0]->entry, 12.5);
    EXPECT_EQ(read.rows[0]->positionFlag, 4);
    // The sample never sets a profit, so the "no value" mark itself must come through the file.
    EXPECT_EQ(read.rows[0]->profit, DBL_MIN);
    EXPECT_EQ(read.rows[0]->notes, std::string(255, 'n'));
    EXPECT_EQ(read.rows[2]->displayKind, QS_ROW_LABEL);
    EXPECT_EQ(read.rows[2]->groupRole, QS_GROUP_HEADER);
}

TEST(QuoteSheetList, TemplateCarriesColumnsOnlyAndLoadingAppends)
{
    flexi_test::TempFolder folder;
    const std::string path = folder.File("template.def");
    qslist_test::Save(qslist_test::Sample(), true, path);
    // Has a name and a row of its own before the load, to show that a template replaces neither.
    QuoteSheetList read("Mine");
    read.rows.push_back(std::make_unique<QuoteSheetRow>());
    qslist_test::Load(read, true, path);
    EXPECT_EQ(read.name, "Mine");
    EXPECT_EQ(read.columns.size(), 2u);
    EXPECT_EQ(read.rows.size(), 1u);

    QuoteSheetList full;
    qslist_test::Load(full, false, path);
    EXPECT_EQ(full.columns.size(), 2u);
    EXPECT_TRUE(full.rows.empty()) << "a template record has no row count";
}

TEST(QuoteSheetList, RowRecordWithoutPositionGroupKeepsANewRowsPosition)
{
    flexi_test::TempFolder folder;
    const std::string path = folder.File("row.def");
    flexi_test::Bytes bytes;
    // A row record as the store holds it, but without the nested group for the position. Size and
    // entry must then keep the values of a fresh row, 0 and DBL_MIN.
    bytes.Begin().String(102, "IBM").Int(266, 0).Int(142, 0).End();
    flexi_test::WriteFileBytes(path, bytes.bytes);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    QuoteSheetRow row;
    row.Load(store);
    EXPECT_EQ(row.text, "IBM");
    EXPECT_EQ(row.size, 0);
    EXPECT_EQ(row.entry, DBL_MIN);
}

TEST(QuoteSheetList, HighlightsExpireAtTheirTickAndRenewInPlace)
{
    QuoteSheetRow row;
    row.SetHighlight(2, 1000);
    row.SetHighlight(3, 1001);
    // Column 2 is already highlighted, so this renews its entry and the list stays at two instead
    // of growing to three.
    row.SetHighlight(2, 1000);
    EXPECT_EQ(row.highlights.size(), 2u);
    // The tick itself counts as expired: at 1000 the entry for 1000 goes and the one for 1001
    // stays. A lookup then gives 0 for a column without a highlight, so 0 cannot serve as an
    // expiry tick.
    EXPECT_EQ(row.ExpireHighlights(1000), 1);
    EXPECT_EQ(row.GetHighlight(2), 0u);
    EXPECT_EQ(row.GetHighlight(3), 1001u);
}
