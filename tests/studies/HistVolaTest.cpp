// The historic-volatility study: its values against a plain calculation of
// annualised log-return deviations (sample and population, at once and bar
// by bar), the badge at the last visible bar only, the title, its record,
// and the dialog that re-links the input to another price field.
#include "studies/classic/HistVola.h"

#include "core/store/FlexiStore.h"
#include "chart/ChartInfo.h"
#include "core/util/UserFolder.h"
#include "platform/base/ControlMessages.h"
#include "studies/classic/DlgPropHistVola.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using studytest::PriceBar;
using studytest::PriceFieldsRoot;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Builds a repeatable close series by multiplying factors that stay between 0.98 and 1.028, so
// prices remain positive and their logarithms exist. A shorter count gives the start of a longer
// series: VolaBars(44) holds the first 44 bars of VolaBars(46).
std::vector<PriceBar> VolaBars(int count)
{
    std::vector<PriceBar> bars;
    double close = 100;
    for (int i = 0; i < count; ++i)
    {
        close *= 1 + 0.02 * std::sin(i * 1.3) + 0.004 * (i % 3);
        bars.push_back({close, close * 1.01, close * 0.985, close});
    }
    return bars;
}

// sqrt(sum of squared deviations of the last n log returns / (n - 1) or n) x sqrt(252).
std::vector<double> PlainVolatility(const std::vector<double>& closes, int n, bool population)
{
    std::vector<double> out(closes.size(), NO_VALUE);
    // n returns need n + 1 closes, so with n = 10 the first value stands at bar 10 and bars 0 to 9
    // keep NO_VALUE.
    for (size_t i = static_cast<size_t>(n); i < closes.size(); ++i)
    {
        std::vector<double> returns;
        // At i = 10 and n = 10, k runs from 1 to 10, and closes[0] serves only as the base of the
        // first return.
        for (size_t k = i + 1 - static_cast<size_t>(n); k <= i; ++k)
            returns.push_back(std::log(closes[k] / closes[k - 1]));
        double mean = 0;
        for (double r : returns)
            mean += r;
        mean /= n;
        double squares = 0;
        for (double r : returns)
            squares += (r - mean) * (r - mean);
        // With n = 10 the sum is divided by 9 for the sample and by 10 for the population. The
        // sample form needs n of at least 2, as n = 1 would divide by zero.
        out[i] = std::sqrt(squares / (population ? n : n - 1)) * std::sqrt(252.0);
    }
    return out;
}

std::vector<double> Closes(const std::vector<PriceBar>& bars)
{
    std::vector<double> closes;
    for (const PriceBar& bar : bars)
        closes.push_back(bar.close);
    return closes;
}
} // namespace

TEST(HistVola, MatchesThePlainCalculationForBothDivisorsAtOnceAndBarByBar)
{
    const std::vector<PriceBar> bars = VolaBars(60);
    for (int type : {CHistVolaProperties::kSample, CHistVolaProperties::kPopulation})
    {
        PriceFieldsRoot root(bars);
        // The study hangs on the root, whose Calculate() also brings the study up to date. Length
        // and type are set before that call, because the values depend on them.
        CHistVola volatility(&root, nullptr, 2);
        volatility.length = 10;
        volatility.type = type;
        root.Calculate();
        // The literal 1 stands for kPopulation here. If the constants were renumbered, the
        // expected values would use the wrong divisor.
        const std::vector<double> expected = PlainVolatility(Closes(bars), 10, type == 1);
        const CField& out = *volatility.outputs[CHistVola::kHistVol];
        ASSERT_EQ(out.count(), 60);
        for (int i = 0; i < 60; ++i)
        {
            // A missing value is compared exactly, since a tolerance has meaning only between two
            // real results.
            if (expected[static_cast<size_t>(i)] == NO_VALUE)
                EXPECT_EQ(out.value(i), NO_VALUE) << i;
            else
                EXPECT_NEAR(out.value(i), expected[static_cast<size_t>(i)], 1e-12) << i;
        }

        // The second study starts without bars and gets one more each round, which exercises
        // resuming from earlier results instead of computing the whole series in one call.
        PriceFieldsRoot growing({});
        CHistVola resumed(&growing, nullptr, 3);
        resumed.length = 10;
        resumed.type = type;
        for (size_t n = 1; n <= bars.size(); ++n)
        {
            growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
            growing.bars.back().close *= 1.5; // a wild tick, then the final close
            // This pass stores a result built on the wrong close. The next pass has the same
            // number of bars, so the study must redo its last bar and not treat it as finished.
            growing.Calculate();
            growing.bars.back() = bars[n - 1];
            growing.Calculate();
        }
        // Exact equality, not a tolerance: resuming has to give the same doubles as the single
        // pass, with no trace of the wild ticks.
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(resumed.outputs[CHistVola::kHistVol]->value(i), out.value(i)) << i;
    }
}

