// Study panes over the data-pane base: the tab strip, removing studies,
// the dependents question, the stored layout record, the legend, the
// scales, the context menus and the mouse states, driven through messages
// sent to a real (hidden) window.
#include "studies/framework/StudyPane.h"
#include "chart/PriceScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/Menu.h"
#include "tests/studies/PaneFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using studytest::kPaneStudyCommand;
using studytest::PaneStudy;
using studytest::TempFolder;

namespace
{
// Gives a test its own chart, hidden parent window and tabbed study pane, and records the messages
// the pane sends through the chart. Nothing here acts on those messages, so a request to split or
// remove the pane is just noted.
class StudyPaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        chart.RebuildFonts();
        chart.studyPaneSignal.connect([this](CChartInfo::STUDY_PANE_MSG msg, CStudyPane*)
                                      { messages.push_back(msg); });
        // The parent lacks WS_VISIBLE, so neither window appears on screen. A failed ASSERT in
        // SetUp keeps the test body from running with a missing window.
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 500, 400), nullptr, 0));
        ASSERT_TRUE(
            pane.Create(nullptr, "StudyPane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 1));
    }

    // The pane takes ownership; the returned raw pointer is for inspection and is valid as long as
    // the study lives.
    PaneStudy* Add(const std::string& title, double low = 0, double high = 10)
    {
        auto study = std::make_unique<PaneStudy>(title, low, high);
        PaneStudy* raw = study.get();
        pane.InsertStudy(std::move(study));
        return raw;
    }

    // The unchecked cast holds because the tests put nothing but PaneStudy objects into this pane.
    PaneStudy* At(int index) const { return static_cast<PaneStudy*>(pane.GetStudy(index)); }

    // The pane is given this chart's address, so the chart is declared first and destroyed after
    // it; the parent window likewise outlives its child.
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CWnd parent;
    CStudyPane pane{&chart};
    std::vector<CChartInfo::STUDY_PANE_MSG> messages;
};

std::vector<std::string> MenuTexts(HMENU menu)
{
    std::vector<std::string> texts;
    // A separator has no text and adds an empty string, which keeps list positions equal to menu
    // positions.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
        texts.push_back(::GetMenuText(menu, static_cast<UINT>(i), MF_BYPOSITION));
    return texts;
}

bool Greyed(HMENU menu, UINT item, UINT by)
{
    // GetMenuState returns -1 for an item that does not exist, which has the grey bit set too, so
    // callers must name an existing item.
    return (::GetMenuState(menu, item, by) & MF_GRAYED) != 0;
}

TEST_F(StudyPaneTest, TheTabStripShowsOnlyForTwoOrMoreStudiesWhileTabbed)
{
    Add("RSI(14)");
    EXPECT_EQ(pane.GetStripHeight(), 0);
    Add("MACD(12,26,9)");
    EXPECT_EQ(pane.GetTabStrip().GetItemCount(), 2);
    EXPECT_EQ(pane.GetSelectedTab(), 1); // a new study's tab is selected
    EXPECT_GT(pane.GetStripHeight(), 0);

    pane.OnPaneCommand(ID_DISPLAY_TABBED);
    EXPECT_FALSE(pane.IsTabbed());
    EXPECT_EQ(pane.GetStripHeight(), 0);
    // The list has not been cleared since SetUp, so this also shows that adding the two studies
    // sent no message.
    EXPECT_EQ(messages, std::vector{CChartInfo::STUDY_PANE_CHANGED});
    // Untabbed, both scales sit on the right axis again.
    EXPECT_EQ(pane.GetPrimaryScale().GetAxis().scales.size(), 2u);
}

TEST_F(StudyPaneTest, TabbedDisplayScalesOnlyTheSelectedStudy)
{
    PaneStudy* a = Add("A");
    PaneStudy* b = Add("B");
    pane.SelectTab(0);
    pane.SelectTabScales(0);
    // Zeroed after the tab selection, so the counts below come from UpdatePaneScales alone.
    a->rangeQueries = b->rangeQueries = 0;
    pane.UpdatePaneScales(true);
    EXPECT_EQ(a->rangeQueries, 1);
    EXPECT_EQ(b->rangeQueries, 0);
    ASSERT_EQ(pane.GetPrimaryScale().GetAxis().scales.size(), 1u);
    EXPECT_EQ(pane.GetPrimaryScale().GetAxis().scales[0], &a->valueScale);

    // Every study still fills the Data Window.
    pane.AddDataWindowRows();
    EXPECT_EQ(a->dataWindowFills, 1);
    EXPECT_EQ(b->dataWindowFills, 1);
}

