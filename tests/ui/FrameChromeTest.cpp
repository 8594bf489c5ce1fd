// Caption-less windows that draw their own frame: the caption-button sets,
// one button layout for painting, clicks and the menu position, hit testing,
// the button mouse handling and what the frame paints.
#include "UiTestSupport.h"

#include "core/util/PrivateFonts.h"
#include "platform/window/NonClient.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/ControlRenderer.h"
#include "ui/theme/VisualManager.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ui_tests
{
namespace
{
constexpr COLORREF kContent = RGB(0, 160, 0);

// Fills its whole client area with one known colour, so a single pixel read from the parent's
// image tells whether the frame has painted over the content.
class CContentWnd : public CWnd
{
protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, kContent);
    }
};

// Wires the chrome operations as a frame window does.
class CChromeWnd : public CWnd
{
public:
    // With all three flags set the buttons run close, maximise, restore, minimise, toggle, float,
    // link group. There is no dock button, because float and dock exclude each other.
    CChromeWnd() { CMXVisualManager::BuildCaptionButtons(buttons, true, true, true); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Commands are recorded and go no further. Passed on to the base class, SC_CLOSE would
        // close the window in the middle of a test.
        if (message == WM_SYSCOMMAND || message == WM_COMMAND)
        {
            posted.emplace_back(message, wParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The one button set that sizing, painting, hit testing and the mouse calls all work on. It
    // holds the order and visibility of the buttons as well as the hovered and pressed index.
    CMXCaptionButtons buttons;
    CContentWnd content;
    bool active = false;
    std::vector<std::pair<UINT, WPARAM>> posted;

protected:
    void OnSize(UINT type, int cx, int cy) override
    {
        CWnd::OnSize(type, cx, cy);
        // Places the content, decides which buttons show and gives the window its region. Until
        // this has run, no button is visible.
        GetMXVisualManager()->OnChromeSize(this, &content, buttons, cx, cy);
    }
    void OnPaint() override { GetMXVisualManager()->DrawChromeFrame(this, active, buttons, nullptr, false); }
    // Claims the background as erased, so that nothing but DrawChromeFrame paints the window.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

// Gives each test a fresh popup window with its content. The style has no system border or
// caption, so client and window sizes agree and kWidth and kHeight serve directly as client
// coordinates.
class FrameChromeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Chart", WS_POPUP | WS_VISIBLE,
                                 CRect(40, 40, 40 + kWidth, 40 + kHeight), nullptr, 0));
        ASSERT_TRUE(wnd.content.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &wnd, 1));
        // Sized again now that the content exists.
        wnd.MoveWindow(40, 40, kWidth + 1, kHeight);
        // WM_SIZE comes only when the size really changes. Going to 501 pixels wide and back to
        // 500 makes OnSize run with the content in place; moving to the same size would not.
        wnd.MoveWindow(40, 40, kWidth, kHeight);
    }
    // The position counts from the right end of the caption, with close at 0. The result for a
    // missing command is -1, the same value CaptionButtonAt gives for no button, so callers must
    // ask for a command that is in the set.
    int IndexOf(int command) const
    {
        for (int i = 0; i < static_cast<int>(wnd.buttons.entries.size()); ++i)
            if (wnd.buttons.entries[i].command == command)
                return i;
        return -1;
    }
    CPoint CentreOf(int command) const
    {
        CRect rect;
        // A hidden button has no rectangle, so this works only for commands now showing. The cast
        // is there because the call takes a non-const window.
        EXPECT_TRUE(vm->GetCaptionButtonRect(const_cast<CChromeWnd*>(&wnd), wnd.buttons, &rect, command));
        return rect.CenterPoint();
    }
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 300;
    CMXVisualManager* vm = GetMXVisualManager();
    // Expected positions are worked out from the manager's own metrics instead of fixed pixel
    // numbers, so they follow whatever sizes it uses.
    const MXMetrics& m = GetMXVisualManager()->GetMetrics();
    CChromeWnd wnd;
};

