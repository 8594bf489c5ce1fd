/*
 * Pins the query text that BuildScanQuery makes from criteria, down to the order of its items, for
 * default, stock, fund and option scans. Fields that a kind of scan leaves out are set next to
 * fields it sends, so a snapshot shows both. The last tests cover the helpers that turn signal and
 * mood gauge settings into scan numbers, where settings without a code give 0 or an empty list.
 */
#include "views/tradeseeker/TradeSeekerScan.h"

#include "core/util/DateTime.h"
#include "core/util/QueryText.h"

#include <gtest/gtest.h>

TEST(TradeSeekerQueryTest, DefaultCriteriaSendFiveItems)
{
    // No scan number is set, yet one scannum item with 0 is still sent.
    EXPECT_EQ(BuildScanQuery(TradeSeekerCriteria()),
              "&scannum=0&minprice=5.00&etfsel=0&minavgvolume=300000.00&exchange=AllUS");
}

TEST(TradeSeekerQueryTest, StockScanSnapshot)
{
    TradeSeekerCriteria c;
    c.scanNumbers[0] = 660;
    c.scanNumbers[1] = 10;
    c.scanNumbers[3] = -3; // left out like 0
    c.price.maxPrice = 100;
    c.price.minAtr = 0.5;
    c.price.etfSelection = 1; // the default choice of the server: not sent
    // Spaces in the exchange are removed, not encoded: "NY SE" goes out as NYSE, just as the
    // default "All US" becomes AllUS.
    c.exchange = "NY SE";
    c.groupSectorId = 1234;
    c.stock.stockRotationStrengthOn = true;
    c.stock.stockRotationOn = true;
    c.stock.stockRotationDirection = -1;
    c.stock.stockRotationDays = 5;
    c.stock.stockLongStrengthOn = true;
    c.stock.stockLongStrength = -3;
    // Only the switch is set, so the four svrng items carry the default values of the filter.
    c.stock.volatilityRangeOn = true;
    c.stock.minTotalCallPriceVolume = 7; // not a price-volume scan: not sent
    // Term 3, window 1 and interval 2 add up to 5090 + 10 + 100000 = 105100, sent as ewtpscannum.
    c.signals.ewtpOn = true;
    c.signals.ewtpTerm = 3;
    c.signals.ewtpSignalWindow = 1;
    c.signals.ewtpInterval = 2;
    c.signals.qslOn = true;
    // Level -2 has the base 3490, and interval 2 adds 100000, which gives the 103490 in
    // qslscannum.
    c.signals.qslLevel = -2;
    c.signals.qslInterval = 2;
    c.earnings.earningsOn = true;
    c.earnings.include = false;
    c.earnings.dateRange = 8;
    // Dates go out as month, day and two-digit year with encoded slashes, so this one becomes
    // 03%2F05%2F24.
    c.earnings.startDate = MakeLocalTime(2024, 3, 5, 0, 0, 0);
    c.earnings.endDate = MakeLocalTime(2024, 3, 15, 0, 0, 0);
    // A key flagged true is sent as it stands; false puts a minus before it, as in -name.
    c.sortKeys = {{"sym", true}, {"name", false}};
    c.useScanList = true;
    // The symbols leave in sorted order, not in the order given here, which keeps the query text
    // stable.
    c.scanList = {"MSFT", "BRK.B", "IBM"};
    c.price.numberOfRows = 100;
    c.price.minValue = 3;
    c.price.callPutAverage = 2;
    c.option.callsPuts = 1; // not an option scan: no option keys
    EXPECT_EQ(BuildScanQuery(c),
              "&scannum=660&scannum=10&maxprice=100.00&minprice=5.00&minatr=0.50&minavgvolume=300000.00"
              "&exchange=NYSE&groupsector=1234&stockrotationfilter=true&stockrotationdirection=-1"
              "&stockrotationdays=5&stocklongstrength=-3&svrngtype=3&svrngcmp=1&svrngval=80&svrnglookback=60"
              "&ewtpscannum=105100&qslscannum=103490&earningsfilter=true&earningsinclude=false"
              "&earningsdaterange=8&earningsstartdate=03%2F05%2F24&earningsenddate=03%2F15%2F24"
              "&sortby=sym&sortby=-name&symbols=BRK.B&symbols=IBM&symbols=MSFT&numrows=100&cpexp=2&minval=3");
}

