// The gamma squeeze index: its products, expiration choice by trading style,
// record, the copy texts, and the one instance the application allows.

#include "tests/studies/optionsvolume/GammaSqzWorld.h"

#include "core/store/FlexiStore.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/optionsvolume/KVGammaSqz.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kvgammasqz_test
{
using gammasqz_world::GammaSqzWorld;

// Fixture that replaces two settings shared by the whole process, the study counter and the
// message box hook. Both go in after the base world is up and come out before it is torn down, so
// a later test does not inherit them.
class KVGammaSqzTest : public GammaSqzWorld
{
protected:
    void SetUp() override
    {
        GammaSqzWorld::SetUp();
        // As the application counts: every open chart.
        CStudyChartPane::SetApplicationStudyCounter(&CStudyChartPane::CountStudiesInOpenCharts);
        // The lambda holds this fixture's address, so it must not stay installed once the fixture
        // is gone. Setting a hook hands back the one it replaces, which is kept for TearDown.
        previousHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messages.push_back(text);
                return IDOK;
            });
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousHook);
        CStudyChartPane::SetApplicationStudyCounter({});
        GammaSqzWorld::TearDown();
    }

    // The chart's "Add Study" menu item; the study's dialog, once open, is
    // answered with OK.
    template <class ChartWindow> void AddFromMenu(ChartWindow& window, int commandId)
    {
        // Posted before the study is added: a dialog opened inside OnAddStudy holds that call
        // until it is closed, so the closing step has to be queued already. If no dialog is open
        // when it runs, it does nothing.
        PostToUiThread(
            []
            {
                if (COptionsVolumeDialog* open = COptionsVolumeDialog::GetOpenDialog())
                    open->EndDialog(kStudyDialogOk);
            });
        window.OnAddStudy(commandId);
    }

    std::vector<std::string> messages;
    MessageBoxHook previousHook;
};
} // namespace kvgammasqz_test

using kvgammasqz_test::KVGammaSqzTest;
using namespace gammasqz;

// One option object is computed three times, so a previous gamma set between calls carries over to
// the later ones.
TEST(KVGammaSqzProducts, OpenInterestTimesTodaysAndPreviousGamma)
{
    const QuoteFields fields{1000, 200, 2.5};
    GammaSqzOptionValues option;
    option.indexProducts = true;
    option.gamma = 1.5;
    ASSERT_TRUE(option.ComputeFrom(&fields, nullptr, 1.0, 1.0, 0.95, 0.05));
    // 1000 x 1.5 would be 1500; the result stops at the open interest, as if gamma were 1. The
    // volume product below keeps the full 200 x 1.5.
    EXPECT_DOUBLE_EQ(option.products[kOIGamma], 1000);    // capped
    EXPECT_DOUBLE_EQ(option.products[kVolumeGamma], 300); // raw
    EXPECT_DOUBLE_EQ(option.products[kOpenOIGamma], 0);   // no previous gamma yet
    // The blend takes the capped product and the raw one: 950 + 15 = 965.
    EXPECT_DOUBLE_EQ(option.products[kBlendedGamma], 1000 * 0.95 + 300 * 0.05);
    option.previousGamma = 0.02;
    option.ComputeFrom(&fields, nullptr, 1.0, 1.0, 0.95, 0.05);
    EXPECT_DOUBLE_EQ(option.products[kOpenOIGamma], 20);
    // Without open interest the products built on it must carry the kNoValue marker on, not a
    // number multiplied from it.
    const QuoteFields noInterest{kNoValue, 200, 2.5};
    option.ComputeFrom(&noInterest, nullptr, 1.0, 1.0, 0.95, 0.05);
    EXPECT_EQ(option.products[kOpenOIGamma], kNoValue);
    EXPECT_EQ(option.products[kBlendedGamma], kNoValue);
}

TEST_F(KVGammaSqzTest, AddedFromTheMenuOnceInTheWholeApplication)
{
    OpenChart();
    AddFromMenu(chart, CKVGammaSqz::kCommandId);
    auto* index = dynamic_cast<CKVGammaSqz*>(chart.FindStudy(CKVGammaSqz::kCommandId));
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(messages.empty());

    Chart second;
    ASSERT_TRUE(second.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    second.LayoutPanes();
    ASSERT_TRUE(second.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return second.GetRoadCounts().loads >= 1; }));
    // Called directly rather than through AddFromMenu, since the refusal is expected as a message
    // and no dialog needs an answer.
    second.OnAddStudy(CKVGammaSqz::kCommandId);
    EXPECT_EQ(second.FindStudy(CKVGammaSqz::kCommandId), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Only one instance of this study is allowed per application.");

    // The gamma squeeze study itself has no such limit, and comes from the menu too.
    AddFromMenu(second, CGammaSqz::kCommandId);
    EXPECT_NE(second.FindStudy(CGammaSqz::kCommandId), nullptr);
    // Still the one message from the refusal above, so this study was added without a notice.
    EXPECT_EQ(messages.size(), 1u);
    second.DestroyWindow();
}

