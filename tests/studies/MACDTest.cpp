// The MACD study: its three series against a plain calculation on the
// bias-corrected exponential average (at once and tick by tick), the bars
// it needs, what histogram and overlay show, names and rows, its record with
// the difference pen after the input reference, and the dialog's source list.
#include "studies/classic/MACD.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "studies/classic/DlgPropMACD.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFieldsRoot.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <vector>

namespace macdtest
{
// The exponential average with its bias corrected: the raw average starts at
// 0 and is divided by the weight it has gathered, 1 - (1 - alpha)^k.
std::vector<double> PlainEma(const std::vector<double>& x, int n)
{
    // For n = 5 alpha is 1/3. Closes of 10 and 13 give raw 3.33 and then 6.56, and missing 2/3 and
    // then 4/9, so the results are 3.33 / (1/3) = 10 and 6.56 / (5/9) = 11.8. The first result is
    // always the first value itself, so no start-up bars have to be left out.
    const double alpha = 2.0 / (n + 1);
    double raw = 0;
    double missing = 1;
    std::vector<double> out;
    for (double v : x)
    {
        raw = raw + alpha * (v - raw);
        missing *= 1 - alpha;
        out.push_back(raw / (1 - missing));
    }
    return out;
}

// Subtracts bar by bar over the length of a; b must be at least as long.
std::vector<double> Minus(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out;
    for (size_t i = 0; i < a.size(); ++i)
        out.push_back(a[i] - b[i]);
    return out;
}
} // namespace macdtest

using osctest::PriceRoot;

TEST(MACD, MatchesThePlainCalculationAtOnceAndTickByTick)
{
    const std::vector<double> c = osctest::Closes();
    const std::vector<double> macd = macdtest::Minus(macdtest::PlainEma(c, 5), macdtest::PlainEma(c, 11));
    // The signal averages the MACD from bar 0 on with the same correction, so all three expected
    // series have a value on every bar.
    const std::vector<double> signal = macdtest::PlainEma(macd, 4);
    const std::vector<double> diff = macdtest::Minus(macd, signal);

    PriceRoot root;
    // One bar fewer than the 15 needed, so nothing may be computed yet; the full series follows on
    // the same study.
    root.Keep(14);
    CMACD whole(&root, nullptr, 2);
    whole.length1 = 5;
    whole.length2 = 11;
    whole.smoothing = 4;
    root.Calculate();
    EXPECT_FALSE(whole.IsComputed()) << "max(5, 11) + 4 bars are needed";
    root.Keep(c.size());
    root.Calculate();
    osctest::ExpectSeries(*whole.outputs[CMACD::kMACD], macd);
    osctest::ExpectSeries(*whole.outputs[CMACD::kSignal], signal);
    osctest::ExpectSeries(*whole.outputs[CMACD::kDiff], diff);

    PriceRoot growing;
    CMACD resumed(&growing, nullptr, 3);
    resumed.length1 = 5;
    resumed.length2 = 11;
    resumed.smoothing = 4;
    // It starts at 15 bars, the first count that is enough. Each bar is calculated twice, first
    // with a close of 500 and then with its real close. If the first pass leaked into the running
    // averages, the error would be carried into the later bars and show in the difference series.
    for (size_t n = 15; n <= c.size(); ++n)
    {
        growing.Keep(n);
        growing.closes.back() = 500; // a tick far off, then the bar's final close
        growing.Calculate();
        growing.closes.back() = c[n - 1];
        growing.Calculate();
    }
    osctest::ExpectSeries(*resumed.outputs[CMACD::kDiff], diff);

    PriceRoot defaults;
    // The last bar of 35 has index 34, so one bar more takes the study from not computed to
    // computed up to its end.
    defaults.Keep(34);
    CMACD standard(&defaults, nullptr, 4);
    defaults.Calculate();
    EXPECT_FALSE(standard.IsComputed()) << "26 + 9 bars are needed";
    defaults.Keep(35);
    defaults.Calculate();
    EXPECT_EQ(standard.GetLastComputed(), 34);
}

