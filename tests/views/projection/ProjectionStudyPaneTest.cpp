// The projection panes: the secondary scale as the left axis less the
// offset, rescaling one axis moves the other, the price pane's menu and page
// record, and the two background colours painted into an image.
#include "views/projection/ProjectionStudyPane.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/tools/LineStudyFactory.h"
#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "studies/classic/ProbabilityEnvelope.h"
#include "tests/studies/PaneFakes.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/projection/ProjectionTestSupport.h"
#include "views/projection/ProjectionLineStudy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace projpanetest
{
// A pane whose menu tracking answers nothing (tests read the built menu).
template <class Pane> class QuietPane : public Pane
{
public:
    using Pane::Pane;
    UINT TrackMenu(HMENU, int, int) override { return 0; }
};

// Positions follow the menu as shown, and every entry takes one, whether or not it has a text. The
// tests therefore index this list by menu position.
std::vector<std::string> Texts(HMENU menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
        texts.push_back(::GetMenuText(menu, static_cast<UINT>(i), MF_BYPOSITION));
    return texts;
}

bool Greyed(HMENU menu, UINT item, UINT by)
{
    // `by` says how `item` is read: as a command id or as a zero-based position. In Win32 a
    // missing item answers -1, all bits set, so a false result here also shows that the item
    // exists.
    return (::GetMenuState(menu, item, by) & MF_GRAYED) != 0;
}

bool Checked(HMENU menu, UINT item)
{
    return (::GetMenuState(menu, item, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

template <class Pane> class PaneFixture : public projtest::ProjectionChartFixture
{
protected:
    // A derived SetUp must create `pane` before calling this, as it is used here unchecked. The
    // pane and the time scale are both 400 pixels wide with the same left edge, so an x from
    // `time` also holds in the pane.
    void SetUpPane()
    {
        LoadChart("IBM", projtest::Rising(30));
        chart.RebuildFonts();
        chart.timeScalePane = &time;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 500, 400), nullptr, 0));
        ASSERT_TRUE(pane->Create(nullptr, "Pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 1));
        ASSERT_TRUE(time.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 300, 400, 330), &parent, 2));
        time.UpdateVisibleRange(false);
        // Both axes get the 300 pixels of the pane's window, so the y that ValueToY returns can
        // serve as a mouse or pixel position in it.
        pane->GetPrimaryScale().GetAxis().SetPaneHeight(300, chart.textHeight);
        pane->GetSecondaryScale().GetAxis().SetPaneHeight(300, chart.textHeight);
    }
    // The chart belongs to the base fixture and outlives `time`, so its pointer is cleared before
    // that member is destroyed.
    void TearDown() override { chart.timeScalePane = nullptr; }

    // Declared before its two children, so it is destroyed after them.
    CWnd parent;
    CTimeScalePane time{&chart};
    std::unique_ptr<Pane> pane;
};

class SecondaryScaleTest : public PaneFixture<QuietPane<CProjectionStudyPane>>
{
protected:
    void SetUp() override
    {
        pane = std::make_unique<QuietPane<CProjectionStudyPane>>(&chart, true);
        SetUpPane();
        auto study = std::make_unique<studytest::PaneStudy>("Vol", 90, 130);
        // The study spans 90 to 130 on the left axis. With an offset of 100 the secondary scale
        // must read -10 to 30.
        study->axisSides = kAxisLeft | kAxisSecondaryBadges;
        // The pane takes ownership below, so the plain pointer is taken before the move.
        source = study.get();
        pane->InsertStudy(std::move(study));
        pane->SetSecondaryScale(6002, "Adjusted Volatility");
    }
    studytest::PaneStudy* source = nullptr;
};

class BarsPaneTest : public PaneFixture<QuietPane<CProjectionBarsStudyPane>>
{
protected:
    void SetUp() override
    {
        pane = std::make_unique<QuietPane<CProjectionBarsStudyPane>>(&chart);
        SetUpPane();
        auto root = std::make_unique<studytest::FakeRoot>(std::vector<double>{100, 101, 102});
        // The last value, 102 at index 2, is where the tests below start their projections.
        root->chart = &chart;
        bars = root.get();
        pane->InsertStudy(std::move(root));
        // The line study is built on these bars, so they are in the pane and calculated before it
        // is made.
        bars->Calculate();
        auto line = std::make_unique<CProjectionLineStudy>(&chart, 2, "Projected Underlying", bars);
        line->axisSides = kAxisRight;
        this->line = line.get();
        pane->InsertStudy(std::move(line));
    }
    studytest::FakeRoot* bars = nullptr;
    CProjectionLineStudy* line = nullptr;
};
} // namespace projpanetest

