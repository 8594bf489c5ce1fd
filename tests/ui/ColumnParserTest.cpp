// The library's column parsers drawing into a memory DC: where the key and
// value texts land, the marker strip, and the default header of a narrow column.
#include "UiTestSupport.h"

#include "core/util/PrivateFonts.h"
#include "ui/table/ColumnParser.h"

namespace ui_tests
{
namespace
{
class ColumnParserTest : public MemoryDc
{
protected:
    void SetUp() override
    {
        MemoryDc::SetUp();
        if (GetPrivateFonts().font10.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        dc.SelectObject(&GetPrivateFonts().font10);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_CENTER);
        dc.SetTextColor(kRed);
        metrics.rowTextOffset = 2;
        metrics.headerTextOffset = 2;
    }
    // Columns [from, to) of the 20-pixel band that hold any non-white pixel.
    bool Inked(int from, int to)
    {
        for (int y = 0; y < 20; ++y)
            if (Row(y, from, to).find('#') != std::string::npos)
                return true;
        return false;
    }
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    CMXTableMetrics metrics;
    const CRect cell{0, 0, 60, 20};
};

TEST_F(ColumnParserTest, KeyRightValueCentredInTheTableColourWithoutMarker)
{
    CMXKeyValueRow row("W", "W", "alt", 0, 0);
    CMXParserKey key("Key");
    key.DrawCell(&dc, cell, scheme, metrics, &row);
    EXPECT_TRUE(Inked(40, 60));
    EXPECT_FALSE(Inked(0, 30)) << "no marker, text at the right";
    EXPECT_EQ(dc.GetTextAlign(), TA_CENTER) << "alignment restored";

    dc.FillSolidRect(0, 0, 60, 60, kWhite);
    CMXParserValue value("Value");
    value.DrawCell(&dc, cell, scheme, metrics, &row);
    EXPECT_TRUE(Inked(20, 40));
    EXPECT_FALSE(Inked(0, 15));
    EXPECT_FALSE(Inked(45, 60));
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            red += dc.GetPixel(x, y) == kRed ? 1 : 0;
    EXPECT_GT(red, 0) << "the table's text colour";
}

TEST_F(ColumnParserTest, MarkerStripAndOwnTextColour)
{
    const COLORREF blue = RGB(0, 0, 255);
    const COLORREF green = RGB(0, 160, 0);
    CMXKeyValueRow row("W", "", "", green, blue);
    CMXParserKey key("Key");
    key.DrawCell(&dc, cell, scheme, metrics, &row);
    EXPECT_EQ(dc.GetPixel(1, 10), blue);
    EXPECT_EQ(dc.GetPixel(0, 10), kWhite) << "one-pixel margin";
    EXPECT_EQ(dc.GetTextColor(), kRed) << "colour restored";
    int greenPixels = 0;
    for (int x = 30; x < 60; ++x)
        for (int y = 0; y < 20; ++y)
            greenPixels += dc.GetPixel(x, y) == green ? 1 : 0;
    EXPECT_GT(greenPixels, 0);
}

TEST_F(ColumnParserTest, DefaultHeaderOfAnEmptyCellDrawsNothing)
{
    CMXStringColumnParser parser("WWWW", 0);
    CRect narrow(10, 0, 14, 20);
    narrow.DeflateRect(2, 2);
    parser.DrawHeader(&dc, narrow, scheme, metrics);
    EXPECT_FALSE(Inked(0, 60));
    parser.DrawHeader(&dc, cell, scheme, metrics);
    EXPECT_TRUE(Inked(0, 60));
}
// A row of a class derived from the string row sorts by its cells as well; a
// row of another kind has no text and goes last both ways, as an empty cell.
TEST(StringColumnParser, OrdersDerivedStringRowsAndPutsOtherRowsLast)
{
    struct MarkedRow : CMXStringRow
    {
        MarkedRow() : CMXStringRow(2) {}
        bool marked = true;
    };
    CMXStringRow plain(2);
    plain.cells = {"x", "b"};
    MarkedRow derived;
    derived.cells = {"x", "a"};
    CMXKeyValueRow other("a", "a", "", 0, 0);
    CMXStringColumnParser parser("", 1);

    EXPECT_TRUE(parser.Less(&derived, &plain));
    EXPECT_FALSE(parser.Less(&plain, &derived));
    EXPECT_TRUE(parser.Greater(&plain, &derived));
    EXPECT_FALSE(parser.Greater(&derived, &plain));
    for (const CMXTableRow* row :
         {static_cast<const CMXTableRow*>(&plain), static_cast<const CMXTableRow*>(&derived)})
    {
        EXPECT_TRUE(parser.Less(row, &other));
        EXPECT_FALSE(parser.Less(&other, row));
        EXPECT_TRUE(parser.Greater(row, &other));
        EXPECT_FALSE(parser.Greater(&other, row));
    }
    CMXStringColumnParser beyond("", 2);
    EXPECT_FALSE(beyond.Less(&plain, &derived)) << "a cell index beyond the row reads as empty";
    EXPECT_FALSE(beyond.Less(&derived, &plain));
}
} // namespace
} // namespace ui_tests