TEST(MACD, HistogramAndOverlayChooseTheBadgesButNotTheRange)
{
    PriceRoot root;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kMACD, &root, nullptr, 2);
    auto* macd = dynamic_cast<CMACD*>(made.get());
    ASSERT_NE(macd, nullptr);
    EXPECT_EQ(made->GetDefaultFileName(), "MACD");
    EXPECT_EQ(macd->numberFormat, 4) << "two more decimals than the source's 2";
    EXPECT_FALSE(macd->CStudy::overlay);
    root.Calculate();
    std::string title;
    macd->GetTitle(title);
    EXPECT_EQ(title, "MACD(Close,12,26,9)");

    // The limits start the wrong way round so that the first value replaces both. They are
    // gathered once over all three outputs, and each case below must give this same range, even
    // when it shows only some of the series.
    double low = DBL_MAX;
    double high = -DBL_MAX;
    for (const int output : {CMACD::kMACD, CMACD::kSignal, CMACD::kDiff})
        for (int bar = 30; bar <= 39; ++bar)
        {
            low = std::min(low, macd->outputs[output]->value(bar));
            high = std::max(high, macd->outputs[output]->value(bar));
        }
    struct Case
    {
        int histogram;
        int overlay;
        // The expected fill colours in badge order, from badge 1 on.
        std::vector<COLORREF> badges;
    };
    const COLORREF line = RGB(51, 102, 204);
    const COLORREF signal = RGB(204, 51, 204);
    // A colour unlike the two line colours, so that the badge of the difference cannot be mistaken
    // for one of theirs.
    macd->diffPen.color = static_cast<std::int32_t>(RGB(9, 9, 9));
    // Without the histogram the two lines get badges, with it alone only the difference does, and
    // with the overlay all three do.
    const Case cases[] = {
        {0, 0, {line, signal}}, {1, 0, {RGB(9, 9, 9)}}, {1, 1, {line, signal, RGB(9, 9, 9)}}};
    for (const Case& c : cases)
    {
        macd->histogram = c.histogram;
        macd->lineOverlay = c.overlay;
        macd->GetValueRange(30, 39);
        EXPECT_EQ(macd->rangeLow, low);
        EXPECT_EQ(macd->rangeHigh, high);
        for (size_t i = 0; i < c.badges.size(); ++i)
        {
            const auto* badge = macd->valueScale.GetBadge(static_cast<int>(i) + 1);
            ASSERT_NE(badge, nullptr) << c.histogram << c.overlay;
            EXPECT_EQ(badge->fillColor, c.badges[i]);
        }
        // Index 0 counts as used as well, so the totals are 3, 2 and 4. The drop from 3 to 2 shows
        // that the count starts afresh on each call and does not keep a badge from the case
        // before.
        EXPECT_EQ(macd->valueScale.usedBadges, static_cast<int>(c.badges.size()) + 1);
    }

    // Visible bars without values leave the range empty.
    PriceRoot late;
    // Only bars 0 to 10 lose their closes, and just those are asked for below, so the range stays
    // at its inverted start values.
    for (int bar = 0; bar <= 10; ++bar)
        late.closes[static_cast<size_t>(bar)] = NO_VALUE;
    CMACD empty(&late, nullptr, 3);
    late.Calculate();
    empty.GetValueRange(0, 10);
    EXPECT_EQ(empty.rangeHigh, -DBL_MAX);
    EXPECT_EQ(empty.rangeLow, DBL_MAX);

    DataWindowRows rows;
    macd->FillDataWindow(39, rows);
    ASSERT_EQ(rows.GetCount(), 3);
    // The smoothing length is part of the study's title but not of this row; it appears in the
    // signal's name instead.
    EXPECT_STREQ(rows.GetRow(0).name, "MACD(Close,12,26)");
    EXPECT_STREQ(rows.GetRow(1).name, "Signal(9)");
    EXPECT_STREQ(rows.GetRow(2).name, "Diff");
}

