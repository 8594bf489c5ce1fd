// The study type table and the factory, and adding a study the user picked:
// instance ids, the per-chart and per-application limits, the input choices
// and what each result of the property dialog leaves on the chart.
#include "studies/framework/StudyFactory.h"
#include "chart/ChartInfo.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/framework/AddStudy.h"
#include "studies/framework/Bars.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyHost.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using studytest::FakeRoot;
using studytest::FakeStudy;

TEST(StudyFactory, EveryTableIdCreatesItsStudyOrAnswersUnknown)
{
    const std::vector<StudyTypeInfo>& types = GetStudyTypes();
    ASSERT_FALSE(types.empty());
    // A strict comparison of neighbours also rules out two entries with one id.
    for (size_t i = 1; i < types.size(); ++i)
        ASSERT_LT(types[i - 1].commandId, types[i].commandId) << "lookup needs ascending ids";
    for (const StudyTypeInfo& type : types)
    {
        // Compares addresses, not contents: the lookup has to return the entry of this very table,
        // not a copy.
        EXPECT_EQ(FindStudyType(type.commandId), &type);
        EXPECT_GE(type.commandId, study_ids::kFirst);
        EXPECT_LE(type.commandId, study_ids::kLast);
        std::unique_ptr<CStudy> study = CreateStudy(type.commandId, nullptr, nullptr, -1);
        // An entry may have no creator. Its id is then known to FindStudyType, yet CreateStudy
        // answers null for it.
        EXPECT_EQ(study != nullptr, type.create != nullptr) << type.commandId;
        if (study != nullptr)
        {
            EXPECT_EQ(study->commandId, type.commandId);
            EXPECT_EQ(study->instanceId, -1);
            // It is the instance id -1 that makes the study count as placed. With a real id, such
            // as 1 in the Roadblock test below, it starts out not placed.
            EXPECT_TRUE(study->placed) << "a restored study counts as placed";
        }
    }
    // Ids between and around the table, and the menu item without a study.
    for (const int id : {0, 32799, 32823, 32841, 32842, 32843, 32844, 32847, 33793, 33795, 33800, 40000})
    {
        EXPECT_EQ(FindStudyType(id), nullptr) << id;
        EXPECT_EQ(CreateStudy(id, nullptr, nullptr, 1), nullptr) << id;
    }
    EXPECT_NE(dynamic_cast<CBars*>(CreateStudy(study_ids::kBars, nullptr, nullptr, 1).get()), nullptr);
    ASSERT_NE(FindStudyType(study_ids::kVolumeSentiment), nullptr);
    EXPECT_EQ(CreateStudy(study_ids::kVolumeSentiment, nullptr, nullptr, 1), nullptr);
}

TEST(StudyFactory, MenuListsEveryNamedTypeOnceInTwoGroups)
{
    const std::vector<int>& menu = GetAddStudyMenuOrder();
    // 0 is the divider between the two groups, not a study id.
    EXPECT_EQ(std::count(menu.begin(), menu.end(), 0), 1);
    EXPECT_EQ(std::find(menu.begin(), menu.end(), 0) - menu.begin(), 28) << "group 1 holds 28 items";
    // A multiset keeps repeats, so an id listed twice shows up as a count of 2. The erase after it
    // removes the divider.
    std::multiset<int> listed(menu.begin(), menu.end());
    listed.erase(0);
    for (const StudyTypeInfo& type : GetStudyTypes())
        EXPECT_EQ(listed.count(type.commandId), type.menuText != nullptr ? 1u : 0u) << type.commandId;
    // Together with the loop above, the total also catches a menu id that has no entry in the
    // table. It leaves 69 - 28 = 41 items for the second group.
    EXPECT_EQ(listed.size(), 69u);
    for (const int hidden : {32818, 32819, 32820, 32824, 33797, 33799})
        EXPECT_EQ(FindStudyType(hidden)->menuText, nullptr) << hidden;
    EXPECT_STREQ(FindStudyType(study_ids::kVolume)->menuText, "Volume");
    EXPECT_STREQ(FindStudyType(study_ids::kExt)->menuText, "Ext");
}

