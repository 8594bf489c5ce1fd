// Pages: the layout saved to a page file and rebuilt from it, older and
// foreign pages, the session page, the page commands and their file dialog.
#include "app/AppSupport.h"
#include "app/FloatFrame.h"
#include "app/PageFile.h"
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "chart/ChartInfo.h"
#include "chart/ChartPane.h"
#include "chart/ChartView.h"
#include "chart/MultiChartView.h"
#include "core/data/DataFeed.h"
#include "core/store/FlexiStore.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using apptest::AppUnderTest;
using apptest::TestView;

namespace pagetest
{
// Saves layouts of docked and floating windows to page files, loads them back, and checks what the
// user is told when a page is partial, damaged, missing or not writable. The tests drive a main
// frame through its menu commands or its page methods, with message boxes and the file dialog
// replaced by hooks that record the request and give a prepared answer. A page is compared in two
// ways: by a short state taken from each view, front window first, and by the raw bytes of the
// file. Some pages are made by saving a real layout, others are written record by record through
// the store or as plain bytes.
constexpr UINT kChartCommand = 34435;
constexpr UINT kOptionChainCommand = 34433;
constexpr UINT kQuoteSheetCommand = 33830;

// What one view looked like: enough to tell that a load rebuilt it.
struct ViewState
{
    int kind;
    std::string note;
    int linkChannel;
    CRect normal;
    // Member-wise equality lets whole vectors be compared. Since Children and Floating list the
    // front window first, such a comparison checks the stacking order too.
    bool operator==(const ViewState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ViewState. Without it a failed comparison would print raw bytes.
void PrintTo(const ViewState& v, std::ostream* out)
{
    *out << "{" << v.kind << ", " << v.note << ", " << v.linkChannel << ", (" << v.normal.left << ","
         << v.normal.top << "," << v.normal.right << "," << v.normal.bottom << ")}";
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a test that compares with this should know that the file exists.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // out before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes a page by hand through the store.
void WritePage(const std::string& path, const std::function<void(CFlexiStore&)>& body)
{
    CFlexiStore store;
    // A failed assertion returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
    body(store);
    store.Close();
}

// A view record as the test views write it, with an empty placement group.
void WriteView(CFlexiStore& store, int kind, const std::string& note)
{
    // The order matters to the loader: the kind record comes first, then one group for the view,
    // whose first item is the placement group. The note follows under tag 1. With the placement
    // group empty, the view has no stored position to restore.
    store.WriteInt(kPageTagViewKind, kind);
    store.BeginGroup();
    store.BeginGroup();
    store.EndGroup();
    store.WriteString(1, note);
    store.EndGroup();
}

// The fixture keeps what the two hooks saw and what they shall answer. A test sets boxAnswer or
// chosenFile, sends a command, then reads boxes or fileRequests; clearing boxes between steps
// keeps one step's messages out of the next check.
class PageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        // With makeViews on, the commands open TestView windows, which Newest and StateOf cast to
        // without a check for null. The test with real charts turns it off and therefore uses
        // neither helper.
        frame->makeViews = true;
        frame->realPages = true;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1000, 700);
        previousBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                boxes.push_back(text);
                // Read at the moment a box is shown, so a test can change the answer between two
                // commands without setting the hook again.
                return boxAnswer;
            });
        previousFileDialog = SetFileDialogHook(
            [this](const FileDialogRequest& request, std::string* path)
            {
                fileRequests.push_back(request);
                // An empty chosenFile stands for the user pressing Cancel; the path is then left
                // untouched. Any other value is returned as the file picked with OK.
                if (chosenFile.empty())
                    return IDCANCEL;
                *path = chosenFile;
                return IDOK;
            });
        folder = test.app->GetUserFolder();
    }
    void TearDown() override
    {
        // Both hooks capture this fixture, so the previous ones must be back before it is
        // destroyed.
        SetMessageBoxHook(previousBox);
        SetFileDialogHook(previousFileDialog);
    }

    // Shift held during the command asks for a floating frame in place of a docked child. The key
    // goes up again right after the message, so that the next command opens docked.
    void Command(UINT id, bool shift = false)
    {
        if (shift)
            uitest::SendKeyDown(frame, VK_SHIFT);
        frame->SendMessage(WM_COMMAND, id);
        if (shift)
            uitest::SendKeyUp(frame, VK_SHIFT);
    }
    // The last view opened: the front child, or the front floating frame's.
    TestView* Newest(bool floating)
    {
        // The newest floating frame stands at the front of the frame's list. There must be at
        // least one: front() on an empty list is undefined.
        if (floating)
            return dynamic_cast<TestView*>(frame->GetFloatFrames().front()->GetView());
        auto* child = dynamic_cast<CBaseFrame*>(frame->NextChildFrame(nullptr));
        return dynamic_cast<TestView*>(child->GetView());
    }
    static ViewState StateOf(TestView* view)
    {
        // The placement's normal rectangle is the restored one, so it would stay the same for a
        // window that is minimized or maximized at the time.
        WINDOWPLACEMENT placement;
        view->GetParent()->GetWindowPlacement(&placement);
        return {view->GetViewKind(), view->note, view->GetLinkChannel(), placement.rcNormalPosition};
    }
    // Front first, as the user sees them.
    std::vector<ViewState> Children() const
    {
        std::vector<ViewState> states;
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            states.push_back(StateOf(dynamic_cast<TestView*>(dynamic_cast<CBaseFrame*>(child)->GetView())));
        return states;
    }
    std::vector<ViewState> Floating() const
    {
        std::vector<ViewState> states;
        for (CFloatFrame* floating : frame->GetFloatFrames())
            states.push_back(StateOf(dynamic_cast<TestView*>(floating->GetView())));
        return states;
    }
    // A layout of two children and two floating frames, each view told apart.
    void BuildLayout()
    {
        // Listed from back to front within each group, because a window opened later lies on top.
        // Children() therefore gives the chain before the chart, and Floating() the second chart
        // before the quotes. Notes, link channels and rectangles all differ, so a load that mixes
        // up two views cannot pass.
        const struct
        {
            UINT command;
            bool floating;
            const char* note;
            int channel;
            CRect rect;
        } views[] = {
            {pagetest::kChartCommand, false, "chart at the back", 0, CRect(10, 10, 410, 310)},
            {pagetest::kOptionChainCommand, false, "chain in front", 5, CRect(60, 40, 560, 400)},
            {pagetest::kQuoteSheetCommand, true, "quotes floating", -1, CRect(100, 120, 600, 520)},
            {pagetest::kChartCommand, true, "chart floating in front", 3, CRect(150, 160, 750, 560)},
        };
        // Each view is set up right after its command, while Newest still finds it; the next
        // command would put another window in front.
        for (const auto& v : views)
        {
            Command(v.command, v.floating);
            TestView* view = Newest(v.floating);
            view->note = v.note;
            view->SetLinkChannel(v.channel);
            view->GetParent()->MoveWindow(v.rect);
        }
    }
    // The current layout is one child whose note is "current".
    void OpenCurrentLayout()
    {
        // Opening a view marks the page modified, so the flag is cleared last. The tests can then
        // tell whether a failed load or a cancelled dialog touched the path, the view or the flag.
        Command(pagetest::kChartCommand);
        Newest(false)->note = "current";
        frame->SetCurrentPagePath(folder + "/Current.kvp");
        frame->SetPageModified(false);
    }

    AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
    std::string folder;
    MessageBoxHook previousBox;
    FileDialogHook previousFileDialog;
    std::vector<std::string> boxes;
    int boxAnswer = IDOK;
    std::vector<FileDialogRequest> fileRequests;
    std::string chosenFile;
};
} // namespace pagetest

