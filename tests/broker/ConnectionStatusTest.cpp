/*
 * Opens the connection status window against a real feed and the fake broker, then compares its
 * rows with the feed's counters, with the optional data server row and with the pixels it paints.
 * The fixture supplies what the window needs: a parent window, fonts, a settings store, a host
 * keeper and a feed. Requests made through Get move the counters, and Refresh then carries them
 * into the rows and returns how many changed.
 */
#include "broker/DlgConnectionStatus.h"

#include "core/util/PrivateFonts.h"
#include "dataservice/HostKeeper.h"
#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "platform/system/Settings.h"
#include "tests/broker/BrokerFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace connectionstatus_test
{
// Each test gets its own broker, feed, parent window and host keeper. The dialog takes the feed by
// reference and the keeper as a raw pointer, so it must be gone before TearDown; a dialog held in
// a test's local variable is.
class ConnectionStatusTest : public BrokerFixture
{
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        EnsureGuiApplication();
        // The fonts are shared by the whole process, so only the first test loads them.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300),
                                    nullptr, 0));
        // The process id in the name keeps test processes that run side by side off each other's
        // files.
        const std::string base =
            (std::filesystem::temp_directory_path() / ("kv-status-" + std::to_string(::getpid()))).string();
        settings = std::make_unique<CSettingsStore>(base + "-settings.ini");
        HostKeeperEnvironment environment;
        environment.settings = settings.get();
        environment.file = base + "-hosts.ini"; // never made: no user hosts
        keeper = std::make_unique<HostKeeper>(environment);
        MakeFeed();
    }
    void TearDown() override
    {
        // The keeper was given a raw pointer to the settings store, so it is destroyed before the
        // store.
        keeper.reset();
        settings.reset();
        parent.DestroyWindow();
        BrokerFixture::TearDown();
    }

    // Makes one authorised request and returns its HTTP status. The body is dropped: the tests
    // want only the effect on the counters.
    int Get()
    {
        Json::Value reply;
        return feed->RestRequest(HTTP_VERB_GET, true, feed->GetRestBasePath() + "port/v1/users/me", nullptr,
                                 reply);
    }

    // Opens the window modeless, with Ctrl held or not.
    std::unique_ptr<DlgConnectionStatus> Open(bool ctrlHeld)
    {
        // The key is down from before construction until after Create, so it counts as held
        // wherever in between the dialog looks at it.
        if (ctrlHeld)
            uitest::SendKeyDown(&parent, VK_CONTROL);
        auto dialog = std::make_unique<DlgConnectionStatus>(
            *feed, [] { return 0; }, &parent, keeper.get());
        EXPECT_TRUE(dialog->Create(IDD_CONNECTION_STATUS, &parent));
        if (ctrlHeld)
            uitest::SendKeyUp(&parent, VK_CONTROL);
        return dialog;
    }

    // Gives a control's rectangle in the dialog's client coordinates, so that rows and the button
    // can be compared with each other and with the client area.
    static CRect RectIn(CWnd& dialog, CWnd* control)
    {
        CRect rect;
        control->GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
        return rect;
    }

    // The image holds the whole window, its frame and caption included.
    static CRect InImage(CWnd& dialog, CRect rect)
    {
        // Shifts by the distance from the window's corner to the client area's corner. With the
        // window at (100, 100) and its client origin at (108, 130), a point moves by (8, 30).
        CRect window;
        dialog.GetWindowRect(&window);
        CPoint origin(0, 0);
        dialog.ClientToScreen(&origin);
        rect.OffsetRect(origin.x - window.left, origin.y - window.top);
        return rect;
    }

    // Pixels unlike the rectangle's top-left one: the text drawn there.
    static int Ink(const uitest::WindowImage& image, const CRect& rect)
    {
        // The corner pixel stands for the background, so the rectangle must start on an unpainted
        // spot.
        const COLORREF background = image.Pixel(rect.left, rect.top);
        int ink = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                ink += image.Pixel(x, y) != background ? 1 : 0;
        return ink;
    }

    CWnd parent;
    std::unique_ptr<CSettingsStore> settings;
    std::unique_ptr<HostKeeper> keeper;
};
} // namespace connectionstatus_test

using connectionstatus_test::ConnectionStatusTest;

