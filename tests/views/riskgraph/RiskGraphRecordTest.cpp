/*
 * Checks what a risk graph's probability settings, plot lines, spread legs and chart state hold
 * when new, how they compute values, and what survives a save and a load. Store tests write one
 * temporary file, either through the real save code or as hand-built tagged bytes, then load it
 * through a fresh store and compare the fields. The hand-built bytes stand for older, partial or
 * damaged records, which have to load without a store error and leave sensible values. The fixture
 * also pins the shared interest rate before each test and puts it back afterwards, because several
 * defaults are taken from it. The remaining tests work on objects in memory, without the file.
 */
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/RiskGraphPageRecord.h"
#include "views/riskgraph/RiskGraphPlotLineData.h"
#include "views/riskgraph/RiskGraphProbabilityCriteria.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
using flexi_test::Bytes;

// Marks "no value" in the tables below and also serves as bad input. NaN is not equal to itself,
// so a check for it needs std::isnan rather than a comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The byte builder takes a double as its raw 64-bit pattern. The cast keeps each bit, so a NaN or
// a signed zero reaches the file exactly as given.
std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// Writes with the store and reads the file back through a second store.
class StoreRoundTrip : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // Read before the rate is overwritten, since TearDown can only restore what was saved
        // here.
        previousRate = GetInterestRatePercent();
        // The rate is set in percent but the settings hold a fraction, so 4.5 here shows up as
        // 0.045 in the default checks.
        SetInterestRatePercent(4.5);
    }
    void TearDown() override { SetInterestRatePercent(previousRate); }

    // Saves through the store and closes it, so the file is complete before a test reads it. The
    // ASSERT leaves only this helper: if the open fails, the callback is skipped but the calling
    // test goes on.
    void Write(const std::function<void(CFlexiStore&)>& write)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        write(store);
        store.Close();
    }
    // Puts raw bytes in the same file that Read opens, which lets a test present tags, counts and
    // values that the save code would not write.
    void WriteBytes(const Bytes& bytes) { flexi_test::WriteFileBytes(path, bytes.bytes); }
    void Read(const std::function<void(CFlexiStore&)>& read)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        read(store);
        // Checked after every load, damaged input included: skipping an unknown tag or running out
        // of groups must not leave the store in an error state.
        EXPECT_FALSE(store.HasError());
    }

    // Has to be declared before path: members are initialised in declaration order, and path is
    // built from this folder.
    flexi_test::TempFolder folder;
    std::string path = folder.File("page.kvp");
    double previousRate = 0.0;
};

// Sets only these five fields and leaves the rest of the leg at its defaults. The price argument
// is a variant: a double such as 0.0 makes a fixed price, while a LegPriceBasis value names the
// quote to use.
OptionSpread::Leg OptionLeg(bool isCall, double strike, std::int32_t expiration, std::int32_t quantity,
                            LegPrice price)
{
    OptionSpread::Leg leg;
    leg.isCall = isCall;
    leg.strike = strike;
    leg.expiration = expiration;
    leg.quantity = quantity;
    leg.price = price;
    return leg;
}

// ---------------------------------------------------------------------------
// Probability settings

TEST_F(StoreRoundTrip, NewProbabilitySettingsShowOneDeviationOnTheFortyFiveDayVolatility)
{
    const RiskGraphProbabilityCriteria criteria;
    EXPECT_TRUE(criteria.displayProbability);
    EXPECT_TRUE(criteria.shadeStandardDeviation);
    EXPECT_FALSE(criteria.displayStdDevQuarters);
    // The share of a normal distribution that lies within one standard deviation of the mean.
    EXPECT_DOUBLE_EQ(criteria.probability, 0.682689);
    EXPECT_EQ(criteria.color, 0xCC337Fu);
    EXPECT_EQ(criteria.volatilitySource, kVolatilityHV45);
    EXPECT_TRUE(criteria.useLibor);
    // Follows from the fixture's 4.5 percent, so this check fails if the settings are built before
    // SetUp has run.
    EXPECT_DOUBLE_EQ(criteria.interestRate, 0.045);
    EXPECT_EQ(criteria.markers.markerType, 5);
    EXPECT_EQ(criteria.markers.markerSize, 17);
    EXPECT_EQ(criteria.markers.markerColor, 0x33CCCC);
}