using pagetest::PageTest;
using pagetest::ReadBytes;
using pagetest::ViewState;
using pagetest::WriteBytes;
using pagetest::WritePage;
using pagetest::WriteView;

TEST_F(PageTest, SavedPageOpensToTheSameWindowsPlacementsSettingsAndStacking)
{
    BuildLayout();
    // Taken before the save as the expected state; the views themselves are closed before the
    // load.
    const std::vector<ViewState> children = Children();
    const std::vector<ViewState> floating = Floating();
    ASSERT_EQ(children.size(), 2u);
    ASSERT_EQ(floating.size(), 2u);
    EXPECT_EQ(children[0].note, "chain in front");
    EXPECT_EQ(floating[0].note, "chart floating in front");

    const std::string path = folder + "/Morning.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    EXPECT_EQ(frame->GetCurrentPagePath(), path);
    EXPECT_FALSE(frame->IsPageModified());

    Command(ID_WINDOW_CLOSE_ALL);
    ASSERT_TRUE(Children().empty());
    // Set on purpose, so that the check for an unmodified page after the load proves that the load
    // cleared the flag.
    frame->SetPageModified(true);

    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    // One comparison covers the number of windows, their kinds, notes, channels, rectangles and
    // front-to-back order.
    EXPECT_EQ(Children(), children);
    EXPECT_EQ(Floating(), floating);
    EXPECT_EQ(Newest(false)->loadFlag, 1);
    EXPECT_EQ(Newest(false)->pageVersion, kPageVersion);
    EXPECT_EQ(Newest(false)->linkArgument, -1);
    EXPECT_FALSE(frame->IsPageModified());
    EXPECT_TRUE(boxes.empty());

    // Saving the rebuilt layout writes the same file.
    const std::string again = folder + "/Again.kvp";
    // Comparing the bytes of a second save also catches differences in the file that ViewState
    // does not hold. Passing false means the copy does not become the current page.
    ASSERT_TRUE(frame->SavePage(again, false));
    EXPECT_EQ(ReadBytes(again), ReadBytes(path));
    EXPECT_EQ(frame->GetCurrentPagePath(), path); // a save without set-current leaves it
}

