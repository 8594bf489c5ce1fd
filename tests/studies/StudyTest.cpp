/*
 * Exercises a tree of studies hung under a fake root that supplies one value per bar. Constructing
 * a study with a source registers it as that source's dependent, and calculating the root then
 * carries the work down the tree, each study resuming from its own last computed bar. Resets
 * travel the same way, and destroying either end of a link undoes it. The later tests cover
 * picking or relinking a study's input through a list of offered outputs, and snapping a screen
 * point to an output's value.
 */
#include "chart/VerticalPriceScale.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <memory>

using studytest::FakeRoot;
using studytest::FakeStudy;

namespace
{
// Reduces the log to names, so that a whole calculation order can be compared in one expectation.
std::vector<std::string> Names(const std::vector<FakeStudy::Calc>& log)
{
    std::vector<std::string> names;
    for (const auto& c : log)
        names.push_back(c.name);
    return names;
}
} // namespace

TEST(StudyTree, RecalculatesDependentsDepthFirstOncePerChange)
{
    std::vector<FakeStudy::Calc> log;
    FakeRoot root({1, 2, 3, 4});
    // Sources are declared before their dependents, so the reverse order of destruction removes
    // A1x before A1, and A1 before A.
    FakeStudy a(&root, 1, "A", &log);
    FakeStudy a1(&a, 2, "A1", &log);
    FakeStudy a2(&a, 3, "A2", &log);
    FakeStudy a1x(&a1, 4, "A1x", &log);
    FakeStudy b(&root, 5, "B", &log);

    root.Calculate();
    // A1x comes before A2 because A1's whole branch is finished before A's next dependent starts.
    EXPECT_EQ(Names(log), (std::vector<std::string>{"A", "A1", "A1x", "A2", "B"}));
    EXPECT_EQ(a1x.outputs[0]->count(), 4);
    EXPECT_EQ(a1x.GetLastComputed(), 3);

    // A new bar: every study resumes at its last computed bar, which a tick may have changed.
    log.clear();
    root.values.push_back(5);
    root.Calculate();
    ASSERT_EQ(log.size(), 5u);
    // Four bars left the last computed index at 3, so the fifth bar makes each study redo bar 3
    // and then add bar 4.
    for (const auto& c : log)
        EXPECT_EQ(c.from, 3) << c.name;
    EXPECT_EQ(a1x.outputs[0]->value(4), 5);

    // A reset of the subtree recomputes it from bar 0.
    log.clear();
    root.ResetDependents();
    root.Calculate();
    for (const auto& c : log)
        EXPECT_EQ(c.from, 0) << c.name;
}

TEST(StudyTree, OneBarDataSetComputesAndDraws)
{
    FakeRoot root({42});
    FakeStudy study(&root, 1, "A");
    EXPECT_FALSE(study.IsComputed());
    study.GetValueRange(0, 0);
    EXPECT_EQ(study.rangeHigh, 1);

    root.Calculate();
    ASSERT_TRUE(study.IsComputed());
    // Bar 0 is a valid last computed bar, so a result of 0 must not be read as "nothing computed".
    EXPECT_EQ(study.GetLastComputed(), 0);
    study.GetValueRange(0, 0);
    EXPECT_EQ(study.rangeHigh, 42);
    EXPECT_EQ(study.rangeLow, 42);
    study.Draw(nullptr, CRect(), CVerticalPriceScale(), nullptr);
    EXPECT_EQ(study.drawnBars, 1);

    // After a reset nothing is computed and nothing is drawn.
    study.Reset();
    EXPECT_FALSE(study.IsComputed());
    study.Draw(nullptr, CRect(), CVerticalPriceScale(), nullptr);
    // The earlier draw left this at 1, so 0 shows that the count belongs to the latest draw and is
    // not a sum.
    EXPECT_EQ(study.drawnBars, 0);
}

TEST(StudyTree, StudyWithoutEnoughBarsOrSourceKeepsItsOutputs)
{
    FakeRoot root({1, 2});
    FakeStudy study(&root, 1, "A");
    // A warm-up of 3 exceeds the two bars of the root, so the calculation leaves the study
    // uncomputed.
    study.warmUp = 3;
    root.Calculate();
    EXPECT_FALSE(study.IsComputed());

    FakeStudy orphan(nullptr, 2, "B");
    orphan.Calculate();
    EXPECT_FALSE(orphan.IsComputed());
    EXPECT_EQ(orphan.outputs[0]->count(), 0);
}