TEST_F(StudyPaneTest, RemovingATabKeepsTheSameStudySelected)
{
    struct Case
    {
        int selected;
        int removed;
        std::string expected;
    };
    // Removing a tab shifts the later ones down: with C selected at 2, removing 0 leaves C at
    // index 1. Titles are compared for that reason, not indices.
    const Case cases[] = {
        {2, 0, "C"}, // a tab before the selected one
        {1, 2, "B"}, // a tab after it
        {2, 2, "B"}, // the selected last tab: the new last one
        {0, 0, "B"}, // the selected first tab: the next one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("selected " + std::to_string(c.selected) + " removed " + std::to_string(c.removed));
        pane.RemoveStudies(true);
        Add("A");
        Add("B");
        Add("C");
        pane.SelectTab(c.selected);
        messages.clear();
        ASSERT_TRUE(pane.RemoveStudy(c.removed, true));
        EXPECT_EQ(At(pane.GetSelectedTab())->title, c.expected);
        EXPECT_EQ(pane.GetTabStrip().GetItemCount(), 2);
        EXPECT_EQ(messages, std::vector{CChartInfo::STUDY_PANE_CHANGED});
    }
}

TEST_F(StudyPaneTest, RemovingTheLastStudyAsksTheChartToRemoveThePane)
{
    Add("A");
    ASSERT_TRUE(pane.RemoveStudy(0, true));
    EXPECT_EQ(pane.GetStudyCount(), 0);
    // An empty pane asks to be removed in place of reporting a change; the pane object itself
    // stays, as the fixture owns it.
    EXPECT_EQ(messages, std::vector{CChartInfo::STUDY_PANE_REMOVE});
}

TEST_F(StudyPaneTest, AStudyThatFeedsOthersIsRemovedOnlyWhenTheUserAgrees)
{
    Add("A")->feedsOthers = true;
    Add("B");
    std::vector<std::string> questions;
    int answer = IDNO;
    // Stands in for the message box, so no dialog waits for a click. It reads the answer by
    // reference, which lets the test switch from No to Yes without a new hook.
    const MessageBoxHook previous = SetMessageBoxHook(
        [&](CWnd*, const std::string& text, const std::string&, UINT)
        {
            questions.push_back(text);
            return answer;
        });

    EXPECT_FALSE(pane.RemoveStudy(0, true));
    EXPECT_EQ(pane.GetStudyCount(), 2);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], CDataPane::kDependentsQuestion);

    // The remove sub-menu goes the same way.
    answer = IDYES;
    pane.OnPaneCommand(ID_REMOVE_STUDY_FIRST + 0);
    EXPECT_EQ(pane.GetStudyCount(), 1);
    EXPECT_EQ(At(0)->title, "B");
    // A study without dependents goes without a question.
    EXPECT_TRUE(pane.RemoveStudy(0, true));
    EXPECT_EQ(questions.size(), 2u);
    SetMessageBoxHook(previous);
}

TEST_F(StudyPaneTest, TakingAStudyOutHandsItBackAndLeavesItsScaleUnregistered)
{
    Add("A");
    PaneStudy* b = Add("B");
    pane.OnPaneCommand(ID_DISPLAY_TABBED); // untabbed: both scales registered
    std::unique_ptr<CStudy> taken;
    // Ownership moves to the third argument, which keeps B alive so that its scale's address can
    // still be compared below.
    ASSERT_TRUE(pane.RemoveStudy(1, false, &taken));
    EXPECT_EQ(taken.get(), b);
    for (const ValueScale* scale : pane.GetPrimaryScale().GetAxis().scales)
        EXPECT_NE(scale, &b->valueScale);
}

TEST_F(StudyPaneTest, TheLayoutRecordRoundTripsAndOutOfRangeValuesAreMended)
{
    TempFolder folder;
    const std::string path = folder.File("pane.kvs");
    {
        // The inner block closes the file and destroys the saving pane before anything is read, so
        // what comes back has to come from the record.
        CStudyPane saved(&chart);
        saved.InsertStudy(std::make_unique<PaneStudy>("A"));
        saved.InsertStudy(std::make_unique<PaneStudy>("B"));
        saved.fixedHeight = 120;
        saved.SetScaleShared(false);
        saved.SelectTab(1);
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        saved.Save(store);
        store.Close();
    }
    // Load asks this for a study by its stored command. Null for other commands means that a count
    // of 2 also proves the right command was stored.
    pane.studyMaker = [](int command) -> std::unique_ptr<CStudy>
    {
        if (command != kPaneStudyCommand)
            return nullptr;
        return std::make_unique<PaneStudy>("restored");
    };
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    store.formatVersion = 105;
    ASSERT_TRUE(pane.Load(store));
    EXPECT_EQ(pane.GetStudyCount(), 2);
    EXPECT_EQ(pane.fixedHeight, 120); // stored as -120
    EXPECT_EQ(pane.share, 0);
    EXPECT_FALSE(pane.IsScaleShared());
    EXPECT_TRUE(pane.IsTabbed());
    EXPECT_EQ(pane.GetSelectedTab(), 1);
    EXPECT_EQ(pane.GetTabStrip().GetItemCount(), 2);
}

