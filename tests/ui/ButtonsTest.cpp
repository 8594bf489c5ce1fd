/*
 * Creates button-like controls, a group box, an etched line and a spin control under a parent
 * window, then checks them from outside. Appearance is read from captured images, mostly by
 * counting pixels of a scheme colour or by comparing with a blank twin or a reference drawing.
 * Behaviour is driven by simulated mouse and key input and read from the command codes that the
 * parent has recorded for each control id. Colours and metrics come from the current scheme, fonts
 * and visual manager, so the expectations move with them.
 */
#include "ControlTestSupport.h"

#include "platform/menus/Menu.h"
#include "platform/window/WndDc.h"
#include "ui/controls/Button.h"
#include "ui/controls/GroupBox.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/theme/DrawUtils.h"

#include <string>

namespace ui_tests
{
namespace
{
CRect ClientOf(CWnd& wnd)
{
    CRect r;
    wnd.GetClientRect(&r);
    return r;
}

// The first and last rows of `rect` holding a pixel other than `background`.
std::pair<int, int> InkRows(const uitest::WindowImage& image, const CRect& rect, COLORREF background)
{
    // Both stay at -1 when the rectangle holds no ink, so callers check the first row before they
    // use the result.
    int first = -1;
    int last = -1;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (image.Pixel(x, y) != background)
            {
                if (first < 0)
                    first = y;
                last = y;
                // Leaves the column loop only. One pixel is enough for a row, and the scan goes on
                // to find the last one.
                break;
            }
    return {first, last};
}
} // namespace

using ButtonsTest = ControlTest;

TEST_F(ButtonsTest, PushButtonTakesTheTextColourOfItsBandAtEveryPaint)
{
    // The parent supplies the band, so the buttons are expected to use the text colour of band 2
    // without being given a colour.
    parent.band = 2;
    CMXButton button;
    CMXButton blank;
    ASSERT_TRUE(button.Create("Hello", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 40), &parent, 10));
    ASSERT_TRUE(blank.Create("", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 50, 110, 80), &parent, 11));
    const CRect client = ClientOf(button);
    // The blank button has the same size and style, so pixels of this colour in the face or border
    // cancel out and the difference is the caption alone.
    const auto textPixels = [&](COLORREF color)
    { return Count(Image(button), client, color) - Count(Image(blank), client, color); };
    EXPECT_GT(textPixels(GetSchemeRecord(kSchemeLight).band2Text), 10);

    {
        SchemeGuard dark(kSchemeDark);
        // Both buttons are repainted because the count is a difference: a blank one left in the
        // light scheme would distort it.
        button.Invalidate();
        blank.Invalidate();
        EXPECT_GT(textPixels(GetSchemeRecord(kSchemeDark).band2Text), 10)
            << "follows the scheme without state";
    }

    button.SetTextColor(RGB(255, 0, 0));
    button.Invalidate();
    EXPECT_GT(Count(Image(button), client, RGB(255, 0, 0)), 10) << "its own colour wins over the band's";
    EXPECT_EQ(button.GetTextColor(), RGB(255, 0, 0));
}

TEST_F(ButtonsTest, CheckBoxShowsThePictureOfItsState)
{
    struct Case
    {
        bool checked;
        bool disabled;
        bool hovered;
        int picture;
    };
    // The pictures come in two groups of three, unchecked from 0 and checked from 3, each in the
    // order normal, hovered, disabled. A checked and disabled box is therefore 3 + 2 = 5. No case
    // is both hovered and disabled.
    const Case cases[] = {{true, true, false, 5},   {false, false, true, 1}, {true, false, false, 3},
                          {false, false, false, 0}, {false, true, false, 2}, {true, false, true, 4}};
    const COLORREF background = GetColorScheme().band0;
    const int side = GetMXVisualManager()->GetMetrics().checkSize;
    for (const Case& c : cases)
    {
        CMXCheckBox box;
        ASSERT_TRUE(box.Create("Check", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 10, 150, 31), &parent, 20));
        box.SetCheck(c.checked ? BST_CHECKED : BST_UNCHECKED);
        if (c.hovered)
            uitest::SendMouseMove(&box, CPoint(5, 10));
        box.EnableWindow(!c.disabled);

        CDC reference;
        CBitmap bitmap;
        reference.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&reference, side, side);
        reference.SelectObject(&bitmap);
        // The reference starts from the background expected behind the box, so pixels that the
        // renderer leaves untouched match as well.
        reference.FillSolidRect(0, 0, side, side, background);
        GetMXVisualManager()
            ->GetRenderer(kRendererCheck)
            .Draw(&reference, CRect(0, 0, side, side), c.picture);

        const uitest::WindowImage image = Image(box);
        // The control is 31 - 10 = 21 high and the picture is centred in it: a side of 13 would
        // start at row 4. Horizontally it starts at column 0.
        const int top = (21 - side) / 2;
        int differences = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                differences += image.Pixel(x, top + y) != reference.GetPixel(x, y) ? 1 : 0;
        EXPECT_EQ(differences, 0) << "picture " << c.picture;
        box.DestroyWindow();
    }
}

