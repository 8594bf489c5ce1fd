// The heat map view against the fake data service: the directory and group
// requests and replies, one of each kind in flight, failures, Refresh, the
// stock filter, the menus, the page record, cells and hover, and a view
// closed while its request is out.
#include "views/grouprotation/HeatMapView.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/ControlMessages.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/Menu.h"
#include "platform/window/Application.h"
#include "tests/dataservice/DataServiceFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/DlgHeatMapFilter.h"
#include "views/grouprotation/DlgHeatMapToolTips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace heatmap_view_test
{
constexpr const char* kPath = "/data/optionsvolumeheatmap";
// The same limit bounds the gate waits further down, so a gate that stays shut holds a service
// call for 20 seconds at most instead of hanging the run.
constexpr int kWaitMs = 20000;

// Once the next modal dialog shows (found through its focused control's parent holding
// `probeId`), lets `act` work on it and presses OK.
void AnswerNextDialog(int probeId, std::function<void(CWnd*)> act)
{
    // Must be called before the dialog is opened, since a modal call returns only after OK. The
    // posted check runs from the dialog's own message loop; if it runs too early, it posts itself
    // again and tries on the next turn.
    PostToUiThread(
        [probeId, act]
        {
            CWnd* focus = CWnd::GetFocus();
            CWnd* dialog = focus != nullptr ? focus->GetParent() : nullptr;
            // No focus, a focused window without a parent and a parent lacking the probe control
            // all count as "not shown yet", so a wrong probeId keeps this reposting rather than
            // pressing OK on another window.
            if (dialog == nullptr || dialog->GetDlgItem(probeId) == nullptr)
            {
                AnswerNextDialog(probeId, act);
                return;
            }
            act(dialog);
            // Sent, not posted, so the OK handler reads the controls before this call returns.
            // Whatever `act` sets has to be in place by now.
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                reinterpret_cast<LPARAM>(dialog->GetDlgItem(IDOK)->GetSafeHwnd()));
        });
}

// Gives each test a visible host window, a client talking to the fake service and a hook that
// collects message box texts. A test then calls Open() for a view with its directory loaded, or
// MakeView() for one that has asked for nothing yet.
class HeatMapViewTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        EnsureGuiApplication();
        // Skipped once the glyph font has a handle, so later tests in the same process don't load
        // the fonts again.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        StartSession(MakeClient());
        // Has to be set before a view sends its first request; TearDown sets it back to null after
        // the last reply is handled.
        SetHeatMapDataServiceClient(client.get());
        // A real message box would block the test until somebody clicked it. The hook answers OK
        // at once and keeps the text, so tests can check both what was said and that nothing was
        // said.
        previousHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                boxes.push_back(text);
                return IDOK;
            });
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 800), nullptr, 0));
    }

    void TearDown() override
    {
        // Some tests destroy the window or drop the view themselves, so both the pointer and the
        // handle are checked.
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        host.DestroyWindow();
        // The order matters: the windows go first, then the requests still queued run out, and one
        // pump handles what they posted while the client and the hook are still installed.
        if (client)
            client->WaitForQueuedRequests();
        uitest::Pump(0);
        SetHeatMapDataServiceClient(nullptr);
        SetMessageBoxHook(previousHook);
        DataServiceFixture::TearDown();
    }

    void MakeView()
    {
        // Assigning here deletes an earlier view object, so a test that makes a second view
        // destroys the first one's window beforehand.
        view = std::make_unique<CHeatMapView>(-1);
        ASSERT_TRUE(view->Create(nullptr, "Options Volume Heat Map", WS_CHILD | WS_VISIBLE,
                                 CRect(0, 0, 1200, 800), &host, 0xE900));
    }
    CHeatMapInfo& Info() { return view->GetInfo(); }
    CMXTreeMap& TreeMap() { return Info().GetTreeMap(); }
    // Pumps messages until neither kind of request is out. It also returns true at once when
    // nothing was sent, so tests that care whether a request went out count HeatMapCalls() as
    // well.
    bool Settled()
    {
        return uitest::PumpUntil([&] { return !Info().IsDirectoryInFlight() && !Info().IsGroupInFlight(); },
                                 kWaitMs);
    }
    // A new view with its directory in.
    void Open()
    {
        // Leaves exactly one heat map call on record, the directory, which is why the counts in
        // the tests that use this start from 1.
        MakeView();
        view->AfterOpening(1);
        ASSERT_TRUE(Settled());
        ASSERT_NE(Info().GetRoot(), nullptr);
    }
    // Keeps only the heat map path, in the order the service recorded the calls, so back() is the
    // latest one. The result is a copy: calls made afterwards need a fresh fetch.
    std::vector<FakeDataServiceCall> HeatMapCalls() const
    {
        std::vector<FakeDataServiceCall> calls;
        for (const FakeDataServiceCall& call : service.Calls())
            if (call.path == kPath)
                calls.push_back(call);
        return calls;
    }
    // Both buttons are disabled while a directory or group request is out, so this is the visible
    // side of the two in-flight flags.
    bool OptionButtonsEnabled()
    {
        return Info().GetForm().GetMenuButton(CHeatMapForm::kOptionTypeId)->IsWindowEnabled() &&
               Info().GetForm().GetMenuButton(CHeatMapForm::kStrikesId)->IsWindowEnabled();
    }
    // Clicks a cell on show (a group inside its sector block, or a cell), each time
    // a little elsewhere, so that no two clicks make a double click.
    void ClickCell(CMXTreeMapItem* item)
    {
        // The item must be laid out in the tree on show, because its pixel rectangle supplies the
        // point. For a 90 by 60 cell at the origin the first click lands at (30, 40), the next at
        // (36, 40), then at (30, 40) again.
        const CRect rect = item->GetPixelRect();
        const int shift = (clicks++ % 2) * 6;
        uitest::SendClick(&TreeMap(), MK_LBUTTON,
                          CPoint(rect.left + rect.Width() / 3 + shift, rect.top + rect.Height() * 2 / 3));
    }
    int clicks = 0;
    // The index is a position in the current order, heaviest sector first, so a new sort method
    // can put another sector there. A refresh builds a new tree; tests that refresh keep the
    // integer code and look the item up again rather than reuse an old pointer.
    CHeatMapItem* Sector(size_t index) { return Info().GetRoot()->ChildAt(index); }
    std::string ButtonText(UINT id)
    {
        std::string text;
        Info().GetForm().GetMenuButton(id)->GetWindowText(text);
        return text;
    }

    CWnd host;
    // Declared after the host, so it is destroyed before its parent window object even if TearDown
    // did not reset it.
    std::unique_ptr<CHeatMapView> view;
    std::vector<std::string> boxes;
    MessageBoxHook previousHook;
};