namespace
{
// A pane of the fake chart: the studies it owns, and the root it does not.
class FakeDataPane : public IChartDataPane
{
public:
    int MaxFutureBars() const override { return 0; }
    bool HoldsStudy(const CStudy* study) const override
    {
        return std::find(studies.begin(), studies.end(), study) != studies.end();
    }
    bool HoldsStudyCommand(int commandId) const override
    {
        return std::any_of(studies.begin(), studies.end(),
                           [&](const CStudy* s) { return s->commandId == commandId; });
    }
    bool ShowsScale(const CVerticalPriceScale*) const override { return false; }
    void ResetScales() override {}

    // The lookups above read this list. A study the pane owns is in both lists, so adding or
    // removing one must change both; the root is only in this one.
    std::vector<CStudy*> studies;
    std::vector<std::unique_ptr<CStudy>> owned;
};

// The chart window as the add flow sees it: a bar pane with the root study,
// and a study pane per added study that is not an overlay.
class FakeHost : public IStudyChartHost
{
public:
    // The chart gets a raw pointer to the bar pane, which is a member here, so a FakeHost must not
    // be moved or outlived by that entry.
    explicit FakeHost(CChartInfo& c) : chart(c), root({1, 2, 3})
    {
        barPane.studies.push_back(&root);
        chart.panes.push_back(&barPane);
    }
    // The chart lives longer than the host in these tests. Without the clear it would keep
    // pointers to panes that are gone.
    ~FakeHost() override { chart.panes.clear(); }

    CWnd* GetHostWindow() override { return nullptr; }
    CStudy* GetDefaultSource() override { return &root; }
    // The bar pane's list comes first. The input choice tests below pass their panes in the same
    // order.
    std::vector<std::vector<CStudy*>> GetPaneStudies() const override
    {
        std::vector<std::vector<CStudy*>> lists{barPane.studies};
        for (const auto& pane : studyPanes)
            lists.push_back(pane->studies);
        return lists;
    }
    // Takes ownership of the study on the first call. A later call for the same study, such as OK
    // after Apply, only counts and resets it.
    void AddStudy(CStudy* study) override
    {
        ++addCalls;
        study->Reset();
        // Must come before the study is handed to a pane: a second unique_ptr on the same object
        // would delete it twice.
        if (chart.FindPaneOfStudy(study) != nullptr)
            return;
        FakeDataPane* pane = &barPane;
        if (!study->overlay)
        {
            // The panes are held by pointer, so the addresses stored in chart.panes stay valid
            // when this vector grows.
            studyPanes.push_back(std::make_unique<FakeDataPane>());
            pane = studyPanes.back().get();
            chart.panes.push_back(pane);
        }
        pane->studies.push_back(study);
        pane->owned.emplace_back(study);
        study->placed = true;
    }
    // Takes the study out of the pane's lookup list and then deletes it by erasing its owner, so
    // the caller's pointer is dead afterwards. The study must be an owned one: the root is listed
    // without an owner. An emptied study pane stays on the chart.
    void RemovePlacedStudy(CStudy* study) override
    {
        ++removeCalls;
        for (FakeDataPane* pane : AllPanes())
        {
            auto it = std::find(pane->studies.begin(), pane->studies.end(), study);
            if (it == pane->studies.end())
                continue;
            pane->studies.erase(it);
            pane->owned.erase(std::find_if(pane->owned.begin(), pane->owned.end(),
                                           [&](const auto& p) { return p.get() == study; }));
        }
    }
    void ResetView() override { ++viewResets; }
    // Adds the instances set for other charts to those in this chart's own panes. The const_cast
    // is needed because AllPanes hands out mutable panes; nothing is changed through them.
    int CountStudiesInApplication(int commandId) const override
    {
        int count = otherCharts.count(commandId) ? otherCharts.at(commandId) : 0;
        for (const FakeDataPane* pane : const_cast<FakeHost*>(this)->AllPanes())
            count +=
                static_cast<int>(std::count_if(pane->studies.begin(), pane->studies.end(),
                                               [&](const CStudy* s) { return s->commandId == commandId; }));
        return count;
    }