TEST_F(StudyPaneTest, ASelectedTabBeyondTheStudiesSelectsTheFirst)
{
    TempFolder folder;
    const std::string path = folder.File("pane.kvs");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        // Written by hand, because a pane of two studies has no tab 7 to save. The studies come
        // first in the outer group, then the pane's own fields in a nested one.
        store.BeginGroup();
        CStudyPane source(&chart);
        source.InsertStudy(std::make_unique<PaneStudy>("A"));
        source.InsertStudy(std::make_unique<PaneStudy>("B"));
        SaveStudies(store, source.GetStudies());
        store.BeginGroup();
        // One field serves both kinds of height: a positive number is a share, as 30 here, and a
        // negative one a fixed height, as -120 for 120 in the test above.
        store.WriteDouble(CStudyPane::kTagHeight, 30.0);
        store.WriteInt(CStudyPane::kTagSelectedTab, 7);
        store.EndGroup();
        store.EndGroup();
        store.Close();
    }
    pane.studyMaker = [](int) { return std::make_unique<PaneStudy>("restored"); };
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    store.formatVersion = 105;
    ASSERT_TRUE(pane.Load(store));
    EXPECT_EQ(pane.GetSelectedTab(), 0);
    EXPECT_EQ(pane.share, 30.0);
    EXPECT_EQ(pane.fixedHeight, 0);
}

TEST_F(StudyPaneTest, APaneThatReadsNoStudyReportsFailure)
{
    TempFolder folder;
    const std::string path = folder.File("empty.kvs");
    {
        CStudyPane empty(&chart);
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        empty.Save(store);
        store.Close();
    }
    // The maker would succeed, so the failure comes from a file that holds no studies.
    pane.studyMaker = [](int) { return std::make_unique<PaneStudy>("restored"); };
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    EXPECT_FALSE(pane.Load(store));
}

TEST_F(StudyPaneTest, LegendHitTest)
{
    Add("First study");
    Add("Second study");
    pane.OnPaneCommand(ID_DISPLAY_TABBED); // untabbed: one legend line per study
    const int line = chart.lineHeight;
    // With a line height of 0 the first three cases would all land on y = 1 and prove nothing.
    ASSERT_GT(line, 0);
    struct Case
    {
        int x;
        int y;
        int expected;
    };
    const Case cases[] = {
        {5, 1, 0},             // on the first name
        {5, line + 1, 1},      // on the second name
        {5, 2 * line + 1, -1}, // below the last line
        {390, 1, -1},          // right of the name
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(pane.LegendHitTest(c.x, c.y), c.expected);
    }
    // Tabbed: the selected study alone takes the first line.
    pane.OnPaneCommand(ID_DISPLAY_TABBED);
    pane.SelectTab(1);
    // Tabbed, the hit on the first line gives the selected study's index 1, not the line's own
    // index 0.
    EXPECT_EQ(pane.LegendHitTest(5, 1), 1);
    EXPECT_EQ(pane.LegendHitTest(5, line + 1), -1);
}

TEST_F(StudyPaneTest, ValueRangesShareOrSeparateAndIncludeAFixedExtent)
{
    PaneStudy* a = Add("A", 40, 60);
    PaneStudy* b = Add("B", 5, 20);
    pane.OnPaneCommand(ID_DISPLAY_TABBED); // untabbed: both scaled

    // Shared, both scales span the two ranges together: 40 to 60 and 5 to 20 give 5 to 60.
    pane.SetScaleShared(true);
    pane.UpdatePaneScales(true);
    EXPECT_EQ(a->valueScale.min, 5);
    EXPECT_EQ(a->valueScale.max, 60);
    EXPECT_EQ(b->valueScale.max, 60);

    pane.SetScaleShared(false);
    pane.SetFixedExtent(0, 100);
    pane.UpdatePaneScales(true);
    EXPECT_EQ(a->valueScale.min, 0);
    EXPECT_EQ(a->valueScale.max, 100);

    // A study whose scale the user fixed keeps it without a fixed extent.
    pane.ClearFixedExtent();
    b->valueScale.autoScale = false;
    // The maximum is the first argument, as the check for 7 shows. Auto-scaling would give 20 from
    // B's own data instead.
    b->valueScale.SetRange(7, 6);
    pane.UpdatePaneScales(true);
    EXPECT_EQ(b->valueScale.max, 7);
    EXPECT_EQ(a->valueScale.max, 60);
}

