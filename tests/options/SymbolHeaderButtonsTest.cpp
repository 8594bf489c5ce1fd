// The symbol header with volatility buttons: the line each button reports
// with its value, the implied-volatility menu, the line check marks, and the
// symbol entry it shares with the plain header.
#include "options/headers/DlgSymbolHeaderButtons.h"

#include "platform/window/Application.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace symbol_header_buttons_tests
{
namespace
{
using Header = DlgSymbolHeaderButtons;

class CHostWnd : public CWnd
{
};

// One onLineChosen report. The defaulted equality compares the double exactly, which holds here
// because the expected values, such as 18.5 and 33.25, have exact binary forms.
struct Chosen
{
    int line;
    double value;
    bool operator==(const Chosen&) const = default;
};

// The fixture plays the owner of the header: Make hooks the three callbacks to the vectors below,
// and the tests then press buttons or push data and read what arrived. The vectors grow for the
// whole test, so a check on chosen.back() looks at the latest report only.
class SymbolHeaderButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(50, 50, 1050, 150), nullptr, 0));
    }
    // The header goes first, while the host window and the vectors its callbacks write to still
    // exist. The pump then lets messages left in the queue run before the next test.
    void TearDown() override
    {
        header.reset();
        uitest::Pump(0);
    }
    // Builds a header from the given template. It may be called repeatedly in one test: the
    // assignment destroys the previous header, but chosen, entered and loadCalls keep their
    // contents. The callbacks are set before Create, so a report made during creation would be
    // recorded too.
    void Make(UINT templateId)
    {
        header = std::make_unique<Header>(&host);
        header->onLineChosen = [this](int line, double value, const bool& flag, const CPoint&)
        {
            EXPECT_FALSE(flag);
            chosen.push_back({line, value});
        };
        header->onSymbolEntered = [this](std::string& symbol) { entered.push_back(symbol); };
        header->onLoadButton = [this](bool shown)
        {
            loadCalls.push_back(shown);
            return true;
        };
        ASSERT_TRUE(header->Create(templateId, &host));
        header->ShowWindow(SW_SHOW);
    }
    std::string Text(int id)
    {
        std::string text;
        header->GetDlgItemText(id, text);
        return text;
    }
    // Gives -1 when the template has no such control, which differs from both BST_UNCHECKED (0)
    // and BST_CHECKED (1), so one comparison covers presence and state.
    int Checked(int id)
    {
        CWnd* button = header->GetDlgItem(id);
        return button != nullptr ? static_cast<CButton*>(button)->GetCheck() : -1;
    }
    void Press(int id) { uitest::SendClick(header->GetDlgItem(id), MK_LBUTTON, CPoint(5, 5)); }
    // The menu button reports a choice (0: a click on its face).
    void ChooseCiv(int command)
    {
        // The result is stored first because SendMessage runs the handler before it returns.
        // Sending the click notification directly means no popup menu has to open and wait for
        // input.
        header->GetCivButton().m_nMenuResult = command;
        header->SendMessage(WM_COMMAND, MAKEWPARAM(Header::kCivId, BN_CLICKED),
                            reinterpret_cast<LPARAM>(header->GetCivButton().GetSafeHwnd()));
    }
    // The record is for IBM with a five-day value of 5.0, so a test must have made IBM the
    // header's symbol before calling this if it expects the values to show.
    void Record(double hv20, double calls, double puts)
    {
        SymbolHeaderResponse record;
        record.symbol = "IBM";
        record.hv5 = 5.0;
        record.hv20 = hv20;
        record.civCall = calls;
        record.civPut = puts;
        header->OnVolatilityRecord(record);
    }

    CHostWnd host;
    std::unique_ptr<Header> header;
    std::vector<Chosen> chosen;
    std::vector<std::string> entered;
    std::vector<bool> loadCalls;
};

