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

const DialogCase kDialogs[] = {
    {"heat map filter", [](CWnd* parent) { return std::make_unique<CDlgHeatMapFilter>(parent); },
     [](CDialog& d)
     {
         const auto& f = As<CDlgHeatMapFilter>(d);
         EXPECT_TRUE(Finite({f.minimumOptionsVolume, f.minimumPrice, f.maximumPrice}));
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
     [](CDialog& d) { EXPECT_TRUE(Finite({As<CDlgPropProjPoint>(d).value})); }},
    {"position",
     [](CWnd* parent)
     {
         auto dialog = std::make_unique<CDlgPosition>(parent);
         dialog->m_symbol = "IBM";
         dialog->m_size = 2;
         dialog->m_entry = 1.5;
         return dialog;
     },
     [](CDialog& d) {
         EXPECT_TRUE(Finite({As<CDlgPosition>(d).m_size, As<CDlgPosition>(d).m_entry}));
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
         EXPECT_TRUE(Finite({p.m_criteria.probability, p.m_criteria.volatility, p.m_criteria.interestRate}));
     }},
    {"spread select delta", [](CWnd* parent) { return std::make_unique<CDlgSpreadSelectDelta>(parent); },
     [](CDialog& d)
     {
         const auto& s = As<CDlgSpreadSelectDelta>(d);
         EXPECT_TRUE(Finite({s.m_minimumPercent, s.m_maximumPercent}));
     }},
    {"spread select filters",
     [](CWnd* parent) { return std::make_unique<CDlgSpreadSelectFilters>(0.3, parent); },
     [](CDialog& d)
     {
         const auto& s = As<CDlgSpreadSelectFilters>(d);
         EXPECT_TRUE(Finite({s.m_selectedDelta, s.m_minimumPercent, s.m_maximumPercent}));
         for (const SpreadLegFilter& filter : s.m_filters)
             EXPECT_TRUE(Finite({filter.longDeltaMin, filter.longDeltaMax, filter.shortDeltaMin,
                                 filter.shortDeltaMax, filter.netDeltaMin, filter.netDeltaMax}));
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
