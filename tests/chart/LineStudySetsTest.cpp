// Per-symbol tool sets: selection, counting, removal, and the stored record
// with tools of unknown types and damaged files.
#include "chart/tools/LineStudySets.h"
#include "core/store/FlexiStore.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using line_test::FakeTimeAxis;
using line_test::PlainLine;
using line_test::RegisterPlainLine;

// Saves per-symbol sets of drawing tools into a record, reads them back and checks which tools
// survive unknown types, failing readers, cut files and overwritten bytes. Tools made here carry a
// distinct setting number, and Contents reduces the loaded sets to those numbers, so one
// comparison shows what was kept and in which order. The fixture's writer factory knows one type
// more than its reader, which is how an unknown tool arises. Its Save and Load put a marker record
// on either side of the sets to prove that loading stops exactly at their end. Selection, counting
// and removal are tested in memory.
std::unique_ptr<CLineStudy> MakeTool(int typeId, std::int32_t setting, int bar = 3)
{
    auto tool = std::make_unique<PlainLine>();
    tool->typeId = typeId;
    tool->setting = setting;
    tool->AddSegments(1);
    // Visible, selected and with handles. The selected bit (2) is not stored, so a reloaded tool
    // shows 5.
    tool->Segment(0).flags = 7;
    // Time and index agree with FakeTimeAxis: bar 3 gives 1180, and the second point two bars
    // later gives 1300.
    tool->Segment(0).first = LinePoint{1000 + 60 * bar, 10.5, bar};
    tool->Segment(0).second = LinePoint{1000 + 60 * (bar + 2), 12.5, bar + 2};
    return tool;
}

// Settings of the tools of each set, by symbol, in order.
std::vector<std::pair<std::string, std::vector<int>>> Contents(const LineStudySets& sets)
{
    std::vector<std::pair<std::string, std::vector<int>>> out;
    for (const auto& set : sets.sets)
    {
        std::vector<int> settings;
        // The cast holds because MakeTool and the registered prototypes produce PlainLine objects.
        for (const auto& tool : set->tools)
            settings.push_back(static_cast<const PlainLine&>(*tool).setting);
        out.emplace_back(set->name, settings);
    }
    return out;
}

class LineStudySetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPlainLine(writer, 14001, 0);
        RegisterPlainLine(writer, 14003, 2);
        RegisterPlainLine(writer, 14014, 8);
        // The reader does not know the extended line.
        RegisterPlainLine(reader, 14001, 0);
        // Type 14003 is left out on this side, so tools of that type are unknown when read.
        RegisterPlainLine(reader, 14014, 8);
    }
    void Save(const LineStudySets& sets, bool templateMode = false)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        store.WriteInt(7, 1); // what the study writes before
        sets.Save(store, templateMode);
        store.WriteInt(8, 2); // and after
        // Closed before the test opens the same path for reading or takes its bytes.
        store.Close();
    }
    // Loads and checks that the study's record goes on after the sets.
    bool Load(LineStudySets& sets, const LineStudyPrototypes& factory, bool expectAfter = true)
    {
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
        const FlexiRecord* before = store.ReadNext();
        EXPECT_TRUE(before && before->tag == 7);
        // The outcome is kept and returned after the marker check, so a test can judge both.
        const bool ok = sets.Load(store, factory);
        // Switched off for cut or damaged files, where the closing marker may be gone or
        // unreadable.
        if (expectAfter)
        {
            const FlexiRecord* after = store.ReadNext();
            EXPECT_TRUE(after && after->tag == 8 && after->GetInt() == 2);
        }
        return ok;
    }

    flexi_test::TempFolder folder;
    std::string path = folder.File("study.dat");
    LineStudyPrototypes writer;
    LineStudyPrototypes reader;
};

TEST_F(LineStudySetsTest, UnknownToolInTheMiddleIsSkippedAndTheRestLoad)
{
    LineStudySets sets;
    LineStudySet& ibm = sets.AddSet("IBM");
    ibm.tools.push_back(MakeTool(14001, 1));
    ibm.tools.push_back(MakeTool(14003, 2));
    ibm.tools.push_back(MakeTool(14014, 3));
    ibm.tools.push_back(MakeTool(14001, 4));
    sets.AddSet("MSFT").tools.push_back(MakeTool(14014, 5));
    Save(sets);

    LineStudySets read;
    // Dropping an unknown tool is not a failure of the load.
    EXPECT_TRUE(Load(read, reader));
    using Sets = std::vector<std::pair<std::string, std::vector<int>>>;
    // Tool 2 has the unknown type 14003; its neighbours on both sides arrive in their old order.
    EXPECT_EQ(Contents(read), (Sets{{"IBM", {1, 3, 4}}, {"MSFT", {5}}}));
    // Loading selects no set; a symbol has to be selected afterwards.
    EXPECT_EQ(read.GetCurrent(), nullptr);
    // The tools come back whole, with their type and unselected... as stored.
    const CLineStudy& tool = *read.sets[0]->tools[2];
    // Index 2 is the fourth tool saved, since the unknown one left no gap.
    EXPECT_EQ(tool.typeId, 14001);
    ASSERT_EQ(tool.SegmentCount(), 1);
    EXPECT_EQ(tool.Segment(0).first.time, 1180);
    EXPECT_EQ(tool.Segment(0).second.value, 12.5);
    EXPECT_EQ(tool.Segment(0).flags, 5);
}