TEST_F(PageTest, AnOlderPageWithoutPlacementsOrItsEmptyGroupLoads)
{
    const std::string path = folder + "/Old.kvp";
    WritePage(path,
              [](CFlexiStore& store)
              {
                  // Only two groups follow this version, the docked views and the floating ones.
                  // Pages of the current version in the other tests write a third, empty group,
                  // and the loader must not demand it here.
                  store.WriteInt(kPageTagVersion, 104);
                  store.BeginGroup();
                  WriteView(store, kViewKindChart, "old chart");
                  store.EndGroup();
                  store.BeginGroup();
                  WriteView(store, kViewKindOptionChain, "old floating chain");
                  store.EndGroup();
              });
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(Newest(false)->note, "old chart");
    EXPECT_EQ(Newest(false)->pageVersion, 104); // the views can read older records their way
    ASSERT_EQ(Floating().size(), 1u);
    EXPECT_EQ(Newest(true)->note, "old floating chain");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PageTest, KindsWithoutAViewAreReadPastAndTheRestLoads)
{
    // 7 names no view of the program; the account view (25) opens nothing without the broker's
    // feed.
    frame->unbuiltKinds = {kViewKindAccount};
    const std::string path = folder + "/Mixed.kvp";
    WritePage(path,
              [](CFlexiStore& store)
              {
                  store.WriteInt(kPageTagVersion, kPageVersion);
                  store.BeginGroup();
                  WriteView(store, kViewKindChart, "first");
                  store.WriteInt(kPageTagViewKind, 7);
                  store.BeginGroup();
                  // A view kind record lies inside the unknown view's settings. The loader has to
                  // pass over the whole group with its nesting; if it looked inside, a third chart
                  // would open and the count of two below would fail.
                  store.BeginGroup(); // nested settings of the unknown kind
                  store.WriteInt(kPageTagViewKind, kViewKindChart);
                  store.EndGroup();
                  store.EndGroup();
                  WriteView(store, kViewKindAccount, "not built");
                  // A stray record between two views must be passed over without ending the group,
                  // or "second" would not load. It is no view and so is not counted among those
                  // left out.
                  store.WriteDouble(55, 1.5); // a record the page does not know
                  WriteView(store, kViewKindChart, "second");
                  store.EndGroup();
                  store.BeginGroup();
                  store.EndGroup();
                  store.BeginGroup();
                  store.EndGroup();
              });
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    const std::vector<ViewState> children = Children();
    ASSERT_EQ(children.size(), 2u);
    // Views are opened in file order, so the last one read lies in front and comes first in the
    // list.
    EXPECT_EQ(children[0].note, "second");
    EXPECT_EQ(children[1].note, "first");
    EXPECT_TRUE(Floating().empty());
    // The two views left out are said, and the file keeps them.
    EXPECT_EQ(boxes, std::vector<std::string>{PagePartMessage(path, 2)});
    // The count of two is made up of kind 7 and the account view. The path is remembered so that a
    // later save knows that this file holds more than the open windows do.
    EXPECT_EQ(frame->GetPartPagePath(), path);
}

