/*
 * Runs the risk graph settings dialog modally and acts as its user from a callback while it is
 * shown. The callback types, picks and clicks through control ids and copies out the texts it
 * needs; once the dialog has closed, the cases check the criteria and update delay left in its
 * members. The fixture fixes the interest rate and the historical volatilities beforehand, so the
 * expected texts are known exactly.
 */
#include "views/riskgraph/DlgRiskGraphProbability.h"
#include "core/util/InterestRate.h"
#include "tests/chart/ModalDialogTest.h"

#include <gtest/gtest.h>

namespace
{
class RiskGraphSettingsDialog : public chart_test::ModalDialogTest
{
protected:
    void SetUp() override
    {
        ModalDialogTest::SetUp();
        // The rate is shared beyond this fixture, so it is saved before being overwritten and
        // TearDown puts it back; otherwise later tests would run with 5.25.
        previousRate = GetInterestRatePercent();
        SetInterestRatePercent(5.25);
        // The five values differ, so a displayed volatility shows which source it came from. Those
        // with three decimals also reveal the rounding to two.
        header.hv5 = 11.0;
        header.hv20 = 22.222;
        header.hv45 = 33.456;
        header.hv60 = 44.0;
        header.hv90 = 55.0;
    }
    void TearDown() override
    {
        SetInterestRatePercent(previousRate);
        ModalDialogTest::TearDown();
    }

