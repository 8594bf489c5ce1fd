// The volume and open-interest histograms: both variants made by their
// commands, the copied column and its average (whole and bar by bar), the
// scale from zero with its badges, the Data Window rows, the record, the
// dialog, and the up and down colours painted on a chart of the fake feed.
#include "studies/classic/Volume.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/UserFolder.h"
#include "studies/classic/DlgPropVolume.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using studytest::BarsOf;
using studytest::FakePrice;
using studytest::FakeRoot;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Eight closes that rise, fall and stay level (bars 2 and 3 both close at 10), paired by index
// with the column below.
const std::vector<double> kVolumeCloses = {10, 11, 10, 10, 12, 13, 12, 14};
// Bar 2 has no volume on purpose: the gap lets the tests see whether a missing value is passed on
// as missing and how the running average gets past it.
const std::vector<double> kVolumeColumnValues = {1000, 2000, NO_VALUE, 4000, 5000, 6000, 7000, 8000};

// Returns a borrowed pointer that is valid only while the unique_ptr lives, or null when the
// factory made some other type, so callers assert on it before use.
CVolume* AsVolume(const std::unique_ptr<CStudy>& study)
{
    return dynamic_cast<CVolume*>(study.get());
}
} // namespace

TEST(Volume, EachCommandMakesItsVariant)
{
    // One row per command. Column is the source output the study must read, value and average are
    // the names of its two outputs, and file is the name its defaults are stored under.
    struct Case
    {
        int command;
        int column;
        const char* value;
        const char* average;
        const char* title;
        const char* file;
    };
    const Case cases[] = {
        {study_ids::kVolume, 6, "Vol", "MA", "Volume", "Volume"},
        {study_ids::kOpenInterest, 7, "OI", "OI-MA", "Open Interest", "OpenInterest"},
    };
    FakePrice price(BarsOf(kVolumeCloses, kVolumeColumnValues));
    const std::vector<StudyDefaultsEntry>& shipped = GetShippedStudyDefaults();
    for (const Case& c : cases)
    {
        std::unique_ptr<CStudy> made = CreateStudy(c.command, &price, nullptr, 3);
        CVolume* volume = AsVolume(made);
        ASSERT_NE(volume, nullptr) << c.title;
        EXPECT_EQ(volume->commandId, c.command);
        EXPECT_EQ(volume->input.outputIndex, c.column);
        EXPECT_FALSE(volume->overlay);
        EXPECT_EQ(volume->numberFormat, 4000);
        EXPECT_EQ(volume->inheritsFormat, 0);
        EXPECT_EQ(volume->outputs[0]->Name(), c.value);
        EXPECT_EQ(volume->outputs[1]->Name(), c.average);
        std::string title;
        volume->GetTitle(title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(volume->GetDefaultFileName(), c.file);
        // The study's default file name has to match an entry of the shipped defaults exactly;
        // renaming one without the other fails here.
        EXPECT_TRUE(
            std::any_of(shipped.begin(), shipped.end(), [&](const auto& e) { return e.name == c.file; }))
            << c.file;
    }
}

TEST(Volume, CopiesTheColumnAndAveragesItAtOnceAndBarByBar)
{
    FakePrice price(BarsOf(kVolumeCloses, kVolumeColumnValues));
    CVolume whole(&price, nullptr, 2, CVolume::kVolumeColumn);
    // The length is set after construction but before Calculate, which is what passes the source's
    // data on to the studies attached to it.
    whole.length = 2;
    price.Calculate();
    ASSERT_EQ(whole.outputs[0]->count(), 8);
    // The gap stays NO_VALUE instead of becoming a volume of 0, which would be a real reading.
    EXPECT_EQ(whole.outputs[0]->value(2), NO_VALUE);
    EXPECT_EQ(whole.outputs[0]->value(7), 8000);
    // With a length of 2 the last average is (7000 + 8000) / 2 = 7500.
    EXPECT_DOUBLE_EQ(whole.outputs[1]->value(7), 7500);

    FakePrice growing;
    // A second study is fed the same bars one at a time, so its results come from resuming at the
    // newest bar rather than from one pass over the complete column.
    CVolume resumed(&growing, nullptr, 3, CVolume::kVolumeColumn);
    resumed.length = 2;
    const std::vector<studytest::PriceBar> all = BarsOf(kVolumeCloses, kVolumeColumnValues);
    // Each pass adds one bar and calculates twice, first with a provisional volume of 1e9 and then
    // with the real one. A running sum that kept the provisional figure would carry the 1e9 into
    // later averages. At n = 3 the final volume is NO_VALUE, so a value already seen also has to
    // be withdrawn.
    for (size_t n = 1; n <= all.size(); ++n)
    {
        growing.bars.assign(all.begin(), all.begin() + static_cast<long>(n));
        growing.bars.back().volume = 1e9; // a tick, then the bar's final volume
        growing.Calculate();
        growing.bars.back().volume = all[n - 1].volume;
        growing.Calculate();
    }
    for (int i = 0; i < 8; ++i)
    {
        // The comparison is exact, without a tolerance: resuming has to give the same doubles as
        // the whole pass, and NO_VALUE at the same bars.
        EXPECT_EQ(resumed.outputs[0]->value(i), whole.outputs[0]->value(i)) << i;
        EXPECT_EQ(resumed.outputs[1]->value(i), whole.outputs[1]->value(i)) << i;
    }
}

TEST(Volume, OneBarIsComputedAndScaledFromZero)
{
    // A single bar is the smallest input that holds data. It must count as computed, with 0 as the
    // last computed index, although it has no previous close to compare with.
    FakePrice price(BarsOf({10}, {45600}));
    CVolume volume(&price, nullptr, 2, CVolume::kVolumeColumn);
    price.Calculate();
    ASSERT_TRUE(volume.IsComputed());
    EXPECT_EQ(volume.GetLastComputed(), 0);
    // The range is read from the study's fields after this call. The only value is 45600, yet the
    // low must be 0, because histogram bars grow from zero.
    volume.GetValueRange(0, 0);
    EXPECT_EQ(volume.rangeLow, 0);
    EXPECT_EQ(volume.rangeHigh, 45600);
    ASSERT_NE(volume.valueScale.GetBadge(1), nullptr);
    EXPECT_EQ(volume.valueScale.GetBadge(1)->value, 45600);
    std::string text;
    // The study's own number format decides the text: 45600 is shortened to 45.6K, while 9876 is
    // written out with a separator.
    FormatPrice(text, 45600, volume.numberFormat);
    EXPECT_EQ(text, "45.6K");
    FormatPrice(text, 9876, volume.numberFormat);
    EXPECT_EQ(text, "9,876");
}

TEST(Volume, TheHiddenAverageWidensTheScaleButHasNoBadgeOrRow)
{
    FakePrice price(BarsOf({10, 11, 12}, {100, 900, 200}));
    CVolume volume(&price, nullptr, 2, CVolume::kVolumeColumn);
    volume.length = 2;
    price.Calculate();
    // The study is calculated once before the loop, so switching displayAverage has to take effect
    // on the scale, the badges and the rows without a new calculation.
    for (const int display : {1, 0})
    {
        volume.displayAverage = display;
        // Only the last bar visible: 200 with an average of 550.
        volume.GetValueRange(2, 2);
        // The average of bar 2 is (900 + 200) / 2 = 550, above its volume of 200. The high is 550
        // in both passes, so hiding the average doesn't make the scale jump.
        EXPECT_EQ(volume.rangeHigh, 550) << display;
        EXPECT_EQ(volume.rangeLow, 0) << display;
        EXPECT_EQ(volume.valueScale.usedBadges, display == 1 ? 3 : 2) << display;
        DataWindowRows rows;
        volume.FillDataWindow(2, rows);
        // Bar 3 lies past the three bars of data and must add nothing: the count below stays at 2
        // rows, or 1 with the average hidden, after both calls.
        volume.FillDataWindow(3, rows);
        ASSERT_EQ(rows.GetCount(), display == 1 ? 2 : 1) << display;
        EXPECT_STREQ(rows.GetRow(0).name, "Vol");
        EXPECT_EQ(rows.GetRow(0).colour, static_cast<int>(volume.upColor));
        EXPECT_EQ(rows.GetRow(0).decimals, 4000);
    }

    // A symbol without open interest: nothing present, a range of 0..0.
    CVolume interest(&price, nullptr, 3, CVolume::kOpenInterestColumn);
    // The open-interest study was attached after the first calculation, so the source has to
    // calculate again before it has seen any data.
    price.Calculate();
    interest.GetValueRange(0, 2);
    EXPECT_EQ(interest.rangeHigh, 0);
    EXPECT_EQ(interest.rangeLow, 0);
}

TEST(Volume, RecordRoundTripsByteForByteAndKeepsTheVariant)
{
    TempFolder folder;
    // The source has no bars, since a record holds settings and not results. Its id of 7 is what
    // the loaded study must report as its input source.
    FakePrice price({}, 7);
    CVolume saved(&price, nullptr, 12, CVolume::kOpenInterestColumn);
    saved.length = 35;
    saved.upColor = RGB(1, 2, 3);
    saved.downColor = RGB(4, 5, 6);
    saved.displayAverage = 0;
    saved.pen.width = 3;
    saved.dataWindowFlag = 0;
    // ASSERT_TRUE needs a function returning void, which this lambda is. A failed assert leaves
    // only the lambda; the test itself goes on.
    const auto write = [](const std::string& path, const CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    write(folder.File("first.kvs"), saved);

    // The target starts as the other variant, with no source and an id of -1, so the id, the
    // source id and the title checked below can only come from the record.
    CVolume loaded(nullptr, nullptr, -1, CVolume::kVolumeColumn);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
    }
    EXPECT_EQ(loaded.instanceId, 12);
    EXPECT_EQ(loaded.length, 35);
    EXPECT_EQ(loaded.upColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.downColor, RGB(4, 5, 6));
    EXPECT_EQ(loaded.displayAverage, 0);
    EXPECT_EQ(loaded.pen.width, 3);
    EXPECT_EQ(loaded.dataWindowFlag, 0);
    EXPECT_EQ(loaded.input.sourceId, 7);
    std::string title;
    loaded.GetTitle(title);
    EXPECT_EQ(title, "Open Interest") << "the input group restores the variant";
    write(folder.File("second.kvs"), loaded);
    // Saving the loaded study again and comparing bytes also covers record fields that have no
    // expectation of their own above.
    EXPECT_EQ(ReadFileBytes(folder.File("first.kvs")), ReadFileBytes(folder.File("second.kvs")));
}

// Supplies the parent window and the helpers that drive a modal dialog; the chart tests below use
// it too, because adding a study from a command opens one.
class DlgPropVolumeTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropVolumeTest, ShowsTheVariantsCaptionAndTakesBackWhatWasEntered)
{
    CDlgPropVolume dialog(&parent);
    dialog.caption = "Open Interest";
    dialog.length = 14;
    std::string caption;
    std::string shownLength;
    // The callback runs while the dialog is open and has to end it with a click. The caption and
    // the text are read inside it because the controls exist only while the dialog is shown.
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetWindowText(caption);
                                    dialog.GetDlgItemText(CDlgPropVolume::kLengthId, shownLength);
                                    dialog.SetDlgItemText(CDlgPropVolume::kLengthId, "50");
                                    dialog.CheckDlgButton(CDlgPropVolume::kDisplayAverageId, BST_UNCHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(caption, "Open Interest");
    EXPECT_EQ(shownLength, "14");
    EXPECT_EQ(dialog.length, 50);
    EXPECT_EQ(dialog.displayAverage, 0);
    // The colour wasn't touched in the dialog, so pressing OK must leave its default as it was.
    EXPECT_EQ(dialog.upColor, RGB(51, 204, 51));

    // Both values lie just outside what the length field takes. OK must then leave the dialog
    // open, and a fresh dialog is used for each so that no earlier input remains.
    for (const char* length : {"0", "1001"})
    {
        CDlgPropVolume refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropVolume::kLengthId, length}}, ignored)) << length;
    }
}