TEST_F(HeatMapViewTest, ANewViewAsksForTheDirectoryAndShowsEverySectorWithItsGroups)
{
    MakeView();
    view->AfterOpening(1);
    // The flag is already set when AfterOpening returns. No messages have been pumped yet, so the
    // busy state can be checked here without racing the reply.
    EXPECT_TRUE(Info().IsDirectoryInFlight());
    EXPECT_FALSE(OptionButtonsEnabled());
    const std::string asOf = Info().GetForm().GetAsOfText();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(asOf.rfind("As of ", 0), 0u) << asOf;
    EXPECT_TRUE(asOf.ends_with(" AM") || asOf.ends_with(" PM")) << asOf;
    view->AfterOpening(1); // a second directory request while one is out is ignored
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(OptionButtonsEnabled());

    const std::vector<FakeDataServiceCall> calls = HeatMapCalls();
    // Two AfterOpening calls but one request: the second was dropped, not queued for later.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Get("group"), "0");
    // These are the defaults of a new view: monthly options and 5 strikes, the same choices the
    // menu test finds already set.
    EXPECT_EQ(calls[0].Get("type"), "M");
    EXPECT_EQ(calls[0].Get("offset"), "0");
    EXPECT_EQ(calls[0].Get("strikes"), "5");
    EXPECT_EQ(calls[0].Get("orderbyoi"), "true");

    CHeatMapItem* root = Info().GetRoot();
    EXPECT_EQ(root->name, "All Sectors");
    EXPECT_EQ(root->backgroundColor, RGB(255, 204, 0));
    EXPECT_EQ(Info().GetShownItem(), root);
    ASSERT_EQ(root->GetChildren().size(), 11u);
    size_t groups = 0;
    double shares = 0.0;
    for (size_t s = 0; s < 11; ++s)
    {
        CHeatMapItem* sector = Sector(s);
        EXPECT_TRUE(sector->isGroup);
        // The rank is the sector's index in descending weight order, so 0 is the heaviest.
        EXPECT_EQ(sector->rank, static_cast<int>(s));
        shares += sector->secondWeight;
        if (s > 0)
        {
            EXPECT_GE(Sector(s - 1)->secondWeight, sector->secondWeight);
        }
        for (size_t g = 0; g < sector->GetChildren().size(); ++g)
        {
            // isLeaf doubles as the "needs load" mark. The directory brings groups without their
            // symbols, and a click on a group so marked sends the request.
            EXPECT_TRUE(sector->ChildAt(g)->isLeaf) << "needs load";
            EXPECT_EQ(sector->ChildAt(g)->parentName, sector->name);
        }
        groups += sector->GetChildren().size();
    }
    EXPECT_EQ(groups, 154u);
    // Sector weights are fractions of the whole, so they add up to 1; the tolerance covers the
    // rounding of eleven additions.
    EXPECT_NEAR(shares, 1.0, 1e-9);
}

