// The QOsc study: its line, StdDev series and bands against a plain
// calculation (and resumed bar by bar), the band record, names, export,
// scale, its record and default files, its dialog, and the road from the
// chart's menu to the pixels of its pane.
#include "studies/trend/QuensOsc.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropQuensOsc.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quensosctest
{
// Builds the study the way the program does, through the factory, with instance id 2. The study
// belongs to holder, so the returned reference is good only while holder lives, and root has to
// outlive both. The cast is made on a reference, so a factory that returned another type would
// throw std::bad_cast here instead of handing back a null pointer.
CQuensOsc& Made(osctest::PriceRoot& root, std::unique_ptr<CStudy>& holder)
{
    holder = CreateStudy(study_ids::kQuensOsc, &root, nullptr, 2);
    return dynamic_cast<CQuensOsc&>(*holder);
}
} // namespace quensosctest

TEST(QuensOsc, LineStdDevAndBandsMatchThePlainCalculation)
{
    // 160 bars leave room for the longest window: the default deviation over 100 bars is first
    // complete at bar 99, and 60 more bars follow.
    osctest::PriceRoot root = qosctest::WavyRoot(160);
    std::unique_ptr<CStudy> holder;
    CQuensOsc& qosc = quensosctest::Made(root, holder);
    root.Calculate();

    // The defaults are simple averages of 5 and 35 bars. The longer one is full at index 35 - 1 =
    // 34, hence the checks at bars 33 and 34 below.
    const std::vector<double> line = qosctest::PlainQOsc(root.closes, 5, 35);
    osctest::ExpectSeries(*qosc.outputs[CQuensOsc::kQOsc], line);
    EXPECT_EQ(qosc.outputs[CQuensOsc::kQOsc]->value(33), NO_VALUE);
    EXPECT_NE(qosc.outputs[CQuensOsc::kQOsc]->value(34), NO_VALUE) << "the 35th bar starts the histogram";

    // The first bands are taken over windows holding the 34 missing values.
    const std::vector<double> deviation = qosctest::PlainStdDev(line, 100);
    osctest::ExpectSeries(*qosc.outputs[CQuensOsc::kStdDev], deviation);
    // Bar 98 has only 99 bars behind it, itself included, one short of the window of 100.
    EXPECT_EQ(qosc.outputs[qosc.BandOutput(0, true)]->value(98), NO_VALUE);
    // Band k has the default multiplier k + 1 and lies around zero, not around the line. With k =
    // 2 the pair at bar 130 is +3 and -3 times the deviation of that bar.
    for (int k = 0; k < 4; ++k)
        for (int bar : {99, 130, 159})
        {
            EXPECT_NEAR(qosc.outputs[qosc.BandOutput(k, true)]->value(bar), deviation[bar] * (k + 1), 1e-9);
            EXPECT_NEAR(qosc.outputs[qosc.BandOutput(k, false)]->value(bar), -deviation[bar] * (k + 1), 1e-9);
        }
    EXPECT_EQ(qosc.outputs[qosc.BandOutput(3, false)]->count(), 160) << "bands are computed while hidden";
}

// A live chart recalculates its last bar again and again. This feeds one study a bar at a time,
// with two calculations per bar, and expects the same outputs as a study that saw the whole
// history in one call.
TEST(QuensOsc, ResumedBarByBarEqualsOneFullCalculation)
{
    struct Case
    {
        int type;
        int length1;
        int length2;
        int stdDevLength;
    };
    // The cases differ in more than the average type: the last one has a first length longer than
    // its second (8 over 4), so the roles of fast and slow are swapped, and a deviation window of
    // just 2 bars.
    const Case cases[] = {{MA_SIMPLE, 5, 35, 100}, {MA_EXPONENTIAL, 3, 12, 20}, {MA_WEIGHTED, 8, 4, 2}};
    for (const Case& c : cases)
    {
        // Gives both studies the same settings, and is called before their first calculation so
        // that no output is computed with the defaults.
        const auto configure = [&](CQuensOsc& study)
        {
            study.type = c.type;
            study.length1 = c.length1;
            study.length2 = c.length2;
            study.stdDevLength = c.stdDevLength;
        };
        osctest::PriceRoot whole = qosctest::WavyRoot(150);
        CQuensOsc full(&whole, nullptr, 2);
        configure(full);
        whole.Calculate();

        // This root starts without prices, so the resumed study also passes through the stage
        // where there are too few bars for a value.
        osctest::PriceRoot growing({}, {}, {});
        CQuensOsc resumed(&growing, nullptr, 3);
        configure(resumed);
        for (size_t n = 1; n <= whole.closes.size(); ++n)
        {
            growing.closes.assign(whole.closes.begin(), whole.closes.begin() + static_cast<long>(n));
            // Copied before the tick is added, so only the close jumps; the three series must stay
            // equally long.
            growing.highs = growing.lows = growing.closes;
            growing.closes.back() += 50; // a tick far off, then the bar's final close
            growing.Calculate();
            // The second calculation has the same bar count as the first. It has to replace what
            // the tick left behind: a running sum or average that kept the extra 50 would carry
            // the error into later bars.
            growing.closes.back() = whole.closes[n - 1];
            growing.Calculate();
        }
        // Compares the line, the deviation and the bands alike. The tolerance of 1e-7 leaves room
        // for rounding that differs between one pass and many.
        for (size_t o = 0; o < full.outputs.size(); ++o)
            osctest::ExpectSeries(*resumed.outputs[o], qosctest::Values(*full.outputs[o]), 1e-7);
    }
}

