/*
 * Checks the themed control colours, the painting of button faces and marker strips, the scaling
 * of metrics, and context menus run through the real UI message queue. The colour and button-face
 * tests hold the light scheme with a SchemeGuard, and painting goes to a memory bitmap whose
 * pixels are read back. TrackContextMenu blocks until its menu closes, so those tests first queue
 * an action that runs inside the menu's loop and chooses, cancels or quits. ShowPopupMenu returns
 * at once, so its test acts directly and then pumps messages until the posted command arrives.
 */
#include "UiTestSupport.h"

#include "../platform_ui/RecordingWnd.h"
#include "../support/ui/UiTestSupport.h"
#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "platform/menus/Menu.h"
#include "platform/window/Application.h"

#include <memory>

namespace ui_tests
{
// A dialog-like parent 200 x 200 with statics whose colours it asks for.
class CtlColors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
        dc.CreateCompatibleDC(nullptr);
    }
    CStatic* AddStatic(UINT id, const CRect& rect)
    {
        statics.push_back(std::make_unique<CStatic>());
        // EXPECT is used because the function returns a value, and the ASSERT macros need a void
        // function.
        EXPECT_TRUE(statics.back()->Create("text", WS_CHILD | WS_VISIBLE, rect, &parent, id));
        return statics.back().get();
    }
    // Set while the fixture is constructed, before SetUp. Being the first member it is destroyed
    // last, so the previous scheme returns only after the windows and the DC are gone.
    SchemeGuard scheme{kSchemeLight};
    const CMXColorScheme& light = GetSchemeRecord(kSchemeLight);
    CWnd parent;
    // Declared after parent, so the statics are destroyed before it. Holding them by pointer keeps
    // the addresses returned by AddStatic valid when the vector grows.
    std::vector<std::unique_ptr<CStatic>> statics;
    CDC dc;
};

TEST_F(CtlColors, StaticsWithAccentIdsGetTheAccentText)
{
    struct Case
    {
        UINT id;
        COLORREF text;
    };
    // The accent range is 65500 to 65511 inclusive: both ends, one id inside and the neighbours on
    // either side are tried. The plain ids come last on the same DC, so an accent colour left over
    // from an earlier call would show.
    const Case cases[] = {{65505, light.accentText},
                          {65500, light.accentText},
                          {65511, light.accentText},
                          {65499, light.text},
                          {65512, light.text}};
    for (const Case& c : cases)
    {
        CStatic* label = AddStatic(c.id, CRect(0, 0, 50, 20));
        // The call has two results: the returned brush, and the text colour and background mode it
        // sets on the DC.
        CBrush* brush = ThemedCtlColor(&dc, label, CTLCOLOR_STATIC);
        EXPECT_EQ(dc.GetTextColor(), c.text) << c.id;
        EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
        EXPECT_EQ(brush, light.band0Brush);
    }
}

TEST_F(CtlColors, SplitBandsChooseByTheControlsBottom)
{
    CStatic* lower = AddStatic(1, CRect(10, 150, 60, 170)); // bottom 170 reaches the band top
    CStatic* upper = AddStatic(2, CRect(10, 10, 60, 30));
    // The last argument is the top of the lower band. The control's bottom is compared with it:
    // 170 is at or below 120 and takes band 2, while 30 in the next control is above it and takes
    // band 0.
    EXPECT_EQ(ThemedCtlColor(&dc, lower, CTLCOLOR_DLG, 9, 120), light.band2Brush);
    EXPECT_EQ(dc.GetTextColor(), light.band2Text);
    EXPECT_EQ(dc.GetBkColor(), light.band2);
    EXPECT_EQ(ThemedCtlColor(&dc, upper, CTLCOLOR_DLG, 9, 120), light.band0Brush);
    EXPECT_EQ(ThemedCtlColor(&dc, upper, CTLCOLOR_DLG, 7, 120), light.band1Brush);
    EXPECT_EQ(ThemedCtlColor(&dc, lower, CTLCOLOR_DLG, 8, 170), light.band1Brush)
        << "bottom equal to the top is lower";
    // A list ignores the band.
    EXPECT_EQ(ThemedCtlColor(&dc, lower, CTLCOLOR_LISTBOX, 2, 0), light.band0Brush);
    // Band 4 in Light pairs the 0xE5E5E5 brush with the 0xFFFFFF background.
    EXPECT_EQ(ThemedCtlColor(&dc, upper, CTLCOLOR_BTN, 4, 0), light.band4Brush);
    EXPECT_EQ(dc.GetBkColor(), 0xFFFFFFu);
    // Scroll bars take the system brush, whatever the scheme.
    EXPECT_EQ(ThemedCtlColor(&dc, upper, CTLCOLOR_SCROLLBAR, 0, 0), GetSysColorBrush(COLOR_SCROLLBAR));
}

