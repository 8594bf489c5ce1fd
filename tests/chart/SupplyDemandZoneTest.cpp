// The supply and demand zone on a chart: one-click placement from the
// average true range, the targets, the failure test on replay steps with its
// struck-through label, and the record (old four-segment ones included).
#include "chart/tools/SupplyDemandZone.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "tests/chart/PriceToolFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

namespace supplydemandzonetest
{
namespace
{
using price_tool_test::Hlc;
using price_tool_test::PriceToolTest;

class SupplyDemandZoneTest : public PriceToolTest
{
protected:
    std::unique_ptr<COTALine> Click(int i, double price, int placement = COTALine::kOneClick,
                                    double percent = 100)
    {
        auto prototype = COTALine::MakePrototype();
        auto& proto = static_cast<COTALine&>(*prototype);
        proto.placement = placement;
        proto.heightPercent = percent;
        auto made = COTALine::Create(*prototype, &owner, axis.IndexToTime(i), price, i);
        return std::unique_ptr<COTALine>(static_cast<COTALine*>(made.release()));
    }
    // Bars closing at 100 with a true range of 2 (ATR 2).
    void LoadFlat(int count) { LoadCloses(std::vector<double>(static_cast<size_t>(count), 100.0)); }
};

TEST_F(SupplyDemandZoneTest, OneClickSizesTheZoneFromTheAverageTrueRange)
{
    LoadFlat(10);
    struct Case
    {
        const char* name;
        int bar;
        double price;
        int state;
        double upper;
        double lower;
        double target1;
        double target2;
    };
    const Case cases[] = {
        {"above the last close: supply above the click", 8, 105, COTALine::kSupply, 107, 105, 99, 97},
        {"at the last close: demand below the click", 8, 100, COTALine::kDemand, 100, 98, 106, 108},
        {"below it: demand", 7, 95, COTALine::kDemand, 95, 93, 101, 103},
    };
    for (const Case& c : cases)
    {
        auto zone = Click(c.bar, c.price);
        EXPECT_EQ(zone->flags, CLineStudy::kCompleteAtCreation) << c.name;
        EXPECT_EQ(zone->state, c.state) << c.name;
        EXPECT_EQ(zone->Segment(0).second.index, c.bar - 4) << c.name;
        EXPECT_DOUBLE_EQ(zone->Segment(0).second.value, c.state == COTALine::kSupply ? c.upper : c.lower)
            << c.name;
        EXPECT_DOUBLE_EQ(zone->Segment(1).first.value, c.upper) << c.name;
        EXPECT_DOUBLE_EQ(zone->Segment(1).second.value, c.lower) << c.name;
        EXPECT_DOUBLE_EQ(zone->Segment(2).first.value, c.lower) << c.name;
        EXPECT_DOUBLE_EQ(zone->Segment(3).first.value, c.upper) << c.name;
        EXPECT_DOUBLE_EQ(zone->Segment(4).first.value, c.target1) << c.name;
        EXPECT_DOUBLE_EQ(zone->Segment(5).first.value, c.target2) << c.name;
        EXPECT_EQ(zone->Segment(2).first.index, c.bar) << c.name;
    }
    // Not past the period, or beyond the data: nothing is placed.
    for (int bar : {5, 3, 10, 12})
    {
        auto zone = Click(bar, 105);
        EXPECT_EQ(zone->state, COTALine::kNone) << bar;
        EXPECT_EQ(zone->Segment(0).second.index, bar) << bar;
    }
}

TEST_F(SupplyDemandZoneTest, ADrawnZoneTakesItsTargetsInPercentOfItsHeight)
{
    LoadCloses(std::vector<double>(10, 40.0));
    auto zone = Click(3, 50, COTALine::kClickAndDrag);
    EXPECT_EQ(zone->flags, 0);
    zone->OnMouseUp(&owner, valueAxis, &axis, axis.IndexToTime(6), 52, 6, 0, 0, 0);
    EXPECT_EQ(zone->state, COTALine::kSupply); // the last close lies below the middle
    EXPECT_DOUBLE_EQ(zone->Segment(4).first.value, 44);
    EXPECT_DOUBLE_EQ(zone->Segment(5).first.value, 42);
    EXPECT_EQ(zone->Segment(2).first.index, 6);
    EXPECT_EQ(zone->Segment(2).first.time, axis.IndexToTime(6));

    // Grabbing the zone turns it into a drawn one.
    auto placed = Click(8, 45);
    placed->BeginDrag(valueAxis, &axis, scale, 0, 0);
    EXPECT_EQ(placed->placement, COTALine::kClickAndDrag);
}

class ZoneReplayTest : public SupplyDemandZoneTest
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        valueAxis.height = 200;
        scale.SetRange(130, 70);
        axis.lastVisible = 35;
    }
    // 40 bars closing at 100; bar 20 reaches 120 but closes at 100, bar 25 closes at 121.
    void LoadWithBreaks()
    {
        std::vector<Hlc> prices(40, Hlc{101, 99, 100});
        prices[20] = {120, 99, 100};
        prices[25] = {122, 99, 121};
        Load(prices);
        for (int k = 0; k < 30; ++k) // replay shows bars 0..9
            chart.StepTrainingMode(-1);
        ASSERT_EQ(chart.GetBarCount(), 10);
    }
    // Steps replay forward until the zone fails; the bar it failed on, or -1.
    int StepUntilFailed(COTALine& zone)
    {
        while (chart.GetBarCount() < 40)
        {
            chart.StepTrainingMode(1);
            zone.OnOwnerEvent(&owner, 1);
            if (zone.state == COTALine::kSupplyFailed)
                return chart.GetBarCount() - 1;
        }
        return -1;
    }
    // Pixels of `color` on the label band's middle row.
    int StruckPixels(COTALine& zone, COLORREF color)
    {
        CDC dc;
        CBitmap bitmap;
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 400, 200));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 400, 200, RGB(255, 255, 255));
        zone.DrawExtra(&dc, CRect(0, 0, 400, 200), valueAxis, &axis, scale,
                       static_cast<int>(RGB(255, 255, 255)));
        const int top = valueAxis.ValueToY(scale, zone.Segment(3).first.value);
        const int bottom = valueAxis.ValueToY(scale, zone.Segment(2).first.value);
        const int middle = (top + bottom) / 2;
        int count = 0;
        for (int x = 0; x < 400; ++x)
            count += dc.GetPixel(x, middle) == color ? 1 : 0;
        return count;
    }
};

