// The program as a person uses it, on a real X server: log in, open every view
// from the main frame's tool bar and look at it as a person would (the window
// is there and on the screen, nothing meant to be hidden shows, its data area
// is not blank, its tables' columns and its pane titles fit; the chart carries
// studies), trade from the option chain through the ticket and find the order
// in the account view, optionally leave it running for ten minutes
// (KV_WALK_LONG=1), then close, restart and find the page back with every view's
// data and nothing stale on the screen. Each view leaves walk-<view>.png in the
// build folder.

#include "app/FloatFrame.h"
#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/ViewKinds.h"
#include "chart/BaseFrame.h"
#include "chart/ChartInfo.h"
#include "chart/ChartView.h"
#include "chart/MultiChartView.h"
#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/paint/Dc.h"
#include "platform/window/HandlerExceptions.h"
#include "platform/window/WndDc.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/StudyPane.h"
#include "tests/e2e/PngFile.h"
#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeMarket.h"
#include "tests/support/e2e/E2eChain.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/e2e/E2eViewsReady.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"
#include "trading/account/AccountView.h"
#include "trading/account/OrderTable.h"
#include "trading/ticket/DlgTavroTradeTicketPreview.h"
#include "trading/ticket/TavroMultilegPanel.h"
#include "trading/ticket/TradeTicketView.h"
#include "ui/table/GridCtrl.h"
#include "ui/table/TableCtrl.h"
#include "ui/theme/VisualManager.h"
#include "ui/toolbars/ViewToolBar.h"
#include "views/optionchain/OptionChainTable.h"
#include "views/optionchain/OptionChainView.h"
#include "views/optioncross/OptionCrossView.h"
#include "views/optionskew/OptionSkewView.h"
#include "views/profiles/OptionProfileView.h"
#include "views/profiles/QVProfileView.h"
#include "views/profiles/TradeProfileView.h"
#include "views/spreadselect/spreadwidgets/AutoHideSpreadWnd.h"
#include "views/tradeseeker/TradeSeekerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace walkthrough
{
using e2e_chain::ColumnTitled;
using e2e_chain::StrikeRows;

// Upper bound in milliseconds for a single wait. A wait ends as soon as its condition holds, so a
// larger value costs time only when something fails to arrive.
constexpr int kWaitMs = 30000;
// The size goes to both the X server and the program's start. LookAtView reads the screen size
// back through GetSystemMetrics instead of using these constants.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Views whose data area is blank by design for the demo symbol: their
// not-blank check is reported, not enforced.
const std::map<int, const char*> kBlankViewsSkipped = {
    {kViewKindMyPositions, "the user's own list, empty until the user adds a position"},
};

// At namespace scope because the reporter is a plain function that cannot capture the fixture.
// SetUp sets it to zero once, so the count read at the end of the test covers both runs of the
// program.
std::atomic<int> handlerExceptions{0};
// Ignores the message and the text it is given, since the test asks only whether the count stayed
// at zero.
void CountHandlerException(UINT, const char*)
{
    ++handlerExceptions;
}

// Keeps the title's letters and digits in lower case, so a title such as "Option Chain" would give
// "optionchain", usable in a file name. A kind without a title gives "chart". Kinds whose titles
// reduce to the same slug would write to the same picture.
std::string Slug(const ViewKindInfo& kind)
{
    std::string slug;
    // The casts to unsigned char are needed because isalnum and tolower are undefined for negative
    // values, which a plain char above 127 can have.
    for (const char* c = kind.title != nullptr ? kind.title : "Chart"; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            slug.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    return slug;
}

// A view with the frame that hosts it: a child frame of the main frame or a floating frame.
struct HostedView
{
    // Neither pointer is owned. They hold while the frame stays open, so callers gather the list
    // again with Views rather than keep it across a wait that may open or close views.
    CWnd* host = nullptr;
    CBaseChartWnd* view = nullptr;
};

// Lists child frames first and floating frames after them, leaving out frames that hold no view.
// FindView and OpenFromToolBar take the first match, so a docked view wins over a floating one of
// the same type.
std::vector<HostedView> Views(CMainFrame& frame)
{
    std::vector<HostedView> views;
    for (CMDIChildWnd* child = frame.NextChildFrame(nullptr); child != nullptr;
         child = frame.NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child); host != nullptr && host->GetView() != nullptr)
            views.push_back({host, host->GetView()});
    for (CFloatFrame* floating : frame.GetFloatFrames())
        if (floating->GetView() != nullptr)
            views.push_back({floating, floating->GetView()});
    return views;
}

// A multiset counts two views of one kind twice and ignores their order, so the pages before and
// after a restart compare equal even if the frames are listed differently.
std::multiset<int> ViewKindsShown(CMainFrame& frame)
{
    std::multiset<int> kinds;
    for (const HostedView& shown : Views(frame))
        kinds.insert(shown.view->GetViewKind());
    return kinds;
}

// Matches by dynamic type, so a class derived from View is found as well. Returns null when no
// shown view matches.
template <class View> View* FindView(CMainFrame& frame)
{
    for (const HostedView& shown : Views(frame))
        if (auto* found = dynamic_cast<View*>(shown.view))
            return found;
    return nullptr;
}

// Visits a window before its children and leaves out the root itself. The next sibling is read
// after the visit and the recursion, so a visitor must not destroy or reorder the window it is
// given.
void ForEachDescendant(CWnd& wnd, const std::function<void(CWnd&)>& visit)
{
    for (CWnd* child = wnd.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
    {
        visit(*child);
        ForEachDescendant(*child, visit);
    }
}

// Windows the toolkit shows although their style says hidden.
std::vector<std::string> HiddenButShown(CWnd& root)
{
    std::vector<std::string> shown;
    ForEachDescendant(root,
                      [&shown](CWnd& wnd)
                      {
                          // Compares the window's own style bit with what the toolkit reports.
                          // IsWindowVisible would not do here, as it answers from the style bits
                          // of the window and its parents and so could not show a disagreement.
                          if ((wnd.GetStyle() & WS_VISIBLE) == 0 && uitest::ToolkitShows(&wnd))
                              shown.push_back(typeid(wnd).name());
                      });
    return shown;
}

// Shown tables and grids whose columns are wider than the part of them the host shows.
std::vector<std::string> ClippedTables(CWnd& host)
{
    // In screen coordinates, as are the table rectangles below once they are converted; otherwise
    // the two could not be intersected.
    CRect shown;
    host.GetWindowRect(&shown);
    std::vector<std::string> clipped;
    ForEachDescendant(host,
                      [&](CWnd& wnd)
                      {
                          if (!wnd.IsWindowVisible())
                              return;
                          // Stays zero for a window that is neither kind of table and for a table
                          // without columns, and both are then passed over.
                          long long columns = 0;
                          if (auto* table = dynamic_cast<CMXTableCtrl*>(&wnd))
                              for (int i = 0; i < table->GetColumnCount(); ++i)
                                  columns += table->GetColumn(i)->width;
                          else if (auto* grid = dynamic_cast<CGridCtrl*>(&wnd))
                              columns = grid->GetVirtualWidth();
                          if (columns == 0)
                              return;
                          CRect client;
                          wnd.GetClientRect(&client);
                          wnd.ClientToScreen(&client);
                          CRect visible;
                          // Measures against the part inside the host, not the table's own client
                          // width. A client from x 300 to 900 in a host that ends at 800 leaves
                          // 500 pixels, so 550 pixels of columns are reported although the client
                          // is 600 wide. Without any overlap the width is 0.
                          visible.IntersectRect(client, shown);
                          if (columns > visible.Width())
                              clipped.push_back(std::string(typeid(wnd).name()) + " columns " +
                                                std::to_string(columns) + " in " +
                                                std::to_string(visible.Width()));
                      });
    return clipped;
}

// Whether the view's data area (its client below the first tenth, where
// symbol boxes and tool strips sit) shows more than a background: several
// colours, none covering almost all of it.
bool DataAreaVaries(CWnd& view)
{
    // Works on the window's own painting rather than on the screen, so another window lying over
    // the view does not change the answer.
    const uitest::WindowImage image = uitest::PrintWindowToImage(&view);
    // Anything smaller counts as blank. The limit also guarantees pixels to count: at 20 by 20 the
    // loop covers rows 2 to 17 and columns 2 to 17, 256 pixels.
    if (image.width < 20 || image.height < 20)
        return false;
    std::map<COLORREF, int> counts;
    int total = 0;
    // Leaves out two pixels at the left, right and bottom, so that a border does not add colours
    // of its own. The total advances with x and thus counts exactly the pixels looked at.
    for (int y = image.height / 10; y < image.height - 2; ++y)
        for (int x = 2; x < image.width - 2; ++x, ++total)
            ++counts[image.Pixel(x, y)];
    int dominant = 0;
    for (const auto& [colour, count] : counts)
        dominant = std::max(dominant, count);
    // Both conditions are needed: four colours could be a few stray pixels, and a dominant share
    // below 97% could be two flat halves. With 256 pixels the limit is 24832 / 100 = 248 in whole
    // numbers, so 248 pixels of one colour already mean blank. For a 1920x1080 picture the product
    // is about 180 million, which fits an int.
    return counts.size() >= 4 && dominant < total * 97 / 100;
}

// The interval columns of the first symbol row of a strength-levels profile whose cell shows no
// value yet, by header text.
std::string QslCellsWithoutValue(CQVProfileView& profile)
{
    // An empty result means every interval has its value. LookAtView polls for that and prints the
    // rest of the list when the wait runs out.
    CMXTableCtrl& table = profile.GetInfo().GetTable();
    const auto* row = dynamic_cast<const CQVProfileRow*>(table.GetRowAt(0));
    // The cast gives null both for a missing row and for a row of another type. The text returned
    // is not empty, so a caller waiting for an empty result keeps waiting until the row exists.
    if (row == nullptr)
        return "no row";
    std::string missing;
    for (const QVProfileColumn& column : QVProfileColumns())
    {
        if (column.id == kQVSymbolColumnId)
            continue;
        const auto cell = row->cells.find(column.id);
        // A value can be absent in three ways: the row has no entry for the column, the entry
        // holds no cell, or the cell still holds DBL_MIN, which marks "no value" here.
        if (cell == row->cells.end() || cell->second == nullptr || cell->second->GetValue() == DBL_MIN)
            missing += (missing.empty() ? "" : ", ") + QVProfileColumnTitle(column.id);
    }
    return missing;
}

// The texts of shown labels, buttons, check boxes and group boxes that their controls cut:
// a word wider than the control, more wrapped lines than it is high, a check box's caption
// wider than the room beside its box. Each as "text (needed in room)".
std::vector<std::string> ClippedControlTexts(CWnd& host)
{
    std::vector<std::string> clipped;
    // The width a check box or radio button loses to its box, plus a gap of 4 pixels. With a check
    // size of 13, a control 100 wide would leave 83 for its caption.
    const int checkRoom = GetMXVisualManager()->GetMetrics().checkSize + 4;
    ForEachDescendant(
        host,
        [&](CWnd& wnd)
        {
            const bool label = dynamic_cast<CStatic*>(&wnd) != nullptr;
            const bool button = dynamic_cast<CButton*>(&wnd) != nullptr;
            if ((!label && !button) || !wnd.IsWindowVisible())
                return;
            std::string text;
            wnd.GetWindowText(text);
            if (text.empty())
                return;
            const DWORD style = wnd.GetStyle();
            // The label types are values within the masked bits, not separate flags, so they have
            // to be masked out and compared whole. The same holds for the button types below.
            const DWORD labelType = style & SS_TYPEMASK;
            // Icons, bitmaps and owner-drawn labels do not draw their window text themselves, and
            // a label with an end ellipsis shortens its text on purpose, so measuring them would
            // report false cuts.
            if (label && (labelType == SS_ICON || labelType == SS_BITMAP || labelType == SS_OWNERDRAW ||
                          (style & SS_ENDELLIPSIS) != 0))
                return;
            const DWORD buttonType = style & BS_TYPEMASK;
            // A check box or radio button with BS_PUSHLIKE is drawn as a push button. It has no
            // box beside its caption and gets the push button's deduction below instead.
            const bool box =
                button && (style & BS_PUSHLIKE) == 0 &&
                (buttonType == BS_CHECKBOX || buttonType == BS_AUTOCHECKBOX || buttonType == BS_RADIOBUTTON ||
                 buttonType == BS_AUTORADIOBUTTON || buttonType == BS_3STATE || buttonType == BS_AUTO3STATE);
            if (button && buttonType == BS_OWNERDRAW)
                return;
            CRect client;
            wnd.GetClientRect(&client);
            int room = client.Width() - (box ? checkRoom : 0);
            if (button && !box && buttonType != BS_GROUPBOX)
                room -= 4; // a push button's frame
            // Decides how the text is measured. Labels wrap unless their type or SS_CENTERIMAGE
            // keeps them on one line; buttons wrap only with BS_MULTILINE.
            const bool wraps = label ? labelType != SS_SIMPLE && labelType != SS_LEFTNOWORDWRAP &&
                                           (style & SS_CENTERIMAGE) == 0
                                     : (style & BS_MULTILINE) != 0;
            CClientDC dc(&wnd);
            // The text must be measured in the font the control draws with. A control that reports
            // no font is measured in its parent's, and if that has none either, in the device
            // context's default.
            CFont* font = wnd.GetFont();
            if (font == nullptr && wnd.GetParent() != nullptr)
                font = wnd.GetParent()->GetFont();
            CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
            // The width given here is where DrawText breaks lines. It is kept at 1 or more because
            // the deductions can bring the room of a narrow control to zero or below.
            CRect needed(0, 0, std::max(room, 1), 0);
            // With DT_CALCRECT nothing is drawn; the rectangle is changed to the size needed. A
            // single line widens it, while wrapped text makes it higher and widens it only for a
            // word that does not fit, so a width above the room means a cut in both cases.
            dc.DrawText(text, &needed, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
            if (old != nullptr)
                dc.SelectObject(old);
            // Height counts only for wrapped text: two lines of 16 pixels need 32 and are cut in a
            // label 16 high. A group box is exempt, as its caption is part of its frame and does
            // not fill its client area.
            const bool tooHigh = wraps && buttonType != BS_GROUPBOX && needed.Height() > client.Height();
            if (needed.Width() > room || tooHigh)
                clipped.push_back(text + " (" + std::to_string(needed.Width()) + "x" +
                                  std::to_string(needed.Height()) + " in " + std::to_string(room) + "x" +
                                  std::to_string(client.Height()) + ")");
        });
    return clipped;
}

// Up-down controls that their buddy covers in part: drawn under it, only a sliver shows.
std::vector<std::string> CoveredSpins(CWnd& host)
{
    std::vector<std::string> covered;
    ForEachDescendant(host,
                      [&](CWnd& wnd)
                      {
                          // The control is recognised by its window class name, so it is found
                          // whatever C++ class wraps it. GetClassName returns 0 on failure, and
                          // such a window is passed over.
                          char name[64] = {};
                          if (!wnd.IsWindowVisible() ||
                              GetClassName(wnd.GetSafeHwnd(), name, static_cast<int>(sizeof(name))) == 0 ||
                              std::string(name) != "msctls_updown32")
                              return;
                          const auto buddy = reinterpret_cast<HWND>(wnd.SendMessage(UDM_GETBUDDY));
                          CWnd* edit = buddy != nullptr ? CWnd::FromHandle(buddy) : nullptr;
                          // A spin without a buddy, or with a hidden one, has nothing lying over
                          // it.
                          if (edit == nullptr || !edit->IsWindowVisible())
                              return;
                          CRect spin, box, both;
                          wnd.GetWindowRect(&spin);
                          edit->GetWindowRect(&box);
                          // IntersectRect is true only for an overlap with an area, so a spin that
                          // just touches its buddy passes. A buddy ending at x 100 and a spin
                          // starting at 98 are reported as 2 px.
                          if (both.IntersectRect(spin, box))
                              covered.push_back("spin " + std::to_string(wnd.GetDlgCtrlID()) +
                                                " under its buddy by " + std::to_string(both.Width()) +
                                                " px");
                      });
    return covered;
}

// Study titles at the top of the shown study panes that do not fit inside their pane.
std::vector<std::string> ClippedPaneTitles(CWnd& host)
{
    std::vector<std::string> clipped;
    ForEachDescendant(host,
                      [&clipped](CWnd& wnd)
                      {
                          // Panes are passed over while hidden, without a chart, or when the
                          // chart's interactionFlags lack the 0x40 bit.
                          auto* pane = dynamic_cast<CStudyPane*>(&wnd);
                          if (pane == nullptr || !pane->IsWindowVisible() || pane->GetChart() == nullptr ||
                              (pane->GetChart()->interactionFlags & 0x40) == 0)
                              return;
                          CChartInfo& chart = *pane->GetChart();
                          CRect plot;
                          pane->GetClientRect(&plot);
                          // The strip at the bottom of the pane is not available to titles, so its
                          // height comes off before anything is compared.
                          plot.bottom -= pane->GetStripHeight();
                          CDC* dc = pane->GetDC();
                          if (dc == nullptr)
                              return;
                          // Text extents depend on the selected font, so the chart's own has to be
                          // in place before the first title is measured. It is swapped back before
                          // the context is released.
                          CFont* oldFont = dc->SelectObject(&chart.normalFont);
                          const int margin = std::max(chart.halfAverageCharWidth, 2);
                          int top = 0;
                          // Stacks the titles in the order of the shown studies, one line each,
                          // starting at the top. With a line height and text height of 14 in a
                          // plot 30 high, the second title ends at 28 and fits, while the third
                          // would end at 42 and is reported.
                          for (CStudy* study : pane->GetShownStudies())
                          {
                              std::string title;
                              study->GetTitle(title);
                              const CSize extent = dc->GetTextExtent(title);
                              if (margin + extent.cx > plot.Width() || top + extent.cy > plot.Height())
                                  clipped.push_back(title + " (" + std::to_string(extent.cx) + "x" +
                                                    std::to_string(extent.cy) + " at " + std::to_string(top) +
                                                    " in " + std::to_string(plot.Width()) + "x" +
                                                    std::to_string(plot.Height()) + ")");
                              top += chart.lineHeight;
                          }
                          dc->SelectObject(oldFont);
                          pane->ReleaseDC(dc);
                      });
    return clipped;
}

// Where the screen does not show what a top-level window paints: the count of
// differing pixels inside `window`'s rectangle, outside the rectangles in `covering`
// (windows that may lie over it), with the box around them.
struct StalePixels
{
    // While this is zero, the box has not been set and means nothing.
    int count = 0;
    CRect box;
};
// Paints the window into a picture of its own and compares it with the screen pixel by pixel. The
// screen picture must start at the screen's origin, because window positions index it directly.
StalePixels ShownStale(const uitest::WindowImage& screen, CWnd& window, const std::vector<CRect>& covering)
{
    const uitest::WindowImage own = uitest::PrintWindowToImage(&window);
    CRect at;
    window.GetWindowRect(&at);
    StalePixels stale;
    for (int y = 0; y < own.height; ++y)
        for (int x = 0; x < own.width; ++x)
        {
            const CPoint point(at.left + x, at.top + y);
            // The covering rectangles are tested first: a point inside one of them is left out
            // whatever its colour, since the screen rightly shows the other window there.
            if (std::any_of(covering.begin(), covering.end(),
                            [&](const CRect& r) { return r.PtInRect(point); }) ||
                screen.Pixel(point.x, point.y) == own.Pixel(x, y))
                continue;
            // The first differing pixel starts the box and later ones extend it. Pixels at (10,5)
            // and (14,9) give a box from 10,5 that is 5 by 5.
            if (stale.count++ == 0)
                stale.box = CRect(point, CSize(1, 1));
            else
                stale.box.UnionRect(stale.box, CRect(point, CSize(1, 1)));
        }
    return stale;
}

// What the screen shows stale of the main frame (outside its floating frames) and of
// each floating frame (outside the others), by window.
std::map<std::string, StalePixels> StaleWindows(CMainFrame& frame)
{
    // One picture of the screen serves every window. Something repainted after it was taken can
    // differ for a moment, which is why the test repeats the whole comparison until it comes out
    // empty.
    const uitest::WindowImage screen = uitest::GrabScreen();
    std::vector<CRect> floats;
    for (CFloatFrame* floating : frame.GetFloatFrames())
    {
        CRect r;
        floating->GetWindowRect(&r);
        floats.push_back(r);
    }
    std::map<std::string, StalePixels> stale;
    // A caret may blink between the two pictures.
    constexpr int kTolerance = 64;
    // Up to 64 differing pixels are let through, and 65 are reported. A window within the
    // tolerance gets no entry, so an empty map means that the screen is up to date.
    if (StalePixels main = ShownStale(screen, frame, floats); main.count > kTolerance)
        stale["main frame"] = main;
    for (std::size_t i = 0; i < frame.GetFloatFrames().size(); ++i)
    {
        CFloatFrame& floating = *frame.GetFloatFrames()[i];
        // A floating frame must not be excused by its own rectangle, or nothing of it would be
        // compared. Its entry has the same index in both lists, because floats was filled in the
        // order of GetFloatFrames.
        std::vector<CRect> others = floats;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        if (StalePixels shown = ShownStale(screen, floating, others); shown.count > kTolerance)
            stale[std::string("floating ") + typeid(*floating.GetView()).name()] = shown;
    }
    return stale;
}

// Gives a line such as "main frame: 70 pixels in 10,5 20x8; " with the box's corner and size, or
// an empty text for an empty map.
std::string Describe(const std::map<std::string, StalePixels>& stale)
{
    std::string text;
    for (const auto& [window, pixels] : stale)
        text += window + ": " + std::to_string(pixels.count) + " pixels in " +
                std::to_string(pixels.box.left) + "," + std::to_string(pixels.box.top) + " " +
                std::to_string(pixels.box.Width()) + "x" + std::to_string(pixels.box.Height()) + "; ";
    return text;
}

// Holds what outlasts a single run of the program: the user, the peers it talks to and the
// collected message boxes. StartProgram sets the frame that the other steps work on, so it has to
// come first. Trading also relies on the chain, ticket and account views having been opened by
// then.
class WalkThrough : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before everything else, since every window needs the server. Skipping here leaves
        // SetUp at once and the test body does not run, but TearDown still does.
        if (!e2e_session::UseOwnXServer(kScreenWidth, kScreenHeight))
            GTEST_SKIP() << "no X server could be started (Xvfb is not installed)";
        handlerExceptions = 0;
        previousReporter = SetHandlerExceptionReporter(&CountHandlerException);
        // Answers OK at once, because a real message box would wait for a person and stop the run.
        // The text is kept, and the end of the test demands that there was none.
        previousMessageBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messageBoxes.push_back(text);
                return IDOK;
            });
        // Created after both hooks are in place, so a non-null user tells TearDown that there are
        // hooks to put back.
        user = std::make_unique<e2e_session::FreshUser>();
        std::string error;
        ASSERT_TRUE(peers.Start(*user, error)) << error;
    }
    void TearDown() override
    {
        if (user == nullptr)
            return;
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        SetMessageBoxHook(previousMessageBox);
        SetHandlerExceptionReporter(previousReporter);
    }

    // Goes through the started peers, so it may be called only after SetUp has succeeded.
    FakeBroker& Broker() { return peers.peers->Broker(); }

    // Pumps until `done` or `timeoutMs`, the market beating about three times a second.
    bool PumpWhileMarketMoves(const std::function<bool()>& done, int timeoutMs = kWaitMs)
    {
        // The clock starts now, so the first beat comes a good 300 ms into the wait, and a
        // condition that already holds ends it without any beat.
        auto lastBeat = std::chrono::steady_clock::now();
        return uitest::PumpUntil(
            [&]
            {
                if (std::chrono::steady_clock::now() - lastBeat > std::chrono::milliseconds(300))
                {
                    peers.peers->Ticker().Beat();
                    // Taken after the beat, so a slow beat delays the next one instead of causing
                    // several in a row to catch up.
                    lastBeat = std::chrono::steady_clock::now();
                }
                return done();
            },
            timeoutMs);
    }

    // A failed ASSERT leaves only this method, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well. The app must outlive the use of the frame stored here.
    void StartProgram(CKVChartApp& app)
    {
        std::string error;
        frame = e2e_session::StartProgram(app, peers, kScreenWidth, kScreenHeight, error);
        ASSERT_NE(frame, nullptr) << error;
        frame->ShowWindow(SW_MAXIMIZE);
    }

    // Opens the view with a click on its button in the main frame's view tool bar; its
    // child frame, or null.
    HostedView OpenFromToolBar(UINT command)
    {
        CMXViewToolBar* bar = frame->GetViewToolBar();
        // Without a tool bar, or with a command that has no button on it, the index is -1 and the
        // result is an empty HostedView, which the caller checks for.
        const int index = bar != nullptr ? bar->CommandToIndex(command) : -1;
        if (index < 0)
            return {};
        CRect button;
        bar->GetItemRect(index, &button);
        // Counted before the click, as the view may already be there when the click returns.
        const std::size_t before = Views(*frame).size();
        // Clicks the middle of the button rather than sending the command, so the tool bar's own
        // mouse handling is part of what is tested.
        uitest::SendClick(bar, MK_LBUTTON, button.CenterPoint());
        uitest::PumpUntil([&] { return Views(*frame).size() > before; }, kWaitMs);
        // Looks for the kind and not just for the newest view. The first match in the order of
        // Views is returned; the result is empty if the click brought up something else.
        for (const HostedView& shown : Views(*frame))
            if (shown.view->GetViewKind() == FindViewKindByCommand(command)->kind)
                return shown;
        return {};
    }

    // What a person checks of a freshly opened view.
    void LookAtView(const ViewKindInfo& kind, const HostedView& shown)
    {
        const std::string name = Slug(kind);
        CWnd& host = *shown.host;
        CWnd& view = *shown.view;
        if (auto* profile = dynamic_cast<CQVProfileView*>(&view))
        {
            // Its rows are the symbols the user types: the demo symbol into the first.
            CMXTableCtrl& table = profile->GetInfo().GetTable();
            // The double click is expected to open an editor as a child of the table and give it
            // the focus, which is how the editor is found on the next line.
            uitest::SendDoubleClick(&table, MK_LBUTTON, table.GetCellRect(0, 0).CenterPoint());
            CWnd* editor = CWnd::GetFocus();
            EXPECT_TRUE(editor != nullptr && editor->GetParent() == &table)
                << name << ": the symbol cell edits";
            // Repeats the condition because EXPECT does not stop the method, and without it the
            // symbol and Return would go to whatever window has the focus.
            if (editor != nullptr && editor->GetParent() == &table)
            {
                uitest::SendText(editor, SyntheticMarketStocks().front().symbol);
                uitest::SendKey(editor, VK_RETURN);
            }
        }
        const auto skipped = kBlankViewsSkipped.find(kind.kind);
        // Kinds on the skip list get 3 seconds instead of 30: their result is only printed, so a
        // long wait for data that may not come would gain nothing.
        const bool varies = PumpWhileMarketMoves([&] { return DataAreaVaries(view); },
                                                 skipped == kBlankViewsSkipped.end() ? kWaitMs : 3000);
        // The checks from here to the pump depend on the view's type. They use EXPECT, so a view
        // that fails one still goes through the rest and still leaves its picture.
        if (auto* cross = dynamic_cast<COptionCrossView*>(&view))
        {
            EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::CrossChartsHaveBars(*cross); }))
                << name << ": the rows' charts have their option's bars";
        }
        if (auto* chain = dynamic_cast<OptionChainView*>(&view))
        {
            EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::ChainValued(*chain); }))
                << name << ": every strike's greeks";
        }
        if (auto* profile = dynamic_cast<OptionProfileView*>(&view))
        {
            EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::OptionProfileLoaded(*profile); }))
                << name << ": the contracts' days loaded";
        }
        if (auto* trades = dynamic_cast<TradeProfileView*>(&view))
        {
            EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::TradeProfileHasTrades(*trades); }))
                << name << ": the contract's trades";
        }
        if (auto* seeker = dynamic_cast<TradeSeekerView*>(&view))
        {
            EXPECT_TRUE(PumpWhileMarketMoves([&] { return e2e_views::ResultColumnsFilled(*seeker); }))
                << name << ": a value in every column";
        }
        // Views that load in steps say when they are done: the picture shows all they load.
        if (auto* profile = dynamic_cast<CQVProfileView*>(&view))
        {
            // Waits for the queue first and for the values after it: a cell that has been started
            // may still be without its value.
            EXPECT_TRUE(PumpWhileMarketMoves([&] { return !profile->GetInfo().IsQueueRunning(); }))
                << name << ": every interval's cell started";
            // The list in the message is built again when the check fails, so it names the cells
            // missing at that moment.
            EXPECT_TRUE(PumpWhileMarketMoves([&] { return QslCellsWithoutValue(*profile).empty(); }))
                << name << ": cells without a value: " << QslCellsWithoutValue(*profile);
        }
        if (auto* skew = dynamic_cast<OptionSkewView*>(&view))
        {
            EXPECT_TRUE(PumpWhileMarketMoves([&] { return skew->IsLoaded(); }))
                << name << ": every chosen option valued";
        }
        // Lets outstanding messages, layout and painting among them, be handled before positions
        // and texts are measured.
        uitest::Pump(300);

        CRect rect;
        host.GetWindowRect(&rect);
        const CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        EXPECT_TRUE(host.IsWindowVisible() && uitest::ToolkitShows(&host)) << name;
        // Right and bottom are exclusive edges, so a window that fills the screen exactly, from
        // 0,0 to 1920,1080, passes.
        EXPECT_TRUE(rect.left >= screen.left && rect.top >= screen.top && rect.right <= screen.right &&
                    rect.bottom <= screen.bottom && !rect.IsRectEmpty())
            << name << " at " << rect.left << "," << rect.top << " " << rect.Width() << "x" << rect.Height();
        // This and the following checks compare whole lists with an empty one, so a failure prints
        // each offending window and not just a count.
        EXPECT_EQ(HiddenButShown(host), std::vector<std::string>{})
            << name << ": windows created hidden show";
        // A table wider than the window may scroll once the window is as wide as it can be.
        CRect room = screen;
        // For a child frame the parent's client area is the most it can be given; a host without a
        // parent is measured against the screen. A frame 1000 wide in a room of 1900 could still
        // grow, so its tables are checked, while one of 1900 is excused.
        if (CWnd* client = host.GetParent())
            client->GetClientRect(&room);
        if (rect.Width() < room.Width())
        {
            EXPECT_EQ(ClippedTables(host), std::vector<std::string>{})
                << name << ": the window clips its table";
        }
        EXPECT_EQ(ClippedPaneTitles(host), std::vector<std::string>{}) << name << ": pane titles clipped";
        EXPECT_EQ(ClippedControlTexts(host), std::vector<std::string>{}) << name << ": control texts clipped";
        EXPECT_EQ(CoveredSpins(host), std::vector<std::string>{}) << name << ": spins covered";
        if (skipped == kBlankViewsSkipped.end())
            EXPECT_TRUE(varies) << name << ": its data area is blank";
        else if (!varies)
            std::printf("[ skipped  ] %s: blank data area not enforced (%s)\n", name.c_str(),
                        skipped->second);

        // Has any pending paint done now, ahead of the picture.
        host.UpdateWindow();
        EXPECT_TRUE(WritePng(uitest::PrintWindowToImage(&host),
                             e2e_session::ScreenshotFolder() + "/walk-" + name + ".png"))
            << name;
    }

    // A moving average over the bars and two oscillators in panes of their own, each
    // added by its command with its dialog's defaults, once the bars are there.
    void AddStudies(CChartView& chart)
    {
        // Leaves the method when the bars do not come in time, so no study is tried on an empty
        // chart.
        ASSERT_TRUE(PumpWhileMarketMoves([&] { return e2e_session::LastBarOf(chart).count > 20; }));
        for (const int command : {study_ids::kMovingAverage, study_ids::kRSI, study_ids::kMACD})
        {
            bool answered = false;
            // Has to be set up before the command is sent, because the dialog is modal and
            // SendMessage does not return until it is closed. The first function picks the dialog,
            // the second presses OK and reports that it is done.
            e2e_session::AnswerModal([](CWnd& wnd) { return dynamic_cast<CStudyDialog*>(&wnd) != nullptr; },
                                     [](CWnd& dialog)
                                     {
                                         e2e_session::PressButton(dialog, IDOK);
                                         return true;
                                     },
                                     answered);
            // Sent and not posted, so the dialog is over when the call returns and both results
            // can be checked without waiting.
            frame->SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
            EXPECT_TRUE(answered) << "the dialog of study " << command;
            // Exactly one: zero would mean that OK added nothing, two that the command ran twice
            // or the study was already there.
            EXPECT_EQ(frame->CountChartStudies(command), 1) << "study " << command << " on the chart";
        }
    }

    // A bull call spread picked in the chain, sent to the ticket, placed, and found in
    // the account view.
    void TradeFromTheChain()
    {
        auto* chainView = FindView<OptionChainView>(*frame);
        ASSERT_NE(chainView, nullptr);
        // Brings the chain's frame to the front before its table is clicked, since other views
        // have been opened after it.
        chainView->GetParentFrame()->ActivateFrame();
        OptionChainInfo& chain = chainView->GetInfo();
        CMXTableCtrl& table = chain.GetTable();
        const int bidColumn = ColumnTitled(table, "Bid", true);
        const int askColumn = ColumnTitled(table, "Ask", true);
        // One check for both columns: a title that is not found gives a negative index, and the
        // smaller of the two shows it.
        ASSERT_GE(std::min(bidColumn, askColumn), 0);
        std::map<double, int> strikes;
        ASSERT_TRUE(PumpWhileMarketMoves(
            [&]
            {
                // Read anew on each round, because rows can still be added while the chain loads.
                // The map is sorted by strike, so neighbours in it are neighbouring strikes.
                strikes = StrikeRows(table);
                return strikes.size() >= 2;
            }));
        CAutoHideSpreadWnd& spreadPanel = *chain.GetSpreadPanel();
        auto strikeIt = strikes.begin();
        // Picks the pair around the middle. With 11 strikes this is index 4 and its neighbour 5;
        // with the required minimum of 2 it is 0 and 1, so the next strike exists.
        std::advance(strikeIt, strikes.size() / 2 - 1);
        const int lowRow = strikeIt->second;
        const int highRow = std::next(strikeIt)->second;
        // The panel fills its working spread by itself some time after the chain opens. Clicking
        // earlier could have the chosen legs mixed with or replaced by that filling.
        ASSERT_TRUE(
            uitest::PumpUntil([&] { return !spreadPanel.GetWorkingSpread().spread.legs.empty(); }, kWaitMs));
        // Clicking the ask of the lower strike buys it and clicking the bid of the next one sells
        // it; with strikes 100 and 105 that is the 100/105 call spread. Only the first click
        // carries Ctrl.
        uitest::SendClick(&table, MK_LBUTTON, table.GetCellRect(askColumn, lowRow).CenterPoint(), MK_CONTROL);
        uitest::SendClick(&table, MK_LBUTTON, table.GetCellRect(bidColumn, highRow).CenterPoint());
        // Whatever legs the panel held before, the two clicks must leave exactly these two.
        ASSERT_EQ(spreadPanel.GetWorkingSpread().spread.legs.size(), 2u);

        spreadPanel.OnContextCommand(SpreadWnd::kPopulateTicketCommand);
        auto* ticket = FindView<CTradeTicketView>(*frame);
        ASSERT_NE(ticket, nullptr);
        auto* legsPanel =
            dynamic_cast<CTavroMultilegPanel*>(ticket->GetPanel(CTavroTradeTicketViewInfo::PANEL_MULTI_LEG));
        ASSERT_NE(legsPanel, nullptr);
        const std::uint32_t loaded =
            CTavroTradeTicketViewInfo::STATE_QUOTE_LOADED | CTavroTradeTicketViewInfo::STATE_OPTIONS_LOADED;
        ASSERT_TRUE(PumpWhileMarketMoves(
            [&]
            {
                // Both state bits must be set, hence the comparison with the whole mask rather
                // than with zero. DBL_MIN stands for a net price not known yet, and the button
                // pressed next needs that price.
                return (ticket->GetController().GetState() & loaded) == loaded &&
                       legsPanel->GetVisibleLegs() == 2 && legsPanel->GetNetMid() != DBL_MIN &&
                       !legsPanel->IsWaitingForInstrument();
            }));
        e2e_session::PressButton(*legsPanel, CTavroMultilegPanel::IDC_NET_MID);
        ticket->UpdateWindow();
        EXPECT_TRUE(WritePng(uitest::PrintWindowToImage(ticket->GetParentFrame()),
                             e2e_session::ScreenshotFolder() + "/walk-ticketfromchain.png"));

        bool previewShown = false;
        // Set up before the Trade button is pressed, because the preview opens as a modal dialog
        // during that press.
        e2e_session::AnswerModal([](CWnd& wnd)
                                 { return dynamic_cast<CDlgTavroTradeTicketPreview*>(&wnd) != nullptr; },
                                 [submitted = false](CWnd& wnd) mutable
                                 {
                                     auto& preview = dynamic_cast<CDlgTavroTradeTicketPreview&>(wnd);
                                     if (!submitted && preview.IsSubmitShown())
                                     {
                                         submitted = true;
                                         e2e_session::PressButton(preview, IDOK);
                                         return false;
                                     }
                                     if (!submitted || !preview.CanClose())
                                         return false;
                                     e2e_session::PressButton(preview, IDCANCEL);
                                     return true;
                                 },
                                 previewShown);
        e2e_session::PressButton(*legsPanel, CTavroTicketPanel::IDC_TRADE);
        ASSERT_TRUE(previewShown) << "the order's preview";

        auto* account = FindView<CAccountView>(*frame);
        ASSERT_NE(account, nullptr);
        account->GetParentFrame()->ActivateFrame();
        CTavroOrderTable& orders = account->Info().Orders();
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&]
            {
                // Looks for any order with child rows, which is how a spread with several legs
                // shows itself; an order for a single contract has none. The rows are scanned
                // again on each round as the table changes.
                for (int row = 0; row < orders.Table().GetVisibleRowCount(); ++row)
                    if (const CTavroOrderRow* shown = orders.GetOrderAt(row);
                        shown != nullptr && shown->HasChildren())
                        return true;
                return false;
            }))
            << "the spread's order in the account view";
        for (int row = 0; row < orders.Table().GetVisibleRowCount(); ++row)
            if (const CTavroOrderRow* shown = orders.GetOrderAt(row))
            {
                EXPECT_EQ(shown->currency, "USD") << "the Currency column of order " << shown->entry.orderId;
            }
        account->UpdateWindow();
        EXPECT_TRUE(WritePng(uitest::PrintWindowToImage(account->GetParentFrame()),
                             e2e_session::ScreenshotFolder() + "/walk-accountorder.png"));
    }

    // Declared ahead of the peers, which are started with it. Members are destroyed in reverse
    // order, so the user outlives them.
    std::unique_ptr<e2e_session::FreshUser> user;
    e2e_session::Peers peers;
    // Not owned. Set by StartProgram and put back to null after each CloseProgram, when the window
    // it pointed to is gone.
    CMainFrame* frame = nullptr;
    HandlerExceptionReporter previousReporter = nullptr;
    MessageBoxHook previousMessageBox;
    // Collects the texts of both runs of the program, since nothing clears it between them.
    std::vector<std::string> messageBoxes;
};

