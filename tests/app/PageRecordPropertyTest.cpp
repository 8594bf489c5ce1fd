// The page record of every view kind with an extreme number in each of its
// numeric records, opened through the program's own page load: the view is
// made, reads what it can and paints in a bounded time, no double it keeps
// (what a save writes again) is infinite or no number, and the page file
// is never written by the load. The sanitizer build reports nothing.
#include "app/PageFile.h"
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/store/FlexiStore.h"
#include "core/util/BoostSignal.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/lookback/WorkerThread.h"
#include "options/pricing/IVTracker.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/MessageBox.h"
#include "trading/account/AccountView.h"
#include "trading/ticket/TradeTicketView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace pagerecordproperty_test
{
constexpr UINT kCloseAllCommand = 34475;

// The damaged pages a view's saved page is tried with: every extreme in all of its numeric
// records at once, then each tag alone (all its records: a list repeats its tags) with one
// extreme, taken in turn over the tags. The page's version and the view's kind stay, so
// that the page opens and makes the view.
std::vector<flexi_test::DamagedImage> DamagedPages(const std::vector<std::uint8_t>& bytes)
{
    std::vector<flexi_test::NumericRecord> records;
    for (const flexi_test::NumericRecord& record : flexi_test::NumericRecords(bytes))
        if (record.tag != kPageTagVersion && record.tag != kPageTagViewKind)
            records.push_back(record);
    std::vector<flexi_test::DamagedImage> images;
    for (const flexi_test::Extreme& extreme : flexi_test::kExtremes)
    {
        flexi_test::DamagedImage image{std::string("all ") + extreme.name, bytes};
        for (const flexi_test::NumericRecord& record : records)
            flexi_test::PutExtreme(image.bytes, record, extreme);
        images.push_back(std::move(image));
    }
    std::set<std::int32_t> tags;
    for (const flexi_test::NumericRecord& record : records)
        tags.insert(record.tag);
    std::size_t k = 0;
    for (const std::int32_t tag : tags)
    {
        const flexi_test::Extreme& extreme = flexi_test::kExtremes[k++ % std::size(flexi_test::kExtremes)];
        flexi_test::DamagedImage image{"tag " + std::to_string(tag) + " " + extreme.name, bytes};
        for (const flexi_test::NumericRecord& record : records)
            if (record.tag == tag)
                flexi_test::PutExtreme(image.bytes, record, extreme);
        images.push_back(std::move(image));
    }
    return images;
}

class PageRecordProperty : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        apptest::SetStrikeLadder(test.services->feed, "IBM", 100, 140, 5,
                                 MakeLocalTime(2027, 3, 19, 0, 0, 0));
        // The ticket and the account view on fakes of the broker's services.
        SetTradeTicketServicesSource(
            [this]
            {
                TradeTicketServices services;
                services.feed = &test.services->feed;
                services.broker.findInstrumentId = [](const std::string&) { return 21; };
                services.broker.getOptionRootId = [](const std::string&) { return 7; };
                services.broker.canTradeMultileg = [](const std::string&) { return true; };
                services.broker.accountCount = [] { return 1; };
                services.accountNames = [] { return std::vector<std::string>{"Main"}; };
                services.messageBox = [this](const std::string& text) { boxes.push_back(text); };
                return services;
            });
        accounts.resize(1);
        accounts[0].accountId = "ACC-1";
        accounts[0].displayName = "Main";
        SetAccountViewServicesSource(
            [this]
            {
                AccountViewServices services;
                services.source = AccountSource{&accountLock, &accounts};
                services.connectAccountSignal = [this](AccountViewPending::SlotFunction slot)
                { return accountData.connect(slot); };
                services.sectors.sectorOf = [](const std::string&) { return -1; };
                services.sectors.sectorName = [](int) { return std::string(); };
                services.sectors.connectChanged = [](std::function<void()>)
                { return boost::signals2::connection(); };
                return services;
            });
        ASSERT_NE(apptest::StartWithRealPages(test, 1200, 800), nullptr);
        frame = test.services->frame;
        previousBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                boxes.push_back(text);
                return IDOK;
            });
    }
    void TearDown() override
    {
        frame->SendMessage(WM_COMMAND, kCloseAllCommand);
        EXPECT_TRUE(test.services->feed.WaitIdle());
        // The spread select and skew views start the process's option valuation worker; it
        // ends with the test and stays ready to start again, as a new process has it.
        EXPECT_TRUE(StopOptionValueWorker(10000));
        ReopenOptionValueWorker();
        // The views' data-service requests run on threads of their own that end when their
        // answer or its time limit comes: none may reach into the next test of the process.
        EXPECT_TRUE(WorkerThread::WaitForAll(120000));
        SetMessageBoxHook(previousBox);
        SetDataFeed(nullptr);
        SetAccountViewServicesSource({});
        SetTradeTicketServicesSource({});
    }

    std::vector<CBaseChartWnd*> Views() const { return apptest::ViewsOf<CBaseChartWnd>(*frame); }
    void CloseAll()
    {
        frame->SendMessage(WM_COMMAND, kCloseAllCommand);
        ASSERT_TRUE(test.services->feed.WaitIdle());
        uitest::Pump(0);
    }
    // Every view paints, within a bound far above what a sound paint takes even in the
    // sanitizer build: a count or size from a damaged record must not make a paint loop long.
    void PaintEveryView()
    {
        for (CBaseChartWnd* view : Views())
        {
            const auto start = std::chrono::steady_clock::now();
            CRect client;
            view->GetClientRect(&client);
            EXPECT_EQ(uitest::PrintWindowToImage(view).pixels.empty(), client.IsRectEmpty());
            EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint)
                << "view " << view->GetViewKind();
        }
    }
    // What the open views keep, as a save writes it: no double record is infinite or no number.
    void ExpectKeptDoublesFinite()
    {
        ASSERT_TRUE(frame->SavePage(keptPath, false));
        const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(keptPath);
        for (const flexi_test::NumericRecord& record : flexi_test::NumericRecords(bytes))
            if (record.kind == 3)
            {
                double value = 0;
                std::memcpy(&value, &bytes[record.at], sizeof value);
                EXPECT_TRUE(std::isfinite(value)) << "tag " << record.tag << " at " << record.at;
            }
    }

    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
    MessageBoxHook previousBox;
    std::vector<std::string> boxes;
    lockorder::OrderedLock accountLock{lockorder::RANK_VIEW, brokerlocks::ORDER_ACCOUNTS,
                                       "the test's account lock"};
    std::vector<TavroAccount> accounts;
    boost::signals2::signal<void(const std::string&, int)> accountData;
    std::string path = test.folder.path + "/Saved.kvp";
    std::string damagedPath = test.folder.path + "/Damaged.kvp";
    std::string keptPath = test.folder.path + "/Kept.kvp";
};

