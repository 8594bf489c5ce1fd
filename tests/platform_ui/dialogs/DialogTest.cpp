/*
 * Exercises dialogs through real windows: most tests build the same template, put a script on the
 * dialog and let DoModal run it. OnInitDialog posts that script to the UI thread, so it executes
 * inside the modal loop, where it types, clicks and records what it sees; the expectations follow
 * once DoModal has returned. Refusals raised by the data exchange arrive through a hook that the
 * fixture installs and collect in its message list. Other tests cover template parsing, unit
 * scaling, number parsing, placement on the screen, label lookup and control subclassing.
 * Activation is tested in a child process under its own X server, which runs this same binary
 * again.
 */
#include "platform/dialogs/Dialog.h"
#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/FieldRefusal.h"
#include "platform/dialogs/PrintDialog.h"
#include "platform/window/Application.h"
#include "platform/window/ModalLoops.h"
#include "platform/window/NonClient.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace dialogtest
{
constexpr UINT kTemplate = 500;
constexpr int kQuantity = 1000;
constexpr int kPrice = 1001;
constexpr int kName = 1002;
constexpr int kConfirm = 1003;
constexpr int kMarket = 1004;
// The radio button after kMarket in its group. The exchange names just the first button, so this
// one is reached through m_kind: the value 1 checks it.
constexpr int kLimit = 1005;
constexpr int kRemove = 33802;

// The dialog most tests share. Its member defaults are part of the expectations: an untouched
// dialog shows 5, 2.5, ABC and the second radio button, so changing one here breaks the data
// exchange test.
class COrderDialog : public CDialog
{
public:
    COrderDialog() : CDialog(kTemplate) {}

    int m_quantity = 5;
    double m_price = 2.5;
    std::string m_name = "ABC";
    int m_confirm = BST_CHECKED;
    // Zero-based position in the radio group that starts at kMarket, not a control id: 1 checks
    // kLimit on loading, and a click on kMarket is saved as 0.
    int m_kind = 1;
    // Runs once the dialog is up (inside its modal loop).
    std::function<void(COrderDialog&)> m_script;
    std::vector<UINT> m_commands;

protected:
    // Serves both directions: members to controls when the dialog starts, controls to members on
    // OK. A failed step ends the pass, so the order here decides which refusal the user meets
    // first.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, kQuantity, m_quantity);
        // Has to follow the DDX_Text of the same control directly, because the check blames the
        // control exchanged last. Both limits are allowed: 100 passes, 250 is refused.
        DDV_MinMaxInt(dx, m_quantity, 1, 100);
        DDX_Text(dx, kPrice, m_price);
        DDX_Text(dx, kName, m_name);
        DDX_Check(dx, kConfirm, m_confirm);
        DDX_Radio(dx, kMarket, m_kind);
    }

    BOOL OnInitDialog() override
    {
        // The base call loads the controls from the members, so it comes before the script is
        // posted and the script finds the fields filled.
        CDialog::OnInitDialog();
        // Posted rather than called, since the modal loop has not started yet at this point. The
        // closure holds a bare this, so the dialog object must live until the script has run; a
        // dialog without a script posts nothing.
        if (m_script)
            PostToUiThread([this] { m_script(*this); });
        // TRUE leaves the choice of the first focus to the dialog. The keyboard test counts on
        // this when it expects to start on kQuantity.
        return TRUE;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        m_commands.push_back(static_cast<UINT>(wParam));
        // The low word is the control id and the high word the notification code, so another
        // notification from the same button does not close the dialog.
        if (LOWORD(wParam) == kRemove && HIWORD(wParam) == BN_CLICKED)
        {
            // The control id becomes the result of DoModal. OK and Cancel are not handled here;
            // they go to the base class below.
            EndDialog(kRemove);
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

std::string TextOf(CWnd* wnd)
{
    std::string text;
    wnd->GetWindowText(text);
    return text;
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDataExchangeMessageHook([this](const std::string& message) { m_messages.push_back(message); });
    }
    // The hook holds a pointer to this fixture, and a new fixture is made for each test, so it
    // must be taken out before this one is destroyed.
    void TearDown() override { SetDataExchangeMessageHook(nullptr); }

    std::vector<std::string> m_messages;
};

TEST(DialogTemplateTest, ParsesControlsAndRejectsMalformedLines)
{
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(kTemplate, &t));
    EXPECT_EQ(t.caption, "Order Settings");
    ASSERT_EQ(t.items.size(), 11u);
    EXPECT_EQ(t.items[1].className, "Edit");
    EXPECT_EQ(t.items[1].units, CRect(50, 5, 110, 17));
    EXPECT_EQ(t.items[1].style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_GROUP);
    EXPECT_EQ(t.items[10].id, kRemove);

    std::string error;
    // The id x is not a number and stands on the second line of the text, which is the line the
    // error has to name. The calls below leave the error argument out.
    EXPECT_FALSE(
        ParseDialogTemplate("DIALOG 1 0 0 10 10\nCONTROL \"Edit\" x \"\" 0 0 1 1\nEND\n", &t, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
    EXPECT_FALSE(
        ParseDialogTemplate("DIALOG 1 0 0 10 10\nCONTROL \"Edit\" 1 \"\" 0 0 1 1 NO_SUCH_STYLE\nEND", &t));
    EXPECT_FALSE(ParseDialogTemplate("DIALOG 1 0 0 10 10\nCAPTION \"open\nEND", &t));
    EXPECT_FALSE(ParseDialogTemplate("DIALOG 1 0 0 10 10\n", &t)); // no END
    DWORD style = 0;
    // A leading ~ takes a style out again: WS_VISIBLE is named and then removed, which leaves
    // WS_CHILD together with the plain number 0x10.
    EXPECT_TRUE(ParseStyle("WS_CHILD|WS_VISIBLE|~WS_VISIBLE|0x10", 0, &style));
    EXPECT_EQ(style, WS_CHILD | 0x10);
}

TEST(DialogTemplateTest, DialogUnitsScaleByTheFontsBaseUnits)
{
    // Four horizontal units make one base width and eight vertical units one base height. With a 7
    // x 16 base, the right edge is 44 * 7 / 4 = 77 and the bottom edge 20 * 16 / 8 = 40.
    EXPECT_EQ(DialogUnitsToPixels(CRect(4, 8, 44, 20), CSize(7, 16)), CRect(7, 16, 77, 40));
    // Arial 10 at 96 DPI: the 52 letters at 13 pixels take 397 (each advance
    // rounded), so x = (397 / 26 + 1) / 2 = 8; the cell is 12 + 3 = 15 high.
    CFont font;
    // The size is given in tenths of a point, so 100 means 10 point.
    font.CreatePointFont(100, "Arial");
    EXPECT_EQ(GetDialogBaseUnits(&font), CSize(8, 15));
}

// Where Win32 puts the items of a template in "Arial" 10 at 96 DPI: x * 8 / 4
// and y * 15 / 8, each edge rounded.
TEST(DialogTemplateTest, TemplateItemsLandWhereWin32PutsThem)
{
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kTemplate));
    // Edges are rounded, not sizes, so equal heights in units can differ by a pixel. kQuantity
    // runs from 5 * 15 / 8 = 9.4 to 17 * 15 / 8 = 31.9, giving 9 to 32, or 23 pixels; kName runs
    // from 65.6 to 88.1, giving 66 to 88, or 22.
    struct Case
    {
        int id;
        CRect expected; // client pixels
    } const cases[] = {
        {kQuantity, CRect(100, 9, 220, 32)},  // 50 5 60 12
        {kName, CRect(100, 66, 220, 88)},     // 50 35 60 12
        {IDOK, CRect(60, 188, 140, 214)},     // 30 100 40 14
        {kRemove, CRect(260, 188, 340, 214)}, // 130 100 40 14
    };
    for (const Case& c : cases)
    {
        CWnd* item = dialog.GetDlgItem(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        CRect r;
        item->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        EXPECT_EQ(r, c.expected) << c.id;
    }
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(400, 225)); // 200 x 120
    dialog.DestroyWindow();
}

TEST_F(DialogTest, ModalDialogEndsWithTheCodeOfItsButton)
{
    wndtest::CRecordingWnd owner;
    ASSERT_TRUE(wndtest::CreateTopLevel(owner));
    COrderDialog dialog;
    bool ownerDisabled = false;
    // This dialog is not run itself; it only carries the script, which is copied to the owned
    // dialog below. The owner's state is read inside the script because it is disabled just while
    // the loop runs.
    dialog.m_script = [&](COrderDialog& d)
    {
        ownerDisabled = !owner.IsWindowEnabled();
        d.GetDlgItem(kRemove)->SendMessage(BM_CLICK);
    };
    // The owner is the parent given to the constructor; reuse the template through a subclass.
    struct COwned : COrderDialog
    {
        explicit COwned(CWnd* parent) { m_pParentWnd = parent; }
    } owned(&owner);
    owned.m_script = dialog.m_script;
    EXPECT_EQ(owned.DoModal(), kRemove);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.IsWindowEnabled());
    // The window is gone once DoModal returns, although the C++ object is still alive and its
    // members can be read.
    EXPECT_EQ(owned.GetSafeHwnd(), nullptr);
}