TEST_F(ZoneReplayTest, ReplayStepsFailASupplyZoneByItsTest)
{
    struct Case
    {
        int test;
        int failBar;
    };
    const Case cases[] = {{COTALine::kHighLowBreak, 20}, {COTALine::kCloseBreak, 25}};
    for (const Case& c : cases)
    {
        LoadWithBreaks();
        auto zone = Click(8, 105, COTALine::kOneClick, 500); // supply 105..115
        ASSERT_EQ(zone->state, COTALine::kSupply);
        zone->failureTest = c.test;
        EXPECT_EQ(StepUntilFailed(*zone), c.failBar) << c.test;
        EXPECT_EQ(zone->StateLabel(), "Supply Zone (Fail)");
        EXPECT_EQ(zone->limit, 1);
        EXPECT_EQ(zone->limitLength, c.failBar + 1 - 8);
        EXPECT_EQ(zone->Segment(2).second.index, c.failBar);
        EXPECT_EQ(zone->Segment(3).second.index, c.failBar);
        // Failed zones are tested no more.
        chart.StepTrainingMode(1);
        zone->OnOwnerEvent(&owner, 1);
        EXPECT_EQ(zone->Segment(2).second.index, c.failBar);
        chart.StepTrainingMode(0);
    }
}

TEST_F(ZoneReplayTest, AFailedZonesLabelIsStruckThrough)
{
    LoadWithBreaks();
    auto zone = Click(8, 105, COTALine::kOneClick, 500);
    const COLORREF grey = static_cast<COLORREF>(zone->Segment(2).style.positiveColor);
    zone->supplyColor = grey; // the same colour before and after, so only the stroke differs
    const int before = StruckPixels(*zone, grey);
    ASSERT_EQ(StepUntilFailed(*zone), 20);
    const int after = StruckPixels(*zone, grey);
    CDC measure;
    ASSERT_TRUE(measure.CreateCompatibleDC(nullptr));
    const int textWidth = static_cast<int>(measure.GetTextExtent("Supply Zone (Fail)").cx);
    const int bandWidth = axis.IndexToX(20) - axis.IndexToX(8);
    EXPECT_GE(after, std::min(textWidth, bandWidth) - 2);
    EXPECT_LT(before, after - 10);
}

