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
// Types the credentials into the login dialog once it shows, and logs in.
void AnswerLogin(const std::string& userName, const std::string& password, bool& answered)
{
    PostToUiThread(
        [userName, password, &answered]
        {
            CWnd* focus = CWnd::GetFocus();
            CWnd* dialog = focus != nullptr ? focus->GetParent() : nullptr;
            if (dialog == nullptr || dialog->GetDlgItem(IDC_LOGIN_USERNAME) == nullptr ||
                dialog->GetDlgItem(IDC_LOGIN_PASSWORD) == nullptr)
            {
                AnswerLogin(userName, password, answered);
                return;
            }
            answered = true;
            dialog->SetDlgItemText(IDC_LOGIN_USERNAME, userName.c_str());
            dialog->SetDlgItemText(IDC_LOGIN_PASSWORD, password.c_str());
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                reinterpret_cast<LPARAM>(dialog->GetDlgItem(IDOK)->GetSafeHwnd()));
        });
}

CChartView* OpenChart(CMainFrame& frame)
{
    auto* child = dynamic_cast<CBaseFrame*>(frame.NextChildFrame(nullptr));
    auto* charts = child != nullptr ? dynamic_cast<CMultiChartView*>(child->GetView()) : nullptr;
    return charts != nullptr ? charts->GetActivePage() : nullptr;
}

struct LastBar
{
    int count = 0;
    double high = DBL_MIN;
};

LastBar LastBarOf(const CChartView& chart)
{
    LastBar last;
    const CDataSet* set = chart.GetChartInfo().GetDataSet();
    if (set == nullptr)
        return last;
    set->Lock();
    last.count = set->GetCount();
    if (last.count > 0)
        last.high = set->GetValue(COL_HIGH, last.count - 1);
    set->Unlock();
    return last;
}

class EndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh user: configuration, documents and data under one temporary folder.
        root = (std::filesystem::temp_directory_path() / ("kv-e2e-" + NewUuid())).string();
        std::filesystem::create_directories(root + "/home");
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        SetAppSettingsPath(DefaultSettingsPath("kvchart"));
        EnsureGuiApplication();
        ui_thread_detail::ClearQuitRequest();
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string root;
};

TEST_F(EndToEnd, LogsInSignsInChartsLiveBarsAndClosesCleanly)
{
    CSettingsStore& settings = GetAppSettings();
    ASSERT_FALSE(HasRealServiceSettings(settings));

    DemoPeers peers;
    std::string error;
    ASSERT_TRUE(peers.Start(root + "/config/kvchart/demo-authority", 0, error)) << error;
    peers.WriteSettings(settings);
    EXPECT_FALSE(HasRealServiceSettings(settings)) << "settings written for the peers are not the user's own";
    SignInRedirects redirects(peers.Broker(), false, 0);
    redirects.Install();

    bool answered = false;
    std::string session;
    {
        CKVChartApp app(MakeProgramServices());
        AnswerLogin(peers.UserName(), peers.Password(), answered);
        ASSERT_TRUE(app.StartUp());
        EXPECT_TRUE(answered);
        EXPECT_EQ(redirects.Followed(), 1) << "the sign-in went through the redirect hook";
        CMainFrame* frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1100, 700);

        // A first start has no page: one chart on the default symbol opens.
        ASSERT_TRUE(OpenChartOnEmptyPage(*frame));
        CChartView* chart = OpenChart(*frame);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->GetChartInfo().symbol, SyntheticMarketStocks().front().symbol);
        ASSERT_TRUE(uitest::PumpUntil([&] { return LastBarOf(*chart).count > 20; }, 20000))
            << "the history loaded";

        // Live bars: the latest bar follows what the broker pushes to the subscription.
        ASSERT_TRUE(uitest::PumpUntil(
            [&] {
                return !peers.Broker().ChartSubscriptions().empty() &&
                       peers.Broker().OpenStreamingConnections() > 0;
            },
            20000));
        const auto [referenceId, subscription] = *peers.Broker().ChartSubscriptions().begin();
        const LastBar before = LastBarOf(*chart);
        const std::vector<long long> latest =
            FakeBroker::BarTimes(subscription.second, static_cast<long long>(std::time(nullptr)), 1);
        ASSERT_EQ(latest.size(), 1u);
        Json::Value bar = FakeBroker::MakeBar(latest.back(), subscription.first, false);
        const double pushedHigh = bar["High"].asDouble() + 40.0;
        bar["High"] = pushedHigh;
        ASSERT_TRUE(peers.Broker().PushBar(referenceId, bar));
        ASSERT_TRUE(uitest::PumpUntil([&] { return LastBarOf(*chart).high == pushedHigh; }, 20000))
            << "last bar high " << LastBarOf(*chart).high << ", pushed " << pushedHigh;
        EXPECT_GE(LastBarOf(*chart).count, before.count);
        // Quotes of the market move too.
        EXPECT_GT(peers.Ticker().Beat(), 0);

        // The main window painted: candles in the chart's price pane.
        uitest::Pump(200);
        const uitest::WindowImage image = uitest::PrintWindowToImage(frame);
        EXPECT_TRUE(WritePng(image, std::string(KV_BUILD_FOLDER) + "/e2e-main.png"));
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
        frame->SendMessage(WM_CLOSE);
        app.ExitInstance();
    }
    EXPECT_GT(std::filesystem::file_size(session), 0u) << session;
    EXPECT_EQ(settings.GetValueType("DEFAULTS", "FRAME"), SettingType::Binary);
    EXPECT_NE(settings.GetProfileInt("SETTINGS", "TOOLBAR", -1), -1);
}
} // namespace