TEST_F(StoreRoundTrip, ProbabilitySettingsRoundTripAndSkipUnknownTags)
{
    // Several fields are moved away from their defaults, so a field dropped by Save or Load shows
    // up as a difference in the comparison of the whole object.
    RiskGraphProbabilityCriteria saved;
    saved.displayProbability = false;
    saved.displayStdDevQuarters = true;
    saved.probability = 0.9;
    saved.color = 0x123456;
    saved.volatilitySource = kVolatilityCustom;
    saved.volatility = 0.37;
    saved.interestRate = 0.0125;
    saved.useLibor = false;
    saved.callsIdealStrikeZone = false;
    saved.putsIdealStrikeZone = true;
    saved.strikeZoneSize = 2;
    saved.markers.markerType = 3;
    Write([&](CFlexiStore& store) { saved.Save(store); });
    RiskGraphProbabilityCriteria loaded;
    Read([&](CFlexiStore& store) { loaded.Load(store); });
    EXPECT_TRUE(loaded == saved);

    // An unknown tag among the values; any non-zero int is true.
    WriteBytes(Bytes()
                   .Begin()
                   .Begin()
                   .Int(609, 0)
                   .Int(9999, 7)
                   .Int(345, 5)
                   .Double(610, Bits(0.5))
                   .End()
                   .Begin()
                   .Int(133, 9)
                   .End()
                   .End());
    // Starts from defaults, and only tags found in the file change it. Here 609 turns the display
    // off, 345 with value 5 turns the quarters on, 610 sets 0.5, and 133 in the nested group sets
    // the marker size to 9. Tag 9999 is passed over without losing the values behind it.
    RiskGraphProbabilityCriteria partial;
    Read([&](CFlexiStore& store) { partial.Load(store); });
    EXPECT_FALSE(partial.displayProbability);
    EXPECT_TRUE(partial.displayStdDevQuarters);
    EXPECT_DOUBLE_EQ(partial.probability, 0.5);
    // No tag in the bytes sets this field or the marker type below, so both keep the values a new
    // object has.
    EXPECT_TRUE(partial.shadeStandardDeviation);
    EXPECT_EQ(partial.markers.markerSize, 9);
    EXPECT_EQ(partial.markers.markerType, 5);
}

// ---------------------------------------------------------------------------
// Plot lines

TEST(RiskGraphPlotLine, VolatilityListIsNeverEmptyAndTheRateFallsBackToTheDefault)
{
    // An empty list is replaced by a single 0.01, so code that takes the front element has
    // something to read.
    const RiskGraphPlotLineData line(true, 3, 1.0, -1, RiskGraphPlotLineData::Custom, {});
    ASSERT_EQ(line.volatilities.size(), 1u);
    EXPECT_DOUBLE_EQ(line.volatilities.front(), 0.01);

    RiskGraphPlotLineData rated;
    rated.defaultInterestRate = 0.03;
    EXPECT_DOUBLE_EQ(rated.GetRate(), 0.03);
    // An explicit zero is a real rate and must win over the default of 0.03; only an unset rate
    // falls back.
    rated.interestRate = 0.0;
    EXPECT_DOUBLE_EQ(rated.GetRate(), 0.0);
}

TEST(RiskGraphPlotLine, ValuationDates)
{
    // Plain numbers are enough here because the rule only compares dates; what matters is that
    // today comes before the expiration in all but the last case.
    constexpr std::int32_t expiry = 2000000;
    constexpr std::int32_t today = 1000000;
    struct Case
    {
        bool expirationLine;
        std::int32_t date;
        std::int32_t todayNow;
        std::int32_t expected;
    } cases[] = {
        {true, 1500000, today, expiry},   // the expiration line ignores its date
        {false, 1500000, today, 1500000}, // before the expiration
        {false, 2500000, today, expiry},  // cut back to the expiration
        {false, -1, today, today},        // none: today
        {false, -1, 3000000, 3000000},    // today is not cut back
    };
    for (const Case& c : cases)
    {
        RiskGraphPlotLineData line;
        // A date of -1 means that no date was chosen.
        line.date = c.date;
        EXPECT_EQ(line.GetValuationDate(c.expirationLine, expiry, c.todayNow), c.expected)
            << "date " << c.date << " today " << c.todayNow;
    }
}

TEST(RiskGraphPlotLine, LegVolatilitiesBySpreadMode)
{
    // Lists that belong to the legs give a value only for a single spread and an index inside the
    // list. An offset is added to the leg's own value, so 0.3 + 0.05 gives 0.35, while 0.2 - 0.5
    // falls below zero and is raised to the 0.01 floor. Custom and HV20 use their one value for
    // whatever leg is asked for, and NetSpread has no volatility per leg.
    struct Case
    {
        RiskGraphPlotLineData::VolatilityType type;
        std::vector<double> values;
        double offset;
        unsigned leg;
        bool single;
        double expected; // NaN: none
    } cases[] = {
        {RiskGraphPlotLineData::IndividualLegs, {0.2, 0.3}, 0.0, 1, true, 0.3},
        {RiskGraphPlotLineData::IndividualLegs, {0.2, 0.3}, 0.0, 2, true, kNaN},
        {RiskGraphPlotLineData::IndividualLegs, {0.2, 0.3}, 0.0, 0, false, kNaN},
        {RiskGraphPlotLineData::CustomLegs, {0.2, 0.3}, 0.0, 0, true, 0.2},
        {RiskGraphPlotLineData::OffsetAllLegs, {0.2, 0.3}, 0.05, 1, true, 0.35},
        {RiskGraphPlotLineData::OffsetAllLegs, {0.2, 0.3}, -0.5, 0, true, 0.01},
        {RiskGraphPlotLineData::OffsetAllLegs, {0.2}, 0.1, 3, true, kNaN},
        {RiskGraphPlotLineData::Custom, {0.4}, 0.0, 5, true, 0.4},
        {RiskGraphPlotLineData::HV20, {0.25}, 0.0, 2, false, 0.25},
        {RiskGraphPlotLineData::NetSpread, {0.2, 0.3}, 0.0, 0, true, kNaN},
    };
    for (const Case& c : cases)
    {
        RiskGraphPlotLineData line(true, 2, 1.0, -1, c.type, c.values);
        line.volatilityOffset = c.offset;
        const double got = line.GetLegVolatility(c.leg, c.single);
        // Split in two because EXPECT_DOUBLE_EQ fails when both sides are NaN.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << "type " << c.type << " leg " << c.leg;
        else
            EXPECT_DOUBLE_EQ(got, c.expected) << "type " << c.type << " leg " << c.leg;
    }
}

