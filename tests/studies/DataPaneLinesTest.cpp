// The data pane and the drawing tools already on a chart: selecting and
// moving them with the pointer, the Delete key, the drawing-tool menu, pasted
// lines and text pins, the tool cursors and the cross hairs.
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/tools/LineStudyFactory.h"
#include "platform/menus/Menu.h"
#include "studies/framework/BarPane.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/studies/PaneFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using studytest::PaneStudy;

namespace
{
// Carried by the tools AddLine makes. SetUp registers no prototype for it, so a test that draws
// with this tool has to register one first.
constexpr int kToolType = 14903;

// A two-point tool that moves as a whole: a drag from any point of it moves
// both anchors by the bars and value the mouse went.
class MovableLine : public line_test::PlainLine
{
public:
    std::unique_ptr<CLineStudy> Clone() const override
    {
        // `editResult` belongs to this class and CopyFrom does not know it, so it is carried over
        // by hand. Without it a copy would fall back to the default answer of 2.
        auto copy = std::make_unique<MovableLine>();
        copy->typeId = typeId;
        copy->CopyFrom(*this);
        copy->editResult = editResult;
        return copy;
    }
    void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                   const ValueScale& scale, int x, int y) override
    {
        // Remembers the bar and value under the mouse at the press; later moves are measured from
        // there. Grabbed at bar 3 and dropped at bar 5, a line from 2 to 6 ends up from 4 to 8.
        flags = kMoveAll | kDragging;
        dragIndex = timeAxis->XToIndex(x);
        dragValue = valueAxis.YToValue(scale, y);
    }
    int OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                    std::int32_t, double value, int index, UINT, int, int) override
    {
        MoveBy(owner, value, index);
        return 1;
    }
    int OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*, std::int32_t,
                  double value, int index, UINT, int, int) override
    {
        // The release may come at the bar the last drag message already reported. The second
        // MoveBy then adds nothing, so a drag of two bars stays two bars.
        MoveBy(owner, value, index);
        // Clearing the flags ends the drag.
        flags = 0;
        return 1;
    }
    // Stands in for the properties dialog and answers at once. The pane reports a change for 1 and
    // none for 2, as the menu cases below show.
    int EditProperties(CWnd*, ILineStudyOwner*) override { return editResult; }

    int editResult = 2;
};

// The pane with the test's clock and menu choice.
class TestPane : public CBarPane
{
public:
    using CBarPane::CBarPane;
    using CBarPane::LoadLineMenu;
    // Time stands still unless a test moves `now`, so the pane's timing does not depend on how
    // fast the test runs.
    DWORD Now() const override { return now; }
    UINT TrackMenu(HMENU menu, int, int) override
    {
        // The item count is noted while the menu is open, since its handle may be gone by the time
        // a test looks. The count also tells the three-item tool menu from the longer chart menu.
        shownMenus.push_back(::GetMenuItemCount(menu));
        return menuChoice;
    }

    DWORD now = 1000;
    // The command the next menu returns; 0 means it was closed without a choice.
    UINT menuChoice = 0;
    std::vector<int> shownMenus; // item counts of the menus tracked
};