TEST_F(StudyPaneTest, ContextMenuOfOneStudyAndOfSeveral)
{
    Add("A");
    HMENU single = pane.BuildContextMenu();
    EXPECT_EQ(MenuTexts(single), (std::vector<std::string>{"Properties...", "Remove Lines", "", "Remove"}));
    EXPECT_TRUE(Greyed(single, 1, MF_BYPOSITION)); // no drawing tools anywhere
    ::DestroyMenu(single);

    Add("B")->removable = false;
    HMENU several = pane.BuildContextMenu();
    EXPECT_EQ(MenuTexts(several),
              (std::vector<std::string>{"Display Tabbed", "Share Scale", "Edit Study", "Remove Study",
                                        "Separate Studies", "Remove Lines", "", "Remove All"}));
    EXPECT_TRUE((::GetMenuState(several, ID_DISPLAY_TABBED, MF_BYCOMMAND) & MF_CHECKED) != 0);
    // GetSubMenu takes positions, here those of Edit Study and Remove Study in the list above. The
    // sub-menus belong to the parent menu and go with it when it is destroyed.
    HMENU edit = ::GetSubMenu(several, 2);
    HMENU remove = ::GetSubMenu(several, 3);
    EXPECT_EQ(::GetMenuItemCount(edit), 2);
    // An entry's command is the first ID plus the study's index, so the second entry edits study
    // 1.
    EXPECT_EQ(::GetMenuItemID(edit, 1), ID_EDIT_STUDY_FIRST + 1);
    ASSERT_EQ(::GetMenuItemCount(remove), 1); // B is not removable
    EXPECT_EQ(::GetMenuItemID(remove, 0), ID_REMOVE_STUDY_FIRST + 0);
    ::DestroyMenu(several);

    // Now neither study can be removed, so the sub-menu has no entries and its parent item is
    // greyed.
    At(0)->removable = false;
    HMENU none = pane.BuildContextMenu();
    EXPECT_TRUE(Greyed(none, 3, MF_BYPOSITION)); // "Remove Study" without entries
    ::DestroyMenu(none);
}

TEST_F(StudyPaneTest, PaneCommandsSendTheirMessages)
{
    Add("A");
    Add("B");
    struct Case
    {
        UINT command;
        CChartInfo::STUDY_PANE_MSG expected;
    };
    const Case cases[] = {
        {ID_SEPARATE_STUDIES, CChartInfo::STUDY_PANE_SPLIT},
        {ID_STUDY_REMOVE, CChartInfo::STUDY_PANE_REMOVE},
        {ID_SHARE_SCALE, CChartInfo::STUDY_PANE_CHANGED},
    };
    for (const Case& c : cases)
    {
        messages.clear();
        // Goes through the window as a real menu choice would, where other tests call
        // OnPaneCommand directly. SendMessage returns after the handler, so the message list is
        // ready to check.
        pane.SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(messages, std::vector{c.expected}) << c.command;
    }
}

TEST_F(StudyPaneTest, EditingAStudyFromItsMenuFollowsTheDialogResult)
{
    PaneStudy* a = Add("A");
    Add("B");
    struct Case
    {
        int result;
        int studiesAfter;
        int calculations;
        std::vector<CChartInfo::STUDY_PANE_MSG> messages;
    };
    // Cancel must leave calculation and chart alone; OK recalculates once and reports one change.
    // Remove is tested after the loop because it takes away the study these cases still need.
    const Case cases[] = {
        {kStudyDialogCancel, 2, 0, {}},
        {kStudyDialogOk, 2, 1, {CChartInfo::STUDY_PANE_CHANGED}},
    };
    for (const Case& c : cases)
    {
        messages.clear();
        a->calculations = 0;
        a->editResult = c.result;
        pane.OnPaneCommand(ID_EDIT_STUDY_FIRST + 0);
        EXPECT_EQ(pane.GetStudyCount(), c.studiesAfter);
        EXPECT_EQ(a->calculations, c.calculations);
        EXPECT_EQ(messages, c.messages);
    }
    // "Remove" in the dialog removes the study.
    a->editResult = kStudyDialogRemove;
    messages.clear();
    pane.OnPaneCommand(ID_EDIT_STUDY_FIRST + 0);
    EXPECT_EQ(pane.GetStudyCount(), 1);
    EXPECT_EQ(At(0)->title, "B");
}