TEST_F(HeatMapViewTest, GroupClicksLoadOneGroupAtATime)
{
    Open();
    // These pointers stay good through the whole test because only groups are loaded; no directory
    // reply replaces the tree.
    CHeatMapItem* first = Sector(0)->ChildAt(0);
    CHeatMapItem* second = Sector(1)->ChildAt(0);
    const int firstCode = first->code;
    ClickCell(first);
    EXPECT_TRUE(Info().IsGroupInFlight());
    // The mark is cleared when the request goes out, not when the reply arrives. A failed reply
    // has to set it again, or the group could not be loaded by another click.
    EXPECT_FALSE(first->isLeaf);
    EXPECT_FALSE(OptionButtonsEnabled());
    ClickCell(second); // ignored while the first is out
    EXPECT_TRUE(second->isLeaf);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Info().GetShownItem(), first);
    ASSERT_TRUE(first->HasChildren());
    EXPECT_EQ(first->ChildAt(0)->GetLevel(), CHeatMapItem::kSymbol);
    // The fake service names symbols after their group: code 101 gives names starting with
    // "H101S". This proves that the children belong to the group asked for.
    EXPECT_EQ(first->ChildAt(0)->name.find("H" + std::to_string(firstCode) + "S"), 0u);
    for (size_t i = 1; i < first->GetChildren().size(); ++i)
        EXPECT_GE(first->ChildAt(i - 1)->secondWeight, first->ChildAt(i)->secondWeight);

    std::vector<FakeDataServiceCall> calls = HeatMapCalls();
    // One directory and one group call; the click on the second group sent nothing.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Get("group"), std::to_string(firstCode));

    // Back to the root by its crumb, then the second group loads.
    TreeMap().ShowNode(Info().GetRoot());
    ClickCell(second);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Info().GetShownItem(), second);
    EXPECT_EQ(HeatMapCalls().size(), 3u);
}

TEST_F(HeatMapViewTest, RefreshShowsTheSameSectorOrGroupAgain)
{
    Open();
    CHeatMapItem* group = Sector(2)->ChildAt(3);
    // The codes are copied now because Refresh replaces the tree, after which `group` may no
    // longer be used.
    const int groupCode = group->code;
    const int sectorCode = Sector(2)->code;
    Info().RequestGroup(group);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Info().GetShownItem(), group);

    // Goes through the form's command, as the button does; further down Refresh() is called
    // directly.
    Info().GetForm().SendMessage(WM_COMMAND, CHeatMapForm::kRefreshId);
    // This one wait spans two requests. It relies on the directory reply sending the follow-up
    // group request before both flags can be seen clear.
    ASSERT_TRUE(Settled());
    CHeatMapItem* shown = Info().GetShownItem();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->code, groupCode) << "the group came back in the new tree";
    EXPECT_TRUE(shown->HasChildren());
    std::vector<FakeDataServiceCall> calls = HeatMapCalls();
    // Directory and group from the start of the test, then directory and group again from the
    // refresh.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].Get("group"), "0");
    EXPECT_EQ(calls[3].Get("group"), std::to_string(groupCode));
    // Zero means nothing is waiting to be shown again, so a later directory reply won't jump to
    // this group.
    EXPECT_EQ(Info().reselectCode, 0);

    // With a sector on show the directory alone is enough, since sectors come with it. That makes
    // the total 4 + 1 = 5 calls, with no group request.
    TreeMap().ShowNode(shown->ParentItem());
    Info().Refresh();
    ASSERT_TRUE(Settled());
    ASSERT_NE(Info().GetShownItem(), nullptr);
    EXPECT_EQ(Info().GetShownItem()->code, sectorCode);
    EXPECT_EQ(Info().GetShownItem()->GetLevel(), CHeatMapItem::kSector);
    EXPECT_EQ(HeatMapCalls().size(), 5u);
}

