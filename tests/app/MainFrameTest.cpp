/*
 * Checks the main frame of a running application on fake services, and the functions that place
 * its child windows. The frame tests send commands as messages, then read back window rectangles,
 * titles, menus and stored settings. Menus and modal dialogs hold up the caller, so the code that
 * answers them is queued before they open. Most placement tests work on plain numbers without a
 * window; the one for content shortfall builds real controls. Colour scheme, fonts and reference
 * tables are shared by the process, so tests that hook into them must leave them usable for the
 * next.
 */
#include "app/AboutDlg.h"
#include "app/AppSupport.h"
#include "app/MainMenuBar.h"
#include "app/WindowArrange.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "core/util/PrivateFonts.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/ReferenceData.h"
#include "dataservice/SymbolList.h"
#include "platform/base/UiThread.h"
#include "platform/menus/Menu.h"
#include "platform/system/Shell.h"
#include "studies/framework/DataPane.h"
#include "ui/controls/Button.h"
#include "ui/table/TableCtrl.h"
#include "ui/theme/VisualManager.h"
#include "ui/toolbars/MainToolBar.h"
#include "ui/toolbars/ViewToolBar.h"

#include <gtest/gtest.h>

using apptest::AppUnderTest;

// Each test gets its own application and frame, restored and set to 1000 by 700 so that the layout
// starts from a known size.
class MainFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1000, 700);
    }

    // Goes through screen coordinates, so that windows with different parents can be compared in
    // the frame's client coordinates.
    CRect ClientRectOf(CWnd* child) const
    {
        CRect rect;
        child->GetWindowRect(&rect);
        frame->ScreenToClient(&rect);
        return rect;
    }

    AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
};

namespace
{

// A command handler standing in for an active floating frame.
class CommandSink : public CWnd
{
public:
    // TRUE ends the routing of a command, FALSE lets it go on to the next handler. The code is
    // checked too, because the same function is also asked for other notifications, such as menu
    // state updates, which must not be counted.
    BOOL OnCmdMsg(UINT id, int code, void*, AFX_CMDHANDLERINFO*) override
    {
        if (id != ID_CYCLE_COLOR_SCHEME || code != CN_COMMAND)
            return FALSE;
        ++heard;
        return TRUE;
    }
    int heard = 0;
};
} // namespace

// Expected positions come from the neighbouring windows and the current metrics, not from fixed
// pixels, so the test holds for other fonts and bar sizes.
TEST_F(MainFrameTest, TheMenuRowSitsUnderTheDrawnCaptionAndTheToolStripLeftOfTheViews)
{
    const MXMetrics& m = GetMXVisualManager()->GetMetrics();
    CRect inner;
    frame->GetClientRect(&inner);
    // The frame draws its own border and caption inside the client area; what is left after this
    // is the room for bars and views.
    GetMXVisualManager()->DeflateByChromeFrame(&inner);

    const CRect toggle = ClientRectOf(frame->GetToolBarToggle());
    const CRect menu = ClientRectOf(frame->GetMenuBar());
    EXPECT_EQ(toggle.TopLeft(), inner.TopLeft());
    EXPECT_EQ(menu.left, toggle.right);
    EXPECT_EQ(menu.top, inner.top);
    EXPECT_EQ(menu.right, inner.right);
    EXPECT_GE(inner.top, m.frameHeight + m.captionHeight);

    const CRect viewBar = ClientRectOf(frame->GetViewToolBar());
    const CRect mainBar = ClientRectOf(frame->GetMainToolBar());
    EXPECT_EQ(viewBar.TopLeft(), CPoint(inner.left, menu.bottom));
    EXPECT_GT(viewBar.Width(), 0);
    // The main tool bar takes the width of the view tool bar and the height left below it, down to
    // the inner edge.
    EXPECT_EQ(mainBar, CRect(inner.left, viewBar.bottom, viewBar.right, inner.bottom));
    EXPECT_TRUE(frame->GetMainToolBar()->IsWindowVisible());
    // The views get the remaining rectangle, so bars and views neither overlap nor leave a gap.
    EXPECT_EQ(ClientRectOf(frame->GetMDIClient()),
              CRect(viewBar.right, menu.bottom, inner.right, inner.bottom));

    // The frame's own menu shows in the bar, not as a system menu bar.
    EXPECT_EQ(frame->GetMenu(), nullptr);
    const HMENU shown = frame->GetMenuBar()->GetMenu();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(StripMenuText(GetMenuText(shown, 0, MF_BYPOSITION)), "File");
}

