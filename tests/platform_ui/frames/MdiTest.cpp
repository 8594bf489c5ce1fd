#include "platform/frames/Frame.h"

#include "platform/base/UiThread.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mdi_tests
{
struct Logged
{
    std::string who;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Who ran each command (by name), and the WM_MDIACTIVATE messages seen.
struct Journal
{
    std::vector<Logged> mdiActivations;
    std::map<UINT, std::string> ranBy;
};

// Runs the commands in `handles` (recording who ran them); checks their items on update.
bool Handle(const std::vector<UINT>& handles, const std::string& name, Journal& journal, UINT id, int code,
            void* extra, AFX_CMDHANDLERINFO* info)
{
    if (std::find(handles.begin(), handles.end(), id) == handles.end())
        return false;
    if (code == CN_COMMAND && info == nullptr)
        journal.ranBy[id] = name;
    else if (code == CN_UPDATE_COMMAND_UI && extra != nullptr)
        static_cast<CCmdUI*>(extra)->SetCheck(1);
    return true;
}

// A frame with its own command handlers, recording WM_MDIACTIVATE.
template <class Base> class CHandling : public Base
{
public:
    CHandling(std::string name, Journal* journal) : m_name(std::move(name)), m_journal(journal) {}
    BOOL OnFrameCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        return Handle(m_handles, m_name, *m_journal, id, code, extra, info) ||
               Base::OnFrameCmdMsg(id, code, extra, info);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MDIACTIVATE)
            m_journal->mdiActivations.push_back({m_name, message, wParam, lParam});
        return Base::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> m_handles;
    std::string m_name;
    Journal* m_journal;
};

class CViewWnd : public CWnd
{
public:
    CViewWnd(std::string name, Journal* journal) : m_name(std::move(name)), m_journal(journal) {}
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        return Handle(m_handles, m_name, *m_journal, id, code, extra, info) ||
               CWnd::OnCmdMsg(id, code, extra, info);
    }
    std::vector<UINT> m_handles;
    std::string m_name;
    Journal* m_journal;
};

using CMainFrameWnd = CHandling<CMDIFrameWnd>;
using CChildFrameWnd = CHandling<CMDIChildWnd>;

// Remembers which window command reached the hook, without arranging.
class CArrangingFrame : public CMainFrameWnd
{
public:
    using CMainFrameWnd::CMainFrameWnd;
    std::vector<UINT> m_arranged;
    bool m_ownArrangement = true;
    BOOL OnMDIWindowCmd(UINT id) override
    {
        m_arranged.push_back(id);
        return m_ownArrangement ? TRUE : CMainFrameWnd::OnMDIWindowCmd(id);
    }
};

class CApp : public CWinApp
{
public:
    explicit CApp(Journal* journal) : m_journal(journal) {}
    BOOL OnCmdMsg(UINT id, int code, void*, AFX_CMDHANDLERINFO*) override
    {
        if (id != 103 || code != CN_COMMAND)
            return FALSE;
        m_journal->ranBy[id] = "app";
        return TRUE;
    }
    Journal* m_journal;
};

class MdiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            m_frame.Create(nullptr, "Main", WS_POPUP | WS_VISIBLE, CRect(100, 100, 700, 500), nullptr, 128));
        ASSERT_NE(m_frame.GetMDIClient(), nullptr);
    }
    void TearDown() override
    {
        m_children.clear();
        m_frame.DestroyWindow();
    }
    // A child frame with a view as its first pane.
    CChildFrameWnd* AddChild(const std::string& name)
    {
        auto child = std::make_unique<CChildFrameWnd>(name, &m_journal);
        EXPECT_TRUE(
            child->Create(nullptr, name.c_str(), WS_CHILD | WS_VISIBLE, CFrameWnd::rectDefault, &m_frame));
        auto view = std::make_unique<CViewWnd>(name + ".view", &m_journal);
        EXPECT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), child.get(),
                                 AFX_IDW_PANE_FIRST));
        child->RecalcLayout();
        CChildFrameWnd* raw = child.get();
        m_views.push_back(std::move(view));
        m_children.push_back(std::move(child));
        return raw;
    }
    std::vector<std::string> ZOrder()
    {
        std::vector<std::string> names;
        for (CWnd* w : m_frame.GetMDIClient()->GetChildren())
            if (auto* child = dynamic_cast<CChildFrameWnd*>(w))
                names.push_back(child->m_name);
        return names;
    }
    std::string Active(BOOL* maximized = nullptr)
    {
        auto* child = dynamic_cast<CChildFrameWnd*>(m_frame.MDIGetActive(maximized));
        return child != nullptr ? child->m_name : "";
    }
    Journal m_journal;
    CArrangingFrame m_frame{"frame", &m_journal};
    std::vector<std::unique_ptr<CViewWnd>> m_views;
    std::vector<std::unique_ptr<CChildFrameWnd>> m_children;
};

