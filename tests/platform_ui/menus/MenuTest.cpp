// Menus: model operations, resources, merging, tracking, command update and accelerators.

#include "platform/frames/Frame.h"
#include "platform/menus/Menu.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/window/Application.h"
#include "platform/window/ModalLoops.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using wndtest::CRecordingWnd;

// Top-level texts in order, without mnemonics or shortcut text, so "&File" compares as "File".
// Sub-menus are not entered.
std::vector<std::string> Titles(HMENU menu)
{
    std::vector<std::string> titles;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        titles.push_back(StripMenuText(GetMenuText(menu, static_cast<UINT>(i), MF_BYPOSITION)));
    return titles;
}

// Answers the update of command 101 (greyed) and 102 (checked, retitled).
class CUpdatingWnd : public CRecordingWnd
{
public:
    // TRUE tells the caller that the update was answered, FALSE that nobody here knows the
    // command. Other notifications and handler lookups, where info is set, take the base route.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        if (code != CN_UPDATE_COMMAND_UI || info != nullptr)
            return CRecordingWnd::OnCmdMsg(id, code, extra, info);
        auto* ui = static_cast<CCmdUI*>(extra);
        if (id == 101)
            ui->Enable(FALSE);
        else if (id == 102)
        {
            // Both calls change the menu item behind ui, so a test can read the check mark and the
            // new text back from m_popup afterwards.
            ui->SetCheck(1);
            ui->SetText("Renamed");
        }
        else
            return FALSE;
        return TRUE;
    }
};

class MenuTest : public ::testing::Test
{
protected:
    // The starting layout is 101 at position 0, a separator at 1 and 102 at 2. The tests that work
    // by position count from this.
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(wndtest::CreateTopLevel(m_owner));
        m_popup.CreatePopupMenu();
        m_popup.AppendMenu(MF_STRING, 101, "&First");
        m_popup.AppendMenu(MF_SEPARATOR);
        m_popup.AppendMenu(MF_STRING, 102, "Second");
    }

    // Tracks the pop-up while `during` runs inside the menu's loop.
    BOOL Track(UINT flags, std::function<void()> during)
    {
        // Queued first, because TrackPopupMenu returns only when the menu has ended. The callback
        // must choose an item or end the menu, or the test would hang in the next call.
        PostToUiThread(std::move(during));
        return m_popup.TrackPopupMenu(flags, 150, 150, &m_owner);
    }

    CUpdatingWnd m_owner;
    CMenu m_popup;
};

