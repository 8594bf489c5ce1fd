/*
 * Tests writing numbers and quote fields into a window's text and reading numbers back. The
 * fixture creates a popup window and a quote cache that has received one update, with a last price
 * and a name but no bid. The quote tests turn on two things: whether the field was part of the
 * last update, and whether the caller forces the write.
 */
#include "core/util/WindowText.h"
#include "core/data/SnapshotCache.h"
#include "platform/window/Wnd.h"
#include "tests/support/TestLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace windowtexttest
{
class WindowTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // When this fails, the test body is skipped.
        ASSERT_TRUE(window.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 100, 20), nullptr, 0));
        quote.Lock();
        quote.BeginUpdate();
        // UpdateField names the field it changes, so the last price counts as part of this update;
        // the bid does not.
        quote.UpdateField(12.345, quote.last, SSX_LAST);
        quote.name = "International Business Machines";
        quote.time = 1000;
        quote.EndUpdate(true);
        quote.Unlock();
    }
    void TearDown() override { window.DestroyWindow(); }

    std::string Text()
    {
        std::string text;
        window.GetWindowText(text);
        return text;
    }

    CWnd window;
    CSnapshotCache quote{"IBM"};
    // Declared after `quote`, because members are initialized in that order and the handle comes
    // from it.
    CSnapshot* handle = quote.AddHandle();
};

TEST_F(WindowTextTest, NumbersGoInAndComeBack)
{
    SetWindowDouble(&window, 2.0 / 3.0);
    EXPECT_EQ(Text(), "0.67");
    SetWindowDouble4(&window, 2.0 / 3.0);
    EXPECT_EQ(Text(), "0.6667");
    // What comes back has the precision of the text, 0.6667, and not the 2/3 that was written.
    EXPECT_DOUBLE_EQ(GetWindowDouble(&window), 0.6667);
    SetWindowInt(&window, -42);
    EXPECT_EQ(GetWindowInt(&window), -42);
    // Reading takes the leading digits and stops at the first other character; text without
    // leading digits gives 0.
    SetWindowCString(&window, "12abc");
    EXPECT_EQ(GetWindowInt(&window), 12);
    SetWindowCString(&window, "abc");
    EXPECT_EQ(GetWindowInt(&window), 0);
}

TEST_F(WindowTextTest, NumbersKeepThePointUnderADecimalCommaLocale)
{
    // This locale writes a decimal comma. Window text keeps the point both ways, or reading 0.6667
    // back would stop at the wrong character.
    test_locale::ScopedLocale german("de_DE.UTF-8");
    if (!german.IsSet())
        GTEST_SKIP() << "de_DE.UTF-8 is neither installed nor can be compiled here";
    SetWindowDouble(&window, 2.5);
    EXPECT_EQ(Text(), "2.50");
    SetWindowDouble4(&window, 2.0 / 3.0);
    EXPECT_EQ(Text(), "0.6667");
    EXPECT_DOUBLE_EQ(GetWindowDouble(&window), 0.6667);
    SetWindowQuoteField(&window, handle, true, SSX_LAST);
    EXPECT_EQ(Text(), "12.35");
}

TEST_F(WindowTextTest, QuoteFieldsFollowTheHandle)
{
    SetWindowCString(&window, "old");
    // A null handle clears the window even without force.
    SetWindowQuoteField(&window, nullptr, false, SSX_LAST);
    EXPECT_EQ(Text(), "");

    SetWindowCString(&window, "old");
    SetWindowQuoteField(&window, handle, false, SSX_BID); // not in the last update
    EXPECT_EQ(Text(), "old");
    SetWindowQuoteField(&window, handle, false, SSX_LAST);
    EXPECT_EQ(Text(), "12.35");
    SetWindowQuoteField(&window, handle, true, SSX_BID); // forced, but the quote has no bid
    EXPECT_EQ(Text(), "12.35");
}

TEST_F(WindowTextTest, QuoteTextFillsAnEmptyWindowOnly)
{
    SetWindowCString(&window, "kept");
    // Without force, a window that already shows text is left alone.
    SetWindowQuoteText(&window, handle, false, SSX_NAME);
    EXPECT_EQ(Text(), "kept");
    SetWindowCString(&window, "");
    SetWindowQuoteText(&window, handle, false, SSX_NAME);
    // The name is exactly 31 characters long, so the cut keeps all of it and both calls expect the
    // same text.
    EXPECT_EQ(Text(), std::string("International Business Machines").substr(0, 31));
    SetWindowQuoteText(&window, handle, true, SSX_NAME);
    EXPECT_EQ(Text(), "International Business Machines");
    SetWindowQuoteText(&window, nullptr, false, SSX_NAME);
    EXPECT_EQ(Text(), "");
}
} // namespace windowtexttest