// A dialog that grows while it sets itself up, over an owner near the screen's bottom, shows
// inside the work area; one taller than the work area is cut to it.
TEST_F(DialogTest, ADialogShowsInsideTheWorkArea)
{
    CRect work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    wndtest::CRecordingWnd owner;
    ASSERT_TRUE(
        wndtest::CreateTopLevel(owner, CRect(work.left, work.bottom - 60, work.left + 300, work.bottom)));
    // Grows before the base class sets up the controls and posts the script. The position must
    // therefore be corrected after OnInitDialog has returned, and the script sees the corrected
    // rectangle.
    struct CGrowing : COrderDialog
    {
        CGrowing(CWnd* parent, int grow) : m_grow(grow) { m_pParentWnd = parent; }
        BOOL OnInitDialog() override
        {
            CRect rect;
            GetWindowRect(&rect);
            // SWP_NOMOVE makes the two zeros for the position meaningless; only the height
            // changes.
            SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height() + m_grow, SWP_NOMOVE | SWP_NOZORDER);
            return COrderDialog::OnInitDialog();
        }
        int m_grow;
    };
    // The first growth is the case that is moved, the second is taller than the work area on any
    // screen and must be cut. The height check at the end proves that the dialog was not simply
    // shrunk back.
    for (const int grow : {200, work.Height() + 100})
    {
        CGrowing dialog(&owner, grow);
        CRect shown;
        dialog.m_script = [&](COrderDialog& d)
        {
            d.GetWindowRect(&shown);
            d.EndDialog(IDCANCEL);
        };
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_GE(shown.top, work.top) << grow;
        EXPECT_LE(shown.bottom, work.bottom) << grow;
        EXPECT_GE(shown.left, work.left) << grow;
        EXPECT_LE(shown.right, work.right) << grow;
        EXPECT_GT(shown.Height(), 200) << grow;
    }
}