TEST_F(ConnectionStatusTest, RowsShowTheFeedsCountersAndOnlyChangesAreWritten)
{
    auto dialog = Open(false);
    const auto& labels = DlgConnectionStatus::RefreshedLabels();
    ASSERT_EQ(dialog->GetRowCount(), 23);
    // Before any request: the engine's initial values and the registry counts.
    const std::vector<std::pair<const char*, const char*>> initial = {
        {"Last Response:", "0"},  {"Retry Count:", "0"},   {"Streaming Connected", "False"},
        {"Symbol Count:", "0/0"}, {"Chart Count:", "0/0"}, {"Day Remaining", "0"},
    };
    for (int row = 0; row < dialog->GetRowCount(); ++row)
    {
        EXPECT_EQ(dialog->GetRowLabel(row), labels[static_cast<std::size_t>(row)]);
        for (const auto& [label, value] : initial)
            if (dialog->GetRowLabel(row) == label)
            {
                EXPECT_EQ(dialog->GetRowValue(row), value) << label;
            }
    }
    EXPECT_EQ(dialog->Refresh(), 0) << "nothing changed since the window opened";

    std::vector<std::pair<std::string, std::string>> headers;
    // Each counter gets a value that names its index, 100 for the first and 111 for the twelfth. A
    // value shown in the wrong row is therefore noticed.
    for (int i = 0; i < RATE_COUNTER_COUNT; ++i)
        headers.emplace_back(RateLimitHeaders[i], std::to_string(100 + i));
    broker.SetRateLimitHeaders(headers);
    // The 503 is answered once and the feed's retry then gets 200, which is the one retry counted
    // below.
    broker.QueueReply("port/v1/users/me", {503, "", false}, 1);
    ASSERT_EQ(Get(), 200);
    // The 429 comes straight back to the caller: the retry count stays at 1, while the quota
    // violation is counted.
    broker.QueueReply("port/v1/users/me", {429, R"({"Message":"slow down"})", false}, 1);
    ASSERT_EQ(Get(), 429);

    // The counters run in threes of limit, remaining and reset. RefData remaining is index 2 * 3 +
    // 1 = 7, hence 107, and InfoPrices reset is index 3 * 3 + 2 = 11, hence 111.
    const std::vector<std::pair<const char*, const char*>> after = {
        {"Day Limit", "100"},
        {"Day Remaining", "101"},
        {"Day Reset", "102"},
        {"Chart / Minute Limit", "103"},
        {"RefData / Minute Remaining", "107"},
        {"InfoPrices / Minute Reset", "111"},
        {"Last Response:", "429"},
        {"Last Error:", "429"},
        {"Retry Count:", "1"},
        {"Failure Count:", "1"},
        {"Quota Violations:", "1"},
        {"Streaming Connected", "False"},
    };
    // The twelve quotas, the last response and error, the retry, failure and quota-violation counts.
    EXPECT_EQ(dialog->Refresh(), 17);
    for (int row = 0; row < dialog->GetRowCount(); ++row)
        for (const auto& [label, value] : after)
            if (dialog->GetRowLabel(row) == label)
            {
                EXPECT_EQ(dialog->GetRowValue(row), value) << label;
            }
    // A second refresh finds the values it has just written and so writes nothing.
    EXPECT_EQ(dialog->Refresh(), 0);
    dialog->DestroyWindow();
}

TEST_F(ConnectionStatusTest, CtrlHeldAddsTheDataServerRowFirst)
{
    // The host is made known before the window opens, so the row can show it from the start.
    keeper->SetAvailable("data7.example", true);
    auto dialog = Open(true);
    ASSERT_EQ(dialog->GetRowCount(), 24);
    EXPECT_EQ(dialog->GetRowLabel(0), "Data Server:");
    EXPECT_EQ(dialog->GetRowValue(0), "data7.example");
    EXPECT_EQ(dialog->GetRowLabel(1), "InfoPrice Subscriptions");
    const std::vector<std::string> values = DlgConnectionStatus::FormatValues(*feed);
    // The extra row pushes the others down by one, so row 1 shows value 0 and row 23 shows value
    // 22.
    for (int row = 1; row < dialog->GetRowCount(); ++row)
        EXPECT_EQ(dialog->GetRowValue(row), values[static_cast<std::size_t>(row - 1)])
            << dialog->GetRowLabel(row);
    dialog->DestroyWindow();
}

// Painted: each row's label ends at the middle and its value starts right of
// it, rows stack without overlap, and the close button sits one margin above
// the bottom of the client area.
TEST_F(ConnectionStatusTest, RowsArePaintedInTheirPlaces)
{
    auto dialog = Open(true); // the data server is not known: its value is empty
    dialog->ShowWindow(SW_SHOW);
    const uitest::WindowImage image = uitest::PrintWindowToImage(dialog.get());
    CRect client;
    dialog->GetClientRect(&client);
    int previousBottom = 0;
    for (int row = 0; row < dialog->GetRowCount(); ++row)
    {
        SCOPED_TRACE(dialog->GetRowLabel(row));
        const CRect label = RectIn(*dialog, dialog->GetLabelControl(row));
        const CRect value = RectIn(*dialog, dialog->GetValueControl(row));
        EXPECT_GE(label.top, previousBottom);
        EXPECT_EQ(label.top, value.top);
        EXPECT_LT(label.right, value.left);
        previousBottom = label.bottom;
        // Right-aligned: the label's ink is in its right half.
        const CRect leftHalf =
            InImage(*dialog, CRect(label.left, label.top, label.CenterPoint().x, label.bottom));
        const CRect rightHalf =
            InImage(*dialog, CRect(label.CenterPoint().x, label.top, label.right, label.bottom));
        EXPECT_GT(Ink(image, rightHalf), 0);
        // Only short labels are sure to fit in the right half. "Day Limit" has 9 characters and is
        // checked; "Data Server:" has 12 and is not.
        if (std::string(dialog->GetRowLabel(row)).size() < 12)
        {
            EXPECT_EQ(Ink(image, leftHalf), 0);
        }
        // Works in both directions: a value with text must leave ink and an empty one, as in the
        // first row here, must leave none.
        EXPECT_EQ(Ink(image, InImage(*dialog, value)) > 0, !dialog->GetRowValue(row).empty());
    }
    EXPECT_EQ(dialog->GetRowValue(0), "");
    CWnd* close = dialog->GetDlgItem(IDOK);
    ASSERT_NE(close, nullptr);
    const CRect button = RectIn(*dialog, close);
    EXPECT_GE(button.top, previousBottom);
    EXPECT_NEAR(button.CenterPoint().x, client.CenterPoint().x, 1);
    EXPECT_EQ(client.bottom - button.bottom, GetPrivateFonts().averageCharWidth);
    dialog->DestroyWindow();
}