TEST(StudyTree, RemovingASourceResetsItsDependents)
{
    // Held by pointer so that the source can be destroyed while its dependent a1 is still alive.
    auto root = std::make_unique<FakeRoot>(std::vector<double>{1, 2, 3});
    auto a = std::make_unique<FakeStudy>(root.get(), 1, "A");
    FakeStudy a1(a.get(), 2, "A1");
    root->Calculate();
    ASSERT_EQ(a1.outputs[0]->count(), 3);

    a.reset();
    // The dependent's pointer, stored id and output index are all cleared, so nothing can lead
    // back to the deleted source.
    EXPECT_EQ(a1.input.source, nullptr);
    EXPECT_EQ(a1.input.sourceId, 0);
    EXPECT_EQ(a1.input.outputIndex, 0);
    EXPECT_EQ(a1.outputs[0]->count(), 0);
    EXPECT_FALSE(a1.IsComputed());
    // The root no longer refers to the deleted study.
    EXPECT_FALSE(root->HasDependents());

    // Deleting a dependent detaches it from its source.
    auto b = std::make_unique<FakeStudy>(root.get(), 3, "B");
    EXPECT_TRUE(root->HasDependents());
    b.reset();
    EXPECT_FALSE(root->HasDependents());
    root->Calculate(); // no dangling dependent is touched
}

TEST(StudyTree, ResetDependentsPassesTheFormatCodeOn)
{
    struct Case
    {
        int rootCode;
        int inherits;
        // With inheritance on, root codes 1000 and 4000 arrive unchanged, while 0 arrives as 2. In
        // the last row inheritance is off: the study keeps its own 4 and its value scale stays at
        // 2.
        int expected;
    } cases[] = {{2, 1, 4}, {0, 1, 2}, {1000, 1, 1000}, {4000, 1, 4000}, {2, 0, 4}};
    for (const Case& c : cases)
    {
        FakeRoot root({1});
        root.numberFormat = c.rootCode;
        FakeStudy study(&root, 1, "A");
        FakeStudy child(&study, 2, "B");
        study.numberFormat = 4;
        study.inheritsFormat = c.inherits;
        root.ResetDependents();
        EXPECT_EQ(study.numberFormat, c.expected) << c.rootCode << "/" << c.inherits;
        EXPECT_EQ(study.valueScale.formatCode, c.inherits ? c.expected : 2) << c.rootCode;
        EXPECT_EQ(study.resets, 1);
        EXPECT_EQ(child.resets, 1); // the whole subtree
    }
}

TEST(StudyInputs, ListOutputsNamesEachOfferedOutput)
{
    FakeRoot root({1});
    FakeStudy study(&root, 1, "RSI");
    StudyInputChoices choices;
    study.ListOutputs(choices);
    ASSERT_EQ(choices.size(), 2u); // "Hidden" is never offered
    EXPECT_EQ(choices[0].name, "RSI(14) - Value");
    EXPECT_EQ(choices[1].name, "RSI(14) - Signal");
    EXPECT_EQ(choices[1].outputIndex, 1);
    EXPECT_EQ(choices[1].study, &study);
}

TEST(StudyInputs, SetInputFromChoiceMovesTheStudyBetweenSources)
{
    FakeRoot root({1, 2});
    FakeStudy a(&root, 1, "A");
    FakeStudy b(&root, 2, "B");
    FakeStudy c(&a, 3, "C");
    StudyInputChoices choices;
    a.ListOutputs(choices);
    b.ListOutputs(choices); // [A.Value, A.Signal, B.Value, B.Signal]
    // C adds its own two outputs at indexes 4 and 5, which makes six choices; 6 is therefore the
    // first index outside the list.
    c.ListOutputs(choices);

    EXPECT_TRUE(c.SetInputFromChoice(choices, 1)); // same source, other output
    EXPECT_EQ(c.input.outputIndex, 1);
    // Changing only the output must not register C with A a second time.
    EXPECT_EQ(a.GetDependents().size(), 1u);

    EXPECT_TRUE(c.SetInputFromChoice(choices, 2));
    EXPECT_EQ(c.input.source, &b);
    EXPECT_EQ(c.input.sourceId, 2);
    EXPECT_FALSE(a.HasDependents());
    EXPECT_EQ(b.GetDependents(), std::vector<CStudy*>{&c});

    // Outside the list, or a choice that would close a loop: nothing changes.
    for (int bad : {-1, 6, 99})
        EXPECT_FALSE(c.SetInputFromChoice(choices, bad)) << bad;
    // Accepting this would make B and C each other's source, and a depth first walk through
    // dependents would have no end.
    EXPECT_FALSE(b.SetInputFromChoice(choices, 4)); // C's own output: C depends on B
    EXPECT_EQ(b.input.source, &root);
    EXPECT_EQ(c.input.source, &b);
}

