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

int main(int argc, char** argv)
{
    // Window tests run without a display; the caller need not set anything.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