using projpanetest::BarsPaneTest;
using projpanetest::SecondaryScaleTest;

TEST_F(SecondaryScaleTest, ShowsTheLeftRangeAndBadgesLessTheOffset)
{
    // What stays is slot 0, so the badge added next lands at index 1, where the checks look for
    // it.
    source->valueScale.KeepFirstBadge();
    source->valueScale.AddBadge(115.0, 2, RGB(0, 0, 0), RGB(255, 0, 0));
    pane->SetScaleOffset(100.0);
    const ValueScale& secondary = pane->GetSecondaryValueScale();
    EXPECT_DOUBLE_EQ(secondary.min, -10.0);
    EXPECT_DOUBLE_EQ(secondary.max, 30.0);
    ASSERT_EQ(secondary.usedBadges, 2);
    // 115 less the offset of 100. The badge's format code is the one given to SetSecondaryScale in
    // SetUp.
    EXPECT_DOUBLE_EQ(secondary.badges[1].value, 15.0);
    EXPECT_EQ(secondary.badges[1].formatCode, 6002);
    EXPECT_EQ(pane->RightAxisPane().GetTitle(), "Adjusted Volatility");
}

TEST_F(SecondaryScaleTest, RescalingOneAxisMovesTheOther)
{
    pane->SetScaleOffset(100.0);
    // The user drags the right axis to -20..20: the left axis follows at 80..120.
    pane->RightAxisPane().GetAxis().SetValueRange(20, -20);
    // The right axis shows the left one less 100, so going back adds it: -20 becomes 80 and 20
    // becomes 120.
    chart.EmitScaleChanged(&pane->RightAxisPane().GetAxis());
    // GetValueRange answers the low end first, while SetValueRange takes the high end first.
    const auto [low, high] = pane->LeftAxisPane().GetAxis().GetValueRange();
    EXPECT_DOUBLE_EQ(low, 80.0);
    EXPECT_DOUBLE_EQ(high, 120.0);

    // And the left axis to 95..105: the secondary scale reads -5..5, no longer auto-scaled.
    pane->LeftAxisPane().GetAxis().SetValueRange(105, 95);
    chart.EmitScaleChanged(&pane->LeftAxisPane().GetAxis());
    EXPECT_DOUBLE_EQ(pane->GetSecondaryValueScale().min, -5.0);
    EXPECT_DOUBLE_EQ(pane->GetSecondaryValueScale().max, 5.0);
    EXPECT_FALSE(pane->GetSecondaryValueScale().autoScale);
}

TEST_F(SecondaryScaleTest, PaintsHistoryAndProjectionInTheTwoChartColours)
{
    ChartColorTable& colours = chart.GetOwnColors();
    chart.followTheme = false;
    colours.chartBackground = RGB(10, 20, 30);
    colours.chartGradient = RGB(200, 210, 220);
    // Grid and cross hairs are off so that no line can run through a pixel read below.
    chart.grid = 0;
    chart.crossHairs = 0;

    uitest::WindowImage image = uitest::PrintWindowToImage(pane.get());
    EXPECT_EQ(image.Pixel(5, 150), RGB(10, 20, 30)); // no projection: one colour everywhere
    EXPECT_EQ(image.Pixel(390, 150), RGB(10, 20, 30));

    pane->SetProjectionRange(20, 29);
    const int x = time.IndexToX(20);
    // Keeps x - 5 inside the pane and clear of its left edge.
    ASSERT_GT(x, 10);
    image = uitest::PrintWindowToImage(pane.get());
    // Bars before index 20 are history and take the gradient colour; from there on the background
    // colour applies. Reading five pixels to either side leaves the exact edge out of the check.
    EXPECT_EQ(image.Pixel(x - 5, 150), RGB(200, 210, 220));
    EXPECT_EQ(image.Pixel(x + 5, 150), RGB(10, 20, 30));

    // A start left of the visible area: no history part.
    pane->SetProjectionRange(time.GetFirstVisibleIndex() - 5, 29);
    image = uitest::PrintWindowToImage(pane.get());
    EXPECT_EQ(image.Pixel(2, 150), RGB(10, 20, 30));
}