namespace
{
class VolumeChart : public CStudyChartPane
{
public:
    VolumeChart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

// Prints the window into an image and counts pixels equal to the colour. Only exact matches count,
// so blended edge pixels would be left out.
long CountColour(CWnd* pane, COLORREF colour)
{
    const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
    return static_cast<long>(std::count(image.pixels.begin(), image.pixels.end(), colour));
}
} // namespace

TEST_F(DlgPropVolumeTest, AddedFromTheMenuItPaintsFallingClosesInTheDownColour)
{
    TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    chart_test::InstalledFeed feed;
    VolumeChart chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    // Closes rise for 20 bars, then fall for 20.
    std::vector<CFakeFeed::Bar> history = chart_test::DailyBars(40);
    // The closes fall from 120 at bar 20 to 101 at bar 39, while the volume climbs from 1200 to
    // 1390. A colour chosen by the direction of the volume would therefore come out wrong here.
    for (int i = 20; i < 40; ++i)
    {
        history[static_cast<size_t>(i)].close = 120.0 - (i - 20);
        history[static_cast<size_t>(i)].volume = 1000 + 10 * i;
    }
    // The history is in place before the symbol is set. The test then waits for the feed to go
    // idle and pumps messages until the chart has counted a load, so the study starts on loaded
    // bars.
    feed.SetHistory("IBM", history);
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));

    // This is set up before the command is sent, because the command opens a modal dialog and
    // SendMessage doesn't return until that dialog has closed.
    WhileShown(
        [&]
        {
            CDlgPropVolume* dialog = nullptr;
            uitest::PumpUntil(
                [&]
                {
                    // The focus may be on a control inside the dialog, so the search climbs from
                    // the focused window through its parents until one of them is the volume
                    // dialog.
                    for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr && dialog == nullptr;
                         wnd = wnd->GetParent())
                        dialog = dynamic_cast<CDlgPropVolume*>(wnd);
                    return dialog != nullptr;
                },
                5000);
            if (dialog != nullptr)
                Click(*dialog, IDOK);
        });
    chart.SendMessage(WM_COMMAND, study_ids::kVolume, 0);
    SetUserFolder(previousFolder);
    // The volume study isn't an overlay, so it gets a pane of its own, at index 1 below the price
    // pane at index 0.
    ASSERT_EQ(chart.GetPaneCount(), 2);
    auto* volume = dynamic_cast<CVolume*>(chart.GetPane(1)->GetStudy(0));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetLastComputed(), 39);
    const long up = CountColour(chart.GetPane(1), volume->upColor);
    const long down = CountColour(chart.GetPane(1), volume->downColor);
    EXPECT_GT(up, 100);
    EXPECT_GT(down, 100);
}