TEST_F(KVGammaSqzTest, StylesChooseTheirExpirationsAndTheCopyTextsFollowTheirSwitches)
{
    OpenChart();
    AddFromMenu(chart, CKVGammaSqz::kCommandId);
    auto* index = dynamic_cast<CKVGammaSqz*>(chart.FindStudy(CKVGammaSqz::kCommandId));
    ASSERT_NE(index, nullptr);
    ASSERT_TRUE(Settle(*index));
    GammaSqzGroup* group = index->GetSelectedGroup();
    // "Day / Short Term": the first two of either kind, a day out.
    ASSERT_EQ(group->expirations.size(), 2u);
    EXPECT_EQ(group->expirations[0]->expiry, weekly1);
    EXPECT_EQ(group->expirations[1]->expiry, weekly2);
    EXPECT_EQ(group->rows.size(), 9u);

    // "Swing Trade": the first monthly three days out, then up to two weeklies.
    std::vector<std::int32_t> weekly;
    std::vector<std::int32_t> other;
    // The mode is set on the properties and the choice is asked for directly, so the two lists
    // show its result for the same chain.
    index->index.mode = CKVGammaSqzProperties::kSwingTrade;
    index->ChooseExpirations(*group->currentChain, today, weekly, other);
    EXPECT_EQ(other, std::vector<std::int32_t>{monthly});
    EXPECT_EQ(weekly, (std::vector<std::int32_t>{weekly1, weekly2}));

    PushLiveQuotes();
    DeliverLive(0.05);
    // Quotes arrive asynchronously. Row 4, the middle of the nine, is polled until its net leaves
    // 0, because a text built earlier would not reflect them.
    ASSERT_TRUE(uitest::PumpUntil([&] { return group->rows[4].r[kNetBase + kBlendedGamma] != 0.0; }));
    // Every strike nets the same: "Copy Lines" with its threshold (largest 4)
    // keeps all (one distinct value), "Copy Strikes" with its threshold off too.
    const std::string lines = index->BuildIndexCopyText(true);
    EXPECT_NE(lines.find("\"source\":\"KVGammaSqz\""), std::string::npos);
    // The enclosing object has a brace of its own, hence the minus one: ten braces mean nine
    // lines, one for each strike row.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '{') - 1, 9);
    index->index.thresholdStrikes = 1;
    index->index.useAltThreshold = 0;
    // Equal strikes each stand at 100 percent of the largest, so 101 lets none through, and the
    // text then holds null instead of an empty list.
    index->index.thresholdPercent = 101;
    EXPECT_EQ(index->BuildIndexCopyText(false).substr(0, 13), "{\"lines\":null");
}

TEST(KVGammaSqzRecord, WritesItsTagsInOrderAndReadsThemBack)
{
    // mkdtemp writes the generated name over the X's in place, so the string must be modifiable
    // and afterwards holds the directory's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-gammasqz-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string path = pattern + "/record.kvs";
    CKVGammaSqzProperties written;
    // The largest 32-bit signed value shows that the count survives the file at full width.
    written.strikeCount = 0x7FFFFFFF;
    written.source = CKVGammaSqzProperties::kOpen;
    written.thresholdPercent = 12.5;
    ASSERT_TRUE(written.SaveFile(path));
    CKVGammaSqzProperties read;
    ASSERT_TRUE(read.LoadFile(path));
    EXPECT_EQ(read.strikeCount, 0x7FFFFFFF);
    EXPECT_EQ(read.source, CKVGammaSqzProperties::kOpen);
    EXPECT_EQ(read.thresholdPercent, 12.5);
    // Never assigned in this test, so this is the default colour after the round trip.
    EXPECT_EQ(read.callsOpenColor, 0x33CC33u);
    std::filesystem::remove_all(pattern);
}

TEST(GammaSqzRecord, BothStudiesWriteTheirTagsInTheirOrder)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-gammasqz-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Saves a block and lists its raw tags in file order. It uses EXPECT because the ASSERT macros
    // return without a value and cannot be used in a lambda that returns a vector.
    const auto tagsOf = [&](const CStudyProperties& block)
    {
        const std::string path = pattern + "/tags.kvs";
        EXPECT_TRUE(block.SaveFile(path));
        CFlexiStore store;
        std::vector<std::int32_t> tags;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
        // The tags lie two groups deep, so both are entered before reading; the loop ends when
        // ReadNext returns null.
        store.BeginGroup();
        store.BeginGroup();
        while (const FlexiRecord* record = store.ReadNext())
            tags.push_back(record->tag);
        store.Close();
        return tags;
    };
    // Comparing whole vectors checks order and length too: a tag added, dropped or moved fails
    // here.
    EXPECT_EQ(tagsOf(CGammaSqzProperties()),
              (std::vector<std::int32_t>{375, 311, 385, 451, 419, 453, 382, 383, 391, 392, 840, 841, 183,
                                         389, 850, 851, 371, 171, 115, 141, 128, 854, 855, 406, 268, 269,
                                         472, 160, 849, 724, 473, 111, 846, 539, 856, 847, 848}));
    EXPECT_EQ(tagsOf(CKVGammaSqzProperties()),
              (std::vector<std::int32_t>{375, 112, 382, 383, 840, 841, 183, 371, 171, 115, 141,
                                         854, 855, 406, 268, 269, 472, 111, 846, 539, 724}));
    CGammaSqzProperties presets;
    presets.ApplyExpirationPreset(2); // "3 to 10 Day Swings"
    EXPECT_EQ(presets.monthsToUse, 1);
    EXPECT_EQ(presets.monthsMinDays, 5);
    EXPECT_EQ(presets.weeksToUse, 2);
    EXPECT_EQ(presets.weeksMinDays, 2);
    std::filesystem::remove_all(pattern);
}