// Wires one bar pane, a time scale and a chart info together by hand, without a chart window.
// Tests put tools straight into the study's current line set, send mouse messages to the pane and
// then look at the list, the selection and the change count.
class DataPaneLinesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        feed.SetHistory("IBM", chart_test::DailyBars(10));
        ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        chart.RebuildFonts();
        auto study = std::make_unique<PaneStudy>("Bars");
        // Taken before the study moves into the pane, which owns it from then on; `bars` only
        // borrows it.
        bars = study.get();
        bars->chart = &chart;
        pane = std::make_unique<TestPane>(&chart, std::move(study));
        chart.panes = {pane.get()};
        chart.timeScalePane = &time;
        // 0x10 is the bit that lets the mouse select and move tools; one test below leaves it out.
        chart.interactionFlags = 0x04 | 0x08 | 0x10 | 0x20;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 500, 400), nullptr, 0));
        ASSERT_TRUE(pane->Create(nullptr, "Bars", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 1));
        ASSERT_TRUE(time.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 300, 400, 330), &parent, 2));
        time.UpdateVisibleRange(false);
        // The axis gets the height of the pane's window, and the range of 0 to 200 set next covers
        // every value the tests use, so the points from At fall inside the pane.
        pane->GetPrimaryScale().GetAxis().SetPaneHeight(300, chart.textHeight);
        bars->valueScale.SetRange(200, 0);
        // AddLine adds to the current set, so one must exist before any tool is placed.
        bars->lineStudies.AddSet("IBM");
        SetSelectedLineTool(line_tool::kPointer);
        // Tools from AddLine bypass these prototypes; only the tools the pane creates itself need
        // one.
        line_test::RegisterPlainLine(GetLineStudyPrototypes(), line_tool::kExtendedLine,
                                     LineSegment::kExtended);
        line_test::RegisterPlainLine(GetLineStudyPrototypes(), line_tool::kText, LineSegment::kText);
        // Counts the chart's change notices. Tests compare it with an earlier reading or with a
        // fresh start of 0.
        chart.changed.connect([this] { ++changes; });
    }
    void TearDown() override
    {
        // The selected tool, the note editor and the broadcaster live outside the fixture. The
        // last two may hold lambdas that capture this test or its locals, so they must not outlast
        // it.
        SetSelectedLineTool(line_tool::kPointer);
        SetTextNoteEditor(nullptr);
        SetCursorTimeBroadcaster(nullptr);
        // `time` is destroyed before the pane and the chart, which would otherwise keep a pointer
        // to a time scale that is gone.
        chart.timeScalePane = nullptr;
    }

    // A flat trend segment from bar `from` to bar `to` at `value`.
    MovableLine* AddLine(int from, int to, double value)
    {
        auto tool = std::make_unique<MovableLine>();
        tool->typeId = kToolType;
        tool->AddSegments(1);
        LineSegment& segment = tool->Segment(0);
        segment.kind = LineSegment::kTrend;
        segment.flags = LineSegment::kVisible | LineSegment::kHandles;
        // An anchor holds both the bar's time and its index, and the two must name the same bar.
        segment.first = {time.IndexToTime(from), value, from};
        segment.second = {time.IndexToTime(to), value, to};
        // The list owns the tool. The returned pointer is dead once the tool is removed or the
        // list is cleared.
        MovableLine* raw = tool.get();
        bars->lineStudies.GetCurrent()->tools.push_back(std::move(tool));
        return raw;
    }
    std::vector<std::unique_ptr<CLineStudy>>& Tools() { return bars->lineStudies.GetCurrent()->tools; }
    int Y(double value) const { return pane->GetPrimaryScale().GetAxis().ValueToY(bars->valueScale, value); }
    CPoint At(int bar, double value) const { return CPoint(time.IndexToX(bar), Y(value)); }
    void Click(CPoint point, UINT keys = 0)
    {
        // Clicks lie 1000 apart on the pane's clock, while the press and release of one click
        // share the same moment.
        pane->now += 1000;
        uitest::SendMouseDown(pane.get(), MK_LBUTTON, point, keys);
        uitest::SendMouseUp(pane.get(), MK_LBUTTON, point, keys);
    }
    // Sends only the release, which is what the pane acts on for the right button.
    void RightClick(CPoint point) { uitest::SendMouseUp(pane.get(), MK_RBUTTON, point); }

    // Members go in reverse order: the time scale, the pane, its parent window, the chart and last
    // the feed.
    chart_test::InstalledFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CWnd parent;
    PaneStudy* bars = nullptr;
    std::unique_ptr<TestPane> pane;
    CTimeScalePane time{&chart};
    int changes = 0;
};

TEST_F(DataPaneLinesTest, AClickSelectsAToolAndAClickElsewhereClearsTheMarker)
{
    MovableLine* line = AddLine(2, 6, 100);
    ASSERT_LT(Y(150), Y(100)); // higher values lie higher up

    // Bar 4 at 100 lies on the line between its anchors, away from both ends.
    Click(At(4, 100));
    EXPECT_EQ(bars->selectedLine, line);
    // An index into the tool list, with -1 for no selection.
    EXPECT_EQ(pane->GetSelectedLineStudy(), 0);
    EXPECT_TRUE(line->Segment(0).HasFlags(LineSegment::kSelected));
    // The first click only selects; picking the tool up takes another press on it.
    EXPECT_FALSE(pane->IsPlacingLine());

    Click(At(4, 150));
    EXPECT_EQ(bars->selectedLine, nullptr);
    EXPECT_EQ(pane->GetSelectedLineStudy(), -1);
    EXPECT_FALSE(line->Segment(0).HasFlags(LineSegment::kSelected));
}