TEST_F(WalkThrough, EveryViewATradeAndARestart)
{
    // Outside both blocks, because it carries the views of the first run over to the check in the
    // second.
    std::multiset<int> kindsBefore;
    {
        // The block ends the first program completely: its app is destroyed before the second one
        // is built, as it would be for a person who quits and starts again.
        CKVChartApp app(MakeProgramServices());
        ASSERT_NO_FATAL_FAILURE(StartProgram(app));
        ASSERT_NE(frame->GetViewToolBar(), nullptr);
        for (const MXViewEntry& entry : GetViewTable())
        {
            const ViewKindInfo* kind = FindViewKindByCommand(static_cast<UINT>(entry.command));
            ASSERT_NE(kind, nullptr) << entry.command;
            // Entries whose kind has nothing to construct open no view, so there is nothing to
            // wait for.
            if (kind->construct == nullptr)
                continue;
            SCOPED_TRACE(Slug(*kind));
            const HostedView shown = OpenFromToolBar(kind->command);
            ASSERT_NE(shown.view, nullptr) << Slug(*kind) << " opens from the tool bar";
            // The studies go on before the chart is looked at, so the check of the pane titles
            // covers theirs too.
            if (auto* charts = dynamic_cast<CMultiChartView*>(shown.view);
                charts != nullptr && charts->GetActivePage() != nullptr)
                AddStudies(*charts->GetActivePage());
            LookAtView(*kind, shown);
        }
        ASSERT_NO_FATAL_FAILURE(TradeFromTheChain());

        if (const char* longRun = std::getenv("KV_WALK_LONG"); longRun != nullptr && *longRun == '1')
        {
            // Ten minutes left alone: the session stays up and nothing is told to the user.
            PumpWhileMarketMoves([] { return false; }, 10 * 60 * 1000);
            EXPECT_EQ(messageBoxes, std::vector<std::string>{}) << "nothing told of the session ending";
            ASSERT_EQ(app.GetMainFrame(), frame) << "the program still runs";
            EXPECT_GT(Broker().OpenStreamingConnections(), 0) << "the session is still up";
        }
        // Taken last, right before closing, so it holds the page as the program had it when it
        // quit.
        kindsBefore = ViewKindsShown(*frame);
        e2e_session::CloseProgram(app, *frame);
        frame = nullptr;
    }
    {
        CKVChartApp app(MakeProgramServices());
        // Uses the same user and peers as the first run, which is what lets the program find its
        // saved page.
        ASSERT_NO_FATAL_FAILURE(StartProgram(app));
        EXPECT_TRUE(uitest::PumpUntil([&] { return ViewKindsShown(*frame) == kindsBefore; }, kWaitMs))
            << "the page comes back with " << kindsBefore.size() << " views, shows "
            << ViewKindsShown(*frame).size();
        CChartView* chart = e2e_session::FirstChart(*frame);
        ASSERT_NE(chart, nullptr);
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&] { return e2e_session::LastBarOf(*chart).count > 20 && DataAreaVaries(*chart); }))
            << "the chart loads its bars again";
        // Every restored view shows its data again, and the screen shows what the
        // windows paint: nothing left of an earlier picture, no area left unpainted.
        std::vector<std::string> blank;
        const auto loading = std::chrono::steady_clock::now();
        PumpWhileMarketMoves(
            [&]
            {
                // Cleared on each round, so after the wait it names the views that were blank at
                // the last look and not all that were blank at some time. The result of the wait
                // itself is not needed, as the list shows it.
                blank.clear();
                for (const HostedView& shown : Views(*frame))
                    if (!kBlankViewsSkipped.contains(shown.view->GetViewKind()) &&
                        !DataAreaVaries(*shown.view))
                        blank.push_back(Slug(*FindViewKind(shown.view->GetViewKind())));
                return blank.empty();
            },
            // All of them load at once, the strength levels one interval after another.
            6 * kWaitMs);
        EXPECT_EQ(blank, std::vector<std::string>{}) << "restored views whose data area stays blank";
        std::printf("[ restored ] every view's data in %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - loading)
                                               .count()));
        // Takes a picture of just those views that stayed blank, to show what was on them.
        for (const HostedView& shown : Views(*frame))
            if (const std::string name = Slug(*FindViewKind(shown.view->GetViewKind()));
                std::find(blank.begin(), blank.end(), name) != blank.end())
                WritePng(uitest::PrintWindowToImage(shown.host),
                         e2e_session::ScreenshotFolder() + "/walk-restored-" + name + ".png");
        std::map<std::string, StalePixels> stale;
        uitest::PumpUntil(
            [&]
            {
                // Compared afresh each time, so a difference caused by a repaint in progress goes
                // away on a later round, while pixels that are really left over stay until the
                // wait runs out.
                stale = StaleWindows(*frame);
                return stale.empty();
            },
            kWaitMs);
        EXPECT_TRUE(stale.empty()) << "the screen shows stale pixels: " << Describe(stale);
        WritePng(uitest::GrabScreen(), e2e_session::ScreenshotFolder() + "/walk-restarted.png");
        e2e_session::CloseProgram(app, *frame);
        frame = nullptr;
    }
    // Checked after both runs because handler exceptions are only counted when they happen and
    // would otherwise pass unnoticed.
    EXPECT_EQ(handlerExceptions.load(), 0) << "an exception reached a message handler";
    EXPECT_EQ(messageBoxes, std::vector<std::string>{}) << "no message told of a failure";
}
} // namespace walkthrough
