/*
 * Checks which cell parser each column type code makes, what a stored column turns into when it is
 * loaded, and which text and number a parser gives for a row. The corrections to old columns are
 * seen only through a store file, so those tests save and load, while the others call the factory
 * MakeQuoteParser directly. RoundTrip goes through the column's own Save, and LoadBare writes raw
 * records by hand to get inputs without a parser record. In the rows, DBL_MIN stands for "no
 * value".
 */
#include "views/quotesheet/QuoteParser.h"

#include "core/store/FlexiStore.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "views/quotesheet/QuoteSheetRow.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace quoteparser_test
{
// Writes the column, then reads it back into a fresh column.
QuoteSheetColumn RoundTrip(const QuoteSheetColumn& column, const std::string& path)
{
    {
        // The writing store lives in its own scope, so it is closed and gone before the same path
        // is opened for reading.
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        column.Save(store);
        store.Close();
    }
    // Starts with no parser and a width of 0, so what a test sees afterwards came from the record.
    QuoteSheetColumn read(nullptr, 0);
    CFlexiStore store;
    EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
    read.Load(store);
    return read;
}

// A column record of the given type code (or none) and width, without a parser record.
QuoteSheetColumn LoadBare(int typeCode, bool writeType, const std::string& path)
{
    flexi_test::Bytes bytes;
    // The reader takes record 171 as the width: the 77 written here is the width the test expects
    // back.
    bytes.Begin().Begin().Int(171, 77);
    if (writeType)
        bytes.Int(142, typeCode);
    bytes.End().End();
    flexi_test::WriteFileBytes(path, bytes.bytes);
    QuoteSheetColumn read(nullptr, 0);
    CFlexiStore store;
    EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
    read.Load(store);
    return read;
}
} // namespace quoteparser_test