TEST_F(DataPaneLinesTest, ClickingTheSelectedToolPicksItUpAndTheDragMovesIt)
{
    AddLine(2, 6, 100);
    Click(At(4, 100));
    // Press and release are sent apart here, so the clock is moved by hand as Click would do.
    pane->now += 1000;
    uitest::SendMouseDown(pane.get(), MK_LBUTTON, At(3, 100)); // away from the first: no double click
    ASSERT_TRUE(pane->IsPlacingLine());
    EXPECT_TRUE(Tools().empty()); // out of the list while it moves
    // Two bars to the right of the press at bar 3, so the anchors go from 2 and 6 to 4 and 8, and
    // their times follow.
    uitest::SendMouseMove(pane.get(), At(5, 100), MK_LBUTTON);
    uitest::SendMouseUp(pane.get(), MK_LBUTTON, At(5, 100)); // soon after the press: a drag still ends
    EXPECT_FALSE(pane->IsPlacingLine());
    ASSERT_EQ(Tools().size(), 1u);
    const LineSegment& moved = Tools()[0]->Segment(0);
    EXPECT_EQ(moved.first.index, 4);
    EXPECT_EQ(moved.second.index, 8);
    EXPECT_EQ(moved.first.time, time.IndexToTime(4));
    EXPECT_EQ(GetSelectedLineTool(), line_tool::kPointer);
}

TEST_F(DataPaneLinesTest, AToolIsNeitherSelectedNorMovedWithoutToolInput)
{
    // The fixture's flags without 0x10. The first click would otherwise select the tool and the
    // second pick it up.
    chart.interactionFlags = 0x04 | 0x08 | 0x20;
    AddLine(2, 6, 100);
    Click(At(4, 100));
    Click(At(4, 100));
    EXPECT_EQ(bars->selectedLine, nullptr);
    EXPECT_FALSE(pane->IsPlacingLine());
    EXPECT_EQ(Tools().size(), 1u);
}

// A right click abandons a move, but the tool that was picked up stays on the chart.
TEST_F(DataPaneLinesTest, ARightClickDuringAMoveKeepsTheTool)
{
    AddLine(2, 6, 100);
    Click(At(4, 100));
    pane->now += 1000;
    uitest::SendMouseDown(pane.get(), MK_LBUTTON, At(3, 100));
    uitest::SendMouseMove(pane.get(), At(5, 100), MK_LBUTTON);
    ASSERT_TRUE(pane->IsPlacingLine());

    RightClick(At(5, 100));
    EXPECT_FALSE(pane->IsPlacingLine());
    // The tool has gone back from the pending slot to the list, so ending the move does not lose
    // it.
    EXPECT_EQ(bars->pendingLine, nullptr);
    ASSERT_EQ(Tools().size(), 1u);
    // It stays where the drag had brought it, two bars on from 2, and does not return to its old
    // place.
    EXPECT_EQ(Tools()[0]->Segment(0).first.index, 4);
    EXPECT_TRUE(pane->shownMenus.empty()); // the click only ended the move
}

