/*
 * Tests the toolbar tables, the bars built from them, the scrolling strip that stacks four bars,
 * and the drawing-tool menu. The table tests need no window and pin the command ids and glyphs
 * that the window tests rely on. Clicks are sent to live bars; their commands arrive at a
 * recording parent through the message loop, so the tests pump before counting. The line-study
 * editor is a global hook that refers to a test's locals, so it is reset in TearDown as well.
 */
#include "ControlTestSupport.h"

#include "platform/base/UiThread.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Resources.h"
#include "ui/toolbars/GlyphToolBar.h"
#include "ui/toolbars/LineToolMenu.h"
#include "ui/toolbars/MainToolBar.h"
#include "ui/toolbars/ViewToolBar.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ui_tests
{
namespace
{
// A command's string holds the prompt and the tooltip with a newline between them; this gives the
// part after it. A string without a newline is returned whole, and an unknown command gives an
// empty one.
std::string Tooltip(UINT command)
{
    const std::string text = LoadString(command);
    const size_t at = text.find('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Exposes the face picture a glyph button chooses.
template <class Base> class CPictureProbe : public Base
{
public:
    CPictureProbe() : Base(1, 'A') {}
    // The explicit this-> is needed because Base is a template parameter: the compiler does not
    // look up plain names in a dependent base class.
    int Picture(UINT style, bool highlight)
    {
        this->m_nStyle = style;
        return this->FacePicture(highlight);
    }
};

// Stands in for the main frame: a right click in a bar reaches it as
// AFX_WM_TOOLBARMENU and is handed to the strip.
class CFrameStandIn : public CBandParent
{
public:
    // Null until the fixture sets it; until then the toolbar message goes to the base class like
    // any other.
    CMXMainToolBar* strip = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == AFX_WM_TOOLBARMENU && strip != nullptr)
        {
            // The message carries the bar's window in wParam and the point in lParam. The macros
            // keep the sign, so points on a monitor left of or above the main one stay negative.
            const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return strip->CommandFromPoint(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), point) ? 1 : 0;
        }
        return CBandParent::WindowProc(message, wParam, lParam);
    }
};

// Pins the row lengths and some entries of each row. The commands are ids used elsewhere, so a
// shifted row would make buttons do the wrong thing.
TEST(GlyphToolBarTable, RowsHoldTheirCommandsAndGlyphs)
{
    const int sizes[kGlyphToolBarRows] = {6, 6, 6, 1, kLineToolCount};
    for (int row = 0; row < kGlyphToolBarRows; ++row)
        EXPECT_EQ(GetGlyphToolBarRow(row).size(), static_cast<size_t>(sizes[row])) << row;
    // Row numbers beyond either end give an empty row, not a read outside the table.
    EXPECT_TRUE(GetGlyphToolBarRow(5).empty());
    EXPECT_TRUE(GetGlyphToolBarRow(-1).empty());

    struct Case
    {
        int row, index, command;
        char glyph;
    } cases[] = {
        {0, 0, 32771, 'A'}, {0, 1, 32776, 'a'},   {0, 5, 32774, 'D'},  {1, 3, 34500, 'E'},
        {2, 3, 32781, 'N'}, {2, 5, 33820, 'L'},   {3, 0, 15000, 'Q'},  {4, 0, 14000, 'Q'},
        {4, 4, 14014, '^'}, {4, 16, 14012, '\\'}, {4, 17, 14013, ']'},
    };
    for (const Case& c : cases)
    {
        const MXGlyphToolBarEntry& entry = GetGlyphToolBarRow(c.row)[static_cast<size_t>(c.index)];
        EXPECT_EQ(entry.command, c.command) << c.row << "/" << c.index;
        EXPECT_EQ(entry.glyph, c.glyph) << c.row << "/" << c.index;
    }
    // The drawing-tool row is the drawing-tool table.
    for (size_t i = 0; i < GetLineToolTable().size(); ++i)
        EXPECT_EQ(GetGlyphToolBarRow(kToolBarLineTools)[i].command, GetLineToolTable()[i].command);

    EXPECT_STREQ(GetToolBarName(0), "Chart Types");
    EXPECT_STREQ(GetToolBarName(2), "Size and Position");
    EXPECT_STREQ(GetToolBarName(4), "Line Tool Bar");
    // An unknown row has an empty name and not a null pointer, so callers can use the result as a
    // string.
    EXPECT_STREQ(GetToolBarName(5), "");
}

TEST(GlyphToolBarTable, TooltipsAndPromptsAreInTheStringTable)
{
    EXPECT_EQ(LoadString(34500), "Show & Hide Cross Hairs and Data Window\nCross Hairs and Data Window");
    EXPECT_EQ(Tooltip(14016), "Rewind (Training Mode)");
    EXPECT_EQ(Tooltip(15000), "Drawing Tools");
    EXPECT_EQ(Tooltip(14011), "Quen's Magic Lines");
    EXPECT_EQ(LoadString(14012), "") << "the curve tools have no text";
}

// Finds a tool's glyph by its command; a command that is no drawing tool, such as 15000 or 32771,
// gives 0.
TEST(LineToolTable, GlyphOfACommand)
{
    const struct
    {
        int command;
        char glyph;
    } cases[] = {{14000, 'Q'}, {14015, '_'}, {14016, 'c'}, {14013, ']'}, {15000, 0}, {0, 0}, {32771, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetLineToolGlyph(c.command), c.glyph) << c.command;
    EXPECT_STREQ(GetLineToolTable()[12].name, "Rewind (Training Mode)");
}

// Asks both button classes for their picture in the same states. They differ when disabled: the
// large button answers 2 even if checked, while the small one ignores the disabled state and gives
// 0, or 4 when checked.
TEST(GlyphToolBarButtons, FacePictureFollowsTheButtonState)
{
    CPictureProbe<CMXGlyphToolBarButton> small;
    CPictureProbe<CMXLargeGlyphToolBarButton> large;
    const struct
    {
        UINT style;
        bool highlight;
        int smallPicture;
        int largePicture;
    } cases[] = {
        {TBBS_BUTTON, false, 0, 0}, {TBBS_BUTTON, true, 1, 1},    {TBBS_PRESSED, false, 3, 3},
        {TBBS_CHECKED, true, 4, 4}, {TBBS_DISABLED, false, 0, 2}, {TBBS_DISABLED | TBBS_CHECKED, true, 4, 2},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(small.Picture(c.style, c.highlight), c.smallPicture) << c.style << " " << c.highlight;
        EXPECT_EQ(large.Picture(c.style, c.highlight), c.largePicture) << c.style << " " << c.highlight;
    }
}

class ToolBarTest : public ControlTest
{
protected:
    CSize Cell24() const { return GetPrivateFonts().iconCell24; }
};

// Builds one bar that is shown and one that is not, and compares the style, the buttons and the
// tooltips with the table row.
TEST_F(ToolBarTest, GlyphToolBarIsBuiltFromItsRow)
{
    CMXGlyphToolBar shown, hidden;
    const DWORD style = CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC;
    ASSERT_TRUE(CMXGlyphToolBar::CreateFromTable(shown, &parent, kToolBarScaleAndGrid, TRUE, style));
    ASSERT_TRUE(CMXGlyphToolBar::CreateFromTable(hidden, &parent, kToolBarLineToolMenu, FALSE, style));
    EXPECT_TRUE(shown.IsWindowVisible());
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_EQ(shown.GetDlgCtrlID(), static_cast<int>(AFX_IDW_TOOLBAR));
    EXPECT_EQ(shown.GetPaneStyle() & CBRS_BORDER_ANY, 0u);
    EXPECT_EQ(shown.GetBorders(), CRect(0, 0, 0, 0));
    EXPECT_FALSE(shown.IsHorizontal());

    ASSERT_EQ(shown.GetCount(), 6);
    auto* button = dynamic_cast<CMXGlyphToolBarButton*>(shown.GetButton(1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->m_nID, 33823u);
    EXPECT_EQ(button->m_strText, "P");
    // The button has no image index; its glyph is kept as the button's text.
    EXPECT_EQ(button->GetImage(), -1);
    std::string tip;
    EXPECT_TRUE(shown.GetToolTipText(1, tip));
    EXPECT_EQ(tip, "Log Scale");
    EXPECT_EQ(hidden.GetItemID(0), static_cast<UINT>(kLineToolMenuCommand));

    CMXGlyphToolBar none;
    // There is no row 7, so the creation must fail instead of making an empty bar.
    EXPECT_FALSE(CMXGlyphToolBar::CreateFromTable(none, &parent, 7, TRUE, style));
    EXPECT_TRUE(shown.LoadState() && shown.SaveState());
}

// Checks the layout with three buttons, so that the second row is only half filled.
TEST_F(ToolBarTest, LargeGlyphToolBarPlacesButtonsInTwoColumns)
{
    CMXLargeGlyphToolBar bar;
    ASSERT_TRUE(CMXLargeGlyphToolBar::CreateFromTable(bar, &parent, kToolBarChartTypes));
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(bar.GetPaneStyle() & (CBRS_GRIPPER | CBRS_BORDER_ANY), 0u);
    EXPECT_EQ(bar.GetPaneStyle() & CBRS_ALIGN_ANY, CBRS_ALIGN_LEFT);

    while (bar.GetCount() > 3)
        bar.RemoveButton(bar.GetCount() - 1);
    const CSize cell = Cell24();
    const CSize size = bar.CalcFixedLayout(FALSE, FALSE);
    // The width is two cells and a one-pixel gap; each row is a cell and one pixel. A cell of 24
    // by 24 gives 49 by 50.
    EXPECT_EQ(size, CSize(2 * cell.cx + 1, 2 * (cell.cy + 1)));
    bar.MoveWindow(0, 0, size.cx, size.cy);
    bar.AdjustLocations();

    // Each row starts one pixel down, and the second column is set against the right edge. With a
    // 24-pixel cell the third button is at y = 26, from 1 + 24 + 1.
    const CRect expected[] = {
        CRect(CPoint(0, 1), cell),
        CRect(CPoint(size.cx - cell.cx, 1), cell),
        CRect(CPoint(0, cell.cy + 2), cell),
    };
    for (int i = 0; i < 3; ++i)
    {
        CRect rect;
        bar.GetItemRect(i, &rect);
        EXPECT_EQ(rect, expected[i]) << i;
    }

    // The layout pass only repaints: it never moves a button.
    bar.GetButton(0)->SetRect(CRect(5, 5, 6, 6));
    bar.AdjustLayout();
    CRect kept;
    bar.GetItemRect(0, &kept);
    EXPECT_EQ(kept, CRect(5, 5, 6, 6));

    bar.RemoveAllButtons();
    // An empty bar still takes the size of one cell.
    EXPECT_EQ(bar.CalcFixedLayout(FALSE, FALSE), cell);
}

// Compares selected buttons with the view table. The button index is also the table row and the
// image index, so these must stay in step.
TEST_F(ToolBarTest, ViewToolBarHasOneButtonPerView)
{
    CMXViewToolBar bar;
    ASSERT_TRUE(CMXViewToolBar::CreateFromViewTable(bar, &parent));
    ASSERT_EQ(bar.GetCount(), kViewCount);
    EXPECT_EQ(bar.GetDlgCtrlID(), static_cast<int>(AFX_IDW_TOOLBAR));
    EXPECT_EQ(bar.GetPaneStyle() & CBRS_BORDER_ANY, 0u);
    const struct
    {
        int row;
        UINT command;
        const char* label;
        const char* tip;
    } cases[] = {
        {0, 34435, "Chart", "Chart"},
        {1, 33830, "Quote", "Quote Sheet"},
        {10, 34502, "Project", "KV Options Projection"},
        {14, 34571, "OscProf", "Oscillator Profile"},
        {12, 34504, "Trade", "Trade Profile"},
        {17, 34506, "QSL", "QSL Profile"},
        {19, 34507, "Positions", "My Positions"},
    };
    for (const auto& c : cases)
    {
        const CMFCToolBarButton* button = bar.GetButton(c.row);
        ASSERT_NE(dynamic_cast<const CMXViewToolBarButton*>(button), nullptr);
        EXPECT_EQ(button->m_nID, c.command) << c.row;
        EXPECT_EQ(button->GetImage(), c.row);
        EXPECT_EQ(button->m_strText, c.label);
        std::string tip;
        EXPECT_TRUE(bar.GetToolTipText(c.row, tip));
        EXPECT_EQ(tip, c.tip);
    }

    // Every button has the shared size, and the bar stacks them.
    const MXViewMetrics& metrics = GetViewMetrics();
    // Lower limits only: the shared size has to hold two cells side by side and two lines in
    // font7, and may be larger.
    EXPECT_GE(metrics.button.cx, 2 * Cell24().cx + 1);
    TEXTMETRIC seven{};
    GetFontMetrics(&GetPrivateFonts().font7, &seven);
    EXPECT_GE(metrics.button.cy, 2 * seven.tmHeight);
    CRect second;
    bar.GetItemRect(1, &second);
    // The second button starts exactly where the first ends, with no gap between them.
    EXPECT_EQ(second, CRect(CPoint(0, metrics.button.cy), metrics.button));
    EXPECT_EQ(GetViewIcon(0), nullptr) << "the resources hold no view icons";
}

// Every view the bar opens can be made from File > New of the frame's menu as well.
TEST_F(ToolBarTest, EveryViewOfTheViewToolBarIsInFileNew)
{
    CMenu frame;
    ASSERT_TRUE(frame.LoadMenu(128));
    // File is the first popup of the frame's menu and New the first entry in it. Both are found by
    // position, so moving either one breaks the lookup.
    CMenu* fileNew = frame.GetSubMenu(0)->GetSubMenu(0);
    ASSERT_NE(fileNew, nullptr);
    std::vector<UINT> commands;
    for (int i = 0; i < fileNew->GetMenuItemCount(); ++i)
        commands.push_back(fileNew->GetMenuItemID(i));
    for (const MXViewEntry& view : GetViewTable())
        EXPECT_NE(std::find(commands.begin(), commands.end(), static_cast<UINT>(view.command)),
                  commands.end())
            << view.command;
}

TEST_F(ToolBarTest, ViewToolBarSwallowsDoubleClicksWhereGlyphBarsTakeThemAsAPress)
{
    CMXViewToolBar views;
    CMXGlyphToolBar glyphs;
    ASSERT_TRUE(CMXViewToolBar::CreateFromViewTable(views, &parent));
    ASSERT_TRUE(CMXGlyphToolBar::CreateFromTable(glyphs, &parent, kToolBarChartTypes, TRUE,
                                                 CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC));
    // The bars are placed side by side without overlap, so that each double click reaches the bar
    // it is meant for.
    views.MoveWindow(0, 0, 100, 200);
    glyphs.MoveWindow(120, 0, 40, 200);
    CRect rect;
    views.GetItemRect(0, &rect);
    uitest::SendDoubleClick(&views, MK_LBUTTON, rect.CenterPoint());
    glyphs.GetItemRect(0, &rect);
    uitest::SendDoubleClick(&glyphs, MK_LBUTTON, rect.CenterPoint());
    // The glyph bar sends its command twice for a double click. Its clicks come after those on the
    // view bar, and the further pump gives a wrongly sent second view command the time to arrive
    // before the count.
    ASSERT_TRUE(uitest::PumpUntil([&] { return parent.Commands(32771).size() == 2; }));
    uitest::Pump(20);
    EXPECT_EQ(parent.Commands(34435).size(), 1u);
}

class MainToolBarTest : public ToolBarTest
{
protected:
    void SetUp() override
    {
        ToolBarTest::SetUp();
        frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 900), nullptr, 0);
        // Links the frame to the strip, so that a right click in a bar finds its way back to the
        // strip.
        frame.strip = &strip;
        ASSERT_TRUE(strip.Create(&frame, 10, 1234));
        strip.ShowWindow(SW_SHOW);
        g = strip.GetScrollButtonHeight();
        step = strip.GetScrollStep();
    }
    // The installed editor refers to a test's local variables and must not outlive the test, even
    // one that ends early on a failed assertion.
    void TearDown() override { SetLineStudyDefaultsEditor(nullptr); }
    // A strip tall enough to show `steps` whole glyph rows between the buttons.
    void Resize(int steps, int extra = 0)
    {
        strip.MoveWindow(0, 0, strip.GetWidth(), 2 * g + steps * step + extra);
    }
    // Sends a scroll command straight to the strip, so that no scroll button has to be hit.
    void Scroll(UINT command) { strip.SendMessage(WM_COMMAND, command); }
    int BarTop(int index)
    {
        CRect rect;
        strip.GetToolBar(index).GetWindowRect(&rect);
        strip.ScreenToClient(&rect);
        return rect.top;
    }

    CFrameStandIn frame;
    CMXMainToolBar strip;
    int g = 0;
    int step = 0;
};

// Checks the stacking with room for 30 rows when 18 are needed. The first three bars take three
// rows each, so the fourth starts nine steps below the first.
TEST_F(MainToolBarTest, StacksFourLargeBarsUnderTheUpButton)
{
    EXPECT_EQ(strip.GetWidth(), 2 * Cell24().cx + 1);
    EXPECT_EQ(step, Cell24().cy + 1);
    // 6 + 6 + 6 + 18 buttons, two a row.
    EXPECT_EQ(strip.GetTotalHeight(), 18 * step);
    EXPECT_EQ(strip.GetToolBar(3).GetItemID(0), 14000u);
    Resize(30);
    EXPECT_EQ(BarTop(0), g);
    EXPECT_EQ(BarTop(1), g + 3 * step);
    EXPECT_EQ(BarTop(3), g + 9 * step);
    EXPECT_FALSE(strip.GetScrollUpButton().IsWindowVisible()) << "everything fits";

    // The fixture's hint of 10 is less than two columns need and has no effect; 500 is more and
    // decides the width.
    CMXMainToolBar wide;
    ASSERT_TRUE(wide.Create(&frame, 500, 1235));
    EXPECT_EQ(wide.GetWidth(), 500) << "the width hint is the least width";
}

TEST_F(MainToolBarTest, ShortWindowScrollsUntilTheLastBarEndsAndGrowingTakesTheOffsetBack)
{
    // Room for five and a half rows, so that the rounding at the end of the scroll range is tested
    // too.
    Resize(5, step / 2);
    EXPECT_TRUE(strip.GetScrollUpButton().IsWindowVisible());
    EXPECT_TRUE(strip.GetScrollDownButton().IsWindowVisible());
    CRect down;
    strip.GetScrollDownButton().GetWindowRect(&down);
    strip.ScreenToClient(&down);
    EXPECT_EQ(down.bottom, 2 * g + 5 * step + step / 2);

    // The command names follow the movement of the bars: scroll up moves them up and raises the
    // offset, scroll down lowers it, and never below zero.
    Scroll(kMainToolBarScrollDown);
    EXPECT_EQ(strip.GetScrollOffset(), 0) << "nothing above the first bar";
    // Far more steps than there are rows, so the offset must stop by itself.
    for (int i = 0; i < 30; ++i)
        Scroll(kMainToolBarScrollUp);
    // Stops once the raw visible height reaches the end: 18 - 5.5 steps, rounded up.
    EXPECT_EQ(strip.GetScrollOffset(), 13 * step);
    EXPECT_EQ(BarTop(0), g - 13 * step);
    Scroll(kMainToolBarScrollDown);
    EXPECT_EQ(strip.GetScrollOffset(), 12 * step);
    // Back to the end of the range, so that growing the window has an offset to take back.
    Scroll(kMainToolBarScrollUp);

    // Eight of 18 rows are visible now, so the largest offset is 10 steps and the 13 from before
    // are cut down to it. With room for all 18 rows the offset falls to 0 and the scroll buttons
    // go.
    Resize(8);
    EXPECT_EQ(strip.GetScrollOffset(), 10 * step) << "no empty space below the last bar";
    EXPECT_TRUE(strip.GetScrollUpButton().IsWindowVisible());
    Resize(18);
    EXPECT_EQ(strip.GetScrollOffset(), 0);
    EXPECT_FALSE(strip.GetScrollUpButton().IsWindowVisible());
    EXPECT_FALSE(strip.GetScrollDownButton().IsWindowVisible());
}

TEST_F(MainToolBarTest, TooShortForOneStepStillShowsOneStep)
{
    // No room is left between the buttons. The strip counts one row as visible all the same, so
    // scrolling ends at 18 - 1 = 17 steps.
    Resize(0);
    for (int i = 0; i < 30; ++i)
        Scroll(kMainToolBarScrollUp);
    EXPECT_EQ(strip.GetScrollOffset(), 17 * step);
}

// A click in a nested bar must reach the frame above the strip, and the strip must refuse
// activation so that a click leaves the active window as it is.
TEST_F(MainToolBarTest, ButtonCommandsGoOnToTheParentAndClicksNeverActivate)
{
    Resize(30);
    CMXLargeGlyphToolBar& sizes = strip.GetToolBar(2);
    CRect rect;
    sizes.GetItemRect(4, &rect);
    uitest::SendClick(&sizes, MK_LBUTTON, rect.CenterPoint());
    ASSERT_TRUE(uitest::PumpUntil([&] { return frame.Commands(33809).size() == 1; }));
    EXPECT_EQ(strip.SendMessage(WM_MOUSEACTIVATE), MA_NOACTIVATE);
}

TEST_F(MainToolBarTest, RightClickOnADrawingToolOpensItsDefaultsEditor)
{
    Resize(30);
    std::vector<int> edited;
    SetLineStudyDefaultsEditor([&](int command) { edited.push_back(command); });
    CMXLargeGlyphToolBar& tools = strip.GetToolBar(3);
    CRect rect;
    tools.GetItemRect(4, &rect);
    // The click travels from the bar to the frame as AFX_WM_TOOLBARMENU, and the frame gives it to
    // the strip, which finds the button and calls the editor. This happens within the call, so no
    // pumping is needed.
    uitest::SendClick(&tools, MK_RBUTTON, rect.CenterPoint());
    EXPECT_EQ(edited, std::vector<int>{14014});

    strip.GetToolBar(0).GetItemRect(0, &rect);
    uitest::SendClick(&strip.GetToolBar(0), MK_RBUTTON, rect.CenterPoint());
    EXPECT_EQ(edited.size(), 1u) << "other bars have no defaults";

    tools.GetItemRect(4, &rect);
    // Item 4 is in the left column, and a rectangle's right edge is exclusive, so this is the
    // first pixel beyond the button.
    CPoint gap(rect.right, rect.CenterPoint().y); // the one-pixel gap between the columns
    tools.ClientToScreen(&gap);
    EXPECT_FALSE(strip.CommandFromPoint(&tools, gap)) << "between the buttons";
    // With the editor gone the very point that worked before must be declined.
    SetLineStudyDefaultsEditor(nullptr);
    CPoint centre = rect.CenterPoint();
    tools.ClientToScreen(&centre);
    EXPECT_FALSE(strip.CommandFromPoint(&tools, centre)) << "no editor installed";
}

TEST_F(MainToolBarTest, PaintsItsBackgroundInTheWindowColour)
{
    Resize(30, 40);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&strip);
    // A row 20 pixels below the last bar; the strip was made taller than its bars so that bare
    // background is there to sample.
    const int bottom = g + strip.GetTotalHeight() + 20;
    EXPECT_EQ(image.Pixel(2, bottom), GetMXVisualManager()->GetScheme().band0);
}