// A modeless dialog centred on an owner at the screen's right edge is kept inside the work area
// when it is made, before anyone shows it.
TEST_F(DialogTest, AModelessDialogIsPlacedInsideTheWorkArea)
{
    CRect work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    wndtest::CRecordingWnd owner;
    // The owner's centre lies 50 pixels from the right edge and 35 below the top. A dialog with a
    // client area of 400 x 225 centred there would pass both edges, so it must end up flush with
    // the right and the top.
    ASSERT_TRUE(
        wndtest::CreateTopLevel(owner, CRect(work.right - 100, work.top + 10, work.right, work.top + 60)));
    COrderDialog dialog;
    ASSERT_TRUE(dialog.Create(kTemplate, &owner));
    CRect placed;
    dialog.GetWindowRect(&placed);
    EXPECT_EQ(placed.right, work.right);
    EXPECT_GE(placed.left, work.left);
    EXPECT_EQ(placed.top, work.top);
    dialog.DestroyWindow();
}

// The print dialog runs a modal loop and asks the print system for its printers once.
TEST_F(DialogTest, ThePrintDialogIsAModalLoopAndReadsThePrintersOnce)
{
    int reads = 0;
    // Counts the calls and reports no printers, so the result does not depend on the machine. The
    // former source is put back after the dialog, because the setting outlives this test.
    const PrinterListSource previous = SetPrinterListSource(
        [&reads]
        {
            ++reads;
            return std::vector<std::string>{};
        });
    int depthShown = 0;
    // RunDialog blocks until the dialog closes, so the cancelling step is posted beforehand. If no
    // dialog is up yet it posts itself again, which is why it is a named std::function that
    // captures itself by reference.
    std::function<void()> cancel = [&]
    {
        if (!uitest::CancelToolkitDialog())
        {
            PostToUiThread(cancel);
            return;
        }
        depthShown = GetModalLoopDepth();
    };
    PostToUiThread(cancel);
    EXPECT_TRUE(CPrinterJob::RunDialog(nullptr, PD_HIDEPRINTTOFILE) == nullptr);
    SetPrinterListSource(previous);
    EXPECT_EQ(depthShown, 1);
    EXPECT_EQ(reads, 1);
}

