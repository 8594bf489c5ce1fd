// The program as a user runs it, against the fake peers on loopback: the real
// services, the login dialog answered with the demo credentials, the broker
// sign-in completed through the redirect hook, a chart on the default symbol
// loading its history and following live bars, and a clean close.

#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "chart/BaseFrame.h"
#include "chart/ChartView.h"
#include "chart/MultiChartView.h"
#include "core/data/DataSet.h"
#include "dataservice/DlgLogin.h"
#include "platform/base/UiThread.h"
#include "platform/system/Crypto.h"
#include "platform/system/Settings.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/StudyChartPane.h"
#include "tests/e2e/PngFile.h"
#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeMarket.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"
#include "tools/demo/DemoStart.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

namespace
{
using e2e_session::LastBarOf;

class EndToEnd : public testing::Test
{
protected:
    e2e_session::FreshUser user;
};

TEST_F(EndToEnd, LogsInSignsInChartsLiveBarsAndClosesCleanly)
{
    CSettingsStore& settings = GetAppSettings();
    ASSERT_FALSE(HasRealServiceSettings(settings));

    e2e_session::Peers started;
    std::string error;
    ASSERT_TRUE(started.Start(user, error)) << error;
    DemoPeers& peers = *started.peers;
    EXPECT_FALSE(HasRealServiceSettings(settings)) << "settings written for the peers are not the user's own";
    SignInRedirects& redirects = *started.redirects;

    std::string session;
    {
        CKVChartApp app(MakeProgramServices());
        CMainFrame* frame = e2e_session::StartProgram(app, started, 1100, 700, error);
        ASSERT_NE(frame, nullptr) << error;
        EXPECT_EQ(redirects.Followed(), 1) << "the sign-in went through the redirect hook";

        // A first start has no page: one chart on the default symbol opens.
        ASSERT_TRUE(OpenChartOnEmptyPage(*frame));
        CChartView* chart = e2e_session::FirstChart(*frame);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->GetChartInfo().symbol, SyntheticMarketStocks().front().symbol);
        ASSERT_TRUE(uitest::PumpUntil([&] { return LastBarOf(*chart).count > 20; }, 20000))
            << "the history loaded";

        // Live bars: the latest bar follows what the broker pushes to the subscription.
        ASSERT_TRUE(uitest::PumpUntil([&] { return e2e_session::StreamsBars(peers.Broker()); }, 20000));
        const e2e_session::LastBar before = LastBarOf(*chart);
        const double pushedHigh = e2e_session::PushRaisedBar(peers.Broker());
        ASSERT_NE(pushedHigh, 0.0);
        ASSERT_TRUE(uitest::PumpUntil([&] { return LastBarOf(*chart).high == pushedHigh; }, 20000))
            << "last bar high " << LastBarOf(*chart).high << ", pushed " << pushedHigh;
        EXPECT_GE(LastBarOf(*chart).count, before.count);
        // Quotes of the market move too.
        EXPECT_GT(peers.Ticker().Beat(), 0);

        // The main window painted: candles in the chart's price pane.
        uitest::Pump(200);
        const uitest::WindowImage image = uitest::PrintWindowToImage(frame);
        EXPECT_TRUE(WritePng(image, e2e_session::ScreenshotFolder() + "/e2e-main.png"));
        auto* panes = dynamic_cast<CStudyChartPane*>(&chart->GetChartPane());
        ASSERT_NE(panes, nullptr);
        CBarPane* barPane = panes->GetBarPane();
        ASSERT_NE(barPane, nullptr);
        CRect pane;
        barPane->GetWindowRect(&pane);
        frame->ScreenToClient(&pane);
        const COLORREF up = chart->GetChartInfo().GetColors().upBars;
        int candlePixels = 0;
        std::set<int> columns;
        for (int y = pane.top; y < pane.bottom; ++y)
            for (int x = pane.left; x < pane.right; ++x)
                if (image.Pixel(x, y) == up)
                {
                    ++candlePixels;
                    columns.insert(x);
                }
        EXPECT_GT(candlePixels, 200) << "in " << pane.Width() << "x" << pane.Height() << " at " << pane.left
                                     << "," << pane.top;
        EXPECT_GT(columns.size(), 40u) << "candles across the pane";

        // A clean close: the session page and the settings are saved, the feed stops.
        session = app.GetUserFolder() + "/Default.kvp";
        e2e_session::CloseProgram(app, *frame);
    }
    EXPECT_GT(std::filesystem::file_size(session), 0u) << session;
    EXPECT_EQ(settings.GetValueType("DEFAULTS", "FRAME"), SettingType::Binary);
    EXPECT_NE(settings.GetProfileInt("SETTINGS", "TOOLBAR", -1), -1);
}
} // namespace