// One command switches the strip off, and the toggle's glyph changes with it. The view area then
// starts at the inner left edge, where the tool bars stood, and keeps its top under the menu row.
TEST_F(MainFrameTest, HidingTheToolStripGivesTheViewsTheLeftEdge)
{
    EXPECT_TRUE(frame->IsToolBarVisible());
    EXPECT_EQ(frame->GetToolBarToggle()->GetGlyph(), 0x46);
    frame->SendMessage(WM_COMMAND, ID_TOGGLE_TOOLBAR);
    EXPECT_FALSE(frame->IsToolBarVisible());
    EXPECT_EQ(frame->GetToolBarToggle()->GetGlyph(), 0x47);
    EXPECT_FALSE(frame->GetViewToolBar()->IsWindowVisible());
    EXPECT_FALSE(frame->GetMainToolBar()->IsWindowVisible());

    CRect inner;
    frame->GetClientRect(&inner);
    GetMXVisualManager()->DeflateByChromeFrame(&inner);
    const CRect menu = ClientRectOf(frame->GetMenuBar());
    EXPECT_EQ(ClientRectOf(frame->GetMDIClient()), CRect(inner.left, menu.bottom, inner.right, inner.bottom));
}

TEST_F(MainFrameTest, AMenuBarEntryOpensItsPopUpAndTheChoiceReachesTheApplication)
{
    // Declared before it is assigned, so that the lambda can capture the variable by reference and
    // post itself again.
    std::function<void()> chooseAbout;
    chooseAbout = [&chooseAbout]
    {
        // The first run may come before the menu is open. It then queues itself again until there
        // is a menu to choose from.
        if (GetOpenMenu() == nullptr)
            PostToUiThread(chooseAbout);
        else
            ChooseMenuItem(ID_APP_ABOUT);
    };
    PostToUiThread(chooseAbout);
    // The About box shows the program's title and version; OK closes it.
    apptest::ShownDialog about;
    // Prepared before the menu opens, because choosing the entry leads straight to the dialog,
    // which needs its answer waiting.
    apptest::AnswerNextDialog(about, CAboutDlg::kVersionId, IDOK);
    // "&Help" is the frame menu's second entry.
    ASSERT_TRUE(frame->GetMenuBar()->OpenEntry(1));
    uitest::PumpUntil([&] { return about.shown; });
    EXPECT_TRUE(about.shown);
    EXPECT_EQ(about.caption, "About " + GetAppTitle());
    EXPECT_EQ(about.text, "Version 9.8.7");
}

// Replaces the URL opener with one that only records, so that no browser starts, and clicks the
// link inside the real dialog.
TEST_F(MainFrameTest, TheAboutBoxsLinkOpensTheHelpSite)
{
    std::vector<std::string> opened;
    const UrlOpener previous = SetUrlOpener(
        [&opened](const std::string& url)
        {
            opened.push_back(url);
            return true;
        });
    bool clicked = false;
    std::function<void()> clickLink;
    clickLink = [&]
    {
        CWnd* focus = CWnd::GetFocus();
        // The dialog is found through the focus, whose parent is the About box once it is up.
        // Until the box and its link have windows, the function posts itself again.
        auto* about = focus != nullptr ? dynamic_cast<CAboutDlg*>(focus->GetParent()) : nullptr;
        if (about == nullptr || about->GetLink().GetSafeHwnd() == nullptr)
        {
            PostToUiThread(clickLink);
            return;
        }
        uitest::SendClick(&about->GetLink(), MK_LBUTTON, CPoint(2, 2));
        clicked = true;
        // Ends the modal loop; without this the SendMessage below would not return.
        about->EndDialog(IDOK);
    };
    PostToUiThread(clickLink);
    // Returns only when the dialog has closed, so the click has to be queued before this line.
    frame->SendMessage(WM_COMMAND, ID_APP_ABOUT);
    SetUrlOpener(previous);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(opened, std::vector<std::string>{kHelpAddress});
}

