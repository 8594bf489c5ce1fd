#include "tests/support/e2e/E2eSession.h"

#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "chart/BaseFrame.h"
#include "chart/ChartInfo.h"
#include "chart/ChartView.h"
#include "chart/MultiChartView.h"
#include "core/data/DataSet.h"
#include "core/util/UserFolder.h"
#include "dataservice/DlgLogin.h"
#include "platform/base/UiThread.h"
#include "platform/system/Crypto.h"
#include "platform/system/HttpClient.h"
#include "platform/system/Settings.h"
#include "tests/peers/FakeBroker.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"

#include <cmath>
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace e2e_session
{
namespace
{
// An X server of the test's own on a free display, ended with the test process.
// False when none could be started.
bool StartXServer(int width, int height, std::string& display)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return false;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t child = fork();
    if (child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeEnds[0]);
        const std::string fd = std::to_string(pipeEnds[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
              "tcp", "-nolisten", "unix", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (child < 0)
    {
        close(pipeEnds[0]);
        return false;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd wait{pipeEnds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        if (poll(&wait, 1, 1000) <= 0)
            continue;
        char c = 0;
        if (read(pipeEnds[0], &c, 1) != 1)
            break;
        number.push_back(c);
    }
    close(pipeEnds[0]);
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0])))
        return false;
    display = ":" + number.substr(0, number.find('\n'));
    return true;
}

} // namespace

bool UseOwnXServer(int width, int height)
{
    static const bool started = [width, height]
    {
        std::string display;
        if (!StartXServer(width, height, display))
            return false;
        // Before the toolkit starts: this process shows its windows on that server.
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // That server has no session bus: the toolkit would try to start one through it.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        return true;
    }();
    return started;
}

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
    for (CMDIChildWnd* child = frame.NextChildFrame(nullptr); child != nullptr;
         child = frame.NextChildFrame(child))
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
    last.high = DBL_MIN;
    const CDataSet* set = chart.GetChartInfo().GetDataSet();
    if (set == nullptr)
        return last;
    set->Lock();
    last.count = set->GetCount();
    last.state = set->GetState();
    if (last.count > 0)
        last.high = set->GetValue(COL_HIGH, last.count - 1);
    set->Unlock();
    return last;
}

bool FindLiveBarSubscription(FakeBroker& broker, BarSubscription& found)
{
    const std::vector<std::string> connections = broker.StreamingResources();
    const std::string marker = "contextId=";
    const std::size_t at = connections.empty() ? std::string::npos : connections.back().find(marker);
    if (at == std::string::npos)
        return false;
    const std::string context = connections.back().substr(at + marker.size());
    const auto subscriptions = broker.ChartSubscriptions();
    const std::vector<FakeBrokerCall> calls = broker.Calls();
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
    {
        Json::Value body;
        if (call->method != "POST" || call->resource != "chart/v1/charts/subscriptions" ||
            !Json::Reader().parse(call->body, body) || body["ContextId"].asString() != context)
            continue;
        const auto live = subscriptions.find(body["ReferenceId"].asString());
        if (live == subscriptions.end())
            return false;
        found = {live->first, live->second.first, live->second.second};
        return true;
    }
    return false;
}

bool StreamsBars(FakeBroker& broker)
{
    BarSubscription live;
    return FindLiveBarSubscription(broker, live) && broker.OpenStreamingConnections() > 0;
}

Json::Value RaisedBar(const BarSubscription& subscription, double raise)
{
    const std::vector<long long> latest =
        FakeBroker::BarTimes(subscription.horizon, static_cast<long long>(std::time(nullptr)), 1);
    if (latest.size() != 1)
        return Json::Value();
    Json::Value bar = FakeBroker::MakeBar(latest.back(), subscription.uic, false);
    bar["High"] = bar["High"].asDouble() + raise;
    return bar;
}

Json::Value RaisedBar(const FakeBroker& broker, const BarSubscription& subscription, double fraction)
{
    const std::vector<long long> latest =
        FakeBroker::BarTimes(subscription.horizon, static_cast<long long>(std::time(nullptr)), 1);
    if (latest.size() != 1)
        return Json::Value();
    Json::Value bar = broker.Bar(latest.back(), subscription.horizon, subscription.uic, false);
    // A new high a fraction above the bar's range, as a live bar makes one.
    bar["High"] = std::round(bar["High"].asDouble() * (1.0 + fraction) * 100.0) / 100.0 + 0.01;
    return bar;
}