TEST(QuensOsc, ExponentialStartsAtTheFirstBarAndEqualLengthsLieOnZero)
{
    osctest::PriceRoot root = qosctest::WavyRoot(40);
    CQuensOsc exponential(&root, nullptr, 2);
    exponential.type = MA_EXPONENTIAL;
    CQuensOsc flat(&root, nullptr, 3);
    // With equal lengths the study subtracts an average from itself, which gives a line of exact
    // zeros and so a deviation of zero.
    flat.length1 = flat.length2 = 10;
    // The default window of 100 would not fill within 40 bars, and the deviation and band checks
    // at bar 39 would find no value.
    flat.stdDevLength = 5;
    root.Keep(0);
    // 34 bars are one short of the longer default length, 35. An exponential average could give a
    // value from the first bar, but the study still waits for the full length.
    root.closes = qosctest::WavyCloses(34);
    root.highs = root.lows = root.closes;
    root.Calculate();
    EXPECT_FALSE(exponential.IsComputed()) << "35 bars are needed";
    root.closes = qosctest::WavyCloses(40);
    root.highs = root.lows = root.closes;
    root.Calculate();
    // Once enough bars exist, the values reach back to bar 0, unlike the simple average, which
    // leaves the first 34 bars empty.
    EXPECT_NE(exponential.outputs[CQuensOsc::kQOsc]->value(0), NO_VALUE);

    EXPECT_EQ(flat.outputs[CQuensOsc::kQOsc]->value(39), 0.0);
    EXPECT_EQ(flat.outputs[CQuensOsc::kStdDev]->value(39), 0.0);
    // A lower band made by negating zero may be -0.0, which compares equal to 0.0, so the exact
    // comparison holds.
    EXPECT_EQ(flat.outputs[flat.BandOutput(2, false)]->value(39), 0.0);
}

