// The arithmetic of the gamma squeeze study without a chart: products of one
// option, sums per strike, strike selection, zones and the clipboard text.

#include "chart/ChartPane.h"
#include "core/data/SnapshotCache.h"
#include "studies/optionsvolume/GammaSqzGroup.h"
#include "studies/optionsvolume/GammaSqzSelection.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace gammasqz_engine_test
{
using gammasqz::kNoValue;
using gammasqz::QuoteFields;

// A loaded quote record with the three fields the products read, and one handle on it.
struct QuoteRecord
{
    // The values go in before SetLoaded, so the record never counts as loaded without them.
    // MakeStrike stores the raw handle, so a record must outlive the strikes built on it.
    QuoteRecord(double openInterest, double volume, double last) : cache("OPT")
    {
        cache.openInterest = openInterest;
        cache.volume = volume;
        cache.last = last;
        handle = cache.AddHandle();
        cache.SetLoaded();
    }
    CSnapshotCache cache;
    CSnapshot* handle = nullptr;
};

// Both sides share one gamma and a delta of 0.5. A null quote stands for a side without a
// contract. No previous quote is set, so these strikes give current products only.
std::unique_ptr<GammaSqzStrike> MakeStrike(double strike, CSnapshot* call, CSnapshot* put, double gamma)
{
    auto entry = std::make_unique<GammaSqzStrike>();
    entry->strike = strike;
    entry->call.currentQuote = call;
    entry->put.currentQuote = put;
    entry->call.gamma = entry->put.gamma = gamma;
    entry->call.delta = entry->put.delta = 0.5;
    return entry;
}
} // namespace gammasqz_engine_test

using namespace gammasqz_engine_test;
using namespace gammasqz;

