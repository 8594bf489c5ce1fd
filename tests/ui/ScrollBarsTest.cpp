/*
 * Drives CMXScrollBars, bars drawn in a window's non-client area, through a host window that
 * forwards its messages to the engine. The engine sends WM_HSCROLL or WM_VSCROLL back to the host,
 * which logs the message, works out a new position and hands it to SetScrollPos; the bar moves
 * only through that answer. In these tests the mouse, wheel and timer entry points answer 0 when
 * there is nothing to act on, 1 when a message went out, and 2 when the input is theirs but sends
 * nothing. Coordinates are client ones, so a bar lies past the client edge.
 */
#include "UiTestSupport.h"

#include "../support/ui/UiTestSupport.h"
#include "platform/window/NonClient.h"
#include "ui/table/ScrollBars.h"

#include <utility>
#include <vector>

namespace ui_tests
{
// A host that keeps its own offsets the way the program's windows do: it
// answers every scroll message by passing the new position back.
class CScrollHost : public CWnd
{
public:
    // The flag goes straight to the bars: in popup mode they neither take nor release the mouse
    // capture.
    explicit CScrollHost(bool popupMode = false) : bars(this, popupMode) {}

    CMXScrollBars bars;
    // (message, wParam) of every scroll message, in order.
    std::vector<std::pair<UINT, WPARAM>> scrolls;
    // Counted apart from the scroll messages because a tick can arrive and send nothing, for
    // instance when the thumb is already under the cursor.
    int repeatTimers = 0;

    // The low word of wParam is the SB_ code and the high word the position, so this gives the
    // order of actions without their positions.
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const auto& s : scrolls)
            codes.push_back(LOWORD(s.second));
        return codes;
    }
    // Sets range, page and position in one call. The tracking position is not in the mask, so one
    // left by an earlier drag or wheel turn is not handed over here. Limiting the values is left
    // to SetScrollInfo.
    void SetBar(int bar, int min, int max, UINT page, int pos)
    {
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = min;
        info.nMax = max;
        info.nPage = page;
        info.nPos = pos;
        bars.SetScrollInfo(bar, info, TRUE);
    }

protected:
    void OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* params) override { bars.OnNcCalcSize(calc, params); }
    LRESULT OnNcHitTest(CPoint point) override { return bars.OnNcHitTest(point); }
    void OnNcPaint() override { bars.OnNcPaint(); }
    void OnLButtonDown(UINT, CPoint p) override { bars.OnLButtonDown(p.x, p.y); }
    void OnMouseMove(UINT, CPoint p) override { bars.OnMouseMove(p.x, p.y); }
    void OnLButtonUp(UINT, CPoint p) override { bars.OnLButtonUp(p.x, p.y); }
    void OnTimer(UINT_PTR id) override
    {
        if (id == CMXScrollBars::kRepeatTimerId)
            ++repeatTimers;
        bars.OnTimer(id);
    }
    void OnHScroll(UINT code, UINT pos, CWnd*) override { Scroll(WM_HSCROLL, SB_HORZ, code, pos); }
    void OnVScroll(UINT code, UINT pos, CWnd*) override { Scroll(WM_VSCROLL, SB_VERT, code, pos); }

private:
    // Logs first, so that even codes that move nothing are seen, then turns the code into a
    // position. The result may lie outside the range, such as 0 - 1 after a line up at the top;
    // SetScrollPos brings it back to the nearest valid position.
    void Scroll(UINT message, int bar, UINT code, UINT pos)
    {
        // MAKEWPARAM keeps only the low 16 bits of the position, so the log cannot show a larger
        // one whole.
        scrolls.emplace_back(message, MAKEWPARAM(code, pos));
        const bool vertical = bar == SB_VERT;
        const int page = static_cast<int>(bars.GetPageSize(vertical));
        int current = bars.GetScrollPos(vertical);
        switch (code)
        {
        case SB_LINEUP:
            --current;
            break;
        case SB_LINEDOWN:
            ++current;
            break;
        case SB_PAGEUP:
            current -= page;
            break;
        case SB_PAGEDOWN:
            current += page;
            break;
        case SB_THUMBTRACK:
            // The position in the message may be cut or sign-extended, so the bar is asked for the
            // real one instead of using pos directly.
            current = bars.GetThumbPosition(vertical, pos);
            break;
        // SB_ENDSCROLL lands here: it is logged but must not write a position.
        default:
            return;
        }
        bars.SetScrollPos(bar, current, TRUE);
    }
};

class ScrollBarsTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureGuiApplication(); }
    // The window is a popup without a parent, so rect is in screen coordinates. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void Create(CScrollHost& host, CRect rect, DWORD style = 0)
    {
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE | style, rect, nullptr, 0));
    }
    CRect Client(CWnd& wnd)
    {
        CRect r;
        wnd.GetClientRect(&r);
        return r;
    }
    SchemeGuard scheme{kSchemeLight};
    // Bar thickness and arrow length alike. The literal coordinates in the tests assume 17, which
    // the first test asserts.
    const int arrow = GetSystemMetrics(SM_CXHSCROLL);
};

TEST_F(ScrollBarsTest, VisibilityFollowsPageAndRange)
{
    ASSERT_EQ(arrow, 17);
    CScrollHost host;
    Create(host, CRect(100, 100, 300, 250));
    struct Case
    {
        int min, max;
        UINT page;
        int pos;
        bool visible;
        UINT pageAfter;
        int posAfter;
    };
    // The last valid position is max - page + 1. With 0..99 and page 99 that is 1, so 50 becomes
    // 1; with page 10 it is 90, so 95 becomes 90. A page of 150 is cut to the 100 positions there
    // are. A bar shows only if the page is above zero and smaller than the range; a hidden one
    // still holds its position to the range, as 5..5 turns 0 into 5.
    const Case cases[] = {
        {0, 99, 100, 0, false, 100, 0}, {0, 99, 99, 50, true, 99, 1}, {0, 99, 0, 5, false, 0, 5},
        {0, 99, 150, 0, false, 100, 0}, {0, 99, 10, -4, true, 10, 0}, {0, 99, 10, 95, true, 10, 90},
        {5, 5, 1, 0, false, 1, 5},      {10, 20, 3, 12, true, 3, 12},
    };
    for (const Case& c : cases)
    {
        // One host serves all the rows, so the bar also has to appear and vanish again as the
        // values change.
        host.SetBar(SB_VERT, c.min, c.max, c.page, c.pos);
        SCROLLINFO info;
        host.bars.GetScrollInfo(true, &info, SIF_ALL);
        EXPECT_EQ(host.bars.IsBarVisible(true), c.visible) << c.max << " page " << c.page;
        EXPECT_EQ(info.nPage, c.pageAfter) << c.max << " page " << c.page;
        EXPECT_EQ(info.nPos, c.posAfter) << c.max << " page " << c.page;
        EXPECT_EQ(Client(host).Width(), c.visible ? 200 - arrow : 200)
            << "the bar takes room only when shown";
    }
    // The position alone changes nothing else.
    host.SetBar(SB_VERT, 0, 99, 10, 0);
    // SetScrollPos answers the position before the call: 0 here, then 90 below, which is where 500
    // was held.
    EXPECT_EQ(host.bars.SetScrollPos(SB_VERT, 500, TRUE), 0);
    EXPECT_EQ(host.bars.GetScrollPos(true), 90);
    EXPECT_EQ(host.bars.GetScrollLimit(true), 90);
    EXPECT_EQ(host.bars.SetScrollPos(SB_VERT, -3, TRUE), 90);
    EXPECT_EQ(host.bars.GetScrollPos(true), 0);
}