    std::vector<FakeDataPane*> AllPanes()
    {
        std::vector<FakeDataPane*> all{&barPane};
        for (auto& pane : studyPanes)
            all.push_back(pane.get());
        return all;
    }
    // The studies on the chart besides the root.
    int StudyCount() const
    {
        // Starts at -1 to take off the root, which is in the bar pane's list. An empty chart thus
        // gives 0.
        int count = -1;
        for (const auto& list : GetPaneStudies())
            count += static_cast<int>(list.size());
        return count;
    }

    CChartInfo& chart;
    FakeRoot root;
    FakeDataPane barPane;
    std::vector<std::unique_ptr<FakeDataPane>> studyPanes;
    // Command id to the number of instances to report from elsewhere, so the application limit can
    // be tested without a second chart.
    std::map<int, int> otherCharts;
    int addCalls = 0;
    int removeCalls = 0;
    int viewResets = 0;
};

// A study whose dialog is a script: it may "Apply" (through the host) and
// answers a dialog result.
class ScriptedStudy : public FakeStudy
{
public:
    // The constructor and destructor keep a balance of living studies, which the tests use to
    // detect leaks and double deletion.
    ScriptedStudy(CStudy* source, int id) : FakeStudy(source, id, "Scripted") { ++alive; }
    ~ScriptedStudy() override { --alive; }

    // Records what the add flow passed in, then plays the script. With applyInDialog the host
    // already owns the study when this returns, so the caller must not delete it on its own,
    // whatever the result.
    int EditProperties(CWnd*, const StudyInputChoices& offered, bool isNew) override
    {
        seenChoices = offered;
        editedAsNew = isNew;
        ++dialogs;
        if (applyInDialog)
            host->AddStudy(this);
        return result;
    }
    bool IsOnePerChart() const override { return onePerChart; }
    int GetMaxInstances() const override { return maxInstances; }
    bool WantsViewReset() const override { return viewReset; }

    // The script is static because the study is built inside AddStudyToChart and its dialog runs
    // before a test could reach the object. SetUp does not reset this counter, so it is right only
    // if each test destroys all its studies.
    static inline int alive = 0;
    static inline int dialogs = 0;
    // Has to point to the host the test adds to, or Apply would put the study on another chart.
    static inline FakeHost* host = nullptr;
    static inline int result = kStudyDialogOk;
    static inline bool applyInDialog = false;
    static inline bool onePerChart = false;
    static inline int maxInstances = -1;
    static inline bool viewReset = false;
    static inline bool overlayStudy = false;
    // The choices of the latest dialog only; each new dialog overwrites them.
    static inline StudyInputChoices seenChoices;
    static inline bool editedAsNew = false;
};

// The creator the tests hand to AddStudyToChart. It knows three ids and answers null for others,
// which is how the tests reach the NoStudy outcome. The overlay flag is copied here, so a test
// must set it before the add.
std::unique_ptr<CStudy> MakeScripted(int commandId, CStudy* source, CChartInfo* chart, int instanceId)
{
    if (commandId != study_ids::kRSI && commandId != study_ids::kOptionsVolumeMap &&
        commandId != study_ids::kKVGammaSqueeze)
        return nullptr;
    auto study = std::make_unique<ScriptedStudy>(source, instanceId);
    study->chart = chart;
    study->commandId = commandId;
    study->overlay = ScriptedStudy::overlayStudy;
    return study;
}

class AddStudyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static values carry over from one test to the next, so the script is put back to its
        // plain form each time: OK, no Apply, no limits.
        ScriptedStudy::host = &host;
        ScriptedStudy::dialogs = 0;
        ScriptedStudy::result = kStudyDialogOk;
        ScriptedStudy::applyInDialog = false;
        ScriptedStudy::onePerChart = false;
        ScriptedStudy::maxInstances = -1;
        ScriptedStudy::viewReset = false;
        ScriptedStudy::overlayStudy = false;
        // Collects the message texts and answers OK at once, so that a refused add opens no window
        // and waits for nobody. The lambda holds this fixture's address.
        previousHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messages.push_back(text);
                return IDOK;
            });
    }
    // The hook must go before the fixture does, since it writes to the fixture's message list.
    void TearDown() override { SetMessageBoxHook(previousHook); }

    AddStudyOutcome Add(int commandId) { return AddStudyToChart(host, chart, commandId, &MakeScripted); }

    // Declared before the host because members are destroyed in reverse order, and the host's
    // destructor still clears this chart's pane list.
    CChartInfo chart{kLinkChannelAll, 0, {}, 1};
    FakeHost host{chart};
    std::vector<std::string> messages;
    MessageBoxHook previousHook;
};