TEST_F(LineStudySetsTest, SetWhoseToolsAllFailIsDroppedAndExistingSetsStay)
{
    LineStudySets sets;
    // The only tool of this set is unknown to the reader, so the set would come back empty and is
    // dropped whole.
    sets.AddSet("IBM").tools.push_back(MakeTool(14003, 1));
    sets.AddSet("MSFT").tools.push_back(MakeTool(14001, 2));
    Save(sets);

    LineStudySets read;
    read.AddSet("AAPL").tools.push_back(MakeTool(14001, 9));
    // AddSet makes the new set current, so this is the AAPL set.
    LineStudySet* current = read.GetCurrent();
    EXPECT_TRUE(Load(read, reader));
    using Sets = std::vector<std::pair<std::string, std::vector<int>>>;
    EXPECT_EQ(Contents(read), (Sets{{"AAPL", {9}}, {"MSFT", {2}}}));
    // Comparing pointers shows that loading appended its sets without replacing or deselecting the
    // current one.
    EXPECT_EQ(read.GetCurrent(), current);
}

TEST_F(LineStudySetsTest, ToolWhoseReadingFailsIsDroppedAndTheNextLoads)
{
    LineStudyPrototypes failing;
    // This reader consumes the tool's records and then reports failure, unlike an unknown type,
    // whose records have no reader. The clone carries failLoad over from the prototype.
    RegisterPlainLine(failing, 14001, 0, /*failLoad=*/true);
    RegisterPlainLine(failing, 14014, 8);
    LineStudySets sets;
    LineStudySet& ibm = sets.AddSet("IBM");
    ibm.tools.push_back(MakeTool(14001, 1));
    ibm.tools.push_back(MakeTool(14014, 2));
    Save(sets);
    LineStudySets read;
    EXPECT_TRUE(Load(read, failing));
    using Sets = std::vector<std::pair<std::string, std::vector<int>>>;
    EXPECT_EQ(Contents(read), (Sets{{"IBM", {2}}}));
}

TEST_F(LineStudySetsTest, TemplateCarriesNoTools)
{
    LineStudySets sets;
    sets.AddSet("IBM").tools.push_back(MakeTool(14001, 1));
    Save(sets, /*templateMode=*/true);
    LineStudySets read;
    // The closing marker is still checked here, so a template leaves the surrounding record
    // readable although it holds no tools.
    EXPECT_TRUE(Load(read, reader));
    EXPECT_TRUE(read.sets.empty());
}

