// The risk graph's plot pane painted into an image: profit and loss areas on
// either side of the break-even, the zero and price lines, the deviation
// shading, and spreads whose curves are missing.
#include "RiskGraphCurvesFixture.h"

#include "platform/base/UiThread.h"
#include "platform/menus/Menu.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/panes/HorzPricePane.h"
#include "views/riskgraph/panes/RiskGraphBarPane.h"
#include "views/riskgraph/panes/RiskGraphDataWnd.h"
#include "views/riskgraph/panes/RiskGraphPane.h"

#include "views/riskgraph/panes/ColumnPolyline.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace riskgraphcurves
{
namespace
{
using namespace spreadfixture;

// Spread over prices 80 to 120 this is about ten columns per unit of price, so the probed prices
// lie well apart.
constexpr int kWidth = 400;

// Paints a real pane window over the axes of CurvesFixture. X() and Y() convert through those same
// axes, so the tests can name a pixel by its price and its P/L instead of by fixed coordinates.
class RiskGraphPaneTest : public CurvesFixture
{
protected:
    void SetUp() override
    {
        CurvesFixture::SetUp();
        Init(kWidth);
        // Grid and cross hairs are off so that their lines cannot cross the pixels whose fill is
        // checked.
        chart.grid = 0;
        chart.crossHairs = 0;
        // Only the expiration line: exact curves, no sampler to wait for.
        for (size_t i = 1; i < chart.m_plotLines.size(); ++i)
            chart.m_plotLines[i].enabled = false;
        chart.m_plotPane = &pane;
    }
    void TearDown() override
    {
        // The pane belongs to this class and is destroyed before the chart state in the base
        // class, so the chart must drop its pointer first.
        chart.m_plotPane = nullptr;
        CurvesFixture::TearDown();
    }

    // Sets the P/L range anew on each call, because a recalculation fits it to the curves. With
    // 4000 of P/L over 200 rows, a row stands for about 20 and zero lies near the middle.
    uitest::WindowImage Paint()
    {
        // Room above and below every curve here, so that the bands show at the edges.
        chart.m_scales[2].SetRange(2000.0, -2000.0);
        // The window is created by the first call and reused when a test paints several cases.
        if (!pane.GetSafeHwnd())
        {
            EXPECT_TRUE(pane.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight),
                                      nullptr, 0));
        }
        // UpdateWindow paints at once, without waiting for the message loop, so the image shows
        // the current state.
        pane.Invalidate();
        pane.UpdateWindow();
        return uitest::PrintWindowToImage(&pane);
    }
    int X(double price) const { return axis.ValueToX(chart.m_scales[0], price); }
    int Y(double value) { return valueAxis.GetAxis().ValueToY(chart.m_scales[2], value); }

    RiskGraphPane pane{chart};
};

TEST_F(RiskGraphPaneTest, ProfitAndLossFillEitherSideOfTheBreakEven)
{
    const std::int32_t expiry = FutureExpiry();
    struct Case
    {
        const char* name;
        OptionSpread spread;
        double lossAt;   // a price with a loss at expiration
        double profitAt; // a price with a profit
    } cases[] = {
        {"long call", Spread({Call(100, 1, 3.0, expiry)}, strategy_type::NotClassified), 95.0, 110.0},
        {"bull call spread",
         Spread({Call(100, 1, 3.0, expiry), Call(110, -1, 1.0, expiry)}, strategy_type::NotClassified), 95.0,
         115.0},
    };
    const CMXColorScheme& scheme = GetColorScheme();
    const COLORREF background = chart.GetColors().chartBackground;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Spreads, their prices and the extras from the previous case would otherwise still be in
        // the chart when the next one is painted.
        chart.m_spreads.clear();
        chart.m_spreadPrices.clear();
        chart.m_plotLineExtras.clear();
        AddSpread(c.spread, RGB(0, 0, 255));
        RecalculateToEnd();
        const uitest::WindowImage image = Paint();
        const int y0 = Y(0.0);
        // The long call makes (10 - 3) * 100 = 700 at 110, some 35 rows above zero, and loses 300
        // at 95, some 15 rows below. The call spread costs 2, so it makes 800 at 115 and loses 200
        // at 95. Three rows from zero is therefore inside the fill on one side and outside it on
        // the other.
        EXPECT_EQ(image.Pixel(X(c.profitAt), y0 - 3), scheme.profitFill);
        EXPECT_EQ(image.Pixel(X(c.profitAt), y0 + 3), background);
        EXPECT_EQ(image.Pixel(X(c.lossAt), y0 + 3), scheme.lossFill);
        EXPECT_EQ(image.Pixel(X(c.lossAt), y0 - 3), background);
        EXPECT_EQ(image.Pixel(X(c.profitAt), 1), background) << "nothing above the curve";
    }
}