TEST_F(HeatMapViewTest, ADirectoryReplyLeavesTheViewBusyWhileAGroupIsStillOut)
{
    Open();
    // Group calls wait at the service until the test lets them go (shared: a call may still
    // be leaving the wait when the test ends).
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        void LetGo()
        {
            {
                // The flag changes under the lock, so a waiter that has just found the gate shut
                // cannot miss the notification before it starts to sleep.
                std::lock_guard guard(lock);
                open = true;
            }
            opened.notify_all();
        }
    };
    const auto gate = std::make_shared<Gate>();
    service.SetObserver(
        [gate](const FakeDataServiceCall& call)
        {
            // Directory calls carry group "0" and pass straight through; only calls for a real
            // group are held.
            if (call.path != kPath || call.Get("group") == "0")
                return;
            std::unique_lock guard(gate->lock);
            // The predicate covers a gate opened before the wait began as well as spurious
            // wake-ups.
            gate->opened.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return gate->open; });
        });
    // Opens the gate even when an ASSERT leaves the test early. Otherwise TearDown would wait for
    // the held request until the time limit ran out.
    struct Opener
    {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->LetGo(); }
    } opener{gate};
    Info().RequestGroup(Sector(0)->ChildAt(0));
    // A directory request may go out while a group is still loading; the limit of one in flight
    // applies to each kind separately.
    Info().Refresh();
    // Settled() can't be used here: it also waits for the group, which is held until the gate
    // opens.
    const bool directoryIn = uitest::PumpUntil([&] { return !Info().IsDirectoryInFlight(); }, kWaitMs);
    EXPECT_TRUE(directoryIn);
    EXPECT_TRUE(Info().IsGroupInFlight());
    EXPECT_FALSE(OptionButtonsEnabled()) << "the group's answer is still to come";
    EXPECT_TRUE(view->GetThrobber().IsRunning());
    gate->LetGo();
    ASSERT_TRUE(Settled());
    // Taken off once both replies are in, so later calls to the service no longer go through the
    // gate.
    service.SetObserver(nullptr);
    EXPECT_TRUE(OptionButtonsEnabled());
    EXPECT_FALSE(view->GetThrobber().IsRunning());
}

TEST_F(HeatMapViewTest, ARefreshWithAGroupOutEndsOnTheNewTreesGroupWhateverAnswersFirst)
{
    // Each kind of call waits at the service until the test lets it go.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        void LetGo()
        {
            {
                std::lock_guard guard(lock);
                open = true;
            }
            opened.notify_all();
        }
        void Wait()
        {
            std::unique_lock guard(lock);
            opened.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return open; });
        }
    };
    // Directory and group replies have a gate each, so either one can be released first. The
    // destructor opens both when the last owner lets go, so no call stays held by an abandoned
    // pair.
    struct Gates
    {
        std::shared_ptr<Gate> directory = std::make_shared<Gate>();
        std::shared_ptr<Gate> group = std::make_shared<Gate>();
        ~Gates()
        {
            directory->LetGo();
            group->LetGo();
        }
    };
    auto gates = std::make_shared<Gates>();
    int groupCode = 0;
    uitest::SymbolChangeScenario scenario;
    // Puts everything back to a known state, because the scenario is played once for each order of
    // its steps: the old view goes, a new one loads its directory and shows a loaded group.
    scenario.start = [&]
    {
        // Removed before Open(), whose directory request must be answered without waiting at a
        // gate.
        service.SetObserver(nullptr);
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        Open();
        CHeatMapItem* group = Sector(0)->ChildAt(0);
        groupCode = group->code;
        ClickCell(group);
        ASSERT_TRUE(Settled());
        ASSERT_EQ(Info().GetShownItem(), group);
        // A gate stays open once let go, so each round needs a new pair.
        gates = std::make_shared<Gates>();
        service.SetObserver(
            [held = gates](const FakeDataServiceCall& call)
            {
                if (call.path == kPath)
                    (call.Get("group") == "0" ? held->directory : held->group)->Wait();
            });
        // The shown group is asked for again, as a new stock filter does.
        Info().RequestGroup(group);
    };
    // At this point the group request of the old tree is still held, so its answer may come before
    // or after the tree it belongs to has been replaced.
    scenario.change = [&] { Info().Refresh(); };
    // The pump is a step of its own, so replies may be handled before, between or after the two
    // releases.
    scenario.steps = {
        {"group reply", [&] { gates->group->LetGo(); }},
        {"directory reply", [&] { gates->directory->LetGo(); }},
        {"handler", [] { uitest::Pump(20); }},
    };
    // Clear flags alone would not do: the item on show must also have the right code and its
    // symbols loaded.
    scenario.ready = [&]
    {
        const CHeatMapItem* shown = Info().GetShownItem();
        return !Info().IsDirectoryInFlight() && !Info().IsGroupInFlight() && shown != nullptr &&
               shown->code == groupCode && shown->HasChildren();
    };
    scenario.check = [&]
    {
        // Old and new tree both have a group with this code. Comparing the pointer with FindGroup
        // tells an item of the current tree from a leftover of the replaced one.
        EXPECT_EQ(Info().GetShownItem(), Info().FindGroup(groupCode)) << "a group of the tree on show";
        EXPECT_TRUE(OptionButtonsEnabled());
        EXPECT_FALSE(view->GetThrobber().IsRunning());
        EXPECT_TRUE(boxes.empty());
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
    service.SetObserver(nullptr);
}