TEST_F(StudyPaneTest, MouseStates)
{
    PaneStudy* a = Add("A");
    // The study claims presses left of x = 100, so 50 grabs it and 200 does not.
    a->grabsLeftOf = 100;
    chart.interactionFlags = 0x04 | 0x08 | 0x20;

    struct Case
    {
        const char* name;
        int x;
        bool grabbed;
        bool panning;
    };
    const Case cases[] = {
        {"on the study", 50, true, false},
        {"elsewhere", 200, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        a->mouseUps = 0;
        uitest::SendMouseDown(&pane, MK_LBUTTON, CPoint(c.x, 150));
        EXPECT_EQ(pane.GetGrabbedStudy() == 0, c.grabbed);
        EXPECT_EQ(pane.IsPanning(), c.panning);
        uitest::SendMouseMove(&pane, CPoint(c.x + 10, 160), MK_LBUTTON);
        uitest::SendMouseUp(&pane, MK_LBUTTON, CPoint(c.x + 10, 160));
        EXPECT_EQ(pane.GetGrabbedStudy(), -1);
        EXPECT_FALSE(pane.IsPanning());
        // The study hears of the release only if it took the press; a pan ends without telling it.
        EXPECT_EQ(a->mouseUps, c.grabbed ? 1 : 0);
    }

    // Without the pan bit a press elsewhere does nothing.
    chart.interactionFlags = 0x08;
    uitest::SendMouseDown(&pane, MK_LBUTTON, CPoint(200, 150));
    EXPECT_FALSE(pane.IsPanning());
    uitest::SendMouseUp(&pane, MK_LBUTTON, CPoint(200, 150));
}

TEST_F(StudyPaneTest, PressingALegendNameStartsDraggingTheStudy)
{
    Add("A study");
    chart.interactionFlags = 0x40 | 0x80;
    // The move sets the hovered name before the press, as a real mouse would; the press alone,
    // without further movement, then sends the drag message.
    uitest::SendMouseMove(&pane, CPoint(3, 2));
    ASSERT_EQ(pane.GetHoveredLegend(), 0);
    uitest::SendMouseDown(&pane, MK_LBUTTON, CPoint(3, 2));
    EXPECT_EQ(messages, std::vector{CChartInfo::STUDY_PANE_DRAG});
    EXPECT_EQ(pane.GetHoveredLegend(), 0);
    uitest::SendMouseUp(&pane, MK_LBUTTON, CPoint(3, 2));

    // Moving off the name forgets it.
    uitest::SendMouseMove(&pane, CPoint(300, 200));
    EXPECT_EQ(pane.GetHoveredLegend(), -1);
}

TEST_F(StudyPaneTest, WithoutDataOnlyTheBackgroundIsPainted)
{
    PaneStudy* a = Add("A");
    // The chart was given no bars, so painting must stop before the study's Draw.
    uitest::PrintWindowToImage(&pane);
    EXPECT_EQ(a->draws, 0);
}

TEST(IntervalText, NamesTheInterval)
{
    struct Case
    {
        int interval;
        const char* text;
    };
    // 0, -1 and -2 name day, week and month; positive values are minutes. 120 / 60 gives 2 Hours,
    // while 90 is not a whole number of hours and stays a bare number.
    const Case cases[] = {{0, "Daily"},     {-1, "Weekly"}, {-2, "Monthly"}, {60, "1 Hour"},
                          {120, "2 Hours"}, {90, "90"},     {5, "5"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatIntervalText(c.interval), c.text) << c.interval;
}

TEST(BadgeStudyPane, ReportsItsKindAndShowsBadgesOnTheRight)
{
    CChartInfo chart(kLinkChannelAll, 1, {}, 1);
    CBadgeStudyPane badge(&chart);
    CStudyPane plain(&chart);
    EXPECT_EQ(badge.GetPaneKind(), 2);
    EXPECT_EQ(plain.GetPaneKind(), 1);
    // The pointer cast yields null for another type, so this proves that the badge pane made its
    // own kind of scale.
    EXPECT_NE(dynamic_cast<CBadgePriceScalePane*>(&badge.GetPrimaryScale()), nullptr);
    EXPECT_EQ(plain.share, CStudyPane::kDefaultShare);
}
} // namespace