TEST_F(ButtonsTest, MultilineRadioButtonWrapsAndCentresItsText)
{
    CMXRadioButton radio;
    ASSERT_TRUE(radio.Create("one two three four five six", WS_VISIBLE | BS_AUTORADIOBUTTON | BS_MULTILINE,
                             CRect(10, 10, 90, 90), &parent, 30));
    const uitest::WindowImage image = Image(radio);
    const int side = GetMXVisualManager()->GetMetrics().checkSize;
    // The search begins to the right of the radio picture, which would otherwise count as ink and
    // hide where the text starts and ends.
    const auto [first, last] = InkRows(image, CRect(side + 4, 0, 80, 80), GetColorScheme().band0);
    ASSERT_GE(first, 0);
    TEXTMETRIC metrics;
    GetFontMetrics(&GetPrivateFonts().font10, &metrics);
    EXPECT_GT(last - first, metrics.tmHeight) << "more than one line";
    // Compares the gap above the text with the gap below it in a control of 80 rows. Ink from row
    // 20 to row 59 leaves 20 on each side and gives 0; the tolerance is there because letters do
    // not fill their line evenly.
    EXPECT_LE(std::abs(first - (79 - last)), 4) << "the block sits in the middle";
    EXPECT_EQ(radio.SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_RADIOBUTTON));
}

TEST_F(ButtonsTest, PushButtonWithACaptionOfSeveralLinesShowsEveryLineCentred)
{
    CMXButton button;
    CMXButton blank;
    const DWORD style = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_MULTILINE;
    ASSERT_TRUE(button.Create("5 Day HV\n\n14.33", style, CRect(10, 10, 80, 70), &parent, 10));
    ASSERT_TRUE(blank.Create("", style, CRect(10, 80, 80, 140), &parent, 11));
    const uitest::WindowImage text = Image(button);
    const uitest::WindowImage face = Image(blank);
    int first = -1;
    int last = -1;
    // A push-like button has a face and border of its own, so ink is whatever differs from the
    // blank twin, not whatever differs from one background colour.
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
            if (text.Pixel(x, y) != face.Pixel(x, y))
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    ASSERT_GE(first, 0);
    TEXTMETRIC metrics;
    GetFontMetrics(&GetPrivateFonts().font10, &metrics);
    // Two lines of text can span at most two line heights, so this fails if the empty middle line
    // is dropped. With a height of 16, two lines cover 32 rows, a difference of 31 at most.
    EXPECT_GT(last - first, 2 * metrics.tmHeight) << "the label, the empty line and the value";
    EXPECT_LE(std::abs(first - (text.height - 1 - last)), 6) << "the block sits in the middle";
}