TEST_F(HeatMapViewTest, AFailedDirectoryKeepsTheTreeAndSaysSo)
{
    Open();
    CHeatMapItem* sector = Sector(4);
    // Shows something other than the root, so that a wrong jump back to the root would be noticed.
    TreeMap().ShowNode(sector);
    service.SetFault(FakeFault::Json500);
    Info().Refresh();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "We were unable to acquire that data. Please try again.");
    EXPECT_EQ(Info().GetShownItem(), sector) << "the tree and the item on show stay";
    // The refresh was meant to show sector 4 again. A failure drops that wish too, so it can't
    // affect a later directory reply.
    EXPECT_EQ(Info().reselectCode, 0);
    EXPECT_TRUE(OptionButtonsEnabled());

    // A reply without "Sectors" changes nothing and says nothing.
    service.ClearFaults();
    service.SetReply(kPath, Json::Value(Json::objectValue));
    Info().RequestDirectory();
    ASSERT_TRUE(Settled());
    // Still the one box from the failed refresh above; the empty reply added none.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Info().GetShownItem(), sector);
}

TEST_F(HeatMapViewTest, AFailedGroupCanBeAskedForAgain)
{
    Open();
    CHeatMapItem* group = Sector(0)->ChildAt(1);
    // Three replies that arrive without an HTTP error but can't be used: the symbol list is
    // missing, the code is zero, or the code matches no group. Each value is built by a lambda
    // called on the spot, since filling a Json::Value takes several statements.
    const struct
    {
        const char* what;
        Json::Value reply;
    } failures[] = {
        {"no symbols",
         []
         {
             Json::Value r(Json::objectValue);
             r["GroupCode"] = 101;
             return r;
         }()},
        {"group code 0",
         []
         {
             Json::Value r(Json::objectValue);
             r["GroupCode"] = 0;
             r["Symbols"] = Json::arrayValue;
             return r;
         }()},
        {"code not in the tree",
         []
         {
             Json::Value r(Json::objectValue);
             r["GroupCode"] = 99999;
             r["Symbols"] = Json::arrayValue;
             return r;
         }()},
    };
    for (const auto& failure : failures)
    {
        SCOPED_TRACE(failure.what);
        service.SetReply(kPath, failure.reply);
        // Each round depends on the one before: the click sends a request only because the last
        // failure marked the group as needing a load and left the root on show.
        ClickCell(group);
        ASSERT_TRUE(Settled());
        EXPECT_TRUE(group->isLeaf) << "needs load again";
        EXPECT_FALSE(group->HasChildren());
        EXPECT_EQ(Info().GetShownItem(), Info().GetRoot());
    }
    // The same outcome by way of a server error instead of a bad reply.
    service.SetFault(FakeFault::Html500);
    ClickCell(group);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(group->isLeaf);
    EXPECT_TRUE(boxes.empty()) << "group failures show no message";

    service.ClearFaults();
    // Echoes the requested code, so the answer matches the clicked group whatever its number is.
    service.SetBuilder(kPath,
                       [](const FakeDataServiceCall& call)
                       {
                           Json::Value r(Json::objectValue);
                           r["GroupCode"] = std::atoi(call.Get("group").c_str());
                           Json::Value symbol(Json::objectValue);
                           symbol["Symbol"] = "ZZZ";
                           symbol["Description"] = "Zed";
                           symbol["LastPrice"] = 20;
                           // Indexing a null Json::Value turns it into an array or object, so
                           // these two lines create "Values" as an array holding one object with
                           // both volumes.
                           symbol["Values"][0]["CallVolume"] = 900;
                           symbol["Values"][0]["PutVolume"] = 100;
                           r["Symbols"].append(symbol);
                           return r;
                       });
    ClickCell(group);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Info().GetShownItem(), group);
    ASSERT_EQ(group->GetChildren().size(), 1u);
    // A cell's name is made from the symbol and its description, joined by " - ".
    EXPECT_EQ(group->ChildAt(0)->name, "ZZZ - Zed");
}