// Starts from whatever scheme is current and toggles twice. That shows that there are two
// alternating schemes, and it leaves the shared visual manager as it was found.
TEST_F(MainFrameTest, ColourSchemeToggleAlternatesAndIsStored)
{
    const int first = GetMXVisualManager()->GetSchemeIndex();
    frame->SendMessage(WM_COMMAND, ID_CYCLE_COLOR_SCHEME);
    const int second = GetMXVisualManager()->GetSchemeIndex();
    EXPECT_NE(second, first);
    EXPECT_EQ(test.services->settings.GetProfileInt("DEFAULTS", "THEME", -1), second);
    frame->SendMessage(WM_COMMAND, ID_CYCLE_COLOR_SCHEME);
    EXPECT_EQ(GetMXVisualManager()->GetSchemeIndex(), first);
    EXPECT_EQ(test.services->settings.GetProfileInt("DEFAULTS", "THEME", -1), first);
}

TEST_F(MainFrameTest, AcceptedPreferencesAreKeptAndWritten)
{
    EXPECT_EQ(frame->GetPreferences().defaultSymbol, "IBM");
    EXPECT_FALSE(GetRestorePointer()); // nothing stored: the tool stays after a drawing
    // The fake services answer the settings command as if the user had accepted the preferences
    // filled in below.
    test.services->acceptPreferences = true;
    FramePreferences edited;
    edited.askSave = false;
    edited.defaultSymbol = "SPY";
    edited.defaultPeriod = 5;
    edited.lastOpened = false;
    // Keeps the current scheme, so that accepting the preferences does not change it for later
    // tests.
    edited.colorScheme = GetMXVisualManager()->GetSchemeIndex();
    edited.restorePointer = true;
    edited.clearTicket = true;
    test.services->editedPreferences = edited;
    frame->SendMessage(WM_COMMAND, ID_SETTINGS);

    const CSettingsStore& settings = test.services->settings;
    EXPECT_EQ(frame->GetPreferences().defaultSymbol, "SPY");
    EXPECT_EQ(settings.GetProfileString("DEFAULTS", "SYMBOL"), "SPY");
    EXPECT_EQ(settings.GetProfileInt("DEFAULTS", "PERIOD", -1), 5);
    // The default of -1 tells a stored 0 from a missing key: a setting that was never written
    // would fail here.
    EXPECT_EQ(settings.GetProfileInt("SETTINGS", "ASKSAVE", -1), 0);
    EXPECT_EQ(settings.GetProfileInt("SETTINGS", "LASTOPENED", -1), 0);
    EXPECT_EQ(settings.GetProfileInt("SETTINGS", "CLEARTICKET", -1), 1);
    EXPECT_EQ(settings.GetProfileInt("DEFAULTS", "RESTOREPOINTER", -1), 1);
    EXPECT_TRUE(GetRestorePointer()); // the charts follow the setting at once
}

// Each message must notify the listeners of its own table and not those of the other one.
TEST_F(MainFrameTest, ReferenceDataArrivalsReachTheirTablesListeners)
{
    int directoryChanges = 0;
    int listChanges = 0;
    // Scoped connections matter here: the tables outlive the test, while the counters are locals
    // captured by reference.
    boost::signals2::scoped_connection directory =
        GroupSectorDirectory::GetInstance().ConnectChanged([&] { ++directoryChanges; });
    boost::signals2::scoped_connection list =
        SymbolList::GetInstance().ConnectChanged([&] { ++listChanges; });
    frame->SendMessage(WM_GROUPSECTOR_LOADED);
    // SendMessage returns after the handler has run, so the counts can be read without waiting.
    EXPECT_EQ(directoryChanges, 1);
    EXPECT_EQ(listChanges, 0);
    frame->SendMessage(WM_SYMBOLLIST_LOADED);
    EXPECT_EQ(listChanges, 1);
}