TEST_F(RiskGraphPaneTest, ZeroAndPriceLinesAndTheDeviationBands)
{
    AddSpread(Spread({Call(100, 1, 3.0, FutureExpiry())}, strategy_type::NotClassified), RGB(0, 0, 255));
    RecalculateToEnd();
    chart.m_underlyingPrice = 97.0;
    chart.m_probability.shadeStandardDeviation = true;
    // Below: 1, 2, 3 deviations at 91, 87, 83; above at 103, 107, 111.
    chart.m_probabilityLevels = {DBL_MIN, 91.0, 87.0, 83.0, DBL_MIN, 103.0, 107.0, 111.0};
    const uitest::WindowImage image = Paint();
    const CMXColorScheme& scheme = GetColorScheme();

    // Counts the pixels in the colour shared by the zero line and the price line.
    const auto countInRow = [&](int y, int from, int to)
    {
        int n = 0;
        for (int x = from; x < to; ++x)
            n += image.Pixel(x, y) == scheme.plotScaleText;
        return n;
    };
    const auto countInColumn = [&](int x)
    {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            n += image.Pixel(x, y) == scheme.plotScaleText;
        return n;
    };
    // A dotted line leaves gaps, so a quarter of the pixels is enough to tell it from stray
    // matches.
    EXPECT_GT(countInRow(Y(0.0), 0, kWidth), kWidth / 4) << "the dotted zero line";
    EXPECT_GT(countInColumn(X(97.0)), kHeight / 4) << "the dotted price line";

    // Near the bottom edge the P/L is almost -2000, far below the call's largest loss of 300, so
    // no loss area covers the bands here.
    const int bottom = kHeight - 2;
    // 81 lies beyond the third level at 83, 85 between 83 and 87, and 89 between 87 and 91. 99
    // lies between the first levels, 91 and 103, and stays unshaded. The upper side mirrors this.
    EXPECT_EQ(image.Pixel(X(81.0), bottom), scheme.deviationShadeOuter);
    EXPECT_EQ(image.Pixel(X(85.0), bottom), scheme.deviationShadeMiddle);
    EXPECT_EQ(image.Pixel(X(89.0), bottom), scheme.pricePaneBackground);
    EXPECT_EQ(image.Pixel(X(99.0), bottom), chart.GetColors().chartBackground);
    EXPECT_EQ(image.Pixel(X(105.0), bottom), scheme.pricePaneBackground);
    EXPECT_EQ(image.Pixel(X(109.0), bottom), scheme.deviationShadeMiddle);
    EXPECT_EQ(image.Pixel(X(115.0), bottom), scheme.deviationShadeOuter);
}

TEST_F(RiskGraphPaneTest, ASpreadWithoutACurveAtAColumnIsLeftOutOfTheAreas)
{
    // In this mode each spread keeps its own samples, which is why two entries are expected below.
    chart.m_mode = RiskGraphCommon::CompareSpreads;
    const std::int32_t expiry = FutureExpiry();
    const OptionSpread shown = Spread({Call(100, 1, 3.0, expiry)}, strategy_type::NotClassified);
    const OptionSpread missing = Spread({Put(100, 1, 2.0, expiry)}, strategy_type::NotClassified);
    AddSpread(shown, RGB(0, 0, 255));
    AddSpread(missing, RGB(0, 128, 0));
    RecalculateToEnd();
    // The second spread's curves are not collected yet.
    chart.m_currentCurves.erase(MakeCurveKey(chart, missing, chart.m_plotLines[0], true));
    const uitest::WindowImage image = Paint();
    const int y0 = Y(0.0);
    // The put expires worthless at 110 and would lose its cost of 200, about ten rows below zero,
    // so this pixel is where its loss area would lie.
    EXPECT_EQ(image.Pixel(X(110.0), y0 + 3), chart.GetColors().chartBackground)
        << "no loss drawn from a spread that has no value there";
    EXPECT_EQ(image.Pixel(X(110.0), y0 - 3), GetColorScheme().profitFill);
    const auto& samples = pane.GetSamples();
    ASSERT_EQ(samples.size(), 2u);
    // The spread keeps its entry in the samples, but with no values rather than with zeros that
    // would read as break-even.
    EXPECT_TRUE(samples.at(missing.legs).curves.front().values.empty());
}