TEST_F(ButtonsTest, GlyphButtonSizeIsTheGlyphSquarePlusItsCaption)
{
    const int g = GetPrivateFonts().toolGlyphSize.cx;
    // The buttons below are created 10 and 15 wide. A larger glyph square makes sure that each
    // resize can be seen.
    ASSERT_GT(g, 16);
    CMXGlyphButton plain('K');
    ASSERT_TRUE(plain.Create("", WS_VISIBLE, CRect(50, 50, 60, 60), &parent, 40));
    CSize size;
    // This call also resizes the window, around its centre: the square from 50 to 60 is centred at
    // 55, and a glyph size of 20 would make it 45 to 65.
    plain.GetButtonSize(size, false, true);
    EXPECT_EQ(size, CSize(g, g));
    CRect window;
    plain.GetWindowRect(&window);
    parent.ScreenToClient(&window);
    EXPECT_EQ(window.Size(), CSize(g, g));
    EXPECT_EQ(window.CenterPoint(), CPoint(55, 55)) << "keeps its centre";

    CMXGlyphButton captioned('K');
    ASSERT_TRUE(captioned.Create("Zoom", WS_VISIBLE, CRect(5, 5, 20, 20), &parent, 41));
    // Measures the caption without resizing the window; the width of 15 checked below would fail
    // otherwise.
    const CSize content = captioned.SizeToContent(TRUE);
    captioned.GetButtonSize(size, true, false);
    // The caption sits beside the glyph, so the widths add up while the height is the larger of
    // the two. A glyph size of 20 and a caption of 30 by 14 give 50 by 20.
    EXPECT_EQ(size, CSize(g + content.cx, std::max(g, content.cy)));
    captioned.GetWindowRect(&window);
    EXPECT_EQ(window.Width(), 15) << "size only";
    // With the default arguments the window is resized from its top left corner, unlike the first
    // call, which kept the centre.
    captioned.GetButtonSize(size);
    captioned.GetWindowRect(&window);
    parent.ScreenToClient(&window);
    EXPECT_EQ(window, CRect(CPoint(5, 5), size)) << "keeps its position";
}

TEST_F(ButtonsTest, GlyphColourFollowsHoverAndEnabledState)
{
    const COLORREF own = RGB(0, 0, 200);
    struct Case
    {
        bool hovered;
        bool disabled;
        COLORREF hot;
        COLORREF expected;
    };
    // Without a hot colour, hovering lightens the button's own colour; a hot colour that is set
    // replaces it unchanged. A disabled button takes the scheme's disabled colour even though it
    // has one of its own.
    const Case cases[] = {{false, false, CMFCButton::kNoColor, own},
                          {true, false, CMFCButton::kNoColor, LightenColor(own)},
                          {true, false, RGB(200, 0, 0), RGB(200, 0, 0)},
                          {false, true, CMFCButton::kNoColor, GetColorScheme().disabledText}};
    for (const Case& c : cases)
    {
        CMXGlyphButton button('K');
        ASSERT_TRUE(button.Create("", WS_VISIBLE, CRect(10, 10, 40, 40), &parent, 42));
        button.m_nFlatStyle = CMFCButton::BUTTONSTYLE_NOBORDERS;
        button.SetTextColor(own);
        button.SetTextHotColor(c.hot);
        // Hovering is produced by a real mouse move over the button, before the repaint that the
        // image has to show.
        if (c.hovered)
            uitest::SendMouseMove(&button, CPoint(15, 15));
        button.EnableWindow(!c.disabled);
        button.Invalidate();
        EXPECT_GT(Count(Image(button), ClientOf(button), c.expected), 5) << "case " << (&c - cases);
    }
}

// The tab strip's rotation button shows codes 0xE0 to 0xE9 of the glyph font: each its own
// picture, where text decoding would give every one the same replacement character.
TEST_F(ButtonsTest, GlyphButtonShowsTheRotationPicturesOfTheGlyphFont)
{
    // Each call builds a fresh button at the same place with the same id and returns a copy of its
    // pixels, so two results can differ only by the glyph.
    const auto picture = [&](char glyph)
    {
        CMXGlyphButton button(glyph);
        EXPECT_TRUE(button.Create("", WS_VISIBLE, CRect(10, 10, 40, 40), &parent, 44));
        button.m_nFlatStyle = CMFCButton::BUTTONSTYLE_NOBORDERS;
        return Image(button).pixels;
    };
    const auto idle = picture(static_cast<char>(0xE0));
    EXPECT_NE(idle, picture(static_cast<char>(0xE1)));
    EXPECT_NE(picture(static_cast<char>(0xE1)), picture(static_cast<char>(0xE9)));
}

