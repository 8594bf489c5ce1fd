// The value-axis pane: dragging stretches the range (after a threshold on an
// auto-scaled axis), the cursor value badge, fixed ranges and the common
// label width.
#include "chart/PriceScalePane.h"
#include "chart/ChartInfo.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
// Sends mouse messages to a real pane window, a child of a popup, and checks the range of a
// ValueScale and the number of scaleChanged signals the chart emits. SetUp starts the scale at 90
// to 110 but doesn't put it on the pane's axis; a test that needs it there calls AddScale first.
// Drags reach the pane through the Drag helper, while the range, panning, cursor and width tests
// call the pane directly and read the result from the scale, its badge or the chart.
class PriceScaleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        chart.scaleChanged.connect([this](CVerticalPriceScale*) { ++scaleSignals; });
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 400), nullptr, 0));
        ASSERT_TRUE(
            pane.Create(nullptr, "PriceScale", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 300), &parent, 1));
        // The upper end comes first. The range is centred on 100, which is why drag tests expect
        // max + min to stay 200.
        scale.SetRange(110, 90);
    }

    // Each entry in moves becomes one mouse move, so two entries can change the range twice. The
    // button is released on the last row, or on the pressed row when moves is empty.
    void Drag(int fromY, const std::vector<int>& moves)
    {
        uitest::SendMouseDown(&pane, MK_LBUTTON, CPoint(20, fromY));
        for (int y : moves)
            uitest::SendMouseMove(&pane, CPoint(20, y), MK_LBUTTON);
        uitest::SendMouseUp(&pane, MK_LBUTTON, CPoint(20, moves.empty() ? fromY : moves.back()));
    }

    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CWnd parent;
    CPriceScalePane pane{&chart, 0};
    ValueScale scale;
    int scaleSignals = 0;
};

TEST_F(PriceScaleTest, APaneWithoutScalesIgnoresDrags)
{
    Drag(100, {150, 200});
    EXPECT_EQ(scaleSignals, 0);
}

TEST_F(PriceScaleTest, AnAutoScaledAxisLetsGoAfterTenPixels)
{
    pane.GetAxis().AddScale(&scale);
    pane.SetMargin(0);

    // Exactly 10 pixels is still within the threshold, so the range, auto-scale and the signal
    // count must all stay as they were.
    Drag(100, {110});
    EXPECT_TRUE(scale.autoScale);
    EXPECT_EQ(scale.max, 110);
    EXPECT_EQ(scale.min, 90);
    EXPECT_EQ(scaleSignals, 0);

    // 11 pixels down: auto-scale goes off and the range widens about its centre.
    Drag(200, {211}); // pressed elsewhere, so that it is no double click
    EXPECT_FALSE(scale.autoScale);
    EXPECT_GT(scale.max, 110);
    EXPECT_LT(scale.min, 90);
    EXPECT_DOUBLE_EQ(scale.max + scale.min, 200);
    EXPECT_EQ(scaleSignals, 1);
}

TEST_F(PriceScaleTest, DraggingDownWidensAndBackUpNarrowsTheRange)
{
    pane.GetAxis().AddScale(&scale);
    pane.SetMargin(0);
    // With auto-scale already off there is no threshold to pass: the first 10-pixel move counts,
    // which gives two signals for two moves.
    scale.autoScale = false;

    Drag(100, {110, 120});
    const double widened = scale.max - scale.min;
    EXPECT_GT(widened, 20);
    EXPECT_EQ(scaleSignals, 2);

    // Each step uses the value distance between the last and the current row.
    Drag(120, {110, 100});
    EXPECT_LT(scale.max - scale.min, widened);
    // The way back starts from the widened range, so it needn't land exactly on the original 20;
    // only the centre has to hold exactly.
    EXPECT_NEAR(scale.max - scale.min, 20, 1);
    EXPECT_DOUBLE_EQ(scale.max + scale.min, 200);

    // Without the axis-drag interaction nothing moves.
    chart.interactionFlags = ~2;
    const double before = scale.max;
    Drag(250, {290});
    EXPECT_EQ(scale.max, before);
}