TEST(StudyInputs, RelinkSourceAfterALoad)
{
    FakeRoot root({1, 2, 3});
    FakeStudy a(&root, 7, "A");
    // Has the state of a study whose source is known only by id and output index, with no pointer
    // yet.
    FakeStudy restored(nullptr, 8, "R");
    restored.input.sourceId = 7;
    restored.input.outputIndex = 1;
    StudyInputChoices choices;
    root.ListOutputs(choices);
    a.ListOutputs(choices);

    restored.RelinkSource(choices);
    // Relinking again must be harmless: the dependents list checked below still holds the study
    // once.
    restored.RelinkSource(choices);
    EXPECT_EQ(restored.input.source, &a);
    EXPECT_EQ(a.GetDependents(), std::vector<CStudy*>{&restored});
    root.Calculate();
    EXPECT_EQ(restored.outputs[0]->value(2), 8); // A's signal output: 3 + 5

    FakeStudy lost(nullptr, 9, "L");
    // No listed study has id 55, so the source stays null and the later calculation leaves the
    // output empty.
    lost.input.sourceId = 55;
    lost.RelinkSource(choices);
    EXPECT_EQ(lost.input.source, nullptr);
    root.Calculate();
    EXPECT_EQ(lost.outputs[0]->count(), 0);

    FakeStudy rootLike(nullptr, 10, "N");
    // An id of -1 also leaves the source null, even though the root was asked for its outputs when
    // the list was built.
    rootLike.input.sourceId = -1;
    rootLike.RelinkSource(choices);
    EXPECT_EQ(rootLike.input.source, nullptr);
}

TEST(StudyInputs, ValueAtPointSnapsWithinEightPixels)
{
    // At bar 1 the outputs are 50 for the value, 55 for the signal and 45 for the hidden one.
    FakeRoot root({50, 50});
    FakeStudy study(&root, 1, "A");
    root.Calculate();
    study.valueScale.SetRange(100, 0);
    CVerticalPriceScale axis;
    axis.AddScale(&study.valueScale);
    axis.SetPaneHeight(400, 10);

    const int yValue = axis.ValueToY(study.valueScale, 50);
    const int ySignal = axis.ValueToY(study.valueScale, 55);
    const int yHidden = axis.ValueToY(study.valueScale, 45);
    // More than 16 pixels keeps the two snap zones of 8 pixels apart, so a point near one line
    // cannot also be near the other.
    ASSERT_GT(yValue - ySignal, 16); // the lines lie far enough apart for the test

    EXPECT_EQ(study.ValueAtPoint(axis, yValue + 7, 1), 50);
    EXPECT_EQ(study.ValueAtPoint(axis, yValue - 7, 1), 50);
    // The limit is exclusive: 7 pixels away still snaps to 50, while 8 pixels away gives the plain
    // axis value.
    EXPECT_EQ(study.ValueAtPoint(axis, yValue + 8, 1), axis.YToValue(study.valueScale, yValue + 8));
    EXPECT_EQ(study.ValueAtPoint(axis, ySignal, 1), 55);
    // An output that is not offered as an input is never snapped to.
    EXPECT_EQ(study.ValueAtPoint(axis, yHidden, 1), axis.YToValue(study.valueScale, yHidden));
    // A bar before the data gives the axis value.
    EXPECT_EQ(study.ValueAtPoint(axis, yValue, -1), axis.YToValue(study.valueScale, yValue));
}

TEST(StudyBase, VolatilitySeriesCodes)
{
    // The lookup is static, so it needs neither a root nor a study.
    EXPECT_EQ(CStudy::VolatilitySeriesCode(0), "civm");
    EXPECT_EQ(CStudy::VolatilitySeriesCode(1), "cciv");
    EXPECT_EQ(CStudy::VolatilitySeriesCode(2), "cpiv");
    EXPECT_EQ(CStudy::VolatilitySeriesCode(3), "");
}
