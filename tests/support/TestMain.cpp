#include <gtest/gtest.h>

#include <cstdlib>

// Fontconfig keeps its configuration for the whole process, which the leak
// checker reports once text has been laid out; the C library keeps the folder
// list it builds from LOCPATH each time a locale is looked up there (see
// TestLocale.h). Neither is ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:__argz_add_sep\n";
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
} // namespace

int main(int argc, char** argv)
{
    // Window tests run without a display; the caller need not set anything.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ForgetShard);
    return RUN_ALL_TESTS();
}