TEST(QuensOsc, NamesScaleDataWindowAndExport)
{
    osctest::PriceRoot root = qosctest::WavyRoot(120);
    std::unique_ptr<CStudy> holder;
    CQuensOsc& qosc = quensosctest::Made(root, holder);
    EXPECT_EQ(qosc.GetDefaultFileName(), "QOsc");
    EXPECT_EQ(qosc.numberFormat, 4) << "two more decimals than the source's 2";
    EXPECT_EQ(qosc.GetColor(), RGB(51, 102, 204));
    const std::pair<int, const char*> titles[] = {{MA_SIMPLE, "QOsc(Close,5,35)"},
                                                  {MA_EXPONENTIAL, "QOsc(Close,5,35,Exp)"},
                                                  {MA_WEIGHTED, "QOsc(Close,5,35,Wted)"}};
    // The simple average is the unmarked case; the other two types add a suffix. Names are built
    // from the current fields, so UpdateOutputNames follows each change of type.
    for (const auto& [type, expected] : titles)
    {
        qosc.type = type;
        qosc.UpdateOutputNames();
        EXPECT_EQ(qosc.outputs[CQuensOsc::kQOsc]->Name(), expected);
    }
    qosc.type = MA_SIMPLE;
    qosc.bands[1].enabled = 1;
    // A multiplier other than the default 2 shows that the name is made from the value and not
    // from the band's position.
    qosc.bands[1].multiplier = 2.5;
    qosc.UpdateOutputNames();
    EXPECT_EQ(qosc.outputs[qosc.BandOutput(1, false)]->Name(), "2.5 StdDevs");
    root.Calculate();

    std::vector<std::string> headers;
    // The three columns are the line and the upper and lower output of the one enabled band;
    // hidden bands give none. The commas of the title become semicolons in the header.
    EXPECT_EQ(qosc.GetExportHeaders(headers), 3);
    EXPECT_EQ(headers, (std::vector<std::string>{"QOsc(Close;5;35)", "2.5 StdDevs", "2.5 StdDevs"}));
    // A bar without a value exports a missing value (an empty cell), never 0.
    std::vector<double> values;
    // Bar 50 lies between the two warm-ups: the line has values from bar 34, the bands only from
    // bar 99.
    qosc.GetExportValues(50, values);
    ASSERT_EQ(values.size(), 3U);
    EXPECT_NE(values[0], NO_VALUE);
    EXPECT_EQ(values[1], NO_VALUE);
    EXPECT_EQ(values[2], NO_VALUE);

    // The bands do not widen the scale, but each shown band has its badges.
    const CField& line = *qosc.outputs[CQuensOsc::kQOsc];
    // The limits start inverted, so the first value found replaces both.
    double low = DBL_MAX;
    double high = -DBL_MAX;
    SeriesMinMax(line, 100, 119, low, high);
    qosc.GetValueRange(100, 119);
    // Zero is kept inside the range even when the visible values lie on one side of it, as the
    // histogram needs its base line.
    EXPECT_DOUBLE_EQ(qosc.rangeHigh, std::max(high, 0.0));
    EXPECT_DOUBLE_EQ(qosc.rangeLow, std::min(low, 0.0));
    ASSERT_NE(qosc.valueScale.GetBadge(3), nullptr);
    // Badge 1 shows the line at the last bar of the requested range, here 119. Badges 2 and 3
    // belong to the enabled band and take its colour.
    EXPECT_NEAR(qosc.valueScale.GetBadge(1)->value, line.value(119), 1e-12);
    EXPECT_EQ(qosc.valueScale.GetBadge(2)->fillColor, RGB(204, 51, 204));
    EXPECT_EQ(qosc.valueScale.usedBadges, 4) << "the first badge, the line and one band's two";

    DataWindowRows rows;
    qosc.FillDataWindow(119, rows);
    ASSERT_EQ(rows.GetCount(), 3);
    EXPECT_STREQ(rows.GetRow(1).name, "2.5 StdDevs");
}

// Band records follow one another without an index, so a reader that stops at the wrong place in
// the first would spoil the next three. The first is therefore written by hand with unknown and
// absent tags, and the others by the normal Save.
TEST(QuensOsc, BandRecordsKeepWhatAValueGroupLeavesOut)
{
    studytest::TempFolder folder;
    const std::string path = folder.File("bands.kvs");
    osctest::WriteStore(path,
                        [](CFlexiStore& s)
                        {
                            // Only the multiplier, among tags nobody knows.
                            s.BeginGroup();
                            // The inner group holds the plain values. The pen comes after it,
                            // still within the outer group.
                            s.BeginGroup();
                            // Unknown tags of two kinds, an integer before the multiplier and a
                            // string after it, have to be skipped without losing the value between
                            // them.
                            s.WriteInt(77, 5);
                            s.WriteDouble(QOscBand::kTagMultiplier, 2.75);
                            s.WriteString(78, "x");
                            s.EndGroup();
                            CPenStyle pen;
                            pen.color = 0x123456;
                            pen.Save(s);
                            s.EndGroup();
                            for (int k = 0; k < 3; ++k)
                            {
                                QOscBand band;
                                // The written flags are 0, 1, 0, the multipliers 10, 11, 12 and
                                // the pen widths 1, 2, 3, so a shifted or repeated record shows up
                                // in the checks.
                                band.enabled = k % 2;
                                band.multiplier = 10.0 + k;
                                band.pen.width = k + 1;
                                band.Save(s);
                            }
                        });
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    std::array<QOscBandLine, 4> read;
    // Set before loading: a loader that cleared absent values would turn this into 0.
    read[0].enabled = 1;
    // The store is read in the order it was written, so the loop has to load the bands in
    // sequence.
    for (QOscBandLine& band : read)
        band.Load(store);
    EXPECT_FALSE(store.HasError());
    EXPECT_EQ(read[0].enabled, 1) << "kept: the value group had no show flag";
    EXPECT_EQ(read[0].multiplier, 2.75);
    EXPECT_EQ(read[0].pen.color, 0x123456);
    // Entry k was written as number k - 1, because the handmade record comes first. Entry 2, for
    // example, reads flag 1, multiplier 11 and width 2.
    for (int k = 1; k < 4; ++k)
    {
        EXPECT_EQ(read[static_cast<size_t>(k)].enabled, (k - 1) % 2);
        EXPECT_EQ(read[static_cast<size_t>(k)].multiplier, 10.0 + k - 1);
        EXPECT_EQ(read[static_cast<size_t>(k)].pen.width, k);
    }
}

