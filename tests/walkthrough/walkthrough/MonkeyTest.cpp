// Random input over the whole program on a real X server, against the fake peers: a seeded
// generator clicks, drags, turns the wheel, presses keys and types text into whatever the program
// shows, its views, dialogs and menus, the print dialog among them. Sessions end at random
// moments, by the feed's fatal report or by the user's own close, inside dialogs and menus too;
// the program starts again each time and the page it saved must open with its views. The UI
// thread may not stand still for 5 s, no exception may reach a message handler, and under the
// sanitizers nothing may be reported.
//
// The test command runs two minutes of input with a fixed seed. KV_MONKEY_MINUTES=<n> runs n
// minutes; KV_MONKEY_SEED=<n> replays a seed (printed at the start), KV_MONKEY_SEED=random
// draws one.

#include "app/FloatFrame.h"
#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/MainMenuBar.h"
#include "app/PageFile.h"
#include "app/ViewKinds.h"
#include "chart/BaseChartWnd.h"
#include "chart/BaseFrame.h"
#include "core/store/FlexiStore.h"
#include "core/util/NumberText.h"
#include "dataservice/DataServiceClient.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/Menu.h"
#include "platform/system/Shell.h"
#include "platform/window/HandlerExceptions.h"
#include "platform/window/ModalLoops.h"
#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeMarket.h"
#include "tests/support/Watchdog.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/walkthrough/walkthrough/MonkeyInput.h"
#include "tools/demo/DemoPeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace monkey
{
constexpr int kScreenWidth = 1920; // the walkthrough's: one X server serves the process
constexpr int kScreenHeight = 1080;
constexpr std::uint64_t kDefaultSeed = 133;
constexpr int kStepMs = 4;
constexpr int kTickMs = 100;
constexpr auto kStallLimit = std::chrono::seconds(5);
constexpr auto kDeadlockLimit = std::chrono::seconds(90);
constexpr int kPageWaitMs = 60000;
// Time for a session to close once its end was asked for: dialogs dismissed, the page saved.
constexpr int kEndingWaitMs = 240000;

using Clock = std::chrono::steady_clock;

struct RunPlan
{
    int minutes = 2;
    std::uint64_t seed = kDefaultSeed;
};

RunPlan PlanFromEnvironment()
{
    RunPlan plan;
    if (const char* text = std::getenv("KV_MONKEY_MINUTES"); text != nullptr && *text != '\0')
    {
        int minutes = 0;
        const char* end = text + std::strlen(text);
        const auto [stop, failure] = std::from_chars(text, end, minutes);
        if (failure == std::errc() && stop == end && minutes >= 1 && minutes <= 1440)
            plan.minutes = minutes;
    }
    if (const char* text = std::getenv("KV_MONKEY_SEED"); text != nullptr && *text != '\0')
    {
        std::uint64_t seed = 0;
        const char* end = text + std::strlen(text);
        const auto [stop, failure] = std::from_chars(text, end, seed);
        if (failure == std::errc() && stop == end)
            plan.seed = seed;
        else if (std::strcmp(text, "random") == 0)
            plan.seed = (static_cast<std::uint64_t>(std::random_device()()) << 32) ^ std::random_device()();
    }
    return plan;
}

// Prints the interrupted thread's stack: the UI thread's, asked for by the stall watch.
void PrintStackOfThisThread(int)
{
    static constexpr char kTitle[] = "[ monkey   ] the UI thread's stack:\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kTitle, sizeof kTitle - 1);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_print_stack_trace();
#else
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
#endif
}

// The UI thread's loops beat from a timer that fires in every loop, nested ones too. A watch
// thread reports a beat that has not come for 5 s while the program takes input: the seed, the
// last events and the UI thread's stack; one that has not come for 90 s ends the process.
class UiStallWatch
{
public:
    UiStallWatch(std::uint64_t seed, const EventLog& log)
        : m_seed(seed), m_log(log), m_uiThread(pthread_self()), m_thread([this] { Watch(); })
    {
        struct sigaction action
        {
        };
        action.sa_handler = &PrintStackOfThisThread;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGUSR2, &action, nullptr);
    }
    ~UiStallWatch()
    {
        {
            std::lock_guard guard(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    UiStallWatch(const UiStallWatch&) = delete;
    UiStallWatch& operator=(const UiStallWatch&) = delete;

    void Beat()
    {
        const long long now = NowMs();
        const long long last = m_lastBeat.exchange(now);
        if (m_armed.load() && last != 0)
            m_longestGap.store(std::max(m_longestGap.load(), now - last));
    }
    void Arm(bool armed)
    {
        m_lastBeat.store(armed ? NowMs() : 0);
        m_armed.store(armed);
    }
    long long LongestGapMs() const { return m_longestGap.load(); }
    std::vector<std::string> Stalls() const
    {
        std::lock_guard guard(m_lock);
        return m_stalls;
    }

private:
    static long long NowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }

    void Watch()
    {
        std::unique_lock lock(m_lock);
        bool reported = false;
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_done; }))
        {
            const long long last = m_lastBeat.load();
            if (!m_armed.load() || last == 0)
            {
                reported = false;
                continue;
            }
            const long long gap = NowMs() - last;
            if (gap < std::chrono::duration_cast<std::chrono::milliseconds>(kStallLimit).count())
            {
                reported = false;
                continue;
            }
            if (!reported)
            {
                reported = true;
                const std::string stall = "no progress on the UI thread for " + std::to_string(gap) +
                                          " ms (seed " + std::to_string(m_seed) + "); the last events:\n" +
                                          m_log.Last(20);
                m_stalls.push_back(stall);
                std::fprintf(stderr, "[ monkey   ] %s", stall.c_str());
                std::fflush(stderr);
                pthread_kill(m_uiThread, SIGUSR2);
            }
            if (gap >= std::chrono::duration_cast<std::chrono::milliseconds>(kDeadlockLimit).count())
            {
                std::fprintf(stderr, "[ monkey   ] the UI thread is stuck (seed %llu): ending the process\n",
                             static_cast<unsigned long long>(m_seed));
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const std::uint64_t m_seed;
    const EventLog& m_log;
    const pthread_t m_uiThread;
    std::atomic<long long> m_lastBeat{0};
    std::atomic<long long> m_longestGap{0};
    std::atomic<bool> m_armed{false};
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::vector<std::string> m_stalls;
    std::thread m_thread;
};

std::vector<CBaseChartWnd*> ShownViews(CMainFrame& frame)
{
    std::vector<CBaseChartWnd*> views;
    for (CMDIChildWnd* child = frame.NextChildFrame(nullptr); child != nullptr;
         child = frame.NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child); host != nullptr && host->GetView() != nullptr)
            views.push_back(host->GetView());
    for (CFloatFrame* floating : frame.GetFloatFrames())
        if (floating->GetView() != nullptr)
            views.push_back(floating->GetView());
    return views;
}

std::multiset<int> ShownViewKinds(CMainFrame& frame)
{
    std::multiset<int> kinds;
    for (CBaseChartWnd* view : ShownViews(frame))
        kinds.insert(view->GetViewKind());
    return kinds;
}

// The view kinds a saved page holds, its MDI children and its floating frames; null when the
// file is not a whole page.
std::optional<std::multiset<int>> PageViewKinds(const std::string& path)
{
    CFlexiStore store;
    if (CheckPageFile(path) != PageCheck::ok || !store.Open(path, CFlexiStore::modeRead))
        return std::nullopt;
    std::multiset<int> kinds;
    store.ReadNext(); // the version
    for (int group = 0; group < 2; ++group)
    {
        store.BeginGroup();
        while (const FlexiRecord* record = store.ReadNext())
        {
            if (record->tag != kPageTagViewKind || record->kind != CFlexiStore::kindInt)
                continue;
            kinds.insert(record->GetInt());
            store.BeginGroup(); // the view's own settings
            store.EndGroup();
        }
        store.EndGroup();
    }
    store.Close();
    return kinds;
}

std::string KindNames(const std::multiset<int>& kinds)
{
    std::string names;
    for (const int kind : kinds)
    {
        // The chart titles itself by its symbol.
        const ViewKindInfo* info = FindViewKind(kind);
        names += (names.empty() ? "" : ", ") + (info == nullptr          ? "view " + std::to_string(kind)
                                                : info->title == nullptr ? std::string("Chart")
                                                                         : std::string(info->title));
    }
    return names.empty() ? "none" : names;
}

std::string ShownWindowsText()
{
    std::string text;
    for (const uitest::ScreenWindow& shown : uitest::ShownWindows())
        text += "  " + shown.kind + (shown.popup ? " pop-up" : "") + (shown.modal ? " modal" : "") +
                (shown.active ? " active" : "") + (shown.enabled ? "" : " disabled") + "\n";
    return text.empty() ? "  none\n" : text;
}

// Which views, windows and menus the input reached.
struct Reach
{
    std::set<int> viewKinds;
    std::map<std::string, int> windows; // by class: how many times one opened
    std::set<std::string> shownNow;
    int menusOpened = 0;
    bool menuOpen = false;
    int deepestModalLoop = 0;

    void Look(CMainFrame* frame)
    {
        if (frame != nullptr && frame->GetSafeHwnd() != nullptr)
            for (CBaseChartWnd* view : ShownViews(*frame))
                viewKinds.insert(view->GetViewKind());
        // Dialogs and windows of their own; menus, drop lists and tool tips are counted apart.
        std::set<std::string> shown;
        for (const uitest::ScreenWindow& window : uitest::ShownWindows())
            if (window.wnd != frame && dynamic_cast<CFloatFrame*>(window.wnd) == nullptr && !window.popup &&
                window.kind.find("ToolTip") == std::string::npos &&
                window.kind.find("Menu") == std::string::npos &&
                window.kind.find("DropList") == std::string::npos)
                shown.insert(window.kind);
        for (const std::string& kind : shown)
            if (!shownNow.contains(kind))
                ++windows[kind];
        shownNow = std::move(shown);
        const bool open = GetOpenMenu() != nullptr;
        menusOpened += open && !menuOpen ? 1 : 0;
        menuOpen = open;
        deepestModalLoop = std::max(deepestModalLoop, GetModalLoopDepth());
    }
};

bool PrintDialogShown()
{
    for (const uitest::ScreenWindow& shown : uitest::ShownWindows())
        if (shown.kind.find("PrintDialog") != std::string::npos)
            return true;
    return false;
}

bool DialogOrMenuUp()
{
    if (GetModalLoopDepth() > 0 || GetOpenMenu() != nullptr)
        return true;
    for (const uitest::ScreenWindow& shown : uitest::ShownWindows())
        if (shown.popup || shown.modal)
            return true;
    return false;
}

// Where the main frame's own close button is, in screen coordinates; false when none answers.
bool FindCloseButton(CMainFrame& frame, CPoint& point)
{
    CRect rect;
    frame.GetWindowRect(&rect);
    for (int y = rect.top + 1; y < rect.top + 48; y += 2)
        for (int x = rect.right - 2; x > rect.right - 400; x -= 3)
            if (frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE)
            {
                point = CPoint(x, y);
                return true;
            }
    return false;
}

// Ends a session at a random moment: by the feed's fatal report, which the broker's refusals
// set off as in a real session, or by the user's close, from the desktop or with the frame's own
// close button. Half of the time it waits for a dialog or a menu to be open first, and then the
// user is printing as often as not.
class SessionEnder
{
public:
    enum class Kind
    {
        FeedClientError,
        FeedServerError,
        DesktopClose,
        CloseButton,
    };
    struct Counts
    {
        int feedReports = 0;
        int reportsCalledDirectly = 0; // no broker call came to refuse: the report made as the feed makes it
        int desktopCloses = 0;
        int closeButtons = 0;
        int byTheInput = 0; // the random input closed the program itself
        int insideDialogOrMenu = 0;
        int insidePrintDialog = 0;
        int printsAsked = 0;
    };

    void Begin(CKVChartApp& app, CMainFrame& frame, FakeBroker& broker, MonkeyInput& input,
               std::chrono::milliseconds budget)
    {
        m_app = &app;
        m_frame = &frame;
        m_broker = &broker;
        m_input = &input;
        m_endAt = Clock::now() + budget;
        m_phase = Phase::Running;
        m_fallbackDone = false;
        m_fired = false;
    }
    // The frame has gone: closed by the input itself unless an end was asked for.
    void Finish()
    {
        if (m_phase == Phase::Running || m_phase == Phase::Waiting)
            ++counts.byTheInput;
        m_phase = Phase::Idle;
    }

    // From the ticker, in whichever loop runs.
    void Tick()
    {
        if (m_phase == Phase::Idle)
            return;
        const auto now = Clock::now();
        if (m_frame->GetSafeHwnd() == nullptr)
            return;
        switch (m_phase)
        {
        case Phase::Running:
            if (now < m_endAt)
                return;
            m_kind = static_cast<Kind>(std::uniform_int_distribution<int>(0, 3)(m_input->Random()));
            m_waitForDialog = std::uniform_int_distribution<int>(0, 1)(m_input->Random()) == 1;
            m_waitUntil = now + std::chrono::seconds(10);
            m_phase = Phase::Waiting;
            // The user may be printing when the end comes: File > Print, as the menu's choice
            // reaches the frame (the active view prints).
            if (m_waitForDialog && std::uniform_int_distribution<int>(0, 1)(m_input->Random()) == 1)
            {
                ++counts.printsAsked;
                m_frame->PostMessage(WM_COMMAND, ID_VIEW_PRINT, 0);
            }
            [[fallthrough]];
        case Phase::Waiting:
            if (m_waitForDialog && !DialogOrMenuUp() && now < m_waitUntil)
                return;
            if (DialogOrMenuUp())
                ++counts.insideDialogOrMenu;
            if (PrintDialogShown())
                ++counts.insidePrintDialog;
            m_phase = Phase::Ending;
            m_firedAt = now;
            m_fired = true;
            Fire();
            return;
        case Phase::Ending:
            Follow(now);
            return;
        case Phase::Idle:
            return;
        }
    }

    std::string KindName() const
    {
        if (!m_fired)
            return "the input itself";
        switch (m_kind)
        {
        case Kind::FeedClientError:
            return "the feed's client-error report";
        case Kind::FeedServerError:
            return "the feed's server-error report";
        case Kind::DesktopClose:
            return "the desktop's close";
        case Kind::CloseButton:
            return "the close button";
        }
        return "?";
    }

    Counts counts;

private:
    enum class Phase
    {
        Idle,
        Running,
        Waiting,
        Ending,
    };

    bool FeedKind() const { return m_kind == Kind::FeedClientError || m_kind == Kind::FeedServerError; }

    void Fire()
    {
        switch (m_kind)
        {
        case Kind::FeedClientError:
        case Kind::FeedServerError:
        {
            // Every broker call refused from now on: the first one retried to its end reports.
            FakeBrokerReply refusal;
            refusal.status = m_kind == Kind::FeedClientError ? 410 : 503;
            refusal.body = "{\"Message\":\"refused\"}";
            m_broker->QueueReply("", refusal, 200);
            ++counts.feedReports;
            return;
        }
        case Kind::DesktopClose:
            m_input->SetEnding(true);
            ++counts.desktopCloses;
            uitest::DesktopClose(m_frame);
            return;
        case Kind::CloseButton:
        {
            m_input->SetEnding(true);
            ++counts.closeButtons;
            CPoint point;
            if (FindCloseButton(*m_frame, point))
                m_input->QueueClick(point);
            else
                uitest::DesktopClose(m_frame);
            return;
        }
        }
    }

    void Follow(Clock::time_point now)
    {
        if (FeedKind())
        {
            if (m_frame->HasSessionEnded())
            {
                m_input->SetEnding(true);
                return;
            }
            // No broker call came to be refused: the feed's status callback reports, from a
            // thread of its own, as the feed's threads do.
            if (!m_fallbackDone && now - m_firedAt > std::chrono::seconds(10))
            {
                m_fallbackDone = true;
                --counts.feedReports;
                ++counts.reportsCalledDirectly;
                const int code = m_kind == Kind::FeedClientError ? 3 : 9;
                CKVChartApp* app = m_app;
                std::thread([app, code] { app->OnFeedStatus(code, nullptr); }).join();
            }
            return;
        }
        // The user insists: once nothing is open, the close again (a page prompt may have kept
        // the program).
        if (now - m_firedAt > std::chrono::seconds(4) && !DialogOrMenuUp())
        {
            m_firedAt = now;
            Fire();
        }
    }

    CKVChartApp* m_app = nullptr;
    CMainFrame* m_frame = nullptr;
    FakeBroker* m_broker = nullptr;
    MonkeyInput* m_input = nullptr;
    Phase m_phase = Phase::Idle;
    Kind m_kind = Kind::DesktopClose;
    bool m_waitForDialog = false;
    bool m_fallbackDone = false;
    bool m_fired = false;
    Clock::time_point m_endAt;
    Clock::time_point m_waitUntil;
    Clock::time_point m_firedAt;
};

std::atomic<int> handlerExceptions{0};
std::mutex handlerExceptionLock;
std::vector<std::string> handlerExceptionTexts;
void CountHandlerException(UINT message, const char* what)
{
    ++handlerExceptions;
    std::lock_guard guard(handlerExceptionLock);
    if (handlerExceptionTexts.size() < 10)
        handlerExceptionTexts.push_back("message " + std::to_string(message) + ": " + (what ? what : "?"));
}

// The ticker's chain: a stale generation ends it.
std::atomic<unsigned> tickGeneration{0};

class Monkey : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!e2e_session::UseOwnXServer(kScreenWidth, kScreenHeight))
            GTEST_SKIP() << "no X server could be started (Xvfb is not installed)";
        handlerExceptions = 0;
        previousReporter = SetHandlerExceptionReporter(&CountHandlerException);
        user = std::make_unique<e2e_session::FreshUser>();
        std::string error;
        ASSERT_TRUE(peers.Start(*user, error)) << error;
        // Nothing leaves the user's temporary folder: files the dialogs ask for are chosen there
        // (a file dialog's own browsing could reach any folder), a relative path typed anywhere
        // lands deep inside it, addresses and sounds go nowhere.
        files = user->root + "/files";
        std::filesystem::create_directories(files);
        const std::filesystem::path deep = std::filesystem::path(user->root) / "cwd/1/2/3/4/5/6";
        std::filesystem::create_directories(deep);
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(deep);
        previousFileDialog = SetFileDialogHook([this](const FileDialogRequest& request, std::string* path)
                                               { return AnswerFileDialog(request, path); });
        previousOpener = SetUrlOpener(
            [this](const std::string& url)
            {
                if (peers.redirects->IsSignInAddress(url))
                    return peers.redirects->Open(url);
                ++addressesOpened;
                return true;
            });
        previousSound = SetSoundPlayer([](const char*, DWORD) { return TRUE; });
    }

    void TearDown() override
    {
        ++tickGeneration;
        if (user == nullptr)
            return;
        if (!previousFolder.empty())
            std::filesystem::current_path(previousFolder);
        peers.peers->Broker().ClearQueuedReplies();
        SetFileDialogHook(previousFileDialog);
        SetUrlOpener(previousOpener);
        SetSoundPlayer(previousSound);
        SetHandlerExceptionReporter(previousReporter);
    }

    int AnswerFileDialog(const FileDialogRequest& request, std::string* path)
    {
        ++fileDialogs;
        if (choices() % 2 == 0)
            return IDCANCEL;
        std::vector<std::string> existing;
        for (const auto& entry : std::filesystem::directory_iterator(files))
            existing.push_back(entry.path().string());
        if (request.open && !existing.empty() && choices() % 4 != 0)
        {
            *path = existing[choices() % existing.size()];
            return IDOK;
        }
        static const std::vector<std::string> names = {"page",     "Monkey Page", "a", std::string(180, 'x'),
                                                       "ünï cødé", "with.dots.in"};
        *path = files + "/" + names[choices() % names.size()];
        if (!request.defaultExt.empty())
            *path += "." + request.defaultExt;
        return IDOK;
    }

    // Every 100 ms, from whichever loop runs: the watch's beat, the market's beat, what the
    // input reached, and the session's end when its time comes.
    void StartTicker()
    {
        const unsigned generation = ++tickGeneration;
        uitest::CallLater(kTickMs, [this, generation] { Tick(generation); });
    }
    void Tick(unsigned generation)
    {
        if (generation != tickGeneration.load())
            return;
        uitest::CallLater(kTickMs, [this, generation] { Tick(generation); });
        watch->Beat();
        if (++ticks % 3 == 0)
            peers.peers->Ticker().Beat();
        reach.Look(frame);
        ender.Tick();
    }

    std::vector<CPoint> MenuTitles() const
    {
        std::vector<CPoint> titles;
        CMainMenuBar* bar =
            frame != nullptr && frame->GetSafeHwnd() != nullptr ? frame->GetMenuBar() : nullptr;
        if (bar == nullptr || !bar->IsWindowVisible())
            return titles;
        for (CRect entry : bar->GetEntryRects())
        {
            bar->ClientToScreen(&entry);
            titles.push_back(entry.CenterPoint());
        }
        return titles;
    }

    std::unique_ptr<e2e_session::FreshUser> user;
    e2e_session::Peers peers;
    std::string files;
    std::filesystem::path previousFolder;
    std::mt19937_64 choices;
    CMainFrame* frame = nullptr;
    std::unique_ptr<UiStallWatch> watch;
    EventLog log;
    Reach reach;
    SessionEnder ender;
    long long ticks = 0;
    int fileDialogs = 0;
    int addressesOpened = 0;
    HandlerExceptionReporter previousReporter = nullptr;
    FileDialogHook previousFileDialog;
    UrlOpener previousOpener;
    SoundPlayer previousSound;
};