TEST_F(ButtonsTest, HeldGlyphButtonRepeatsItsCommand)
{
    CMXGlyphButton button('K');
    ASSERT_TRUE(button.Create("", WS_VISIBLE, CRect(10, 10, 40, 40), &parent, 43));
    button.SetAutorepeatMode(20);
    uitest::SendMouseDown(&button, MK_LBUTTON, CPoint(5, 5));
    // The button has not been released yet, so two commands can only come from the repetition.
    ASSERT_TRUE(uitest::PumpUntil([&] { return parent.Commands(43).size() >= 2; }));
    uitest::SendMouseUp(&button, MK_LBUTTON, CPoint(5, 5));
    // Counted after the release, so a click sent by the release itself is not mistaken for a
    // further repeat.
    const size_t afterRelease = parent.Commands(43).size();
    uitest::Pump(100);
    EXPECT_EQ(parent.Commands(43).size(), afterRelease) << "the repetition ends with the release";
    for (UINT code : parent.Commands(43))
        EXPECT_EQ(code, static_cast<UINT>(BN_CLICKED));

    // Without auto-repeat a held button clicks once, at the release.
    CMXButton plain;
    ASSERT_TRUE(plain.Create("x", WS_VISIBLE, CRect(50, 10, 80, 40), &parent, 44));
    uitest::SendMouseDown(&plain, MK_LBUTTON, CPoint(5, 5));
    uitest::Pump(60);
    // The contrast to the repeating button: holding alone must send nothing, however long the
    // messages are pumped.
    EXPECT_TRUE(parent.Commands(44).empty());
    uitest::SendMouseUp(&plain, MK_LBUTTON, CPoint(5, 5));
    EXPECT_EQ(parent.Commands(44).size(), 1u);
}

TEST_F(ButtonsTest, PressLetsTheWindowsAboveHearOfTheClick)
{
    class CRecordingButton : public CMXButton
    {
    public:
        std::vector<std::pair<WPARAM, LPARAM>> activations;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            // Recorded before the base class handles the message, which is still passed on so that
            // the button behaves as usual.
            if (message == WM_MOUSEACTIVATE)
                activations.emplace_back(wParam, lParam);
            return CMXButton::WindowProc(message, wParam, lParam);
        }
    };
    CRecordingButton button;
    ASSERT_TRUE(button.Create("x", WS_VISIBLE, CRect(10, 10, 40, 40), &parent, 45));
    // Drops whatever arrived during creation, so the entries checked below belong to the press.
    button.activations.clear();
    uitest::SendMouseDown(&button, MK_LBUTTON, CPoint(5, 5));
    ASSERT_FALSE(button.activations.empty());
    EXPECT_EQ(button.activations.back(), (std::pair<WPARAM, LPARAM>(1, 1)));
    uitest::SendMouseUp(&button, MK_LBUTTON, CPoint(5, 5));
}

TEST_F(ButtonsTest, SplitMenuButtonSeparatesFaceAndArrow)
{
    const int arrow = GetPrivateFonts().toolArrowSize.cx;
    for (const bool split : {true, false})
    {
        CMXMenuButton button;
        ASSERT_TRUE(button.Create("Menu", WS_VISIBLE, CRect(10, 10, 110, 40), &parent, 50));
        button.m_bDefaultClick = split ? TRUE : FALSE;
        button.SetTextColor(RGB(255, 0, 0));
        button.Invalidate();
        const uitest::WindowImage image = Image(button);
        // The button is 100 wide. With an arrow size of 10 the line would be at column 98 - 10 - 6
        // = 82.
        const int lineX = (100 - 2) - arrow - 6; // the arrow zone's left edge in the content rectangle
        // The strip is one column wide and runs from row 2 to row 27, so an unbroken separator
        // gives exactly 26 red pixels. Without the split only a few stray ones are allowed.
        const int red = Count(image, CRect(lineX, 2, lineX + 1, 28), RGB(255, 0, 0));
        if (split)
            EXPECT_EQ(red, 26);
        else
            EXPECT_LT(red, 10);
        EXPECT_GT(Count(image, CRect(lineX + 1, 0, 100, 30), RGB(255, 0, 0)), 5) << "the drop arrow";

        CPoint inArrow(95, 15);
        // HitArrow expects screen coordinates, so both points are converted from the button's
        // client area first.
        button.ClientToScreen(&inArrow);
        CPoint onFace(20, 15);
        button.ClientToScreen(&onFace);
        EXPECT_TRUE(button.HitArrow(inArrow));
        EXPECT_FALSE(button.HitArrow(onFace));
        button.DestroyWindow();
    }
}