// Each activation tells the child losing it and the child gaining it, both
// with (losing, gaining); next brings up the child below and sends the one
// left to the bottom, previous brings up the bottom one.
TEST_F(MdiTest, ActivationNextAndPreviousFollowTheZOrder)
{
    CChildFrameWnd* a = AddChild("a");
    CChildFrameWnd* b = AddChild("b");
    AddChild("c");
    EXPECT_EQ(Active(), "c");
    EXPECT_EQ(ZOrder(), (std::vector<std::string>{"c", "b", "a"}));
    ASSERT_GE(m_journal.mdiActivations.size(), 2u);
    const Logged& lost = m_journal.mdiActivations[m_journal.mdiActivations.size() - 2];
    EXPECT_EQ(lost.who, "b");
    EXPECT_EQ(lost.wParam, reinterpret_cast<WPARAM>(b->GetSafeHwnd()));

    struct Case
    {
        const char* step;
        void (*run)(CMDIFrameWnd&);
        std::string active;
        std::vector<std::string> zOrder;
    } const cases[] = {
        {"next", [](CMDIFrameWnd& f) { f.MDINext(); }, "b", {"b", "a", "c"}},
        {"next", [](CMDIFrameWnd& f) { f.MDINext(); }, "a", {"a", "c", "b"}},
        {"next", [](CMDIFrameWnd& f) { f.MDINext(); }, "c", {"c", "b", "a"}},
        {"previous", [](CMDIFrameWnd& f) { f.MDIPrev(); }, "a", {"a", "c", "b"}},
        {"previous", [](CMDIFrameWnd& f) { f.MDIPrev(); }, "b", {"b", "a", "c"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        const std::string before = Active();
        m_journal.mdiActivations.clear();
        c.run(m_frame);
        EXPECT_EQ(Active(), c.active);
        EXPECT_EQ(ZOrder(), c.zOrder);
        ASSERT_EQ(m_journal.mdiActivations.size(), 2u);
        EXPECT_EQ(m_journal.mdiActivations[0].who, before);
        EXPECT_EQ(m_journal.mdiActivations[1].who, c.active);
        EXPECT_EQ(m_journal.mdiActivations[1].wParam, m_journal.mdiActivations[0].wParam);
        EXPECT_EQ(m_journal.mdiActivations[1].lParam, m_journal.mdiActivations[0].lParam);
    }
    // WM_MDINEXT as the program's own commands send it.
    m_frame.GetMDIClient()->SendMessage(WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), "a");
    m_frame.MDIActivate(a);
    EXPECT_EQ(Active(), "a");
}

// A maximised active child fills the client area and hands its state to the
// child activated next, or to a new one; destroying the active child brings
// up the next one.
TEST_F(MdiTest, MaximisedStatePassesOnAndDestroyingActivatesTheNext)
{
    CChildFrameWnd* a = AddChild("a");
    CChildFrameWnd* b = AddChild("b");
    CRect normalA;
    a->GetWindowRect(&normalA);
    m_frame.GetMDIClient()->ScreenToClient(&normalA);
    m_frame.MDIMaximize(a);
    BOOL maximized = FALSE;
    EXPECT_EQ(Active(&maximized), "a");
    EXPECT_TRUE(maximized);
    CRect client;
    m_frame.GetMDIClient()->GetClientRect(&client);
    CRect r;
    a->GetWindowRect(&r);
    EXPECT_EQ(r.Size(), client.Size());

    m_frame.MDIActivate(b);
    EXPECT_EQ(Active(&maximized), "b");
    EXPECT_TRUE(maximized);
    EXPECT_FALSE(a->IsZoomed());
    a->GetWindowRect(&r);
    m_frame.GetMDIClient()->ScreenToClient(&r);
    EXPECT_EQ(r, normalA);

    CChildFrameWnd* c = AddChild("c");
    EXPECT_EQ(Active(&maximized), "c");
    EXPECT_TRUE(maximized);
    EXPECT_FALSE(b->IsZoomed());

    WINDOWPLACEMENT placement;
    ASSERT_TRUE(c->GetWindowPlacement(&placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    m_frame.MDIRestore(c);
    EXPECT_EQ(Active(&maximized), "c");
    EXPECT_FALSE(maximized);

    c->MDIDestroy();
    EXPECT_EQ(Active(), "b");
    b->DestroyWindow();
    EXPECT_EQ(Active(), "a");
    a->SendMessage(WM_CLOSE);
    EXPECT_EQ(Active(), "");
}

// The active child's menu shows in the frame; with no child (or a child
// without one) the frame's own menu shows.
TEST_F(MdiTest, TheFrameShowsTheActiveChildsMenu)
{
    const HMENU frameMenu = m_frame.m_hMenuDefault;
    ASSERT_NE(frameMenu, nullptr);
    CMenu document;
    ASSERT_TRUE(document.LoadMenu(276));
    CChildFrameWnd* withMenu = AddChild("with");
    withMenu->SetHandles(document.GetSafeHmenu(), nullptr);
    CChildFrameWnd* without = AddChild("without");
    const auto shown = [&]
    { return m_frame.GetMenu() != nullptr ? m_frame.GetMenu()->GetSafeHmenu() : nullptr; };
    struct Case
    {
        CChildFrameWnd* activate;
        HMENU expected;
    } const cases[] = {
        {withMenu, document.GetSafeHmenu()}, {without, frameMenu}, {withMenu, document.GetSafeHmenu()}};
    for (const Case& c : cases)
    {
        m_frame.MDIActivate(c.activate);
        EXPECT_EQ(shown(), c.expected) << c.activate->m_name;
    }
    without->DestroyWindow();
    withMenu->DestroyWindow();
    EXPECT_EQ(shown(), frameMenu);
}

// Commands reach the active child's view, then the child frame, then the
// MDI frame, then the application: the first that handles one runs it.
TEST_F(MdiTest, CommandsRouteFromTheActiveViewOutwards)
{
    CApp app(&m_journal);
    CChildFrameWnd* child = AddChild("child");
    auto* view = dynamic_cast<CViewWnd*>(child->GetActiveView());
    ASSERT_NE(view, nullptr);
    view->m_handles = {100, 104};
    child->m_handles = {101, 104};
    m_frame.m_handles = {102, 104};
    struct Case
    {
        UINT id;
        std::string ranBy;
    } const cases[] = {{100, "child.view"}, {101, "child"},      {102, "frame"},
                       {103, "app"},        {104, "child.view"}, {105, ""}};
    for (const Case& c : cases)
    {
        m_journal.ranBy.clear();
        m_frame.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
        EXPECT_EQ(m_journal.ranBy[c.id], c.ranBy) << c.id;
    }
    // Command update takes the same road.
    CCmdUI update;
    update.m_nID = 100;
    EXPECT_TRUE(update.DoUpdate(&m_frame, FALSE));
    // Without an active child the frame and the application answer.
    child->DestroyWindow();
    m_journal.ranBy.clear();
    m_frame.SendMessage(WM_COMMAND, MAKEWPARAM(100, 0), 0);
    m_frame.SendMessage(WM_COMMAND, MAKEWPARAM(102, 0), 0);
    EXPECT_EQ(m_journal.ranBy.count(100), 0u);
    EXPECT_EQ(m_journal.ranBy[102], "frame");
}

// The window commands go to the frame's arrangement hook; the default one
// arranges through the MDI client.
TEST_F(MdiTest, WindowCommandsReachTheArrangementHook)
{
    AddChild("a");
    AddChild("b");
    AddChild("c");
    for (UINT id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE})
        m_frame.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    EXPECT_EQ(m_frame.m_arranged, (std::vector<UINT>{ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ,
                                                     ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE}));

    m_frame.m_ownArrangement = false;
    CRect client;
    m_frame.GetMDIClient()->GetClientRect(&client);
    const auto place = [&](const std::string& name)
    {
        for (auto& child : m_children)
            if (child->m_name == name)
            {
                CRect r;
                child->GetWindowRect(&r);
                m_frame.GetMDIClient()->ScreenToClient(&r);
                return r;
            }
        return CRect();
    };
    m_frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_WINDOW_TILE_VERT, 0), 0);
    const int third = client.Width() / 3;
    EXPECT_EQ(place("c"), CRect(0, 0, third, client.Height())); // the active child first
    EXPECT_EQ(place("b"), CRect(third, 0, client.Width() * 2 / 3, client.Height()));
    m_frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_WINDOW_TILE_HORZ, 0), 0);
    EXPECT_EQ(place("c"), CRect(0, 0, client.Width(), client.Height() / 3));
    m_frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_WINDOW_CASCADE, 0), 0);
    EXPECT_EQ(place("a").TopLeft(), CPoint(0, 0));
    EXPECT_GT(place("c").left, place("b").left);
    EXPECT_EQ(place("c").Size(), place("a").Size());
    EXPECT_EQ(Active(), "c");
}