TEST_F(RiskGraphPaneTest, TheDataWindowListsTheCurvesAndItsColumnsOnlyGrow)
{
    CRiskGraphDataWnd window(chart);
    // The chart holds a plain pointer to this local window, so it is set back to null before the
    // test ends.
    chart.m_dataWnd = &window;
    chart.dataWindow = 1;
    AddSpread(Spread({Call(100, 1, 3.0, FutureExpiry())}, strategy_type::NotClassified), RGB(0, 0, 255));
    RecalculateToEnd();
    Paint();

    chart.ShowCrosshairData(110.0);
    // One row for the price and one for the single curve, in the colour of its spread.
    ASSERT_EQ(window.GetRows().size(), 2u);
    EXPECT_EQ(window.GetRows()[0].label, "Price");
    EXPECT_EQ(window.GetRows()[1].colour, RGB(0, 0, 255));
    const std::string& text = window.GetRows()[1].value;
    double atCursor = 0.0;
    ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), atCursor).ec, std::errc()) << text;
    // The call gains 100 per unit of price here. One column is 40 / 396, about 0.1 of price, so
    // the value may be off by about 10.1, plus a cent for the rounding of the text.
    EXPECT_NEAR(atCursor, 700.0, 100.0 * (40.0 / (kWidth - 4)) + 0.01);
    const int label = window.GetRowLabelWidth();
    const int value = window.GetRowValueWidth();

    // DBL_MIN is a tiny positive number that stands for "no price" here, so it has to be treated
    // like 0 although it is greater.
    chart.ShowCrosshairData(0.0);
    chart.ShowCrosshairData(DBL_MIN);
    EXPECT_EQ(window.GetRows().size(), 2u) << "no price above 0 leaves the rows";

    // These texts are shorter than the earlier ones, so widths measured afresh would shrink;
    // keeping them stops the columns from jumping as the cursor moves.
    window.ClearRows();
    window.AddRow("P", "1", 0);
    window.Layout();
    EXPECT_EQ(window.GetRowLabelWidth(), label);
    EXPECT_EQ(window.GetRowValueWidth(), value);
    chart.m_dataWnd = nullptr;
}
// With the chart shown, prices run up the chart's price axis and P/L along the horizontal P/L
// axis: a long call's profit lies right of the vertical zero line in the rows of high prices,
// its loss left of it in the rows of low prices, the price line runs across, the bands stack
// up the pane, the curve passes where both axes put it, and the samples follow the rows.
TEST_F(RiskGraphPaneTest, WithTheChartShownPriceRunsUpAndProfitAndLossAlong)
{
    RiskGraphBarPane bars(&chart);
    CVerticalPriceScale& priceAxis = bars.GetPrimaryScale().GetAxis();
    ValueScale ownScale;
    // The test needs a scale on the bar pane's price axis and brings its own if the axis has none.
    if (priceAxis.GetFirstScale() == nullptr)
        priceAxis.AddScale(&ownScale);
    ValueScale& priceScale = *priceAxis.GetFirstScale();
    // Without automatic scaling the range stays at 80 to 120, which the expected rows rely on.
    priceScale.autoScale = false;
    priceScale.SetRange(120.0, 80.0);
    priceAxis.SetPaneHeight(kHeight, 0);
    chart.panes.assign(1, &bars);
    CHorzPricePane profitAxis(&chart);
    chart.m_scales[4].SetRange(2000.0, -2000.0);
    profitAxis.AddScale(&chart.m_scales[4]);
    profitAxis.SetClientWidth(kWidth);
    chart.m_horzPricePane = &profitAxis;
    chart.m_chartShown = true;

    AddSpread(Spread({Call(100, 1, 3.0, FutureExpiry())}, strategy_type::NotClassified), RGB(0, 0, 255));
    RecalculateToEnd();
    chart.m_underlyingPrice = 97.0;
    chart.m_probability.shadeStandardDeviation = true;
    chart.m_probabilityLevels = {DBL_MIN, 91.0, 87.0, 83.0, DBL_MIN, 103.0, 107.0, 111.0};
    const uitest::WindowImage image = Paint();
    // The roles are swapped against X() and Y(): a price now gives a row and a P/L gives a column.
    const auto row = [&](double price) { return priceAxis.ValueToY(priceScale, price); };
    const auto column = [&](double value) { return profitAxis.ValueToX(chart.m_scales[4], value); };
    const CMXColorScheme& scheme = GetColorScheme();
    const COLORREF background = chart.GetColors().chartBackground;
    ASSERT_LT(row(110.0), row(95.0)) << "higher prices higher up";

    const int x0 = column(0.0);
    // At 110 the profit of 700 fills to the right of zero. To the left there is no loss, and 110
    // falls between the levels 107 and 111, so the middle band shows. 99 is in no band, so the
    // side without the loss is plain background.
    EXPECT_EQ(image.Pixel(x0 + 3, row(110.0)), scheme.profitFill);
    EXPECT_EQ(image.Pixel(x0 - 3, row(110.0)), scheme.deviationShadeMiddle) << "no loss, the band shows";
    EXPECT_EQ(image.Pixel(x0 - 3, row(99.0)), scheme.lossFill);
    EXPECT_EQ(image.Pixel(x0 + 3, row(99.0)), background);

    // With `down` set, `at` is a column and the rows are walked; otherwise `at` is a row and the
    // columns are walked.
    const auto count = [&](bool down, int at)
    {
        int n = 0;
        for (int i = 0; i < (down ? kHeight : kWidth); ++i)
            n += image.Pixel(down ? at : i, down ? i : at) == scheme.plotScaleText;
        return n;
    };
    EXPECT_GT(count(true, x0), kHeight / 4) << "the zero line runs down the pane";
    EXPECT_GT(count(false, row(97.0)), kWidth / 4) << "the price line runs across";

    // The highest price probed here, 115, makes 1200, so the profit area ends well before the
    // right edge and the bands are uncovered.
    const int right = kWidth - 2;
    EXPECT_EQ(image.Pixel(right, row(81.0)), scheme.deviationShadeOuter);
    EXPECT_EQ(image.Pixel(right, row(85.0)), scheme.deviationShadeMiddle);
    EXPECT_EQ(image.Pixel(right, row(89.0)), scheme.pricePaneBackground);
    EXPECT_EQ(image.Pixel(right, row(105.0)), scheme.pricePaneBackground);
    EXPECT_EQ(image.Pixel(right, row(109.0)), scheme.deviationShadeMiddle);
    EXPECT_EQ(image.Pixel(right, row(115.0)), scheme.deviationShadeOuter);

    // At 110 the call is worth 10 for a cost of 3: a profit of 700 on 100 shares.
    bool curve = false;
    // Searches five by five pixels around the expected point, which allows for rounding on both
    // axes and for the width of the line.
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            curve = curve || image.Pixel(column(700.0) + dx, row(110.0) + dy) == RGB(0, 0, 255);
    EXPECT_TRUE(curve) << "the curve at price 110 and P/L 700";

    // The pane is 400 wide and 200 high, so this size shows that the samples follow the rows and
    // not the columns.
    ASSERT_EQ(pane.GetSamples().size(), 1u);
    EXPECT_EQ(pane.GetSamples().begin()->second.curves.front().values.size(), static_cast<size_t>(kHeight))
        << "one sample per row of the price axis";
    // The bar pane and the P/L axis are locals, while the chart state lives on into TearDown, so
    // its pointers to them are cleared here.
    chart.panes.clear();
    chart.m_horzPricePane = nullptr;
    chart.m_chartShown = false;
}

