// The projected volatility: combined mode anchored at the midpoint of the
// legs' volatilities, separate mode with Tab cycling, the pane's source
// switches, its menu per source, the scale modes and its page record.
#include "views/projection/VolatilityProjection.h"

#include "chart/PriceScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "studies/classic/VolaRange.h"
#include "tests/studies/StudyFakes.h"
#include "tests/views/projection/ProjectionTestSupport.h"
#include "views/projection/ProjectionRecords.h"
#include "views/projection/SpreadLegIV.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace volprojtest
{
// A stand-in for the legs' volatility study: one output per leg ending at the given values.
class LegVolatilities : public studytest::FakeRoot
{
public:
    // The base supplies the first output, so the loop adds fields from the second on. Each given
    // value is written to cell 9 alone, the bar the tests use as the projection's start; legs
    // without a value get no cell there.
    explicit LegVolatilities(std::vector<double> last) : FakeRoot({0.1})
    {
        // The leg study's command id lets the line treat this fake as a source of leg
        // volatilities.
        commandId = kSpreadLegIVCommand;
        for (size_t k = 1; k < kMaxProjectionLegs; ++k)
            AddField(outputs, "Leg " + std::to_string(k + 1), 0);
        for (size_t k = 0; k < last.size(); ++k)
        {
            GrowFields(outputs, 0, 10, kSpareCells, false);
            (*outputs[k])[9] = last[k];
            outputs[k]->SetCount(10);
        }
    }
    // Empty, so a recalculation cannot overwrite the values set in the constructor.
    void Calculate() override {}
};

// Replaces the two places where the pane would wait for a user, the question before lines are
// reset and the popup menu, so the tests run unattended.
class QuietVolatilityPane : public VolatilityProjectionStudyPane
{
public:
    using VolatilityProjectionStudyPane::VolatilityProjectionStudyPane;
    // Counts each question and gives the prepared answer, so a test can check both that it was
    // asked and that a refusal is respected.
    bool AskResetLines() override
    {
        ++questions;
        return answer;
    }
    // Zero stands for a menu closed without a choice.
    UINT TrackMenu(HMENU, int, int) override { return 0; }
    bool answer = true;
    int questions = 0;
};

// Reads the menu by position and shows separators as "-", so an index in the result is the item's
// position in the menu.
std::vector<std::string> Texts(HMENU menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
    {
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        texts.push_back(
            (state & MF_SEPARATOR) != 0 ? "-" : ::GetMenuText(menu, static_cast<UINT>(i), MF_BYPOSITION));
    }
    return texts;
}

bool Checked(HMENU menu, UINT id)
{
    return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

// Holds a pane on a ten-bar chart and counts what the pane asks of its owner: resending the spread
// and showing the leg colours.
class VolatilityPaneTest : public projtest::ProjectionChartFixture
{
protected:
    void SetUp() override
    {
        LoadChart("IBM", projtest::Rising(10));
        bars.chart = &chart;
        bars.Calculate();
        pane = MakePane();
    }

    // The fixture's closed client answers the volatility range's series.
    void TearDown() override { pane.reset(); }

    // Builds a pane in its starting state, with the leg volatilities as source. It is a separate
    // method so that a test can load a saved page into a second, untouched pane.
    std::unique_ptr<QuietVolatilityPane> MakePane()
    {
        auto made = std::make_unique<QuietVolatilityPane>(
            &chart, &spreadSignal, &quoteSignal, LegValuesLookup{}, [this] { ++resends; },
            [this](bool on) { legColoursShown = on; },
            std::vector<COLORREF>(kProjectionLegColours.begin(), kProjectionLegColours.end()));
        auto legs = std::make_unique<SpreadLegIV>(
            &bars, &chart, chart.nextStudyId++, &spreadSignal, SpreadLegIV::LineResetCallback{}, &quoteSignal,
            LegValuesLookup{},
            std::vector<COLORREF>(kProjectionLegColours.begin(), kProjectionLegColours.end()));
        legs->axisSides = kAxisLeft;
        // The line keeps a plain pointer to its source, so the leg study is created first. Moving
        // the unique_ptr into the pane later does not move the study, and the pointer stays valid.
        auto line = std::make_unique<CVolatilityProjectionLineStudy>(&chart, chart.nextStudyId++,
                                                                     "Projected Volatility", legs.get());
        made->InsertStudy(std::move(line));
        made->InsertStudy(std::move(legs));
        made->SetSecondaryScale(6002, "Adjusted Volatility");
        return made;
    }

    // The pane holds one source at a time, either the leg study or the volatility range; null
    // means it has neither.
    CStudy* Source() const
    {
        CStudy* legs = pane->FindStudyByCommand(kSpreadLegIVCommand);
        return legs != nullptr ? legs : pane->FindStudyByCommand(kVolaRangeCommand);
    }

    studytest::FakeRoot bars{{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}};
    ProjectionSpreadSignal spreadSignal;
    ProjectionLegQuoteSignal quoteSignal;
    int resends = 0;
    bool legColoursShown = false;
    std::unique_ptr<QuietVolatilityPane> pane;
};
} // namespace volprojtest

using volprojtest::LegVolatilities;
using volprojtest::VolatilityPaneTest;

TEST(VolatilityProjectionLine, CombinedModeAnchorsAtTheMidpointAndShiftsEveryLeg)
{
    LegVolatilities legs({0.30, 0.20, 0.22});
    CVolatilityProjectionLineStudy line(nullptr, 2, "Projected Volatility", &legs);
    // The midpoint of the highest and lowest leg: (0.30 + 0.20) / 2 = 0.25, while the mean is 0.72
    // / 3 = 0.24.
    EXPECT_DOUBLE_EQ(line.SetProjectionRange(9, 19), 0.25); // not the mean 0.24
    EXPECT_TRUE(line.legIVs);
    EXPECT_EQ(line.activeLines, 3);
    line.CurrentLine().SelectOrInsertPoint(14, 0.25);
    double dragged = 0.35;
    // Dragging the point from 0.25 to 0.35 shifts every leg by 0.10 at bar 14: 0.30 becomes 0.40,
    // 0.20 becomes 0.30 and 0.22 becomes 0.32.
    ASSERT_TRUE(line.CurrentLine().DragSelected(14, dragged));
    line.Calculate();
    EXPECT_NEAR(line.outputs[0]->value(14), 0.40, 1e-12);
    EXPECT_NEAR(line.outputs[1]->value(14), 0.30, 1e-12);
    EXPECT_NEAR(line.outputs[2]->value(14), 0.32, 1e-12);
    // There is no fourth leg, so its output stays empty.
    EXPECT_EQ(line.outputs[3]->count(), 0);
    // Bar 8 lies before the projection's start at bar 9 and has no value.
    EXPECT_EQ(line.outputs[0]->value(8), DBL_MIN);
}

TEST(VolatilityProjectionLine, SeparateModeGivesEachLegItsLineAndTabCyclesThem)
{
    LegVolatilities legs({0.30, 0.20, 0.22});
    CVolatilityProjectionLineStudy line(nullptr, 2, "Projected Volatility", &legs);
    // Must be set before the range, which is where the lines get their points.
    line.editLegsSeparately = true;
    // The returned anchor is still the midpoint, even though no line starts there.
    EXPECT_DOUBLE_EQ(line.SetProjectionRange(9, 19), 0.25);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(line.Line(k).points,
                  (std::vector<ProjectionPoint>{{9, legs.outputs[static_cast<size_t>(k)]->value(9)},
                                                {19, legs.outputs[static_cast<size_t>(k)]->value(9)}}));
    EXPECT_TRUE(line.Line(3).points.empty());
    line.Calculate();
    // Bar 12 lies between the two points of a flat line, so it keeps the leg's 0.22.
    EXPECT_DOUBLE_EQ(line.outputs[2]->value(12), 0.22);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
    {
        line.SelectNextLine();
        order.push_back(line.GetCurrentLineIndex());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(line.GetColor(), kProjectionLegColours[0]);
}

TEST(VolatilityProjectionLine, NoLegValuesLeaveTheLineEmpty)
{
    LegVolatilities legs({});
    CVolatilityProjectionLineStudy line(nullptr, 2, "Projected Volatility", &legs);
    // DBL_MIN tells the caller that there is no anchor, and Calculate then leaves the output
    // empty.
    EXPECT_EQ(line.SetProjectionRange(9, 19), DBL_MIN);
    line.Calculate();
    EXPECT_EQ(line.outputs[0]->count(), 0);
}

TEST_F(VolatilityPaneTest, TheMenuFollowsTheSource)
{
    // The caller owns each menu that is built and destroys it before building the next.
    HMENU menu = pane->BuildVolatilityMenu(0, 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(volprojtest::Checked(menu, ID_VOLATILITY_LEG_IVS));
    EXPECT_TRUE(volprojtest::Checked(menu, ID_SCALE_ADJUSTED_VOLATILITY));
    ::DestroyMenu(menu);

    pane->SetProjectionRange(9, 19); // the line learns its source kind
    menu = pane->BuildVolatilityMenu(0, 0);
    // With leg volatilities as source, position 12 offers the line mode; below, the same position
    // holds "Remove Lines", as the volatility range has no separate legs to edit.
    EXPECT_EQ(volprojtest::Texts(menu)[12], "Edit Legs Separately");
    ::DestroyMenu(menu);

    pane->OnVolatilitySource(4174);
    menu = pane->BuildVolatilityMenu(0, 0);
    const std::vector<std::string> texts = volprojtest::Texts(menu);
    // Stops the test before positions 10 to 12 are read from a menu that is too short.
    ASSERT_GE(texts.size(), 14u);
    EXPECT_EQ(texts[10], "Leg IVs");
    EXPECT_EQ(texts[11], "-");
    EXPECT_EQ(texts[12], "Remove Lines");
    EXPECT_TRUE(volprojtest::Checked(menu, 4174));
    EXPECT_FALSE(volprojtest::Checked(menu, ID_VOLATILITY_LEG_IVS));
    ::DestroyMenu(menu);
}

TEST_F(VolatilityPaneTest, SourcesReplaceEachOtherOnlyToAndFromLegIVs)
{
    pane->OnVolatilitySource(4174);
    auto* range = dynamic_cast<CVolaRange*>(Source());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->histLength, 20);
    EXPECT_EQ(range->smoothing, 0);
    EXPECT_FALSE(legColoursShown);
    // Kept as a number, because the study itself leaves the pane when the source changes below.
    const int id = range->instanceId;
    // The line must be pointed at the new source along with the switch, as it holds a plain
    // pointer.
    EXPECT_EQ(pane->GetVolatilityLine()->input.source, range);

    pane->OnVolatilitySource(4175);
    // Going from one range command to another changes the settings in place, so the study keeps
    // its object and its id.
    EXPECT_EQ(Source(), range); // the same study, with period 45
    EXPECT_EQ(range->histLength, 45);
    EXPECT_EQ(range->instanceId, id);

    pane->OnVolatilitySource(ID_VOLATILITY_LEG_IVS);
    auto* legs = dynamic_cast<SpreadLegIV*>(Source());
    ASSERT_NE(legs, nullptr);
    EXPECT_NE(legs->instanceId, id);
    EXPECT_TRUE(legColoursShown);
    // The new leg study has not seen the current spread, so the pane asks for it to be sent again.
    EXPECT_EQ(resends, 1);
    // The number format given to the pane in MakePane is applied to the new source as well.
    EXPECT_EQ(legs->valueScale.formatCode, 6002);
    EXPECT_EQ(pane->GetVolatilityLine()->input.source, legs);

    pane->OnVolatilitySource(4180);
    range = dynamic_cast<CVolaRange*>(Source());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->kind, 0);
    // The line and one source: the replaced source has been removed.
    EXPECT_EQ(pane->GetStudyCount(), 2);
}

TEST_F(VolatilityPaneTest, VolatilityDifferenceOffsetsTheRightAxisByTheSourcesLastValue)
{
    // A local source with a known last value; the pane does not own it.
    LegVolatilities legs({0.25});
    pane->GetVolatilityLine()->SetSource(&legs);
    pane->OnScaleVolatilityDifference();
    // The source's last value, 0.25, becomes the zero point of the right axis, and the line takes
    // the same offset.
    EXPECT_DOUBLE_EQ(pane->GetScaleOffset(), 0.25);
    EXPECT_DOUBLE_EQ(pane->GetVolatilityLine()->offset, 0.25);
    EXPECT_EQ(pane->RightAxisPane().GetTitle(), "Volatility Difference");
    pane->OnScaleAdjustedVolatility();
    EXPECT_DOUBLE_EQ(pane->GetScaleOffset(), 0.0);
    EXPECT_EQ(pane->RightAxisPane().GetTitle(), "Adjusted Volatility");
    // The pane outlives the local legs, so the line has to point at the pane's own source again
    // before legs is destroyed.
    pane->GetVolatilityLine()->SetSource(Source());
}

TEST_F(VolatilityPaneTest, SwitchingTheLineModeAsksFirstWithLegIVs)
{
    // Gives the line its source kind; the question depends on the source being leg volatilities.
    pane->SetProjectionRange(9, 19);
    pane->answer = false;
    pane->OnEditLegsSeparately();
    // A refused question must leave the mode unchanged.
    EXPECT_FALSE(pane->GetVolatilityLine()->editLegsSeparately);
    pane->answer = true;
    pane->OnEditLegsSeparately();
    EXPECT_TRUE(pane->GetVolatilityLine()->editLegsSeparately);
    // Asked both times, for the refused switch and for the accepted one.
    EXPECT_EQ(pane->questions, 2);
}

TEST_F(VolatilityPaneTest, APageRestoresTheSourceButNotTheModesOrLines)
{
    studytest::TempFolder folder;
    const std::string path = (folder.path / "vol.kvp").string();
    // Command 4177 selects kind 3 with a length of 90, which the loaded pane must show again
    // below.
    pane->OnVolatilitySource(4177);
    pane->OnScaleVolatilityDifference();
    pane->GetVolatilityLine()->editLegsSeparately = true;
    pane->fixedHeight = 120;
    {
        // The inner scope ends the writing store before the same path is opened for reading.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        pane->Save(store);
        store.Close();
    }
    auto loaded = MakePane();
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    EXPECT_TRUE(loaded->Load(store));
    auto* range = dynamic_cast<CVolaRange*>(loaded->FindStudyByCommand(kVolaRangeCommand));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->kind, 3);
    EXPECT_EQ(range->histLength, 90);
    // The saved pane was in the difference mode, but the loaded one shows the scale mode that a
    // new pane starts with.
    EXPECT_EQ(loaded->GetScaleMode(), static_cast<int>(ID_SCALE_ADJUSTED_VOLATILITY));
    EXPECT_FALSE(loaded->GetVolatilityLine()->editLegsSeparately);
    EXPECT_EQ(loaded->fixedHeight, 120);
}

TEST_F(VolatilityPaneTest, ADamagedSourceCommandKeepsLegIVs)
{
    studytest::TempFolder folder;
    const std::string path = (folder.path / "damaged.kvp").string();
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        // Writes a page by hand: the studies' records first, then an inner group with the source
        // command. Every BeginGroup needs its EndGroup before the store is closed.
        store.BeginGroup();
        for (CStudy* study : pane->GetStudies())
            study->Save(store);
        store.BeginGroup();
        // 9999 matches no source command.
        store.WriteInt(VolatilityProjectionStudyPane::kTagVolatilitySource, 9999);
        store.EndGroup();
        store.EndGroup();
        store.Close();
    }
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    // An unknown command does not fail the load; the pane keeps the source it had.
    EXPECT_TRUE(pane->Load(store));
    EXPECT_EQ(pane->GetSourceCommand(), static_cast<int>(ID_VOLATILITY_LEG_IVS));
    EXPECT_NE(dynamic_cast<SpreadLegIV*>(Source()), nullptr);
}