// The window menu lists the child frames in the order they were made, the active one checked,
// and lists them afresh each time it opens; choosing one activates it.
TEST_F(MdiTest, TheWindowMenuListsTheChildrenAndActivatesTheChosenOne)
{
    AddChild("a & co");
    CChildFrameWnd* b = AddChild("b");
    AddChild("c");
    CMenu window;
    window.CreatePopupMenu();
    window.AppendMenu(MF_STRING, ID_WINDOW_CASCADE, "&Cascade");
    const auto open = [&](UINT choose)
    {
        std::vector<std::string> items;
        PostToUiThread(
            [&]
            {
                for (int i = 0; i < window.GetMenuItemCount(); ++i)
                {
                    std::string text;
                    window.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
                    const bool checked =
                        (window.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0;
                    items.push_back(text + (checked ? " *" : ""));
                }
                if (choose == 0 || !ChooseMenuItem(choose))
                    EndMenu();
            });
        window.TrackPopupMenu(TPM_LEFTALIGN, 150, 150, &m_frame);
        uitest::Pump(20);
        return items;
    };
    EXPECT_EQ(open(0), (std::vector<std::string>{"&Cascade", "", "&1 a && co", "&2 b", "&3 c *"}));
    open(AFX_IDM_FIRST_MDICHILD + 1);
    EXPECT_EQ(Active(), "b");
    b->DestroyWindow();
    EXPECT_EQ(open(0), (std::vector<std::string>{"&Cascade", "", "&1 a && co", "&2 c *"}));
}

// A click in an inactive child's view makes that child active and gives its view the keyboard.
TEST_F(MdiTest, AClickInAChildActivatesIt)
{
    CChildFrameWnd* a = AddChild("a");
    AddChild("b");
    m_frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_WINDOW_TILE_VERT, 0), 0); // side by side: both visible
    CWnd* viewA = a->GetActiveView();
    uitest::SendMouseDown(viewA, MK_LBUTTON, CPoint(3, 3));
    uitest::SendMouseUp(viewA, MK_LBUTTON, CPoint(3, 3));
    EXPECT_EQ(Active(), "a");
    EXPECT_EQ(CWnd::GetFocus(), viewA);
}

