#include "platform/system/SingleInstance.h"
#include "platform/system/Crypto.h"
#include "platform/window/Application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace single_instance_test
{
const char kChildVariable[] = "KV_SINGLE_INSTANCE_CHILD";

// Starts this test program again, running only the second-start test below. The
// child's environment is a copy with the instance name added: changing this
// process's own environment would race with threads that read it.
pid_t StartSecondInstance(const std::string& name)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        variables.emplace_back(*entry);
    variables.push_back(std::string(kChildVariable) + "=" + name);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=SingleInstanceChild.SecondStartHandsOverAndEnds";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environment.data()) != 0)
        pid = -1;
    return pid;
}
} // namespace single_instance_test

TEST(SingleInstance, SecondStartHandsOverToTheRunningInstance)
{
    EnsureGuiApplication();
    const std::string name = "kv-test-" + NewUuid();
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    int activations = 0;
    first.SetActivateHandler(
        [&activations]
        {
            EXPECT_TRUE(IsUiThread());
            ++activations;
        });

    const pid_t child = single_instance_test::StartSecondInstance(name);
    ASSERT_GT(child, 0);
    int status = -1;
    bool exited = false;
    PumpEventsUntil(
        [&]
        {
            if (!exited && waitpid(child, &status, WNOHANG) == child)
                exited = true;
            return exited && activations > 0;
        },
        60000);
    if (!exited)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(exited);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0); // the child's own checks passed
    EXPECT_EQ(activations, 1);
    std::remove(first.GetLockPath().c_str());
}

TEST(SingleInstance, LockIsHeldUntilTheInstanceEnds)
{
    EnsureGuiApplication();
    const std::string name = "kv-test-" + NewUuid();
    {
        CSingleInstance first(name);
        ASSERT_TRUE(first.Acquire());
        CSingleInstance second(name);
        EXPECT_FALSE(second.Acquire());
        // Before the window layer installs its handler, requests are answered and dropped.
        std::atomic<bool> answered{false};
        std::thread asker([&] { answered = second.ActivateRunningInstance(); });
        PumpEventsUntil([&] { return answered.load(); }, 10000);
        asker.join();
        EXPECT_TRUE(answered.load());
    }
    CSingleInstance again(name);
    EXPECT_TRUE(again.Acquire());
    std::remove(again.GetLockPath().c_str());
    // Nobody answers a start when no instance runs.
    CSingleInstance lonely("kv-test-" + NewUuid());
    EXPECT_FALSE(lonely.ActivateRunningInstance(200));
}

// Runs only inside the child started above.
TEST(SingleInstanceChild, SecondStartHandsOverAndEnds)
{
    const char* name = std::getenv(single_instance_test::kChildVariable);
    if (name == nullptr)
        GTEST_SKIP() << "runs only as the second instance";
    CSingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.ActivateRunningInstance(20000));
}