TEST_F(BarsPaneTest, BothAxesAlwaysShowOneRange)
{
    for (bool right : {true, false})
    {
        CVerticalPriceScale& changed =
            right ? pane->RightAxisPane().GetAxis() : pane->LeftAxisPane().GetAxis();
        CVerticalPriceScale& other = right ? pane->LeftAxisPane().GetAxis() : pane->RightAxisPane().GetAxis();
        // The second pass uses 40 to 160 instead of 50 to 150. With the same numbers the axes
        // would already agree from the first pass, and the check would prove nothing.
        changed.SetValueRange(right ? 150 : 160, right ? 50 : 40);
        chart.EmitScaleChanged(&changed);
        EXPECT_EQ(other.GetValueRange(), changed.GetValueRange()) << (right ? "right" : "left");
    }
}

TEST_F(BarsPaneTest, TheMenuOffersRemovePointOnAnInteriorPointAndGreysResetWithoutALine)
{
    HMENU menu = pane->BuildProjectionMenu(10, 10);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(projpanetest::Texts(menu)[0], "Reset Projection Line");
    EXPECT_TRUE(projpanetest::Greyed(menu, ID_RESET_PROJECTION_LINE, MF_BYCOMMAND));
    EXPECT_TRUE(projpanetest::Greyed(menu, 11, MF_BYPOSITION)); // "Remove Lines": no drawing lines
    EXPECT_TRUE(projpanetest::Checked(menu, ID_CHART_CANDLES));
    ::DestroyMenu(menu);

    ASSERT_TRUE(pane->SetProjectionRange(2, 20));
    // The point at bar 10 is the interior one; bars 2 and 20 are the ends of the line.
    line->CurrentLine().points = {{2, 102}, {10, 110}, {20, 102}};
    pane->UpdatePaneScales(true);
    // The line study sits on the right axis, so its value is turned into a y there.
    const CPoint point(time.IndexToX(10), pane->RightAxisPane().GetAxis().ValueToY(line->valueScale, 110));
    menu = pane->BuildProjectionMenu(point.x, point.y);
    const std::vector<std::string> texts = projpanetest::Texts(menu);
    EXPECT_EQ(texts[0], "Remove Point");
    // "Remove Point" and one further entry come first, which moves this item from position 0 to 2.
    EXPECT_EQ(texts[2], "Reset Projection Line");
    EXPECT_FALSE(projpanetest::Greyed(menu, ID_RESET_PROJECTION_LINE, MF_BYCOMMAND));
    ::DestroyMenu(menu);

    // The command carries no position, so the pane must act on the point found when the menu was
    // last built.
    pane->SendMessage(WM_COMMAND, ID_REMOVE_PROJECTION_POINT, 0);
    EXPECT_EQ(line->CurrentLine().points.size(), 2u);

    // Away from the points, with a line of two points: nothing greyed, no "Remove Point".
    menu = pane->BuildProjectionMenu(point.x, point.y);
    // The pixel is the same as before, but with the point at 110 gone the line runs flat at 102,
    // so the click no longer meets a point.
    EXPECT_EQ(projpanetest::Texts(menu)[0], "Reset Projection Line");
    EXPECT_FALSE(projpanetest::Greyed(menu, ID_RESET_PROJECTION_LINE, MF_BYCOMMAND));
    ::DestroyMenu(menu);
}