TEST_F(StoreRoundTrip, ShortAndLongPlotLineGroupsReadAsFourLines)
{
    // Fewer lines than the chart uses: the file holds two, and loading has to supply the third and
    // fourth from their defaults.
    std::vector<RiskGraphPlotLineData> two(2);
    two[0].style = 1;
    two[1].style = 8;
    Write([&](CFlexiStore& store) { SavePlotLines(two, store); });
    std::vector<RiskGraphPlotLineData> loaded;
    Read([&](CFlexiStore& store) { LoadPlotLines(loaded, store); });
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[0].style, 1);
    EXPECT_EQ(loaded[1].style, 8);
    EXPECT_EQ(loaded[2].style, 6);
    EXPECT_EQ(loaded[3].style, 12);
    for (int i : {2, 3})
    {
        // The filled-in lines stay disabled, so a short group does not make extra curves appear on
        // the chart.
        EXPECT_FALSE(loaded[i].enabled);
        EXPECT_DOUBLE_EQ(loaded[i].width, 1.5);
    }

    // More lines than the chart uses: styles 10 to 15 are written, and loading keeps the first
    // four, so the last one kept has style 13. The vector already holds four lines from the first
    // half, and these must be replaced rather than added to.
    std::vector<RiskGraphPlotLineData> six(6);
    for (int i = 0; i < 6; ++i)
        six[i].style = 10 + i;
    Write([&](CFlexiStore& store) { SavePlotLines(six, store); });
    Read([&](CFlexiStore& store) { LoadPlotLines(loaded, store); });
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[3].style, 13);
}

TEST_F(StoreRoundTrip, PlotLinesKeepOnlyTheVolatilitiesTheirTypeOwns)
{
    std::vector<RiskGraphPlotLineData> lines(4);
    lines[0] = RiskGraphPlotLineData(true, 2, 2.0, 1700000000, RiskGraphPlotLineData::Custom, {0.33});
    lines[0].interestRate = 0.02;
    // The NaN in the middle must not cut the list short, shift the third value or make the loaded
    // line compare unequal to the saved one.
    lines[1] = RiskGraphPlotLineData(false, 4, 1.5, -1, RiskGraphPlotLineData::CustomLegs, {0.1, kNaN, 0.3});
    // This type and IndividualLegs take their volatilities from elsewhere, so {0.2, 0.4} is not
    // expected back. The loaded line holds the default list of 0.01, while the offset and the type
    // itself do persist.
    lines[2] = RiskGraphPlotLineData(true, 5, 1.0, -1, RiskGraphPlotLineData::OffsetAllLegs, {0.2, 0.4});
    lines[2].volatilityOffset = 0.05;
    lines[3] = RiskGraphPlotLineData(true, 6, 1.0, -1, RiskGraphPlotLineData::IndividualLegs, {0.2, 0.4});
    Write([&](CFlexiStore& store) { SavePlotLines(lines, store); });
    std::vector<RiskGraphPlotLineData> loaded;
    Read([&](CFlexiStore& store) { LoadPlotLines(loaded, store); });
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_TRUE(loaded[0] == lines[0]);
    EXPECT_TRUE(loaded[1] == lines[1]);
    EXPECT_EQ(loaded[2].volatilities, std::vector<double>{0.01});
    EXPECT_DOUBLE_EQ(loaded[2].volatilityOffset, 0.05);
    EXPECT_EQ(loaded[3].volatilities, std::vector<double>{0.01});
    EXPECT_EQ(loaded[3].volatilityType, RiskGraphPlotLineData::IndividualLegs);
}

