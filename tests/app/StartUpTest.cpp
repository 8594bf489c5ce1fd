/*
 * Runs the application object through InitInstance, a close of its main frame and ExitInstance,
 * and checks what each leaves behind. The services handed to the application append every step
 * they are asked for to one log, so comparing whole logs proves the order and also that nothing
 * extra ran. Tests set settings, login results and files before InitInstance, because start-up
 * reads them there, and clear the log before the phase they want to look at. The second-start test
 * runs this same binary again as a child process, which takes its instance name from the
 * environment.
 */
#include "app/AppSupport.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "core/util/UserFolder.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Folders.h"
#include "ui/controls/DlgYNC.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using apptest::AppUnderTest;
using apptest::Log;

namespace
{
// Builds the expected path from the test's own temporary folder instead of asking the application,
// so the checks on the application's folder compare two separate results.
std::string UserFolderOf(const AppUnderTest& test)
{
    return test.folder.path + "/Documents/" + GetAppTitle() + " User Files";
}

// A valid, unmaximised placement of 800 by 600: 840 - 40 wide and 630 - 30 high. The placement
// test derives its other records from it.
WINDOWPLACEMENT NormalPlacement()
{
    WINDOWPLACEMENT placement;
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = CRect(40, 30, 840, 630);
    return placement;
}
} // namespace

TEST(AppStartUp, ReachesTheMainFrameThroughEveryStepInOrder)
{
    EnsureGuiApplication();
    AppUnderTest test;
    // A shipped factory file the user lacks is copied; one the user has stays.
    const std::string shipped = test.folder.path + "/program/Study Defaults";
    std::filesystem::create_directories(shipped);
    ASSERT_TRUE(WriteFileAtomically(shipped + "/FactoryRSI.kvs", "shipped"));
    ASSERT_TRUE(WriteFileAtomically(shipped + "/FactoryMACD.kvs", "shipped"));
    // FactoryMACD now exists on both sides with different contents, while FactoryRSI exists in the
    // program folder alone. The two reads at the end tell a copy from an overwrite.
    ASSERT_TRUE(WriteFileAtomically(UserFolderOf(test) + "/Study Defaults/FactoryMACD.kvs", "user's own"));

    ASSERT_TRUE(test.app->InitInstance());

    // The plain "Login" entry goes with a settings store that has no SHOWNOTES value; with
    // SHOWNOTES at 1 the same step is logged as "Login(notes)".
    const Log expected = {"LoadFonts",       "InstallUi",           "Login",       "AfterLogin",
                          "Connect",         "ApplyDefaultRates",   "AfterSignIn", "CreateMainFrame",
                          "OpenDefaultPage", "RequestReferenceData"};
    EXPECT_EQ(test.services->log, expected);

    CMainFrame* frame = test.app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), frame);
    EXPECT_NE(frame->GetSafeHwnd(), nullptr);
    // WS_CAPTION is two style bits, WS_BORDER and WS_DLGFRAME, so a zero result means the frame
    // has neither of them.
    EXPECT_EQ(frame->GetStyle() & WS_CAPTION, 0u);
    EXPECT_TRUE(frame->IsZoomed()) << "without a stored placement the frame opens maximised";
    std::string title;
    frame->GetWindowText(title);
    EXPECT_EQ(title, GetAppTitle());

    const std::string user = UserFolderOf(test);
    EXPECT_EQ(test.app->GetUserFolder(), user);
    EXPECT_EQ(GetUserFolder(), user);
    EXPECT_TRUE(FileExists(user + "/Import Lists"));
    EXPECT_TRUE(FileExists(user + "/Study Defaults"));
    EXPECT_EQ(test.app->GetFolders().localAppData, test.folder.path + "/local/" + GetAppTitle());
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(user + "/Study Defaults/FactoryRSI.kvs", bytes));
    EXPECT_EQ(bytes, "shipped");
    ASSERT_TRUE(ReadWholeFile(user + "/Study Defaults/FactoryMACD.kvs", bytes));
    EXPECT_EQ(bytes, "user's own");
}