TEST_F(HeatMapViewTest, StockFilterDropsSymbolsAndReloadsTheShownGroup)
{
    Open();
    CHeatMapItem* group = Sector(0)->ChildAt(0);
    Info().RequestGroup(group);
    ASSERT_TRUE(Settled());
    const size_t all = group->GetChildren().size();
    // Enough symbols that the stricter filter below can drop some and still leave others.
    ASSERT_GT(all, 10u);
    for (size_t i = 0; i < all; ++i)
        EXPECT_TRUE(CHeatMapInfo::PassesStockFilter(*group->ChildAt(i), Info().settings));

    // The same values change nothing.
    EXPECT_FALSE(Info().ApplyStockFilter(Info().GetStockFilter()));
    EXPECT_EQ(HeatMapCalls().size(), 2u);

    // Only gainers since the open, priced at most 20: the group comes back filtered.
    HeatMapStockFilter filter = Info().GetStockFilter();
    filter.maximumPrice = 20.0;
    filter.netFilter = 1;
    EXPECT_TRUE(Info().ApplyStockFilter(filter));
    // Checked before any message is pumped: the view steps up to the sector while the group is
    // loaded again.
    EXPECT_EQ(Info().GetShownItem(), group->ParentItem());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(HeatMapCalls().size(), 3u);
    CHeatMapItem* shown = Info().GetShownItem();
    // The same pointer as before, because a filter change reloads the group and leaves the tree
    // itself in place.
    ASSERT_EQ(shown, group);
    ASSERT_TRUE(shown->HasChildren());
    EXPECT_LT(shown->GetChildren().size(), all);
    for (size_t i = 0; i < shown->GetChildren().size(); ++i)
    {
        EXPECT_GT(shown->ChildAt(i)->netSinceOpen, 0.0);
        EXPECT_LE(shown->ChildAt(i)->lastPrice, 20.0);
    }

    // A maximum at or below the minimum means no maximum.
    filter.netFilter = 0;
    // Both prices are now equal, say 5 and 5. Taken literally hardly any symbol would fit, so the
    // stored maximum becomes 0, which stands for no limit.
    filter.maximumPrice = filter.minimumPrice;
    Info().ApplyStockFilter(filter);
    EXPECT_EQ(Info().settings.maximumPrice, 0.0);
    ASSERT_TRUE(Settled());

    // A filter that drops every symbol shows an empty group.
    filter.minimumOptionsVolume = 1e9;
    Info().ApplyStockFilter(filter);
    ASSERT_TRUE(Settled());
    // An empty result still counts as loaded, so the view goes into the group rather than staying
    // on the sector.
    EXPECT_EQ(Info().GetShownItem(), group);
    EXPECT_FALSE(group->HasChildren());

    // From the root nothing is asked for; every loaded group needs loading again.
    TreeMap().ShowNode(Info().GetRoot());
    filter.minimumOptionsVolume = 0;
    const size_t before = HeatMapCalls().size();
    Info().ApplyStockFilter(filter);
    EXPECT_FALSE(Info().IsGroupInFlight());
    EXPECT_EQ(HeatMapCalls().size(), before);
    EXPECT_TRUE(group->isLeaf);
}

TEST_F(HeatMapViewTest, MenusChangeOnlyOnANewChoice)
{
    Open();
    // Turns a button's menu into "id text" strings without showing it. The caller owns the menu
    // handle and must destroy it.
    const auto items = [](UINT button)
    {
        HMENU menu = CHeatMapInfo::MakeChoiceMenu(button);
        std::vector<std::string> texts;
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
        {
            char text[64] = {};
            GetMenuString(menu, i, text, sizeof text, MF_BYPOSITION);
            texts.push_back(std::to_string(GetMenuItemID(menu, i)) + " " + text);
        }
        DestroyMenu(menu);
        return texts;
    };
    EXPECT_EQ(items(CHeatMapForm::kOptionTypeId), (std::vector<std::string>{"1 Monthly", "2 Weekly"}));
    // The ids of the strikes menu are the strike counts themselves, not positions, so choosing 8
    // means id 8.
    EXPECT_EQ(items(CHeatMapForm::kStrikesId), (std::vector<std::string>{"3 3", "5 5", "8 8"}));
    EXPECT_EQ(items(CHeatMapForm::kSortMethodId).size(), 10u);
    EXPECT_EQ(items(CHeatMapForm::kDisplayId).front(), "1 None");

    const size_t before = HeatMapCalls().size();
    // Passes each button the id already in effect: 5 for strikes, 1 for the others.
    for (UINT button : {CHeatMapForm::kOptionTypeId, CHeatMapForm::kExpirationId, CHeatMapForm::kStrikesId,
                        CHeatMapForm::kSortMethodId})
        EXPECT_FALSE(Info().ApplyChoice(button, button == CHeatMapForm::kStrikesId ? 5 : 1)) << button;
    // Display ids are one above the stored value, so id 2 is display 1, and id 5 further down is
    // stored as 4.
    EXPECT_FALSE(Info().ApplyChoice(CHeatMapForm::kDisplayId, 2)) << "display 1 is already set";
    EXPECT_FALSE(Info().ApplyChoice(CHeatMapForm::kStrikesId, 4)) << "not a choice";
    EXPECT_FALSE(Info().ApplyChoice(CHeatMapForm::kOptionTypeId, 0)) << "nothing chosen";
    EXPECT_EQ(HeatMapCalls().size(), before);

    EXPECT_TRUE(Info().ApplyChoice(CHeatMapForm::kOptionTypeId, 2));
    EXPECT_EQ(ButtonText(CHeatMapForm::kOptionTypeId), "Weekly");
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Info().ApplyChoice(CHeatMapForm::kStrikesId, 8));
    ASSERT_TRUE(Settled());
    const std::vector<FakeDataServiceCall> calls = HeatMapCalls();
    // The last two calls come from the two changes: first the option type, then the strikes.
    EXPECT_EQ(calls[calls.size() - 2].Get("type"), "W");
    EXPECT_EQ(calls.back().Get("strikes"), "8");

    // A new sort method weighs the tree again; no request.
    const size_t requests = HeatMapCalls().size();
    EXPECT_TRUE(Info().ApplyChoice(CHeatMapForm::kSortMethodId, 6));
    EXPECT_EQ(ButtonText(CHeatMapForm::kSortMethodId), "Put Open Interest");
    // The sectors themselves are reordered by the new measure, not just relabelled.
    for (size_t s = 1; s < 11; ++s)
        EXPECT_GE(Sector(s - 1)->latestPutOpenInterest, Sector(s)->latestPutOpenInterest);
    EXPECT_TRUE(Info().ApplyChoice(CHeatMapForm::kDisplayId, 5));
    EXPECT_EQ(Info().settings.display, 4);
    // The ampersand is doubled because button text treats a single one as a shortcut mark; one is
    // drawn.
    EXPECT_EQ(ButtonText(CHeatMapForm::kDisplayId), "Open Int && 10-Day Avg");
    EXPECT_EQ(HeatMapCalls().size(), requests);
}