TEST_F(StoreRoundTrip, OlderAndDamagedPlotLineGroups)
{
    // An older page's 505 dates the line today; a 650 count the group does not
    // back stops at the line's end and leaves the next line whole; a count of 0
    // keeps the default volatility.
    WriteBytes(Bytes()
                   .Begin()
                   .Begin()
                   .Int(505, 12345)
                   .Double(506, Bits(1.0))
                   .End()
                   .Begin()
                   .Int(620, 12)
                   .Int(650, 5)
                   .Double(651, Bits(0.21))
                   .Double(651, Bits(0.22))
                   .End()
                   .Begin()
                   .Int(503, 7)
                   .Int(620, 12)
                   .Int(650, 0)
                   .End()
                   .End());
    // The file holds three lines. The second promises five volatilities but has two, and gets
    // exactly those two; the third must still read its own style of 7, which shows that the short
    // list took nothing from it. The fourth line is filled in from the defaults.
    std::vector<RiskGraphPlotLineData> loaded;
    Read([&](CFlexiStore& store) { LoadPlotLines(loaded, store); });
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[0].date, TodayLocal());
    EXPECT_EQ(loaded[1].volatilities, (std::vector<double>{0.21, 0.22}));
    EXPECT_EQ(loaded[2].style, 7);
    EXPECT_EQ(loaded[2].volatilities, std::vector<double>{0.01});
    EXPECT_EQ(loaded[3].style, 12);
}

// ---------------------------------------------------------------------------
// Spread entries and legs

TEST_F(StoreRoundTrip, LegsRoundTripWithTheirPrices)
{
    OptionSpreadData saved;
    saved.active = false;
    saved.color = 0x00AB12CD;
    // The three legs cover the cases that are easy to mix up: a fixed price that happens to be
    // zero, a price taken from a quote, and a leg with neither strike nor expiration, which loads
    // as stock.
    saved.spread.legs = {OptionLeg(true, 105.0, 1700000000, 2, 0.0),
                         OptionLeg(false, 95.0, 1700000000, -1, LegPriceBasis::Bid),
                         OptionLeg(false, 0.0, 0, 100, LegPriceBasis::Last)};
    // Symbol and multiplier are set only to show that they are not stored: after loading, the
    // symbol is empty and the multiplier is 0.0.
    saved.spread.legs[0].symbol = "IBM 240119C105";
    saved.spread.legs[0].multiplier = 100.0;
    Write([&](CFlexiStore& store) { SaveOptionSpreadData(saved, store); });

    OptionSpreadData loaded;
    // Set before the load and checked after it, since reading the legs must not classify the
    // spread.
    loaded.spread.strategyType = strategy_type::NotClassified;
    Read([&](CFlexiStore& store) { LoadOptionSpreadData(loaded, store); });
    EXPECT_FALSE(loaded.active);
    EXPECT_EQ(loaded.color, saved.color);
    EXPECT_EQ(loaded.spread.strategyType, strategy_type::NotClassified);
    ASSERT_EQ(loaded.spread.legs.size(), 3u);
    const auto& fixedZero = loaded.spread.legs[0];
    // The kind is checked before the value, because a fixed price of zero must not turn into a
    // quote basis on the way through the file.
    ASSERT_TRUE(std::holds_alternative<double>(fixedZero.price));
    EXPECT_EQ(std::get<double>(fixedZero.price), 0.0);
    EXPECT_TRUE(fixedZero.isCall);
    EXPECT_EQ(fixedZero.quantity, 2);
    EXPECT_EQ(fixedZero.expiration, 1700000000);
    EXPECT_TRUE(fixedZero.symbol.empty());
    EXPECT_EQ(fixedZero.multiplier, 0.0);
    EXPECT_EQ(std::get<LegPriceBasis>(loaded.spread.legs[1].price), LegPriceBasis::Bid);
    EXPECT_EQ(loaded.spread.legs[1].quantity, -1);
    const auto& stock = loaded.spread.legs[2];
    // OptionLeg never sets this flag, so it comes from loading a leg saved with strike 0 and
    // expiration 0.
    EXPECT_TRUE(stock.isStock);
    EXPECT_TRUE(stock.symbol.empty());
    EXPECT_EQ(stock.quantity, 100);

    OptionSpreadData empty;
    Write([&](CFlexiStore& store) { SaveOptionSpreadData(empty, store); });
    // Leaves old legs in the target on purpose. Loading a spread without legs has to clear them
    // rather than keep what was there.
    loaded.spread.legs.resize(2);
    Read([&](CFlexiStore& store) { LoadOptionSpreadData(loaded, store); });
    EXPECT_TRUE(loaded.spread.legs.empty());
}