// A settings file that is there but cannot be read is said at start-up, and the start goes on
// with the settings changes kept in memory.
TEST(AppStartUp, ASettingsFileThatCannotBeReadIsSaidAndLeftAlone)
{
    EnsureGuiApplication();
    AppUnderTest test;
    CSettingsStore& settings = test.services->settings;
    ASSERT_TRUE(CreateDirectory(settings.GetPath())); // a folder where the file should be
    // Confirms the setup before start-up runs: the path exists, yet reading it as a file fails.
    EXPECT_FALSE(settings.Reload());
    std::vector<std::string> boxes;
    const MessageBoxHook previous = SetMessageBoxHook(
        [&boxes](CWnd*, const std::string& text, const std::string&, UINT)
        {
            boxes.push_back(text);
            return IDOK;
        });
    // EXPECT and not ASSERT, so that a failure still reaches the next line. The hook holds a
    // reference to the local vector and must not stay installed after this test returns.
    EXPECT_TRUE(test.app->InitInstance());
    SetMessageBoxHook(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The settings file " + settings.GetPath() +
                            " could not be read.\nThe file is left as it is: settings changed now last until "
                            "the program ends.");
    EXPECT_NE(test.app->GetMainFrame(), nullptr);
}

// Each case stops start-up at a different step and then runs ExitInstance, which may undo just
// what was reached.
TEST(AppStartUp, EndsEarlyWhereTheLoginOrTheSignInSaysSo)
{
    EnsureGuiApplication();
    struct Case
    {
        const char* name;
        int loginResult;
        int connectResult;
        Log expected;
    };
    // The connect result of 2 in the first two cases has no effect, since their logs end before
    // "Connect". The third case gets past the login and fails on a connect result of 0.
    const Case cases[] = {
        {"login cancelled", IDCANCEL, 2, {"LoadFonts", "InstallUi", "Login(notes)"}},
        {"update required",
         LOGIN_UPDATE_REQUIRED,
         2,
         {"LoadFonts", "InstallUi", "Login(notes)", "RunUpdate "}},
        {"broker sign-in failed",
         IDOK,
         0,
         {"LoadFonts", "InstallUi", "Login(notes)", "AfterLogin", "Connect"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AppUnderTest test;
        test.services->settings.WriteProfileInt("SETTINGS", "SHOWNOTES", 1);
        test.services->loginResult = c.loginResult;
        test.services->feed.connectResult = c.connectResult;
        // The table is const and the temporary folder is new for each case, so the update path can
        // be added only here: "RunUpdate " becomes "RunUpdate " followed by the user folder and
        // "/WebSetup.exe".
        Log expected = c.expected;
        if (c.loginResult == LOGIN_UPDATE_REQUIRED)
            expected.back() += UserFolderOf(test) + "/WebSetup.exe";

        EXPECT_FALSE(test.app->InitInstance());
        EXPECT_EQ(test.services->log, expected);
        EXPECT_EQ(test.app->GetMainFrame(), nullptr);
        // The default of -1 keeps a missing entry apart from a stored 0, so this passes only if
        // start-up wrote the value back.
        EXPECT_EQ(test.services->settings.GetProfileInt("SETTINGS", "SHOWNOTES", -1), 0)
            << "the release notes are asked for once, whatever the login's result";

        // Nothing that start-up did not get to is saved or stopped at exit.
        test.services->log.clear();
        test.app->ExitInstance();
        // The login is the dividing line, not the broker sign-in: the third case failed at
        // "Connect" but had logged in, so it still saves, stops its background work and logs out.
        const Log exitLog =
            c.loginResult == IDOK ? Log{"SaveLineDefaults", "StopBackgroundWork 10000", "Logout"} : Log{};
        EXPECT_EQ(test.services->log, exitLog);
    }
}

TEST(AppStartUp, CtrlAtTheLoginOpensAnEmptyFrame)
{
    EnsureGuiApplication();
    AppUnderTest test;
    // Stands in for the Ctrl key, which the test does not press. Only the page step drops out; the
    // log must still end with the request for reference data.
    test.services->openDefaultPage = false;
    ASSERT_TRUE(test.app->InitInstance());
    const Log& log = test.services->log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "OpenDefaultPage"), 0);
    EXPECT_EQ(log.back(), "RequestReferenceData");
}

