// The view base: its busy animation, host-frame title and commands, the
// placement record, printing the frame, and the page-modified hook.
#include "chart/BaseChartWnd.h"
#include "chart/ViewShell.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using flexi_test::Bytes;
using flexi_test::TempFolder;

// The smallest view that can be created: the overrides do nothing or keep a channel number, so
// what the tests observe comes from the base class.
class TestView : public CBaseChartWnd
{
public:
    void LoadSettings(CFlexiStore&, int) override {}
    void SaveSettings(CFlexiStore&) override {}
    void SetSymbol(const std::string&, int, int, int, int) override {}
    void AfterOpening(int) override {}
    void SetLinkChannel(int channel) override { m_channel = channel; }
    int GetLinkChannel() const override { return m_channel; }
    void DrawPane(CDC* dc) override
    {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, RGB(10, 20, 30));
    }

private:
    int m_channel = -1;
};

// A host frame that records the messages that concern the view base.
class RecordingFrame : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            commands.push_back(LOWORD(wParam));
        else if (message == WM_CLOSE)
        {
            // Returning here keeps the close from reaching the default handling, so the frame
            // still exists for the steps that follow a close.
            ++closes;
            return 0;
        }
        else if (message == WM_PRINT)
        {
            // The flags are kept and nothing is drawn, so the number of entries is the number of
            // times the frame was captured.
            printFlags.push_back(lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> commands;
    std::vector<LPARAM> printFlags;
    int closes = 0;
};

// Gives each test a visible 400 x 300 frame at (40, 50) with a 300 x 200 child view. A fatal
// failure in SetUp keeps the test body from running on missing windows.
class BaseChartWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The frame has to be visible, because IsWindowVisible on the throbber also looks at its
        // parents.
        ASSERT_TRUE(
            frame.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(40, 50, 440, 350), nullptr, 0));
        ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &frame, 1));
    }
    // Declared before the view so that it is destroyed after it; the view is a child of this
    // frame.
    RecordingFrame frame;
    TestView view;
};

TEST_F(BaseChartWndTest, ThrobberStartsHiddenAtTheOriginAndRunsCentred)
{
    const int side = GetMXVisualManager()->GetMetrics().throbberSize;
    CWnd* child = view.GetDlgItem(CBaseChartWnd::kThrobberId);
    ASSERT_EQ(child, &view.GetThrobber());
    char name[32] = {};
    GetClassName(child->GetSafeHwnd(), name, sizeof name);
    EXPECT_STREQ(name, "MXThrobber");
    EXPECT_FALSE(child->IsWindowVisible());
    // Reads the throbber's place afresh on each call, converted from screen to view client
    // coordinates, so it can be compared before and after the start.
    auto place = [&]
    {
        CRect rect;
        child->GetWindowRect(&rect);
        view.ScreenToClient(&rect);
        return rect;
    };
    EXPECT_EQ(place(), CRect(0, 0, side, side));

    view.StartThrobber();
    EXPECT_TRUE(view.GetThrobber().IsRunning());
    EXPECT_TRUE(child->IsWindowVisible());
    // The view's client area is 300 x 200, so half of what the throbber leaves free on each axis
    // is its top left corner.
    const CPoint corner((300 - side) / 2, (200 - side) / 2);
    EXPECT_EQ(place(), CRect(corner.x, corner.y, corner.x + side, corner.y + side));
    view.StopThrobber();
    EXPECT_FALSE(view.GetThrobber().IsRunning());
    EXPECT_FALSE(child->IsWindowVisible());
}

TEST_F(BaseChartWndTest, TitleCloseAndResizeGoToTheHostFrame)
{
    view.SetFrameTitle("AAPL Chain");
    std::string text;
    frame.GetWindowText(text);
    EXPECT_EQ(text, "AAPL Chain");
    view.SetFrameTitle(nullptr);
    frame.GetWindowText(text);
    EXPECT_EQ(text, "AAPL Chain") << "no text keeps the title";
    // The commands arrive only as messages are pumped. Each of the two title calls brings a pair,
    // including the one with a null text, hence four.
    ASSERT_TRUE(uitest::PumpUntil([&] { return frame.commands.size() >= 4; }));
    EXPECT_EQ(frame.commands, (std::vector<UINT>{ID_FRAME_SHOW_LINK_GROUP, ID_FRAME_SHOW_TOGGLE,
                                                 ID_FRAME_SHOW_LINK_GROUP, ID_FRAME_SHOW_TOGGLE}));

    view.CloseFrame();
    EXPECT_EQ(frame.closes, 1);

    view.SendMessage(WM_COMMAND, ID_VIEW_SIZE_FOR_CAPTURE);
    CRect rect;
    frame.GetWindowRect(&rect);
    // The capture size replaces width and height, while the top left corner stays at (40, 50).
    EXPECT_EQ(rect, CRect(40, 50, 40 + 1308, 50 + 981));
}