TEST_F(DataPaneLinesTest, DeleteRemovesOnlyTheSelectedHoveredTool)
{
    struct Case
    {
        const char* name;
        bool select;
        bool selectNext;
        int pick; // the tool clicked
        bool deleted;
        int selectedAfter; // index in the list, -1 none
    };
    // The tools lie at 40, 100 and 160. Deleting index 1 leaves 40 and 160, so 160 moves up to
    // index 1 and is selected. Deleting index 2 leaves nothing behind it, so the selection falls
    // back to the new last one, index 1.
    const Case cases[] = {
        {"hovered but not selected", false, false, 1, false, -1},
        {"selected, nothing after", true, false, 1, true, -1},
        {"selected, the next takes its place", true, true, 1, true, 1},
        {"selected last, the new last is selected", true, true, 2, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tools().clear();
        // Clearing the list has freed the tools, so a selection left from the last case would
        // point at freed memory.
        bars->selectedLine = nullptr;
        const double values[] = {40, 100, 160};
        for (double value : values)
            AddLine(2, 6, value);
        const CPoint point = At(4, values[c.pick]);
        Click(At(8, 190)); // so that the click below is no double click with the last case's
        // The hit test alone makes the tool the hovered one without selecting it, which is the
        // case where Delete must do nothing.
        if (c.select)
            Click(point);
        else
            ASSERT_TRUE(pane->HitTestLines(point.x, point.y));
        // Read after the clicks, so that only the deletion counts.
        const int before = changes;

        EXPECT_EQ(pane->DeleteSelectedLine(c.selectNext), c.deleted);
        EXPECT_EQ(Tools().size(), c.deleted ? 2u : 3u);
        EXPECT_EQ(changes, before + (c.deleted ? 1 : 0));
        CLineStudy* expected =
            c.selectedAfter >= 0 ? Tools()[static_cast<size_t>(c.selectedAfter)].get() : nullptr;
        EXPECT_EQ(bars->selectedLine, expected);
        // A second Delete goes on with the next selected tool, or finds none.
        EXPECT_EQ(pane->DeleteSelectedLine(false), expected != nullptr);
    }
}

TEST_F(DataPaneLinesTest, TheToolMenuOpensOnAToolAndItsCommandsAct)
{
    // The menu belongs to the caller, which has to destroy it after the checks.
    HMENU menu = pane->LoadLineMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(::GetMenuItemCount(menu), 3);
    EXPECT_EQ(::GetMenuText(menu, ID_LINE_PROPERTIES, MF_BYCOMMAND), "Line Study Properties...");
    EXPECT_EQ(::GetMenuText(menu, ID_LINE_REMOVE, MF_BYCOMMAND), "Remove Line Study");
    EXPECT_EQ(::GetMenuText(menu, ID_LINE_COPY, MF_BYCOMMAND), "Copy Line Study");
    ::DestroyMenu(menu);

    struct Case
    {
        UINT command;
        int editResult;
        size_t toolsAfter;
        bool placing;
        int changes;
    };
    // Properties count as a change only when the dialog answers 1. Removing is a change at once.
    // Copying leaves the original in the list and carries the copy as the pending tool, so nothing
    // has changed until it is placed.
    const Case cases[] = {
        {ID_LINE_PROPERTIES, 1, 1, false, 1},
        {ID_LINE_PROPERTIES, 2, 1, false, 0},
        {ID_LINE_REMOVE, 2, 0, false, 1},
        {ID_LINE_COPY, 2, 1, true, 0},
        {0, 2, 1, false, 0}, // the menu closed without a choice
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        Tools().clear();
        // The copy case leaves a tool pending. Kept, it would make the next right click end the
        // placing instead of opening the menu.
        bars->pendingLine.reset();
        bars->selectedLine = nullptr;
        AddLine(2, 6, 100)->editResult = c.editResult;
        pane->shownMenus.clear();
        pane->menuChoice = c.command;
        const int before = changes;

        RightClick(At(4, 100));
        // Exactly one menu, with the tool menu's three items.
        EXPECT_EQ(pane->shownMenus, std::vector<int>{3});
        EXPECT_EQ(Tools().size(), c.toolsAfter);
        EXPECT_EQ(pane->IsPlacingLine(), c.placing);
        EXPECT_EQ(changes, before + c.changes);
        if (c.toolsAfter == 1) // highlighted only while the menu was open
        {
            EXPECT_FALSE(Tools()[0]->Segment(0).HasFlags(LineSegment::kSelected));
        }
    }
}

TEST_F(DataPaneLinesTest, ACopiedToolFollowsTheMouseUntilAClickPlacesIt)
{
    AddLine(2, 6, 100);
    pane->menuChoice = ID_LINE_COPY;
    RightClick(At(4, 100));
    ASSERT_TRUE(pane->IsPlacingLine());
    // The copy was taken at bar 4 and goes to bar 7, three bars on, so 2 and 6 become 5 and 9. The
    // click at the same point moves it no further.
    uitest::SendMouseMove(pane.get(), At(7, 150));
    Click(At(7, 150));
    EXPECT_FALSE(pane->IsPlacingLine());
    ASSERT_EQ(Tools().size(), 2u);
    EXPECT_EQ(Tools()[0]->Segment(0).first.index, 2); // the original stays
    EXPECT_EQ(Tools()[1]->Segment(0).first.index, 5);
    EXPECT_EQ(Tools()[1]->Segment(0).second.index, 9);
}

TEST_F(DataPaneLinesTest, ARightClickOffAToolOpensThePaneMenuNotTheToolMenu)
{
    AddLine(2, 6, 100);
    RightClick(At(4, 160));
    // The bar pane's chart menu is the resource's "Chart" pop-up.
    ASSERT_EQ(pane->shownMenus.size(), 1u);
    // The tool menu has three items, so more than 20 can only be the chart's menu.
    EXPECT_GT(pane->shownMenus[0], 20);
}

TEST_F(DataPaneLinesTest, PastedLinesSpanTheBarsAndGoBySource)
{
    // A tool the user is drawing is not disturbed by a paste.
    SetSelectedLineTool(kToolType);
    line_test::RegisterPlainLine(GetLineStudyPrototypes(), kToolType, LineSegment::kTrend);
    // One click starts the tool and leaves it pending, outside the list.
    Click(At(1, 50));
    ASSERT_TRUE(pane->IsPlacingLine());
    CLineStudy* drawing = bars->pendingLine.get();

    ASSERT_TRUE(pane->AddPastedLine("gammasqz", RGB(1, 2, 3), 3, 120.5, 0, 9));
    ASSERT_TRUE(pane->AddPastedLine("other", RGB(4, 5, 6), 1, 90, 0, 9));
    EXPECT_EQ(bars->pendingLine.get(), drawing);
    // One notice for each paste and none for the tool being drawn. The list below holds just the
    // two pasted lines for the same reason.
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(Tools().size(), 2u);
    const CLineStudy& pasted = *Tools()[0];
    EXPECT_EQ(pasted.name, "gammasqz");
    EXPECT_EQ(pasted.flags, 0);
    const LineSegment& segment = pasted.Segment(0);
    // A flat line: both anchors carry 120.5, at the first and last bar asked for.
    EXPECT_EQ(segment.first, (LinePoint{time.IndexToTime(0), 120.5, 0}));
    EXPECT_EQ(segment.second, (LinePoint{time.IndexToTime(9), 120.5, 9}));
    EXPECT_EQ(segment.style.width, 3);
    EXPECT_EQ(segment.style.positiveColor, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(segment.style.negativeColor, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_FALSE(segment.HasFlags(LineSegment::kSelected));

    // Removal by source reaches every symbol's tools of that source only.
    bars->lineStudies.AddSet("MSFT");
    // A third line, so that two of this source exist when they are removed.
    ASSERT_TRUE(pane->AddPastedLine("gammasqz", RGB(1, 2, 3), 1, 100, 0, 9));
    pane->RemoveLinesOfSource("gammasqz");
    // Both "gammasqz" lines are gone and "other" alone is left. `pasted` and `segment` refer to a
    // removed tool from here on and must not be used.
    EXPECT_EQ(bars->lineStudies.Count(), (std::pair<int, int>{0, 1}));
    EXPECT_EQ(bars->lineStudies.sets[0]->tools[0]->name, "other");

    // Bars outside the data add nothing.
    EXPECT_FALSE(pane->AddPastedLine("gammasqz", RGB(1, 2, 3), 1, 100, 0, 100000));
}

TEST_F(DataPaneLinesTest, ATextPinStaysOnlyWhenItsDialogIsConfirmed)
{
    struct Case
    {
        bool confirm;
        size_t tools;
    };
    const Case cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.confirm);
        Tools().clear();
        std::string shown;
        // Takes the place of the note dialog: it notes the text offered, changes it and answers as
        // the case says. It captures this round's locals, so each case installs its own.
        SetTextNoteEditor(
            [&](CWnd*, LineText& text)
            {
                shown = text.lines.empty() ? "" : text.lines[0];
                text.lines = {"edited"};
                return c.confirm;
            });
        EXPECT_EQ(pane->AddTextPin(time.IndexToTime(5), 105.0, "Date 1 - Price 105"), c.confirm);
        EXPECT_EQ(shown, "Date 1 - Price 105");
        // A cancelled dialog leaves no tool, even though the editor had already changed the text.
        ASSERT_EQ(Tools().size(), c.tools);
        if (c.tools == 0)
            continue;
        const LineSegment& note = Tools()[0]->Segment(0);
        EXPECT_EQ(note.kind, LineSegment::kText);
        ASSERT_NE(note.text, nullptr);
        EXPECT_EQ(note.text->lines, std::vector<std::string>{"edited"});
        // The call gives only a time, and the pane finds bar 5 from it.
        EXPECT_EQ(note.first, (LinePoint{time.IndexToTime(5), 105.0, 5}));
    }
}

TEST_F(DataPaneLinesTest, TheCursorShowsTheSelectedTool)
{
    struct Case
    {
        int tool;
        UINT cursor;
    };
    // The pointer comes twice to show that the arrow returns after a tool was selected.
    const Case cases[] = {
        {line_tool::kPointer, IDC_ARROW}, {kToolType, IDC_CROSS}, {line_tool::kPointer, IDC_ARROW}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tool);
        // The cursor is cleared after the tool is chosen, so the one found below must have been
        // set by the message.
        SetSelectedLineTool(c.tool);
        ::SetCursor(nullptr);
        // A nonzero result means the pane chose the cursor itself and default handling must not
        // replace it.
        EXPECT_TRUE(pane->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(pane->GetSafeHwnd()),
                                      MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        // System cursors are shared, so loading one again gives the same handle and the two can be
        // compared.
        EXPECT_EQ(::GetCursor(), LoadCursor(nullptr, c.cursor));
    }
    // A right click drops the tool, and the arrow comes back.
    SetSelectedLineTool(kToolType);
    // No cursor message follows this click, so the pane has to bring the arrow back itself.
    RightClick(At(4, 160));
    EXPECT_EQ(GetSelectedLineTool(), line_tool::kPointer);
    EXPECT_EQ(::GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(DataPaneLinesTest, TheCrossHairsFollowTheMouseUnlessFrozen)
{
    // The broadcast comes back to this chart, as the main frame sends it to every chart.
    SetCursorTimeBroadcaster([this](std::int32_t t) { time.SetMarkerTime(t); });
    struct Step
    {
        const char* name;
        int bar;
        bool altDoubleClick;
        bool frozenAfter;
        int markedAfter;
    };
    // The steps build on each other and must keep their order. The mark set at bar 3 survives the
    // freeze at 4 and the move to 7, jumps to 6 when unfrozen and then follows to 8.
    const Step steps[] = {
        {"moving marks the bar", 3, false, false, 3},
        {"Alt double click freezes where the mark is", 4, true, true, 3},
        {"frozen: moves leave the mark", 7, false, true, 3},
        {"Alt double click unfreezes at the point", 6, true, false, 6},
        {"moving again follows", 8, false, false, 8},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        // No tool lies at this point; a double click on one would open its properties instead.
        if (s.altDoubleClick)
            uitest::SendDoubleClick(pane.get(), MK_LBUTTON, At(s.bar, 160), uitest::kAltKey);
        else
            uitest::SendMouseMove(pane.get(), At(s.bar, 160));
        EXPECT_EQ(chart.crosshairFrozen, s.frozenAfter);
        EXPECT_EQ(time.GetMarkedIndex(), s.markedAfter);
    }

    // Leaving the pane: the mark stays while frozen, and goes with the
    // clearing option otherwise.
    chart.clearCursorOnLeave = true;
    // Frozen by hand with the mark still at bar 8 from the last step, so leaving must keep 8
    // despite the clearing option.
    chart.crosshairFrozen = true;
    uitest::SendMouseLeave(pane.get());
    uitest::Pump(20); // the leave notice is posted
    EXPECT_EQ(time.GetMarkedIndex(), 8);
    chart.crosshairFrozen = false;
    // Puts the mark at a new bar first, so that its removal on leaving can be seen; -1 means no
    // bar is marked.
    uitest::SendMouseMove(pane.get(), At(7, 160));
    ASSERT_EQ(time.GetMarkedIndex(), 7);
    uitest::SendMouseLeave(pane.get());
    uitest::Pump(20);
    EXPECT_EQ(time.GetMarkedIndex(), -1);
}

TEST_F(DataPaneLinesTest, ADoubleClickOnAToolOpensItsPropertiesInsteadOfFreezing)
{
    AddLine(2, 6, 100)->editResult = 1;
    // The same Alt double click that freezes the cross hairs on an empty spot. Here the tool under
    // the mouse takes it, and the answer of 1 makes one change.
    uitest::SendDoubleClick(pane.get(), MK_LBUTTON, At(4, 100), uitest::kAltKey);
    EXPECT_FALSE(chart.crosshairFrozen);
    EXPECT_EQ(changes, 1);
    // The tool is not left selected once its properties have closed.
    EXPECT_EQ(bars->selectedLine, nullptr);
}
} // namespace