TEST(AppStartUp, RegistrationSwitchesEndAtOnce)
{
    EnsureGuiApplication();
    for (const char* argument : {"/Regserver", "/Unregserver", "-regserver", "/UNREGSERVER"})
    {
        SCOPED_TRACE(argument);
        AppUnderTest test;
        test.app->SetCommandLine({argument});
        EXPECT_FALSE(test.app->InitInstance());
        // An empty log means that not even "LoadFonts" ran, so the switch is handled before the
        // first logged step. Slash, dash and different letter cases all have to be recognised.
        EXPECT_TRUE(test.services->log.empty());
    }
}

TEST(AppStartUp, StoredPlacementIsAppliedAndADamagedOneIgnored)
{
    EnsureGuiApplication();
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> record; // empty: none stored
        bool maximised;
    };
    // The stored record is the raw memory of the structure, so its length is part of its format.
    // The size is 44 bytes, which is why one byte less or more gives the 43 and 45 byte cases.
    auto bytesOf = [](WINDOWPLACEMENT placement)
    {
        std::vector<std::uint8_t> bytes(sizeof placement);
        std::memcpy(bytes.data(), &placement, sizeof placement);
        return bytes;
    };
    WINDOWPLACEMENT minimisedFromMaximised = NormalPlacement();
    minimisedFromMaximised.showCmd = SW_SHOWMINIMIZED;
    // A minimised window remembers in this flag whether it was maximised before. With it the frame
    // must open maximised, without it at its normal size; in neither case may it open as an icon.
    minimisedFromMaximised.flags = WPF_RESTORETOMAXIMIZED;
    WINDOWPLACEMENT minimised = NormalPlacement();
    minimised.showCmd = SW_SHOWMINIMIZED;
    WINDOWPLACEMENT emptyRect = NormalPlacement();
    // Left 500 lies beyond right 100 and top 500 beyond bottom 100, so the rectangle has no area a
    // window could take.
    emptyRect.rcNormalPosition = CRect(500, 500, 100, 100);
    std::vector<std::uint8_t> shorter = bytesOf(NormalPlacement());
    shorter.pop_back();
    std::vector<std::uint8_t> longer = bytesOf(NormalPlacement());
    longer.push_back(0);

    // The last three records are rejected, and a rejected record gives the same maximised frame as
    // no record at all.
    const Case cases[] = {
        {"normal", bytesOf(NormalPlacement()), false},
        {"minimised from maximised", bytesOf(minimisedFromMaximised), true},
        {"minimised from normal", bytesOf(minimised), false},
        {"43 bytes", shorter, true},
        {"45 bytes", longer, true},
        {"empty normal rectangle", bytesOf(emptyRect), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AppUnderTest test;
        test.services->settings.WriteProfileBinary("DEFAULTS", "FRAME", c.record.data(), c.record.size());
        ASSERT_TRUE(test.app->InitInstance());
        CMainFrame* frame = test.app->GetMainFrame();
        EXPECT_FALSE(frame->IsIconic());
        EXPECT_EQ(frame->IsZoomed() != FALSE, c.maximised);
        // A maximised window does not have its normal size, so the size is compared for restored
        // windows only. The position is not compared.
        if (!c.maximised)
        {
            CRect window;
            frame->GetWindowRect(&window);
            EXPECT_EQ(window.Size(), NormalPlacement().rcNormalPosition.Size());
        }
    }
}

// A second start of the program: hands over to the running one and ends
// without a login. Runs only as the child of the test below.
TEST(AppSecondStart, Child)
{
    // In an ordinary run of the whole suite the variable is absent and this test skips itself. The
    // parent test sets it to its own instance name, which makes the two processes count as the
    // same program.
    const char* name = std::getenv("KV_APP_SECOND_START");
    if (name == nullptr)
        GTEST_SKIP() << "runs as the child of AppStartUp.SecondStartHandsOverAndEnds";
    EnsureGuiApplication();
    AppUnderTest test;
    test.services->instanceName = name;
    EXPECT_FALSE(test.app->InitInstance());
    EXPECT_TRUE(test.services->log.empty()) << "the second start shows nothing";
    EXPECT_EQ(test.app->GetMainFrame(), nullptr);
    test.services->log.clear();
    test.app->ExitInstance();
    EXPECT_TRUE(test.services->log.empty()) << "and saves or stops nothing of the running program's";
}