TEST_F(StoreRoundTrip, LegGroupsWithoutABasisRecord)
{
    // Without a usable basis, 509 counts as a fixed price only when it is a non-zero number. Zero,
    // NaN, a missing tag and an unknown basis of 42 all end up as the bid/ask middle.
    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> price;
        LegPrice expected;
    } cases[] = {
        {"509 2.5", [](Bytes& b) { b.Double(509, Bits(2.5)); }, 2.5},
        {"509 0.0", [](Bytes& b) { b.Double(509, Bits(0.0)); }, LegPriceBasis::BidAskMid},
        {"no 509", [](Bytes&) {}, LegPriceBasis::BidAskMid},
        {"509 NaN", [](Bytes& b) { b.Double(509, Bits(kNaN)); }, LegPriceBasis::BidAskMid},
        {"unknown basis", [](Bytes& b) { b.Int(621, 42); }, LegPriceBasis::BidAskMid},
    };
    for (const Case& c : cases)
    {
        Bytes bytes;
        // The quantity comes before the price under test and the contract group after it. One
        // complete leg with quantity 3 therefore shows that an odd price does not spoil the rest
        // of the group.
        bytes.Begin().Begin().Int(508, 3);
        c.price(bytes);
        bytes.Int(510, 0).Begin().Int(513, 1).Double(511, Bits(50.0)).Int(512, 1700000000).End().End().End();
        WriteBytes(bytes);
        std::vector<OptionSpread::Leg> legs;
        Read([&](CFlexiStore& store) { LoadSpreadLegs(legs, store); });
        ASSERT_EQ(legs.size(), 1u) << c.name;
        // Comparing the variants checks the kind as well as the value, so a fixed 0.0 would not
        // pass for a quote basis.
        EXPECT_EQ(legs[0].price, c.expected) << c.name;
        EXPECT_EQ(legs[0].quantity, 3) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Chart state

class ChartStateRecord : public StoreRoundTrip
{
protected:
    // The settings group of a chart-state record with the three groups after it.
    static Bytes State(const std::function<void(Bytes&)>& settings,
                       const std::function<void(Bytes&)>& markers = {})
    {
        // Builds the outer record with four groups in a fixed order: the settings, an empty group,
        // a group that nests a further group with two empty ones, and the markers. Each Begin
        // needs its End, or the groups behind it are read at the wrong depth.
        Bytes bytes;
        bytes.Begin().Begin();
        settings(bytes);
        bytes.End().Begin().End().Begin().Begin().Begin().End().Begin().End().End().End().Begin();
        // An std::function without a target tests as false, and calling it would throw. The
        // settings callback is called without this test, so callers have to pass one even if it
        // writes nothing.
        if (markers)
            markers(bytes);
        bytes.End().End();
        return bytes;
    }
};

TEST_F(ChartStateRecord, NewChartStateDefaults)
{
    const RiskGraphInfo info(-1);
    ASSERT_EQ(info.m_plotLines.size(), 4u);
    EXPECT_EQ(info.m_plotLines[0].date, TodayLocal());
    EXPECT_DOUBLE_EQ(info.m_plotLines[0].width, 2.0);
    EXPECT_EQ(info.m_plotLines[1].style, 3);
    EXPECT_TRUE(info.m_plotLines[1].enabled);
    EXPECT_FALSE(info.m_plotLines[2].enabled);
    // Taken from the shared rate that the fixture set to 4.5 percent.
    EXPECT_DOUBLE_EQ(info.m_plotLines[3].defaultInterestRate, 0.045);
    EXPECT_EQ(info.m_linkChannel, -1);
    EXPECT_EQ(info.m_mode, RiskGraphCommon::SingleSpread);
    EXPECT_EQ(info.m_panelDetail, 1);
    EXPECT_EQ(info.m_updateDelay, 2);
    EXPECT_DOUBLE_EQ(info.m_greekPaneShare, 0.3);
    EXPECT_EQ(info.m_greekSelection, 1);
    EXPECT_TRUE(info.m_spreadExpanded && info.m_plotLinesExpanded && info.m_profitPanelShown);
    // DBL_MIN is the smallest positive normal double, not the most negative one.
    EXPECT_EQ(info.m_probabilityLevels[7], DBL_MIN);
}

TEST_F(ChartStateRecord, ChartStateRoundTrips)
{
    RiskGraphInfo saved(3);
    saved.m_symbol = "IBM";
    saved.m_spreadExpanded = false;
    saved.m_mode = RiskGraphCommon::CompareSpreads;
    saved.m_panelDetail = 2;
    saved.m_plotLines[2].enabled = true;
    OptionSpreadData first;
    first.spread.legs = {OptionLeg(true, 100.0, 1700000000, 1, LegPriceBasis::Ask)};
    // Copies the legs too, so only the colour and the active flag tell the two entries apart after
    // loading.
    OptionSpreadData second = first;
    second.color = 0x112233;
    second.active = false;
    saved.AddSpread(first);
    saved.AddSpread(second);
    saved.m_compareCriteria.combineActiveSpreads = true;
    saved.m_greekPaneShown = true;
    saved.m_greekPaneShare = 0.45;
    saved.m_greekSelection = 3;
    saved.m_updateDelay = 7;
    saved.m_probability.probability = 0.95;
    saved.m_markers = {{101.5, 1}, {99.0, -1}};
    Write([&](CFlexiStore& store) { saved.SaveState(store); });

    // Built with a link channel of -1, so the 3 checked below can only have come from the file.
    RiskGraphInfo loaded(-1);
    Read([&](CFlexiStore& store) { loaded.LoadState(store); });
    EXPECT_EQ(loaded.m_symbol, "IBM");
    EXPECT_EQ(loaded.m_linkChannel, 3);
    EXPECT_FALSE(loaded.m_spreadExpanded);
    EXPECT_EQ(loaded.m_mode, RiskGraphCommon::CompareSpreads);
    EXPECT_EQ(loaded.m_panelDetail, 2);
    EXPECT_TRUE(loaded.m_plotLines[2].enabled);
    ASSERT_EQ(loaded.m_spreads.size(), 2u);
    EXPECT_EQ(loaded.m_spreads[1].color, 0x112233u);
    EXPECT_FALSE(loaded.m_spreads[1].active);
    EXPECT_EQ(loaded.m_spreads[0].spread.strategyType, strategy_type::NotClassified);
    // The compare list holds the spreads after the first one. With two spreads it has one entry,
    // the second, even though that spread is inactive.
    ASSERT_EQ(loaded.m_compareCriteria.spreads.size(), 1u);
    EXPECT_EQ(loaded.m_compareCriteria.spreads[0].color, 0x112233u);
    EXPECT_TRUE(loaded.m_compareCriteria.combineActiveSpreads);
    EXPECT_TRUE(loaded.m_greekPaneShown);
    EXPECT_DOUBLE_EQ(loaded.m_greekPaneShare, 0.45);
    EXPECT_EQ(loaded.m_greekSelection, 3);
    EXPECT_EQ(loaded.m_updateDelay, 7);
    EXPECT_DOUBLE_EQ(loaded.m_probability.probability, 0.95);
    ASSERT_EQ(loaded.m_markers.size(), 2u);
    EXPECT_DOUBLE_EQ(loaded.m_markers[0].price, 101.5);
    EXPECT_EQ(loaded.m_markers[1].side, -1);
}

TEST_F(ChartStateRecord, HiddenGreekPaneAndNoMarkersWriteNothingOfThem)
{
    // The Greek pane is left hidden while its share and selection are changed. The loaded state
    // shows the defaults 0.3 and 1 instead of 0.6 and 4, so both values are lost when the pane is
    // not shown.
    RiskGraphInfo saved(-1);
    saved.m_greekPaneShare = 0.6;
    saved.m_greekSelection = 4;
    Write([&](CFlexiStore& store) { saved.SaveState(store); });
    RiskGraphInfo loaded(-1);
    Read([&](CFlexiStore& store) { loaded.LoadState(store); });
    EXPECT_DOUBLE_EQ(loaded.m_greekPaneShare, 0.3);
    EXPECT_EQ(loaded.m_greekSelection, 1);
    EXPECT_TRUE(loaded.m_markers.empty());
}

TEST_F(ChartStateRecord, OlderLinkChannelTags)
{
    struct Case
    {
        // Tag and value pairs in the order they are written, because the result must not depend
        // simply on which tag comes last. 105 beats 357 on either side of it, and a -1 in 105 or
        // 516 means no channel and leaves the 2 from 357 in place.
        std::vector<std::pair<std::int32_t, std::int32_t>> tags;
        std::int32_t expected;
    } cases[] = {
        {{{357, 2}, {105, 4}}, 4},
        {{{105, 4}, {357, 2}}, 4},
        {{{357, 2}, {105, -1}, {516, 6}}, 6},
        {{{357, 2}, {516, -1}}, 2},
    };
    for (const Case& c : cases)
    {
        WriteBytes(State(
            [&](Bytes& b)
            {
                for (const auto& [tag, value] : c.tags)
                    b.Int(tag, value);
            }));
        RiskGraphInfo loaded(-1);
        Read([&](CFlexiStore& store) { loaded.LoadState(store); });
        EXPECT_EQ(loaded.m_linkChannel, c.expected);
    }
}

TEST_F(ChartStateRecord, OlderSingleSpreadBecomesOneGreyActiveEntry)
{
    WriteBytes(State(
        [](Bytes& b)
        {
            // The legs sit directly in the settings group, with no spread count and no entry
            // around them. Loading has to create the entry itself and choose its colour and active
            // state.
            b.String(102, "MSFT").Int(507, 0);
            b.Begin().Begin().Int(508, -2).Int(621, 4).Int(510, 0).Begin().Int(513, 0).Double(511,
                                                                                              Bits(300.0));
            b.Int(512, 1700000000).End().End().End();
            b.Int(9876, 1).Int(526, 3).Int(170, 9);
        }));
    RiskGraphInfo loaded(-1);
    Read([&](CFlexiStore& store) { loaded.LoadState(store); });
    EXPECT_EQ(loaded.m_symbol, "MSFT");
    ASSERT_EQ(loaded.m_spreads.size(), 1u);
    EXPECT_EQ(loaded.m_spreads[0].color, RiskGraphInfo::kOlderSpreadColor);
    EXPECT_TRUE(loaded.m_spreads[0].active);
    EXPECT_EQ(loaded.m_spreads[0].spread.strategyType, strategy_type::NotClassified);
    ASSERT_EQ(loaded.m_spreads[0].spread.legs.size(), 1u);
    EXPECT_EQ(loaded.m_spreads[0].spread.legs[0].quantity, -2);
    EXPECT_DOUBLE_EQ(loaded.m_spreads[0].spread.legs[0].strike, 300.0);
    EXPECT_EQ(loaded.m_updateDelay, 9); // read past the unknown tag
}

TEST_F(ChartStateRecord, OutOfRangeValuesAreBroughtIntoRange)
{
    // Numbers outside a range move to its nearest end: a mode of 7 becomes the last mode, a share
    // of 5.0 becomes 0.95, and a delay of 0 or 61 becomes 1 or 60. NaN has no nearest end, so the
    // share keeps its default of 0.3. A count of 1000000 with one group behind it yields one
    // spread.
    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> settings;
        std::function<void(const RiskGraphInfo&)> check;
    } cases[] = {
        {"mode high", [](Bytes& b) { b.Int(624, 7); },
         [](const RiskGraphInfo& i) { EXPECT_EQ(i.m_mode, RiskGraphCommon::RepairSpread); }},
        {"mode low", [](Bytes& b) { b.Int(624, -3); },
         [](const RiskGraphInfo& i) { EXPECT_EQ(i.m_mode, RiskGraphCommon::SingleSpread); }},
        {"detail", [](Bytes& b) { b.Int(625, 9); },
         [](const RiskGraphInfo& i) { EXPECT_EQ(i.m_panelDetail, 2); }},
        {"share", [](Bytes& b) { b.Int(637, 1).Double(638, Bits(5.0)); },
         [](const RiskGraphInfo& i) { EXPECT_DOUBLE_EQ(i.m_greekPaneShare, 0.95); }},
        {"share NaN", [](Bytes& b) { b.Int(637, 1).Double(638, Bits(kNaN)); },
         [](const RiskGraphInfo& i) { EXPECT_DOUBLE_EQ(i.m_greekPaneShare, 0.3); }},
        {"greek", [](Bytes& b) { b.Int(639, 40); },
         [](const RiskGraphInfo& i) { EXPECT_EQ(i.m_greekSelection, 5); }},
        {"delay 0", [](Bytes& b) { b.Int(170, 0); },
         [](const RiskGraphInfo& i) { EXPECT_EQ(i.m_updateDelay, 1); }},
        {"delay 61", [](Bytes& b) { b.Int(170, 61); },
         [](const RiskGraphInfo& i) { EXPECT_EQ(i.m_updateDelay, 60); }},
        {"spread count past the groups",
         [](Bytes& b) { b.Int(170, 8).Int(635, 1000000).Begin().Int(632, 5).End(); },
         [](const RiskGraphInfo& i)
         {
             // Guards the index below. The ASSERT leaves only this lambda, and the loop goes on
             // with its next case.
             ASSERT_EQ(i.m_spreads.size(), 1u);
             EXPECT_EQ(i.m_spreads[0].color, 5u);
             EXPECT_EQ(i.m_updateDelay, 8);
         }},
    };
    for (const Case& c : cases)
    {
        // The checks run inside lambdas that do not know the case name, so the trace adds it to
        // their failure messages.
        SCOPED_TRACE(c.name);
        WriteBytes(State(c.settings));
        RiskGraphInfo loaded(-1);
        Read([&](CFlexiStore& store) { loaded.LoadState(store); });
        c.check(loaded);
    }
}

