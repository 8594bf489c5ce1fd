/*
 * Checks what a number box lets through, how a combo box completes what is typed, and which colour
 * a strike text gets. The number rules are first run as tables against the bare filter functions,
 * then again through a real CEditNumber fed with keys, mouse presses and the clipboard. The
 * completion tests share a fixture that turns the combo's callbacks into lists, so a test types,
 * then reads what was listed, committed or escaped. Clipboard, symbol history and colour scheme
 * are state outside the controls, so each test sets what it reads.
 */
#include "ControlTestSupport.h"

#include "core/data/SymbolHistory.h"
#include "platform/system/Clipboard.h"
#include "ui/controls/ComboCompletion.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/StrikeComboBox.h"

#include <cfloat>
#include <set>
#include <string>
#include <vector>

namespace ui_tests
{
// The text stands before the key, with the selection from start up to but not including end; equal
// values are a bare caret. The flag negative says whether a minus is allowed at all.
struct CharCase
{
    const char* text;
    int start;
    int end;
    char c;
    int format;
    bool negative;
    bool accepted;
};

TEST(NumberCharFilter, FollowsTheDisplayFormat)
{
    // The filter must judge the text as it would be after the key. With 1.23 and the caret at 1, a
    // 4 gives 14.23, still two decimals, and passes; at the end it would give 1.234 and is
    // refused. Selecting the 3 first frees its place, so a 9 then gives 1.29. In the same way, a
    // selected minus may be replaced by another.
    const CharCase cases[] = {
        // Control keys always pass.
        {"", 0, 0, '\b', 0, false, true},
        {"", 0, 0, '\x1b', 2, false, true},
        // Decimals: format 2 allows two after the point, wherever the caret is.
        {"1.23", 4, 4, '4', 2, false, false},
        {"1.23", 1, 1, '4', 2, false, true},
        {"1.2", 3, 3, '3', 2, false, true},
        {"1.23", 3, 4, '9', 2, false, true},
        // Whole-number format 0 takes no point at all.
        {"12", 2, 2, '.', 0, false, false},
        {"12", 2, 2, '5', 0, false, true},
        // One point only; with the selection at the start the point is not held to the limit.
        {"1.2", 3, 3, '.', 2, false, false},
        {"12345", 0, 0, '.', 2, false, true},
        {"1.5", 0, 0, '.', 2, false, false},
        // The whole text selected: any digit replaces it.
        {"9.99", 0, 4, '7', 2, false, true},
        {"9.99", 0, 4, '.', 2, false, true},
        // Minus: only at the start, only when allowed, only once.
        {"5", 0, 0, '-', 2, true, true},
        {"5", 0, 0, '-', 2, false, false},
        {"5", 1, 1, '-', 2, true, false},
        {"-5", 0, 0, '-', 2, true, false},
        {"-5", 0, 1, '-', 2, true, true},
        // Blanks and slashes only in fraction formats.
        {"1", 1, 1, ' ', 2, false, false},
        {"1", 1, 1, '/', 2, false, false},
        {"1", 1, 1, ' ', 5032, false, true},
        {"1 3", 3, 3, '/', 5032, false, true},
        {"1 3/8", 5, 5, '9', 5032, false, true},
        {"1 3", 3, 3, ' ', 5032, false, false},
        {"1 3/", 4, 4, '/', 5032, false, false},
        {"1 3", 3, 3, '.', 5032, false, false},
        {"1.5", 3, 3, ' ', 5032, false, false},
        // Letters never.
        {"", 0, 0, 'a', 2, true, false},
        {"1", 1, 1, 'e', 2, true, false},
        // Select all, copy, paste, cut and undo type nothing and pass.
        {"12", 1, 1, '\x01', 0, false, true},
        {"12", 1, 1, '\x03', 0, false, true},
        {"12", 1, 1, '\x16', 0, false, true},
        {"12", 0, 2, '\x18', 0, false, true},
        {"12", 1, 1, '\x1a', 0, false, true},
    };
    for (const CharCase& c : cases)
    {
        // The cast keeps the character code from going negative where plain char is signed.
        EXPECT_EQ(
            NumberCharAccepted(c.text, c.start, c.end, static_cast<unsigned char>(c.c), c.format, c.negative),
            c.accepted)
            << "text \"" << c.text << "\" [" << c.start << ", " << c.end << ") char '" << c.c << "' format "
            << c.format;
    }
}

TEST(NumberPasteFilter, APasteIsTakenWholeOrNotAtAll)
{
    // The pasted text is judged as if it were put in place of the selection. A .2 after 1.5 would
    // bring a second point, and 1.234 has one decimal too many for format 2, so both are refused
    // and not shortened. Blanks are dropped at the ends alone: a tab between digits refuses the
    // paste.
    const struct
    {
        const char* text;
        int start;
        int end;
        const char* pasted;
        int format;
        bool negative;
        bool accepted;
    } cases[] = {
        {"", 0, 0, "250", 0, false, true},
        {"", 0, 0, " 12.5\n", 2, false, true}, // blanks around a copied number are dropped
        {"", 0, 0, "1e308", 0, false, false},  // an exponent is refused, not stripped
        {"5", 1, 1, "1e308", 0, false, false},
        {"", 0, 0, "-5", 2, false, false},
        {"", 0, 0, "-5", 2, true, true},
        {"1.5", 3, 3, ".2", 2, false, false},
        {"", 0, 0, "1.234", 2, false, false},
        {"9.99", 0, 4, "1.25", 2, false, true},
        {"", 0, 0, "1 3/8", 5032, false, true},
        {"", 0, 0, "", 2, false, false},
        {"", 0, 0, "12\t3", 2, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberPasteAccepted(c.text, c.start, c.end, c.pasted, c.format, c.negative), c.accepted)
            << "text \"" << c.text << "\" pasted \"" << c.pasted << "\"";
}

// Adds nothing to ControlTest. It gives these tests a suite name of their own.
class EditNumberTest : public ControlTest
{
};

// A text of thousands of digits typed or committed at once stops at the box's length: each
// character past it would otherwise be taken, and the owner told of every change.
TEST_F(EditNumberTest, TypingStopsAtANumbersLength)
{
    // The arguments are the display format and whether negative numbers are allowed.
    CEditNumber edit(2, false);
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 30), &parent, 10));
    edit.SetFocus();
    uitest::SendText(&edit, std::string(5000, '9'));
    std::string text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, std::string(32, '9'));
    // Over a selection the length frees what it replaces; a deletion key is never refused.
    edit.SetSel(0, 2);
    uitest::SendText(&edit, "12");
    uitest::SendKey(&edit, VK_BACK);
    edit.GetWindowText(text);
    EXPECT_EQ(text, "1" + std::string(30, '9'));
}