TEST_F(MenuTest, ItemsAreAddedChangedAndRemovedByPositionOrCommand)
{
    // Inserting by command places the new item in front of 102. The order becomes 101, separator,
    // 103, 102, so position 2 now holds 103.
    EXPECT_TRUE(m_popup.InsertMenu(102, MF_BYCOMMAND | MF_STRING, 103, "Before second"));
    EXPECT_EQ(m_popup.GetMenuItemID(2), 103u);
    EXPECT_TRUE(m_popup.ModifyMenu(103, MF_BYCOMMAND | MF_STRING, 103, "Retitled"));
    std::string text;
    m_popup.GetMenuString(103, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "Retitled");
    // The return value is the state before the call, which is why setting the check reports
    // unchecked and clearing it reports checked.
    EXPECT_EQ(m_popup.CheckMenuItem(101, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(m_popup.CheckMenuItem(101, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(m_popup.EnableMenuItem(999, MF_GRAYED), kMenuItemMissing);

    CMenu sub;
    sub.CreatePopupMenu();
    sub.AppendMenu(MF_STRING, 201, "Nested");
    // The raw handle outlives sub, so the sub-menu is not destroyed with the CMenu object and
    // IsMenu can be asked about it later.
    const HMENU subHandle = sub.Detach();
    m_popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subHandle), "Sub");
    EXPECT_EQ(m_popup.EnableMenuItem(201, MF_GRAYED), MF_ENABLED) << "by command reaches sub-menus";
    // Position 4 is the pop-up entry. It has no command of its own, so the answer is the same
    // value as for an unknown item.
    EXPECT_EQ(m_popup.GetMenuItemID(4), kMenuItemMissing);
    EXPECT_TRUE(m_popup.RemoveMenu(4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(subHandle)) << "RemoveMenu keeps the sub-menu";
    // The same handle can be appended again because RemoveMenu took out the entry without
    // destroying the sub-menu.
    m_popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subHandle), "Sub");
    EXPECT_TRUE(m_popup.DeleteMenu(4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(subHandle)) << "DeleteMenu destroys it";
    // What remains is 101, the separator, 103 and 102.
    EXPECT_EQ(m_popup.GetMenuItemCount(), 4);
}

TEST_F(MenuTest, TextsStripAndEscapeAmpersands)
{
    // Stripping drops the tab with the shortcut after it and removes single ampersands, while a
    // doubled one becomes a literal "&". Escaping goes the other way, so "AT&T" is shown as
    // written and gets no mnemonic.
    EXPECT_EQ(StripMenuText("&Save Page\tCtrl+S"), "Save Page");
    EXPECT_EQ(StripMenuText("Fish && &Chips"), "Fish & Chips");
    EXPECT_EQ(EscapeMenuText("AT&T"), "AT&&T");
}

TEST_F(MenuTest, ResourceMenusLoadAndMergeBeforeWindowAndHelp)
{
    CMenu frame;
    ASSERT_TRUE(frame.LoadMenu(128));
    EXPECT_EQ(Titles(frame), (std::vector<std::string>{"File", "Help"}));
    // The first entry of File is itself a pop-up, hence the two GetSubMenu steps before the
    // command id is read.
    EXPECT_EQ(frame.GetSubMenu(0)->GetSubMenu(0)->GetMenuItemID(0), 34435u);
    EXPECT_FALSE(CMenu().LoadMenu(4242));

    CMenu document;
    ASSERT_TRUE(document.LoadMenu(276));
    // One pop-up has no counterpart in the document menu and one does, so both ways of merging are
    // covered.
    HMENU view = LoadMenuFromText("POPUP \"&Chart\"\n ITEM 34487 \"Strategy Builder\"\nEND\n"
                                  "POPUP \"&Edit\"\n ITEM 40001 \"Extra\"\nEND\n");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(MergeMenu(document, view));
    // Chart has no match and is inserted ahead of Window, while Edit appears once because its item
    // went into the existing pop-up.
    EXPECT_EQ(Titles(document), (std::vector<std::string>{"File", "Edit", "Chart", "Window", "Help"}));
    CMenu* edit = document.GetSubMenu(1);
    EXPECT_EQ(edit->GetMenuItemID(edit->GetMenuItemCount() - 1), 40001u) << "matched pop-ups get the items";
    EXPECT_EQ(GetMenuItemCount(view), 2) << "the source stays as it was";
    // Merging leaves view whole and still in the test's hands, so it has to be destroyed here.
    DestroyMenu(view);
}

TEST_F(MenuTest, MalformedResourceTextIsRefusedWithTheLine)
{
    std::string error;
    EXPECT_EQ(LoadMenuFromText("POPUP \"File\"\n ITEM x \"Bad\"\nEND\n", &error), nullptr);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(LoadMenuFromText("POPUP \"File\"\n ITEM 1 \"Open\"\n", &error), nullptr) << "missing END";
    // The opposite of the case above: an END with no pop-up open.
    EXPECT_EQ(LoadMenuFromText("END\n", &error), nullptr);
}

TEST_F(MenuTest, TrackedMenuReturnsTheChosenCommandAndSendsNothing)
{
    const BOOL chosen = Track(TPM_RETURNCMD | TPM_RIGHTBUTTON, [] { EXPECT_TRUE(ChooseMenuItem(102)); });
    EXPECT_EQ(chosen, 102);
    // Gives a posted WM_COMMAND time to arrive. Without this wait the count of 0 would prove
    // little.
    uitest::Pump(50);
    EXPECT_EQ(m_owner.Count(WM_COMMAND), 0);
    EXPECT_EQ(GetOpenMenu(), nullptr);
}

TEST_F(MenuTest, CancelledMenuReturnsZero)
{
    // EndMenu reports TRUE because a menu is open at that moment, and the tracking call then
    // returns 0 for no choice.
    EXPECT_EQ(Track(TPM_RETURNCMD, [] { EXPECT_TRUE(EndMenu()); }), 0);
    // Escape from the keyboard cancels too.
    EXPECT_EQ(Track(TPM_RETURNCMD, [] { uitest::SendKey(GetOpenMenuWindow(), VK_ESCAPE); }), 0);
}

TEST_F(MenuTest, KeyboardChoosesTheSelectedItem)
{
    const BOOL chosen = Track(TPM_RETURNCMD,
                              []
                              {
                                  CWnd* menu = GetOpenMenuWindow();
                                  // A failed ASSERT leaves only this lambda, not the whole test.
                                  ASSERT_NE(menu, nullptr);
                                  char name[32] = {};
                                  GetClassName(menu->GetSafeHwnd(), name, sizeof(name));
                                  // "#32768" is the window class name Windows gives to pop-up
                                  // menus.
                                  EXPECT_STREQ(name, "#32768");
                                  uitest::SendKey(menu, VK_DOWN); // no greying here: 101 has no update
                                  uitest::SendKey(menu, VK_DOWN);
                                  uitest::SendKey(menu, VK_RETURN);
                              });
    EXPECT_EQ(chosen, 102);
}

// A pop-up taller than the work area keeps inside it and scrolls: resting on the bottom arrow
// moves the items, the wheel and the keys reach the last item, which a click then chooses.
TEST_F(MenuTest, AMenuTallerThanTheWorkAreaScrollsToItsLastItem)
{
    CMenu tall;
    tall.CreatePopupMenu();
    // The ids run from 1000 to 1199, so the last item, "Item 199", returns 1199.
    constexpr int kItems = 200;
    for (int i = 0; i < kItems; ++i)
        tall.AppendMenu(MF_STRING, static_cast<UINT>(1000 + i), ("Item " + std::to_string(i)).c_str());
    CRect work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    // The point just above the bottom arrow band, in the menu's client coordinates.
    const auto lastRow = [](CWnd* menu)
    {
        CRect client;
        menu->GetClientRect(&client);
        return CPoint(client.Width() / 2, client.bottom - 24);
    };
    // The same menu is opened twice, first scrolled with the mouse and then with the keyboard.
    // Both passes end with the same click and must give the same command.
    for (const bool byWheel : {true, false})
    {
        PostToUiThread(
            [&]
            {
                CWnd* menu = GetOpenMenuWindow();
                ASSERT_NE(menu, nullptr);
                CRect rect;
                menu->GetWindowRect(&rect);
                EXPECT_GE(rect.top, work.top);
                EXPECT_LE(rect.bottom, work.bottom);
                // The picture before scrolling. The menu's scroll position is not queried;
                // movement shows as a change in the pixels.
                const uitest::WindowImage first = uitest::PrintWindowToImage(menu);
                if (byWheel)
                {
                    // Moves the pointer to 4 pixels above the lower edge and leaves it there. No
                    // further input is sent, so the scrolling has to go on by itself while the
                    // test pumps messages.
                    uitest::SendMouseMove(menu, CPoint(rect.Width() / 2, rect.Height() - 4));
                    EXPECT_TRUE(uitest::PumpUntil(
                        [&] { return uitest::PrintWindowToImage(menu).pixels != first.pixels; }, 10000))
                        << "resting on the bottom arrow scrolls";
                    // One notch per item is enough to reach the end even if a notch moves the list
                    // by a single row. The negative delta scrolls down.
                    for (int notch = 0; notch < kItems; ++notch)
                        uitest::SendMouseWheel(menu, -WHEEL_DELTA, lastRow(menu));
                }
                else
                    uitest::SendKey(menu, VK_UP); // from no selection: the last item
                // The click chooses whatever row is now at the bottom. It also ends the menu,
                // which lets TrackPopupMenu below return.
                uitest::SendClick(menu, MK_LBUTTON, lastRow(menu));
            });
        EXPECT_EQ(tall.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &m_owner),
                  static_cast<BOOL>(1000 + kItems - 1))
            << (byWheel ? "wheel" : "keys");
    }
}

TEST_F(MenuTest, WithoutReturnCmdTheOwnerGetsWmCommand)
{
    // Without TPM_RETURNCMD the result only tells success. The command travels as a message, so
    // the test pumps until it has arrived.
    EXPECT_TRUE(Track(0, [] { ChooseMenuItem(102); }));
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_owner.Count(WM_COMMAND) == 1; }));
    EXPECT_EQ(LOWORD(m_owner.Last(WM_COMMAND)->wParam), 102);
    // A WM_COMMAND from a menu carries no control handle, so lParam is 0.
    EXPECT_EQ(m_owner.Last(WM_COMMAND)->lParam, 0);
}