TEST_F(ChartStateRecord, MarkerCountIsBoundedByTheGroupsPresent)
{
    WriteBytes(State([](Bytes&) {},
                     [](Bytes& b)
                     {
                         // The count is far larger than the two groups that follow. Loading has to
                         // stop at the groups present instead of trusting the number.
                         b.Int(165, 1000000);
                         b.Begin().Double(169, Bits(10.0)).Int(112, 1).Int(77, 0).End();
                         // Has a price but none of the other tags, and still counts as a marker.
                         b.Begin().Double(169, Bits(20.0)).End();
                     }));
    RiskGraphInfo loaded(-1);
    Read([&](CFlexiStore& store) { loaded.LoadState(store); });
    ASSERT_EQ(loaded.m_markers.size(), 2u);
    EXPECT_EQ(loaded.m_markers[0].side, 1);
    EXPECT_DOUBLE_EQ(loaded.m_markers[1].price, 20.0);
}

// ---------------------------------------------------------------------------
// Chart-state operations

TEST_F(ChartStateRecord, ActiveSpreadsFollowTheMode)
{
    RiskGraphInfo info(-1);
    EXPECT_TRUE(info.GetActiveSpreads().empty());
    OptionSpreadData entry;
    for (COLORREF color : {1u, 2u, 3u})
    {
        entry.color = color;
        // The first and third spreads are active and the second is not.
        entry.active = color != 2u;
        info.AddSpread(entry);
    }
    // Three spreads were added, and the compare list holds the two after the first, whether active
    // or not.
    ASSERT_EQ(info.m_compareCriteria.spreads.size(), 2u);
    // A new chart is in single-spread mode, where the active third spread does not count. Compare
    // mode below returns both active ones, colours 1 and 3.
    EXPECT_EQ(info.GetActiveSpreads().size(), 1u);
    info.m_mode = RiskGraphCommon::CompareSpreads;
    const auto active = info.GetActiveSpreads();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[1].color, 3u);

    entry.color = 9;
    // The index counts all spreads, the first included, so index 2 is entry 1 of the compare list.
    // Index 3 is one past the end and is refused.
    EXPECT_TRUE(info.ReplaceSpread(2, entry));
    EXPECT_EQ(info.m_compareCriteria.spreads[1].color, 9u);
    EXPECT_FALSE(info.ReplaceSpread(3, entry));
}