// The caption writes "Float" or "Dock" right of the button's inset: the button's picture
// keeps its symbol inside the inset, or the word is written over it.
TEST(CaptionButtonPictures, FloatAndDockSymbolsStayInTheInset)
{
    EnsureGuiApplication();
    const MXMetrics nominal;
    // A strong magenta, so that a pixel the renderer has touched can be told from the background.
    constexpr COLORREF kBackground = RGB(255, 0, 255);
    for (UINT id : {437u, 438u, 425u, 426u}) // float and dock, light and dark
    {
        CMXControlRenderer renderer;
        ASSERT_TRUE(
            renderer.Load(id, CSize(nominal.paneButtonWidth, nominal.captionButtonHeight), {3, 1, 1, 3}))
            << id;
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, nominal.paneButtonWidth, nominal.captionButtonHeight));
        CBitmap* old = dc.SelectObject(&bitmap);
        const CRect rect(0, 0, nominal.paneButtonWidth, nominal.captionButtonHeight);
        dc.FillSolidRect(&rect, kBackground);
        renderer.Draw(&dc, rect, 0);
        int symbolPixels = 0;
        int beyondInset = 0;
        // The outermost column on each side is left out of the count. The other columns are split
        // at the inset: those left of it may hold the symbol, those from it on must stay
        // background.
        for (int y = 0; y < rect.bottom; ++y)
            for (int x = 1; x < rect.right - 1; ++x)
                if (dc.GetPixel(x, y) != kBackground)
                    ++(x < nominal.paneButtonInset ? symbolPixels : beyondInset);
        // Without a minimum of drawn pixels, a picture that painted nothing would pass the inset
        // check.
        EXPECT_GT(symbolPixels, 20) << id;
        EXPECT_EQ(beyondInset, 0) << id;
        // The bitmap is destroyed before the DC, being declared after it, and GDI does not delete
        // a bitmap that is still selected.
        dc.SelectObject(old);
    }
}