using Faces = MemoryDc;

TEST_F(Faces, FlatButtonShowsAFaceOnlyWhenHoveredOrPressed)
{
    SchemeGuard scheme(kSchemeLight);
    CMXVisualManager* manager = GetMXVisualManager();
    const CRect rect(0, 0, 40, 22);
    MXPushButtonState state;
    state.flat = true;
    EXPECT_TRUE(manager->OnDrawPushButtonFace(&dc, rect, state));
    // The call reports success although it paints nothing: row 11, halfway down the button, is
    // still white over the full width.
    EXPECT_EQ(Row(11, 0, 40), std::string(40, '.'));

    state.hovered = true;
    EXPECT_TRUE(manager->OnDrawPushButtonFace(&dc, rect, state));
    // Picture 1 (hovered) has a blue border.
    const COLORREF border = dc.GetPixel(0, 11);
    // Comparing channels instead of an exact colour leaves the picture free to change its shade.
    EXPECT_GT(GetBValue(border), GetRValue(border));
}

TEST_F(Faces, FaceColourSitsInsideAOnePixelBackgroundBorder)
{
    SchemeGuard scheme(kSchemeLight);
    MXPushButtonState state;
    state.faceColor = RGB(255, 0, 0);
    GetMXVisualManager()->OnDrawPushButtonFace(&dc, CRect(0, 0, 40, 22), state);
    const COLORREF inside = dc.GetPixel(20, 11);
    EXPECT_GT(GetRValue(inside), 200);
    EXPECT_LT(GetGValue(inside), 100) << "the face colour shows through the band-face picture";
    // Pure red has no green, so a high green value here shows that the face colour does not reach
    // the edge.
    const COLORREF edge = dc.GetPixel(0, 11);
    EXPECT_GT(GetGValue(edge), 150) << "the border is the window background, lightened by the picture";
}

TEST_F(Faces, MarkerStripFillsAndMovesTheRectangle)
{
    CMXVisualManager* manager = GetMXVisualManager();
    // Read from the metrics, so the checks hold at whatever scale is in use.
    const int stripe = manager->GetMetrics().stripeWidth;
    CRect rect(10, 10, 50, 30);
    manager->DrawMarkerStrip(&dc, &rect, kRed);
    // The caller's rectangle is changed: its left edge moves past the strip, leaving the rest for
    // further drawing. The strip itself starts one pixel in, at x = 11, and leaves the last row, y
    // = 29, unpainted.
    EXPECT_EQ(rect.left, 10 + stripe);
    EXPECT_EQ(dc.GetPixel(11, 11), kRed);
    EXPECT_EQ(dc.GetPixel(10, 11), kWhite);
    EXPECT_EQ(dc.GetPixel(11 + stripe, 11), kWhite);
    EXPECT_EQ(dc.GetPixel(11, 29), kWhite);
}

TEST(MXMetrics, ScaleRoundsToTheNearestPixel)
{
    const MXMetrics m = MXMetrics::Scaled(1.5);
    EXPECT_EQ(m.frameWidth, 12);
    EXPECT_EQ(m.captionHeight, 33);
    // A base size of 13 fits both checks: 13 * 1.5 = 19.5 goes up to 20, and 13 * 1.25 = 16.25
    // goes down to 16. Plain truncation would give 19 here.
    EXPECT_EQ(m.checkSize, 20);
    EXPECT_EQ(m.paneButtonInset, 27);
    EXPECT_EQ(MXMetrics::Scaled(1.25).checkSize, 16);
    EXPECT_EQ(MXMetrics::Scaled(1.0).closeButtonWidth, 48);
}

class ContextMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
        menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, 101, "First");
        AppendMenu(menu, MF_STRING, 102, "Second");
    }
    void TearDown() override
    {
        // The menu may be null or already destroyed by then, as when a pop-up has taken it over,
        // and must not be destroyed a second time.
        if (IsMenu(menu))
            DestroyMenu(menu);
    }
    // Runs `action` on the UI thread once the menu shows.
    static void WhenOpen(std::function<void()> action)
    {
        // Posts itself again until a menu is open, letting the message loop run between tries. It
        // must be called before the blocking call that opens the menu. The action is captured by
        // value because this function returns before it runs.
        PostToUiThread(
            [action]
            {
                if (GetOpenMenu() == nullptr)
                    WhenOpen(action);
                else
                    action();
            });
    }
    wndtest::CRecordingWnd owner;
    // Null until SetUp creates the menu, so TearDown also works when SetUp stops early.
    HMENU menu = nullptr;
};