TEST_F(BaseChartWndTest, ViewWithoutHostIgnoresFrameOperations)
{
    // With no parent there is no frame to act on, so each operation must return without effect and
    // leave the window usable.
    TestView alone;
    ASSERT_TRUE(alone.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    alone.SetFrameTitle("x");
    alone.CloseFrame();
    alone.SendMessage(WM_COMMAND, ID_VIEW_SIZE_FOR_CAPTURE);
    alone.OnPrint();
    EXPECT_EQ(alone.GetParent(), nullptr);
}

// ---- Placement record ---------------------------------------------------------

class PlacementTest : public BaseChartWndTest
{
protected:
    // A failed ASSERT leaves only this helper, not the calling test, so later checks still run
    // after a failed open.
    void Save()
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view.SavePlacement(store);
        // The store is closed before returning because the callers go on to read the file's bytes.
        store.Close();
    }
    void Load(TestView& target)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        target.LoadPlacement(store);
    }
    // Four 32-bit values, 16 bytes in all, in the order left, top, right, bottom. Cutting the text
    // to 12 bytes therefore loses the bottom.
    static std::string RectBytes(int l, int t, int r, int b)
    {
        Bytes bytes;
        bytes.Int32(l).Int32(t).Int32(r).Int32(b);
        return std::string(bytes.bytes.begin(), bytes.bytes.end());
    }
    // Copies the whole structure as raw bytes, the same form that the saved placement is compared
    // with, so its layout is part of the file format.
    static std::string PlacementBytes(const CRect& normal)
    {
        WINDOWPLACEMENT placement;
        placement.showCmd = SW_SHOWNORMAL;
        placement.rcNormalPosition = normal;
        std::string bytes(sizeof placement, '\0');
        std::memcpy(bytes.data(), &placement, sizeof placement);
        return bytes;
    }
    CRect FramePlacement()
    {
        WINDOWPLACEMENT placement;
        frame.GetWindowPlacement(&placement);
        return placement.rcNormalPosition;
    }
    TempFolder folder;
    // Uses folder in its initializer, so it must stay declared after it.
    std::string path = folder.File("view.kvs");
};

TEST_F(PlacementTest, WritesTheSavedRectangleThenTheFramePlacement)
{
    // The negative top shows that the coordinates are stored with their sign.
    view.SetSavedRect(CRect(1, -2, 300, 400), true);
    Save();
    // The expected placement is read from the live frame, so the comparison does not depend on
    // where the system really put the window.
    WINDOWPLACEMENT placement;
    frame.GetWindowPlacement(&placement);
    std::string placementBytes(sizeof placement, '\0');
    std::memcpy(placementBytes.data(), &placement, sizeof placement);
    const Bytes expected = Bytes()
                               .Begin()
                               .Blob(CBaseChartWnd::kTagSavedRect, RectBytes(1, -2, 300, 400))
                               .Blob(CBaseChartWnd::kTagFramePlacement, placementBytes)
                               .End();
    EXPECT_EQ(flexi_test::ReadFileBytes(path), expected.bytes);
    // Pins the stored size at 44 bytes, with the same number in the first byte. A change in the
    // structure's size would make the record differ from files already saved.
    ASSERT_EQ(placementBytes.size(), 44u);
    EXPECT_EQ(static_cast<unsigned char>(placementBytes[0]), 44);

    // A second view that was never given a saved rectangle, so the values it reports after loading
    // can only come from the file.
    TestView other;
    ASSERT_TRUE(other.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &frame, 2));
    Load(other);
    EXPECT_EQ(other.GetSavedRect(), CRect(1, -2, 300, 400));

    TestView alone; // no host frame: no placement to write
    ASSERT_TRUE(alone.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    alone.SetSavedRect(CRect(1, 2, 3, 4), false);
    CFlexiStore store;
    // Writing to the same path must start the file over: the exact comparison below would fail if
    // the longer earlier record left bytes behind.
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
    alone.SavePlacement(store);
    store.Close();
    EXPECT_EQ(flexi_test::ReadFileBytes(path),
              Bytes().Begin().Blob(CBaseChartWnd::kTagSavedRect, RectBytes(1, 2, 3, 4)).End().bytes);
}