TEST(QuoteParser, TypeCodesMakeTheirParsersWithFlagsAndFormats)
{
    // Type codes have gaps, so each code is listed with the flags and format its fresh parser must
    // carry. A format of -1 goes with the text types here, but also with types 3 and 5.
    const struct
    {
        int type;
        int left;
        int textSort;
        int format;
    } cases[] = {{1, 1, 1, -1}, {2, 0, 0, 2},  {3, 0, 0, -1},  {4, 0, 0, 102}, {5, 0, 0, -1},  {6, 0, 0, 2},
                 {7, 0, 0, 2},  {15, 0, 0, 2}, {16, 0, 0, 0},  {18, 1, 1, -1}, {19, 1, 1, -1}, {20, 1, 1, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        auto parser = MakeQuoteParser(c.type);
        ASSERT_NE(parser, nullptr);
        EXPECT_EQ(parser->typeCode, c.type);
        EXPECT_EQ(parser->leftAligned, c.left);
        EXPECT_EQ(parser->textSort, c.textSort);
        EXPECT_EQ(parser->format, c.format);
    }
    // One below the first code, both ends of the gap between 7 and 15, the single gap at 17, one
    // past the last code and a negative one. The factory answers null for these, so its callers
    // must test the result.
    for (int type : {0, 8, 14, 17, 21, -1})
        EXPECT_EQ(MakeQuoteParser(type), nullptr) << type;
}

TEST(QuoteParser, LoadingFixesOldSymbolColumnsAndPriceFormats)
{
    flexi_test::TempFolder folder;
    const std::string path = folder.File("column.def");
    // Type and field decide together what loading changes. Type 1 becomes 19 with field 0 and
    // stays 1 with field 1; type 2 with a stored format of 2 gets 1001 for field 5 and keeps 2 for
    // field 7.
    const struct
    {
        int type;
        int field;
        int storedFormat;
        int loadedType;
        int loadedFormat;
    } cases[] = {
        {1, 0, -1, 19, -1},  // an old symbol column becomes the symbol parser
        {1, 1, -1, 1, -1},   // the name stays a text column
        {2, 5, 2, 2, 1001},  // a price takes the symbol's decimals
        {2, 7, 2, 2, 2},     // the volume keeps its stored format
        {15, 14, 3, 15, 1001},
    };
    for (const auto& c : cases)
    {
        // Packs both numbers into one trace: type 15 with field 14 reads 1514.
        SCOPED_TRACE(c.type * 100 + c.field);
        const QuoteSheetColumn column(nullptr, "Title", 55, c.type, c.field, c.storedFormat);
        const QuoteSheetColumn read = quoteparser_test::RoundTrip(column, path);
        ASSERT_NE(read.parser, nullptr);
        EXPECT_EQ(read.parser->typeCode, c.loadedType);
        EXPECT_EQ(read.parser->format, c.loadedFormat);
        EXPECT_EQ(read.parser->title, "Title");
        EXPECT_EQ(read.parser->GetFieldId(), c.field);
        EXPECT_EQ(read.width, 55);
    }
}

TEST(QuoteParser, UnknownOrMissingTypeLoadsAnEmptyColumnOfItsWidth)
{
    flexi_test::TempFolder folder;
    // Code 8 has no parser. The first pass writes it and the second leaves the type record out;
    // both must end with a null parser and still keep the width of 77, so the column holds its
    // place.
    for (const bool writeType : {true, false})
    {
        const QuoteSheetColumn read = quoteparser_test::LoadBare(8, writeType, folder.File("bare.def"));
        EXPECT_EQ(read.parser, nullptr);
        EXPECT_EQ(read.width, 77);
    }
}

TEST(QuoteParser, PositionCellsShowSizeEntryAndProfit)
{
    auto size = MakeQuoteParser(QP_POSITION_SIZE);
    QuoteSheetRow row;
    const struct
    {
        double size;
        const char* text;
    } sizes[] = {{0, ""}, {-3, "(3)"}, {2.5, "2.5"}, {100, "100"}};
    for (const auto& c : sizes)
    {
        row.size = c.size;
        // Neither start value is expected by a case, so a parser that returned true without
        // writing its output would be caught.
        std::string text = "x";
        double number = -1;
        EXPECT_TRUE(size->GetText(row, text));
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(size->GetNumber(row, number));
        EXPECT_EQ(number, c.size);
    }
    for (int type : {QP_POSITION_ENTRY, QP_POSITION_PROFIT})
    {
        auto parser = MakeQuoteParser(type);
        std::string text;
        double number = 0;
        // Both fields are set each time, so one loop serves the entry parser and the profit parser
        // alike.
        row.entry = DBL_MIN;
        row.profit = DBL_MIN;
        EXPECT_FALSE(parser->GetText(row, text)) << type;
        EXPECT_FALSE(parser->GetNumber(row, number)) << type;
        row.entry = 1.5;
        row.profit = 1.5;
        ASSERT_TRUE(parser->GetText(row, text)) << type;
        EXPECT_EQ(text, "1.50");
    }
}

TEST(QuoteParser, InfoAndQuoteColumnsWithoutDataShowNothingButTheSymbolShowsTheRowText)
{
    QuoteSheetRow row;
    row.text = "IBM";
    std::string text;
    double number = 0;
    for (int type : {QP_INDEXED_STRING, QP_INDEXED_DOUBLE, QP_INDEXED_DWORD, QP_INDEXED_PERCENT, QP_INFO_DOUBLE})
    {
        auto parser = MakeQuoteParser(type);
        // The info parser gets an id from the range above 100, the others a quote field id. The
        // row has neither a quote nor an info record yet, so they must refuse text and number.
        parser->SetFieldId(type == QP_INFO_DOUBLE ? 105 : 5);
        EXPECT_FALSE(parser->GetText(row, text)) << type;
        EXPECT_FALSE(parser->GetNumber(row, number)) << type;
    }
    auto symbol = MakeQuoteParser(QP_INDEXED_SYMBOL);
    ASSERT_TRUE(symbol->GetText(row, text));
    EXPECT_EQ(text, "IBM");

    // Having an info record is not enough to show a value: ids 103 and 104 still refuse, while 105
    // reads averageVolume and shows 12.5 with two decimals.
    row.info = std::make_shared<QuoteSheetResult>();
    row.info->payDay = 1;
    row.info->averageVolume = 12.5;
    auto info = MakeQuoteParser(QP_INFO_DOUBLE);
    for (int id : {103, 104})
    {
        info->SetFieldId(id);
        EXPECT_FALSE(info->GetText(row, text)) << id;
    }
    info->SetFieldId(105);
    ASSERT_TRUE(info->GetText(row, text));
    EXPECT_EQ(text, "12.50");

    auto group = MakeQuoteParser(QP_INFO_GROUP_SECTOR);
    group->SetFieldId(107);
    group->format = 1004;
    // Unlike a missing double, a group code of 0 succeeds. The variable still holds "12.50" from
    // the step before, so the parser has to overwrite it.
    ASSERT_TRUE(group->GetText(row, text));
    EXPECT_EQ(text, "") << "a group code of 0 is empty";
}
