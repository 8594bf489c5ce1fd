/*
 * Checks that line and fill styles survive being stored as tagged records, and that pens, marker
 * painters, pie slices and the geometry and colour helpers give the expected results. The storage
 * tests write a file through a style's own Save or as hand-built bytes, then load it through a
 * fresh store and compare fields or whole structures. The drawing tests paint into a memory DC and
 * read it back, either pixel by pixel or as rows of text in which '#' is painted and '.' is
 * background.
 */
#include "UiTestSupport.h"

#include "core/store/FlexiStore.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "ui/controls/LineEdit.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

namespace ui_tests
{
using flexi_test::Bytes;
using flexi_test::TempFolder;

// Each helper opens a store of its own on the same path, so what Read sees has come from the file
// and not from an object left in memory.
class StyleStore : public ::testing::Test
{
protected:
    template <typename Save> void Write(Save save)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        save(store);
        // Ends the writing before a later Read or a plain stream opens the same path.
        store.Close();
    }
    // Goes round Save, so a test can lay down groups, gaps and values that Save itself would not
    // write.
    void WriteBytes(const Bytes& bytes) { flexi_test::WriteFileBytes(path, bytes.bytes); }
    template <typename Load> void Read(Load load)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        load(store);
    }
    // Must stay above path: members are initialised in order of declaration, and the initialiser
    // of path calls folder.
    TempFolder folder;
    std::string path = folder.File("style.kvs");
};

// The six values all differ, so two tags exchanged between Save and Load would show up. Width and
// marker size are chosen within the range that Load allows, or they would come back altered.
TEST_F(StyleStore, PenStyleRoundTripsItsSixWords)
{
    CPenStyle saved;
    saved.penStyle = PS_DASHDOT;
    saved.width = 4;
    saved.color = 0x123456;
    saved.markerType = 5;
    saved.markerSize = 11;
    saved.markerColor = 0x00FF00;
    Write([&](CFlexiStore& s) { saved.Save(s); });
    CPenStyle loaded;
    Read([&](CFlexiStore& s) { loaded.Load(s); });
    EXPECT_EQ(std::memcmp(&loaded, &saved, sizeof saved), 0);
}

TEST_F(StyleStore, OlderPenStyleWithoutSomeTagsKeepsThoseWords)
{
    // No marker size (133); an unknown tag 999 in between.
    WriteBytes(Bytes().Begin().Int(129, 1).Int(999, 7).Int(130, 3).Int(132, 2).End());
    CPenStyle loaded;
    // Set before loading, to show that a missing tag leaves the field as the caller had it and
    // does not reset it.
    loaded.markerSize = 13;
    Read([&](CFlexiStore& s) { loaded.Load(s); });
    EXPECT_EQ(loaded.penStyle, 1);
    EXPECT_EQ(loaded.width, 3);
    EXPECT_EQ(loaded.markerType, 2);
    EXPECT_EQ(loaded.markerSize, 13);
    EXPECT_EQ(loaded.color, 0);
}

TEST_F(StyleStore, FillStyleIsTwoGroupsDeepAndRoundTrips)
{
    CFillStyle saved;
    saved.width = 7;
    saved.singleColor = 1;
    saved.drawArrow = 1;
    saved.arrowStyle = 1;
    Write(
        [&](CFlexiStore& s)
        {
            s.WriteInt(1, 42); // a record before the group, as owners write
            saved.Save(s);
            s.WriteInt(2, 43);
        });
    CFillStyle loaded;
    // Zeroed first, so that a saved colour other than 0 passes the comparison only if Load brings
    // it back.
    loaded.positiveColor = 0;
    int after = 0;
    Read(
        [&](CFlexiStore& s)
        {
            // The record with tag 1 still lies ahead here, so Load has to pass over it to reach
            // the style's group. It must also stop at the end of that group, or the loop below
            // would miss tag 2.
            loaded.Load(s);
            while (const FlexiRecord* r = s.ReadNext())
                if (r->tag == 2)
                    after = r->GetInt();
        });
    EXPECT_EQ(std::memcmp(&loaded, &saved, sizeof saved), 0);
    EXPECT_EQ(after, 43) << "the enclosing reader goes on after the style";

    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // kind+tag+value for the outer records, two starts, seven records, two ends.
    EXPECT_EQ(bytes.size(), 9u * 2 + 2 + 7 * 9 + 2);
}