TEST(CaptionButtonSets, OrderAndKindsFollowTheFlags)
{
    EnsureGuiApplication();
    struct Case
    {
        bool docked, group, toggle;
        std::vector<int> commands;
    };
    const std::vector<int> system = {static_cast<int>(SC_CLOSE), static_cast<int>(SC_MAXIMIZE),
                                     static_cast<int>(SC_RESTORE), static_cast<int>(SC_MINIMIZE)};
    auto with = [&](std::vector<int> tail)
    {
        std::vector<int> all = system;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // The four system buttons come first in each set. After them stand the toggle if asked for,
    // then float when docked or dock when not, then the link group if asked for.
    const Case cases[] = {
        {true, true, false, with({ID_CAPTION_FLOAT, ID_CAPTION_LINK_GROUP})},
        {true, false, true, with({ID_CAPTION_TOGGLE, ID_CAPTION_FLOAT})},
        {false, true, true, with({ID_CAPTION_TOGGLE, ID_CAPTION_DOCK, ID_CAPTION_LINK_GROUP})},
        {false, false, false, with({ID_CAPTION_DOCK})},
    };
    for (const Case& c : cases)
    {
        CMXCaptionButtons set;
        CMXVisualManager::BuildCaptionButtons(set, c.docked, c.group, c.toggle);
        std::vector<int> commands;
        for (const CMXCaptionButton& entry : set.entries)
        {
            commands.push_back(entry.command);
            // System command values such as SC_CLOSE, 0xF060, start at 0xF000, and the caption's
            // own ids lie below. The flag decides whether a click posts WM_SYSCOMMAND or
            // WM_COMMAND.
            const bool isSystem = entry.command >= 0xF000;
            EXPECT_EQ(entry.postsSystemCommand != 0, isSystem) << entry.command;
            const bool paneButton = entry.command == ID_CAPTION_FLOAT || entry.command == ID_CAPTION_DOCK ||
                                    entry.command == ID_CAPTION_LINK_GROUP;
            // Float, dock and link group stand apart from their right neighbour; the toggle and
            // the system buttons join theirs directly.
            EXPECT_EQ(entry.gapBefore != 0, paneButton) << entry.command;
            EXPECT_FALSE(entry.visible) << "nothing shows before the first size";
        }
        EXPECT_EQ(commands, c.commands);
    }
    CMXCaptionButtons main;
    CMXVisualManager::BuildFrameCaptionButtons(main);
    ASSERT_EQ(main.entries.size(), 4u);
    EXPECT_EQ(main.entries.back().command, static_cast<int>(SC_MINIMIZE));
}

TEST_F(FrameChromeTest, SizingPlacesTheContentAndTheButtonsFromTheRight)
{
    CRect content;
    wnd.content.GetWindowRect(&content);
    wnd.ScreenToClient(&content);
    EXPECT_EQ(content, CRect(m.frameWidth, m.frameHeight + m.captionHeight, kWidth - m.frameWidth,
                             kHeight - m.frameHeight));
    CRgn region;
    // GetWindowRgn reports an error for a window that has no region, so another result shows that
    // sizing has set one.
    EXPECT_NE(wnd.GetWindowRgn(&region), RGN_ERROR) << "rounded corners";

    // Not maximised: maximise shows, restore does not.
    EXPECT_TRUE(wnd.buttons.entries[IndexOf(SC_MAXIMIZE)].visible);
    EXPECT_FALSE(wnd.buttons.entries[IndexOf(SC_RESTORE)].visible);
    CRect rect;
    EXPECT_FALSE(vm->GetCaptionButtonRect(&wnd, wnd.buttons, &rect, SC_RESTORE));

    const CRect close = vm->CaptionButtonRect(wnd.buttons, IndexOf(SC_CLOSE), kWidth);
    EXPECT_EQ(close, CRect(kWidth - m.frameWidth - m.closeButtonWidth, 0, kWidth - m.frameWidth,
                           m.captionButtonHeight));
    const CRect maximize = vm->CaptionButtonRect(wnd.buttons, IndexOf(SC_MAXIMIZE), kWidth);
    // A right edge is exclusive. If close starts at x 450, maximise ends at 451 and both contain
    // column 450.
    EXPECT_EQ(maximize.right, close.left + 1) << "neighbours overlap by one pixel";
    const CRect minimize = vm->CaptionButtonRect(wnd.buttons, IndexOf(SC_MINIMIZE), kWidth);
    EXPECT_EQ(minimize.right, maximize.left + 1) << "the hidden restore button takes no room";
    const CRect toggle = vm->CaptionButtonRect(wnd.buttons, IndexOf(ID_CAPTION_TOGGLE), kWidth);
    const CRect floatButton = vm->CaptionButtonRect(wnd.buttons, IndexOf(ID_CAPTION_FLOAT), kWidth);
    // The gap is added to the one-pixel overlap: with the toggle's left edge at 300 and a frame
    // width of 8, float would end at 293.
    EXPECT_EQ(floatButton.right, toggle.left + 1 - m.frameWidth) << "a gap entry stands a frame width left";
    const CRect group = vm->CaptionButtonRect(wnd.buttons, IndexOf(ID_CAPTION_LINK_GROUP), kWidth);
    EXPECT_EQ(group.right, floatButton.left + 1 - m.frameWidth);
    EXPECT_EQ(group.Width(), m.paneButtonWidth);
}

// The link-group menu opens below the rectangle GetCaptionButtonRect gives:
// a click there must land on that very button, and the gap beside it on none.
TEST_F(FrameChromeTest, ClicksAndTheMenuPositionUseThePaintedLayout)
{
    for (int command : {static_cast<int>(SC_CLOSE), static_cast<int>(SC_MINIMIZE), ID_CAPTION_TOGGLE,
                        ID_CAPTION_FLOAT, ID_CAPTION_LINK_GROUP})
    {
        CRect rect;
        ASSERT_TRUE(vm->GetCaptionButtonRect(&wnd, wnd.buttons, &rect, command));
        EXPECT_EQ(rect, vm->CaptionButtonRect(wnd.buttons, IndexOf(command), kWidth));
        EXPECT_EQ(vm->CaptionButtonAt(&wnd, wnd.buttons, rect.left, rect.top), IndexOf(command)) << command;
        // The last column of a rectangle is right - 1, which also belongs to the neighbour on the
        // right, so right - 2 is the last one that is the button's alone. The bottom row, bottom -
        // 1, is not shared.
        EXPECT_EQ(vm->CaptionButtonAt(&wnd, wnd.buttons, rect.right - 2, rect.bottom - 1), IndexOf(command))
            << "its right pixel is shared with its right neighbour";
    }
    const CRect group = vm->CaptionButtonRect(wnd.buttons, IndexOf(ID_CAPTION_LINK_GROUP), kWidth);
    // Float starts at group.right - 1 plus a frame width, so this point falls between the two
    // buttons as long as the frame is more than 2 pixels wide.
    EXPECT_EQ(vm->CaptionButtonAt(&wnd, wnd.buttons, group.right + 1, 5), -1)
        << "the gap belongs to no button";
}

TEST_F(FrameChromeTest, HitTestsOfBordersCaptionAndButtons)
{
    const int f = m.frameWidth;
    const int h = m.frameHeight;
    const int sysMenu = GetSystemMetrics(SM_CXSMICON);
    struct Case
    {
        CPoint point;
        LRESULT normal;
    };
    // Points are in client coordinates. The buttons answer HTCLIENT, not codes such as HTCLOSE, so
    // that their mouse messages arrive as ordinary client messages, which the button handling
    // needs.
    const Case cases[] = {
        {{2, 2}, HTTOPLEFT},
        {{kWidth / 3, 2}, HTTOP},
        {{kWidth - 2, 2}, HTTOPRIGHT},
        {{2, kHeight - 2}, HTBOTTOMLEFT},
        {{kWidth / 2, kHeight - 2}, HTBOTTOM},
        {{kWidth - 2, kHeight - 2}, HTBOTTOMRIGHT},
        {{2, kHeight / 2}, HTLEFT},
        {{kWidth - 2, kHeight / 2}, HTRIGHT},
        {{f + sysMenu - 1, h + 1}, HTSYSMENU},
        {{f + sysMenu + 40, h + 5}, HTCAPTION},
        {{kWidth / 2, kHeight / 2}, HTCLIENT},
        {CentreOf(SC_CLOSE), HTCLIENT},
        {CentreOf(ID_CAPTION_LINK_GROUP), HTCLIENT},
    };
    auto test = [&](bool maximized)
    {
        for (const Case& c : cases)
        {
            // The hit test takes screen coordinates, as WM_NCHITTEST delivers them.
            CPoint screen = c.point;
            wnd.ClientToScreen(&screen);
            const LRESULT hit = vm->ChromeHitTest(&wnd, wnd.buttons, screen);
            // The eight sizing codes are consecutive, HTLEFT 10 to HTBOTTOMRIGHT 17, so a range
            // check finds them. A maximised window answers HTBORDER there, which offers no
            // resizing; the other codes stay the same.
            const bool border = c.normal >= HTLEFT && c.normal <= HTBOTTOMRIGHT;
            EXPECT_EQ(hit, maximized && border ? HTBORDER : c.normal)
                << c.point.x << "," << c.point.y << (maximized ? " maximised" : "");
        }
    };
    test(false);
    // Only the style bit changes, not the size, so the points and button places worked out above
    // still hold.
    wnd.ModifyStyle(0, WS_MAXIMIZE);
    test(true);
    wnd.ModifyStyle(WS_MAXIMIZE, 0);
}

TEST_F(FrameChromeTest, MaximisedWindowShowsRestore)
{
    wnd.ModifyStyle(0, WS_MAXIMIZE);
    // Changing the style bit sends no WM_SIZE, so the layout is called by hand to choose again
    // between maximise and restore.
    vm->OnChromeSize(&wnd, &wnd.content, wnd.buttons, kWidth, kHeight);
    EXPECT_FALSE(wnd.buttons.entries[IndexOf(SC_MAXIMIZE)].visible);
    EXPECT_TRUE(wnd.buttons.entries[IndexOf(SC_RESTORE)].visible);
    wnd.ModifyStyle(WS_MAXIMIZE, 0);
}

TEST_F(FrameChromeTest, OnlyAReleaseOverThePressedButtonPostsItsCommand)
{
    const CPoint close = CentreOf(SC_CLOSE);
    const CPoint group = CentreOf(ID_CAPTION_LINK_GROUP);
    const CPoint elsewhere(kWidth / 2, kHeight / 2);
    struct Case
    {
        const char* name;
        CPoint down, up;
        std::vector<std::pair<UINT, WPARAM>> posted;
    };
    // Press and release must hit the same button. The link group shows the WM_COMMAND path and
    // close the WM_SYSCOMMAND one; the last three cases must post nothing.
    const Case cases[] = {
        {"close", close, close, {{WM_SYSCOMMAND, SC_CLOSE}}},
        {"group", group, group, {{WM_COMMAND, ID_CAPTION_LINK_GROUP}}},
        {"released elsewhere", close, elsewhere, {}},
        {"released over another button", close, group, {}},
        {"pressed outside the buttons", elsewhere, elsewhere, {}},
    };
    for (const Case& c : cases)
    {
        // One window serves all the cases, so what an earlier case recorded is dropped first.
        wnd.posted.clear();
        const bool pressed = vm->ChromeLButtonDown(&wnd, wnd.buttons, c.down.x, c.down.y);
        EXPECT_EQ(pressed, vm->CaptionButtonAt(&wnd, wnd.buttons, c.down.x, c.down.y) >= 0) << c.name;
        const bool sent = vm->ChromeLButtonUp(&wnd, wnd.buttons, c.up.x, c.up.y);
        EXPECT_EQ(sent, !c.posted.empty()) << c.name;
        EXPECT_EQ(wnd.buttons.pressed, -1) << c.name << ": the pressed look is cleared";
        // The command is posted, not sent, so it reaches WindowProc only when messages are pumped.
        // Where nothing is expected the wait is over at once, and the pump after it gives an
        // unwanted message the chance to show up.
        uitest::PumpUntil([&] { return wnd.posted.size() >= c.posted.size(); }, 2000);
        uitest::Pump(0);
        EXPECT_EQ(wnd.posted, c.posted) << c.name;
    }
}

TEST_F(FrameChromeTest, HoverAsksForOneLeaveNoticeUntilTheMouseLeaves)
{
    const CPoint close = CentreOf(SC_CLOSE);
    // The result tells whether the hovered button changed: true on entering close, false one pixel
    // further on the same button, true again on moving off to the content.
    EXPECT_TRUE(vm->ChromeMouseMove(&wnd, wnd.buttons, close.x, close.y));
    EXPECT_TRUE(wnd.buttons.tracking);
    EXPECT_EQ(wnd.buttons.hovered, IndexOf(SC_CLOSE));
    EXPECT_FALSE(vm->ChromeMouseMove(&wnd, wnd.buttons, close.x + 1, close.y)) << "same button";
    EXPECT_TRUE(vm->ChromeMouseMove(&wnd, wnd.buttons, kWidth / 2, kHeight / 2));
    EXPECT_EQ(wnd.buttons.hovered, -1);
    vm->ChromeMouseMove(&wnd, wnd.buttons, close.x, close.y);
    vm->ChromeMouseLeave(&wnd, wnd.buttons);
    EXPECT_FALSE(wnd.buttons.tracking);
    // No hover is -1 and not 0, because 0 is the index of the first button, close.
    EXPECT_EQ(wnd.buttons.hovered, -1);
}

TEST_F(FrameChromeTest, PaintsCaptionAndBordersAroundTheUntouchedContent)
{
    const CMXColorScheme& scheme = GetColorScheme();
    for (bool active : {false, true})
    {
        wnd.active = active;
        wnd.Invalidate();
        const uitest::WindowImage image = uitest::PrintWindowToImage(&wnd);
        const int f = m.frameWidth;
        const int h = m.frameHeight;
        // The inactive caption is one flat colour, so row 2 will do. The active one is a gradient,
        // so only a row at its very top can be compared with captionTop.
        if (!active)
            EXPECT_EQ(image.Pixel(kWidth / 3, 2), scheme.inactiveCaption);
        else
            EXPECT_EQ(image.Pixel(kWidth / 3, 1), scheme.captionTop) << "the gradient starts at the top";
        EXPECT_EQ(image.Pixel(f / 2, kHeight / 2), scheme.chromeFrame);
        EXPECT_EQ(image.Pixel(kWidth - f / 2, kHeight / 2), scheme.chromeFrame);
        EXPECT_EQ(image.Pixel(kWidth / 2, kHeight - h / 2), scheme.chromeFrame);
        EXPECT_EQ(image.Pixel(kWidth / 2, kHeight / 2), kContent);
        // This is the top left corner the sizing test expects for the content. The caption above
        // it and the border to its left must both stop one pixel short.
        EXPECT_EQ(image.Pixel(f, h + m.captionHeight), kContent) << "the content's first pixel is its own";
    }
}
// The link-group button writes "Group" on the caption beside its colour chip: in either scheme,
// active or not, whatever the group, the word is in the caption's text colour and reads.
TEST_F(FrameChromeTest, TheGroupWordTakesTheCaptionTextColour)
{
    // Adds up the differences of the three channels, from 0 for equal colours to 765 for black
    // against white; RGB(10, 20, 30) is 60 away from black.
    const auto distance = [](COLORREF a, COLORREF b)
    {
        return std::abs(static_cast<int>(GetRValue(a)) - GetRValue(b)) +
               std::abs(static_cast<int>(GetGValue(a)) - GetGValue(b)) +
               std::abs(static_cast<int>(GetBValue(a)) - GetBValue(b));
    };
    for (int schemeIndex : {kSchemeDark, kSchemeLight})
    {
        SchemeGuard guard(schemeIndex);
        const CMXColorScheme& scheme = GetColorScheme();
        for (bool active : {false, true})
            for (int group : {0, 1, 3, 6})
            {
                wnd.active = active;
                wnd.buttons.group = group;
                wnd.Invalidate();
                const uitest::WindowImage image = uitest::PrintWindowToImage(&wnd);
                CRect rect;
                ASSERT_TRUE(vm->GetCaptionButtonRect(&wnd, wnd.buttons, &rect, ID_CAPTION_LINK_GROUP));
                const COLORREF expected = active ? scheme.captionText : scheme.inactiveCaptionText;
                // The pixel of the word that stands out most from the caption behind it, left of
                // the chip (the right inset).
                int contrast = 0;
                COLORREF ink = 0;
                for (int y = rect.top + 1; y < rect.bottom - 1; ++y)
                {
                    // The background is taken anew for each row, from the button's left column,
                    // because the active caption changes colour from top to bottom. One sample for
                    // all rows would count the gradient as contrast.
                    const COLORREF background = image.Pixel(rect.left, y);
                    for (int x = rect.left + 1; x < rect.right - m.paneButtonInset - 4; ++x)
                        if (distance(image.Pixel(x, y), background) > contrast)
                        {
                            contrast = distance(image.Pixel(x, y), background);
                            ink = image.Pixel(x, y);
                        }
                }
                const std::string where = "scheme " + std::to_string(schemeIndex) +
                                          (active ? " active" : "") + " group " + std::to_string(group);
                EXPECT_GT(contrast, 120) << where << ": the word reads";
                // Smoothed letter edges blend into the caption, so the pixel with the most
                // contrast comes closest to the pure text colour. The margin of 60 allows for
                // blending that remains.
                EXPECT_LT(distance(ink, expected), 60) << where;
            }
    }
}

TEST_F(FrameChromeTest, NoTitleWithoutRoomForIt)
{
    // The count below takes each pixel unlike the flat inactive colour as part of the title, so it
    // would not work on the active gradient.
    wnd.active = false;
    auto titlePixels = [&]
    {
        wnd.Invalidate();
        const uitest::WindowImage image = uitest::PrintWindowToImage(&wnd);
        int count = 0;
        // Looks at the caption's rows only, from just inside the left border to x 165, as 500 / 3
        // is 166.
        for (int y = m.frameHeight; y < m.frameHeight + m.captionHeight; ++y)
            for (int x = m.frameWidth + 1; x < kWidth / 3; ++x)
                count += image.Pixel(x, y) != GetColorScheme().inactiveCaption ? 1 : 0;
        return count;
    };
    // Shows that the count does see the title; otherwise the zero expected below would prove
    // nothing.
    EXPECT_GT(titlePixels(), 0) << "the title shows";
    // With no button visible the frame draws no title. The window is not resized afterwards, so
    // the layout does not run and turn the buttons on again.
    for (CMXCaptionButton& entry : wnd.buttons.entries)
        entry.visible = 0; // as before the first size
    EXPECT_EQ(titlePixels(), 0);
}

} // namespace
} // namespace ui_tests