TEST_F(ContextMenus, TrackedMenuReturnsTheChosenCommandAndSendsItWhenAsked)
{
    WhenOpen([] { ChooseMenuItem(102); });
    EXPECT_EQ(TrackContextMenu(menu, 10, 10, &owner, false), 102u);
    EXPECT_EQ(owner.Count(WM_COMMAND), 0);

    // The same handle is tracked again: tracking does not destroy the menu, so it remains the
    // caller's.
    WhenOpen([] { ChooseMenuItem(101); });
    EXPECT_EQ(TrackContextMenu(menu, 10, 10, &owner, true), 101u);
    EXPECT_EQ(owner.Commands(101).size(), 1u) << "sent before the call returns";

    WhenOpen([] { EndMenu(); });
    // With no command chosen the result is 0, and a null owner is accepted even when sending is
    // asked for.
    EXPECT_EQ(TrackContextMenu(menu, 10, 10, nullptr, true), 0u) << "cancelled, no owner";
}

TEST_F(ContextMenus, QuitEndsTheWaitAndStaysPending)
{
    WhenOpen([] { PostQuitMessage(3); });
    // The quit closes the menu without a choice, so 0 is returned and no command is sent. The
    // request and its exit code 3 must outlive the menu's loop.
    EXPECT_EQ(TrackContextMenu(menu, 10, 10, &owner, true), 0u);
    EXPECT_TRUE(ui_thread_detail::QuitRequested());
    EXPECT_EQ(ui_thread_detail::QuitExitCode(), 3);
    EXPECT_EQ(owner.Count(WM_COMMAND), 0);
    // The main loop takes the quit, as it would in the program, so that the
    // tests after this one start with none pending.
    ui_thread_detail::ClearQuitRequest();
    // Queued as a task, so the quit is raised from within the loop that Run starts. Run then
    // returns its code and leaves no request pending.
    PostToUiThread([] { PostQuitMessage(3); });
    CWinApp app;
    EXPECT_EQ(app.Run(), 3);
    EXPECT_FALSE(ui_thread_detail::QuitRequested());
}

// A pop-up menu exists when ShowPopupMenu returns, and the caller goes on without waiting for
// the choice; a second one replaces the first, and the choice arrives as a posted command.
TEST_F(ContextMenus, PopupMenuShowsBeforeTheCallReturnsAndPostsTheCommand)
{
    ASSERT_TRUE(ShowPopupMenu(menu, 10, 10, &owner));
    // Keeps the handle for the later checks, since the member is cleared to stop TearDown from
    // destroying a menu it no longer owns.
    const HMENU first = menu;
    menu = nullptr; // the pop-up owns it now
    EXPECT_EQ(GetOpenMenu(), first);

    HMENU second = CreatePopupMenu();
    AppendMenu(second, MF_STRING, 201, "Other");
    ASSERT_TRUE(ShowPopupMenu(second, 10, 10, &owner));
    EXPECT_FALSE(IsMenu(first)) << "replaced, and gone with its pop-up";
    EXPECT_EQ(GetOpenMenu(), second);
    ASSERT_TRUE(ChooseMenuItem(201));
    // The command is posted, so it reaches the owner only once messages are pumped.
    EXPECT_TRUE(uitest::PumpUntil([&] { return owner.Commands(201).size() == 1; }));
    EXPECT_EQ(GetOpenMenu(), nullptr);
    EXPECT_FALSE(IsMenu(second));
    // The replaced menu must close without sending a command of its own.
    EXPECT_TRUE(owner.Commands(101).empty());

    // While a context menu is tracked in its own loop no pop-up can show: the caller keeps its menu.
    HMENU third = CreatePopupMenu();
    AppendMenu(third, MF_STRING, 301, "Third");
    // Starts as true so that the check below also fails if the queued action never runs.
    bool shownWhileTracking = true;
    HMENU tracked = CreatePopupMenu();
    AppendMenu(tracked, MF_STRING, 401, "Tracked");
    // Capturing by reference works because TrackContextMenu returns only after this action has
    // ended the menu, while the locals are still alive.
    WhenOpen(
        [&]
        {
            shownWhileTracking = ShowPopupMenu(third, 10, 10, &owner);
            EndMenu();
        });
    EXPECT_EQ(TrackContextMenu(tracked, 10, 10, &owner, false), 0u);
    EXPECT_FALSE(shownWhileTracking);
    EXPECT_TRUE(IsMenu(third));
    // Both menus are still the test's to destroy: the pop-up was refused, and tracking does not
    // take ownership.
    DestroyMenu(third);
    DestroyMenu(tracked);
    EXPECT_FALSE(ShowPopupMenu(nullptr, 0, 0, &owner));
}
} // namespace ui_tests