TEST_F(ChartStateRecord, SpreadPricesAndMarkers)
{
    RiskGraphInfo info(-1);
    const std::vector<OptionSpread::Leg> legs = {
        OptionLeg(true, 50.0, 1700000000, 1, LegPriceBasis::BidAskMid)};
    // Prices are remembered per set of legs: the first call is new, the same numbers again are
    // unchanged, and a cost of 121 instead of 120 is a change that replaces the stored cost.
    EXPECT_EQ(info.RecordSpreadPrices(legs, 120.0, 5.0), RiskGraphInfo::PricesNew);
    EXPECT_EQ(info.RecordSpreadPrices(legs, 120.0, 5.0), RiskGraphInfo::PricesUnchanged);
    EXPECT_EQ(info.RecordSpreadPrices(legs, 121.0, 5.0), RiskGraphInfo::PricesChanged);
    EXPECT_DOUBLE_EQ(info.FindSpreadPrices(legs)->cost, 121.0);
    // The legs were never added to this chart as a spread, and no prices may remain for them after
    // pruning.
    info.PrunePrices();
    EXPECT_FALSE(info.HasSpreadPrices(legs));

    // The second and third arguments bound the hit range. 104 to 106 misses the marker at 100, so
    // the next call adds one, while 99.5 to 101.3 covers it, so the third call removes it and adds
    // nothing at 100.4.
    info.ToggleMarker(100.0, 99.0, 101.0, 1);
    info.ToggleMarker(105.0, 104.0, 106.0, -1);
    ASSERT_EQ(info.m_markers.size(), 2u);
    info.ToggleMarker(100.4, 99.5, 101.3, 1); // hits the first marker
    ASSERT_EQ(info.m_markers.size(), 1u);
    EXPECT_DOUBLE_EQ(info.m_markers[0].price, 105.0);
}

