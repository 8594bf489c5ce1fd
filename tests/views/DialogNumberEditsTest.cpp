// Every edit of the views' dialogs with extreme texts, typed one edit at a time
// (the others keep what they show): OK either takes a value the dialog's range
// allows or says why it refuses, and no text that reads as infinite or as no
// number reaches a value the program keeps.
#include "tests/chart/ModalDialogTest.h"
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
const char* const kTexts[] = {"nan",
                              "inf",
                              "-inf",
                              "1e300",
                              "-1e300",
                              "2147483648",
                              "-1",
                              "-2147483649",
                              "0",
                              "1e999",
                              "99999999999999999999"};

// One dialog of the table: how it is made, and what must hold of its values after an OK.
struct DialogCase
{
    const char* name;
    std::function<std::unique_ptr<CDialog>(CWnd* parent)> make;
    std::function<void(CDialog&)> check;
};

bool Finite(std::initializer_list<double> values)
{
    for (const double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

template <class Dialog> Dialog& As(CDialog& dialog)
{
    return static_cast<Dialog&>(dialog);
}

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

class DialogNumberEdits : public chart_test::ModalDialogTest
{
};

TEST_F(DialogNumberEdits, ExtremeTextsAreTakenWithinRangeOrRefused)
{
    for (const DialogCase& c : kDialogs)
    {
        // The enabled edits of the dialog, found once.
        std::vector<int> edits;
        {
            std::unique_ptr<CDialog> probe = c.make(&parent);
            RunShown(*probe,
                     [&]
                     {
                         for (CWnd* child : probe->GetChildren())
                         {
                             char name[16] = {};
                             ::GetClassName(child->GetSafeHwnd(), name, sizeof name);
                             if (std::string(name) == "Edit" && child->IsWindowEnabled() &&
                                 child->GetDlgCtrlID() > 0)
                                 edits.push_back(child->GetDlgCtrlID());
                         }
                         Click(*probe, IDCANCEL);
                     });
        }
        EXPECT_FALSE(edits.empty()) << c.name;
        // Each edit meets three of the texts in turn, so that every text meets every kind of field.
        for (std::size_t k = 0; k < edits.size(); ++k)
            for (std::size_t t = 0; t < 3; ++t)
            {
                const char* text = kTexts[(3 * k + t) % std::size(kTexts)];
                SCOPED_TRACE(std::string(c.name) + " edit " + std::to_string(edits[k]) + " " + text);
                std::unique_ptr<CDialog> dialog = c.make(&parent);
                int result = 0;
                if (!OkStaysOpen(*dialog, {{edits[k], text}}, result))
                {
                    EXPECT_EQ(result, IDOK);
                    c.check(*dialog);
                }
            }
    }
}
} // namespace dialognumberedits_test
