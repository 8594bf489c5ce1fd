// The plot-lines panel: its number rules, typing into its rows against a hub
// that echoes every change back as the view does, the volatility sources and
// the per-leg edits.
#include "views/riskgraph/RiskGraphPlotLinesPanel.h"

#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "tests/support/ui/UiTestSupport.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace plotlinespanel_test
{
using Type = RiskGraphPlotLineData::VolatilityType;

TEST(PlotLineRules, TypedValuesAreClampedAndEmptyTextsHaveTheirDefaults)
{
    struct Case
    {
        const char* text;
        bool offset;
        double expected;
    } cases[] = {
        {"25", false, 0.25}, {"2000", false, 15.0},  {"0", false, 0.01}, {"", false, 0.01},
        {"-3", true, -0.03}, {"-2000", true, -15.0}, {"", true, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(plotline_rules::VolatilityFromText(c.text, c.offset), c.expected)
            << '"' << c.text << "\" offset " << c.offset;

    // Rates are kept between 0 and 0.2, so 25 percent is stored as 0.2. The second argument
    // matters for an empty text.
    EXPECT_DOUBLE_EQ(plotline_rules::RateFromText("25", 0.04), 0.2);
    EXPECT_DOUBLE_EQ(plotline_rules::RateFromText("-1", 0.04), 0.0);
    EXPECT_DOUBLE_EQ(plotline_rules::RateFromText("", 0.04), 0.04) << "empty: the current rate";
    EXPECT_EQ(plotline_rules::PercentText(15.0), "1500.00");
    EXPECT_EQ(plotline_rules::PercentText(std::nan("")), "N/A");
}

// The text counts days up to the expiry, and an expiry of 0 gives N/A. The second half checks
// which volatility types remain when spreads are compared.
TEST(PlotLineRules, DaysTextsAndTheTypesOfferedByMode)
{
    const std::int32_t today = 1700000000;
    const std::int32_t expiry = today + 10 * 86400;
    // With -1 as the second argument the count starts from today: 864000 seconds divided by 86400
    // gives 10.
    EXPECT_EQ(plotline_rules::DaysText(expiry, -1, today, false), "10");
    EXPECT_EQ(plotline_rules::DaysText(expiry, expiry + 86400, today, false), "(0)") << "a date past expiry";
    EXPECT_EQ(plotline_rules::DaysText(expiry, -1, today, true), "0");
    EXPECT_EQ(plotline_rules::DaysText(0, -1, today, false), "N/A") << "no option legs";
    EXPECT_EQ(plotline_rules::ExpirationLabel(2, 0), "Exp 2: N/A");

    const std::vector<Type> single = plotline_rules::OfferedTypes(false);
    // The four types named below are dropped from the thirteen, which leaves nine.
    const std::vector<Type> compare = plotline_rules::OfferedTypes(true);
    EXPECT_EQ(single.size(), 13u);
    EXPECT_EQ(compare.size(), 9u);
    for (Type gone : {Type::NetSpread, Type::OffsetAllLegs, Type::IndividualLegs, Type::CustomLegs})
        EXPECT_EQ(std::count(compare.begin(), compare.end(), gone), 0) << gone;
}

// A hub that takes the panel's lines and echoes them back, as the view does.
class EchoingHub : public RiskGraphDialogSignals
{
public:
    // The returned function counts the call, keeps a copy of the lines and emits the echo before
    // it returns, so the panel receives plotLinesSignal while it is still handling its own change.
    // It captures this, so the hub has to outlive the panel.
    std::function<void(RiskGraphPlotLinesData&, bool)> GetSetPlotLines() override
    {
        return [this](RiskGraphPlotLinesData& lines, bool styleOnly)
        {
            ++sets;
            lastStyleOnly = styleOnly;
            stored = lines.lines;
            // The echo is a separate record built from the stored copy, so the panel does not get
            // its own argument handed back.
            RiskGraphPlotLinesData echo{stored, {}};
            plotLinesSignal(echo);
        };
    }
    std::function<double()> GetSpreadImpliedVolatility() override
    {
        return [this] { return netPercent; };
    }
    // The output is replaced in full even when legsKnown is false; the result alone says whether
    // the figures count.
    std::function<bool(std::vector<double>&)> GetLegVolatilities() override
    {
        return [this](std::vector<double>& out)
        {
            out = legs;
            return legsKnown;
        };
    }
    std::function<double(unsigned)> GetLegVolatility() override
    {
        return [](unsigned) { return std::nan(""); };
    }

    int sets = 0;
    bool lastStyleOnly = false;
    std::vector<RiskGraphPlotLineData> stored;
    double netPercent = 0.0;
    std::vector<double> legs{0.3, 0.25};
    bool legsKnown = true;
};

// Builds an active spread of calls that share one expiration, with strikes and symbols counting up
// from 100 so that no two legs are the same.
OptionSpreadData SpreadOfLegs(int legCount)
{
    OptionSpreadData data;
    data.active = true;
    data.color = RGB(102, 153, 255);
    for (int i = 0; i < legCount; ++i)
    {
        OptionSpread::Leg leg;
        leg.symbol = "IBMC" + std::to_string(100 + i);
        leg.isCall = true;
        leg.strike = 100.0 + i;
        leg.expiration = 1900000000;
        leg.quantity = 1;
        data.spread.legs.push_back(leg);
    }
    return data;
}

// Gives one standard line per row of the panel. Tests change a field or two and send the set
// through plotLinesSignal.
RiskGraphPlotLinesData StandardLines()
{
    RiskGraphPlotLinesData lines;
    for (int i = 0; i < kPlotLineCount; ++i)
        lines.lines.push_back(MakeStandardPlotLine(i));
    return lines;
}

std::string TextOf(CWnd& wnd)
{
    std::string text;
    wnd.GetWindowText(text);
    return text;
}

// Puts a panel in a visible host window and connects it to the echoing hub. Tests act through
// window messages and signals, then compare the rows with what the hub stored.
class PlotLinesPanelTest : public testing::Test
{
protected:
    // The order matters: the application and the fonts exist before any window, the host before
    // its child, and the panel before the first lines are sent to it.
    void SetUp() override
    {
        EnsureGuiApplication();
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "lines", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1400, 300), nullptr, 0));
        panel = std::make_unique<RiskGraphPlotLinesPanel>(hub);
        ASSERT_TRUE(panel->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1400, 200), &host, 3));
        RiskGraphPlotLinesData lines = StandardLines();
        // Row 1 starts with a negative rate and a default of 0.031, so a later rate in it can only
        // come from the test's typing.
        lines.lines[1].interestRate = -1.0;
        lines.lines[1].defaultInterestRate = 0.031;
        hub.plotLinesSignal(lines);
        // Clearing the count after the first lines means a test counts only its own changes.
        hub.sets = 0;
    }
    void TearDown() override
    {
        // Destroying the host would also destroy its child windows, so the panel goes first, while
        // its window still exists.
        panel.reset();
        host.DestroyWindow();
        uitest::Pump(10);
    }

    // Typing into an edit of a row, then leaving it.
    static void TypeInto(RiskGraphPlotLine& row, CWnd& edit, const std::string& text)
    {
        // Setting the text does not move the focus, so the notification that the edit was left is
        // sent by hand. SendMessage returns after the row has handled it, and the caller can check
        // the result at once.
        edit.SetWindowText(text.c_str());
        row.SendMessage(WM_COMMAND, MAKEWPARAM(edit.GetDlgCtrlID(), EN_KILLFOCUS),
                        reinterpret_cast<LPARAM>(edit.GetSafeHwnd()));
    }
    // Looks the type up by item data and not by position, because the list changes with the mode.
    // SetCurSel sends no CBN_SELCHANGE, so the message follows by hand. A type that is not in the
    // list leaves the selection as it was.
    void ChooseType(RiskGraphPlotLine& row, Type type)
    {
        CMXComboBox& combo = row.GetTypeCombo();
        for (int i = 0; i < combo.GetCount(); ++i)
            if (static_cast<Type>(combo.GetItemData(i)) == type)
                combo.SetCurSel(i);
        row.SendMessage(WM_COMMAND, MAKEWPARAM(RiskGraphPlotLine::kTypeId, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
    }

    // Members are destroyed in reverse order, so the panel goes before the hub it refers to and
    // the host it lies in.
    CWnd host;
    EchoingHub hub;
    std::unique_ptr<RiskGraphPlotLinesPanel> panel;
};

TEST_F(PlotLinesPanelTest, TypedValuesReachTheViewOnceAndLeavingAnEditShowsWhatIsStored)
{
    RiskGraphPlotLine& row = panel->GetRow(1);
    CEditNumber* value = row.GetValueEdit(0);
    ASSERT_NE(value, nullptr);

    // 2000 percent is 20.0, which is cut to 15.0 and written back into the edit as 1500.00.
    TypeInto(row, *value, "2000");
    EXPECT_EQ(hub.sets, 1) << "the echo of the change does not come back as another change";
    // The panel reports all four lines and not just the changed one, so the hub can replace its
    // whole set.
    ASSERT_EQ(hub.stored.size(), 4u);
    EXPECT_DOUBLE_EQ(hub.stored[1].volatilities[0], 15.0);
    EXPECT_EQ(hub.stored[1].volatilityType, Type::Custom) << "a typed value makes the line custom";
    EXPECT_EQ(TextOf(*value), "1500.00");

    TypeInto(row, *value, "");
    EXPECT_DOUBLE_EQ(hub.stored[1].volatilities[0], 0.01);
    EXPECT_EQ(TextOf(*value), "1.00") << "an emptied edit shows the floor it stored";

    // The rate: clamped and rewritten at once; an emptied edit stores the current rate and shows it.
    TypeInto(row, row.GetRateEdit(), "25");
    EXPECT_DOUBLE_EQ(hub.stored[1].interestRate, 0.2);
    EXPECT_EQ(TextOf(row.GetRateEdit()), "20.00");
    // The interest rate is shared by the whole process. It is set to 4.25 for one edit and put
    // back at once; the line keeps the 0.0425 it read in between.
    const double before = GetInterestRatePercent();
    SetInterestRatePercent(4.25);
    TypeInto(row, row.GetRateEdit(), "");
    SetInterestRatePercent(before);
    const double current = 0.0425;
    EXPECT_DOUBLE_EQ(hub.stored[1].interestRate, current);
    EXPECT_EQ(TextOf(row.GetRateEdit()), NumberToText(current * 100.0, 2))
        << "a cleared rate edit shows the rate the line keeps, not 0.00";

    // The other rows took the echoed records without reporting anything themselves.
    EXPECT_EQ(panel->GetRow(2).GetData(), hub.stored[2]);
}

// The flag tells the view that a change touches the line's look alone. Choosing a style for a line
// that is off also turns it on, so that change is reported as more than style.
TEST_F(PlotLinesPanelTest, StyleOnlyChangesOnlyForAnEnabledLine)
{
    struct Case
    {
        int row;
        bool styleOnly;
    } cases[] = {{1, true}, {3, false}}; // the standard line 2 is on, line 4 off
    for (const Case& c : cases)
    {
        RiskGraphPlotLine& row = panel->GetRow(c.row);
        row.GetStyleCombo().SelectStyle(5);
        row.SendMessage(WM_COMMAND, MAKEWPARAM(RiskGraphPlotLine::kStyleId, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(row.GetStyleCombo().GetSafeHwnd()));
        EXPECT_EQ(hub.lastStyleOnly, c.styleOnly) << "row " << c.row;
        EXPECT_EQ(hub.stored[static_cast<std::size_t>(c.row)].style, 5);
        EXPECT_TRUE(hub.stored[static_cast<std::size_t>(c.row)].enabled)
            << "a style change turns the line on";
    }
}

// A source without a figure gives the floor, a switch to Custom takes over a usable figure, and
// rows for which the view sends no line go back to idle.
TEST_F(PlotLinesPanelTest, VolatilitySourcesKeepTheirFloorAndCustomTakesAFiniteValue)
{
    RiskGraphPlotLine& row = panel->GetRow(2);
    ChooseType(row, Type::HV45);
    EXPECT_EQ(TextOf(*row.GetValueEdit(0)), "1.00") << "no header yet: the 0.01 floor";
    EXPECT_DOUBLE_EQ(hub.stored[2].volatilities[0], 0.01);

    RiskGraphPlotLinesData lines = StandardLines();
    lines.lines[2].volatilityType = Type::HV60;
    // Custom needs one finite number, so the NaN in front has to be passed over and 0.3 kept as
    // the only value.
    lines.lines[2].volatilities = {std::nan(""), 0.3};
    hub.plotLinesSignal(lines);
    ChooseType(row, Type::Custom);
    ASSERT_EQ(hub.stored[2].volatilities.size(), 1u);
    EXPECT_DOUBLE_EQ(hub.stored[2].volatilities[0], 0.3);

    // Two lines from the view leave the last two rows as idle net-spread lines.
    RiskGraphPlotLinesData two{{MakeStandardPlotLine(0), MakeStandardPlotLine(1)}, {}};
    // Rows 2 and 3 held lines before, so this checks that a shorter set clears them and does not
    // leave the old records.
    hub.plotLinesSignal(two);
    for (int i : {2, 3})
    {
        EXPECT_FALSE(panel->GetRow(i).GetData().enabled);
        EXPECT_EQ(panel->GetRow(i).GetData().volatilityType, Type::NetSpread);
    }
}

// Ten legs have more volatilities than the row has edits. The surplus values must stay in the
// record although no edit shows them.
TEST_F(PlotLinesPanelTest, PerLegEditsStopAtEightLegsWithoutReusingAnId)
{
    hub.legs.assign(10, 0.2);
    RiskGraphPlotLinesData lines = StandardLines();
    lines.lines[1].volatilityType = Type::IndividualLegs;
    lines.lines[1].volatilities.assign(10, 0.2);
    hub.plotLinesSignal(lines);
    hub.spreadsSignal(std::vector<OptionSpreadData>{SpreadOfLegs(10)}, RiskGraphCommon::SingleSpread);

    RiskGraphPlotLine& row = panel->GetRow(1);
    EXPECT_EQ(row.GetValueEditCount(), plotline_rules::kMostLegEdits);
    std::set<int> ids;
    int children = 0;
    // This walks the row's direct children. The set drops repeated ids, so it ends up smaller than
    // the count as soon as two controls share one.
    for (CWnd* child = row.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
    {
        ++children;
        ids.insert(child->GetDlgCtrlID());
    }
    EXPECT_EQ(static_cast<int>(ids.size()), children) << "every control of the row has its own id";

    // Typing into a leg's edit turns the row to custom legs and keeps the other legs.
    TypeInto(row, *row.GetValueEdit(7), "40");
    // Index 7 is the last leg with an edit and index 9 has none. Its 0.2 must survive the edit, or
    // typing into one leg would lose the others.
    EXPECT_EQ(hub.stored[1].volatilityType, Type::CustomLegs);
    ASSERT_EQ(hub.stored[1].volatilities.size(), 10u);
    EXPECT_DOUBLE_EQ(hub.stored[1].volatilities[7], 0.4);
    EXPECT_DOUBLE_EQ(hub.stored[1].volatilities[9], 0.2);
}

// Types that depend on one spread's legs have no meaning across several, so a row holding one
// becomes Custom and keeps its number, here 0.27.
TEST_F(PlotLinesPanelTest, CompareModeTurnsSpreadTypesCustomAndDropsThemFromTheList)
{
    RiskGraphPlotLinesData lines = StandardLines();
    lines.lines[1].volatilities = {0.27};
    hub.plotLinesSignal(lines);
    const std::vector<OptionSpreadData> spreads{SpreadOfLegs(1), SpreadOfLegs(2)};
    hub.spreadsSignal(spreads, RiskGraphCommon::CompareSpreads);
    RiskGraphPlotLine& row = panel->GetRow(1);
    EXPECT_EQ(row.GetData().volatilityType, Type::Custom);
    EXPECT_DOUBLE_EQ(row.GetData().volatilities[0], 0.27);
    EXPECT_EQ(row.GetTypeCombo().GetCount(), 9);

    // Going back restores the list from 9 to 13 entries, but the row stays Custom, since its
    // earlier type is not brought back.
    hub.spreadsSignal(spreads, RiskGraphCommon::SingleSpread);
    EXPECT_EQ(row.GetTypeCombo().GetCount(), 13) << "the entries come back";
    EXPECT_EQ(row.GetData().volatilityType, Type::Custom) << "the type does not";
}
} // namespace plotlinespanel_test