TEST(AppStartUp, SecondStartHandsOverAndEnds)
{
    EnsureGuiApplication();
    AppUnderTest test;
    ASSERT_TRUE(test.app->InitInstance());
    CMainFrame* frame = test.app->GetMainFrame();
    // Minimised first, so that the window coming back is a visible sign that the child reached
    // this process.
    frame->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(frame->IsIconic());

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        variables.emplace_back(*entry);
    // Must be added before the pointers below are taken: growing the vector afterwards could move
    // the strings and leave those pointers dangling.
    variables.push_back("KV_APP_SECOND_START=" + test.services->instanceName);
    std::vector<char*> environment;
    // Iterates by reference, because the environment must point into the strings that live in the
    // vector and not into copies that end with each pass.
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    // posix_spawn finds the end of the environment by this null pointer, as it does for the
    // argument list.
    environment.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=AppSecondStart.Child";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environment.data()), 0);

    int status = -1;
    bool exited = false;
    // The parent keeps pumping messages while it waits, so its frame can react to the child; a
    // blocking waitpid here would hold up the UI thread. Both conditions are needed, as the child
    // may exit before the window is restored.
    uitest::PumpUntil(
        [&]
        {
            // Once the child has been reaped its id must not be waited for again, hence the flag
            // is tested first. WNOHANG returns 0 while the child is still running.
            if (!exited && waitpid(child, &status, WNOHANG) == child)
                exited = true;
            return exited && !frame->IsIconic();
        },
        60000);
    // On a timeout the child is killed and then reaped, so that no process is left behind when the
    // ASSERT below ends the test.
    if (!exited)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(exited);
    ASSERT_TRUE(WIFEXITED(status));
    // A gtest program returns 0 when none of its tests failed, which carries the child's EXPECT
    // results over to this process.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second start's own checks";
    EXPECT_FALSE(frame->IsIconic()) << "the running program's window came back";
}

TEST(AppShutDown, CloseSavesTheSessionThenStopsTheFeedAndExitStopsTheRest)
{
    EnsureGuiApplication();
    AppUnderTest test;
    // Different lengths and fill bytes, so that a mix-up of the two printer blocks would show in
    // the comparison at the end.
    const std::vector<std::uint8_t> devMode(20, 7);
    const std::vector<std::uint8_t> devNames(6, 9);
    CSettingsStore& settings = test.services->settings;
    settings.WriteProfileInt("PRINTER", "DEVMODESIZE", 20);
    settings.WriteProfileBinary("PRINTER", "DEVMODE", devMode.data(), devMode.size());
    settings.WriteProfileInt("PRINTER", "DEVNAMESSIZE", 6);
    settings.WriteProfileBinary("PRINTER", "DEVNAMES", devNames.data(), devNames.size());
    ASSERT_TRUE(test.app->InitInstance());
    apptest::FakeMainFrame* frame = test.services->frame;
    frame->SendMessage(WM_COMMAND, ID_TOGGLE_TOOLBAR);
    test.services->log.clear();
    // Removed after start-up has read them. If they are present again after ExitInstance, the
    // application must have kept them in memory and written them back.
    settings.DeleteValue("PRINTER", "DEVMODE");
    settings.DeleteValue("PRINTER", "DEVNAMES");

    // SendMessage returns after the close has been handled, so the log can be checked without
    // pumping.
    frame->SendMessage(WM_CLOSE);

    const std::string session = UserFolderOf(test) + "/Default.kvp";
    EXPECT_EQ(test.services->log, (Log{"SavePage " + session, "CloseChildViews", "StopAll"}));
    EXPECT_TRUE(frame->toolBarStoredAtSave) << "the toolbar setting is written before the page";
    EXPECT_FALSE(frame->frameStoredAtSave) << "the placement is written after the page";
    EXPECT_TRUE(test.services->feed.frameStoredAtStop) << "everything is written before the feed stops";
    EXPECT_EQ(settings.GetProfileInt("SETTINGS", "TOOLBAR", -1), 0);
    WINDOWPLACEMENT stored;
    EXPECT_TRUE(ReadFramePlacement(settings, stored));
    // The window handle is gone, but the frame object is still there to be read; its destruction
    // is not part of the close.
    EXPECT_EQ(frame->GetSafeHwnd(), nullptr) << "the frame is gone";

    test.services->log.clear();
    test.app->ExitInstance();
    EXPECT_EQ(test.services->log, (Log{"SaveLineDefaults", "StopBackgroundWork 10000", "Logout"}));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(settings.GetProfileBinary("PRINTER", "DEVMODE", bytes));
    EXPECT_EQ(bytes, devMode);
    ASSERT_TRUE(settings.GetProfileBinary("PRINTER", "DEVNAMES", bytes));
    EXPECT_EQ(bytes, devNames);
}