TEST_F(HeatMapViewTest, PageRecordRestoresSettingsAndLayoutKeepsTheTreeMapUsable)
{
    MakeView();
    // Written straight into the settings, without ApplyChoice, so no request goes out and the page
    // record is the only way they can reach the second view.
    Info().settings.optionType = 2;
    Info().settings.sortMethod = 4;
    Info().settings.popupSummary = 0;
    testsupport::TempFolder folder("kv-heatmap-");
    const std::string path = folder.File("page.kvp");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    view->DestroyWindow();
    MakeView();
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    // The second argument is the flag for requesting data; with 0 the settings and button texts
    // are restored and nothing is sent.
    view->LoadSettings(store, 0);
    EXPECT_FALSE(Info().IsDirectoryInFlight()) << "without the flag nothing is asked for";
    EXPECT_EQ(Info().settings.optionType, 2);
    EXPECT_EQ(ButtonText(CHeatMapForm::kOptionTypeId), "Weekly");
    EXPECT_EQ(ButtonText(CHeatMapForm::kSortMethodId), "Total Open Interest");
    // popupSummary 0 was restored and passed on to the tree map, not just stored.
    EXPECT_FALSE(TreeMap().showToolTips);
    EXPECT_EQ(view->GetViewKind(), 30);
    EXPECT_EQ(view->GetLinkChannel(), -1);

    const int formHeight = Info().GetForm().GetFormHeight();
    // Only 50 pixels remain below the form, less than the minimum, so the tree map keeps its
    // minimum height and runs past the view's edge. With 400 left it gets exactly those 400.
    view->MoveWindow(0, 0, 800, formHeight + 50);
    CRect rect;
    TreeMap().GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), CHeatMapInfo::kMinimumTreeMapHeight);
    view->MoveWindow(0, 0, 800, formHeight + 400);
    TreeMap().GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 400);
    EXPECT_EQ(rect.Width(), 800);
}

