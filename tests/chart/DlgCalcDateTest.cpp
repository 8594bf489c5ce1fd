// The target-date calculator with a stand-in projection, and the one-line
// text prompt: what they show, what the buttons end with, and typed values
// that keep them open.
#include "chart/dialogs/DlgCalcDate.h"
#include "chart/dialogs/DlgText.h"
#include "core/data/DataSet.h"
#include "core/data/Interval.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"
#include "tests/chart/ModalDialogTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dlgcalcdatetest
{
namespace
{
// Both the projection's answer and the base from which the option expirations below are counted.
const std::int32_t kTargetDay = MakeLocalTime(2024, 2, 1, 0, 0, 0);
// The projection reaches prices up to this one, all on kTargetDay.
constexpr double kReachable = 150.0;

// Local midnight, built the same way as kTargetDay, so dates can be compared for exact equality.
std::int32_t Day(int month, int day)
{
    return MakeLocalTime(2024, month, day, 0, 0, 0);
}

// The dialog takes its interest rate and its date projection from global settings, so the fixture
// installs known ones and puts them back afterwards. A test queues its user actions with
// WhileShown and then calls DoModal, which runs them.
class CalcDateTest : public chart_test::ModalDialogTest
{
protected:
    void SetUp() override
    {
        ModalDialogTest::SetUp();
        // Read before the next line overwrites it, since TearDown restores this value.
        savedRate = GetInterestRatePercent();
        SetInterestRatePercent(5.25);
        // Records the inputs of every call and answers -1 for a price out of reach. The function
        // captures the fixture, so it must not stay installed once the test object is gone.
        SetTargetDateProjection(
            [this](const CDataSet& data, double target, double drift)
            {
                EXPECT_EQ(&data, &dataSet);
                targets.push_back(target);
                drifts.push_back(drift);
                return target <= kReachable ? kTargetDay : -1;
            });
        // A weekly 8 days after the target, a weekly and a monthly after 10 and more.
        options.AddOption(new COption("XYZ/W1", "XYZ", 100, Day(2, 9), 1), true);
        // Exactly ten days after February 1, so it shows that the ten-day minimum is inclusive.
        options.AddOption(new COption("XYZ/W2", "XYZ", 100, Day(2, 11), 1), true);
        options.AddOption(new COption("XYZ/M1", "XYZ", 100, Day(2, 16), 0), true);
        options.SortOptions();
        // The dialog takes expirations only from a list in this state, however many options it
        // holds.
        options.state = OPTIONLIST_LOADED;
    }
    void TearDown() override
    {
        // Removes the function that points into this fixture before the fixture is destroyed.
        SetTargetDateProjection(nullptr);
        SetInterestRatePercent(savedRate);
        ModalDialogTest::TearDown();
    }

    using ModalDialogTest::WhileShown;
    // Must be called before DoModal: the action is queued and runs from the dialog's own message
    // loop. It has to end with a click that closes the dialog, or DoModal does not return. The
    // dialog is captured by reference and must outlive the call.
    static void WhileShown(CWnd& dialog, std::function<void()> during)
    {
        PostToUiThread(
            [&dialog, during]
            {
                ASSERT_NE(dialog.GetSafeHwnd(), nullptr);
                during();
            });
    }
    static std::string Text(CWnd& dialog, int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }

    CDataSet dataSet{"XYZ", INTERVAL_DAILY, false, 0, 0};
    COptionList options{"XYZ"};
    // One entry per projection call, in order, so a test can also tell how often the dialog
    // recalculated.
    std::vector<double> targets;
    std::vector<double> drifts;
    double savedRate = 0;
};

TEST_F(CalcDateTest, ShowsTheDateAndTheFirstExpirationTenDaysLater)
{
    struct Case
    {
        const char* name;
        double price;
        bool excludeWeeklies;
        COptionList* list;
        const char* date;
        const char* expiration;
    };
    // Ten days after 02/01 is 02/11, so the weekly of 02/09 is passed over and that of 02/11 is
    // taken; with weeklies excluded the monthly of 02/16 comes first. A price of 500 is above
    // kReachable, gets -1 and leaves both fields empty. Without a list the date still shows.
    const Case cases[] = {
        {"monthlies only", 120, true, &options, "02/01/24", "02/16/24"},
        {"weeklies too", 120, false, &options, "02/01/24", "02/11/24"},
        {"out of reach", 500, false, &options, "", ""},
        {"no option list", 120, false, nullptr, "02/01/24", ""},
    };
    for (const Case& c : cases)
    {
        CDlgCalcDate dialog(&dataSet, c.list, c.price, &parent);
        // Set before DoModal because the dialog already calculates once while opening.
        dialog.m_excludeWeeklies = c.excludeWeeklies ? 1 : 0;
        std::string price, date, expiration;
        // The fields are read inside the action, while the dialog's controls exist, and compared
        // after it has closed.
        WhileShown(dialog,
                   [&]
                   {
                       price = Text(dialog, CDlgCalcDate::kPriceId);
                       date = Text(dialog, CDlgCalcDate::kDateId);
                       expiration = Text(dialog, CDlgCalcDate::kExpirationId);
                       Click(dialog, IDCANCEL);
                   });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.name;
        EXPECT_EQ(price, NumberToText(c.price, 2)) << c.name;
        EXPECT_EQ(date, c.date) << c.name;
        EXPECT_EQ(expiration, c.expiration) << c.name;
    }
    ASSERT_FALSE(drifts.empty());
    // The rate set as 5.25 percent reaches the projection as a fraction.
    EXPECT_DOUBLE_EQ(drifts.front(), 0.0525);
}

TEST_F(CalcDateTest, AnExpirationNeedsALoadedList)
{
    // The three options stay in the list; only the state changes. The date is still found, but the
    // expiration comes back as -1.
    options.state = OPTIONLIST_REQUESTED;
    CDlgCalcDate dialog(&dataSet, &options, 120, &parent);
    WhileShown(dialog, [&] { Click(dialog, IDOK); });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_targetDate, kTargetDay);
    EXPECT_EQ(dialog.m_targetExpiration, -1);
}

// The chart's option list may still be loading when the dialog opens: the feed's thread fills
// it and marks it loaded under the list's lock, and the dialog reads it under that lock too.
TEST_F(CalcDateTest, ReadsAListThatTheFeedThreadFilledWhileItOpened)
{
    COptionList loading{"XYZ"};
    loading.state = OPTIONLIST_REQUESTED;
    // A flag that orders nothing: only the list's lock may make the feed thread's writes
    // visible to the dialog.
    std::atomic<bool> filled{false};
    std::thread feedThread(
        [&]
        {
            {
                // Adding, sorting and marking as loaded happen under one lock, so a reader that
                // sees the loaded state also sees the complete, sorted list.
                std::lock_guard<COptionList> guard(loading);
                loading.AddOption(new COption("XYZ/M1", "XYZ", 100, Day(2, 16), 0), true);
                loading.SortOptions();
                loading.SetLoaded();
            }
            filled.store(true, std::memory_order_relaxed);
        });
    // The wait is bounded so that a stuck feed thread cannot keep this loop spinning forever.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!filled.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    CDlgCalcDate dialog(&dataSet, &loading, 120, &parent);
    WhileShown(dialog, [&] { Click(dialog, IDOK); });
    const int result = dialog.DoModal();
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable terminates the program.
    feedThread.join();
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_targetExpiration, Day(2, 16));
}