// Keys: the active child's accelerators first, then the frame's; either
// command goes to the frame and is routed from there.
TEST_F(MdiTest, AcceleratorsOfTheChildComeBeforeTheFrames)
{
    CChildFrameWnd* child = AddChild("child");
    child->m_hAccelTable = LoadAcceleratorsFromText("Ctrl+K 101\n");
    m_frame.m_hAccelTable = LoadAcceleratorsFromText("Ctrl+K 102\nCtrl+J 102\n");
    child->m_handles = {101};
    m_frame.m_handles = {102};
    CWnd* view = child->GetActiveView();
    uitest::SendKey(view, 'K', MK_CONTROL);
    uitest::SendKey(view, 'J', MK_CONTROL);
    EXPECT_EQ(m_journal.ranBy[101], "child");
    EXPECT_EQ(m_journal.ranBy[102], "frame");
    DestroyAcceleratorTable(child->m_hAccelTable);
    DestroyAcceleratorTable(m_frame.m_hAccelTable);
    child->m_hAccelTable = nullptr;
    m_frame.m_hAccelTable = nullptr;
}
} // namespace mdi_tests
namespace mdi_tests
{
// A child frame wholly covered by its view still gets WM_PAINT for its
// update region, so the event loop clears it as it does for any window.
TEST_F(MdiTest, AChildFrameCoveredByItsViewHasItsDirtyAreaServed)
{
    CChildFrameWnd* child = AddChild("a");
    child->MoveWindow(10, 10, 300, 200);
    CRect dirty;
    child->Invalidate();
    ASSERT_TRUE(child->GetUpdateRect(&dirty));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !child->GetUpdateRect(&dirty); }, 5000));
}
} // namespace mdi_tests