TEST_F(ScrollBarsTest, FrameGeometryWithOneOrBothBarsAndABorder)
{
    CScrollHost host;
    Create(host, CRect(100, 100, 300, 250)); // 200 x 150
    host.SetBar(SB_HORZ, 0, 99, 10, 0);
    EXPECT_EQ(Client(host), CRect(0, 0, 200, 150 - arrow));
    EXPECT_EQ(host.bars.GetBar(false).rect, CRect(0, 150 - arrow, 200, 150));
    // 200 pixels less two arrows is 166 for 100 positions: a page of 10 gives 17 pixels.
    EXPECT_EQ(host.bars.GetBar(false).thumbLength, 17);
    // In proportion the thumb would be 166 * 1 / 100, under 2 pixels, so the minimum of one arrow
    // length applies.
    host.SetBar(SB_HORZ, 0, 99, 1, 0);
    EXPECT_EQ(host.bars.GetBar(false).thumbLength, arrow) << "never shorter than an arrow";
    // Half the range gives half the track: 166 * 50 / 100 = 83.
    host.SetBar(SB_HORZ, 0, 99, 50, 0);
    EXPECT_EQ(host.bars.GetBar(false).thumbLength, 83);

    // With both bars shown each one stops short of the corner: the horizontal bar ends at 183
    // instead of 200, and the vertical one at 133 instead of 150.
    host.SetBar(SB_VERT, 0, 99, 10, 0);
    EXPECT_EQ(Client(host), CRect(0, 0, 200 - arrow, 150 - arrow));
    EXPECT_EQ(host.bars.GetBar(false).rect, CRect(0, 150 - arrow, 200 - arrow, 150));
    EXPECT_EQ(host.bars.GetBar(true).rect, CRect(200 - arrow, 0, 200, 150 - arrow));

    CScrollHost framed;
    Create(framed, CRect(100, 100, 300, 250), WS_BORDER);
    framed.SetBar(SB_VERT, 0, 99, 10, 0);
    // The border takes a pixel on each side, leaving 198 x 148, and the bar then takes 17 of the
    // width. Bar rectangles count from the client origin, so the border does not shift them.
    EXPECT_EQ(Client(framed), CRect(0, 0, 198 - arrow, 148));
    EXPECT_EQ(framed.bars.GetBar(true).rect, CRect(198 - arrow, 0, 198, 148));
    CPoint origin(0, 0);
    framed.ClientToScreen(&origin);
    EXPECT_EQ(origin, CPoint(101, 101)) << "the border is outside the client area";

    // 10 pixels cannot hold a 17-pixel bar. It still counts as visible, but the client area keeps
    // its full width.
    CScrollHost narrow;
    Create(narrow, CRect(100, 100, 110, 250));
    narrow.SetBar(SB_VERT, 0, 99, 10, 0);
    EXPECT_TRUE(narrow.bars.IsBarVisible(true));
    EXPECT_EQ(Client(narrow).Width(), 10) << "a bar that does not fit takes no room";
}

TEST_F(ScrollBarsTest, HitTestNamesThePartUnderThePoint)
{
    CScrollHost host;
    Create(host, CRect(100, 100, 300, 250));
    host.SetBar(SB_HORZ, 0, 99, 10, 0); // bar 0..200 at y 133..150, thumb 17..34
    const int y = 140;
    struct Case
    {
        int pos;
        int x;
        int part;
    };
    // At position 0 the thumb covers 17..33, and x 34, exactly on its end edge, belongs to no
    // part. At position 50 it starts at 17 + 50 * 1.66 = 100, so 99 is still the page area before
    // it. The right arrow starts at 200 - 17 = 183, and 200 is already outside.
    const Case cases[] = {
        {0, 0, SB_LINELEFT},
        {0, 16, SB_LINELEFT},
        {0, 17, SB_THUMBTRACK},
        {0, 33, SB_THUMBTRACK},
        {0, 34, -1},
        {0, 35, SB_PAGERIGHT},
        {0, 182, SB_PAGERIGHT},
        {0, 183, SB_LINERIGHT},
        {0, 199, SB_LINERIGHT},
        {0, 200, -1},
        {50, 99, SB_PAGELEFT},
        {50, 100, SB_THUMBTRACK},
        {50, 116, SB_THUMBTRACK},
        {50, 118, SB_PAGERIGHT},
    };
    for (const Case& c : cases)
    {
        // No redraw is asked for: the hit test has to follow the stored position, not what was
        // last painted.
        host.bars.SetScrollPos(SB_HORZ, c.pos, FALSE);
        EXPECT_EQ(host.bars.HitTestHorz(CPoint(c.x, y)), c.part) << "pos " << c.pos << " x " << c.x;
    }
    EXPECT_EQ(host.bars.HitTestHorz(CPoint(50, 132)), -1) << "above the bar";
    EXPECT_EQ(host.bars.HitTestVert(CPoint(50, y)), -1) << "hidden bar";
    // The last row left the position at 50, hence the thumb at 100..117.
    EXPECT_EQ(host.bars.GetThumbRect(false), CRect(100, 133, 117, 150));
}