TEST_F(Monkey, RandomInputOverEveryViewDialogAndMenu)
{
    const RunPlan plan = PlanFromEnvironment();
    std::printf(
        "[ monkey   ] seed %llu, %d minutes of input (replay: KV_MONKEY_SEED=%llu KV_MONKEY_MINUTES=%d)\n",
        static_cast<unsigned long long>(plan.seed), plan.minutes, static_cast<unsigned long long>(plan.seed),
        plan.minutes);
    std::fflush(stdout);
    SCOPED_TRACE("seed " + std::to_string(plan.seed));
    choices.seed(plan.seed ^ 0x9E3779B97F4A7C15ULL);
    watch = std::make_unique<UiStallWatch>(plan.seed, log);
    auto input = std::make_shared<MonkeyInput>(plan.seed, log);
    input->SetMenuTitles([this] { return MenuTitles(); });
    const auto inputBudget = std::chrono::minutes(plan.minutes);
    // Sessions of a quarter to a third of a short run; up to three minutes in a long one.
    const int shortest = plan.minutes <= 2 ? 15 : 30;
    const int longest = plan.minutes <= 2 ? 40 : 180;

    Clock::duration inputTime{};
    std::optional<std::multiset<int>> savedKinds;
    std::vector<std::string> startMessages;
    int sessions = 0;
    int startsWithKeysHeld = 0;
    long long longestExitMs = 0;
    for (bool last = false; !last;)
    {
        CKVChartApp app(MakeProgramServices());
        std::string error;
        // Each start is a new process's: no key held by the last session's input (the releases
        // it had queued went with it; a Ctrl taken as held at the login skips the page), and no
        // page choice left from the last login.
        if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0)
            ++startsWithKeysHeld;
        uitest::ReleaseHeldKeys();
        DataServiceClient::GetInstance().SetOpenDefaultPage(true);
        {
            // What start-up tells is kept for the report; the input is not running yet.
            const MessageBoxHook previous = SetMessageBoxHook(
                [&startMessages](CWnd*, const std::string& text, const std::string&, UINT)
                {
                    startMessages.push_back(text);
                    return IDOK;
                });
            frame = e2e_session::StartProgram(app, peers, kScreenWidth, kScreenHeight, error);
            SetMessageBoxHook(previous);
        }
        ASSERT_NE(frame, nullptr) << "start " << sessions + 1 << ": " << error;
        ++sessions;
        if (savedKinds)
        {
            const bool opened =
                uitest::PumpUntil([&] { return ShownViewKinds(*frame) == *savedKinds; }, kPageWaitMs);
            EXPECT_TRUE(opened) << "start " << sessions << ": the saved page holds " << KindNames(*savedKinds)
                                << "; the program shows " << KindNames(ShownViewKinds(*frame));
        }
        uitest::ActivateWindow(frame);

        last = inputTime >= inputBudget;
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(inputBudget - inputTime);
        const std::chrono::milliseconds budget =
            last ? std::chrono::milliseconds(0)
                 : std::min(remaining, std::chrono::milliseconds(1000 * std::uniform_int_distribution<int>(
                                                                            shortest, longest)(choices)));
        const auto began = Clock::now();
        watch->Arm(true);
        StartTicker();
        input->Start(frame, kStepMs);
        ender.Begin(app, *frame, peers.peers->Broker(), *input, budget);
        bool closed = false;
        {
            // A session wedged inside a nested loop (a box nobody can answer) never returns to
            // the wait below: the process ends with the seed named rather than sit out the run's
            // time limit.
            const testsupport::Watchdog wedged(
                "monkey session " + std::to_string(sessions) + " of seed " + std::to_string(plan.seed),
                std::chrono::duration_cast<std::chrono::seconds>(budget +
                                                                 std::chrono::milliseconds(kEndingWaitMs)) +
                    std::chrono::seconds(60));
            closed = uitest::PumpUntil([&] { return frame->GetSafeHwnd() == nullptr; },
                                       static_cast<int>(budget.count()) + kEndingWaitMs);
        }
        inputTime += Clock::now() - began;
        input->Stop();
        ender.Finish();
        ++tickGeneration;
        watch->Arm(false);
        if (!closed)
        {
            ADD_FAILURE() << "session " << sessions << " did not end after " << ender.KindName()
                          << "; modal loops " << GetModalLoopDepth() << ", windows shown:\n"
                          << ShownWindowsText() << "the last events:\n"
                          << log.Last(30);
            // Nothing more can be checked: the program is wedged.
            std::fflush(stderr);
            std::abort();
        }
        const std::string folder = app.GetUserFolder();
        const auto exitStart = Clock::now();
        app.ExitInstance();
        longestExitMs = std::max<long long>(
            longestExitMs,
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exitStart).count());
        peers.peers->Broker().ClearQueuedReplies();
        savedKinds = PageViewKinds(folder + "/Default.kvp");
        EXPECT_TRUE(savedKinds.has_value()) << "session " << sessions << ": the page was not saved whole";
        std::printf("[ monkey   ] session %d: %s s of input, ended by %s; page saved with %s\n", sessions,
                    NumberToText(std::chrono::duration<double>(Clock::now() - began).count(), 0).c_str(),
                    ender.KindName().c_str(), savedKinds ? KindNames(*savedKinds).c_str() : "nothing");
        std::fflush(stdout);
        frame = nullptr;
    }

    const InputCounts& sent = input->Counts();
    std::string views;
    for (const int kind : reach.viewKinds)
        views += KindNames({kind}) + "; ";
    std::string windows;
    for (const auto& [kind, times] : reach.windows)
        windows += kind + " x" + std::to_string(times) + "; ";
    const SessionEnder::Counts& ends = ender.counts;
    std::printf(
        "[ monkey   ] seed %llu: %s minutes of input in %d sessions; %lld events (%lld clicks, %lld right, "
        "%lld double, %lld drags, %lld wheels, %lld hovers, %lld keys, %lld texts of which %lld long and "
        "%lld "
        "pasted, %lld desktop closes)\n"
        "[ monkey   ] views reached (%zu of %zu): %s\n"
        "[ monkey   ] windows and dialogs reached (%zu): %s\n"
        "[ monkey   ] menus opened %d, deepest modal loop %d, file dialogs %d (the toolkit's own cancelled "
        "%lld), "
        "addresses %d\n"
        "[ monkey   ] sessions ended: %d by the feed's report (%d of them called directly), %d desktop "
        "closes, "
        "%d close buttons, %d by the input itself; %d inside a dialog or menu, %d inside the print dialog "
        "(asked "
        "for %d times)\n"
        "[ monkey   ] longest gap between the UI thread's beats %lld ms; longest shut-down %lld ms; %d "
        "starts found a key left held\n",
        static_cast<unsigned long long>(plan.seed),
        NumberToText(std::chrono::duration<double>(inputTime).count() / 60.0, 1).c_str(), sessions,
        sent.events, sent.clicks, sent.rightClicks, sent.doubleClicks, sent.drags, sent.wheels, sent.moves,
        sent.keys, sent.texts, sent.longTexts, sent.pastes, sent.closes, reach.viewKinds.size(),
        GetViewKinds().size(), views.c_str(), reach.windows.size(), windows.c_str(), reach.menusOpened,
        reach.deepestModalLoop, fileDialogs, sent.fileDialogsShut, addressesOpened,
        ends.feedReports + ends.reportsCalledDirectly, ends.reportsCalledDirectly, ends.desktopCloses,
        ends.closeButtons, ends.byTheInput, ends.insideDialogOrMenu, ends.insidePrintDialog, ends.printsAsked,
        watch->LongestGapMs(), longestExitMs, startsWithKeysHeld);
    for (const std::string& message : startMessages)
        std::printf("[ monkey   ] told at a start: %s\n", message.c_str());
    std::fflush(stdout);

    EXPECT_EQ(watch->Stalls(), std::vector<std::string>{}) << "the UI thread stood still";
    EXPECT_EQ(handlerExceptions.load(), 0) << "exceptions reached message handlers: "
                                           << []
    {
        std::lock_guard guard(handlerExceptionLock);
        std::string text;
        for (const std::string& what : handlerExceptionTexts)
            text += what + "; ";
        return text;
    }();
    watch.reset();
}
} // namespace monkey