TEST_F(SymbolHeaderButtonsTest, EachTemplateHasEitherTheFiveDayOrTheEstimateButton)
{
    struct Case
    {
        UINT templateId;
        bool hv5;
        bool estimate;
    };
    for (const Case& c : {Case{Header::kSkewTemplateId, true, false}, Case{Header::kTemplateId, false, true}})
    {
        Make(c.templateId);
        EXPECT_EQ(header->HasHv5Button(), c.hv5) << c.templateId;
        EXPECT_EQ(header->HasEstimateButton(), c.estimate) << c.templateId;
        // Selecting the five-day line is also tried on the template without that button. Checked
        // then gives -1, and the call has to cope with the absent control.
        header->SetSelectedLine(Header::lineHv5);
        EXPECT_EQ(Checked(Header::kHv5Id), c.hv5 ? BST_CHECKED : -1) << c.templateId;
        if (c.estimate)
        {
            EXPECT_EQ(Text(Header::kEstimateId), "Estimate\nNet Spread\nVolatility");
            Press(Header::kEstimateId);
            // The estimate button's text carries no number, and its line is reported with 1.0, the
            // same value a historical button sends while it has no record.
            EXPECT_EQ(chosen.back(), (Chosen{Header::lineEstimate, 1.0}));
        }
    }
}

TEST_F(SymbolHeaderButtonsTest, AHistoricalButtonSendsTheValueAfterItsLabel)
{
    Make(Header::kSkewTemplateId);
    header->OnSymbolChanged("IBM");
    Press(Header::kHv20Id);
    EXPECT_EQ(chosen.back(), (Chosen{Header::lineHv20, 1.0})) << "no record yet";

    Record(18.5, 0.0, 0.0);
    EXPECT_EQ(Text(Header::kHv20Id), "20 Day HV\n\n18.50");
    EXPECT_EQ(Text(Header::kHv5Id), "5 Day HV\n\n5.00");
    Press(Header::kHv20Id);
    EXPECT_EQ(chosen.back(), (Chosen{Header::lineHv20, 18.5}));

    // A text without its label reads whole.
    header->SetDlgItemText(Header::kHv90Id, "33.25");
    // The value sent is read from the button's text at the moment of the click, so replacing the
    // text by hand changes what is reported: 33.25 instead of a figure from the record.
    Press(Header::kHv90Id);
    EXPECT_EQ(chosen.back(), (Chosen{Header::lineHv90, 33.25}));

    // A record for another symbol changes nothing; a new symbol shows the bare labels.
    SymbolHeaderResponse other;
    other.symbol = "MSFT";
    other.hv20 = 99.0;
    header->OnVolatilityRecord(other);
    EXPECT_EQ(Text(Header::kHv20Id), "20 Day HV\n\n18.50");
    header->OnSymbolChanged("MSFT");
    EXPECT_EQ(Text(Header::kHv20Id), "20 Day HV\n\n");
}

TEST_F(SymbolHeaderButtonsTest, TheImpliedVolatilityMenuSendsCallsPutsOrTheirMean)
{
    // One record, one menu command, and the report and button text they must give. The mean is
    // half the sum even when one side is zero: (20 + 30) / 2 = 25, and (20 + 0) / 2 = 10.
    struct Case
    {
        double calls, puts;
        int command;
        Chosen sent;
        const char* text;
    };
    const Case cases[] = {
        {20.0, 30.0, Header::kCivMeanCommand, {Header::lineCivMean, 25.0}, "Continuous\nIV Mean\n25.00"},
        {20.0, 0.0, Header::kCivMeanCommand, {Header::lineCivMean, 10.0}, "Continuous\nIV Mean\n10.00"},
        {20.0, 30.0, Header::kCivPutsCommand, {Header::lineCivPuts, 30.0}, "Continuous\nIV Puts\n30.00"},
        {20.0, 30.0, Header::kCivCallsCommand, {Header::lineCivCalls, 20.0}, "Continuous\nIV Calls\n20.00"},
    };
    for (const Case& c : cases)
    {
        // A new header for each case keeps the mode chosen in the previous case from carrying
        // over.
        Make(Header::kSkewTemplateId);
        header->OnSymbolChanged("IBM");
        Record(0.0, c.calls, c.puts);
        ChooseCiv(c.command);
        EXPECT_EQ(chosen.back(), c.sent) << c.command;
        EXPECT_EQ(Text(Header::kCivId), c.text) << c.command;
        EXPECT_EQ(Checked(Header::kCivId), BST_CHECKED);

        // A click on the face repeats the current mode and leaves the text.
        ChooseCiv(0);
        EXPECT_EQ(chosen.back(), c.sent) << c.command;
        EXPECT_EQ(Text(Header::kCivId), c.text);
    }
}