TEST_F(ScrollBarsTest, PressOnArrowOrPageSendsAtOnceAndPressOnTheThumbEdgeSendsNothing)
{
    CScrollHost host;
    Create(host, CRect(100, 100, 300, 250));
    host.SetBar(SB_HORZ, 0, 99, 10, 0);
    uitest::SendMouseDown(&host, MK_LBUTTON, CPoint(5, 140));
    // The bar is already at 0, yet the arrow still sends its message; the host's answer of -1 is
    // then held to 0.
    EXPECT_EQ(host.Codes(), std::vector<UINT>{SB_LINELEFT});
    EXPECT_EQ(host.scrolls[0].first, static_cast<UINT>(WM_HSCROLL));
    // The capture keeps the release coming to this window even if the mouse has left it.
    EXPECT_EQ(CWnd::GetCapture(), &host);
    uitest::SendMouseUp(&host, MK_LBUTTON, CPoint(5, 140));
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{SB_LINELEFT, SB_ENDSCROLL}));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    host.scrolls.clear();
    // The hit test gives -1 here, so no press begins, and the release, move and timer calls that
    // follow have nothing to act on.
    EXPECT_EQ(host.bars.OnLButtonDown(34, 140), 0) << "exactly on the thumb's end edge";
    EXPECT_EQ(host.bars.OnLButtonUp(34, 140), 0);
    EXPECT_TRUE(host.scrolls.empty());
    EXPECT_EQ(host.bars.OnMouseMove(40, 140), 0);
    EXPECT_EQ(host.bars.OnTimer(CMXScrollBars::kRepeatTimerId), 0) << "no press, no repeat";
}

