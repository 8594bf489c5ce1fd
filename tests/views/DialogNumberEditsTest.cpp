// Every edit of the views' dialogs with extreme texts, typed one edit at a time
// (the others keep what they show): OK either takes a value the dialog's range
// allows or says why it refuses, and no text that reads as infinite or as no
// number reaches a value the program keeps.
#include "tests/chart/TypedNumberEdits.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/grouprotation/DlgHeatMapFilter.h"
#include "views/profiles/OscillatorProfileDialog.h"
#include "views/projection/DlgPropProjPoint.h"
#include "views/quotesheet/DlgPosition.h"
#include "views/riskgraph/DlgRiskGraphProbability.h"
#include "views/spreadselect/DlgSpreadSelectDelta.h"
#include "views/spreadselect/DlgSpreadSelectFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace dialognumberedits_test
{
using typed_numbers::As;
using typed_numbers::DialogCase;
using typed_numbers::Finite;

// Each value a dialog takes lies in the range its meaning gives.
bool Within(double value, double low, double high)
{
    return value >= low && value <= high;
}

const DialogCase kDialogs[] = {
    {"heat map filter", [](CWnd* parent) { return std::make_unique<CDlgHeatMapFilter>(parent); },
     [](CDialog& d)
     {
         const auto& f = As<CDlgHeatMapFilter>(d);
         EXPECT_TRUE(Within(f.minimumOptionsVolume, 0, 1e12));
         EXPECT_TRUE(Within(f.minimumPrice, 0, 1e7));
         EXPECT_TRUE(Within(f.maximumPrice, 0, 1e7));
     }},
    {"oscillator profile",
     [](CWnd* parent) { return std::make_unique<CDlgPropOscProfile>(OscProfileCrossoverSettings{}, parent); },
     [](CDialog& d)
     {
         const OscProfileCrossoverSettings& s = As<CDlgPropOscProfile>(d).GetSettings();
         EXPECT_GE(s.highlightBars, OscProfileCrossoverSettings::kMinHighlightBars);
         EXPECT_LE(s.highlightBars, OscProfileCrossoverSettings::kMaxHighlightBars);
     }},
    {"projection point",
     [](CWnd* parent)
     {
         auto dialog = std::make_unique<CDlgPropProjPoint>(parent);
         dialog->value = 101.5;
         dialog->dateDisabled = true;
         return dialog;
     },
     [](CDialog& d)
     {
         EXPECT_TRUE(Within(As<CDlgPropProjPoint>(d).value, -CDlgPropProjPoint::kValueLimit,
                            CDlgPropProjPoint::kValueLimit));
     }},
    {"position",
     [](CWnd* parent)
     {
         auto dialog = std::make_unique<CDlgPosition>(parent);
         dialog->m_symbol = "IBM";
         dialog->m_size = 2;
         dialog->m_entry = 1.5;
         return dialog;
     },
     [](CDialog& d)
     {
         const auto& p = As<CDlgPosition>(d);
         EXPECT_TRUE(Within(p.m_size, 0, CDlgPosition::kMaxSize));
         // A held position has a price above 0; a size of 0 clears the position and its price.
         EXPECT_TRUE(Within(p.m_entry, p.m_size > 0 ? CDlgPosition::kMinPrice : 0, CDlgPosition::kMaxPrice));
     }},
    {"risk graph probability",
     [](CWnd* parent)
     {
         return std::make_unique<DlgRiskGraphProbability>(RiskGraphProbabilityCriteria{},
                                                          SymbolHeaderResponse{}, parent);
     },
     [](CDialog& d)
     {
         const auto& p = As<DlgRiskGraphProbability>(d);
         EXPECT_GE(p.m_updateDelay, DlgRiskGraphProbability::kMinUpdateDelay);
         EXPECT_LE(p.m_updateDelay, DlgRiskGraphProbability::kMaxUpdateDelay);
         EXPECT_TRUE(Within(p.m_criteria.probability, 0, 0.999999));
         EXPECT_TRUE(Within(p.m_criteria.volatility, 0, 10));
         EXPECT_TRUE(Within(p.m_criteria.interestRate, -1, 1));
     }},
    {"spread select delta", [](CWnd* parent) { return std::make_unique<CDlgSpreadSelectDelta>(parent); },
     [](CDialog& d)
     {
         const auto& s = As<CDlgSpreadSelectDelta>(d);
         EXPECT_TRUE(Within(s.m_minimumPercent, 0, 100));
         EXPECT_TRUE(Within(s.m_maximumPercent, 0, 100));
     }},
    {"spread select filters",
     [](CWnd* parent) { return std::make_unique<CDlgSpreadSelectFilters>(0.3, parent); },
     [](CDialog& d)
     {
         const auto& s = As<CDlgSpreadSelectFilters>(d);
         EXPECT_TRUE(Finite({s.m_selectedDelta, s.m_minimumPercent, s.m_maximumPercent}));
         for (const SpreadLegFilter& filter : s.m_filters)
         {
             for (double legDelta :
                  {filter.longDeltaMin, filter.longDeltaMax, filter.shortDeltaMin, filter.shortDeltaMax})
                 EXPECT_TRUE(Within(legDelta, -1, 1));
             EXPECT_TRUE(Within(filter.netDeltaMin, -2, 2));
             EXPECT_TRUE(Within(filter.netDeltaMax, -2, 2));
             for (int days :
                  {filter.longDaysMin, filter.longDaysMax, filter.shortDaysMin, filter.shortDaysMax})
                 EXPECT_TRUE(Within(days, 0, 3650));
         }
     }},
};

class DialogNumberEdits : public typed_numbers::TypedNumberTest
{
};

// Each field meets three of the texts in turn, so that every text meets every kind of field.
TEST_F(DialogNumberEdits, ExtremeTextsAreTakenWithinRangeOrRefused)
{
    for (const DialogCase& c : kDialogs)
        TypeExtremeTexts(c, 3);
}
} // namespace dialognumberedits_test