TEST(QuensOsc, RecordAndDefaultFileRoundTrip)
{
    osctest::PriceRoot root;
    root.instanceId = 2;
    CQuensOsc saved(&root, nullptr, 9);
    saved.SetSource(&root, 1);
    // The source setting and the link made by SetSource are separate values, and the record has to
    // carry both.
    saved.source = 1;
    // The values from here on differ from the defaults, such as 5, 35 and 100, so a field missing
    // from the record would be noticed.
    saved.type = MA_WEIGHTED;
    saved.length1 = 4;
    saved.length2 = 20;
    saved.histogram = 0;
    saved.stdDevLength = 30;
    saved.bands[2].enabled = 1;
    // A negative multiplier is kept as it is; the range limits checked further down concern the
    // lengths.
    saved.bands[2].multiplier = -1.5;
    saved.bands[3].pen.color = 0x010203;
    // Built without a source and with id -1, so the link checked below can only come from the
    // record.
    CQuensOsc loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.type, MA_WEIGHTED);
    EXPECT_EQ(loaded.length1, 4);
    EXPECT_EQ(loaded.length2, 20);
    EXPECT_EQ(loaded.histogram, 0);
    EXPECT_EQ(loaded.stdDevLength, 30);
    EXPECT_EQ(loaded.bands[2].enabled, 1);
    EXPECT_EQ(loaded.bands[2].multiplier, -1.5);
    EXPECT_EQ(loaded.bands[3].pen.color, 0x010203);
    EXPECT_EQ(loaded.input.outputIndex, 1);
    // The link is stored as the source's instance id and output number, not as a pointer; 2 is the
    // id given to root above.
    EXPECT_EQ(loaded.input.sourceId, 2);

    // The settings alone, as the default-settings files hold them.
    studytest::TempFolder folder;
    // A file saved from a whole study can be read by the bare settings block, which knows nothing
    // of inputs or outputs.
    ASSERT_TRUE(saved.SaveFile(folder.File("UserQOsc.kvs")));
    CQuensOscProperties defaults;
    ASSERT_TRUE(defaults.LoadFile(folder.File("UserQOsc.kvs")));
    EXPECT_EQ(defaults.stdDevLength, 30);
    EXPECT_EQ(defaults.bands[2].multiplier, -1.5);

    // Lengths from outside bytes are brought inside 1..1000.
    osctest::WriteStore(folder.File("wild.kvs"),
                        [](CFlexiStore& s)
                        {
                            s.BeginGroup();
                            s.BeginGroup();
                            // One value above the range and one below it: 5000000 becomes 1000 and
                            // -3 becomes 1.
                            s.WriteInt(CQuensOscProperties::kTagStdDevLength, 5000000);
                            s.WriteInt(CQuensOscProperties::kTagLength1, -3);
                            s.EndGroup();
                            s.EndGroup();
                        });
    CQuensOscProperties wild;
    wild.LoadFile(folder.File("wild.kvs"));
    EXPECT_EQ(wild.stdDevLength, 1000);
    EXPECT_EQ(wild.length1, 1);
}

TEST(QuensOsc, DefaultsTouchOnlyWidthAndColoursOfThePens)
{
    CQuensOscProperties block;
    // These pen fields are changed beforehand so that the checks can tell what SetDefaults resets
    // (width, colour) from what it leaves alone (style, marker).
    block.pen.penStyle = PS_DOT;
    block.bands[0].pen.markerType = 3;
    block.bands[0].pen.width = 5;
    block.SetDefaults();
    EXPECT_EQ(block.pen.penStyle, PS_DOT);
    EXPECT_EQ(block.bands[0].pen.markerType, 3);
    EXPECT_EQ(block.bands[0].pen.width, 1);
    EXPECT_EQ(block.bands[3].pen.color, static_cast<std::int32_t>(RGB(204, 51, 51)));
    // The default multiplier is the band's index plus one, so the last band gets 4.
    EXPECT_EQ(block.bands[3].multiplier, 4.0);
    EXPECT_EQ(block.bands[3].enabled, 0);
}