TEST(MACD, RecordKeepsTheDifferencePenAfterTheInputReference)
{
    studytest::TempFolder folder;
    PriceRoot root;
    // This id is what the stored input reference must name as its source when it is read back.
    root.instanceId = 7;
    CMACD saved(&root, nullptr, 12);
    saved.SetSource(&root, 1);
    // The lengths differ from the defaults 12, 26 and 9, so a field that was not saved or loaded
    // would show up after the round trip.
    saved.length1 = 8;
    saved.length2 = 17;
    saved.smoothing = 5;
    saved.histogram = 0;
    saved.defaultSource = 2;
    saved.diffPen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    saved.signalPen.width = 4;
    osctest::WriteStore(folder.File("macd.kvs"), [&](CFlexiStore& s) { saved.Save(s); });

    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("macd.kvs"), CFlexiStore::modeRead));
    // The tagged fields are in the inner of two nested groups. Reading them to the end and closing
    // that group leaves the store at the objects that follow in the outer one.
    store.BeginGroup();
    store.BeginGroup();
    std::vector<std::int32_t> tags;
    while (const FlexiRecord* r = store.ReadNext())
        tags.push_back(r->tag);
    store.EndGroup();
    // The order is compared along with the tags: 141 comes last, after 150.
    EXPECT_EQ(tags, (std::vector<std::int32_t>{136, 137, 138, 139, 147, 148, 149, 150, 141}));
    CPenStyle macdPen;
    CPenStyle signalPen;
    // These objects are read by position, so each Load must take exactly its own part, in the
    // order they were saved. One left out or swapped would shift everything after it, and the
    // difference pen at the end would come back wrong.
    macdPen.Load(store);
    signalPen.Load(store);
    ValueScale scale;
    scale.Load(store);
    LineStudySets lines;
    lines.Load(store);
    StudyInputRef input;
    input.Load(store);
    CPenStyle diffPen;
    diffPen.Load(store);
    store.EndGroup();
    store.Close();
    EXPECT_EQ(signalPen.width, 4);
    EXPECT_EQ(input.outputIndex, 1);
    EXPECT_EQ(input.sourceId, 7);
    EXPECT_EQ(diffPen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));

    // It is built without a source, so the input checked below can only come from the record.
    CMACD loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.length1, 8);
    EXPECT_EQ(loaded.length2, 17);
    EXPECT_EQ(loaded.smoothing, 5);
    EXPECT_EQ(loaded.histogram, 0);
    EXPECT_EQ(loaded.defaultSource, 2);
    EXPECT_EQ(loaded.diffPen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(loaded.input.outputIndex, 1);

    // The default file keeps all three pens in its pen list.
    ASSERT_TRUE(saved.CMACDProperties::SaveFile(folder.File("UserMACD.kvs")));
    // The properties are read back on their own, without a study around them.
    CMACDProperties read;
    ASSERT_TRUE(read.LoadFile(folder.File("UserMACD.kvs")));
    EXPECT_EQ(read.diffPen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(read.signalPen.width, 4);
    EXPECT_EQ(read.length2, 17);
}

class DlgPropMACDTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropMACDTest, OkFollowsTheSourceTheListShows)
{
    studytest::TempFolder folder;
    // The user folder is a setting shared by the whole process, so the old one is kept and put
    // back after the last dialog has run.
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    std::filesystem::create_directories(folder.path / "Study Defaults");
    CMACDProperties defaults;
    defaults.defaultSource = 1; // "High"
    defaults.smoothing = 7;
    ASSERT_TRUE(defaults.SaveFile(folder.File("Study Defaults/UserMACD.kvs")));

    studytest::PriceFieldsRoot root(studytest::WavyBars(40));
    const StudyInputChoices choices = root.Choices();
    CMACD macd(&root, nullptr, 2);
    // CB_GETCURSEL gives -1 when nothing is selected, so -2 would mean that the dialog was never
    // reached.
    int shown = -2;
    // EditProperties does not return until the dialog closes, so the steps to take in it are
    // handed over beforehand. A negative choice leaves the list as it opened.
    const auto run = [&](int choose, bool isNew)
    {
        WhileShown(
            [&]
            {
                auto* dialog = studytest::WaitForDialog<CDlgPropMACD>();
                if (dialog == nullptr)
                    return;
                CWnd* list = dialog->GetDlgItem(CDlgPropMACD::kSourceId);
                shown = static_cast<int>(list->SendMessage(CB_GETCURSEL, 0, 0));
                // CB_SETCURSEL sends the dialog no notice of a changed selection, so OK has to
                // read the choice from the list itself.
                if (choose >= 0)
                    list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(choose), 0);
                Click(*dialog, IDOK);
            });
        return macd.EditProperties(&parent, choices, isNew);
    };

    // A new study shows its default file's source, and OK takes it.
    EXPECT_EQ(run(-1, true), kStudyDialogOk);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(macd.input.outputIndex, 1);
    EXPECT_EQ(macd.smoothing, 7);
    EXPECT_EQ(macd.defaultSource, 3) << "only Save As Default writes the default source";
    // The output is renamed along with the new source: Close has become High.
    EXPECT_EQ(macd.outputs[CMACD::kMACD]->Name(), "MACD(High,12,26)");

    // Later it opens on its input; another choice re-links it.
    EXPECT_EQ(run(4, false), kStudyDialogOk);
    // This 1 now comes from the study's input; its default source is still 3.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(macd.input.outputIndex, 4);
    SetUserFolder(previousFolder);

    // Just outside the two ends: 0 and 1001 must both keep the dialog open.
    for (const char* length : {"0", "1001"})
    {
        CDlgPropMACD refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropMACD::kSmoothingId, length}}, ignored)) << length;
    }
}