TEST_F(BarsPaneTest, DraggingTheLineInsertsAPointThatFollowsThePointer)
{
    SetSelectedLineTool(line_tool::kPointer);
    // The bars end at 102, so the range is widened to 0 to 200 to bring the drag's target of 150
    // onto the axis.
    bars->rangeHigh = 200;
    bars->rangeLow = 0;
    ASSERT_TRUE(pane->SetProjectionRange(2, 20));
    const CVerticalPriceScale& axis = pane->RightAxisPane().GetAxis();
    const CPoint on(time.IndexToX(10), axis.ValueToY(line->valueScale, 102));
    // The move without a button comes first: hovering over the flat line at 102 marks bar 10, and
    // the press then starts there.
    uitest::SendMouseMove(pane.get(), on);
    EXPECT_EQ(line->GetHighlightedBar(), 10);
    uitest::SendMouseDown(pane.get(), MK_LBUTTON, on);
    const CPoint to(time.IndexToX(10), axis.ValueToY(line->valueScale, 150));
    uitest::SendMouseMove(pane.get(), to, MK_LBUTTON);
    uitest::SendMouseUp(pane.get(), MK_LBUTTON, to);
    ASSERT_EQ(line->CurrentLine().points.size(), 3u);
    EXPECT_EQ(line->CurrentLine().points[1].bar, 10);
    // The value comes back from a whole pixel. With 300 pixels for about 200 units, one pixel is
    // roughly two thirds of a unit, hence the tolerance of 1.
    EXPECT_NEAR(line->CurrentLine().points[1].value, 150, 1.0);
    // The study's output must have been recalculated during the drag; it equals the stored point
    // exactly, with no second rounding.
    EXPECT_DOUBLE_EQ(line->outputs[0]->value(10), line->CurrentLine().points[1].value);
    EXPECT_EQ(line->CurrentLine().selected, -1); // the drag ended
}

TEST_F(BarsPaneTest, TheEnvelopeDrawsItsFirstBandWideAndAsksForNoFutureBars)
{
    auto* envelope = dynamic_cast<CProbabilityEnvelope*>(pane->AddProbabilityEnvelope());
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->input.source, bars);
    EXPECT_EQ(envelope->GetFutureBarsNeeded(), 0);
    EXPECT_EQ(envelope->levels[0].pen.width, 2);
    // The pen keeps its colour as a signed integer, so RGB is cast to compare like with like.
    EXPECT_EQ(envelope->levels[0].pen.color, static_cast<std::int32_t>(RGB(127, 51, 204)));
    EXPECT_EQ(envelope->showExpirations, 0);
    EXPECT_EQ(envelope->axisSides, kAxisRight);
}

TEST_F(BarsPaneTest, ThePageRecordRestoresHeightAndTheEnvelopesShownFlag)
{
    auto* envelope = dynamic_cast<CProbabilityEnvelope*>(pane->AddProbabilityEnvelope());
    ASSERT_NE(envelope, nullptr);
    studytest::TempFolder folder;
    const struct
    {
        int fixed;
        double share;
        double stored;
    } cases[] = {{0, 25.0, 25.0}, {120, 0.0, -120.0}};
    for (const auto& c : cases)
    {
        // The fixed height is part of the name, so the two passes write pane0.kvp and pane120.kvp
        // and cannot read each other's record.
        const std::string path = (folder.path / ("pane" + std::to_string(c.fixed) + ".kvp")).string();
        pane->fixedHeight = c.fixed;
        pane->share = c.share;
        pane->SendMessage(WM_COMMAND, ID_SHOW_PROBABILITY_ENVELOPE, 0);
        // Read after the command, so the check holds whichever way the command leaves the flag.
        const bool shown = envelope->shown;
        {
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
            pane->Save(store);
            // The record is closed before the same path is opened for reading.
            store.Close();
        }
        // 7 occurs in neither case and the flag is inverted, so the checks can pass only if Load
        // puts the saved values back.
        pane->fixedHeight = 7;
        pane->share = 7;
        envelope->shown = !shown;
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        EXPECT_TRUE(pane->Load(store));
        EXPECT_EQ(envelope->shown, shown);
        EXPECT_EQ(pane->fixedHeight, c.fixed);
        // A pane with a fixed height comes back with a share of 0; otherwise the saved 25 returns.
        EXPECT_DOUBLE_EQ(pane->share, c.fixed > 0 ? 0.0 : c.stored);
    }
}