TEST_F(SupplyDemandZoneTest, SavedAndReloadedKeepsSettingsAndAnOldRecordGetsHiddenTargets)
{
    LoadFlat(10);
    auto zone = Click(8, 105);
    zone->limit = 1;
    zone->limitLength = 50;
    zone->failureTest = COTALine::kCloseBreak;
    zone->supplyColor = RGB(9, 8, 7);
    zone->target2Percent = 250;
    COTALine read;
    RoundTrip(*zone, read);
    EXPECT_EQ(read.state, COTALine::kSupply);
    EXPECT_EQ(read.limit, 1);
    EXPECT_EQ(read.limitLength, 50);
    EXPECT_EQ(read.failureTest, COTALine::kCloseBreak);
    EXPECT_EQ(read.supplyColor, RGB(9, 8, 7));
    EXPECT_EQ(read.target2Percent, 250);
    EXPECT_EQ(read.placement, COTALine::kOneClick);
    price_tool_test::ExpectSameSegments(*zone, read);
    // The limit is applied again when the anchors are re-read.
    EXPECT_EQ(read.Segment(2).second.index, 8 + 50);

    zone->DeleteSegments();
    auto fresh = Click(8, 105);
    for (int k = 0; k < 4; ++k)
        zone->segments.push_back(std::make_unique<LineSegment>(fresh->Segment(k)));
    COTALine old;
    RoundTrip(*zone, old);
    ASSERT_EQ(old.SegmentCount(), COTALine::kSegmentCount);
    for (int k = 4; k < 6; ++k)
    {
        EXPECT_EQ(old.Segment(k).kind, LineSegment::kPlainLevel);
        EXPECT_EQ(old.Segment(k).flags & ~LineSegment::kUnplaced, LineSegment::kValueLabel); // hidden
        EXPECT_EQ(old.Segment(k).style.positiveColor, fresh->Segment(0).style.positiveColor);
    }
}

// A failed zone's lines may end any number of bars on, so its stored limit length is held only
// to what no chart reaches, before the re-read anchors add it to a bar index.
TEST_F(SupplyDemandZoneTest, AStoredLimitLengthIsHeldBeforeItIsAddedToABar)
{
    LoadFlat(10);
    for (const std::int32_t stored : {INT32_MAX, INT32_MIN})
    {
        auto zone = Click(8, 105);
        zone->limit = 1;
        zone->limitLength = stored;
        COTALine read;
        RoundTrip(*zone, read);
        const std::int32_t kept = stored > 0 ? COTALine::kMaxLimitLength : 1;
        EXPECT_EQ(read.limitLength, kept) << stored;
        EXPECT_EQ(read.Segment(2).second.index, 8 + kept) << stored;
    }
}

// A stored number that is infinite or no number is damage: a setting keeps its value, a point
// the missing value, rather than a level drawn from it.
TEST_F(SupplyDemandZoneTest, AStoredNumberThatIsNoNumberKeepsTheValueItHad)
{
    LoadFlat(10);
    for (const double stored :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(stored);
        auto zone = Click(8, 105);
        zone->heightPercent = stored;
        zone->target1Percent = stored;
        zone->Segment(1).first.value = stored;
        COTALine read;
        RoundTrip(*zone, read);
        EXPECT_EQ(read.heightPercent, COTALine().heightPercent);
        EXPECT_EQ(read.target1Percent, COTALine().target1Percent);
        EXPECT_EQ(read.Segment(1).first.value, DBL_MIN);
        EXPECT_EQ(read.Segment(1).second.value, zone->Segment(1).second.value);
    }
}
} // namespace
} // namespace supplydemandzonetest