TEST_F(DialogTest, DataExchangeLoadsAndSavesValues)
{
    COrderDialog dialog;
    std::vector<std::string> loaded;
    dialog.m_script = [&](COrderDialog& d)
    {
        // Read before anything is changed, so these are the values loaded from the members. The
        // last entry is the state of kLimit, checked because m_kind is 1.
        for (int id : {kQuantity, kPrice, kName})
            loaded.push_back(TextOf(d.GetDlgItem(id)));
        loaded.push_back(std::to_string(d.IsDlgButtonChecked(kLimit)));
        d.SetDlgItemText(kQuantity, " 42 ");
        d.SetDlgItemText(kPrice, "19.75");
        uitest::SendText(d.GetDlgItem(kName), ""); // keeps the text
        d.GetDlgItem(kName)->SetWindowText("xyz");
        d.CheckDlgButton(kConfirm, BST_UNCHECKED);
        d.GetDlgItem(kMarket)->SendMessage(BM_CLICK);
        d.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(loaded, (std::vector<std::string>{"5", "2.5", "ABC", "1"}));
    EXPECT_EQ(dialog.m_quantity, 42);
    EXPECT_DOUBLE_EQ(dialog.m_price, 19.75);
    EXPECT_EQ(dialog.m_name, "xyz");
    EXPECT_EQ(dialog.m_confirm, BST_UNCHECKED);
    EXPECT_EQ(dialog.m_kind, 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DialogTest, OutOfRangeInputKeepsTheDialogOpenAndFocusesTheControl)
{
    COrderDialog dialog;
    bool stillOpen = false;
    CWnd* focusAfterFailure = nullptr;
    CWnd* quantity = nullptr;
    int selStart = -1;
    int selEnd = -1;
    dialog.m_script = [&](COrderDialog& d)
    {
        quantity = d.GetDlgItem(kQuantity);
        d.SetDlgItemText(kQuantity, "250");
        // Moves the focus away from the quantity first; otherwise finding it there after the
        // refusal would prove nothing.
        d.GotoDlgCtrl(d.GetDlgItem(kPrice));
        d.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
        stillOpen = d.IsWindowVisible() != FALSE;
        focusAfterFailure = CWnd::GetFocus();
        DWORD s = 0;
        DWORD e = 0;
        // EM_GETSEL writes the two ends of the selection through the pointers it is given. The
        // expected 0 to 3 is the whole of "250", ready to be typed over.
        quantity->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        selStart = static_cast<int>(s);
        selEnd = static_cast<int>(e);
        d.SetDlgItemText(kPrice, "abc"); // not a number: refused next
        // The quantity is exchanged before the price, so it must be valid now for the refusal of
        // "abc" to be reached. The third OK, with both fields valid, closes the dialog.
        d.SetDlgItemText(kQuantity, "100");
        d.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
        d.SetDlgItemText(kPrice, "1");
        d.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focusAfterFailure, quantity);
    EXPECT_EQ(selStart, 0);
    EXPECT_EQ(selEnd, 3);
    EXPECT_EQ(m_messages, (std::vector<std::string>{"Quantity: Please enter an integer between 1 and 100.",
                                                    "Please enter a number."}))
        << "a refusal names the field by its label, when it has one";
    EXPECT_EQ(dialog.m_quantity, 100);
}

TEST(TypedNumberTest, OnlyPlainDecimalsAreNumbers)
{
    // Accepted is an optional single sign, digits with at most one point and at least one digit,
    // with blanks allowed around it. Exponents, hexadecimal, inf and nan are refused for their
    // form, even where a double could hold the value.
    const struct
    {
        const char* text;
        bool number;
        double value;
    } cases[] = {
        {"2.5", true, 2.5},  {" -3 ", true, -3}, {"+.5", true, 0.5}, {"7.", true, 7},    {"1e308", false, 0},
        {"1E3", false, 0},   {"inf", false, 0},  {"nan", false, 0},  {"0x10", false, 0}, {"1.2.3", false, 0},
        {"12abc", false, 0}, {"", false, 0},     {"-", false, 0},    {".", false, 0},    {"--1", false, 0},
        {"1 000", false, 0}, {"+-1", false, 0},
    };
    for (const auto& c : cases)
    {
        double value = 0;
        EXPECT_EQ(ParseTypedNumber(c.text, &value), c.number) << c.text;
        if (c.number)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    double value = 0;
    EXPECT_FALSE(ParseTypedNumber("1" + std::string(400, '0'), &value)) << "past a double's range";
}

TEST_F(DialogTest, AnExponentIsRefusedNotReadAndWhatIsShownReadsBack)
{
    COrderDialog dialog;
    dialog.m_price = 1e-7; // shown without an exponent, so that OK takes it back unchanged
    std::string shown;
    dialog.m_script = [&](COrderDialog& d)
    {
        shown = TextOf(d.GetDlgItem(kPrice));
        d.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, "0.0000001");
    // Compared exactly: the text must convert back to the very same double, not to a close one.
    EXPECT_EQ(dialog.m_price, 1e-7);
    EXPECT_TRUE(m_messages.empty());

    COrderDialog typed;
    bool stillOpen = false;
    typed.m_script = [&](COrderDialog& d)
    {
        d.SetDlgItemText(kPrice, "1e308");
        d.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
        stillOpen = d.IsWindowVisible() != FALSE;
        // Cancel closes without saving, so the bad price is not checked a second time and the list
        // holds a single message.
        d.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
    };
    EXPECT_EQ(typed.DoModal(), IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(m_messages, std::vector<std::string>{"Please enter a number."});
}

// A dialog laid out in columns under headers and in rows after labels.
class CLabelledDialog : public CDialog
{
public:
    CLabelledDialog() : CDialog(kTemplate) {}
    int m_field = 0;
    // The fields to exchange. It is empty while the dialog is created, so nothing is loaded then;
    // a test sets one id so that the refusal comes from that field.
    std::vector<int> m_ids;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        for (int id : m_ids)
        {
            DDX_Text(dx, id, m_field);
            DDV_MinMaxInt(dx, m_field, 0, 9);
        }
    }
};

TEST_F(DialogTest, ARefusalFindsTheLabelBesideOrAboveTheField)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0));
    CLabelledDialog dialog;
    ASSERT_TRUE(dialog.Create(kTemplate, &parent));
    // Labels made after the fields, so that none is the field's predecessor.
    CStatic header;
    CStatic rowLabel;
    CWnd* price = dialog.GetDlgItem(kPrice);
    CWnd* name = dialog.GetDlgItem(kName);
    CRect priceRect;
    price->GetWindowRect(&priceRect);
    dialog.ScreenToClient(&priceRect);
    CRect nameRect;
    name->GetWindowRect(&nameRect);
    dialog.ScreenToClient(&nameRect);
    // Fills the row left of the price and stops 2 pixels short of it. The text "&Limit:" must
    // appear in the message as "Limit", without the mnemonic mark and with one colon.
    ASSERT_TRUE(rowLabel.Create("&Limit:", WS_CHILD | WS_VISIBLE,
                                CRect(0, priceRect.top, priceRect.left - 2, priceRect.bottom), &dialog,
                                2001));
    // The name edit stands under the price edit: the price's label is no header of it.
    const std::vector<std::pair<int, std::string>> cases = {
        {kPrice, "Limit: Please enter an integer between 0 and 9."},
        {kName, "Please enter an integer between 0 and 9."},
    };
    for (const auto& [id, expected] : cases)
    {
        m_messages.clear();
        dialog.m_ids = {id};
        dialog.SetDlgItemText(id, "12");
        EXPECT_FALSE(dialog.UpdateData(TRUE));
        EXPECT_EQ(m_messages, std::vector<std::string>{expected}) << id;
    }
    // Lies between 14 and 1 pixels above the name edit and shares its left and right edges, which
    // makes it a header of that field.
    ASSERT_TRUE(header.Create("Stop", WS_CHILD | WS_VISIBLE,
                              CRect(nameRect.left, nameRect.top - 14, nameRect.right, nameRect.top - 1),
                              &dialog, 2002));
    // Relies on the last pass of the loop: m_ids still holds kName and its text is still "12", so
    // the only difference is the new header.
    m_messages.clear();
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    EXPECT_EQ(m_messages, std::vector<std::string>{"Stop: Please enter an integer between 0 and 9."})
        << "a header above the field names it";
    dialog.DestroyWindow();
    parent.DestroyWindow();
}