// The desktop closes a window while a menu it owns is open (a taskbar's Close, say): the code that
// tracks the menu goes on with that window when the menu returns, so the menu ends at once and
// the close waits until the tracking call has returned.
TEST_F(MenuTest, ADesktopCloseDuringATrackedMenuWaitsUntilTheMenuHasReturned)
{
    bool closedInsideTheLoop = false;
    const BOOL chosen = Track(TPM_RETURNCMD,
                              [&]
                              {
                                  uitest::DesktopClose(&m_owner);
                                  // Read inside the menu's loop, directly after the request, to
                                  // show that the close was not delivered there.
                                  closedInsideTheLoop = m_owner.Count(WM_CLOSE) != 0;
                              });
    EXPECT_EQ(chosen, 0) << "the menu ended without a choice";
    EXPECT_FALSE(closedInsideTheLoop);
    // No messages have been pumped since the tracking call returned, so a postponed close must
    // still be waiting.
    EXPECT_EQ(m_owner.Count(WM_CLOSE), 0) << "the window is still whole when the call returns";
    EXPECT_EQ(GetModalLoopDepth(), 0);
    // Pumping delivers the postponed close. The recorded events stay readable because the C++
    // object outlives its window.
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_owner.Count(WM_CLOSE) == 1; }));
    EXPECT_EQ(m_owner.GetSafeHwnd(), nullptr) << "the default close destroys the window";

    // With no menu open the close goes at once.
    CRecordingWnd other;
    ASSERT_TRUE(wndtest::CreateTopLevel(other, CRect(500, 100, 700, 200)));
    // There is no pump between the request and the check, so the close has to arrive within the
    // call itself.
    uitest::DesktopClose(&other);
    EXPECT_EQ(other.Count(WM_CLOSE), 1);
}