TEST_F(HeatMapViewTest, CellsPaintTheirColoursAndHoverArmsTheSummary)
{
    Open();
    CHeatMapItem* group = Sector(0)->ChildAt(0);
    Info().RequestGroup(group);
    ASSERT_TRUE(Settled());
    const uitest::WindowImage image = uitest::PrintWindowToImage(&TreeMap());
    int checked = 0;
    for (size_t i = 0; i < group->GetChildren().size() && checked < 5; ++i)
    {
        CHeatMapItem* cell = group->ChildAt(i);
        const CRect rect = cell->GetPixelRect();
        // Small cells are skipped, and five are enough. The count is checked after the loop, so
        // the test can't pass without having compared a single cell.
        if (rect.Width() < 20 || rect.Height() < 20)
            continue;
        COLORREF top = 0, bottom = 0, text = 0;
        cell->GetColors(top, bottom, text);
        // Samples three pixels in from the top left corner, near the top colour. The tolerance of
        // 8 per channel allows for a slight shift towards the bottom colour.
        const COLORREF pixel = image.Pixel(rect.left + 3, rect.top + 3);
        EXPECT_NEAR(GetRValue(pixel), GetRValue(top), 8) << cell->name;
        EXPECT_NEAR(GetGValue(pixel), GetGValue(top), 8) << cell->name;
        EXPECT_NEAR(GetBValue(pixel), GetBValue(top), 8) << cell->name;
        ++checked;
    }
    EXPECT_GT(checked, 0);

    CHeatMapItem* first = group->ChildAt(0);
    uitest::SendMouseMove(&TreeMap(), first->GetPixelRect().CenterPoint());
    EXPECT_EQ(TreeMap().GetHoverItem(), first);
    EXPECT_EQ(TreeMap().GetToolTip().GetItem(), first);
    EXPECT_EQ(TreeMap().GetToolTip().GetTitle(), first->name);
    // The hovered cell gets its outline.
    const uitest::WindowImage hovered = uitest::PrintWindowToImage(&TreeMap());
    const CRect rect = first->GetPixelRect();
    // The same spot held the cell's own colour in the first image, so the outline reaches at least
    // this far in.
    EXPECT_EQ(hovered.Pixel(rect.left + 3, rect.top + 3), RGB(255, 204, 0));

    // Zeros switch the summary window off. The tip keeps its last item, which is how the next
    // check can tell that no new one was set.
    Info().ApplySummaryWindow(0, 0, 0);
    uitest::SendMouseMove(&TreeMap(), group->ChildAt(1)->GetPixelRect().CenterPoint());
    EXPECT_EQ(TreeMap().GetToolTip().GetItem(), first) << "no new tip while the summary window is off";
}

TEST_F(HeatMapViewTest, AViewClosedWithARequestOutIsNeverCalled)
{
    Open();
    // Keeps both replies away long enough for the view to be destroyed while they are still out.
    service.SetDelay(300);
    Info().RequestDirectory();
    Info().RequestGroup(Sector(0)->ChildAt(0));
    ASSERT_TRUE(Info().IsDirectoryInFlight());
    // The view is gone before the replies arrive. Waiting for the requests and then pumping gives
    // any late callback its chance to run here, inside the test.
    view->DestroyWindow();
    view.reset();
    client->WaitForQueuedRequests();
    uitest::Pump(50);
    // The directory from Open() and the two sent here: all three reached the service, so there
    // really were replies to drop.
    EXPECT_EQ(HeatMapCalls().size(), 3u);
}
TEST_F(HeatMapViewTest, DialogsShowAndStoreTheirValues)
{
    MakeView();
    std::string minimumShown;
    std::string maximumShown;
    // Armed first, because EditStockFilter does not return until the dialog closes. That is also
    // why the lambda may capture locals by reference.
    AnswerNextDialog(CDlgHeatMapFilter::kMaximumPriceId,
                     [&](CWnd* dialog)
                     {
                         dialog->GetDlgItemText(CDlgHeatMapFilter::kMinimumPriceId, minimumShown);
                         dialog->GetDlgItemText(CDlgHeatMapFilter::kMaximumPriceId, maximumShown);
                         // Equal to the minimum shown in the same dialog, so the rule of a maximum
                         // at or below the minimum is exercised through the dialog too.
                         dialog->SetDlgItemText(CDlgHeatMapFilter::kMaximumPriceId, "5.00");
                         dialog->SendDlgItemMessage(CDlgHeatMapFilter::kNetFilterId, CB_SETCURSEL, 2);
                     });
    Info().EditStockFilter();
    EXPECT_EQ(minimumShown, "5.00");
    EXPECT_EQ(maximumShown, "") << "no maximum shows as an empty box";
    EXPECT_EQ(Info().settings.netFilter, 2);
    EXPECT_EQ(Info().settings.maximumPrice, 0.0) << "a maximum equal to the minimum means none";

    int historyShown = -1;
    // The probe is a control of the tooltip dialog, so this waits for that dialog and no other.
    AnswerNextDialog(CDlgHeatMapToolTips::kHistoryModeId,
                     [&](CWnd* dialog)
                     {
                         historyShown = static_cast<int>(
                             dialog->SendDlgItemMessage(CDlgHeatMapToolTips::kHistoryModeId, CB_GETCURSEL));
                         dialog->CheckDlgButton(CDlgHeatMapToolTips::kPopupId, BST_UNCHECKED);
                         dialog->SendDlgItemMessage(CDlgHeatMapToolTips::kSummaryDisplayId, CB_SETCURSEL, 1);
                     });
    Info().EditSummaryWindow();
    EXPECT_EQ(historyShown, 0);
    EXPECT_EQ(Info().settings.popupSummary, 0);
    EXPECT_EQ(Info().settings.summaryDisplay, 1);
    // Unchecking the popup box takes effect on the tree map at once, not only in the stored
    // settings.
    EXPECT_FALSE(TreeMap().showToolTips);
}
} // namespace heatmap_view_test
