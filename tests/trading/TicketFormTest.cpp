/*
 * Drives the ticket form through window messages and checks what the controller and the form's
 * controls show afterwards. The fixture connects a real form and a real controller to a broker
 * made of lambdas, a fake feed and four counting panels. Commands go from the form to the
 * controller, and the controller's state comes back as shown or enabled controls and as text.
 * SetUp and TearDown keep a strict order because the form holds a plain pointer to the controller.
 */
#include "trading/ticket/TavroTradeTicketForm.h"

#include "platform/base/UiThread.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

namespace ticketform_test
{
// Takes the place of a real panel, so that the form can be tested without panel windows. The
// number of Clear calls shows whether a click really caused a switch.
struct CountingPanel : ITicketPanel
{
    void Clear() override { ++clears; }
    void Populate() override { ++populates; }
    void OnQuote(int, double) override {}
    void ShowPanel(bool) override {}
    int clears = 0;
    int populates = 0;
};

// A form on a controller whose broker knows "AAA" (stock and options, multi-leg), "SPX" (options
// only, not multi-leg) and "BBB" (stock only).
class TicketFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "ticket", WS_POPUP, CRect(0, 0, 800, 200), nullptr, 0));
        TicketBroker ids;
        // An id of 0 means the broker has no such instrument, which is how SPX ends up without
        // stock and BBB without options.
        ids.findInstrumentId = [](const std::string& symbol) { return symbol == "SPX" ? 0 : 11; };
        ids.getOptionRootId = [](const std::string& symbol) { return symbol == "BBB" ? 0 : 111; };
        ids.canTradeMultileg = [](const std::string& symbol) { return symbol == "AAA"; };
        ids.accountCount = [] { return 2; };
        controller = std::make_unique<CTavroTradeTicketViewInfo>(quotes, ids, TicketHost{});
        // The form is given the controller's raw pointer, so the controller has to exist first.
        // The two account names match the accountCount of 2 above.
        form = std::make_unique<CTavroTradeTicketForm>(&parent, controller.get(),
                                                       [] {
                                                           return std::vector<std::string>{"One", "Two"};
                                                       });
        ASSERT_TRUE(form->Create(CTavroTradeTicketForm::kTemplateId, &parent));
        // Comes last because the form's window has to exist by then. A panel's place in the list
        // is its panel kind: panels[1] is the option panel.
        controller->Attach(form.get(), {&panels[0], &panels[1], &panels[2], &panels[3]});
    }

    void TearDown() override
    {
        // The controller is shut down while the form and the panels it was attached to still
        // exist. The form then goes before the controller it points to, and the parent window
        // after its child.
        controller->Shutdown();
        form->DestroyWindow();
        form.reset();
        controller.reset();
        parent.DestroyWindow();
        quotes.WaitIdle();
    }

    // SendMessage returns only after the form has handled the command, so results can be checked
    // right away. The message goes straight to the form and not through the button.
    void Click(int id) { form->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Reads the control's own style bit. IsWindowVisible would also need a visible parent, and the
    // popup is created without WS_VISIBLE.
    bool Shown(int id) { return (form->GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    std::string Text(int id)
    {
        std::string text;
        form->GetDlgItemText(id, text);
        return text;
    }

    CFakeFeed quotes;
    CWnd parent;
    std::array<CountingPanel, 4> panels;
    std::unique_ptr<CTavroTradeTicketViewInfo> controller;
    std::unique_ptr<CTavroTradeTicketForm> form;
};
} // namespace ticketform_test

using namespace ticketform_test;

TEST_F(TicketFormTest, ATypedSymbolLoadsWithoutBlanksAndEscapeBringsTheLastOneBack)
{
    form->SetDlgItemText(CTavroTradeTicketForm::IDC_SYMBOL, "  AAA ");
    Click(IDOK);
    EXPECT_EQ(controller->GetSymbol(), "AAA");
    EXPECT_EQ(Text(CTavroTradeTicketForm::IDC_STATUS), "Waiting for data...");

    // The new text is typed but not loaded, so cancelling puts back the symbol the controller
    // still holds.
    form->SetDlgItemText(CTavroTradeTicketForm::IDC_SYMBOL, "AA");
    Click(IDCANCEL);
    EXPECT_EQ(Text(CTavroTradeTicketForm::IDC_SYMBOL), "AAA");
    EXPECT_FALSE(form->IsLoadShown());

    form->SetDlgItemText(CTavroTradeTicketForm::IDC_SYMBOL, "   ");
    Click(IDOK); // nothing to load
    EXPECT_EQ(controller->GetSymbol(), "AAA");
}

TEST_F(TicketFormTest, TheSymbolsBrokerIdsDecideWhichButtonsShow)
{
    struct Case
    {
        const char* symbol;
        bool equity, option, multileg;
    };
    for (const Case& c :
         {Case{"AAA", true, true, true}, Case{"SPX", false, true, false}, Case{"BBB", true, false, false}})
    {
        controller->SetSymbol(c.symbol);
        EXPECT_EQ(Shown(CTavroTradeTicketForm::IDC_EQUITY), c.equity) << c.symbol;
        EXPECT_EQ(Shown(CTavroTradeTicketForm::IDC_OPTION), c.option) << c.symbol;
        // The strategy button follows the option id, not the multi-leg right: SPX shows it
        // although its multi-leg button is hidden.
        EXPECT_EQ(Shown(CTavroTradeTicketForm::IDC_STRATEGY), c.option) << c.symbol;
        EXPECT_EQ(Shown(CTavroTradeTicketForm::IDC_MULTILEG), c.multileg) << c.symbol;
    }
}

TEST_F(TicketFormTest, PanelButtonsSwitchOnlyToAnotherPanelAndTheAccountBoxSelects)
{
    Click(CTavroTradeTicketForm::IDC_OPTION);
    EXPECT_EQ(controller->GetPanelKind(), CTavroTradeTicketViewInfo::PANEL_OPTION);
    // Counted after the first click, so only what the second click does can change the number.
    const int clears = panels[1].clears;
    Click(CTavroTradeTicketForm::IDC_OPTION); // already shown: nothing happens
    EXPECT_EQ(panels[1].clears, clears);
    EXPECT_EQ(static_cast<CButton*>(form->GetDlgItem(CTavroTradeTicketForm::IDC_OPTION))->GetCheck(), 1);

    auto* accounts = static_cast<CComboBox*>(form->GetDlgItem(CTavroTradeTicketForm::IDC_ACCOUNT));
    ASSERT_EQ(accounts->GetCount(), 2);
    accounts->SetCurSel(1);
    // SetCurSel does not send CBN_SELCHANGE itself, so the test sends the notification a user's
    // choice would cause.
    form->SendMessage(WM_COMMAND, MAKEWPARAM(CTavroTradeTicketForm::IDC_ACCOUNT, CBN_SELCHANGE), 0);
    EXPECT_EQ(controller->GetAccountIndex(), 1);

    // While an order is being changed only the reset button works.
    controller->EditOrder("X", "AAA", 77, {}, CTavroTradeTicketViewInfo::PANEL_STOCK, ORDER_TYPE_LIMIT, 1,
                          DBL_MIN, DURATION_DAY);
    EXPECT_FALSE(form->GetDlgItem(CTavroTradeTicketForm::IDC_SYMBOL)->IsWindowEnabled());
    EXPECT_FALSE(form->GetDlgItem(CTavroTradeTicketForm::IDC_OPTION)->IsWindowEnabled());
    EXPECT_TRUE(form->GetDlgItem(CTavroTradeTicketForm::IDC_RESET)->IsWindowEnabled());
    // Reset ends the change: order number 77 goes back to 0, the symbol box is usable again and
    // the symbol is emptied.
    Click(CTavroTradeTicketForm::IDC_RESET);
    EXPECT_EQ(controller->GetOrderNumber(), 0);
    EXPECT_TRUE(form->GetDlgItem(CTavroTradeTicketForm::IDC_SYMBOL)->IsWindowEnabled());
    EXPECT_EQ(controller->GetSymbol(), "");
}

TEST_F(TicketFormTest, TheStrategyMenuOffersNoStrategyThatNeedsStock)
{
    const std::unique_ptr<CMenu> menu = form->BuildStrategyMenu();
    ASSERT_TRUE(menu);
    // Counts the items looked at, so that a menu without entries cannot pass unnoticed.
    int offered = 0;
    for (int sub = 0; sub < menu->GetMenuItemCount(); ++sub)
        if (CMenu* items = menu->GetSubMenu(sub))
            for (int i = 0; i < items->GetMenuItemCount(); ++i)
            {
                const UINT id = items->GetMenuItemID(i);
                ++offered;
                EXPECT_NE(id, 10u);
                EXPECT_NE(id, 16u);
                EXPECT_NE(id, 43u);
            }
    EXPECT_GT(offered, 0);
}

TEST_F(TicketFormTest, ASecondLookupClickWhileOneIsOpenDoesNothing)
{
    form->SetDlgItemText(CTavroTradeTicketForm::IDC_SYMBOL, "AAA");
    Click(CTavroTradeTicketForm::IDC_LOOKUP);
    ASSERT_TRUE(form->IsLookupOpen());
    // The click returned with the dialog still open, so its pointer can be kept. The same pointer
    // after the second click means that the dialog was not replaced.
    DlgSymbolLookup* open = form->GetLookup();
    Click(CTavroTradeTicketForm::IDC_LOOKUP);
    EXPECT_EQ(form->GetLookup(), open);
    // Closed without a choice: the symbol stays as it was.
    open->OnCancel();
    // Gives queued messages time to run, so that the closing is complete before the checks.
    PumpEvents(20);
    EXPECT_FALSE(form->IsLookupOpen());
    // AAA was only typed and never loaded, so the controller has no symbol and the box goes back
    // to empty.
    EXPECT_EQ(controller->GetSymbol(), "");
    EXPECT_EQ(Text(CTavroTradeTicketForm::IDC_SYMBOL), "");
}