class LineToolMenuTest : public ControlTest
{
protected:
    // Posts itself again until a menu is open, then runs the action. It has to be called before
    // the tracking call, which blocks in a loop of its own, and a menu must really open, or it
    // goes on posting.
    static void WhenOpen(std::function<void()> action)
    {
        PostToUiThread(
            [action]
            {
                if (GetOpenMenu() == nullptr)
                    WhenOpen(action);
                else
                    action();
            });
    }
    // Measures an item as its owner would be asked to, with the table row as item data; the height
    // is handed out on request.
    UINT MeasuredWidth(int row, UINT* height = nullptr)
    {
        MEASUREITEMSTRUCT measure;
        measure.CtlType = ODT_MENU;
        measure.itemData = static_cast<UINT_PTR>(row);
        menu.MeasureItem(&measure);
        if (height != nullptr)
            *height = measure.itemHeight;
        return measure.itemWidth;
    }
    CMXLineToolMenu menu;
};

TEST_F(LineToolMenuTest, TrackingChecksTheCurrentToolAndAnswersTheChoice)
{
    UINT state = 0;
    UINT_PTR data = 0;
    WhenOpen(
        [&]
        {
            // The state is read while the menu is open and checked after tracking has returned.
            state = GetMenuState(GetOpenMenu(), 14005, MF_BYCOMMAND);
            data = GetMenuItemData(GetOpenMenu(), 14005, MF_BYCOMMAND);
            ChooseMenuItem(14008);
        });
    EXPECT_EQ(CMXLineToolMenu::TrackLineToolMenu(menu, 14005, 150, 150, &parent), 14008u);
    EXPECT_NE(state & MF_CHECKED, 0u);
    EXPECT_NE(state & MF_OWNERDRAW, 0u);
    // Tool 14005 is in row 9, so the item data cannot be derived from the command number.
    EXPECT_EQ(data, 9u) << "the item data is the table row";
    EXPECT_EQ(menu.GetMenuItemCount(), kLineToolCount);

    WhenOpen([] { EndMenu(); });
    EXPECT_EQ(CMXLineToolMenu::TrackLineToolMenu(menu, 14000, 150, 150, &parent), 0u) << "cancelled";
    EXPECT_EQ(menu.GetMenuItemCount(), kLineToolCount) << "rebuilt, not appended to";
    // Without a parent the call must return 0 at once. No action is queued here, so an open menu
    // would stay open.
    EXPECT_EQ(CMXLineToolMenu::TrackLineToolMenu(menu, 14000, 150, 150, nullptr), 0u);
}