TEST_F(SymbolHeaderButtonsTest, SelectingALineChecksOnlyItsButtonAndTheSameLineChangesNothing)
{
    Make(Header::kSkewTemplateId);
    header->SetSelectedLine(Header::lineHv60);
    EXPECT_EQ(Checked(Header::kHv60Id), BST_CHECKED);
    header->SetSelectedLine(Header::lineHv45);
    EXPECT_EQ(Checked(Header::kHv60Id), BST_UNCHECKED);
    EXPECT_EQ(Checked(Header::kHv45Id), BST_CHECKED);

    // The same code again: a check changed by hand stays as it is.
    static_cast<CButton*>(header->GetDlgItem(Header::kHv20Id))->SetCheck(BST_CHECKED);
    // Had the call rewritten the check marks, the 20-day button would have lost the mark set by
    // hand. Its survival shows that selecting the current line again leaves the buttons alone.
    header->SetSelectedLine(Header::lineHv45);
    EXPECT_EQ(Checked(Header::kHv20Id), BST_CHECKED);
    // The "none" code does not clear the selection: the 45-day line stays the selected one.
    header->SetSelectedLine(Header::lineNone);
    EXPECT_EQ(header->GetSelectedLine(), Header::lineHv45);

    // An implied-volatility line also switches the mode of the menu button and its label. No
    // record has arrived, so the text ends after the label's newline without a value.
    header->SetSelectedLine(Header::lineCivPuts);
    EXPECT_EQ(header->GetCivMode(), Header::lineCivPuts);
    EXPECT_EQ(Checked(Header::kCivId), BST_CHECKED);
    EXPECT_EQ(Checked(Header::kHv45Id), BST_UNCHECKED);
    EXPECT_EQ(Text(Header::kCivId), "Continuous\nIV Puts\n");
}

TEST_F(SymbolHeaderButtonsTest, EscapeAfterTypingReturnsToThePushedSymbol)
{
    Make(Header::kSkewTemplateId);
    header->OnSymbolChanged("IBM");
    header->GetSymbolBox().GetEditField().SetFocus();
    uitest::SendText(&header->GetSymbolBox().GetEditField(), "x");
    EXPECT_TRUE(header->IsLoadShown());
    uitest::SendKey(&header->GetSymbolBox().GetEditField(), VK_ESCAPE);
    std::string box;
    header->GetSymbolBox().GetWindowText(box);
    EXPECT_EQ(box, "IBM");
    EXPECT_FALSE(header->IsLoadShown());
    EXPECT_EQ(loadCalls, (std::vector<bool>{true, false}));

    // Text set from code with blanks around it is trimmed before it reaches onSymbolEntered on
    // Enter.
    header->GetSymbolBox().SetWindowText(" QQQ ");
    uitest::SendKey(&header->GetSymbolBox().GetEditField(), VK_RETURN);
    EXPECT_EQ(entered, std::vector<std::string>{"QQQ"});
}

TEST_F(SymbolHeaderButtonsTest, ShiftSlashOpensOneLookup)
{
    Make(Header::kSkewTemplateId);
    header->OnSymbolChanged("IBM");
    uitest::SendKey(&header->GetSymbolBox().GetEditField(), 191, MK_SHIFT);
    ASSERT_NE(header->GetLookup(), nullptr);
    const auto first = header->GetLookup();
    uitest::SendKey(&header->GetSymbolBox().GetEditField(), 191, MK_SHIFT);
    // The same pointer proves that the second key press kept the open lookup and did not replace
    // it with a new one.
    EXPECT_EQ(header->GetLookup(), first);
    uitest::SendClick(first->GetDlgItem(IDCANCEL), MK_LBUTTON, CPoint(3, 3));
    EXPECT_EQ(header->GetLookup(), nullptr);
}
} // namespace
} // namespace symbol_header_buttons_tests