// Records whether it is the active window, as WM_ACTIVATE tells it.
class CActivationDialog : public COrderDialog
{
public:
    bool m_active = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The low word tells how the activation came about; each value other than WA_INACTIVE
        // counts as active, whether by a click or by the program.
        if (message == WM_ACTIVATE)
            m_active = LOWORD(wParam) != WA_INACTIVE;
        return COrderDialog::WindowProc(message, wParam, lParam);
    }
};

// Run by the test below, under an X server without a window manager, where nothing
// activates a window that the program does not ask to be: the modal dialog must take the
// keyboard from its owner itself, or its keys go to the disabled owner until a click.
TEST(ModalDialogProbe, ComesUpActiveWithoutAWindowManager)
{
    // Set only by the test below, so an ordinary run of the whole suite skips this probe.
    const char* platform = getenv("KV_TEST_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform) != "xcb")
        GTEST_SKIP() << "started by ModalDialogOnAnXServer under Xvfb";
    EnsureGuiApplication();
    wndtest::CRecordingWnd owner;
    ASSERT_TRUE(wndtest::CreateTopLevel(owner, CRect(100, 100, 500, 400)));
    owner.ShowWindow(SW_SHOW);
    uitest::ActivateWindow(&owner);
    // The owner must have been activated first, or the dialog would have nobody to take the
    // keyboard from. Pumping is needed because activation arrives as an event from the X server.
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.Count(WM_ACTIVATE) > 0; }, 5000))
        << "the owner has the keyboard";
    CActivationDialog dialog;
    bool active = false;
    dialog.m_script = [&](COrderDialog& d)
    {
        active = uitest::PumpUntil([&] { return dialog.m_active; }, 3000);
        d.EndDialog(IDCANCEL);
    };
    dialog.DoModal();
    EXPECT_TRUE(active);
    owner.DestroyWindow();
}