TEST_F(EditNumberTest, SelectAllAndTheClipboardKeysWorkAndAPasteThatCouldNotBeTypedIsRefused)
{
    CEditNumber edit(0, false);
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 30), &parent, 10));
    edit.SetFocus();
    uitest::SendText(&edit, "5");
    // Reads the box anew at each call, so every check sees the text of that moment.
    const auto text = [&edit]
    {
        std::string t;
        edit.GetWindowText(t);
        return t;
    };
    uitest::SendKey(&edit, 'A', MK_CONTROL);
    int start = -1;
    int end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1) << "Ctrl+A selects the quantity";

    // The 5 is still selected from Ctrl+A. The refused paste must leave both the text and that
    // selection alone, since the next paste has to replace the 5; otherwise the result would be
    // 5250.
    ASSERT_TRUE(SetClipboardText("1e308"));
    uitest::SendKey(&edit, 'V', MK_CONTROL);
    EXPECT_EQ(text(), "5") << "an exponent is refused whole, never pasted as its digits";
    ASSERT_TRUE(SetClipboardText("250"));
    uitest::SendKey(&edit, 'V', MK_CONTROL);
    EXPECT_EQ(text(), "250");
    uitest::SendKey(&edit, 'A', MK_CONTROL);
    uitest::SendKey(&edit, 'C', MK_CONTROL);
    EXPECT_EQ(GetClipboardText(), "250");
}

TEST_F(EditNumberTest, TypingIsFilteredAndTheFirstClickSelectsEverything)
{
    CEditNumber edit(2, false);
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 30), &parent, 10));
    edit.SetFocus();
    // The minus is refused because negatives are off, the a because it is no digit, and the 5
    // because it would be a third decimal. What passes is 12.34.
    uitest::SendText(&edit, "-1a2.345");
    std::string text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "12.34");

    SetEditValue(&edit, 3.5);
    edit.GetWindowText(text);
    EXPECT_EQ(text, "3.50");
    // DBL_MIN, the smallest normal positive double, marks a value that is missing. It must not be
    // formatted, as it would show as 0.00.
    SetEditValue(&edit, DBL_MIN);
    edit.GetWindowText(text);
    EXPECT_EQ(text, "3.50") << "the missing value leaves the text alone";
    EXPECT_DOUBLE_EQ(GetEditValue(&edit), 3.5);

    // Focus elsewhere; the first press into the box selects everything and is
    // taken; the press lands on the editor inside the box, as a user's does.
    parent.SetFocus();
    // The caret is put at 1 with nothing selected, so the selection from 0 to 4 found below can
    // come from the click alone.
    edit.SetSel(1, 1);
    uitest::SendUserClick(&edit, MK_LBUTTON, CPoint(5, 5));
    int start = -1;
    int end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(CWnd::GetFocus(), &edit);

    // Later presses reach the editor, which places the caret.
    uitest::SendUserClick(&edit, MK_LBUTTON, CPoint(90, 5));
    edit.GetSel(start, end);
    EXPECT_EQ(start, end);
}