TEST_F(MainFrameTest, TitleShowsThePageName)
{
    std::string title;
    // The folder and the last extension are dropped, but a dot within the name stays:
    // Morning.Scan.kvp becomes Morning.Scan.
    frame->SetCurrentPagePath("/home/u/pages/Morning.Scan.kvp");
    frame->GetWindowText(title);
    EXPECT_EQ(title, GetAppTitle() + ": Morning.Scan");
}

// The same command that changes the colour scheme elsewhere goes to the floating frame here. An
// unchanged scheme shows that the main frame did not handle it as well.
TEST_F(MainFrameTest, AnActiveFloatingFrameHearsCommandsFirst)
{
    CommandSink sink;
    ASSERT_TRUE(sink.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    const int scheme = GetMXVisualManager()->GetSchemeIndex();
    frame->SetActiveFloatFrame(&sink);
    frame->SendMessage(WM_COMMAND, ID_CYCLE_COLOR_SCHEME);
    EXPECT_EQ(sink.heard, 1);
    EXPECT_EQ(GetMXVisualManager()->GetSchemeIndex(), scheme) << "the frame's own handler did not run";
    // The frame holds a plain pointer to the sink, so it is taken back before the sink's window is
    // destroyed.
    frame->SetActiveFloatFrame(nullptr);
    sink.DestroyWindow();
}

TEST_F(MainFrameTest, ViewKindMenusMergeTheDocumentMenu)
{
    // No view kind has its own menu resource here: each is the document menu.
    for (std::size_t kind = 0; kind < kViewKindMenus.size(); ++kind)
    {
        const HMENU menu = frame->GetViewKindMenu(kind);
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(GetMenuState(menu, ID_WINDOW_CASCADE, MF_BYCOMMAND), kMenuItemMissing);
    }
    // Looking up a command that the menu lacks gives the missing marker, so this entry is not
    // offered for kind 0.
    EXPECT_EQ(GetMenuState(frame->GetViewKindMenu(0), ID_SEND_TO_STRATEGY_BUILDER, MF_BYCOMMAND),
              kMenuItemMissing);
}

TEST_F(MainFrameTest, TileVerticallyPutsThreeViewsSideBySide)
{
    std::vector<std::unique_ptr<CMDIChildWnd>> children;
    for (int i = 0; i < 3; ++i)
    {
        children.push_back(std::make_unique<CMDIChildWnd>());
        ASSERT_TRUE(children.back()->Create(nullptr, "view", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                            CFrameWnd::rectDefault, frame));
    }
    frame->SendMessage(WM_COMMAND, ID_WINDOW_TILE_VERT);

    CRect area;
    frame->GetMDIClient()->GetClientRect(&area);
    // Starts as true, so that a false afterwards proves the call has set it.
    bool anyMinimised = true;
    // Uses the frame's own arranging order, which need not be the order in which the windows were
    // created.
    const std::vector<CMDIChildWnd*> order = frame->CollectChildrenForArrange(anyMinimised);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_FALSE(anyMinimised);
    // Whole-number division: an area 1000 wide gives columns of 333 starting at 0, 333 and 666,
    // with one pixel left over on the right.
    const int width = area.Width() / 3;
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        CRect placed;
        order[i]->GetWindowRect(&placed);
        frame->GetMDIClient()->ScreenToClient(&placed);
        const int left = static_cast<int>(i) * width;
        EXPECT_EQ(placed, CRect(left, 0, left + width, area.Height())) << "window " << i;
    }

    // Close All closes every view.
    frame->SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
    // Asking for the child after none gives the first one, so null means that no child window is
    // left.
    EXPECT_EQ(frame->NextChildFrame(nullptr), nullptr);
}

