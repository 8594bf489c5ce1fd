#include "platform/window/Application.h"
#include "tests/support/TestLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

TEST(Application, PumpStopsWhenDoneOrAtTheLimit)
{
    EnsureGuiApplication();
    EXPECT_TRUE(IsUiThread());
    int calls = 0;
    EXPECT_TRUE(PumpEventsUntil([&] { return ++calls >= 3; }, 5000));
    EXPECT_FALSE(PumpEventsUntil([] { return false; }, 20));
}

// The toolkit takes the C library's locale from the user's environment when it
// starts; numbers must still read and write with a point afterwards. Runs in a
// fresh process, because the toolkit starts only once per process.
TEST(Application, NumbersStayInTheCLocaleAfterTheToolkitStarts)
{
    if (!test_locale::EnsureLocale("de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is neither installed nor can be compiled here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LC_ALL", "de_DE.UTF-8", 1);
            EnsureGuiApplication();
            const char* money = std::setlocale(LC_MONETARY, nullptr);
            const bool userLocaleRead = money != nullptr && std::strcmp(money, "de_DE.UTF-8") == 0;
            const bool point = std::strcmp(localeconv()->decimal_point, ".") == 0;
            _exit(userLocaleRead && point ? 0 : userLocaleRead ? 1 : 2);
        },
        testing::ExitedWithCode(0), "");
}
