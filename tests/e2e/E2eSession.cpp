/*
 * Lets a test drive the program as a user would, with a private home, fake peers behind its
 * settings and posted callbacks that answer modal dialogs. A FreshUser has to exist before
 * Peers::Start, which writes to the settings store that the user's constructor redirected.
 * LastBarOf and PushRaisedBar are the two ends of a live bar: what the broker sent and what the
 * chart holds.
 */
#include "tests/e2e/E2eSession.h"

#include "app/MainFrame.h"
#include "chart/BaseFrame.h"
#include "chart/ChartInfo.h"
#include "chart/ChartView.h"
#include "core/data/DataSet.h"
#include "chart/MultiChartView.h"
#include "dataservice/DlgLogin.h"
#include "platform/base/UiThread.h"
#include "platform/system/Crypto.h"
#include "platform/system/Settings.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/peers/FakeBroker.h"
#include "tools/demo/DemoPeers.h"

#include <cfloat>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace e2e_session
{
// Each look is one posted callback that posts the next, so this returns at once and has to be
// called before a modal dialog blocks the caller. Looking ends only when `answer` returns true,
// and `answered` is held by reference, so it must outlive the last look.
void AnswerModal(std::function<bool(CWnd& dialog)> matches, std::function<bool(CWnd& dialog)> answer,
                 bool& answered)
{
    // Until the dialog shows, the focus is elsewhere: look again later.
    PostToUiThread(
        [matches = std::move(matches), answer = std::move(answer), &answered]() mutable
        {
            for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr; wnd = wnd->GetParent())
                if (matches(*wnd))
                {
                    answered = true;
                    if (answer(*wnd))
                        return;
                    break;
                }
            AnswerModal(std::move(matches), std::move(answer), answered);
        });
}

void PressButton(CWnd& dialog, int buttonId)
{
    CWnd* button = dialog.GetDlgItem(buttonId);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
}

void AnswerLogin(const std::string& userName, const std::string& password, bool& answered)
{
    AnswerModal(
        [](CWnd& dialog)
        {
            return dialog.GetDlgItem(IDC_LOGIN_USERNAME) != nullptr &&
                   dialog.GetDlgItem(IDC_LOGIN_PASSWORD) != nullptr;
        },
        [userName, password](CWnd& dialog)
        {
            dialog.SetDlgItemText(IDC_LOGIN_USERNAME, userName.c_str());
            dialog.SetDlgItemText(IDC_LOGIN_PASSWORD, password.c_str());
            PressButton(dialog, IDOK);
            return true;
        },
        answered);
}

CChartView* FirstChart(CMainFrame& frame)
{
    for (CMDIChildWnd* child = frame.NextChildFrame(nullptr); child != nullptr; child = frame.NextChildFrame(child))
    {
        auto* host = dynamic_cast<CBaseFrame*>(child);
        if (auto* charts = host != nullptr ? dynamic_cast<CMultiChartView*>(host->GetView()) : nullptr)
            return charts->GetActivePage();
    }
    return nullptr;
}

LastBar LastBarOf(const CChartView& chart)
{
    LastBar last;
    // DBL_MIN stays as the high when there is no data set or it has no bars; the count is then 0.
    last.high = DBL_MIN;
    const CDataSet* set = chart.GetChartInfo().GetDataSet();
    if (set == nullptr)
        return last;
    // Count, state and high are read under one lock, so count - 1 is still the last bar when its
    // high is fetched.
    set->Lock();
    last.count = set->GetCount();
    last.state = set->GetState();
    if (last.count > 0)
        last.high = set->GetValue(COL_HIGH, last.count - 1);
    set->Unlock();
    return last;
}

double PushRaisedBar(FakeBroker& broker)
{
    const auto subscriptions = broker.ChartSubscriptions();
    if (subscriptions.empty())
        return 0;
    const auto& [referenceId, subscription] = *subscriptions.begin();
    const std::vector<long long> latest =
        FakeBroker::BarTimes(subscription.second, static_cast<long long>(std::time(nullptr)), 1);
    if (latest.size() != 1)
        return 0;
    Json::Value bar = FakeBroker::MakeBar(latest.back(), subscription.first, false);
    // A made bar with a high of 150 goes out with 190, and that same value is returned for an
    // exact comparison.
    const double high = bar["High"].asDouble() + 40.0;
    bar["High"] = high;
    return broker.PushBar(referenceId, bar) ? high : 0;
}

FreshUser::FreshUser()
{
    static int users = 0;
    firstInProcess = users++ == 0;
    root = (std::filesystem::temp_directory_path() / ("kv-e2e-" + NewUuid())).string();
    std::filesystem::create_directories(root + "/home");
    // The environment is replaced before the default settings path is asked for, so that a path
    // derived from it falls under `root`.
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    SetAppSettingsPath(DefaultSettingsPath("kvchart"));
    EnsureGuiApplication();
    ui_thread_detail::ClearQuitRequest();
}

FreshUser::~FreshUser()
{
    std::error_code ignored;
    // With an error code a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(root, ignored);
}

bool Peers::Start(const FreshUser& user, std::string& error)
{
    peers = std::make_unique<DemoPeers>();
    if (!peers->Start(user.root + "/config/kvchart/demo-authority", 0, error))
        return false;
    // Reached only once the peers run; after a failed start the settings are untouched and
    // `redirects` is null.
    peers->WriteSettings(GetAppSettings());
    redirects = std::make_unique<SignInRedirects>(peers->Broker(), false, 0);
    redirects->Install();
    return true;
}

Peers::~Peers()
{
    // The redirects were given the broker that `peers` owns, so they go first.
    redirects.reset();
    peers.reset();
}
} // namespace e2e_session