// The context menu's state of "Add Study" and "Remove Study", and of "Remove All Markers",
// read while it shows: {add enabled, remove enabled, remove markers enabled}.
TEST_F(RiskGraphPaneTest, TheStudyItemsAreGreyedWhileTheChartShows)
{
    // Hidden: the pane is not painted while its chart state is half set up.
    ASSERT_TRUE(pane.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kWidth, kHeight), nullptr, 0));
    pane.m_canAddStudy = [] { return true; };
    // Opens the context menu and returns the state of three items. SendMessage does not return
    // while the menu is up, so the reader is posted beforehand and runs from the menu's own
    // message loop. It closes the menu when done, which lets SendMessage return. The locals
    // captured by reference stay alive that long.
    const auto shown = [&]
    {
        std::vector<bool> enabled;
        const std::function<void()> read = [&]
        {
            HMENU menu = GetOpenMenu();
            if (menu == nullptr)
            {
                // The reader can run before the menu is open; it then posts itself again until
                // there is a menu to read.
                PostToUiThread(read);
                return;
            }
            // Positions 0, 1 and 8 are "Add Study", "Remove Study" and "Remove All Markers", in
            // the order of the returned flags.
            for (int position : {0, 1, 8})
                enabled.push_back((GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) &
                                   (MF_GRAYED | MF_DISABLED)) == 0);
            EndMenu();
        };
        PostToUiThread(read);
        pane.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane.GetSafeHwnd()), MAKELPARAM(20, 20));
        return enabled;
    };
    // With the chart hidden, m_canAddStudy decides which of the two study items is enabled: true
    // gives adding, false gives removing. With the chart shown both are greyed whatever it
    // returns. The markers item stays greyed throughout.
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    chart.m_chartShown = true;
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    pane.m_canAddStudy = [] { return false; };
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    chart.m_chartShown = false;
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
}