// A dialog's loop that starts while a menu is open (a box posted from the network, say) ends the
// menu: otherwise the menu keeps the mouse and eats every key, and the box can never be answered.
TEST_F(MenuTest, ADialogLoopEndsAnOpenMenuAndGetsTheMouseAndKeys)
{
    // A modeless menu is open without a tracking call around it, while a tracked one has its own
    // loop, inside which the dialog's loop then runs. Both must give way.
    for (const bool modeless : {false, true})
    {
        SCOPED_TRACE(modeless ? "modeless menu" : "tracked menu");
        CRecordingWnd dialog;
        ASSERT_TRUE(wndtest::CreateTopLevel(dialog, CRect(500, 100, 700, 200)));
        CWnd* menuWnd = nullptr;
        bool checked = false;
        // Called directly for the modeless menu and from within the menu's loop for the tracked
        // one. The first checks confirm that the menu is open and holds the mouse before the
        // dialog starts.
        const auto runDialog = [&]
        {
            menuWnd = GetOpenMenuWindow();
            EXPECT_NE(menuWnd, nullptr);
            EXPECT_EQ(CWnd::GetCapture(), menuWnd);
            // Queued before RunModalLoop so that the checks run inside the dialog's loop.
            PostToUiThread(
                [&]
                {
                    const CWnd* open = GetOpenMenuWindow();
                    // The menu window may be gone already or merely hidden; both count as closed.
                    EXPECT_TRUE(open == nullptr || !open->IsWindowVisible());
                    // menuWnd serves only as an address to compare with here, as its window may no
                    // longer exist.
                    EXPECT_NE(CWnd::GetCapture(), menuWnd);
                    uitest::SendKey(&dialog, 'A');
                    EXPECT_EQ(dialog.Count(WM_KEYDOWN), 1) << "the key reaches the dialog";
                    checked = true;
                    // Without this RunModalLoop would not return and the test would hang.
                    dialog.EndModalLoop(IDOK);
                    EndMenu(); // lets the test finish when the menu stayed open
                });
            dialog.RunModalLoop(0);
        };
        if (modeless)
        {
            // OpenPopupMenu returns with the menu still open, so the dialog can be started right
            // after it.
            ASSERT_TRUE(OpenPopupMenu(m_popup.GetSafeHmenu(), 0, 150, 150, m_owner.GetSafeHwnd(), {}));
            runDialog();
        }
        else
            EXPECT_EQ(Track(TPM_RETURNCMD, runDialog), 0);
        // Shows that the posted checks really ran; if they had been lost, their expectations would
        // be skipped unnoticed.
        EXPECT_TRUE(checked);
        uitest::Pump(20);
        EXPECT_EQ(GetOpenMenu(), nullptr);
    }
}