TEST(AppShutDown, TheSessionSaveNeverOverwritesANamedPage)
{
    EnsureGuiApplication();
    struct Case
    {
        const char* name;
        int askSave;
        bool modified;
        int answer; // of the question, when one is asked
        bool asked;
        Log expected;
    };
    const char* named = "/pages/Morning.kvp";
    // Answering No still writes the session file, since that is a separate file from the named
    // page. Yes writes the named page first, then the session. Cancel logs nothing at all, because
    // the close stops before any step. In the two cases without a question the answer is a mere
    // filler.
    const Case cases[] = {
        {"modified, answered No", 1, true, IDNO, true, {"SavePage <session>", "CloseChildViews", "StopAll"}},
        {"modified, answered Yes",
         1,
         true,
         IDYES,
         true,
         {"SavePage /pages/Morning.kvp current", "SavePage <session>", "CloseChildViews", "StopAll"}},
        {"modified, Cancel keeps the program running", 1, true, IDCANCEL, true, {}},
        {"not modified", 1, false, IDCANCEL, false, {"SavePage <session>", "CloseChildViews", "StopAll"}},
        {"asking switched off",
         0,
         true,
         IDCANCEL,
         false,
         {"SavePage <session>", "CloseChildViews", "StopAll"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AppUnderTest test;
        test.services->settings.WriteProfileInt("SETTINGS", "ASKSAVE", c.askSave);
        ASSERT_TRUE(test.app->InitInstance());
        apptest::FakeMainFrame* frame = test.services->frame;
        frame->SetCurrentPagePath(named);
        frame->SetPageModified(c.modified);
        test.services->log.clear();
        apptest::ShownDialog question;
        // Has to be arranged before WM_CLOSE is sent, because the question is modal and
        // SendMessage would not return until it is answered.
        if (c.asked)
            apptest::AnswerNextDialog(question, CDlgYNC::kQuestionId, c.answer);

        frame->SendMessage(WM_CLOSE);

        Log expected = c.expected;
        for (std::string& line : expected)
        {
            // The marker "<session>" is 9 characters long, which is the length replaced. Its real
            // path depends on the temporary folder of the case.
            if (const std::size_t at = line.find("<session>"); at != std::string::npos)
                line.replace(at, 9, UserFolderOf(test) + "/Default.kvp");
        }
        EXPECT_EQ(test.services->log, expected);
        ASSERT_EQ(question.shown, c.asked);
        if (c.asked)
        {
            EXPECT_EQ(question.text, "Morning.kvp has been modified.\nDo you want to save it?");
        }
        // The window survives only a Cancel that was really given; IDCANCEL in a case that asks
        // nothing must not keep it open.
        EXPECT_EQ(frame->GetSafeHwnd() != nullptr, c.answer == IDCANCEL && c.asked);
    }
}

TEST(AppShutDown, DontAskAgainSwitchesThePageQuestionOff)
{
    EnsureGuiApplication();
    AppUnderTest test;
    ASSERT_TRUE(test.app->InitInstance());
    apptest::FakeMainFrame* frame = test.services->frame;
    frame->SetPageModified(true);
    apptest::ShownDialog question;
    apptest::AnswerNextDialog(question, CDlgYNC::kQuestionId, IDNO, CDlgYNC::kDontAskId);
    // True means the caller may go on, and answering No counts as that. No page path was set, so
    // the text says "This Page" where the test above has a file name.
    EXPECT_TRUE(frame->PromptSaveModified());
    EXPECT_EQ(question.text, "This Page has been modified.\nDo you want to save it?");
    EXPECT_EQ(test.services->settings.GetProfileInt("SETTINGS", "ASKSAVE", -1), 0);
    // Not asked again: nothing shows, and the page stays as it is.
    EXPECT_TRUE(frame->PromptSaveModified());
    // Checks the preference held by the frame, while the check above looked at the stored setting;
    // both have to change for the question to stay away now and after a restart.
    EXPECT_FALSE(frame->GetPreferences().askSave);
}