TEST_F(LineToolMenuTest, ItemsAreMeasuredFromTheGlyphCellAndTheName)
{
    PrivateFonts& fonts = GetPrivateFonts();
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    // The expected widths are measured in the font the menu is expected to use; another font in
    // the dc would give other extents.
    dc.SelectObject(&fonts.font10);
    const int margin = static_cast<int>(4 * fonts.scale);
    UINT height = 0;
    EXPECT_EQ(static_cast<int>(MeasuredWidth(2, &height)),
              fonts.iconCell16.cx + 3 * margin + dc.GetTextExtent("Ray").cx);
    // Cell and margins are the same for both rows, so the difference between the widths is the
    // difference between the names alone.
    EXPECT_EQ(static_cast<int>(MeasuredWidth(7) - MeasuredWidth(2)),
              dc.GetTextExtent("Speed and Resistance Line").cx - dc.GetTextExtent("Ray").cx);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    // The taller of text and glyph cell decides the height. The scale is cut to a whole number
    // before it is doubled, so 1.5 adds 2 pixels and not 3.
    EXPECT_EQ(static_cast<int>(height),
              std::max<int>(metrics.tmHeight, fonts.iconCell16.cy) + 2 * static_cast<int>(fonts.scale));
    // Rows count from 0, so this number is the first one past the table.
    EXPECT_EQ(MeasuredWidth(kLineToolCount), 0u) << "not a tool row: left alone";
}

// Draws one item in each state into a bitmap, so no menu has to be opened.
TEST_F(LineToolMenuTest, SelectedItemsUseTheSelectionBackground)
{
    CDC dc;
    CBitmap bitmap;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 200, 40));
    // A new memory dc has just a one-pixel bitmap, so a larger one must be selected before there
    // is anything to draw on.
    dc.SelectObject(&bitmap);
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    for (const bool selected : {false, true})
    {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_MENU;
        draw.hDC = &dc;
        draw.rcItem = CRect(0, 0, 200, 30);
        draw.itemData = 1;
        draw.itemState = selected ? ODS_SELECTED : 0;
        menu.DrawItem(&draw);
        // The last column and first row of the item, a corner beyond the glyph and the name, where
        // the background shows.
        EXPECT_EQ(dc.GetPixel(199, 0), selected ? scheme.selectionBackground : scheme.band0);
        int text = 0;
        // Counts pixels that have exactly the text colour, so the selected item has to keep the
        // normal text colour on its changed background.
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 30; ++y)
                text += dc.GetPixel(x, y) == scheme.text ? 1 : 0;
        EXPECT_GT(text, 0) << "glyph and name drawn";
    }
}
} // namespace
} // namespace ui_tests
