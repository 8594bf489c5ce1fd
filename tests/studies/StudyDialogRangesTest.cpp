// Every typed number of the study dialogs has the range its meaning gives: a
// value outside it, or a text that is no plain number, keeps the dialog open
// with the data-exchange message that names the field.
#include "studies/classic/DlgPropBB.h"
#include "studies/classic/DlgPropCCI.h"
#include "studies/classic/DlgPropChop.h"
#include "studies/classic/DlgPropMAEnvelope.h"
#include "studies/classic/DlgPropOscTrend.h"
#include "studies/classic/DlgPropParabolic.h"
#include "studies/classic/DlgPropROC.h"
#include "studies/classic/DlgPropRSI.h"
#include "studies/classic/DlgPropVolaSD.h"
#include "studies/optionsvolume/DlgPropIntraOptionsVolumeMap.h"
#include "studies/trend/DlgPropCRZ.h"
#include "studies/trend/DlgPropQPR.h"
#include "tests/chart/ModalDialogTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
// Adds nothing of its own; it only gives these tests their suite name. The parent window, the
// recorded refusals and OkStaysOpen come from the base.
class StudyDialogRangesTest : public chart_test::ModalDialogTest
{
};

// Returns a function that builds the dialog instead of a dialog. The table can then hold many
// dialog types in one element type, and each dialog is created only when its case runs, on the
// parent given then.
template <class Dialog> std::function<std::unique_ptr<CDialog>(CWnd*)> Make()
{
    return [](CWnd* parent) { return std::make_unique<Dialog>(parent); };
}

// One refused entry: the control with id `field` gets the text `typed`, and `message` is the full
// expected wording, including the field's name.
struct RangeCase
{
    const char* dialog;
    std::function<std::unique_ptr<CDialog>(CWnd*)> make;
    int field;
    const char* typed;
    const char* message;
};

TEST_F(StudyDialogRangesTest, OutOfRangeNumbersAreRefusedByName)
{
    const std::string deviations = "Please enter a number between 0.1 and 10.";
    const std::string band = "Please enter a number between 0 and 100.";
    // Two kinds of refusal are mixed here. Text that is no plain number, such as "1e308" or an
    // empty field, gets a message without a range, while a readable number beyond a limit, such as
    // 1000 for Std Dev, gets the message with both limits.
    const RangeCase cases[] = {
        {"Bollinger", Make<CDlgPropBB>(), CDlgPropBB::kStdDevId, "1e308", "Std Dev: Please enter a number."},
        {"Bollinger", Make<CDlgPropBB>(), CDlgPropBB::kStdDevId, "-2",
         "Std Dev: Please enter a number between 0.1 and 10."},
        {"Bollinger", Make<CDlgPropBB>(), CDlgPropBB::kStdDevId, "1000",
         "Std Dev: Please enter a number between 0.1 and 10."},
        {"RSI", Make<CDlgPropRSI>(), CDlgPropRSI::kUpperId, "1e308", "Upper: Please enter a number."},
        {"RSI", Make<CDlgPropRSI>(), CDlgPropRSI::kUpperId, "101",
         "Upper: Please enter a number between 0 and 100."},
        {"RSI", Make<CDlgPropRSI>(), CDlgPropRSI::kLowerId, "-5",
         "Lower: Please enter a number between 0 and 100."},
        {"Choppiness", Make<CDlgPropChop>(), CDlgPropChop::kLowerId, "-5",
         "Lower: Please enter a number between 0 and 100."},
        {"CCI", Make<CDlgPropCCI>(), CDlgPropCCI::kUpperId, "5000",
         "Upper: Please enter an integer between -1000 and 1000."},
        {"ROC", Make<CDlgPropROC>(), CDlgPropROC::kUpperId, "1e308", "Upper: Please enter a number."},
        {"VolaSD", Make<CDlgPropVolaSD>(), CDlgPropVolaSD::kStdDevsId, "0",
         "Standard Deviations: Please enter a number between 0.1 and 10."},
        {"Parabolic", Make<CDlgPropParabolic>(), CDlgPropParabolic::kStartId, "5",
         "Start: Please enter a number between 0.0001 and 1."},
        {"MA envelope", Make<CDlgPropMAEnvelope>(), 1822, "-150",
         "Shift: Please enter a number between -100 and 1000."},
        {"Osc trend", Make<CDlgPropOscTrend>(), CDlgPropOscTrend::kTriggerId, "99999",
         "Trigger: Please enter a number between 0 and 1000."},
        {"Osc trend", Make<CDlgPropOscTrend>(), CDlgPropOscTrend::kTriggerId, "",
         "Trigger: Please enter a number."},
        {"QPR", Make<CDlgPropQPR>(), CDlgPropQPR::kLongStdDevId, "-1",
         "Long Std Dev: Please enter a number between 0 and 10."},
        {"CRZ", Make<CDlgPropCRZ>(), CDlgPropCRZ::kThresholdId, "1e308", "Threshold: Please enter a number."},
        {"Intraday map", Make<CDlgPropIntraOptionsVolumeMap>(),
         CDlgPropIntraOptionsVolumeMap::kHeightFactorId, "500",
         "Height Factor: Please enter a number between 5 and 100."},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.dialog) + " \"" + c.typed + "\"");
        // A fresh dialog per case keeps text typed for one case out of the next.
        std::unique_ptr<CDialog> dialog = c.make(&parent);
        int result = 0;
        // Without this, a case that raised no message would be compared with the message of the
        // case before it.
        refusals.clear();
        EXPECT_TRUE(OkStaysOpen(*dialog, {{c.field, c.typed}}, result));
        // A refused dialog has to end as cancelled, so its values are not taken as confirmed.
        EXPECT_EQ(result, IDCANCEL);
        // Calling back() on an empty list is undefined, so the test stops here if nothing was
        // refused.
        ASSERT_FALSE(refusals.empty());
        EXPECT_EQ(refusals.back(), c.message);
    }
}

// The counterpart of the table above: valid entries close the dialog with OK and arrive in its
// members.
TEST_F(StudyDialogRangesTest, ValuesInsideTheRangesAreTaken)
{
    CDlgPropBB bands(&parent);
    int result = 0;
    EXPECT_FALSE(OkStaysOpen(bands, {{CDlgPropBB::kStdDevId, "2.5"}}, result));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(bands.stdDev, 2.5);
    CDlgPropRSI rsi(&parent);
    // The 0 sits exactly on the lower limit of the 0 to 100 range, so this also shows that the
    // limit itself is accepted.
    EXPECT_FALSE(OkStaysOpen(rsi, {{CDlgPropRSI::kUpperId, "75"}, {CDlgPropRSI::kLowerId, "0"}}, result));
    EXPECT_EQ(rsi.upperLevel, 75);
    EXPECT_EQ(rsi.lowerLevel, 0);
    // The list is not cleared between the two dialogs, so this covers both.
    EXPECT_TRUE(refusals.empty());
}
} // namespace