double PushRaisedBar(FakeBroker& broker, double fraction)
{
    BarSubscription subscription;
    if (!FindLiveBarSubscription(broker, subscription))
        return 0;
    const Json::Value bar = RaisedBar(broker, subscription, fraction);
    return !bar.isNull() && broker.PushBar(subscription.referenceId, bar) ? bar["High"].asDouble() : 0;
}

FreshUser::FreshUser()
{
    root = (std::filesystem::temp_directory_path() / ("kv-e2e-" + NewUuid())).string();
    std::filesystem::create_directories(root + "/home");
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    SetAppSettingsPath(DefaultSettingsPath("kvchart"));
    // Headless unless the caller chose a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureGuiApplication();
    ui_thread_detail::ClearQuitRequest();
}

FreshUser::~FreshUser()
{
    // The data service's client, which outlives the user, writes its host list into the
    // user folder at exit: not into this user's, which is removed.
    SetUserFolder({});
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// The process's peers, with their authority in a folder of their own that
// outlives every user; stopped once the tests have run, removed at exit.
struct SharedPeers
{
    ~SharedPeers()
    {
        peers.reset();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::unique_ptr<DemoPeers> peers;
};

SharedPeers& ProcessPeers()
{
    static SharedPeers shared;
    return shared;
}

// Stops the process's peers once the tests have run, while main is still running. Left to
// the exit handlers, a server's last connection ended after the error categories it
// reports with had gone, and the process failed after its tests had passed.
class StopPeersAfterTheTests : public testing::Environment
{
public:
    void TearDown() override { ProcessPeers().peers.reset(); }
};

bool Peers::Start(const FreshUser&, std::string& error)
{
    SharedPeers& shared = ProcessPeers();
    if (shared.peers == nullptr)
    {
        // A test run tears the environments down before main returns (a benchmark never
        // does, and ends as before).
        static const bool stopRegistered = []
        {
            testing::AddGlobalTestEnvironment(new StopPeersAfterTheTests);
            return true;
        }();
        (void)stopRegistered;
        if (shared.folder.empty())
            shared.folder = (std::filesystem::temp_directory_path() / ("kv-e2e-peers-" + NewUuid())).string();
        auto started = std::make_unique<DemoPeers>();
        if (!started->Start(shared.folder + "/authority", 0, error))
            return false;
        shared.peers = std::move(started);
    }
    peers = shared.peers.get();
    peers->WriteSettings(GetAppSettings());
    // Another user of the process may have trusted an authority of its own since.
    SetHttpExtraCaFile(peers->CaFile());
    redirects = std::make_unique<SignInRedirects>(peers->Broker(), false, 0);
    redirects->Install();
    return true;
}

Peers::~Peers()
{
    redirects.reset();
}

CMainFrame* StartProgram(CKVChartApp& app, Peers& peers, int width, int height, std::string& error)
{
    // The quit asked for by a main frame closed before would end this start's dialogs at once.
    ui_thread_detail::ClearQuitRequest();
    // The calls of a program closed before would pass for this one's (its bar subscription
    // stays with the fake, its connection may not have closed yet).
    peers.peers->Broker().ClearCalls();
    bool answered = false;
    AnswerLogin(peers.peers->UserName(), peers.peers->Password(), answered);
    if (!app.StartUp() || !answered)
    {
        error = "the start-up failed: login answered " + std::to_string(answered) + ", sign-ins " +
                std::to_string(peers.redirects->Followed());
        return nullptr;
    }
    CMainFrame* frame = app.GetMainFrame();
    if (frame == nullptr)
    {
        error = "no main frame";
        return nullptr;
    }
    if (width > 0 && height > 0)
    {
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, width, height);
    }
    return frame;
}

std::chrono::milliseconds CloseProgram(CKVChartApp& app, CMainFrame& frame)
{
    const auto start = std::chrono::steady_clock::now();
    frame.SendMessage(WM_CLOSE);
    app.ExitInstance();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}
std::string ScreenshotFolder()
{
    const char* folder = std::getenv("KV_BUILD_FOLDER");
    return folder != nullptr && *folder != '\0' ? folder : ".";
}
} // namespace e2e_session