// Keys are sent to the edit field inside the combo, which is what holds the focus when a user
// types.
class CompletionTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The source copies the fixture's candidates whenever the combo asks, so a test may change
        // them, or remove the source, after set-up.
        combo.m_candidateSource = [this](std::set<std::string>& set) { set = candidates; };
        combo.m_escape = [this](CComboCompletion*, const std::string& last) { escaped.push_back(last); };
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS,
                                 CRect(10, 10, 160, 200), &parent, 20));
        combo.GetEditField().SetFocus();
    }
    std::vector<std::string> Items()
    {
        std::vector<std::string> items;
        for (int i = 0; i < combo.GetCount(); ++i)
        {
            std::string text;
            combo.GetLBText(i, text);
            items.push_back(text);
        }
        return items;
    }
    std::string Text()
    {
        std::string text;
        combo.GetWindowText(text);
        return text;
    }

    std::set<std::string> candidates{"AMZN", "AMD", "", "IBM", "AAPL"};
    std::vector<std::string> committed;
    std::vector<std::string> escaped;
    // Declared after the lists that its callbacks fill, so it is destroyed before them and can't
    // call into a list that is gone.
    CComboCompletion combo{[this](const std::string& text) { committed.push_back(text); }};
};

TEST_F(CompletionTest, APrefixListsItsCandidatesInOrderAndKeepsTheTypedText)
{
    uitest::SendText(&combo.GetEditField(), "AM");
    EXPECT_EQ(Items(), (std::vector<std::string>{"AMD", "AMZN"}));
    EXPECT_TRUE(combo.GetDroppedState());
    // No item is selected although the list is open. Selecting one would put its text in place of
    // the typed AM.
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(Text(), "AM");
    // The low word is the start and the high word the end. Both are 2, a caret behind the second
    // letter, so the next key adds to the text instead of replacing it.
    const DWORD selection = combo.GetEditSel();
    EXPECT_EQ(LOWORD(selection), 2);
    EXPECT_EQ(HIWORD(selection), 2);

    // Matching is case-sensitive: lower case finds nothing and closes the list.
    combo.SetWindowText("");
    uitest::SendText(&combo.GetEditField(), "a");
    EXPECT_TRUE(Items().empty());
    EXPECT_FALSE(combo.GetDroppedState());
}

TEST_F(CompletionTest, EnterCommitsIntoTheHistoryAndEscGivesBackTheLastCommittedText)
{
    // The history is not handed to the combo here, yet pressing Enter must reach it.
    SymbolHistory history;
    history.SetEnabled(true);
    // The text is turned to upper case and counts as the last committed one. The commit callback
    // isn't called for it, as the list checked below holds MSFT alone.
    combo.SetText("ibm", false);
    EXPECT_EQ(combo.GetLastCommitted(), "IBM");

    uitest::SendText(&combo.GetEditField(), "X");
    uitest::SendKey(&combo.GetEditField(), VK_ESCAPE);
    EXPECT_EQ(escaped, std::vector<std::string>{"IBM"}) << "not the typed text";

    // Setting the window text commits nothing by itself. Enter is what hands MSFT to the callback,
    // the history and the last committed text.
    combo.SetWindowText("MSFT");
    uitest::SendKey(&combo.GetEditField(), VK_RETURN);
    EXPECT_EQ(committed, std::vector<std::string>{"MSFT"});
    EXPECT_EQ(combo.GetLastCommitted(), "MSFT");
    EXPECT_EQ(history.GetCurrent(), "MSFT");
    EXPECT_FALSE(combo.GetDroppedState());
}

TEST_F(CompletionTest, WithoutACandidateSourceTheListStaysEmpty)
{
    // Calling an empty std::function throws, so the combo has to test for a source before it asks.
    // With the source in place, an A would have listed three symbols.
    combo.m_candidateSource = nullptr;
    uitest::SendText(&combo.GetEditField(), "A");
    EXPECT_TRUE(Items().empty());
    EXPECT_FALSE(combo.GetDroppedState());
}

// The first text is compared with the two that follow. Matching both gives kind 2, the first alone
// kind 0, the second alone kind 1, and matching neither returns false. The double match needs its
// own answer, as it would otherwise pass for one of the single ones.
TEST(StrikeHighlight, PicksTheStrikeKindOfTheMatchingTexts)
{
    SchemeGuard scheme(kSchemeLight);
    const CMXColorScheme& colors = GetColorScheme();
    COLORREF color = 0;
    EXPECT_TRUE(StrikeHighlightColor("50.00", "50.00", "50.00", &color));
    EXPECT_EQ(color, colors.strikeKinds[2]);
    EXPECT_TRUE(StrikeHighlightColor("50.00", "50.00", "55.00", &color));
    EXPECT_EQ(color, colors.strikeKinds[0]);
    EXPECT_TRUE(StrikeHighlightColor("55.00", "50.00", "55.00", &color));
    EXPECT_EQ(color, colors.strikeKinds[1]);
    EXPECT_FALSE(StrikeHighlightColor("60.00", "50.00", "55.00", &color));
    EXPECT_FALSE(StrikeHighlightColor("60.00", "", "", &color));
}
} // namespace ui_tests