TEST_F(LineStudySetsTest, TruncatedRecordKeepsTheToolsReadBeforeTheCut)
{
    LineStudySets sets;
    LineStudySet& ibm = sets.AddSet("IBM");
    // Consecutive settings from 1 let the check below recognise a prefix by position alone.
    for (int i = 1; i <= 3; ++i)
        ibm.tools.push_back(MakeTool(14001, i));
    Save(sets);
    const auto whole = flexi_test::ReadFileBytes(path);
    // The first bytes stay whole because Load expects the opening marker from each shortened file.
    for (size_t cut = 5; cut < whole.size(); ++cut)
    {
        flexi_test::WriteFileBytes(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
        LineStudySets read;
        // The result is ignored: a cut may or may not count as failure, but the tools kept must be
        // sound.
        Load(read, reader, /*expectAfter=*/false);
        ASSERT_LE(read.sets.size(), 1u) << cut;
        // A cut before the first complete tool may leave no set, and contents[0] below needs one.
        if (read.sets.empty())
            continue;
        // Whatever was read is a prefix of what was saved, each tool whole.
        const auto contents = Contents(read);
        const std::vector<int>& settings = contents[0].second;
        // Accepts {1}, {1, 2} or {1, 2, 3}, but not {2} or {1, 3}.
        for (size_t i = 0; i < settings.size(); ++i)
            EXPECT_EQ(settings[i], static_cast<int>(i) + 1) << cut;
        for (const auto& tool : read.sets[0]->tools)
            EXPECT_EQ(tool->SegmentCount(), 1) << cut;
    }
}

TEST_F(LineStudySetsTest, DamagedBytesFailCleanly)
{
    LineStudySets sets;
    LineStudySet& ibm = sets.AddSet("IBM");
    ibm.tools.push_back(MakeTool(14001, 1));
    ibm.tools.push_back(MakeTool(14014, 2));
    sets.AddSet("MSFT").tools.push_back(MakeTool(14001, 3));
    Save(sets);
    const auto whole = flexi_test::ReadFileBytes(path);
    // Group markers, a huge count and a negative one written over each byte in turn.
    for (const std::uint8_t value :
         {std::uint8_t{0xFE}, std::uint8_t{0xFF}, std::uint8_t{0x7F}, std::uint8_t{0x80}})
    {
        for (size_t at = 5; at < whole.size(); ++at)
        {
            // Starts from the undamaged bytes again, so a single position is wrong at a time.
            auto damaged = whole;
            damaged[at] = value;
            flexi_test::WriteFileBytes(path, damaged);
            LineStudySets read;
            Load(read, reader, /*expectAfter=*/false);
            // Two sets were saved, so damage must not make up a third.
            ASSERT_LE(read.sets.size(), 2u) << at;
            for (const auto& set : read.sets)
                for (const auto& tool : set->tools)
                    ASSERT_LE(tool->SegmentCount(), kMaxLineSegments) << at;
        }
    }
}

TEST(LineStudySetsSelectTest, SelectCountRemove)
{
    LineStudySets sets;
    sets.AddSet("IBM").tools.push_back(MakeTool(14001, 1, 7));
    sets.AddSet("MSFT").tools.push_back(MakeTool(14001, 2));
    sets.AddSet("IBM").tools.push_back(MakeTool(14001, 3));
    // Names may repeat: index 2 is the second IBM set, which now holds two tools.
    sets.sets[2]->tools.push_back(MakeTool(14001, 4));
    // The pair is tools in the current set and tools in total. The set added last is current,
    // hence 2 of 1 + 1 + 2 = 4.
    EXPECT_EQ(sets.Count(), (std::pair<int, int>{2, 4}));

    FakeTimeAxis axis;
    axis.bars = 5; // less history than the tool's anchors
    sets.SelectSet("IBM", &axis);
    ASSERT_EQ(sets.GetCurrent(), sets.sets[0].get());
    // Selecting takes the first set of that name and places its anchors on the axis: bar 7 has
    // time 1420, which would be index 7 but is limited to the last of five bars, 4.
    EXPECT_EQ(sets.GetCurrent()->tools[0]->Segment(0).first.index, 4);
    EXPECT_EQ(sets.Count(), (std::pair<int, int>{1, 4}));

    sets.SelectSet("ibm", &axis); // names compare exactly
    // A name without a set leaves nothing current, so the first count falls to 0 while the total
    // stays 4.
    EXPECT_EQ(sets.GetCurrent(), nullptr);
    EXPECT_EQ(sets.Count(), (std::pair<int, int>{0, 4}));

    // Selected again so that the removal has a current set to clear.
    sets.SelectSet("IBM", &axis);
    sets.RemoveSets("IBM"); // both, and the current one with them
    EXPECT_EQ(sets.GetCurrent(), nullptr);
    ASSERT_EQ(sets.sets.size(), 1u);
    EXPECT_EQ(sets.sets[0]->name, "MSFT");

    sets.Clear();
    EXPECT_EQ(sets.Count(), (std::pair<int, int>{0, 0}));
}

TEST(LineStudySetTest, DeleteAndDetachIgnoreIndexesOutsideTheList)
{
    LineStudySet set;
    set.tools.push_back(MakeTool(14001, 1));
    set.tools.push_back(MakeTool(14001, 2));
    set.DeleteTool(5);
    // Outside the list, detaching gives null and deleting does nothing.
    EXPECT_EQ(set.DetachTool(-1), nullptr);
    // Detaching hands the tool to the caller, so it outlives its place in the list.
    auto detached = set.DetachTool(0);
    ASSERT_TRUE(detached);
    EXPECT_EQ(static_cast<PlainLine&>(*detached).setting, 1);
    // The second tool moved down to index 0 when the first was detached.
    set.DeleteTool(0);
    EXPECT_TRUE(set.tools.empty());
}
} // namespace