// A fill style sits inside two groups. With a single group its tags are not taken, and the object
// keeps its defaults.
TEST_F(StyleStore, FillStyleWithOneGroupTooFewReadsNothing)
{
    WriteBytes(Bytes().Begin().Int(129, 3).Int(130, 9).Int(186, 1).End());
    CFillStyle loaded;
    Read([&](CFlexiStore& s) { loaded.Load(s); });
    const CFillStyle defaults;
    EXPECT_EQ(std::memcmp(&loaded, &defaults, sizeof loaded), 0);
}

// Every marker painter works row by row: a stored size is held to the editors'
// range before a painter sees it, as is a width before it makes a pen. A trend
// line's thickness is typed in its dialog up to 1000, and a saved one comes
// back as it was.
TEST_F(StyleStore, StoredWidthsAndMarkerSizesAreHeldToTheEditorsRange)
{
    constexpr std::int32_t kMaxTypedWidth = 1000; // what the drawing tools' dialogs take for a trend line
    // One stored number is tried as pen width, as marker size and as fill width, and each has
    // limits of its own. 500 is cut to kMaxLineSize in a pen but stays 500 in a fill style, whose
    // limit is 1000. 2 is a valid width but is raised to kMinMarkerSize as a marker size.
    struct Case
    {
        std::int32_t stored;
        std::int32_t width;
        std::int32_t markerSize;
        std::int32_t fillWidth;
    };
    const Case cases[] = {{INT32_MIN, kMinLineWidth, kMinMarkerSize, 1},
                          {-5, kMinLineWidth, kMinMarkerSize, 1},
                          {0, kMinLineWidth, kMinMarkerSize, 1},
                          {2, 2, kMinMarkerSize, 2},
                          {7, 7, 7, 7},
                          {kMaxLineSize, kMaxLineSize, kMaxLineSize, kMaxLineSize},
                          {kMaxLineSize + 1, kMaxLineSize, kMaxLineSize, kMaxLineSize + 1},
                          {500, kMaxLineSize, kMaxLineSize, 500},
                          {kMaxTypedWidth, kMaxLineSize, kMaxLineSize, kMaxTypedWidth},
                          {kMaxTypedWidth + 1, kMaxLineSize, kMaxLineSize, kMaxTypedWidth},
                          {INT32_MAX, kMaxLineSize, kMaxLineSize, kMaxTypedWidth}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        WriteBytes(Bytes().Begin().Int(130, c.stored).Int(132, 1).Int(133, c.stored).End());
        CPenStyle pen;
        Read([&](CFlexiStore& s) { pen.Load(s); });
        EXPECT_EQ(pen.width, c.width);
        EXPECT_EQ(pen.markerSize, c.markerSize);

        // Two starts and two ends, because a fill style is read only from the inner group.
        WriteBytes(Bytes().Begin().Begin().Int(130, c.stored).End().End());
        CFillStyle fill;
        Read([&](CFlexiStore& s) { fill.Load(s); });
        EXPECT_EQ(fill.width, c.fillWidth);
    }
}

