// The windows of a first start on a 1600 x 1000 screen, as a new user meets them on a bare X
// server: the main frame fills the work area, each view opens whole on the screen and shows
// its content up to it, a floating frame leaves the main frame's menu bar free, Ctrl+Tab goes
// round every child window, and the symbol lookup opens on the screen.

#include "app/AppServices.h"
#include "app/FloatFrame.h"
#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/MainMenuBar.h"
#include "app/ViewKinds.h"
#include "app/WindowArrange.h"
#include "chart/BaseFrame.h"
#include "chart/ChartView.h"
#include "chart/MultiChartView.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/NonClient.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"
#include "ui/table/TableCtrl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace windowfit
{
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
constexpr int kWaitMs = 30000;

std::string Describe(const CRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
           std::to_string(r.Height());
}

bool Inside(const CRect& inner, const CRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && !inner.IsRectEmpty();
}

// The widest table under `wnd`: the sum of its column widths and the width it shows them in.
struct TableFit
{
    long long columns = 0;
    int shown = 0;
};
void WidestTable(CWnd& wnd, TableFit& widest)
{
    for (CWnd* child = wnd.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
    {
        if (auto* table = dynamic_cast<CMXTableCtrl*>(child); table != nullptr && table->IsWindowVisible())
        {
            long long columns = 0;
            for (int i = 0; i < table->GetColumnCount(); ++i)
                columns += table->GetColumn(i)->width;
            CRect client;
            table->GetClientRect(&client);
            if (columns > widest.columns)
                widest = {columns, client.Width()};
        }
        WidestTable(*child, widest);
    }
}

class WindowFit : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!e2e_session::UseOwnXServer(kScreenWidth, kScreenHeight))
            GTEST_SKIP() << "no X server could be started (Xvfb is not installed)";
        previousMessageBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messageBoxes.push_back(text);
                return IDOK;
            });
        user = std::make_unique<e2e_session::FreshUser>();
        std::string error;
        ASSERT_TRUE(peers.Start(*user, error)) << error;
    }
    void TearDown() override
    {
        if (user != nullptr)
            SetMessageBoxHook(previousMessageBox);
    }

    // Opens a view by its command in a child window; its host, or null.
    CWnd* Open(UINT command)
    {
        const ViewKindInfo* kind = FindViewKindByCommand(command);
        const std::size_t before = Hosts().size();
        frame->SendMessage(WM_COMMAND, command);
        uitest::PumpUntil([&] { return Hosts().size() > before; }, kWaitMs);
        for (CWnd* host : Hosts())
        {
            CBaseChartWnd* view = nullptr;
            if (auto* child = dynamic_cast<CBaseFrame*>(host))
                view = child->GetView();
            else if (auto* floating = dynamic_cast<CFloatFrame*>(host))
                view = floating->GetView();
            if (view != nullptr && kind != nullptr && view->GetViewKind() == kind->kind)
                return host;
        }
        return nullptr;
    }
    std::vector<CWnd*> Hosts() const
    {
        std::vector<CWnd*> hosts;
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            hosts.push_back(child);
        for (CFloatFrame* floating : frame->GetFloatFrames())
            hosts.push_back(floating);
        return hosts;
    }
    CRect ScreenRect(CWnd& wnd) const
    {
        CRect r;
        wnd.GetWindowRect(&r);
        return r;
    }

    std::unique_ptr<e2e_session::FreshUser> user;
    e2e_session::Peers peers;
    CMainFrame* frame = nullptr;
    MessageBoxHook previousMessageBox;
    std::vector<std::string> messageBoxes;
};

TEST_F(WindowFit, AFirstStartsWindowsOpenWholeOnTheScreen)
{
    CKVChartApp app(MakeProgramServices());
    std::string error;
    frame = e2e_session::StartProgram(app, peers, 0, 0, error);
    ASSERT_NE(frame, nullptr) << error;
    uitest::Pump(200);
    CRect work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(Describe(ScreenRect(*frame)), Describe(work)) << "the first start is maximised";

    CWnd* chart = Open(34435);
    ASSERT_NE(chart, nullptr);
    CRect client;
    frame->GetMDIClient()->GetClientRect(&client);

    for (const UINT command : {34433u, 34526u, 34527u})
    {
        CWnd* host = Open(command);
        ASSERT_NE(host, nullptr) << command;
        uitest::Pump(500);
        const CRect place = ScreenRect(*host);
        EXPECT_TRUE(Inside(place, work)) << command << " at " << Describe(place);
        TableFit widest;
        WidestTable(*host, widest);
        EXPECT_TRUE(widest.columns <= widest.shown || place.Width() >= client.Width())
            << command << ": its table shows " << widest.shown << " of " << widest.columns;
    }

    // Ctrl+Tab goes round every child window and back to the first, whatever holds the focus
    // (the ticket's panel, a table).
    const std::vector<CWnd*> children = Hosts();
    std::vector<CWnd*> seen;
    for (std::size_t i = 0; i <= children.size(); ++i)
    {
        seen.push_back(frame->MDIGetActive());
        uitest::SendKey(CWnd::GetFocus() != nullptr ? CWnd::GetFocus() : frame, VK_TAB, MK_CONTROL);
        uitest::Pump(50);
    }
    EXPECT_EQ(std::set<CWnd*>(seen.begin(), seen.end()), std::set<CWnd*>(children.begin(), children.end()));
    EXPECT_EQ(seen.front(), seen.back());

    // The matrix floats: below the main frame's menu bar, whole on the screen, its criteria row shown.
    CWnd* matrix = Open(34431);
    ASSERT_NE(matrix, nullptr);
    uitest::Pump(500);
    const CRect place = ScreenRect(*matrix);
    const CRect bar = ScreenRect(*frame->GetMenuBar());
    EXPECT_GE(place.top, bar.bottom);
    EXPECT_TRUE(Inside(place, work)) << Describe(place);
    EXPECT_TRUE(ContentShortfall(*matrix) == 0 || place.Width() == work.Width()) << ContentShortfall(*matrix);

    // The symbol lookup of a chart at the right edge opens on the screen, not centred on the chart.
    auto* charts = dynamic_cast<CMultiChartView*>(dynamic_cast<CBaseFrame*>(chart)->GetView());
    ASSERT_NE(charts, nullptr);
    frame->MDIActivate(chart);
    chart->MoveWindow(CRect(client.right - 500, 0, client.right, 400));
    charts->GetActivePage()->SendMessage(WM_COMMAND, ID_CHART_SYMBOL_LOOKUP);
    ASSERT_TRUE(uitest::PumpUntil([&] { return charts->GetActivePage()->IsLookupOpen(); }, kWaitMs));
    CWnd* lookup = CWnd::GetFocus();
    while (lookup != nullptr && (lookup->GetStyle() & WS_CHILD))
        lookup = lookup->GetParent();
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(Inside(ScreenRect(*lookup), work)) << Describe(ScreenRect(*lookup));

    e2e_session::CloseProgram(app, *frame);
    frame = nullptr;
}
} // namespace windowfit