TEST_F(ButtonsTest, MenuButtonReportsTheChosenCommandAndSplitFaceClicksPlainly)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 501, "First");
    menu.AppendMenu(MF_STRING, 502, "Second");
    CMXMenuButton button;
    ASSERT_TRUE(button.Create("Menu", WS_VISIBLE, CRect(10, 10, 110, 40), &parent, 51));
    button.m_hMenu = menu.GetSafeHmenu();

    // A press opens the menu; choosing its second item reports it with BN_CLICKED.
    bool opened = false;
    // Queued before the press because the open menu runs its own message loop inside the mouse
    // call. Input sent after that call would come too late, when the menu has already closed.
    PostToUiThread(
        [&]
        {
            CWnd* popup = GetOpenMenuWindow();
            opened = popup != nullptr;
            if (popup != nullptr)
            {
                // The first key selects the first item and the second key moves on to item 502,
                // which Return then chooses.
                uitest::SendKey(popup, VK_DOWN);
                uitest::SendKey(popup, VK_DOWN);
                uitest::SendKey(popup, VK_RETURN);
            }
        });
    uitest::SendMouseDown(&button, MK_LBUTTON, CPoint(20, 15));
    uitest::SendMouseUp(&button, MK_LBUTTON, CPoint(20, 15));
    EXPECT_TRUE(opened);
    EXPECT_EQ(button.m_nMenuResult, 502);
    // Exactly one notification for the whole gesture: the release that follows the menu choice
    // must not add a second one.
    EXPECT_EQ(parent.Commands(51), std::vector<UINT>{BN_CLICKED});

    // Split: the face clicks with no menu result, the arrow opens the menu.
    button.m_bDefaultClick = TRUE;
    parent.Clear();
    uitest::SendClick(&button, MK_LBUTTON, CPoint(20, 15));
    // The result goes from 502 back to 0, which is how the parent can tell a plain face click from
    // a menu choice.
    EXPECT_EQ(button.m_nMenuResult, 0);
    EXPECT_EQ(parent.Commands(51), std::vector<UINT>{BN_CLICKED});
    // Still true from the first menu, so it has to be reset or the next check would prove nothing.
    opened = false;
    PostToUiThread(
        [&]
        {
            opened = GetOpenMenuWindow() != nullptr;
            EndMenu();
        });
    uitest::SendClick(&button, MK_LBUTTON, CPoint(95, 15));
    EXPECT_TRUE(opened);
    // The list was not cleared after the face click, so the single entry is that click and the
    // cancelled menu added none.
    EXPECT_EQ(parent.Commands(51).size(), 1u) << "a cancelled menu reports nothing";
}