TEST_F(ScrollBarsTest, HoldingOnAPageAreaRepeatsUntilTheThumbReachesTheCursor)
{
    CScrollHost host;
    Create(host, CRect(100, 100, 200, 300)); // vertical bar 83..100 x 0..200
    host.SetBar(SB_VERT, 0, 99, 10, 0);      // thumb 17..34, 1.66 pixels a position
    uitest::SendMouseDown(&host, MK_LBUTTON, CPoint(90, 80));
    // The first page goes out with the press itself, before any timer tick, and takes the position
    // to 10.
    EXPECT_EQ(host.Codes(), std::vector<UINT>{SB_PAGEDOWN});
    // The timer really runs: the host gets it under the engine's id.
    ASSERT_TRUE(uitest::PumpUntil([&] { return host.repeatTimers > 0; }));
    const size_t afterTimer = host.scrolls.size();
    EXPECT_GE(afterTimer, 1u);

    // From here the repetition is driven by hand: pos 10 or more puts the thumb over y 80.
    int sent = 0;
    // The limit of 20 ends the loop if the engine never stops; sent would then be 20 and fail the
    // check below. How many calls are needed depends on how many real ticks were already served
    // while pumping.
    while (host.bars.OnTimer(CMXScrollBars::kRepeatTimerId) == 1 && sent < 20)
        ++sent;
    // Each page moves the thumb 16.6 pixels. At position 30 it starts near 17 + 30 * 1.66 = 67 and
    // is 17 long, so it covers y 80 and the paging stops there.
    const CRect thumb = host.bars.GetThumbRect(true);
    EXPECT_LE(thumb.top, 80) << "stops once the thumb is under the cursor";
    EXPECT_LT(sent, 20);
    // Reaching the cursor must neither page back nor send SB_ENDSCROLL, since the button is still
    // down.
    for (size_t i = 0; i < host.scrolls.size(); ++i)
        EXPECT_EQ(LOWORD(host.scrolls[i].second), SB_PAGEDOWN) << i;

    // Away from the pressed part the repetition pauses without ending the press.
    host.SetBar(SB_VERT, 0, 99, 10, 0);
    host.scrolls.clear();
    // A point off the bar: the timer call answers 2, meaning the press is still held but this tick
    // sends nothing.
    uitest::SendMouseMove(&host, CPoint(20, 20), MK_LBUTTON);
    EXPECT_EQ(host.bars.OnTimer(CMXScrollBars::kRepeatTimerId), 2);
    EXPECT_TRUE(host.scrolls.empty());
    uitest::SendMouseMove(&host, CPoint(90, 80), MK_LBUTTON);
    EXPECT_EQ(host.bars.OnTimer(CMXScrollBars::kRepeatTimerId), 1);
    EXPECT_EQ(host.Codes(), std::vector<UINT>{SB_PAGEDOWN});

    // The release ends the press, so a late timer tick finds nothing to repeat and answers 0.
    uitest::SendMouseUp(&host, MK_LBUTTON, CPoint(90, 80));
    EXPECT_EQ(host.Codes().back(), static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_EQ(host.bars.OnTimer(CMXScrollBars::kRepeatTimerId), 0);
}

TEST_F(ScrollBarsTest, ThumbFollowsTheMouseTheSameWayInBothDirections)
{
    CScrollHost host;
    Create(host, CRect(100, 100, 200, 300)); // track 166 pixels
    // 83 positions: exactly 2 pixels a position.
    struct Case
    {
        int moved;
        int delta; // 0: nothing sent
    };
    // Half positions round away from zero in both directions: 3 pixels are 1.5 positions and give
    // 2, and -3 give -2. The long moves stop at the ends: 40 - 100 is held to 0, a change of -40,
    // and 40 + 100 to 82 - 10 + 1 = 73, a change of 33.
    const Case cases[] = {{2, 1},   {-2, -1}, {3, 2},      {-3, -2}, {1, 1},
                          {-1, -1}, {0, 0},   {-200, -40}, {200, 33}};
    for (const Case& c : cases)
    {
        host.SetBar(SB_VERT, 0, 82, 10, 40); // thumb at 17 + 80 = 97..117
        host.scrolls.clear();
        // Pressing the thumb starts a drag but sends nothing, hence 2; only a move that changes
        // the position sends.
        ASSERT_EQ(host.bars.OnLButtonDown(90, 100), 2);
        EXPECT_EQ(host.bars.OnMouseMove(90, 100 + c.moved), c.delta == 0 ? 2 : 1) << c.moved;
        if (c.delta != 0)
        {
            ASSERT_EQ(host.scrolls.size(), 1u);
            EXPECT_EQ(host.scrolls[0].second, MAKEWPARAM(SB_THUMBTRACK, 40 + c.delta)) << c.moved;
            SCROLLINFO info;
            host.bars.GetScrollInfo(true, &info, SIF_TRACKPOS);
            EXPECT_EQ(info.nTrackPos, 40 + c.delta);
        }
        // By now the host has moved the bar in answer to the first message. The same mouse point
        // must still mean the same position, or the thumb would run ahead of the cursor.
        EXPECT_EQ(host.bars.OnMouseMove(90, 100 + c.moved), 2) << "the same position is not sent twice";
        // SB_ENDSCROLL follows even a drag that never changed the position.
        EXPECT_EQ(host.bars.OnLButtonUp(90, 100 + c.moved), 1);
        EXPECT_EQ(host.Codes().back(), static_cast<UINT>(SB_ENDSCROLL));
    }
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(ScrollBarsTest, WheelMovesOnePositionANotch)
{
    CScrollHost host;
    Create(host, CRect(100, 100, 200, 300));
    EXPECT_EQ(host.bars.OnMouseWheel(-120), 0) << "no vertical bar";
    host.SetBar(SB_VERT, 0, 99, 10, 5);
    // Two notches down: 5 + 2 = 7. The wheel sends the resulting position as SB_THUMBTRACK, not a
    // line code for the host to count.
    EXPECT_EQ(host.bars.OnMouseWheel(-240), 1);
    EXPECT_EQ(host.scrolls.back().second, MAKEWPARAM(SB_THUMBTRACK, 7));
    EXPECT_EQ(host.bars.GetScrollPos(true), 7);
    EXPECT_EQ(host.bars.OnMouseWheel(60), 2) << "less than a notch";
    // Twenty notches up from 7 would pass the top, so the position is held at 0.
    EXPECT_EQ(host.bars.OnMouseWheel(120 * 20), 1);
    EXPECT_EQ(host.bars.GetScrollPos(true), 0);
    EXPECT_EQ(host.bars.OnMouseWheel(120), 2) << "already at the top";
}

// The message's word holds 16 bits and the window layer hands it on sign-extended; the
// position comes whole from the bar, and held to the range whoever sent the message.
TEST_F(ScrollBarsTest, ThumbPositionsPastSixteenBitsComeWholeFromTheBar)
{
    CScrollHost host;
    Create(host, CRect(100, 100, 200, 300));
    host.SetBar(SB_VERT, 0, 99999, 100, 40001);
    ASSERT_EQ(host.bars.OnMouseWheel(120), 1);
    EXPECT_EQ(host.bars.GetScrollPos(true), 40000) << "not 40000 - 65536";
    // 40000 is 0x9C40, whose top bit is set, so as a short it is -25536 and as a UINT 0xFFFF9C40.
    // The low word is still 40000, which is what can be compared with the bar's own position.
    const UINT signExtended = static_cast<UINT>(static_cast<short>(40000 & 0xFFFF));
    const struct
    {
        int max;
        UINT message;
        int expected;
    } cases[] = {
        {99999, signExtended, 40000},
        {99999, 40000 & 0xFFFF, 40000},
        {99999, 500, 500},     // another sender's position: the bar's does not match it
        {99999, 65535, 65535}, // ... read as the unsigned word it is
        {39999, 45000, 39900}, // held to max - page + 1
    };
    for (const auto& c : cases)
    {
        // The position goes back to 0 each time, so an expected 40000 cannot come from the current
        // scroll position.
        host.SetBar(SB_VERT, 0, c.max, 100, 0);
        EXPECT_EQ(host.bars.GetThumbPosition(true, c.message), c.expected) << c.message;
    }
}

TEST_F(ScrollBarsTest, PopupModeLeavesTheCaptureToTheHost)
{
    CScrollHost host(true);
    Create(host, CRect(100, 100, 200, 300));
    host.SetBar(SB_VERT, 0, 99, 10, 0);
    EXPECT_EQ(host.bars.OnLButtonDown(90, 5), 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(host.bars.OnLButtonUp(90, 5), 1);
    // y 20 is on the thumb, which starts at 17. A drag, too, begins without taking the capture.
    EXPECT_EQ(host.bars.OnLButtonDown(90, 20), 2);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // The host takes the capture as a popup would, to show that the end of the press leaves it in
    // place.
    host.SetCapture();
    EXPECT_EQ(host.bars.OnLButtonUp(90, 20), 1);
    EXPECT_EQ(CWnd::GetCapture(), &host) << "not released either";
    ReleaseCapture();
}

TEST_F(ScrollBarsTest, PaintsBorderBarsAndSizeBoxInTheSchemeColours)
{
    CScrollHost host;
    Create(host, CRect(100, 100, 300, 250), WS_BORDER);
    host.SetBar(SB_HORZ, 0, 99, 10, 0);
    host.SetBar(SB_VERT, 0, 99, 10, 0);
    const CMXColorScheme& light = GetSchemeRecord(kSchemeLight);
    // The image covers the whole window, so its coordinates start at the border; hence the 1 added
    // to client positions below.
    const uitest::WindowImage image = uitest::PrintWindowToImage(&host);
    ASSERT_EQ(image.width, 200);
    EXPECT_EQ(image.Pixel(0, 0), light.line);
    EXPECT_EQ(image.Pixel(199, 149), light.line);
    EXPECT_EQ(image.Pixel(100, 149), light.line);
    // Vertical bar at window x 1 + 181 .. 199, y 1 .. 131; its track below the thumb.
    const int barX = 1 + 198 - arrow + arrow / 2;
    EXPECT_EQ(image.Pixel(barX, 1 + 80), light.scrollbar);
    // The track is 131 - 34 = 97 pixels, so a page of 10 gives less than an arrow's length and the
    // thumb takes the minimum of 17. It covers 17..34 in the bar, which holds 25 but not 80.
    EXPECT_EQ(image.Pixel(barX, 1 + 25), light.band0) << "the thumb's face";
    // The size box in the corner.
    EXPECT_EQ(image.Pixel(1 + 198 - arrow + 3, 1 + 148 - arrow + 3), light.band0);

    {
        // The dark scheme is set for this block only. Nothing is handed to the bars but a request
        // to redraw.
        SchemeGuard dark(kSchemeDark);
        host.bars.RedrawBar(SB_VERT);
        const uitest::WindowImage darkImage = uitest::PrintWindowToImage(&host);
        EXPECT_EQ(darkImage.Pixel(barX, 1 + 80), GetSchemeRecord(kSchemeDark).scrollbar)
            << "the colours come from the scheme at each paint";
    }
}
} // namespace ui_tests