TEST_F(ChartStateRecord, ProfitBadgesShowTheFirstTwoActiveSpreadsOnly)
{
    RiskGraphInfo info(-1);
    info.m_mode = RiskGraphCommon::CompareSpreads;
    // Both scales get three badges up front. The first two active spreads use badges 1 and 2, so
    // badge 0 is left out of the checks.
    for (int scale : {2, 4})
        for (int badge = 0; badge < 3; ++badge)
            info.m_scales[scale].AddBadge(0.0, 2, 0, 0);
    OptionSpreadData entries[3];
    for (int i = 0; i < 3; ++i)
    {
        entries[i].color = static_cast<COLORREF>(10 + i);
        entries[i].spread.legs = {OptionLeg(true, 100.0 + i, 1700000000, 1, LegPriceBasis::BidAskMid)};
        entries[i].spread.legs[0].symbol =
            "IBM C" + std::to_string(100 + i); // spreads are told apart by symbol
        info.AddSpread(entries[i]);
    }
    // The last colour is the fill for a profit of zero; with another profit the badge takes the
    // colour of its spread.
    const RiskGraphInfo::BadgeStyle style{2, 0x111111, 0x999999};
    EXPECT_EQ(info.RecordAndShowSpreadPrices(entries[0], 150.0, 0.0, style), RiskGraphInfo::PricesNew);
    EXPECT_EQ(info.RecordAndShowSpreadPrices(entries[1], 250.0, 12.5, style), RiskGraphInfo::PricesNew);
    // The third active spread has its prices recorded like the others but has no badge, so 7.0
    // must not appear on either scale.
    EXPECT_EQ(info.RecordAndShowSpreadPrices(entries[2], 350.0, 7.0, style), RiskGraphInfo::PricesNew);
    EXPECT_EQ(info.RecordAndShowSpreadPrices(entries[2], 350.0, 7.0, style), RiskGraphInfo::PricesUnchanged);
    // A NaN cost is reported as unchanged and is not stored, which the cost of 150 at the end
    // confirms.
    EXPECT_EQ(info.RecordAndShowSpreadPrices(entries[0], kNaN, 1.0, style), RiskGraphInfo::PricesUnchanged);
    for (int scale : {2, 4})
    {
        const auto& badges = info.m_scales[scale].badges;
        ASSERT_EQ(badges.size(), 3u);
        EXPECT_EQ(badges[1].value, 0.0);
        // The badge was added with zeros, so its value alone would not prove that the first spread
        // was shown; the fill colour does.
        EXPECT_EQ(badges[1].fillColor, 0x999999u); // a zero profit
        EXPECT_EQ(badges[2].value, 12.5);
        // The second entry's own colour, 10 + 1.
        EXPECT_EQ(badges[2].fillColor, 11u);
    }
    EXPECT_EQ(info.FindSpreadPrices(entries[0].spread.legs)->cost, 150.0);
}
} // namespace