TEST_F(MenuTest, UpdateHandlersGreyCheckAndRetitleBeforeTheMenuShows)
{
    // Starts as true so that the test also fails if the callback never runs.
    bool choseGreyed = true;
    Track(TPM_RETURNCMD,
          [&]
          {
              // The refused choice leaves the menu open, so EndMenu has to finish the tracking.
              choseGreyed = ChooseMenuItem(101) != FALSE;
              EndMenu();
          });
    EXPECT_EQ(m_owner.Count(WM_INITMENUPOPUP), 1);
    EXPECT_FALSE(choseGreyed) << "a greyed item cannot be chosen";
    // Read after the menu has closed: the update handlers changed m_popup itself, not just what
    // was on screen.
    EXPECT_EQ(m_popup.GetMenuState(101, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(m_popup.GetMenuState(102, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    std::string text;
    m_popup.GetMenuString(102, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "Renamed");
}

TEST_F(MenuTest, AcceleratorsTurnKeysIntoCommands)
{
    const HACCEL table = LoadAccelerators(128);
    ASSERT_NE(table, nullptr);
    struct Case
    {
        UINT vk;
        UINT keys;
        int command; // 0: no accelerator
    };
    // Modifiers must match exactly. Ctrl+N gives 57600, while N alone and Ctrl+Shift+N give
    // nothing.
    const Case cases[] = {{'N', MK_CONTROL, 57600},
                          {VK_TAB, MK_CONTROL | MK_SHIFT, 34477},
                          {VK_DELETE, MK_SHIFT, 57635},
                          {VK_F6, 0, 57680},
                          {'N', 0, 0},
                          {'N', MK_CONTROL | MK_SHIFT, 0}};
    for (const Case& c : cases)
    {
        // Drops the events of the previous case, so that Last cannot return an older command.
        m_owner.Clear();
        // TranslateAccelerator reads the modifiers as of the key being handled.
        class CTranslatingWnd : public CWnd
        {
        public:
            HACCEL table = nullptr;
            HWND target = nullptr;
            int result = 0;
            void OnKeyDown(UINT key, UINT, UINT) override
            {
                // Only the message and the key are filled in. The modifiers are not part of MSG,
                // which is why the call has to happen inside the key handler.
                MSG msg;
                msg.message = WM_KEYDOWN;
                msg.wParam = key;
                result = TranslateAccelerator(target, table, &msg);
            }
        } keys;
        ASSERT_TRUE(wndtest::CreateTopLevel(keys));
        keys.table = table;
        // Keys arrive at one window and commands go to another, so the test can tell the target
        // from the window with the key.
        keys.target = m_owner.GetSafeHwnd();
        uitest::SendKeyDown(&keys, c.vk, c.keys);
        EXPECT_EQ(keys.result != 0, c.command != 0) << c.vk;
        const auto* command = m_owner.Last(WM_COMMAND);
        if (c.command == 0)
        {
            EXPECT_EQ(command, nullptr);
        }
        else if (command != nullptr)
        {
            // The high word 1 marks a command that came from an accelerator; a menu choice has 0
            // there.
            EXPECT_EQ(command->wParam, MAKEWPARAM(c.command, 1));
        }
        // Releases the key pressed above, so the next case does not start with it held down.
        uitest::SendKeyUp(&keys, c.vk, c.keys);
    }
    std::string error;
    EXPECT_EQ(LoadAcceleratorsFromText("Ctrl+Q 1\nHyper+Q 2\n", &error), nullptr);
    EXPECT_NE(error.find("line 2"), std::string::npos);
}
// The key of a command its update handler greys, or of a disabled window, is taken (the
// focus window does not see it) and sends nothing.
TEST_F(MenuTest, AcceleratorsOfDisabledCommandsAndWindowsSendNothing)
{
    // m_owner greys 101 in its update handler and leaves 102 enabled, so the two keys differ only
    // in that.
    const HACCEL table = LoadAcceleratorsFromText("Ctrl+Q 101\nCtrl+R 102\n");
    ASSERT_NE(table, nullptr);
    class CTranslatingWnd : public CWnd
    {
    public:
        HACCEL table = nullptr;
        HWND target = nullptr;
        int result = 0;
        void OnKeyDown(UINT key, UINT, UINT) override
        {
            MSG msg;
            msg.message = WM_KEYDOWN;
            msg.wParam = key;
            result = TranslateAccelerator(target, table, &msg);
        }
    } keys;
    ASSERT_TRUE(wndtest::CreateTopLevel(keys));
    keys.table = table;
    keys.target = m_owner.GetSafeHwnd();
    struct Case
    {
        UINT vk;
        bool ownerEnabled;
        int sent; // 0: none
    };
    // Q maps to the greyed 101 and sends nothing. R sends 102 while the owner is enabled, and
    // nothing once it is disabled.
    const Case cases[] = {{'Q', true, 0}, {'R', true, 102}, {'R', false, 0}};
    for (const Case& c : cases)
    {
        m_owner.Clear();
        m_owner.EnableWindow(c.ownerEnabled);
        // Reset so that a 1 left from the previous case cannot pass for this one.
        keys.result = 0;
        uitest::SendKey(&keys, c.vk, MK_CONTROL);
        // Expected in each case, also where nothing is sent: the result tells that the key was
        // used up, not that a command went out.
        EXPECT_EQ(keys.result, 1) << c.vk << " taken";
        const auto* command = m_owner.Last(WM_COMMAND);
        EXPECT_EQ(command != nullptr ? static_cast<int>(LOWORD(command->wParam)) : 0, c.sent) << c.vk;
    }
    m_owner.EnableWindow(TRUE);
    DestroyAcceleratorTable(table);
}

// A frame made from a resource keeps its table with its window, for the windows that offer
// keys to it first; the table goes with the window.
TEST_F(MenuTest, AFrameLoadedFromAResourceKeepsItsTableWithItsWindow)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128, WS_POPUP));
    ASSERT_NE(frame.m_hAccelTable, nullptr);
    EXPECT_EQ(GetWindowAccelerators(frame.GetSafeHwnd()), frame.m_hAccelTable);
    // Saved beforehand, because the frame no longer knows its handle after DestroyWindow.
    const HWND gone = frame.GetSafeHwnd();
    frame.DestroyWindow();
    EXPECT_EQ(GetWindowAccelerators(gone), nullptr);
}

TEST_F(MenuTest, AFrameKeepsItsAcceleratorTable)
{
    const HACCEL table = LoadAcceleratorsFromText("Ctrl+Q 9001\n");
    ASSERT_NE(table, nullptr);
    // A window starts without a table. Setting one stores it, setting nullptr clears it, and
    // destroying the window removes the entry too.
    EXPECT_EQ(GetWindowAccelerators(m_owner.GetSafeHwnd()), nullptr);
    SetWindowAccelerators(m_owner.GetSafeHwnd(), table);
    EXPECT_EQ(GetWindowAccelerators(m_owner.GetSafeHwnd()), table);
    SetWindowAccelerators(m_owner.GetSafeHwnd(), nullptr);
    EXPECT_EQ(GetWindowAccelerators(m_owner.GetSafeHwnd()), nullptr);
    SetWindowAccelerators(m_owner.GetSafeHwnd(), table);
    const HWND gone = m_owner.GetSafeHwnd();
    m_owner.DestroyWindow();
    EXPECT_EQ(GetWindowAccelerators(gone), nullptr);
    // The test made this table itself and destroys it after the window that referred to it is
    // gone.
    DestroyAcceleratorTable(table);
}
} // namespace