TEST(ModalDialogOnAnXServer, ComesUpActiveWithoutAWindowManager)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    // readlink does not terminate its result, so the buffer is zeroed and one byte is held back.
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Set in the child alone and before the exec, which passes it on. Name and value must
        // match what the probe reads, since a skipped probe also exits with 0.
        setenv("KV_TEST_QPA_PLATFORM", "xcb", 1);
        // The option -a picks a free display number. The filter selects the probe alone, so the
        // new process does not start this test again.
        execl("/usr/bin/xvfb-run", "xvfb-run", "-a", self, "--gtest_filter=ModalDialogProbe.*",
              static_cast<char*>(nullptr));
        // Reached only if the exec fails. _exit leaves without running the test program's own exit
        // handlers in the copy, and 127 shows up in the parent as a failure.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe failed under the X server";
}

TEST_F(DialogTest, KeyboardNavigationAndDefaultButton)
{
    COrderDialog dialog;
    std::vector<int> focusIds;
    auto noteFocus = [&]
    { focusIds.push_back(CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0); };
    int escResult = 0;
    UINT stopChecked = 0;
    std::string nameText;
    dialog.m_script = [&](COrderDialog& d)
    {
        noteFocus(); // the first tab stop
        uitest::SendKey(CWnd::GetFocus(), VK_TAB);
        noteFocus();
        uitest::SendKey(CWnd::GetFocus(), VK_TAB, MK_SHIFT);
        noteFocus();
        d.GotoDlgCtrl(d.GetDlgItem(kMarket));
        // The arrows go from kMarket down to kLimit, up to kMarket and up again, wrapping to 1006.
        // The middle stop is not recorded, so the list ends with kLimit and 1006.
        uitest::SendKey(CWnd::GetFocus(), VK_DOWN); // moves within the radio group and checks
        noteFocus();
        uitest::SendKey(CWnd::GetFocus(), VK_UP);
        uitest::SendKey(CWnd::GetFocus(), VK_UP); // wraps to the last of the group
        noteFocus();
        d.GotoDlgCtrl(d.GetDlgItem(kName));
        uitest::SendText(CWnd::GetFocus(), "ab");
        stopChecked = d.IsDlgButtonChecked(1006);
        nameText = TextOf(d.GetDlgItem(kName));
        // The low word is the id of the default button and the high word DC_HASDEFID. It is read
        // before SetDefID below replaces OK.
        escResult = static_cast<int>(d.GetDefID());
        d.SetDefID(kRemove);
        uitest::SendKey(CWnd::GetFocus(), VK_RETURN); // the new default button
        // If the key did not end the dialog, this does, so the test fails on the wrong result
        // instead of hanging in the modal loop.
        if (d.ContinueModal())
            d.EndDialog(IDABORT);
    };
    EXPECT_EQ(dialog.DoModal(), kRemove);
    EXPECT_EQ(focusIds, (std::vector<int>{kQuantity, kPrice, kQuantity, kLimit, 1006}));
    EXPECT_EQ(LOWORD(static_cast<DWORD>(escResult)), IDOK);
    EXPECT_EQ(HIWORD(static_cast<DWORD>(escResult)), DC_HASDEFID);
    EXPECT_EQ(stopChecked, BST_CHECKED);
    EXPECT_EQ(nameText, "AB"); // going to an edit selects its text; ES_UPPERCASE

    COrderDialog escaped;
    escaped.m_script = [](COrderDialog& d)
    {
        uitest::SendKey(CWnd::GetFocus(), VK_ESCAPE);
        if (d.ContinueModal())
            d.EndDialog(IDABORT);
    };
    EXPECT_EQ(escaped.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, ModelessDialogSubclassesItsControls)
{
    COrderDialog dialog;
    ASSERT_TRUE(dialog.Create(kTemplate));
    CWnd* plain = dialog.GetDlgItem(kQuantity);
    // Nothing has attached a C++ object of its own to this control yet, so the permanent lookup
    // finds none.
    EXPECT_EQ(CWnd::FromHandlePermanent(plain->GetSafeHwnd()), nullptr);
    const HWND handle = plain->GetSafeHwnd();
    CEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(kQuantity, &dialog));
    EXPECT_EQ(edit.GetSafeHwnd(), handle);
    EXPECT_EQ(dialog.GetDlgItem(kQuantity), &edit);
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), &edit);
    EXPECT_EQ(TextOf(&edit), "5"); // state and behaviour stay with the window
    edit.SetSel(0, -1);
    edit.ReplaceSel("77");
    EXPECT_EQ(TextOf(&edit), "77");
    CEdit second;
    // A window has at most one permanent wrapper, so the second attempt must fail and leave the
    // first in place.
    EXPECT_FALSE(second.SubclassWindow(handle)); // already wrapped
    char name[32] = {};
    GetClassName(handle, name, sizeof(name));
    EXPECT_STREQ(name, "Edit");
    dialog.DestroyWindow();
    // Destroying the dialog destroys its controls too, and the wrapper must let go of the handle
    // even though the edit object lives on.
    EXPECT_EQ(edit.GetSafeHwnd(), nullptr);
}
} // namespace dialogtest