TEST_F(ButtonsTest, GroupBoxIsItsFrameAndCaptionOnly)
{
    class CRedWnd : public CWnd
    {
    protected:
        // Claims the background as erased, so the red painted in OnPaint is the only thing this
        // window draws.
        BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
        void OnPaint() override
        {
            CPaintDC dc(this);
            CRect r;
            GetClientRect(&r);
            dc.FillSolidRect(&r, RGB(255, 0, 0));
        }
    };
    auto* group = new CMXGroupBox; // deletes itself with its window
    ASSERT_TRUE(group->Create("Options", WS_VISIBLE | BS_GROUPBOX, CRect(10, 10, 210, 150), &parent, 60));
    CRedWnd inside; // created after the group box: beneath it
    ASSERT_TRUE(inside.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(30, 40, 100, 100), &parent, 61));
    const uitest::WindowImage image = Image(parent);
    const COLORREF line = GetColorScheme().line;
    TEXTMETRIC metrics;
    GetFontMetrics(&GetPrivateFonts().font10, &metrics);
    // The top line runs through the middle of the caption, not along the upper edge of the
    // control. A text height of 16 puts it at row 10 + 8 = 18.
    const int frameTop = 10 + metrics.tmHeight / 2;
    EXPECT_EQ(image.Pixel(50, 60), RGB(255, 0, 0)) << "what lies inside shows through";
    // The box covers columns 10 to 209 and rows 10 to 149 of the parent, so these three pixels are
    // on its left, right and bottom edges.
    EXPECT_EQ(image.Pixel(10, 100), line);
    EXPECT_EQ(image.Pixel(209, 100), line);
    EXPECT_EQ(image.Pixel(100, 149), line);
    EXPECT_EQ(image.Pixel(180, frameTop), line);
    EXPECT_EQ(image.Pixel(12, frameTop), line) << "before the caption";
    // The caption cuts the line with its opaque background.
    const int captionLeft = 10 + metrics.tmAveCharWidth;
    // An uncut line would fill all 30 columns of this strip, so a single missing pixel already
    // shows that the caption interrupts it.
    EXPECT_LT(Count(image, CRect(captionLeft, frameTop, captionLeft + 30, frameTop + 1), line), 30);
    group->DestroyWindow();
}

TEST_F(ButtonsTest, EtchedLineIsOneColourOfItsFullSize)
{
    auto* etched = new CMXEtched(true);
    ASSERT_TRUE(etched->Create("", WS_VISIBLE | SS_ETCHEDHORZ, CRect(10, 10, 110, 12), &parent, 70));
    // The control is 100 by 2, so 200 pixels of the line colour mean that both rows are filled and
    // neither is a highlight or shadow.
    EXPECT_EQ(Count(Image(*etched), CRect(0, 0, 100, 2), GetColorScheme().line), 200);
    etched->DestroyWindow();
}

TEST_F(ButtonsTest, SpinButtonPaintsTwoHalvesSplitAtTheIntegerHalf)
{
    const COLORREF line = GetColorScheme().line;
    const COLORREF face = GetColorScheme().band0;
    CMXSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(10, 10, 30, 41), &parent, 80)); // 31 high: halves 15 and 16
    const uitest::WindowImage image = Image(spin);
    struct Case
    {
        int y;
        COLORREF color;
    };
    // Each half has a border of its own, so two line rows meet in the middle: the upper half is
    // rows 0 to 14 and the lower one rows 15 to 30. Column 2 is used throughout to read border and
    // face.
    const Case cases[] = {{0, line},  {1, face},  {13, face}, {14, line},
                          {15, line}, {16, face}, {29, face}, {30, line}};
    for (const Case& c : cases)
        EXPECT_EQ(image.Pixel(2, c.y), c.color) << "row " << c.y;
    EXPECT_EQ(image.Pixel(0, 5), line);
    EXPECT_EQ(image.Pixel(19, 5), line);
    EXPECT_GT(Count(image, CRect(1, 1, 19, 14), face), 0);
    // The inside of the upper half is 18 by 13, or 234 pixels. Some must be face and fewer than
    // all of them, since the glyph covers the rest.
    EXPECT_LT(Count(image, CRect(1, 1, 19, 14), face), 18 * 13) << "the up glyph";

    // A parent without a brush leaves both halves in the line colour; the glyphs are still drawn.
    wndtest::CRecordingWnd plain;
    ASSERT_TRUE(wndtest::CreateTopLevel(plain));
    CMXSpinButtonCtrl bare;
    ASSERT_TRUE(bare.Create(WS_VISIBLE, CRect(10, 10, 30, 41), &plain, 81));
    const uitest::WindowImage bareImage = Image(bare);
    // Rows 2 and 17 lie inside the upper and lower half, where the face colour would show if the
    // parent had a brush.
    EXPECT_EQ(bareImage.Pixel(2, 2), line);
    EXPECT_EQ(bareImage.Pixel(2, 17), line);
    EXPECT_LT(Count(bareImage, CRect(1, 1, 19, 14), line), 18 * 13);
}
} // namespace ui_tests