// There are two tables. The same type number points up in the line table and down in the marker
// table, as type 4 shows. A number without a shape gives null, so a caller has to check before
// painting.
TEST(MarkerPainters, TablesPickShapesByType)
{
    EXPECT_EQ(GetLinePainter(0), nullptr);
    EXPECT_EQ(GetLinePainter(9), nullptr);
    EXPECT_EQ(GetMarkerPainter(9), nullptr);
    EXPECT_EQ(GetLinePainter(4), &PaintUpTriangleMarker);
    EXPECT_EQ(GetMarkerPainter(4), &PaintDownTriangleMarker);
    EXPECT_EQ(GetMarkerPainter(1), &PaintSquareMarker);
    CMarkerStyle second;
    second.markerType = 5;
    EXPECT_EQ(second.GetPainter(), &PaintDownArrowMarker);
    // The static type decides which GetPainter runs. Seen as a CPenStyle, the same object with
    // type 5 gives the up arrow from the line table, so passing it on by base reference changes
    // the shape.
    EXPECT_EQ(static_cast<const CPenStyle&>(second).GetPainter(), &PaintUpArrowMarker);
}

// GDI draws a plain dashed pen wider than one pixel as a solid line, so those pens have to be
// geometric. Dashed pens of width 1 and solid or null pens do not need it.
TEST(SmartPen, WideDashedPensAreGeometric)
{
    struct Case
    {
        int style;
        int width;
        bool geometric;
    };
    const Case cases[] = {{PS_DASH, 3, true},
                          {PS_DOT, 2, true},
                          {PS_DASH, 1, false},
                          {PS_SOLID, 5, false},
                          {PS_NULL, 4, false}};
    for (const Case& c : cases)
    {
        CSmartPen pen(c.style, c.width, kRed);
        EXPECT_EQ((pen.GetStyle() & PS_GEOMETRIC) != 0, c.geometric) << c.style << "/" << c.width;
        // The style word also holds the geometric bit, so it is masked before the comparison.
        EXPECT_EQ(pen.GetStyle() & PS_STYLE_MASK, c.style);
    }
}

using Painters = MemoryDc;

TEST_F(Painters, WideDashedLineKeepsItsPattern)
{
    CSmartPen pen(PS_DASH, 3, kRed);
    dc.SelectObject(&pen);
    dc.MoveTo(0, 10);
    dc.LineTo(60, 10);
    // Row takes the y, then the first x and the x after the last one. The line starts at x 0, so
    // the short rows below lie within its first dash.
    const std::string middle = Row(10, 0, 60);
    EXPECT_NE(middle.find('#'), std::string::npos);
    EXPECT_NE(middle.find('.'), std::string::npos) << "gaps between dashes: " << middle;
    EXPECT_EQ(Row(9, 0, 4), "####") << "three pixels wide";
    EXPECT_EQ(Row(11, 0, 4), "####");
}

TEST_F(Painters, MarkerShapes)
{
    // The rows start at x 7, so the fourth character is the centre, x 10. From the apex down, the
    // widths are 1, 3, 3, 5 and 5.
    PaintUpTriangleMarker(&dc, 10, 10, 5, kRed); // rows 8..12, apex up
    EXPECT_EQ(Row(8, 7, 14), "...#...");
    EXPECT_EQ(Row(9, 7, 14), "..###..");
    EXPECT_EQ(Row(10, 7, 14), "..###..");
    EXPECT_EQ(Row(11, 7, 14), ".#####.");
    EXPECT_EQ(Row(12, 7, 14), ".#####.");
    EXPECT_EQ(Row(13, 7, 14), ".......");

    PaintDownTriangleMarker(&dc, 30, 10, 4, kRed); // even size: rows from 12 upwards
    EXPECT_EQ(Row(12, 27, 34), "...##..");
    EXPECT_EQ(Row(11, 27, 34), "...##..");
    EXPECT_EQ(Row(10, 27, 34), "..####.");
    EXPECT_EQ(Row(8, 27, 34), ".......");

    // An even size has no middle pixel. The square of 4 covers x 8 to 11 and y 28 to 31, two
    // before the centre but only one after it.
    PaintSquareMarker(&dc, 10, 30, 4, kRed);
    EXPECT_EQ(Row(28, 7, 14), ".####..");
    EXPECT_EQ(Row(31, 7, 14), ".####..");
    EXPECT_EQ(Row(32, 7, 14), ".......");

    PaintDiamondMarker(&dc, 30, 30, 5, kRed);
    EXPECT_EQ(Row(28, 27, 34), "...#...");
    EXPECT_EQ(Row(29, 27, 34), "..###..");
    EXPECT_EQ(Row(30, 27, 34), ".#####.");
    EXPECT_EQ(Row(32, 27, 34), "...#...");

    PaintDashMarker(&dc, 10, 45, 6, kRed);
    EXPECT_EQ(Row(45, 6, 14), ".######.");

    // Every painter restores the DC's pen and brush.
    CPen* pen = dc.GetCurrentPen();
    // Pen and brush are noted before the painter runs, since the check compares the very same
    // objects afterwards.
    CBrush* brush = dc.GetCurrentBrush();
    PaintUpArrowMarker(&dc, 45, 45, 9, kRed);
    EXPECT_EQ(dc.GetPixel(45, 46), kRed);
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    EXPECT_EQ(dc.GetCurrentBrush(), brush);
}

