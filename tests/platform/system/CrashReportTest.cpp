/*
 * Provokes crashes in a forked child and checks from the parent what the handler left on disk. The
 * child installs the handler and then raises a signal or exits normally. The parent checks how it
 * ended and lists the scratch folder, which is how the report passes from one process to the
 * other.
 */
#include "platform/system/CrashReport.h"

#include "platform/system/Folders.h"
#include "tests/platform/system/SvcTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <vector>

namespace crash_test
{
std::vector<std::filesystem::path> FilesIn(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}
} // namespace crash_test

TEST(CrashReport, FatalSignalWritesAReportAndStillKillsTheProcess)
{
    // The child must see this process's scratch folder, so it is forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::pair<int, const char*> cases[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"}};
    for (const auto& [signal, name] : cases)
    {
        // A new folder for each signal keeps the count of exactly one file free of reports from
        // earlier rounds.
        svc_test::ScratchFolder folder;
        EXPECT_EXIT(
            {
                InstallCrashHandler("kvcrashtest", folder.Path());
                raise(signal);
            },
            testing::KilledBySignal(signal), "");
        const auto files = crash_test::FilesIn(folder.Path());
        ASSERT_EQ(files.size(), 1u) << name;
        // With start position 0, rfind tries the front of the name only, so the result 0 means
        // "begins with".
        EXPECT_EQ(files[0].filename().string().rfind("kvcrashtest-crash-", 0), 0u);
        std::string report;
        ASSERT_TRUE(ReadWholeFile(files[0].string(), report));
        EXPECT_NE(report.find(name), std::string::npos) << report;
        EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);
        // The heading is 11 characters long, so at least two more must follow it.
        EXPECT_GT(report.size(), report.find("Backtrace:\n") + 12); // some frames follow
    }
}

TEST(CrashReport, NormalExitLeavesNothing)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    svc_test::ScratchFolder folder;
    EXPECT_EXIT(
        {
            InstallCrashHandler("kvcrashtest", folder.Path());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(crash_test::FilesIn(folder.Path()).empty());
}