    static std::string Text(CWnd& dialog, int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }
    // Looks the list up in the dialog's window, so it is of use only while the dialog is shown,
    // inside the callback given to RunShown.
    static CComboBox* Sources(CWnd& dialog)
    {
        return static_cast<CComboBox*>(dialog.GetDlgItem(DlgRiskGraphProbability::kVolatilitySourceId));
    }
    static std::string SelectedSource(CWnd& dialog)
    {
        std::string text;
        CComboBox* sources = Sources(dialog);
        sources->GetLBText(sources->GetCurSel(), text);
        return text;
    }
    // The user picks a list entry: the selection, then the list's notice.
    static void ChooseSource(CWnd& dialog, int index)
    {
        // Selecting from code raises no CBN_SELCHANGE, so without the message below the dialog
        // would not learn of the choice.
        Sources(dialog)->SetCurSel(index);
        dialog.SendMessage(WM_COMMAND,
                           MAKEWPARAM(DlgRiskGraphProbability::kVolatilitySourceId, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(Sources(dialog)));
    }

    SymbolHeaderResponse header;
    double previousRate = 0.0;
};

TEST_F(RiskGraphSettingsDialog, OpensOnTheSettingsAndReturnsThem)
{
    RiskGraphProbabilityCriteria criteria;
    DlgRiskGraphProbability dialog(criteria, header, &parent);
    // Set before the dialog runs, because the delay field is filled from it; the "4" read below
    // comes from here.
    dialog.m_updateDelay = 4;
    std::string probability, volatility, rate, delay, source;
    bool markers = false;
    // The texts are copied before OK is clicked, since the controls no longer exist when RunShown
    // returns.
    const int result = RunShown(dialog,
                                [&]
                                {
                                    probability = Text(dialog, DlgRiskGraphProbability::kProbabilityId);
                                    volatility = Text(dialog, DlgRiskGraphProbability::kVolatilityId);
                                    rate = Text(dialog, DlgRiskGraphProbability::kRateId);
                                    delay = Text(dialog, DlgRiskGraphProbability::kUpdateDelayId);
                                    source = SelectedSource(dialog);
                                    markers =
                                        dialog.GetDlgItem(DlgRiskGraphProbability::kMarkersId) != nullptr;
                                    Click(dialog, IDOK);
                                });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(probability, "68.2689");
    EXPECT_EQ(source, "45 Day HV");
    EXPECT_EQ(volatility, "33.46");
    EXPECT_EQ(rate, "5.2500");
    EXPECT_EQ(delay, "4");
    EXPECT_TRUE(markers);
    EXPECT_NEAR(dialog.m_criteria.probability, 0.682689, 1e-12);
    // The result is taken from the rounded text, not from the header: 33.456 is shown as 33.46 and
    // comes back as 0.3346.
    EXPECT_NEAR(dialog.m_criteria.volatility, 0.3346, 1e-12);
    EXPECT_EQ(dialog.m_criteria.volatilitySource, kVolatilityHV45);
    // Percent on screen, a fraction in the criteria: 5.25 is shown as "5.2500" and returned as
    // 0.0525.
    EXPECT_DOUBLE_EQ(dialog.m_criteria.interestRate, 0.0525);
    EXPECT_EQ(dialog.m_criteria.color, 0xCC337Fu);
    EXPECT_EQ(dialog.m_criteria.markers.markerType, 5);
    EXPECT_EQ(dialog.m_criteria.markers.markerSize, 17);
    EXPECT_EQ(dialog.m_updateDelay, 4);
}

TEST_F(RiskGraphSettingsDialog, TypingAVolatilityPicksCustomAndAHistoricalOneReplacesIt)
{
    RiskGraphProbabilityCriteria criteria;
    DlgRiskGraphProbability dialog(criteria, header, &parent);
    std::string afterTyping, afterChoosing, shown;
    RunShown(dialog,
             [&]
             {
                 // Setting an edit control's text raises its change notice just as typing does,
                 // and that moves the source to "Custom".
                 dialog.SetDlgItemText(DlgRiskGraphProbability::kVolatilityId, "41.5");
                 afterTyping = SelectedSource(dialog);
                 // Entry 1 is the 20 day volatility, so 22.222 replaces the typed 41.5 and is
                 // shown as 22.22.
                 ChooseSource(dialog, 1);
                 afterChoosing = SelectedSource(dialog);
                 shown = Text(dialog, DlgRiskGraphProbability::kVolatilityId);
                 // Typed again so that OK closes on a custom value: 41.5 percent returns as 0.415,
                 // although a historical source was chosen in between.
                 dialog.SetDlgItemText(DlgRiskGraphProbability::kVolatilityId, "41.5");
                 Click(dialog, IDOK);
             });
    EXPECT_EQ(afterTyping, "Custom");
    EXPECT_EQ(afterChoosing, "20 Day HV");
    EXPECT_EQ(shown, "22.22");
    EXPECT_EQ(dialog.m_criteria.volatilitySource, kVolatilityCustom);
    EXPECT_DOUBLE_EQ(dialog.m_criteria.volatility, 0.415);
}

TEST_F(RiskGraphSettingsDialog, TypingARateUnchecksUseLiborAndCheckingItRestoresTheRate)
{
    RiskGraphProbabilityCriteria criteria;
    criteria.interestRate = 0.07; // an older rate: with "Use LIBOR" the current one is taken
    DlgRiskGraphProbability dialog(criteria, header, &parent);
    // Starts as checked, so the expectation below fails if the callback never runs.
    UINT afterTyping = BST_CHECKED;
    std::string restored;
    RunShown(dialog,
             [&]
             {
                 dialog.SetDlgItemText(DlgRiskGraphProbability::kRateId, "1.5");
                 afterTyping = dialog.IsDlgButtonChecked(DlgRiskGraphProbability::kUseLiborId);
                 // Typing has cleared the box, so this click checks it again and brings back the
                 // current rate in place of the typed 1.5.
                 Click(dialog, DlgRiskGraphProbability::kUseLiborId);
                 restored = Text(dialog, DlgRiskGraphProbability::kRateId);
                 Click(dialog, IDOK);
             });
    EXPECT_EQ(afterTyping, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(restored, "5.2500");
    EXPECT_TRUE(dialog.m_criteria.useLibor);
    // Neither the older 0.07 nor the typed 0.015 survives: with the box checked the current rate
    // wins.
    EXPECT_DOUBLE_EQ(dialog.m_criteria.interestRate, 0.0525);

    // The same typing without the second click: the box stays clear, and 1.5 percent is returned
    // as 0.015.
    DlgRiskGraphProbability typed(criteria, header, &parent);
    RunShown(typed,
             [&]
             {
                 typed.SetDlgItemText(DlgRiskGraphProbability::kRateId, "1.5");
                 Click(typed, IDOK);
             });
    EXPECT_FALSE(typed.m_criteria.useLibor);
    EXPECT_DOUBLE_EQ(typed.m_criteria.interestRate, 0.015);
}

TEST_F(RiskGraphSettingsDialog, UpdateDelayOutsideOneToSixtySecondsIsRefused)
{
    const RiskGraphProbabilityCriteria criteria;
    // The nearest values on either side of the accepted range of 1 to 60. Each gets a fresh
    // dialog, so one refusal cannot affect the next.
    for (const char* delay : {"0", "61"})
    {
        DlgRiskGraphProbability dialog(criteria, header, &parent);
        dialog.m_updateDelay = 3;
        int result = 0;
        // A refused OK leaves the dialog open, and the run then ends with IDCANCEL rather than
        // IDOK.
        EXPECT_TRUE(OkStaysOpen(dialog, {{DlgRiskGraphProbability::kUpdateDelayId, delay}}, result)) << delay;
        EXPECT_EQ(result, IDCANCEL);
    }
    DlgRiskGraphProbability dialog(criteria, header, &parent);
    int result = 0;
    // The upper bound itself is accepted, so the dialog closes with IDOK and 60 reaches
    // m_updateDelay.
    EXPECT_FALSE(OkStaysOpen(dialog, {{DlgRiskGraphProbability::kUpdateDelayId, "60"}}, result));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_updateDelay, 60);
}
} // namespace