// What a view of a kind keeps within its ranges, beyond numbers being finite.
void ExpectKeptInRange(CBaseChartWnd& view)
{
    if (auto* account = dynamic_cast<CAccountView*>(&view))
    {
        const CTavroAccountViewInfo& info = account->Info();
        EXPECT_GE(info.ordersShare, 0.0);
        EXPECT_GE(info.positionsShare, 0.0);
        EXPECT_LE(info.ordersShare + info.positionsShare, 1.0 + 1e-9);
    }
}

TEST_F(PageRecordProperty, AnExtremeNumberInAnyRecordOfAViewLoadsBoundedAndPaints)
{
    const int kinds[] = {kViewKindOptionChain,
                         kViewKindOptionSkew,
                         kViewKindOptionCross,
                         kViewKindRiskGraph,
                         3, // spread select
                         kViewKindStrategyBuilder,
                         kViewKindProjection,
                         kViewKindOptionProfile,
                         23, // trade profile
                         27, // strength-levels profile
                         29, // oscillator profile
                         12, // group rotation
                         30, // options volume heat map
                         kViewKindAccount,
                         kViewKindTradeTicket,
                         kViewKindMyPositions};
    for (const int kind : kinds)
    {
        SCOPED_TRACE("view kind " + std::to_string(kind));
        ASSERT_NE(frame->OpenNewView(kind, -1), nullptr);
        ASSERT_TRUE(test.services->feed.WaitIdle());
        uitest::Pump(50);
        ASSERT_TRUE(frame->SavePage(path, false));
        CloseAll();
        const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(path);
        for (const flexi_test::DamagedImage& image : DamagedPages(bytes))
        {
            SCOPED_TRACE(image.name);
            flexi_test::WriteFileBytes(damagedPath, image.bytes);
            boxes.clear();
            frame->LoadPage(damagedPath, 1, false);
            ASSERT_TRUE(test.services->feed.WaitIdle());
            uitest::Pump(0);
            ASSERT_EQ(Views().size(), 1u);
            ExpectKeptInRange(*Views()[0]);
            PaintEveryView();
            ExpectKeptDoublesFinite();
            CloseAll();
            EXPECT_EQ(flexi_test::ReadFileBytes(damagedPath), image.bytes);
        }
    }
}
} // namespace pagerecordproperty_test