TEST(TradeSeekerQueryTest, EtfScanSnapshot)
{
    TradeSeekerCriteria c;
    c.scanNumbers[0] = 650;
    c.etfScan = true;
    // A fund scan sends 1234 as 1200, while the stock scan above sends the same id unchanged.
    c.groupSectorId = 1234;
    c.fundDirection = 1;
    c.fundFamily = "Smith & Co";
    // The category "All" adds no item, while the family is sent with its spaces and ampersand
    // encoded.
    c.fundCategory = "All";
    c.stock.stockRotationStrengthOn = true; // stock and signal filters are not for funds
    c.earnings.earningsOn = true;
    // These two filters do apply to funds. With just the switches on, the defaults are sent: 30
    // days, 20 to 30, and the gauge codes 9010 and 9040.
    c.stock.priceRangeOn = true;
    c.stock.moodGaugeOn = true;
    EXPECT_EQ(BuildScanQuery(c),
              "&scannum=650&minprice=5.00&etfsel=0&minavgvolume=300000.00&groupsector=1200"
              "&isetfscan=true&funddir=1&fundfam=Smith%20%26%20Co&sprfilter=true&sprdays=30"
              "&sprmax=30&sprmin=20&mmfilter=true&mmscans=9010&mmscans=9040");
}

TEST(TradeSeekerQueryTest, OptionScanSnapshot)
{
    TradeSeekerCriteria c;
    c.scanNumbers[0] = 2003820;
    c.option.callsPuts = 1;
    c.option.ignoreWeeklyOptions = true;
    c.option.optionFilterOn = true;
    // The added bit makes both delta limits go out. A minimum of 0.0 is a real limit and is sent,
    // unlike a price-volume minimum of zero.
    c.option.subFilterMask |= OPTION_SUBFILTER_DELTA;
    c.option.minDelta = 0.0;
    EXPECT_EQ(BuildScanQuery(c),
              "&scannum=2003820&minprice=5.00&etfsel=0&minavgvolume=300000.00&exchange=AllUS&optcallput=1"
              "&optminmoneypercent=1.04&optmaxmoneypercent=1.06&optignoreweekly=1&optfilter=true"
              "&optmaxprice=5.00&optminprice=1.25&optminavgvol=250.00&optminoi=100.00&optmindelta=0.0"
              "&optmaxdelta=0.85");

    // Money-percent scans take the ratios without the moneyness code or the weekly switch.
    c.scanNumbers[0] = 10092;
    // 2003830 in slot two would make this an option scan, but 10092 in slot one decides how the
    // moneyness is sent.
    c.scanNumbers[1] = 2003830;
    c.option.moneyness = 2;
    // A value without limit drops its item, so only the lower ratio, 1.04, remains.
    c.option.maxMoneynessRatio = TRADESEEKER_NO_LIMIT;
    c.option.optionFilterOn = false;
    EXPECT_EQ(BuildScanQuery(c),
              "&scannum=10092&scannum=2003830&minprice=5.00&etfsel=0&minavgvolume=300000.00"
              "&exchange=AllUS&optcallput=1&optminmoneypercent=1.04");

    // Other option scans send the moneyness code instead of the ratios.
    c.scanNumbers[0] = 2003820;
    c.scanNumbers[1] = 0;
    // Searching for both items as one string also shows that no ratio item stands between them.
    EXPECT_NE(BuildScanQuery(c).find("&optmoney=2&optignoreweekly=1"), std::string::npos);
}

TEST(TradeSeekerQueryTest, PriceVolumeMinimumsOnlyForPriceVolumeScans)
{
    // The two middle numbers are the ends of the price-volume range; the outer two lie one step
    // outside it.
    for (int scan : {1002849, 1002850, 1003650, 1003651})
    {
        TradeSeekerCriteria c;
        c.scanNumbers[0] = scan;
        c.stock.minTotalPutPriceVolume = 0; // zero: never sent
        const std::string query = BuildScanQuery(c);
        const bool priceVolume = scan == 1002850 || scan == 1003650;
        EXPECT_EQ(query.find("&mintotalcallpv=5000") != std::string::npos, priceVolume) << scan;
        EXPECT_EQ(query.find("&mintotalputpv="), std::string::npos) << scan;
    }
}