// A view record whose kind record cannot be read leaves out that view alone, and says so. The
// file keeps every view it holds until the user agrees to replace it: Save asks, Cancel keeps
// it, No saves the page under another name, Yes replaces it.
TEST_F(PageTest, AViewThatCannotBeReadIsLeftOutAloneAndSaveAsksBeforeItReplacesTheFile)
{
    const std::string path = folder + "/Damaged.kvp";
    WritePage(path,
              [](CFlexiStore& store)
              {
                  store.WriteInt(kPageTagVersion, kPageVersion);
                  store.BeginGroup();
                  WriteView(store, kViewKindChart, "first");
                  // The shifted tag no longer reads as a view kind, but the record and the group
                  // after it keep their form. The loader can thus skip "lost" and go on with
                  // "third" in its proper place.
                  store.WriteInt(kPageTagViewKind + 0x80, kViewKindChart); // a damaged tag
                  store.BeginGroup();
                  store.WriteString(1, "lost");
                  store.EndGroup();
                  WriteView(store, kViewKindOptionChain, "third");
                  store.EndGroup();
                  store.BeginGroup();
                  WriteView(store, kViewKindChart, "floating");
                  store.EndGroup();
                  store.BeginGroup();
                  store.EndGroup();
              });
    // The reference for the whole test: until the user answers Yes, the file must still equal
    // these bytes.
    const std::string bytes = ReadBytes(path);
    chosenFile = path;
    Command(ID_FILE_OPEN_PAGE);
    const std::vector<ViewState> children = Children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].note, "third");
    EXPECT_EQ(children[1].note, "first");
    ASSERT_EQ(Floating().size(), 1u);
    EXPECT_EQ(boxes, std::vector<std::string>{PagePartMessage(path, 1)});
    EXPECT_EQ(frame->GetCurrentPagePath(), path);
    EXPECT_FALSE(frame->IsPageModified());

    // Written out in full rather than built by a helper, so that a change of the wording, the file
    // name or the count shows up here.
    const std::string question = "Damaged.kvp could not be read completely when it was opened (1 view left "
                                 "out).\nDo you want to replace the file with the views open now?\nNo saves "
                                 "the page under another name.";
    boxes.clear();
    boxAnswer = IDCANCEL;
    // The question comes even though the page is not modified, because it depends on the file
    // having been opened in part.
    Command(ID_FILE_SAVE_PAGE);
    EXPECT_EQ(boxes, std::vector<std::string>{question});
    EXPECT_EQ(ReadBytes(path), bytes);

    // No leads on to the file dialog, which the hook answers with the second path. That file
    // becomes the current page and the partial one keeps its bytes.
    boxes.clear();
    boxAnswer = IDNO;
    const std::string beside = folder + "/Beside.kvp";
    chosenFile = beside;
    Command(ID_FILE_SAVE_PAGE);
    EXPECT_EQ(boxes, std::vector<std::string>{question});
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_TRUE(std::filesystem::exists(beside));
    EXPECT_EQ(frame->GetCurrentPagePath(), beside);

    // Leaving the page asks nothing of the file either.
    Command(ID_FILE_NEW_PAGE);
    EXPECT_EQ(ReadBytes(path), bytes);

    // The page is opened afresh because the current page is now another file. OK answers the
    // notice about the left-out view; the boxes are cleared after it, so that only the save's
    // question is recorded.
    boxAnswer = IDOK;
    chosenFile = path;
    Command(ID_FILE_OPEN_PAGE);
    boxes.clear();
    boxAnswer = IDYES;
    Command(ID_FILE_SAVE_PAGE);
    EXPECT_EQ(boxes, std::vector<std::string>{question});
    EXPECT_NE(ReadBytes(path), bytes);
    // With the partial path forgotten, the next save goes through without a box.
    EXPECT_TRUE(frame->GetPartPagePath().empty());
    boxes.clear();
    Command(ID_FILE_SAVE_PAGE); // the file holds what is open now: no more questions
    EXPECT_TRUE(boxes.empty());
}