TEST_F(Painters, PieSliceCoversItsQuarterOnly)
{
    const CRect r(0, 0, 41, 41);
    // The limits are fractions of a full turn. The three points lie at equal distances from the
    // centre (20, 20), so just the quarter they fall in tells them apart.
    DrawPieSlice(&dc, r, 0.0, 0.25, kRed); // upper right quarter
    EXPECT_EQ(dc.GetPixel(30, 10), kRed);
    EXPECT_EQ(dc.GetPixel(10, 10), kWhite);
    EXPECT_EQ(dc.GetPixel(30, 30), kWhite);

    // A zero-width slice still shows a sliver just before its end.
    dc.FillSolidRect(0, 0, 60, 60, kWhite);
    DrawPieSlice(&dc, r, 0.3, 0.3, kRed);
    // Counts the whole square, because the test asks only that something is visible and not where.
    int coloured = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            coloured += dc.GetPixel(x, y) == kRed;
    EXPECT_GT(coloured, 0);
}

TEST(DrawUtils, GeometryAndColours)
{
    EXPECT_EQ(DistanceToSegment(0, 0, 10, 0, 5, 5), 5);
    // A segment of no length is treated as a point: the root of 50 is about 7.07 and comes back as
    // 7.
    EXPECT_EQ(DistanceToSegment(0, 0, 0, 0, 5, 5), 7);
    // Points beyond an end are measured to that end and not to the endless line, which would give
    // 4. Here 3 across and 4 down make 5.
    EXPECT_EQ(DistanceToSegment(0, 0, 10, 0, -3, 4), 5);
    EXPECT_EQ(DistanceToSegment(0, 0, 10, 0, 13, 4), 5);

    CPoint p;
    ASSERT_TRUE(LineIntersection(&p, 0, 0, 10, 10, 0, 10, 10, 0));
    EXPECT_EQ(p, CPoint(5, 5));
    EXPECT_FALSE(LineIntersection(&p, 0, 0, 10, 0, 0, 5, 10, 5)) << "parallel";

    // The weight is not a percentage: 25 lowers 255 by 25, where a quarter would have given about
    // 191.
    EXPECT_EQ(BlendColor(RGB(255, 255, 255), RGB(0, 0, 0), 25), RGB(230, 230, 230));
    // Adds 76 to each channel: 178 becomes 254, 179 becomes 255 and 0 becomes 76.
    EXPECT_EQ(LightenColor(RGB(178, 179, 0)), RGB(254, 255, 76));
    // Here 10 is a percentage of the full 255, so each channel loses 25. 20 would fall below zero
    // and stops at 0.
    EXPECT_EQ(DarkenColor(RGB(100, 20, 255), 10), RGB(75, 0, 230));
    // A bright background picks the last argument and a dark one the middle argument.
    EXPECT_EQ(ContrastTextColor(RGB(255, 255, 0), 1, 2), 2u);
    EXPECT_EQ(ContrastTextColor(RGB(0, 0, 128), 1, 2), 1u);
}
} // namespace ui_tests