TEST_F(AddStudyTest, DialogResultDecidesWhatStaysOnTheChart)
{
    struct Case
    {
        const char* name;
        int result;
        bool apply;
        AddStudyOutcome outcome;
        int studiesLeft;
        int removeCalls;
        int viewResets;
    };
    // What matters is whether Apply has already put the study on the chart. Cancel then no longer
    // takes it off, and removal has to go through the host, which gives the single remove call.
    // Without Apply the study never reached the chart, so it is just deleted. The view is reset
    // once in the cases where the study stays.
    const Case cases[] = {
        {"ok", kStudyDialogOk, false, AddStudyOutcome::Added, 1, 0, 1},
        {"cancel", kStudyDialogCancel, false, AddStudyOutcome::Cancelled, 0, 0, 0},
        {"apply then cancel", kStudyDialogCancel, true, AddStudyOutcome::KeptAfterApply, 1, 0, 1},
        {"apply then ok", kStudyDialogOk, true, AddStudyOutcome::Added, 1, 0, 1},
        {"remove", kStudyDialogRemove, false, AddStudyOutcome::Removed, 0, 0, 0},
        {"apply then remove", kStudyDialogRemove, true, AddStudyOutcome::Removed, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        // A new chart and host for each case. They are destroyed at the end of the round together
        // with the studies they own, so the living count starts from 0 every time.
        CChartInfo freshChart{kLinkChannelAll, 0, {}, 1};
        FakeHost fresh(freshChart);
        ScriptedStudy::host = &fresh;
        ScriptedStudy::result = c.result;
        ScriptedStudy::applyInDialog = c.apply;
        // Asks for a view reset in every case, so that the count depends on the outcome alone.
        ScriptedStudy::viewReset = true;
        // A start value other than the usual one shows that the study's id comes from this
        // counter: the study gets 7 and the counter moves to 8.
        freshChart.nextStudyId = 7;
        EXPECT_EQ(AddStudyToChart(fresh, freshChart, study_ids::kRSI, &MakeScripted), c.outcome) << c.name;
        EXPECT_TRUE(ScriptedStudy::editedAsNew) << c.name;
        EXPECT_EQ(fresh.StudyCount(), c.studiesLeft) << c.name;
        EXPECT_EQ(ScriptedStudy::alive, c.studiesLeft)
            << c.name << ": nothing leaks, nothing is deleted twice";
        EXPECT_EQ(fresh.removeCalls, c.removeCalls) << c.name;
        EXPECT_EQ(fresh.viewResets, c.viewResets) << c.name;
        EXPECT_EQ(freshChart.nextStudyId, 8) << c.name << ": the id is used up either way";
        if (c.studiesLeft == 1)
        {
            // The script is not an overlay here, so the study is alone in the newest study pane.
            CStudy* added = fresh.studyPanes.back()->studies.front();
            EXPECT_TRUE(added->placed) << c.name;
            EXPECT_EQ(added->instanceId, 7) << c.name;
            EXPECT_EQ(added->input.source, &fresh.root) << c.name;
        }
    }
    EXPECT_EQ(ScriptedStudy::alive, 0);
}

TEST_F(AddStudyTest, OverlayJoinsTheBarPane)
{
    ScriptedStudy::overlayStudy = true;
    EXPECT_EQ(Add(study_ids::kRSI), AddStudyOutcome::Added);
    EXPECT_TRUE(host.studyPanes.empty());
    // The root and the new study, which is appended behind it.
    ASSERT_EQ(host.barPane.studies.size(), 2u);
    EXPECT_EQ(host.barPane.studies[1]->commandId, study_ids::kRSI);
}

TEST_F(AddStudyTest, UnknownIdAddsNothingButTakesAnId)
{
    EXPECT_EQ(Add(study_ids::kVolumeSentiment), AddStudyOutcome::NoStudy);
    EXPECT_EQ(Add(32823), AddStudyOutcome::NoStudy);
    // Each of the two failed adds used up an id, so the counter went from 1 to 3.
    EXPECT_EQ(chart.nextStudyId, 3);
    EXPECT_EQ(ScriptedStudy::dialogs, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(host.StudyCount(), 0);
}

TEST_F(AddStudyTest, LimitsRefuseBeforeAnyDialogOpens)
{
    // One per chart: the second on the same chart is refused.
    ScriptedStudy::onePerChart = true;
    EXPECT_EQ(Add(study_ids::kOptionsVolumeMap), AddStudyOutcome::Added);
    EXPECT_EQ(Add(study_ids::kOptionsVolumeMap), AddStudyOutcome::ChartLimit);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Only one instance of this study is allowed per chart.");
    EXPECT_EQ(ScriptedStudy::dialogs, 1);
    // The refused study does not survive: only the first one is alive, and its dialog is the only
    // one that opened.
    EXPECT_EQ(ScriptedStudy::alive, 1);

    // One per application: on the same chart the application limit speaks first.
    messages.clear();
    // The chart limit is still switched on, so both limits refuse the second add and the message
    // tells which is checked first. Another command id is used because instances are counted by
    // id.
    ScriptedStudy::maxInstances = 1;
    EXPECT_EQ(Add(study_ids::kKVGammaSqueeze), AddStudyOutcome::Added);
    EXPECT_EQ(Add(study_ids::kKVGammaSqueeze), AddStudyOutcome::ApplicationLimit);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Only one instance of this study is allowed per application.");

    // Held by other charts only, with a limit above one.
    messages.clear();
    ScriptedStudy::onePerChart = false;
    ScriptedStudy::maxInstances = 3;
    // This chart holds no such study, and the three reported from elsewhere already reach the
    // limit of 3.
    host.otherCharts[study_ids::kRSI] = 3;
    EXPECT_EQ(Add(study_ids::kRSI), AddStudyOutcome::ApplicationLimit);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Only 3 instances of this study are allowed per application.");
    EXPECT_EQ(ScriptedStudy::dialogs, 2);
    // The two studies accepted in the first two parts; none of the three refusals left one behind.
    EXPECT_EQ(ScriptedStudy::alive, 2);
}

TEST_F(AddStudyTest, NewStudyIsOfferedEveryPaneButNotItselfNorWhatDependsOnIt)
{
    EXPECT_EQ(Add(study_ids::kRSI), AddStudyOutcome::Added);
    ASSERT_EQ(ScriptedStudy::seenChoices.size(), 1u) << "only the root's output";
    EXPECT_EQ(ScriptedStudy::seenChoices[0].study, &host.root);
    EXPECT_EQ(ScriptedStudy::seenChoices[0].name, "Bars - Close");

    EXPECT_EQ(Add(study_ids::kRSI), AddStudyOutcome::Added);
    // Root, then the first study's two outputs (its third takes no input).
    EXPECT_EQ(ScriptedStudy::seenChoices.size(), 3u);

    // A study computed from the new one is not offered to it.
    FakeRoot root({1});
    FakeStudy fresh(&root, 1, "New");
    FakeStudy fed(&fresh, 2, "Fed");
    FakeStudy other(&root, 3, "Other");
    // The new study is already in a pane here, as it would be after Apply, so leaving it out
    // cannot depend on it being off the chart. Offering it the one fed by it would close a loop.
    const StudyInputChoices choices = BuildStudyInputChoices({{&root, &fresh}, {&fed}, {&other}}, fresh);
    // A study with several outputs appears once for each of them; the set reduces the choices to
    // the studies behind them.
    std::set<const CStudy*> offered;
    for (const StudyInputChoice& choice : choices)
        offered.insert(choice.study);
    EXPECT_EQ(offered, (std::set<const CStudy*>{&root, &other}));
}

TEST(StudyInputChoices, OverlayGetsTheBarPaneWithoutPriceVolume)
{
    CBars bars(nullptr, 0);
    FakeStudy inBarPane(&bars, 1, "Avg");
    FakeStudy inStudyPane(&bars, 2, "Osc");
    FakeStudy overlay(nullptr, 3, "New");
    overlay.overlay = true;
    const std::vector<std::vector<CStudy*>> panes{{&bars, &inBarPane}, {&inStudyPane}};
    const int priceOutputs = static_cast<int>(bars.outputs.size());

    // An overlay is offered the first pane only: all outputs of the bars but one, plus two from
    // the average. The study in the second pane is left out.
    const StudyInputChoices forOverlay = BuildStudyInputChoices(panes, overlay);
    ASSERT_EQ(static_cast<int>(forOverlay.size()), priceOutputs - 1 + 2) << "no volume; the average's two";
    for (const StudyInputChoice& choice : forOverlay)
    {
        EXPECT_FALSE(choice.study == &bars && choice.outputIndex == CBars::kVolume);
        EXPECT_NE(choice.study, &inStudyPane);
    }

    overlay.overlay = false;
    const StudyInputChoices forPane = BuildStudyInputChoices(panes, overlay);
    // The same study as a pane study gets the volume back and two outputs from each of the other
    // studies.
    ASSERT_EQ(static_cast<int>(forPane.size()), priceOutputs + 2 + 2);
    // The bars come first and keep their output order, so an output's index is also its position
    // in the list.
    EXPECT_EQ(forPane[CBars::kVolume].outputIndex, CBars::kVolume);
}

TEST(StudyFactory, SecondRoadblockOnAChartIsRefusedQuietly)
{
    // A hand-made table entry: command id, menu text and creator. It lets the test run the
    // Roadblock check with a plain fake study.
    const StudyTypeInfo roadblock{study_ids::kRoadblock, "Roadblock",
                                  [](CStudy* source, CChartInfo*, int id) -> std::unique_ptr<CStudy>
                                  { return std::make_unique<FakeStudy>(source, id, "Roadblock"); }};
    CChartInfo chart(kLinkChannelAll, 0, {}, 1);
    FakeDataPane pane;
    chart.panes.push_back(&pane);
    FakeRoot root({1});
    std::unique_ptr<CStudy> first = CreateStudyOfType(roadblock, &root, &chart, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->commandId, study_ids::kRoadblock);
    EXPECT_EQ(first->input.source, &root);
    EXPECT_FALSE(first->placed);
    // Goes only into the lookup list. The unique_ptr above keeps the ownership, and an entry in
    // the owned list would delete the study twice.
    pane.studies.push_back(first.get());
    EXPECT_EQ(CreateStudyOfType(roadblock, &root, &chart, 2), nullptr);
    EXPECT_NE(CreateStudyOfType(roadblock, &root, nullptr, 2), nullptr) << "no chart, nothing to check";
    // The chart was declared before the pane and is destroyed after it, so its pointer to the pane
    // is dropped here.
    chart.panes.clear();
}

TEST(StudyFactory, ShippedDefaultsComeFromTheTypesWithABlock)
{
    using Creator = std::unique_ptr<CStudy> (*)(CStudy*, CChartInfo*, int);
    // Creators without captures convert to the plain function pointer that the table holds.
    const Creator withBlock = [](CStudy* source, CChartInfo*, int id) -> std::unique_ptr<CStudy>
    { return std::make_unique<FakeStudy>(source, id, "RSI"); };
    const Creator withoutBlock = [](CStudy*, CChartInfo*, int) -> std::unique_ptr<CStudy>
    { return std::make_unique<FakeRoot>(std::vector<double>{}); };
    // Two ids of one class share a file; a type without a block ships none.
    const std::vector<StudyTypeInfo> types{{32801, "RSI", withBlock},
                                           {32819, nullptr, withBlock},
                                           {32900, nullptr, nullptr},
                                           {33799, nullptr, withoutBlock}};
    const std::vector<StudyDefaultsEntry> entries = CollectStudyDefaults(types);
    // Four types give one entry: the first two share the name RSI, the third has no creator, and
    // the fourth creates a study without a block.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "RSI");
    std::unique_ptr<CStudyProperties> block = entries[0].makeDefaults();
    ASSERT_NE(block, nullptr);
    // Called here so that the check below is about the block's own defaults and not about values
    // it may have been given when it was made.
    block->SetDefaults();
    // The cast to a reference throws if the block is of another type, which fails the test as
    // well.
    EXPECT_EQ(dynamic_cast<studytest::FakeProperties&>(*block).period,
              studytest::FakeProperties::kDefaultPeriod);
}
} // namespace