// Relies on the default length of 45, which the title at the end confirms. Bar 44 has only 44
// returns behind it, so with 46 bars the first and only value is at bar 45.
TEST(HistVola, ComputesNothingOnFewerBarsThanItsLength)
{
    PriceFieldsRoot root(VolaBars(44));
    CHistVola volatility(&root, nullptr, 2);
    root.Calculate();
    EXPECT_FALSE(volatility.IsComputed());
    root.bars = VolaBars(46);
    root.Calculate();
    EXPECT_EQ(volatility.GetLastComputed(), 45);
    EXPECT_EQ(volatility.outputs[0]->value(44), NO_VALUE);
    EXPECT_NE(volatility.outputs[0]->value(45), NO_VALUE);
    EXPECT_EQ(volatility.numberFormat, 6002);
    EXPECT_EQ(volatility.outputs[0]->Name(), "HstVol(Close,45)");
}

TEST(HistVola, BadgeShowsOnlyAValueAtTheLastVisibleBarItself)
{
    PriceFieldsRoot root(VolaBars(60));
    CHistVola volatility(&root, nullptr, 2);
    volatility.length = 10;
    root.Calculate();
    // Bars 20 to 40 are visible while the data runs on to bar 59, so a badge taken from the end of
    // the series would show a different value.
    volatility.GetValueRange(20, 40);
    ASSERT_EQ(volatility.valueScale.usedBadges, 2);
    EXPECT_DOUBLE_EQ(volatility.valueScale.GetBadge(1)->value, volatility.outputs[0]->value(40));
    (*volatility.outputs[0])[40] = NO_VALUE;
    // Bar 39 still has a value, so the badge would remain if the study searched backwards for the
    // last one available.
    volatility.GetValueRange(20, 40);
    EXPECT_EQ(volatility.valueScale.usedBadges, 1) << "no badge for a missing last visible value";

    DataWindowRows rows;
    volatility.FillDataWindow(30, rows);
    // Bar 60 is one past the end and must add no row, which leaves the single row from bar 30.
    volatility.FillDataWindow(60, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "HstVol");
}

TEST(HistVola, IsBuiltByItsCommandAndItsRecordRoundTrips)
{
    PriceFieldsRoot root(VolaBars(3));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kHistoricVolatility, &root, nullptr, 4);
    auto* volatility = dynamic_cast<CHistVola*>(made.get());
    ASSERT_NE(volatility, nullptr);
    EXPECT_EQ(volatility->input.outputIndex, 3);
    EXPECT_EQ(volatility->inheritsFormat, 0);
    EXPECT_EQ(volatility->GetDefaultFileName(), "HstVol");
    const std::vector<StudyDefaultsEntry>& shipped = GetShippedStudyDefaults();
    EXPECT_TRUE(
        std::any_of(shipped.begin(), shipped.end(), [](const auto& e) { return e.name == "HstVol"; }));

    TempFolder folder;
    // Length 30 and default source 1 differ from the initial 45 and 3, so a field lost in the
    // record shows up after loading. The linked output 2 differs from the default source as well,
    // which proves that the two are stored apart.
    volatility->length = 30;
    volatility->type = CHistVolaProperties::kPopulation;
    volatility->defaultSource = 1;
    volatility->pen.width = 5;
    root.instanceId = 7;
    volatility->SetSource(&root, 2);
    // ASSERT_TRUE returns from the function it stands in, so a failed open leaves only this lambda
    // and the test runs on.
    const auto write = [&](const std::string& path, const CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    write(folder.File("first.kvs"), *volatility);
    CHistVola loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
        store.Close();
    }
    EXPECT_EQ(loaded.length, 30);
    EXPECT_EQ(loaded.type, CHistVolaProperties::kPopulation);
    EXPECT_EQ(loaded.defaultSource, 1);
    EXPECT_EQ(loaded.pen.width, 5);
    EXPECT_EQ(loaded.input.outputIndex, 2);
    write(folder.File("second.kvs"), loaded);
    // Equal bytes also cover record fields that are not checked by name above. The named checks
    // are still needed, since a field missing from both files would not show here.
    EXPECT_EQ(ReadFileBytes(folder.File("first.kvs")), ReadFileBytes(folder.File("second.kvs")));
}

