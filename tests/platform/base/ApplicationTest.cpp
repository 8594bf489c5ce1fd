#include "platform/window/Application.h"

#include <gtest/gtest.h>

TEST(Application, PumpStopsWhenDoneOrAtTheLimit)
{
    EnsureGuiApplication();
    EXPECT_TRUE(IsUiThread());
    int calls = 0;
    EXPECT_TRUE(PumpEventsUntil([&] { return ++calls >= 3; }, 5000));
    EXPECT_FALSE(PumpEventsUntil([] { return false; }, 20));
}