// The data pane that owns an axis, as the chart state finds it.
class OwningPane : public IChartDataPane
{
public:
    explicit OwningPane(const CVerticalPriceScale* axis) : m_axis(axis) {}
    int MaxFutureBars() const override { return 0; }
    bool HoldsStudy(const CStudy*) const override { return false; }
    bool HoldsStudyCommand(int) const override { return false; }
    // Ownership is decided by the address of the axis, so two axes with equal contents still
    // belong to different panes.
    bool ShowsScale(const CVerticalPriceScale* scale) const override { return scale == m_axis; }
    void ResetScales() override { ++resets; }
    int resets = 0;

private:
    const CVerticalPriceScale* m_axis;
};

TEST_F(PriceScaleTest, ADoubleClickResetsTheOwningPanesScales)
{
    CVerticalPriceScale otherAxis;
    OwningPane other(&otherAxis);
    OwningPane owner(&pane.GetAxis());
    // The pane that doesn't own the axis stands first, so resetting simply the first pane in the
    // list would fail the test.
    chart.panes = {&other, &owner};
    uitest::SendDoubleClick(&pane, MK_LBUTTON, CPoint(20, 50));
    EXPECT_EQ(owner.resets, 1);
    EXPECT_EQ(other.resets, 0);
    // The chart belongs to the fixture and outlives these local panes, so its pointers to them are
    // dropped before they go out of scope.
    chart.panes.clear();
}

TEST_F(PriceScaleTest, FixedRangesAndPanning)
{
    ValueScale second;
    pane.GetAxis().AddScale(&scale);
    pane.GetAxis().AddScale(&second);
    pane.SetMargin(0);

    pane.SetRange(50, 10);
    EXPECT_FALSE(scale.autoScale);
    EXPECT_EQ(second.max, 50);
    EXPECT_EQ(second.min, 10);
    // One call sets both scales on the axis yet signals once, not once per scale.
    EXPECT_EQ(scaleSignals, 1);

    // A pan of zero distance reports false and sends no signal; the count of 2 below comes from
    // the fixed range and the real pan.
    EXPECT_FALSE(pane.PanBy(80, 80));
    EXPECT_TRUE(pane.PanBy(80, 100)); // the range moves up with the mouse moving down
    EXPECT_GT(scale.max, 50);
    EXPECT_DOUBLE_EQ(scale.max - scale.min, 40);
    EXPECT_EQ(scaleSignals, 2);
}

TEST_F(PriceScaleTest, CursorValueShowsOnlyWithCrossHairs)
{
    pane.GetAxis().AddScale(&scale);
    pane.SetMargin(0);
    int values = 0;
    // A DBL_MIN signal, meaning no value, adds 1 and a real value adds 100. The total of 1 checked
    // below therefore means one empty signal and no real value from both show calls together.
    chart.valueSignal.connect([&](double v) { values += v == DBL_MIN ? 1 : 100; });

    chart.crossHairs = 0;
    EXPECT_FALSE(pane.ShowCursorValue(100));
    EXPECT_EQ(scale.GetBadge(0)->value, DBL_MIN);

    chart.crossHairs = 1;
    EXPECT_TRUE(pane.ShowCursorValue(pane.GetAxis().ValueToY(scale, 100)));
    // The value went to a pixel row and back. With a range of 20 over about 300 rows, one row is
    // worth roughly 0.07, well inside the tolerance.
    EXPECT_NEAR(scale.GetBadge(0)->value, 100, 0.5);
    EXPECT_EQ(values, 1);
    EXPECT_TRUE(pane.HideCursorValue());
    EXPECT_EQ(scale.GetBadge(0)->value, DBL_MIN);
}

TEST_F(PriceScaleTest, WideLabelsWidenTheCommonWidthOnce)
{
    pane.GetAxis().AddScale(&scale);
    scale.SetRange(2e9, 1e9);
    scale.formatCode = 2;
    pane.SetMargin(0);
    int widened = 0;
    chart.scaleWidthCallback = [&] { ++widened; };
    const int base = chart.maxScaleLabelWidth;

    // Painting is what brings the long labels into the common width, so the base width has to be
    // read before it.
    uitest::PrintWindowToImage(&pane);
    const int wide = chart.maxScaleLabelWidth;
    EXPECT_GT(wide, base);
    EXPECT_EQ(widened, 1);

    scale.SetRange(2, 1);
    pane.UpdateWidth();
    uitest::PrintWindowToImage(&pane);
    // Short labels don't shrink the common width again, even after UpdateWidth and a repaint, and
    // the callback isn't called a second time.
    EXPECT_EQ(chart.maxScaleLabelWidth, wide);
    EXPECT_EQ(widened, 1);
}
} // namespace