// The session page is saved at every close without a question: a session page that opened in
// part is kept beside it first, with every view it holds.
TEST_F(PageTest, ASessionPageThatOpenedInPartIsKeptBesideItAtClose)
{
    const std::string session = folder + "/Default.kvp";
    WritePage(session,
              [](CFlexiStore& store)
              {
                  store.WriteInt(kPageTagVersion, kPageVersion);
                  store.BeginGroup();
                  WriteView(store, kViewKindChart, "first");
                  store.WriteInt(kPageTagViewKind, 7); // no view of this program
                  store.BeginGroup();
                  store.EndGroup();
                  store.EndGroup();
                  store.BeginGroup();
                  store.EndGroup();
                  store.BeginGroup();
                  store.EndGroup();
              });
    const std::string bytes = ReadBytes(session);
    frame->OpenDefaultPage();
    EXPECT_EQ(Children().size(), 1u);
    EXPECT_EQ(boxes, std::vector<std::string>{PagePartMessage(session, 1)});
    // Closing the frame saves the session page without asking. The copy with the added ending must
    // hold the original bytes, while the session file itself now holds just the one chart that had
    // opened.
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(ReadBytes(session + ".damaged"), bytes);
    EXPECT_NE(ReadBytes(session), bytes);
}

TEST_F(PageTest, AFileThatIsNotAPageOrIsDamagedIsRefusedAndTheCurrentPageStays)
{
    // A whole page to cut and damage.
    BuildLayout();
    const std::string good = folder + "/Good.kvp";
    ASSERT_TRUE(frame->SavePage(good, false));
    // Kept in memory to make the cut case from a layout with both docked and floating views; the
    // file itself is not damaged.
    const std::string page = ReadBytes(good);
    Command(ID_WINDOW_CLOSE_ALL);
    // Opened before the cases run: it is the layout that each refused file must leave alone.
    OpenCurrentLayout();

    // The length is given because the text contains zero bytes; without it the string would end at
    // the first one.
    const std::string version("\x02\x64\x00\x00\x00\x69\x00\x00\x00", 9); // tag 100 = 105
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // The first four cases do not begin with a page's version record and are refused as no page at
    // all. The rest begin like a page but break off or do not fit together further on. In "nested
    // too deep" the starts and ends balance, one level beyond kMaxPageGroupDepth, so the depth
    // alone is what is wrong.
    const Case cases[] = {
        {"text", "This is a note, not a layout.\n", "is not a page file"},
        {"empty", "", "is not a page file"},
        {"another first record", std::string("\x02\x65\x00\x00\x00\x69\x00\x00\x00", 9),
         "is not a page file"},
        {"group first", "\xFE\xFF", "is not a page file"},
        {"cut short", page.substr(0, page.size() - 7), "is damaged"},
        {"version cut short", version.substr(0, 7), "is damaged"},
        {"blob past the end", version + std::string("\xFE\x01\x01\x00\x00\x00\xE8\x03\x00\x00xyz", 13),
         "is damaged"},
        {"negative blob length", version + std::string("\xFE\x01\x01\x00\x00\x00\xFF\xFF\xFF\xFF\xFF", 11),
         "is damaged"},
        {"string past the end",
         version + std::string("\xFE\x04\x01\x00\x00\x00\x09"
                               "ab\xFF",
                               10),
         "is damaged"},
        {"group end without start", version + "\xFF", "is damaged"},
        {"unclosed group", version + "\xFE\xFE\xFF", "is damaged"},
        {"nested too deep",
         version + std::string(kMaxPageGroupDepth + 1, '\xFE') + std::string(kMaxPageGroupDepth + 1, '\xFF'),
         "is damaged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/Bad.kvp";
        // The same path is overwritten for each case, so nothing may keep the file open after a
        // refusal.
        WriteBytes(path, c.bytes);
        boxes.clear();
        EXPECT_FALSE(frame->LoadPage(path, 1, false));
        ASSERT_EQ(boxes.size(), 1u);
        // The message has to give the right reason and, below, name the file. One box per refusal
        // means the user is not told twice.
        EXPECT_NE(boxes[0].find(c.says), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(path), std::string::npos);
        const std::vector<ViewState> children = Children();
        ASSERT_EQ(children.size(), 1u);
        // The original view is still there, so the file was checked before the layout was closed.
        EXPECT_EQ(children[0].note, "current");
        EXPECT_TRUE(Floating().empty());
        EXPECT_EQ(frame->GetCurrentPagePath(), folder + "/Current.kvp");
    }

    // Too large to be a page: refused by its size alone.
    const std::string huge = folder + "/Huge.kvp";
    WriteBytes(huge, version);
    // The file starts with a good version record and is then stretched to one byte over the limit.
    // resize_file fills the added part with zeros, so no large buffer is needed.
    std::filesystem::resize_file(huge, kMaxPageFileBytes + 1);
    boxes.clear();
    EXPECT_FALSE(frame->LoadPage(huge, 1, false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("too large"), std::string::npos);
    EXPECT_EQ(Children().size(), 1u);

    // A missing file is reported, unless quietly asked.
    boxes.clear();
    EXPECT_FALSE(frame->LoadPage(folder + "/Missing.kvp", 1, false));
    EXPECT_EQ(boxes.size(), 1u);
    // The last argument asks for quiet: the load still returns false, but the number of boxes
    // stays at one.
    EXPECT_FALSE(frame->LoadPage(folder + "/Missing.kvp", 1, true));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Children().size(), 1u);
}

TEST_F(PageTest, APageThatCannotBeWrittenIsReportedAndNothingChanges)
{
    OpenCurrentLayout();
    // Set beforehand to show that a failed save does not clear the flag; otherwise the user could
    // leave the page and lose the changes without being asked.
    frame->SetPageModified(true);
    // The folder does not exist, so the file cannot be created whatever rights the test runs with.
    const std::string path = folder + "/No Such Folder/Page.kvp";
    EXPECT_FALSE(frame->SavePage(path, true));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(path), std::string::npos);
    EXPECT_EQ(frame->GetCurrentPagePath(), folder + "/Current.kvp");
    EXPECT_TRUE(frame->IsPageModified());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PageTest, StartUpOpensDefaultElseBasicElseNothing)
{
    const std::string defaultPage = folder + "/Default.kvp";
    const std::string basicPage = folder + "/Basic.kvp";
    const auto writeOne = [](const std::string& path, const char* note)
    {
        WritePage(path,
                  [note](CFlexiStore& store)
                  {
                      store.WriteInt(kPageTagVersion, kPageVersion);
                      store.BeginGroup();
                      WriteView(store, kViewKindChart, note);
                      store.EndGroup();
                      store.BeginGroup();
                      store.EndGroup();
                      store.BeginGroup();
                      store.EndGroup();
                  });
    };
    writeOne(defaultPage, "session");
    writeOne(basicPage, "basic");

    frame->OpenDefaultPage();
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(Children()[0].note, "session");
    // The session page is loaded without becoming the current page, so the page still counts as
    // unnamed.
    EXPECT_TRUE(frame->GetCurrentPagePath().empty());

    std::filesystem::remove(defaultPage);
    frame->OpenDefaultPage();
    ASSERT_EQ(Children().size(), 1u);
    // One child with the other note: the views of the session page were closed before the basic
    // page opened.
    EXPECT_EQ(Children()[0].note, "basic");

    // Neither: nothing opens, nothing is said, and the views stay.
    std::filesystem::remove(basicPage);
    frame->OpenDefaultPage();
    EXPECT_EQ(Children().size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PageTest, PageCommandsSaveAsOpenAndStartANewPage)
{
    BuildLayout();
    const std::vector<ViewState> children = Children();
    const std::string path = folder + "/Evening.kvp";

    // Save Page As proposes the page extension in the user folder.
    chosenFile = path;
    Command(ID_FILE_SAVE_PAGE_AS);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_FALSE(fileRequests[0].open);
    // The layout has no name yet, so the dialog proposes the bare extension.
    EXPECT_EQ(fileRequests[0].fileName, ".kvp");
    EXPECT_EQ(fileRequests[0].initialDir, folder + "/");
    EXPECT_EQ(fileRequests[0].defaultExt, "kvp");
    EXPECT_EQ(fileRequests[0].filter, GetAppTitle() + "(*.kvp)|*.kvp||");
    EXPECT_EQ(frame->GetCurrentPagePath(), path);
    std::string title;
    frame->GetWindowText(title);
    EXPECT_NE(title.find("Evening"), std::string::npos);

    // New Page on an unmodified page closes everything and forgets the path.
    Command(ID_FILE_NEW_PAGE);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(Floating().empty());
    EXPECT_TRUE(frame->GetCurrentPagePath().empty());

    // Open Page: the open dialog starts in the user folder.
    Command(ID_FILE_OPEN_PAGE);
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_TRUE(fileRequests[1].open);
    EXPECT_EQ(fileRequests[1].initialDir, folder + "/");
    // The open restores what was captured before the save, including the order of the children.
    EXPECT_EQ(Children(), children);
    EXPECT_EQ(frame->GetCurrentPagePath(), path);

    // Save Page writes the current page without asking for a name.
    frame->SetPageModified(true);
    // The save is proved by the file, not by the flag alone: the note is changed, saved, and read
    // back after the windows are closed.
    Newest(false)->note = "changed";
    Command(ID_FILE_SAVE_PAGE);
    EXPECT_EQ(fileRequests.size(), 2u);
    EXPECT_FALSE(frame->IsPageModified());
    Command(ID_WINDOW_CLOSE_ALL);
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    EXPECT_EQ(Newest(false)->note, "changed");
}

TEST_F(PageTest, ACancelledOpenOrSaveDialogChangesNothing)
{
    OpenCurrentLayout();
    chosenFile.clear();
    Command(ID_FILE_OPEN_PAGE);
    Command(ID_FILE_SAVE_PAGE_AS);
    // Two requests show that both dialogs really came up; the checks that follow would also pass
    // if the commands had done nothing.
    EXPECT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(Children().size(), 1u);
    EXPECT_EQ(frame->GetCurrentPagePath(), folder + "/Current.kvp");
}

TEST_F(PageTest, YesToSavingAnUnnamedPageThenCancellingTheNameKeepsTheLayout)
{
    Command(pagetest::kChartCommand); // marks the unnamed page modified
    ASSERT_TRUE(frame->IsPageModified());
    apptest::ShownDialog question;
    // The answer is prepared before the command is sent, since the question is shown while the
    // command is being handled.
    apptest::AnswerNextDialog(question, 1153, IDYES);
    chosenFile.clear(); // the save dialog is cancelled
    Command(ID_FILE_NEW_PAGE);
    EXPECT_TRUE(question.shown);
    // Yes leads to the file dialog because the page has no path to save to. Cancelling there must
    // cancel New Page as well, so the view and the modified flag remain.
    EXPECT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(Children().size(), 1u);
    EXPECT_TRUE(frame->IsPageModified());
}

// Needs no frame or fixture: the start folder and name follow from the arguments alone.
TEST(PageFileDialog, StartsWhereThePathSays)
{
    const std::string user = "/home/u/Documents/KV User Files";
    struct Case
    {
        const char* name;
        bool save;
        std::string path;
        const char* subFolder;
        int kind;
        std::string folder;
        std::string file;
    };
    // In a bare name the colon, semicolon and comma become hyphens and the other forbidden
    // characters underscores, so "a:b/c" gives "a-b_c" and is not split at the slash. A full path
    // keeps its own folder when saving, whereas opening takes only its name and starts in the user
    // folder. A name of 300 letters is cut to 260.
    const Case cases[] = {
        {"empty page path", true, "", nullptr, kFileKindPage, user + "/", ".kvp"},
        {"empty path with a sub-folder", true, "", "Templates", kFileKindChartTemplate, user + "/Templates/",
         ".kcl"},
        {"bare name made safe", true, "a:b/c<d>e|f\"g\\h;i,j", nullptr, kFileKindPage, user + "/",
         "a-b_c_d_e_f_g_h-i-j"},
        {"full path", true, "/srv/pages/Week.kvp", nullptr, kFileKindPage, "/srv/pages/", "Week.kvp"},
        {"drive path", true, "C:\\Pages\\Week.kvp", nullptr, kFileKindPage, "C:\\Pages/", "Week.kvp"},
        {"open starts in the user folder", false, "/srv/pages/Week.kvp", nullptr, kFileKindPage, user + "/",
         "Week.kvp"},
        {"long name cut", true, std::string(300, 'n'), nullptr, kFileKindPage, user + "/",
         std::string(260, 'n')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FileDialogStart start = GetFileDialogStart(c.save, c.path, user, c.subFolder, c.kind);
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_EQ(start.name, c.file);
    }
    // The page filter shows the title passed in; the template kinds have fixed wording and ignore
    // it.
    EXPECT_EQ(FileKindFilter(kFileKindPage, "Title"), "Title(*.kvp)|*.kvp||");
    EXPECT_EQ(FileKindFilter(kFileKindQuoteSheetTemplate, "Title"), "Quote Sheet Template(*.kql)|*.kql||");
    EXPECT_EQ(FileKindFilter(kFileKindAccountTemplate, "Title"), "Account Template(*.acl)|*.acl||");
    EXPECT_EQ(FileKindFilter(kFileKindSpreadFilterTemplate, "Title"),
              "Option Spread Filter Template(*.osf)|*.osf||");
}

// A page of real chart windows: a docked window of two tabs and a floating
// one on another symbol come back as they were, and the rebuilt page saves to
// the same bytes.
TEST_F(PageTest, APageOfChartsOpensToTheSameCharts)
{
    frame->makeViews = false;
    // Real charts read their bars from the process-wide feed, so it must be set before the first
    // one opens.
    SetDataFeed(&test.services->feed);
    struct ChartState
    {
        int pages;
        int active;
        std::vector<std::string> symbols;
        bool operator==(const ChartState&) const = default;
    };
    const auto stateOf = [](CBaseChartWnd* view)
    {
        auto* charts = dynamic_cast<CMultiChartView*>(view);
        // A view that is no chart window yields -1 for both numbers, which cannot equal the state
        // of a real one; the test then fails with a comparison instead of using a null pointer.
        ChartState state{-1, -1, {}};
        if (charts == nullptr)
            return state;
        state.pages = charts->GetPageCount();
        state.active = charts->GetActiveIndex();
        for (int i = 0; i < charts->GetPageCount(); ++i)
        {
            const CChartInfo& chart = charts->GetPage(i)->GetChartInfo();
            state.symbols.push_back(chart.symbol + "/" + std::to_string(chart.interval));
        }
        return state;
    };
    // A function rather than a pointer, because the window is closed and rebuilt during the test.
    // It gives null when no child is open.
    const auto docked = [&] { return dynamic_cast<CBaseFrame*>(frame->NextChildFrame(nullptr)); };

    Command(pagetest::kChartCommand);
    ASSERT_NE(docked(), nullptr);
    auto* first = dynamic_cast<CMultiChartView*>(docked()->GetView());
    ASSERT_NE(first, nullptr);
    CChartView* second = first->AddPage(true, false);
    ASSERT_NE(second, nullptr);
    second->GetChartPane().SetSymbol("MSFT", 0, 5, 0, 1);
    // The first tab is put back in front, so the active index to be restored is 0.
    first->ActivatePage(first->GetPage(0));

    Command(pagetest::kChartCommand, true);
    ASSERT_EQ(frame->GetFloatFrames().size(), 1u);
    auto* floating = dynamic_cast<CMultiChartView*>(frame->GetFloatFrames().front()->GetView());
    ASSERT_NE(floating, nullptr);
    floating->GetActivePage()->GetChartPane().SetSymbol("QQQ", 0, 1440, 0, 1);

    const ChartState dockedBefore = stateOf(first);
    const ChartState floatingBefore = stateOf(floating);
    ASSERT_EQ(dockedBefore.pages, 2);
    EXPECT_EQ(dockedBefore.symbols[1], "MSFT/5");

    // Each chart's record holds its scale, which follows the bars in view:
    // save only once every chart has its data and has been laid out once
    // (a page behind another tab is laid out when it is shown).
    const auto settle = [&]
    {
        ASSERT_TRUE(test.services->feed.WaitIdle());
        uitest::Pump(50);
        auto* charts = dynamic_cast<CMultiChartView*>(docked()->GetView());
        ASSERT_NE(charts, nullptr);
        // Counts down so that the first page is shown last. That leaves the active tab at 0, as it
        // was when dockedBefore was taken.
        for (int i = charts->GetPageCount() - 1; i >= 0; --i)
        {
            charts->ActivatePage(charts->GetPage(i));
            uitest::Pump(20);
        }
    };
    settle();
    const std::string path = folder + "/Charts.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    Command(ID_WINDOW_CLOSE_ALL);
    ASSERT_EQ(docked(), nullptr);
    ASSERT_TRUE(frame->GetFloatFrames().empty());

    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_NE(docked(), nullptr);
    ASSERT_EQ(frame->GetFloatFrames().size(), 1u);
    EXPECT_EQ(stateOf(docked()->GetView()), dockedBefore);
    EXPECT_EQ(stateOf(frame->GetFloatFrames().front()->GetView()), floatingBefore);
    EXPECT_TRUE(boxes.empty());

    // The rebuilt charts need the same settling before they are saved, or their scales could
    // differ and the bytes with them.
    settle();
    const std::string again = folder + "/ChartsAgain.kvp";
    ASSERT_TRUE(frame->SavePage(again, false));
    EXPECT_EQ(ReadBytes(again), ReadBytes(path));

    // The charts are closed while the feed is still set, and the feed is cleared afterwards for
    // the next test in the process.
    Command(ID_WINDOW_CLOSE_ALL);
    SetDataFeed(nullptr);
}