namespace pagerecordproperty_test
{
// The open command with a whole page of real views, damaged: numbers replaced by extremes
// open every view; a page cut short, or whose record claims more bytes than the file has,
// is refused with the usual message before the current layout goes. The damaged file is
// never written: neither by the open nor by a new page that follows it.
TEST_F(PageRecordProperty, ADamagedWholePageOpensWhatItCanReportsTheRestAndStaysAsItWas)
{
    const int kinds[] = {kViewKindChart,           kViewKindOptionChain, kViewKindRiskGraph,
                         kViewKindQuoteSheet,      kViewKindDecay,       3 /* spread select */,
                         kViewKindStrategyBuilder, kViewKindTradeTicket, kViewKindAccount};
    for (const int kind : kinds)
        ASSERT_NE(frame->OpenNewView(kind, -1), nullptr) << kind;
    ASSERT_TRUE(test.services->feed.WaitIdle());
    uitest::Pump(50);
    ASSERT_TRUE(frame->SavePage(path, false));
    CloseAll();
    const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(path);

    std::string chosen;
    const FileDialogHook previousFileDialog = SetFileDialogHook(
        [&chosen](const FileDialogRequest&, std::string* file)
        {
            *file = chosen;
            return IDOK;
        });

    struct Case
    {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool opens;
    };
    std::vector<Case> cases;
    for (const flexi_test::DamagedImage& image : DamagedPages(bytes))
        if (image.name.starts_with("all "))
            cases.push_back({image.name, image.bytes, true});
    cases.push_back({"cut in half", {bytes.begin(), bytes.begin() + bytes.size() / 2}, false});
    cases.push_back({"last byte cut", {bytes.begin(), bytes.end() - 1}, false});
    {
        // The first blob (the spread select's strategy types) claiming two gigabytes.
        std::vector<std::uint8_t> huge = bytes;
        bool found = false;
        for (std::size_t at = 0; at + 9 <= huge.size() && !found; ++at)
            if (huge[at] == 1 && huge[at + 1] == 0x5F && huge[at + 2] == 0x02 && huge[at + 3] == 0 &&
                huge[at + 4] == 0) // tag 607
            {
                for (int i = 0; i < 4; ++i)
                    huge[at + 5 + i] = i == 3 ? 0x7F : 0xFF;
                found = true;
            }
        ASSERT_TRUE(found);
        cases.push_back({"a blob of two gigabytes", huge, false});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The current layout: one chart.
        ASSERT_NE(frame->OpenNewView(kViewKindChart, -1), nullptr);
        frame->SetPageModified(false);
        flexi_test::WriteFileBytes(damagedPath, c.bytes);
        chosen = damagedPath;
        boxes.clear();
        frame->OpenPage();
        ASSERT_TRUE(test.services->feed.WaitIdle());
        uitest::Pump(0);
        if (c.opens)
        {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            std::vector<int> opened;
            for (CBaseChartWnd* view : Views())
                opened.push_back(view->GetViewKind());
            std::sort(opened.begin(), opened.end());
            std::vector<int> saved(std::begin(kinds), std::end(kinds));
            std::sort(saved.begin(), saved.end());
            EXPECT_EQ(opened, saved);
            EXPECT_EQ(frame->GetCurrentPagePath(), damagedPath);
            PaintEveryView();
            EXPECT_FALSE(frame->IsPageModified());
        }
        else
        {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], PageCheckMessage(PageCheck::damaged, damagedPath, ""));
            ASSERT_EQ(Views().size(), 1u);
            EXPECT_EQ(Views()[0]->GetViewKind(), kViewKindChart);
            EXPECT_NE(frame->GetCurrentPagePath(), damagedPath);
        }
        // Leaving the page asks nothing and writes nothing.
        boxes.clear();
        frame->NewPage();
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(Views().empty());
        EXPECT_EQ(flexi_test::ReadFileBytes(damagedPath), c.bytes);
    }
    SetFileDialogHook(previousFileDialog);
}
} // namespace pagerecordproperty_test