TEST(TradeSeekerQueryTest, EveryValueStaysOneValue)
{
    TradeSeekerCriteria c;
    c.exchange = "A&B=C#D";
    c.groupSectorId = 0;
    c.useScanList = true;
    c.scanList = {"X&scannum=9", "Y#Z", "BRK B", "50%"};
    c.sortKeys = {{"sym&x=1", false}};
    c.etfScan = false;
    // Decoding the query again shows whether a character such as & or # has split a value.
    // "X&scannum=9" must come back as one symbol, which leaves the scannum count at 1.
    const auto items = DecodeQuery(BuildScanQuery(c));
    std::vector<std::string> symbols;
    int scannums = 0;
    std::string exchange, sort;
    for (const auto& [key, value] : items)
    {
        if (key == "symbols")
            symbols.push_back(value);
        scannums += key == "scannum";
        if (key == "exchange")
            exchange = value;
        if (key == "sortby")
            sort = value;
    }
    EXPECT_EQ(symbols, (std::vector<std::string>{"50%", "BRK B", "X&scannum=9", "Y#Z"}));
    EXPECT_EQ(scannums, 1);
    EXPECT_EQ(exchange, "A&B=C#D");
    EXPECT_EQ(sort, "-sym&x=1");
}

TEST(TradeSeekerQueryTest, SignalScanCodes)
{
    // The expected codes are written as sums: a base for direction and term, then a part for the
    // window and one for the interval. For 1, 5, 3, 5 that is 5330 + 20 + 50 = 5400. Window 0 and
    // interval 1 add nothing.
    const struct
    {
        int direction, term, window, interval, code;
    } ewtp[] = {
        {1, 3, 1, 2, 5090 + 10 + 100000},
        {1, 1, 0, 1, 5010},
        {1, 5, 3, 5, 5330 + 20 + 50},
        {-1, 4, 5, 16, 5290 + 30 + 4450},
        {0, 1, 0, 13, 5170 + 4150},
        {1, 2, 0, 99, 5050}, // an unknown interval adds nothing
        {1, 0, 0, 1, 0},     // no such term
        {1, 6, 0, 1, 0},
        {1, 1, 2, 1, 0}, // no such window
    };
    for (const auto& c : ewtp)
        EXPECT_EQ(EwtpScanCode(c.direction, c.term, c.window, c.interval), c.code)
            << c.direction << " " << c.term << " " << c.window << " " << c.interval;

    // Levels 1 to 4 climb from 3440 to 3470, levels -1 to -4 from 3480 to 3510, and level 0 has
    // 3520. The interval part comes on top: level -4 with interval 13 gives 3510 + 5321 = 8831. A
    // level beyond 4 on either side gives 0.
    const struct
    {
        int level, interval, code;
    } qsl[] = {
        {1, 1, 3440},
        {4, 2, 3470 + 100000},
        {-1, 3, 3480 + 200000},
        {-4, 13, 3510 + 5321},
        {0, 14, 3520 + 5321},
        {0, 16, 3520 + 5621},
        {5, 1, 0},
        {-5, 1, 0},
    };
    for (const auto& c : qsl)
        EXPECT_EQ(QslScanCode(c.level, c.interval), c.code) << c.level << " " << c.interval;
}

TEST(TradeSeekerQueryTest, MoodGaugeCodesPerSide)
{
    TradeSeekerStockFilter s;
    // By default side 0 has two codes and side 1 has none, which is why the fund snapshot holds
    // two mmscans items.
    EXPECT_EQ(MoodGaugeScanCodes(s, 0), (std::vector<int>{9010, 9040}));
    EXPECT_TRUE(MoodGaugeScanCodes(s, 1).empty());
    s.moodGaugeInterval[1] = 3;
    s.moodGaugeConfirmationOn[1] = true;
    s.moodGaugeConfirmation[1] = 2;
    s.moodGaugeStageOn[1] = true;
    s.moodGaugeStage[1] = 4;
    s.moodGaugeNearEma[1] = true;
    EXPECT_EQ(MoodGaugeScanCodes(s, 1), (std::vector<int>{309020, 309070, 309060}));
    // A confirmation or stage without a code drops out alone. What stays is 309060, so that code
    // belongs to moodGaugeNearEma.
    s.moodGaugeConfirmation[1] = 3; // no such confirmation
    s.moodGaugeStage[1] = 0;
    EXPECT_EQ(MoodGaugeScanCodes(s, 1), (std::vector<int>{309060}));
    s.moodGaugeInterval[1] = 4; // no codes for the side at all
    EXPECT_TRUE(MoodGaugeScanCodes(s, 1).empty());
}