TEST_F(CalcDateTest, CalculateAndExcludeWeekliesRecompute)
{
    CDlgCalcDate dialog(&dataSet, &options, 120, &parent);
    std::string afterToggle, afterUnreachable, afterBack;
    // Starts as the opposite of the expected value, so the check cannot pass if the action never
    // ran.
    UINT checked = BST_CHECKED;
    WhileShown(dialog,
               [&]
               {
                   // The box starts out checked, so this click lets weeklies in and moves the
                   // expiration from 02/16 to 02/11 without a click on Calculate.
                   Click(dialog, CDlgCalcDate::kExcludeWeekliesId);
                   checked = dialog.IsDlgButtonChecked(CDlgCalcDate::kExcludeWeekliesId);
                   afterToggle = Text(dialog, CDlgCalcDate::kExpirationId);
                   dialog.SetDlgItemText(CDlgCalcDate::kPriceId, "900");
                   Click(dialog, CDlgCalcDate::kCalculateId);
                   afterUnreachable = Text(dialog, CDlgCalcDate::kDateId);
                   // Blanks around a number are accepted, and a reachable price fills the fields
                   // again after the empty result for 900.
                   dialog.SetDlgItemText(CDlgCalcDate::kPriceId, " 130.5 ");
                   Click(dialog, CDlgCalcDate::kCalculateId);
                   afterBack = Text(dialog, CDlgCalcDate::kExpirationId);
                   Click(dialog, IDOK);
               });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(checked, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(afterToggle, "02/11/24");
    EXPECT_EQ(afterUnreachable, "");
    EXPECT_EQ(afterBack, "02/11/24");
    EXPECT_EQ(dialog.m_excludeWeeklies, 0);
    EXPECT_EQ(dialog.m_targetPrice, 130.5);
    EXPECT_EQ(dialog.m_openRiskGraph, 0);
    // One call on opening, one for the check box and one for each Calculate. OK adds none, as the
    // price has not changed since the last calculation.
    EXPECT_EQ(targets, (std::vector<double>{120, 120, 900, 130.5}));
}

TEST_F(CalcDateTest, OpenRiskGraphEndsWithoutReadingThePrice)
{
    CDlgCalcDate dialog(&dataSet, &options, 120, &parent);
    WhileShown(dialog,
               [&]
               {
                   // This button ends with IDOK like the normal confirmation, told apart by
                   // m_openRiskGraph, but it ignores the typed text. The price stays at 120 and
                   // the expiration is the one found on opening.
                   dialog.SetDlgItemText(CDlgCalcDate::kPriceId, "not a price");
                   Click(dialog, CDlgCalcDate::kOpenRiskGraphId);
               });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_openRiskGraph, 1);
    EXPECT_EQ(dialog.m_targetPrice, 120);
    EXPECT_EQ(dialog.m_targetExpiration, Day(2, 16));
    EXPECT_TRUE(refusals.empty());
}