TEST_F(PlacementTest, ReadsInAnyOrderAndSkipsDamagedBlobs)
{
    const CRect moved(70, 80, 370, 330);
    // The placed flag tells whether the frame must move to the new rectangle or stay where it was.
    struct Case
    {
        const char* name;
        Bytes bytes;
        CRect savedRect;
        bool placed;
    };
    // The tags are written as plain numbers here, so changing the constants in the view base would
    // fail these rows instead of silently making old files unreadable. Each blob is judged on its
    // own: a damaged one is passed over and a good one in the same record still applies.
    const Case cases[] = {
        {"placement first, unknown tag between",
         Bytes().Begin().Blob(182, PlacementBytes(moved)).Int(999, 1).Blob(185, RectBytes(5, 6, 7, 8)).End(),
         CRect(5, 6, 7, 8), true},
        {"12-byte rectangle",
         Bytes()
             .Begin()
             .Blob(185, RectBytes(5, 6, 7, 8).substr(0, 12))
             .Blob(182, PlacementBytes(moved))
             .End(),
         CRect(9, 9, 9, 9), true},
        {"short placement",
         Bytes()
             .Begin()
             .Blob(185, RectBytes(5, 6, 7, 8))
             .Blob(182, PlacementBytes(moved).substr(0, 40))
             .End(),
         CRect(5, 6, 7, 8), false},
        {"rectangle tag holding an int", Bytes().Begin().Int(185, 3).End(), CRect(9, 9, 9, 9), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Frame and saved rectangle are reset for each row, so a skipped blob shows as the old
        // frame or (9, 9, 9, 9) and not as what an earlier row loaded.
        frame.MoveWindow(CRect(40, 50, 440, 350));
        const CRect before = FramePlacement();
        view.SetSavedRect(CRect(9, 9, 9, 9), false);
        flexi_test::WriteFileBytes(path, c.bytes.bytes);
        Load(view);
        EXPECT_EQ(view.GetSavedRect(), c.savedRect);
        EXPECT_EQ(FramePlacement(), c.placed ? moved : before);
    }
}

// ---- Printing -----------------------------------------------------------------

class FakeJob : public CPrintJob
{
public:
    // Kept outside the job, because the job is handed over to the printing code and may be gone
    // when the test looks at the results. The log must outlive the job, which holds only a
    // reference.
    struct Log
    {
        std::string document;
        std::vector<CRect> pages;
        std::vector<CSize> sources;
        bool ended = false;
    };
    explicit FakeJob(Log& log, int copies) : m_log(log), m_copies(copies) {}
    // The two axes differ on purpose-built numbers, so mixing them up changes the result. The
    // expected area leaves half an inch of paper on each side: across, 300 dots less the offset of
    // 100 start it at 200 and 5100 less 600 leaves 4500; down, 150 less 50 gives 100 and 3300 less
    // 300 leaves 3000.
    int GetDeviceCaps(int index) const override
    {
        switch (index)
        {
        case LOGPIXELSX:
            return 600;
        case LOGPIXELSY:
            return 300;
        case PHYSICALWIDTH:
            return 5100;
        case PHYSICALHEIGHT:
            return 3300;
        case PHYSICALOFFSETX:
            return 100;
        case PHYSICALOFFSETY:
            return 50;
        default:
            return 0;
        }
    }
    int GetCopies() const override { return m_copies; }
    bool StartDoc(const std::string& name) override
    {
        m_log.document = name;
        return true;
    }
    // Records the source size and target of each page and reports success, so a job runs through
    // to its end.
    bool PrintPage(CDC*, CSize source, const CRect& target) override
    {
        m_log.sources.push_back(source);
        m_log.pages.push_back(target);
        return true;
    }
    void EndDoc() override { m_log.ended = true; }

private:
    Log& m_log;
    int m_copies;
};

class FakeShell : public IViewShell
{
public:
    CWnd* GetMainWindow() override { return &main; }
    bool IsPageModified() const override { return modified; }
    // Counts every call, even when the flag is already set, so the count reveals whether the
    // caller checks IsPageModified first.
    void MarkPageModified() override
    {
        modified = true;
        ++titleRefreshes;
    }
    std::string GetAppTitle() const override { return "Workstation"; }
    std::unique_ptr<CPrintJob> RunPrintDialog(CWnd*, DWORD flags) override
    {
        dialogFlags = flags;
        // Runs before the job is made, as events do while a real dialog is open, so a test can
        // change the view between the request and the printing.
        if (whileOpen)
            whileOpen();
        if (cancel)
            return nullptr;
        return std::make_unique<FakeJob>(log, copies);
    }
    void FloatView(CBaseChartWnd*) override {}
    CWnd main;
    bool modified = false;
    int titleRefreshes = 0;
    DWORD dialogFlags = 0;
    bool cancel = false;
    int copies = 1;
    FakeJob::Log log;
    std::function<void()> whileOpen; // what happens while the dialog shows
};

class PrintTest : public BaseChartWndTest
{
protected:
    void SetUp() override
    {
        BaseChartWndTest::SetUp();
        // The shell is registered globally, so the fixture must register its own before each test.
        SetViewShell(&shell);
    }
    // The shell is destroyed with the fixture, and a registration left behind would point to it in
    // the next test.
    void TearDown() override { SetViewShell(nullptr); }
    FakeShell shell;
};

TEST_F(PrintTest, EachCopyIsOnePageOfTheWholeFrameInsideTheMargins)
{
    shell.copies = 3;
    view.SendMessage(WM_COMMAND, ID_VIEW_PRINT);
    EXPECT_EQ(shell.dialogFlags,
              kPrintNoSelection | kPrintNoPageNums | kPrintDevModeCopies | kPrintHideToFile);
    EXPECT_EQ(shell.log.document, "Workstation");
    EXPECT_EQ(frame.printFlags, std::vector<LPARAM>{30}) << "captured once, frame and children";
    // This must stop the test on failure, since the checks below index the first page and source.
    ASSERT_EQ(shell.log.pages.size(), 3u);
    // Printable area 4500 x 3000 at (200, 100); the 400 x 300 frame scales by 10 to fit the height.
    EXPECT_EQ(shell.log.pages[0], CRect(200, 100, 200 + 4000, 100 + 3000));
    EXPECT_EQ(shell.log.sources[0], CSize(400, 300));
    EXPECT_TRUE(shell.log.ended);
}

TEST_F(PrintTest, CancelledDialogPrintsNothing)
{
    // The dialog then returns no job, and the frame must not even be captured.
    shell.cancel = true;
    view.OnPrint();
    EXPECT_TRUE(frame.printFlags.empty());
    EXPECT_TRUE(shell.log.pages.empty());
    EXPECT_FALSE(shell.log.ended);
}

TEST_F(PrintTest, AViewGoneWhileTheDialogShowedPrintsNothing)
{
    // Destroys only the window; the view object stays alive in the fixture, so OnPrint can still
    // look at itself after the dialog returns. The empty document name shows that the job was not
    // started.
    shell.whileOpen = [this] { view.DestroyWindow(); };
    view.OnPrint();
    EXPECT_TRUE(frame.printFlags.empty());
    EXPECT_TRUE(shell.log.document.empty());
    EXPECT_TRUE(shell.log.pages.empty());
}

TEST(PrintLayout, PictureFitsTheAreaIsotropically)
{
    const PrintableArea area{CPoint(200, 100), CSize(4000, 3000)};
    struct Case
    {
        CSize picture;
        CRect target;
    };
    // The smaller of the two ratios sets the scale. For 800 x 300 they are 5 and 10, so the target
    // is 4000 x 1500, placed at the area's top left and not centred. A picture without width gives
    // an empty rectangle there.
    const Case cases[] = {
        {CSize(400, 300), CRect(200, 100, 4200, 3100)}, // same shape fills it
        {CSize(800, 300), CRect(200, 100, 4200, 1600)}, // wide: the width limits
        {CSize(100, 300), CRect(200, 100, 1200, 3100)}, // tall: the height limits
        {CSize(0, 300), CRect(200, 100, 200, 100)},     // nothing to print
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitIsotropic(c.picture, area), c.target) << c.picture.cx << "x" << c.picture.cy;
}

TEST_F(PrintTest, MainFrameReadyMarksThePageModifiedOnce)
{
    EXPECT_EQ(GetMainFrameReady(), &shell.main);
    EXPECT_TRUE(shell.modified);
    // The flag is already set by the first call, so this one must not mark the page again.
    GetMainFrameReady();
    EXPECT_EQ(shell.titleRefreshes, 1) << "the title refreshes only when the flag changes";
    // With no shell registered there is no main window to return, and the answer is null.
    SetViewShell(nullptr);
    EXPECT_EQ(GetMainFrameReady(), nullptr);
}
} // namespace