TEST_F(DlgPropVolumeTest, ASourceWithoutACloseDrawsEveryBarInTheUpColour)
{
    chart_test::InstalledFeed feed;
    VolumeChart chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    feed.SetHistory("IBM", chart_test::DailyBars(40));
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));

    // One output only, falling: were it read as a close, bars would turn down.
    std::vector<double> values;
    // The values fall steadily from 5000 to 1100.
    for (int i = 0; i < 40; ++i)
        values.push_back(5000.0 - 100 * i);
    FakeRoot root(values);
    auto study = std::make_unique<CVolume>(nullptr, &chart.GetChartInfo(), 9, CVolume::kVolumeColumn);
    study->SetSource(&root, 0);
    // The plain pointer is taken before release() gives up ownership to the chart; the unique_ptr
    // is empty afterwards.
    CVolume* volume = study.get();
    chart.AddStudy(study.release());
    root.Calculate();
    ASSERT_EQ(volume->GetLastComputed(), 39);
    // The values came from the test's own source and not through the chart's feed, so the pane is
    // marked for repainting before its pixels are counted.
    chart.GetPane(1)->Invalidate();
    EXPECT_GT(CountColour(chart.GetPane(1), volume->upColor), 100);
    EXPECT_EQ(CountColour(chart.GetPane(1), volume->downColor), 0);
    // The source is declared after the chart and so destroyed before it, while the chart still
    // holds the study. Detaching first keeps the study from pointing at a source that is gone.
    root.DetachDependents();
}