TEST_F(CalcDateTest, TextThatIsNotAPriceKeepsTheDialogOpen)
{
    // "12abc" is refused although it begins with a number: the whole text must be a price, and
    // blank text is none.
    for (const char* typed : {"abc", "12abc", "", "  "})
    {
        // The list belongs to the fixture and would otherwise carry over from the previous text.
        refusals.clear();
        CDlgCalcDate dialog(&dataSet, &options, 120, &parent);
        bool openAfterCalculate = false, openAfterDropPin = false;
        WhileShown(dialog,
                   [&]
                   {
                       dialog.SetDlgItemText(CDlgCalcDate::kPriceId, typed);
                       Click(dialog, CDlgCalcDate::kCalculateId);
                       openAfterCalculate = dialog.IsWindowVisible();
                       Click(dialog, IDOK);
                       openAfterDropPin = dialog.IsWindowVisible();
                       // Neither of the earlier clicks closes the dialog, so Cancel has to end
                       // DoModal.
                       Click(dialog, IDCANCEL);
                   });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << typed;
        EXPECT_TRUE(openAfterCalculate) << typed;
        EXPECT_TRUE(openAfterDropPin) << typed;
        // One refusal for each of the two clicks that read the price.
        EXPECT_EQ(refusals.size(), 2u) << typed;
        EXPECT_EQ(dialog.m_targetPrice, 120) << typed;
    }
}

TEST_F(CalcDateTest, TheTextPromptShowsItsTitleAndReturnsTheText)
{
    CDlgText dialog("Edit Notes", &parent);
    // The text is set before DoModal to fill the edit field, and the same member holds the result
    // after OK.
    dialog.m_text = "old note";
    std::string title, shown;
    WhileShown(dialog,
               [&]
               {
                   dialog.GetWindowText(title);
                   shown = Text(dialog, CDlgText::kTextId);
                   dialog.SetDlgItemText(CDlgText::kTextId, "buy on the dip");
                   Click(dialog, IDOK);
               });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(title, "Edit Notes");
    EXPECT_EQ(shown, "old note");
    EXPECT_EQ(dialog.m_text, "buy on the dip");
}
} // namespace
} // namespace dlgcalcdatetest