namespace pagerecordproperty_test
{
// The records of a page image, each with where its kind byte stands.
struct PageItem
{
    std::size_t at = 0;
    std::uint8_t kind = 0;
    std::int32_t tag = 0;
};

std::vector<PageItem> PageItems(const std::vector<std::uint8_t>& bytes)
{
    std::vector<PageItem> items;
    std::size_t at = 0;
    while (at < bytes.size())
    {
        PageItem item{at, bytes[at], 0};
        ++at;
        if (item.kind == CFlexiStore::kindGroupStart || item.kind == CFlexiStore::kindGroupEnd)
        {
            items.push_back(item);
            continue;
        }
        std::memcpy(&item.tag, &bytes[at], 4);
        at += 4;
        if (item.kind == CFlexiStore::kindBlob)
        {
            std::int32_t length = 0;
            std::memcpy(&length, &bytes[at], 4);
            at += 4 + static_cast<std::size_t>(length);
        }
        else if (item.kind == CFlexiStore::kindInt)
            at += 4;
        else if (item.kind == CFlexiStore::kindDouble)
            at += 8;
        else if (item.kind == CFlexiStore::kindString)
            at += 1u + bytes[at];
        items.push_back(item);
    }
    return items;
}

// A page of every view kind, damaged the ways a disk or a copy damages a file: cut at every
// fiftieth of its length, a byte flipped at every twenty-fifth, kind bytes changed (the views'
// kind records and records throughout), and blob and text lengths at their limits. Whatever opens,
// no view is left out unsaid, and the file stays as it was: neither the open nor a Save the
// user does not agree to writes it.
TEST_F(PageRecordProperty, ADamagedPageOfEveryViewKindNeverLosesAViewUnsaid)
{
    std::vector<int> saved;
    for (const ViewKindInfo& info : GetViewKinds())
        if (info.construct != nullptr && frame->OpenNewView(info.kind, -1) != nullptr)
            saved.push_back(info.kind);
    ASSERT_TRUE(test.services->feed.WaitIdle());
    uitest::Pump(50);
    ASSERT_TRUE(frame->SavePage(path, false));
    CloseAll();
    std::sort(saved.begin(), saved.end());
    const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(path);
    const std::vector<PageItem> items = PageItems(bytes);

    struct Case
    {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    const std::size_t size = bytes.size();
    for (std::size_t k = 1; k < 50; ++k)
        cases.push_back(
            {"cut at " + std::to_string(k) + "/50", {bytes.begin(), bytes.begin() + size * k / 50}});
    for (std::size_t k = 0; k < 25; ++k)
    {
        Case flipped{"byte flipped at " + std::to_string(k) + "/25", bytes};
        flipped.bytes[size * k / 25 + size / 50] ^= 0xFF;
        cases.push_back(std::move(flipped));
    }
    const std::uint8_t kinds[] = {0x00,
                                  CFlexiStore::kindDouble,
                                  0x05,
                                  CFlexiStore::kindGroupStart,
                                  CFlexiStore::kindGroupEnd,
                                  CFlexiStore::kindBlob};
    std::size_t viewRecord = 0;
    for (const PageItem& item : items)
        if (item.kind == CFlexiStore::kindInt && item.tag == kPageTagViewKind)
        {
            // Every other one its kind byte, the others their tag.
            Case changed{"view kind record " + std::to_string(viewRecord), bytes};
            if (viewRecord % 2 == 0)
                changed.bytes[item.at] = kinds[viewRecord / 2 % std::size(kinds)];
            else
                changed.bytes[item.at + 1] ^= 0x80;
            cases.push_back(std::move(changed));
            ++viewRecord;
        }
    for (std::size_t k = 0; k < 25; ++k)
    {
        const auto item = std::lower_bound(items.begin(), items.end(), size * k / 25,
                                           [](const PageItem& i, std::size_t at) { return i.at < at; });
        if (item == items.end())
            continue;
        Case changed{"kind byte at " + std::to_string(k) + "/25", bytes};
        changed.bytes[item->at] =
            kinds[k % std::size(kinds)] == item->kind ? 0x05 : kinds[k % std::size(kinds)];
        cases.push_back(std::move(changed));
    }
    std::size_t texts = 0;
    for (const PageItem& item : items)
    {
        if (item.kind == CFlexiStore::kindBlob)
            for (const std::int32_t length : {0, -1, std::numeric_limits<std::int32_t>::max()})
            {
                Case limit{"blob at " + std::to_string(item.at) + " of length " + std::to_string(length),
                           bytes};
                std::memcpy(&limit.bytes[item.at + 5], &length, 4);
                cases.push_back(std::move(limit));
            }
        else if (item.kind == CFlexiStore::kindString && texts++ % 8 == 0)
            for (const std::uint8_t length : {0, 255})
            {
                Case limit{"text at " + std::to_string(item.at) + " of length " + std::to_string(length),
                           bytes};
                limit.bytes[item.at + 5] = length;
                cases.push_back(std::move(limit));
            }
    }

    std::string chosen;
    const FileDialogHook previousFileDialog = SetFileDialogHook(
        [&chosen](const FileDialogRequest&, std::string* file)
        {
            *file = chosen;
            return IDOK;
        });
    std::size_t opened = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        flexi_test::WriteFileBytes(damagedPath, c.bytes);
        chosen = damagedPath;
        boxes.clear();
        frame->OpenPage();
        ASSERT_TRUE(test.services->feed.WaitIdle());
        uitest::Pump(0);
        std::vector<int> kindsOpened;
        for (CBaseChartWnd* view : Views())
            kindsOpened.push_back(view->GetViewKind());
        std::sort(kindsOpened.begin(), kindsOpened.end());
        if (boxes.empty())
        {
            EXPECT_EQ(kindsOpened, saved);
        }
        if (!kindsOpened.empty())
            ++opened;
        EXPECT_EQ(flexi_test::ReadFileBytes(damagedPath), c.bytes);
        // A page opened in part is not replaced by a Save the user does not agree to.
        if (!boxes.empty() && frame->GetCurrentPagePath() == damagedPath)
        {
            frame->SaveCurrentPage();
            EXPECT_EQ(flexi_test::ReadFileBytes(damagedPath), c.bytes);
        }
        boxes.clear();
        frame->NewPage();
        EXPECT_TRUE(Views().empty());
        EXPECT_EQ(flexi_test::ReadFileBytes(damagedPath), c.bytes);
        if (HasFatalFailure())
            break;
    }
    SetFileDialogHook(previousFileDialog);
    EXPECT_GT(opened, 10u);
}
} // namespace pagerecordproperty_test