class DlgPropQuensOscTest : public chart_test::ModalDialogTest
{
protected:
    // Returns the control's text by value, so it can be read and stored in one expression while
    // the dialog is open.
    static std::string Text(CWnd& dialog, int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }
};

TEST_F(DlgPropQuensOscTest, ShowsTheSettingsAndTakesBackWhatWasEntered)
{
    using C = QOscDialogControls;
    CDlgPropQuensOsc dialog(&parent);
    // The dialog holds the settings as its own members: they are filled in before it opens and
    // hold the entered values after OK.
    dialog.length2 = 40;
    dialog.bands[1].enabled = 1;
    // The controls exist only while the dialog is open, so their texts are copied out inside the
    // callback and compared once RunShown has returned.
    std::string shownLength2;
    std::string shownMultiplier;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     shownLength2 = Text(dialog, C::kLength2Id);
                     shownMultiplier = Text(dialog, C::kBandIds[1].multiplier);
                     dialog.SetDlgItemText(C::kStdDevLengthId, "50");
                     dialog.SetDlgItemText(C::kBandIds[3].multiplier, "4.5");
                     dialog.CheckDlgButton(C::kBandIds[3].check, BST_CHECKED);
                     // The list index equals the average type constant. CB_SETCURSEL sends the
                     // parent no selection notice, so the choice has to be read from the control
                     // on OK.
                     dialog.GetDlgItem(C::kTypeId)->SendMessage(CB_SETCURSEL, MA_EXPONENTIAL, 0);
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownLength2, "40");
    EXPECT_EQ(shownMultiplier, "2");
    EXPECT_EQ(dialog.stdDevLength, 50);
    EXPECT_EQ(dialog.bands[3].multiplier, 4.5);
    EXPECT_EQ(dialog.bands[3].enabled, 1);
    EXPECT_EQ(dialog.bands[1].enabled, 1);
    EXPECT_EQ(dialog.type, MA_EXPONENTIAL);

    // Zero and 1001 lie just outside the allowed 1..1000, and "two" is no number. Each gets a
    // fresh dialog, so one refusal cannot influence the next.
    for (const auto& [id, text] : std::vector<std::pair<int, std::string>>{
             {C::kStdDevLengthId, "0"}, {C::kLength1Id, "1001"}, {C::kBandIds[0].multiplier, "two"}})
    {
        CDlgPropQuensOsc refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{id, text}}, ignored)) << text;
    }
}

TEST_F(DlgPropQuensOscTest, AddedFromTheMenuItPaintsItsHistogramInAPaneOfItsOwn)
{
    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    // The user folder is shared by the whole process. An empty temporary one keeps a user's saved
    // defaults from changing the colours and lengths tested here.
    SetUserFolder(folder.path.string());
    // Declared before the chart, so that it is destroyed after it.
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, 60));
    qosctest::AddFromMenu<CDlgPropQuensOsc>(chart, study_ids::kQuensOsc);
    // Put back only after the study was added, since its defaults are looked up while the dialog
    // opens.
    SetUserFolder(previousFolder);

    ASSERT_EQ(chart.GetPaneCount(), 2);
    auto* qosc = dynamic_cast<CQuensOsc*>(chart.GetPane(1)->GetStudy(0));
    ASSERT_NE(qosc, nullptr);
    EXPECT_EQ(qosc->GetLastComputed(), 59);
    // A steady rise of one a bar: the fast average lies 15 above the slow one.
    EXPECT_DOUBLE_EQ(qosc->outputs[CQuensOsc::kQOsc]->value(59), 15.0);
    const long histogram = qosctest::CountPixels(chart.GetPane(1), RGB(51, 102, 204));
    EXPECT_GT(histogram, 100);

    // This setting affects only the painting, so repainting the pane is enough and nothing is
    // recalculated.
    qosc->histogram = 0;
    chart.GetPane(1)->Invalidate();
    EXPECT_LT(qosctest::CountPixels(chart.GetPane(1), RGB(51, 102, 204)), histogram) << "a line instead";
}