TEST(GammaSqzProducts, CurrentProductsByQuoteFields)
{
    struct Case
    {
        const char* name;
        QuoteFields fields;
        double gamma;
        // Expected results for a delta of 0.4. In the first case 0.05 * 1000 = 50 and 0.05 * 200 =
        // 10, and a last of 2.5 turns them into 125 and 25. The deltas are 0.4 * 1000 = 400 and
        // 0.4 * 200 = 80. A product whose input is missing is expected as kNoValue, not as 0.
        double oiGamma, priceOIGamma, volumeGamma, priceVolumeGamma, blendedGamma, oiDelta, blendedDelta;
    };
    const double n = kNoValue;
    const Case cases[] = {
        {"all fields",
         {1000, 200, 2.5},
         0.05,
         50,
         125,
         10,
         25,
         0.95 * 50 + 0.05 * 10,
         400,
         0.05 * 80 + 0.95 * 400},
        // Volume alone still gives the volume products; the blends need both.
        {"open interest missing", {n, 200, 2.5}, 0.05, n, n, 10, 25, n, n, n},
        {"volume missing", {1000, n, 2.5}, 0.05, 50, 125, n, n, n, 400, n},
        {"last missing",
         {1000, 200, n},
         0.05,
         50,
         n,
         10,
         n,
         0.95 * 50 + 0.05 * 10,
         400,
         0.05 * 80 + 0.95 * 400},
        // The cap of 1.0 holds on the open-interest side only.
        {"gamma above the cap",
         {100, 10, 2},
         1.5,
         100,
         200,
         15,
         30,
         0.95 * 100 + 0.05 * 15,
         40,
         0.05 * 4 + 0.95 * 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new option for each case, so no product is left over from the case before.
        GammaSqzOptionValues option;
        option.gamma = c.gamma;
        option.delta = 0.4;
        // The call succeeds even with one field missing; only the products that need that field
        // stay without a value. The last two arguments weight the blends, 0.95 for open interest
        // and 0.05 for volume, so the first case blends to 47.5 + 0.5 = 48.
        ASSERT_TRUE(option.ComputeFrom(&c.fields, nullptr, 1.0, 1.0, 0.95, 0.05));
        const auto& p = option.products;
        EXPECT_DOUBLE_EQ(p[kOIGamma], c.oiGamma);
        EXPECT_DOUBLE_EQ(p[kPriceOIGamma], c.priceOIGamma);
        EXPECT_DOUBLE_EQ(p[kVolumeGamma], c.volumeGamma);
        EXPECT_DOUBLE_EQ(p[kPriceVolumeGamma], c.priceVolumeGamma);
        EXPECT_DOUBLE_EQ(p[kBlendedGamma], c.blendedGamma);
        EXPECT_DOUBLE_EQ(p[kOIDelta], c.oiDelta);
        EXPECT_DOUBLE_EQ(p[kBlendedDelta], c.blendedDelta);
        // No previous day: the open products stay 0.
        EXPECT_EQ(p[kOpenOIGamma], 0.0);
        EXPECT_FALSE(option.frozen);
    }
}

TEST(GammaSqzProducts, NothingWithoutGammaOrQuote)
{
    const QuoteFields fields{1000, 200, 2.5};
    GammaSqzOptionValues option;
    option.delta = 0.4;
    EXPECT_FALSE(option.ComputeFrom(&fields, nullptr, 1.0, 1.0, 0.95, 0.05));
    // With gamma now set, the second refusal can come only from the null quote.
    option.gamma = 0.05;
    EXPECT_FALSE(option.ComputeFrom(nullptr, nullptr, 1.0, 1.0, 0.95, 0.05));
    // A refused call leaves the current products at kNoValue, so they can't be mistaken for a
    // computed 0.
    EXPECT_EQ(option.products[kOIGamma], kNoValue);
}

TEST(GammaSqzProducts, OpenProductsWaitForLatePreviousGammaThenFreeze)
{
    const QuoteFields now{1000, 300, 2.0};
    // The previous day lacks open interest on purpose: the open products take it from today's 1000
    // and only volume and last from this record.
    const QuoteFields before{kNoValue, 400, 3.0};
    GammaSqzOptionValues option;
    option.gamma = 0.05;
    option.delta = 0.5;
    // The current products are computed although the previous gamma is missing. The open ones stay
    // 0 and unfrozen, so a later call can still fill them.
    ASSERT_TRUE(option.ComputeFrom(&now, &before, 1.0, 1.0, 0.95, 0.05));
    EXPECT_EQ(option.products[kOpenOIGamma], 0.0);
    EXPECT_FALSE(option.frozen);

    option.previousGamma = 2.0; // capped to 1.0 on every open product
    option.previousDelta = 0.25;
    ASSERT_TRUE(option.ComputeFrom(&now, &before, 1.0, 1.0, 0.95, 0.05));
    // Today's open interest of 1000 times the capped gamma of 1.0. The delta product is 1000 *
    // 0.25 = 250, and the price product uses the previous last: 1000 * 3.0.
    EXPECT_DOUBLE_EQ(option.products[kOpenOIGamma], 1000);
    EXPECT_DOUBLE_EQ(option.products[kOpenOIDelta], 250);
    EXPECT_DOUBLE_EQ(option.products[kOpenPriceOIGamma], 3000);
    // The previous volume of 400 times 1.0. Here the cap holds on the volume side too, unlike in
    // the current products, where an uncapped 2.0 would give 800.
    EXPECT_DOUBLE_EQ(option.products[kOpenVolumeGamma], 400);
    EXPECT_DOUBLE_EQ(option.openVolumeDelta, 100);
    EXPECT_DOUBLE_EQ(option.products[kOpenPriceVolumeGamma], 1200);
    EXPECT_TRUE(option.frozen);

    // Frozen: a later previous gamma no longer moves the open products.
    option.previousGamma = 0.5;
    // Computed anew, the open product would now be 0.5 * 1000 = 500, so a result of 1000 shows
    // that it was left alone.
    option.ComputeFrom(&now, &before, 1.0, 1.0, 0.95, 0.05);
    EXPECT_DOUBLE_EQ(option.products[kOpenOIGamma], 1000);
}

TEST(GammaSqzProducts, FieldsReadFromAQuoteRecord)
{
    QuoteRecord record(1000, kNoValue, 2.5);
    const QuoteFields fields = ReadQuoteFields(record.handle);
    EXPECT_EQ(fields.openInterest, 1000);
    EXPECT_EQ(fields.volume, kNoValue);
    EXPECT_EQ(fields.last, 2.5);
    // A null handle reads as a record without values, so callers need no check of their own.
    EXPECT_EQ(ReadQuoteFields(nullptr).openInterest, kNoValue);
}

TEST(GammaSqzAggregate, SumsPerStrikeOverExpirationsWithNets)
{
    // Both records are declared before the group, so they are destroyed after the strikes that
    // point to them.
    QuoteRecord callQuote(100, 10, 1.0);
    QuoteRecord putQuote(300, 20, 1.0);
    GammaSqzGroup group;
    for (int e = 0; e < 2; ++e)
    {
        auto expiration = std::make_unique<GammaSqzExpiration>();
        for (double s : {95.0, 100.0})
            expiration->strikes.push_back(MakeStrike(s, callQuote.handle, putQuote.handle, 0.1));
        // The second expiration also lists 105, which the first lacks.
        if (e == 1)
            expiration->strikes.push_back(MakeStrike(105.0, callQuote.handle, nullptr, 0.1));
        group.expirations.push_back(std::move(expiration));
    }
    // The rows must be there before the sums. They cover the strikes of both expirations together,
    // so 105 has a row although only one expiration lists it.
    for (double s : {95.0, 100.0, 105.0})
    {
        GammaSqzRow row;
        row.strike = s;
        group.rows.push_back(row);
    }
    // Quotes are read into the options first, because Aggregate computes from the fields that were
    // read.
    group.ReadQuotes();
    group.Aggregate(1.0, 1.0, 0.95, 0.05);

    const GammaSqzRow& atm = group.rows[1];
    // Two expirations at 0.1 * 100 give 20 for the calls, and 2 * 0.1 * 300 gives 60 for the puts,
    // so the net at 95 and at 100 is -40.
    EXPECT_DOUBLE_EQ(atm.r[kOIGamma], 2 * 0.1 * 100);
    EXPECT_DOUBLE_EQ(atm.r[kPutBase + kOIGamma], 2 * 0.1 * 300);
    for (int k = 0; k < kQuantityCount; ++k)
        EXPECT_DOUBLE_EQ(atm.r[kNetBase + k], atm.r[k] - atm.r[kPutBase + k]) << k;
    // A strike with only a call: its put side stays 0.
    EXPECT_DOUBLE_EQ(group.rows[2].r[kOIGamma], 10);
    EXPECT_DOUBLE_EQ(group.rows[2].r[kPutBase + kOIGamma], 0);
    // The raw maximum spans both sides: the puts' 60 beats the calls' 20. The net maximum is a
    // magnitude, so -40 counts as 40, while the net sum keeps the signs and comes to -70.
    EXPECT_DOUBLE_EQ(group.figures.rawMax[kOIGamma], 60);
    EXPECT_DOUBLE_EQ(group.figures.netMax[kOIGamma], 40);
    EXPECT_DOUBLE_EQ(group.figures.netSum[kOIGamma], -40 - 40 + 10);
    EXPECT_EQ(group.FindRow(100.0), 1);
    // The result is an index into the rows, and -1 means the strike isn't listed; there is no
    // search for the nearest one.
    EXPECT_EQ(group.FindRow(101.0), -1);
}

TEST(GammaSqzSelection, ThresholdAndLargestN)
{
    // The two fives count once, so the second largest is 4. A result of 0 is a cut that every
    // magnitude passes.
    EXPECT_EQ(NthLargestDistinct({5, 5, 4, 3}, 2), 4);
    EXPECT_EQ(NthLargestDistinct({5, 5, 4}, 2), 0); // two distinct values: all kept

    // Exactly at the ratio is kept.
    const StrikeSelector threshold = StrikeSelector::Threshold(100, 0.25);
    EXPECT_TRUE(threshold.Keeps(25));
    // The size is compared without its sign, so strong puts are kept as well as strong calls.
    EXPECT_TRUE(threshold.Keeps(-25));
    EXPECT_FALSE(threshold.Keeps(24.9));
    // A ratio of 0 gives a cut of 0, which a value of 0 would reach, yet empty strikes are still
    // left out.
    EXPECT_FALSE(StrikeSelector::Threshold(100, 0.0).Keeps(0.0));

    // Sides apart: the two largest positives and the largest negative.
    const StrikeSelector largest = StrikeSelector::LargestN({9, 9, 7, 3, -8, -2, 0}, 2, 1);
    // The repeated 9 uses up one place only, so the two positive places go to 9 and 7, and 3 falls
    // out.
    EXPECT_TRUE(largest.Keeps(9));
    EXPECT_TRUE(largest.Keeps(7));
    EXPECT_FALSE(largest.Keeps(3));
    EXPECT_TRUE(largest.Keeps(-8));
    // The negative side has its own count of one, taken by -8.
    EXPECT_FALSE(largest.Keeps(-2));
    EXPECT_FALSE(largest.Keeps(0));
    // N at least the distinct count keeps every non-zero value.
    EXPECT_TRUE(StrikeSelector::LargestN({9, 7, 3}, 3, 1).Keeps(3));

    // The width scales with the share of the maximum, then 0.25 is added and the fraction cut: 8 +
    // 0.25 gives 8. For 1 of 100 it is 0.08 + 0.25, which cuts to 0 and is raised.
    EXPECT_EQ(LineThickness(8, 100, 100), 8);
    EXPECT_EQ(LineThickness(8, 10, 100), 1); // int(0.8 + 0.25)
    EXPECT_EQ(LineThickness(8, 1, 100), 1);  // raised to 1
}

TEST(GammaSqzSelection, ZonesAbsorbWeakStrikesAndNeedTwoStrikes)
{
    struct Case
    {
        const char* name;
        std::vector<double> values; // net values at strikes 100, 105, 110, ...
        // How many weak strikes one zone may take in over its whole length, not in a row.
        int skip;
        bool calls;
        std::vector<std::pair<double, double>> zones;
    };
    // With 50, 1, 60, 1, 60 and a skip of 1, the first weak strike is absorbed and the second
    // closes the zone at 110, the last strong strike. The 60 at 120 is then alone and gives no
    // zone. A 0 or a value of the other sign isn't absorbed, whatever the skip. For puts the walk
    // begins at the highest strike, so start lies above end.
    const Case cases[] = {
        {"two strong strikes", {50, 60, 0}, 1, true, {{100, 105}}},
        {"a single strike is no zone", {50, 0, 60}, 1, true, {}},
        {"one weak strike absorbed", {50, 1, 60}, 1, true, {{100, 110}}},
        {"the weak count is not reset", {50, 1, 60, 1, 60}, 1, true, {{100, 110}}},
        {"no skip closes at a weak strike", {50, 1, 60}, 0, true, {}},
        {"a negative value closes", {50, -10, 60, 70}, 3, true, {{110, 115}}},
        {"puts walk downward", {-60, -50, 10}, 1, false, {{105, 100}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<GammaSqzRow> rows;
        double strike = 100;
        for (double v : c.values)
        {
            GammaSqzRow row;
            row.strike = strike;
            // Only the first net quantity is filled, the one FindZones is told to read below. The
            // rows are built in rising strike order.
            row.r[kNetBase] = v;
            rows.push_back(row);
            strike += 5;
        }
        std::vector<std::pair<double, double>> found;
        // A maximum of 100 and a ratio of 0.05 put the cut at 5, so 50 is strong and 1 is weak.
        // The maximum is passed in and not taken from the rows.
        for (const StrikeZone& zone : FindZones(rows, kNetBase, 100, 0.05, c.skip, c.calls))
            found.emplace_back(zone.start, zone.end);
        EXPECT_EQ(found, c.zones);
    }
}

TEST(GammaSqzClipboard, GoldenTexts)
{
    ChartLines lines;
    lines.symbol = "IBM";
    lines.source = "gammasqz";
    lines.removePrevious = true;
    // An empty list is written as null, not as an empty array. The keys are in alphabetical order
    // without spaces, and a newline ends the text.
    EXPECT_EQ(FormatChartLines(lines), "{\"lines\":null,\"removePrev\":true,\"source\":\"gammasqz\","
                                       "\"symbol\":\"IBM\",\"type\":\"chartLines\"}"
                                       "\n");
    // The sum 0.1 + 0.2 isn't exactly 0.3 in binary, so this price checks that the text is rounded
    // and doesn't show a long tail of digits.
    lines.lines = {{16750950, 8, 100.0}, {13408767, 3, 102.5}, {255, 1, 0.1 + 0.2}};
    lines.removePrevious = false;
    // A quote inside the symbol must be escaped, or it would end the string early.
    lines.symbol = "A\"B";
    EXPECT_EQ(
        FormatChartLines(lines),
        "{\"lines\":[{\"color\":16750950,\"price\":100,\"thickness\":8},"
        "{\"color\":13408767,\"price\":102.5,\"thickness\":3},"
        "{\"color\":255,\"price\":0.3,\"thickness\":1}],"
        "\"removePrev\":false,\"source\":\"gammasqz\",\"symbol\":\"A\\\"B\",\"type\":\"chartLines\"}\n");

    // The chart's reader takes the text back unchanged.
    ChartLines read;
    ASSERT_TRUE(ParseChartLines(FormatChartLines(lines), read));
    EXPECT_EQ(read.symbol, "A\"B");
    // Stops the test here if lines are missing, since the checks below index into the list.
    ASSERT_EQ(read.lines.size(), 3u);
    // 102.5 is exact in binary, so it can be compared for equality after the round trip.
    EXPECT_EQ(read.lines[1].price, 102.5);
    EXPECT_EQ(read.lines[0].color, 16750950u);
    EXPECT_EQ(read.lines[0].thickness, 8);
}
