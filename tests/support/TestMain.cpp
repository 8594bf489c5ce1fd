#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

// Fontconfig keeps its configuration for the whole process, which the leak
// checker reports once text has been laid out; the C library keeps the folder
// list it builds from LOCPATH each time a locale is looked up there (see
// TestLocale.h); on a real X server the toolkit's connection to the session's
// message bus keeps the buffers libdbus grew for it until the process ends.
// None of them is ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:__argz_add_sep\nleak:libdbus-1.so\n";
}

namespace
{
// GoogleTest has chosen this process's share of the tests by the time the
// program starts; a test that starts this executable again (a second
// instance, a probe with other settings) must run the test it names, not a
// share of it.
class ForgetShard : public testing::EmptyTestEventListener
{
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        unsetenv("GTEST_SHARD_STATUS_FILE");
    }
};

// A test process that dies of a signal leaves ctest only the signal's name. Without a
// sanitizer (which reports crashes itself) the process says, on standard error, which
// test it was in and where: the frames are module offsets that the build script's
// failure digest turns into functions and lines.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
char g_testName[512] = "(between tests)";

void WriteText(const char* text)
{
    const char* end = text + std::strlen(text);
    while (text < end)
    {
        const ssize_t n = write(STDERR_FILENO, text, static_cast<size_t>(end - text));
        if (n <= 0)
            return;
        text += n;
    }
}

extern "C" void OnFatalSignal(int signal)
{
    WriteText("\n*** Fatal signal ");
    const char* name = sigabbrev_np(signal);
    WriteText("SIG");
    WriteText(name != nullptr ? name : "?");
    WriteText(" in test ");
    WriteText(g_testName);
    WriteText("\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    WriteText("*** End of stack\n");
    std::signal(signal, SIG_DFL);
    raise(signal);
}

class NameCrashes : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo& test) override
    {
        std::snprintf(g_testName, sizeof g_testName, "%s.%s", test.test_suite_name(), test.name());
    }
    void OnTestEnd(const testing::TestInfo&) override { std::strcpy(g_testName, "(between tests)"); }
};

void InstallCrashNaming()
{
    // Loads the unwinder now: the first backtrace() may allocate, which a signal handler must not.
    void* frame[1];
    backtrace(frame, 1);
    // Its own stack, so that a stack overflow is reported too.
    static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
    testing::UnitTest::GetInstance()->listeners().Append(new NameCrashes);
}
#else
void InstallCrashNaming() {}
#endif
} // namespace

int main(int argc, char** argv)
{
    // Window tests run without a display; the caller need not set anything. A test that
    // needs a real display server starts this program again under one and says so here.
    const char* platform = getenv("KV_TEST_QPA_PLATFORM");
    setenv("QT_QPA_PLATFORM", platform != nullptr ? platform : "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ForgetShard);
    InstallCrashNaming();
    return RUN_ALL_TESTS();
}