// The whole part of the square root sets the grid. Three windows give 1, so one column when tiled
// horizontally and three when tiled vertically. Five give 2, so two columns either way.
TEST(WindowArrange, TilesInColumnsByTheSquareRoot)
{
    struct Case
    {
        const char* name;
        int count;
        bool horizontal;
        // Windows in each column from left to right; the odd window of five goes into the last
        // column.
        std::vector<int> perColumn;
    };
    const Case cases[] = {
        {"three horizontally: one column", 3, true, {3}},
        {"three vertically: three columns", 3, false, {1, 1, 1}},
        {"five horizontally", 5, true, {2, 3}},
        {"five vertically", 5, false, {2, 3}},
        {"one", 1, true, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<CRect> rects = TileRects(c.count, 900, 600, c.horizontal);
        ASSERT_EQ(rects.size(), static_cast<std::size_t>(c.count));
        const int width = 900 / static_cast<int>(c.perColumn.size());
        // Runs on across the columns, since the rectangles come column by column, top to bottom.
        // For five windows the last is in column 1, row 2: width 450 and height 200 give (450,
        // 400, 900, 600).
        std::size_t at = 0;
        for (std::size_t column = 0; column < c.perColumn.size(); ++column)
        {
            const int height = 600 / c.perColumn[column];
            for (int row = 0; row < c.perColumn[column]; ++row, ++at)
            {
                const int left = static_cast<int>(column) * width;
                EXPECT_EQ(rects[at], CRect(left, row * height, left + width, (row + 1) * height));
            }
        }
    }
    // No windows give an empty list, although the layout otherwise divides by the number of
    // columns and rows.
    EXPECT_TRUE(TileRects(0, 900, 600, true).empty());
}

TEST(WindowArrange, CascadeWrapsAfterTheStepsThatFit)
{
    // 600 / (3 * 29) = 6 steps: windows 0..6 step down, the eighth starts over.
    const std::vector<CRect> rects = CascadeRects(8, 900, 600, 29);
    ASSERT_EQ(rects.size(), 8u);
    // Windows are smaller than the area by the full offset of 6 * 29 = 174, so each is 726 by 426
    // and the one at step 6 ends exactly at 900 by 600.
    EXPECT_EQ(rects[0], CRect(0, 0, 900 - 6 * 29, 600 - 6 * 29));
    EXPECT_EQ(rects[6].TopLeft(), CPoint(6 * 29, 6 * 29));
    EXPECT_EQ(rects[7].TopLeft(), CPoint(0, 0));
}

TEST(WindowArrange, ANewWindowGrowsToShowItsTablesWithinTheArea)
{
    struct Case
    {
        CRect place;
        // How many more pixels of width the window's content needs; only the left and right edges
        // may change for it.
        int shortfall;
        CRect widened;
    };
    const Case cases[] = {
        {CRect(0, 0, 600, 400), 0, CRect(0, 0, 600, 400)},          // its tables fit
        {CRect(30, 30, 630, 430), 200, CRect(30, 30, 830, 430)},    // room on the right
        {CRect(300, 30, 900, 430), 200, CRect(200, 30, 1000, 430)}, // moves left first
        {CRect(60, 0, 660, 400), 900, CRect(0, 0, 1000, 400)},      // no wider than the area
        {CRect(0, 0, 1200, 400), 100, CRect(0, 0, 1200, 400)},      // already wider: left alone
    };
    // The area is 1000 wide. In the third case the width grows from 600 to 800, and a left edge of
    // 300 would put the right one at 1100, so the window moves left to 200. In the fourth, 600 +
    // 900 is cut to 1000.
    for (const Case& c : cases)
        EXPECT_EQ(WidenToShow(c.place, c.shortfall, 1000), c.widened) << c.place.left << " " << c.shortfall;
}

TEST(WindowArrange, MinimisedWindowsKeepAnIconRowFreeWhenThereIsRoom)
{
    EXPECT_EQ(TileUsableHeight(600, false, 75, 32), 600);
    // Twice the third argument plus the fourth is held back: 600 - 182 = 418.
    EXPECT_EQ(TileUsableHeight(600, true, 75, 32), 600 - 150 - 32);
    // Taking 182 from 200 would leave only 18 for the tiles, so the full height is used.
    EXPECT_EQ(TileUsableHeight(200, true, 75, 32), 200) << "too little room: no reserve";
}

// A window that sticks out is shifted by the excess and keeps its size. In the second case the
// bottom is 1023 - 941 = 82 too low, so the top goes from 159 to 77. Only a window larger than the
// area is cut.
TEST(WindowArrange, AWindowIsKeptWholeInsideItsArea)
{
    const CRect area(0, 0, 1527, 941);
    struct Case
    {
        const char* name;
        CRect place;
        CRect kept;
    };
    const Case cases[] = {
        {"inside stays", CRect(100, 50, 900, 600), CRect(100, 50, 900, 600)},
        {"past the bottom moves up", CRect(173, 159, 1303, 1023), CRect(173, 77, 1303, 941)},
        {"past the right moves left", CRect(900, 10, 1700, 400), CRect(727, 10, 1527, 400)},
        {"before the left moves right", CRect(-20, 10, 400, 400), CRect(0, 10, 420, 400)},
        {"larger is cut to the area", CRect(50, 50, 2050, 1250), area},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepInside(c.place, area), c.kept) << c.name;
}

TEST(WindowArrange, ContentShortfallCountsTableColumnsAndControlsPastTheRightEdge)
{
    EnsureGuiApplication();
    if (GetPrivateFonts().font10.GetSafeHandle() == nullptr)
        GetPrivateFonts().Load(); // a table's widths are in dialog units of the program's font
    // The view is 400 wide, and the shortfalls below are measured against that right edge.
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "view", WS_POPUP, CRect(0, 0, 400, 200), nullptr, 0));
    CWnd bar;
    ASSERT_TRUE(bar.Create(nullptr, "bar", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 30), &parent, 1));
    // The buttons are children of the bar, not of the view, so the search has to go down into
    // nested windows. The bar starts at 0, so their positions count from the view's left edge too.
    CButton inside;
    ASSERT_TRUE(inside.Create("Name", WS_CHILD | WS_VISIBLE, CRect(300, 2, 380, 28), &bar, 2));
    EXPECT_EQ(ContentShortfall(parent), 0);

    CButton last;
    // Starts at 385, inside the view, and ends at 475, which is 475 - 400 = 75 past the edge.
    ASSERT_TRUE(last.Create("Rotation", WS_CHILD | WS_VISIBLE, CRect(385, 2, 475, 28), &bar, 3));
    EXPECT_EQ(ContentShortfall(parent), 75) << "a bar's last button reaches 75 pixels past the view";

    CButton beyond;
    // Starts at 500, beyond the right edge. If it counted, the shortfall would be 300 and not 75.
    ASSERT_TRUE(beyond.Create("Off", WS_CHILD | WS_VISIBLE, CRect(500, 2, 700, 28), &bar, 4));
    EXPECT_EQ(ContentShortfall(parent), 75) << "a control placed wholly outside is not the view's to show";
    last.ShowWindow(SW_HIDE);
    EXPECT_EQ(ContentShortfall(parent), 0) << "a hidden control needs no room";

    CMXTableCtrl table([](int id) -> CMXColumnParser* { return new CMXStringColumnParser("C", id); }, {});
    ASSERT_TRUE(table.Create(CMXTableCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, CRect(0, 40, 400, 190),
                             &parent, 5));
    int columns = 0;
    for (int i = 0; i < 5; ++i)
    {
        table.AddColumn(i, 200);
        // The width is read back from the table because AddColumn takes dialog units, while the
        // shortfall is in pixels.
        columns += table.GetColumn(i)->width;
    }
    CRect client;
    table.GetClientRect(&client);
    // Makes sure the columns really are wider than the table; otherwise the next check would
    // compare with a value that is no shortfall.
    ASSERT_GT(columns, client.Width());
    // One button is hidden and the other lies outside, so the table alone decides the result.
    EXPECT_EQ(ContentShortfall(parent), columns - client.Width());
    // Destroys the child windows along with the parent while the local objects that wrap them
    // still exist.
    parent.DestroyWindow();
}