class DlgPropHistVolaTest : public chart_test::ModalDialogTest
{
protected:
    // Runs the study's dialog; `during` acts on it and ends it.
    int Edit(CHistVola& study, const StudyInputChoices& choices, bool isNew,
             const std::function<void(CDlgPropHistVola&)>& during)
    {
        // The action is set up first because EditProperties returns only with the dialog's result.
        WhileShown(
            [&]
            {
                CDlgPropHistVola* dialog = nullptr;
                uitest::PumpUntil(
                    [&]
                    {
                        // The focus usually sits on a control inside the dialog, so the search
                        // climbs through the parents until one is the dialog itself.
                        for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr && dialog == nullptr;
                             wnd = wnd->GetParent())
                            dialog = dynamic_cast<CDlgPropHistVola*>(wnd);
                        return dialog != nullptr;
                    },
                    5000);
                if (dialog != nullptr)
                    during(*dialog);
            });
        return study.EditProperties(&parent, choices, isNew);
    }
};

TEST_F(DlgPropHistVolaTest, ChoosingAnotherSourceReLinksTheInput)
{
    PriceFieldsRoot root(VolaBars(50));
    CHistVola volatility(&root, nullptr, 2);
    const StudyInputChoices choices = root.Choices("Bars - ");
    int shownSource = -1;
    const int result =
        Edit(volatility, choices, false,
             [&](CDlgPropHistVola& dialog)
             {
                 // Read before the selection changes, to catch what the dialog opened with.
                 shownSource = static_cast<int>(
                     dialog.GetDlgItem(CDlgPropHistVola::kSourceId)->SendMessage(CB_GETCURSEL, 0, 0));
                 // Rows of the source list match the output numbers of the root: row 1 becomes
                 // output 1, the High named in the title.
                 dialog.GetDlgItem(CDlgPropHistVola::kSourceId)->SendMessage(CB_SETCURSEL, 1, 0);
                 dialog.GetDlgItem(CDlgPropHistVola::kTypeId)->SendMessage(CB_SETCURSEL, 1, 0);
                 Click(dialog, IDOK);
             });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownSource, 3) << "the dialog opens on the current input";
    EXPECT_EQ(volatility.input.outputIndex, 1);
    EXPECT_EQ(volatility.type, CHistVolaProperties::kPopulation);
    EXPECT_EQ(volatility.defaultSource, 3) << "only Save As Default changes the default source";
    std::string title;
    volatility.GetTitle(title);
    EXPECT_EQ(title, "HstVol(High,45)");
}

TEST_F(DlgPropHistVolaTest, ANewStudyFollowsTheSavedDefaultSource)
{
    TempFolder folder;
    const std::string previous = GetUserFolder();
    SetUserFolder(folder.path.string());
    std::filesystem::create_directories(folder.path / "Study Defaults");
    CHistVolaProperties defaults;
    // Source 2 and length 20 differ from the built-in 3 and 45, so the checks can tell that the
    // saved file was used.
    defaults.defaultSource = 2;
    defaults.length = 20;
    ASSERT_TRUE(defaults.SaveFile(folder.File("Study Defaults/UserHstVol.kvs")));

    PriceFieldsRoot root(VolaBars(50));
    CHistVola volatility(&root, nullptr, 2);
    int shownSource = -1;
    const int result =
        Edit(volatility, root.Choices("Bars - "), true,
             [&](CDlgPropHistVola& dialog)
             {
                 shownSource = static_cast<int>(
                     dialog.GetDlgItem(CDlgPropHistVola::kSourceId)->SendMessage(CB_GETCURSEL, 0, 0));
                 Click(dialog, IDOK);
             });
    // Restored ahead of the ASSERT below, which would leave the test at once and keep the
    // temporary folder set for later tests.
    SetUserFolder(previous);
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownSource, 2);
    EXPECT_EQ(volatility.length, 20);
    EXPECT_EQ(volatility.input.outputIndex, 2) << "OK keeps the source the dialog showed";
}