// Column c gets the price firstPrice + c and the value c, or NAN if it is listed in `gaps`, and a
// value is drawn at twice its size. Checking y against x * 2 proves that each point pairs a column
// with its own value. Returns the columns that got a point.
std::vector<int> PolylineColumns(int columns, double firstPrice, std::vector<int> gaps = {})
{
    const std::vector<CPoint> points = ColumnPolyline(
        columns, ColumnStep(columns), [firstPrice](int c) { return firstPrice + c; },
        [&gaps](int c) { return std::find(gaps.begin(), gaps.end(), c) != gaps.end() ? NAN : 1.0 * c; },
        [](double value) { return static_cast<int>(value) * 2; });
    std::vector<int> xs;
    for (const CPoint& point : points)
    {
        EXPECT_EQ(point.y, point.x * 2);
        xs.push_back(point.x);
    }
    return xs;
}

TEST(RiskGraphColumnPolyline, EveryStepThColumnFromTheFirstPriceAtOrAboveZero)
{
    // The step goes up by one exactly at 960 and at 1920 columns.
    EXPECT_EQ(ColumnStep(959), 1);
    EXPECT_EQ(ColumnStep(960), 2);
    EXPECT_EQ(ColumnStep(1920), 3);

    const std::vector<int> narrow = PolylineColumns(959, 0.0);
    ASSERT_EQ(narrow.size(), 959u) << "959 pixels: every column";
    EXPECT_EQ(narrow.back(), 958);

    const std::vector<int> wide = PolylineColumns(960, 0.0);
    // Column 0 comes first, then the 480 odd columns from 1 to 959, so the walk goes on from the
    // column after the start and still reaches the last one.
    ASSERT_EQ(wide.size(), 481u) << "960 pixels: 0, 1, 3, 5 ... 959";
    EXPECT_EQ(std::vector<int>(wide.begin(), wide.begin() + 4), (std::vector<int>{0, 1, 3, 5}));
    EXPECT_EQ(wide.back(), 959);

    // Prices below 0 up to column 4: the start is column 4 (a multiple of the step), then 5, 7 ...
    const std::vector<int> fromZero = PolylineColumns(1000, -4.0);
    EXPECT_EQ(std::vector<int>(fromZero.begin(), fromZero.begin() + 3), (std::vector<int>{4, 5, 7}));

    // Values that are no number are left out and the line joins across them.
    const std::vector<int> gaps = PolylineColumns(10, 0.0, {0, 3, 4});
    // Three of the ten columns have no number, so seven points remain. A gap at column 0 just
    // moves the first point to 1.
    EXPECT_EQ(gaps, (std::vector<int>{1, 2, 5, 6, 7, 8, 9}));
    // The highest price is -20 + 9 = -11, so there is no column to start from.
    EXPECT_TRUE(PolylineColumns(10, -20.0).empty()) << "no price at or above 0";
}
} // namespace
} // namespace riskgraphcurves
