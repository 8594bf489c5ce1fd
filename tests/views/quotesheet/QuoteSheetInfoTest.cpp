/*
 * Follows the extra info of a sheet's symbols from request to row: the query is built from the
 * symbol set, the JSON reply is parsed into rows, a row is merged into a symbol's record, and a
 * context hands the outcome to its callbacks. No network is involved, since the test plays the
 * sender itself through the function given to Send.
 */
#include "views/quotesheet/QuoteSheetInfo.h"

#include <gtest/gtest.h>

#include <json/json.h>

namespace quotesheetinfo_test
{
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}
} // namespace quotesheetinfo_test

TEST(QuoteSheetInfo, QueryHasOneKeyPerValidSymbolInByteOrderWithEveryReservedByteEncoded)
{
    // The order is by byte value, so "=" (0x3D) comes before the letters.
    EXPECT_EQ(BuildQuoteSheetQuery({"IBM", "BRK B", "=AAPL"}), "&symbols=%3DAAPL&symbols=BRK%20B&symbols=IBM");
    // Refused symbols are left out; a colon is sent, encoded.
    EXPECT_EQ(BuildQuoteSheetQuery({"BRK.B", "A/B", "", "X&Y", "CL:F"}), "&symbols=CL%3AF");
    EXPECT_EQ(BuildQuoteSheetQuery({"$SPX"}), "&symbols=%24SPX");
    EXPECT_EQ(BuildQuoteSheetQuery({}), "");
}

TEST(QuoteSheetInfo, ReplyRowsTakeNumbersOrNumericTextsAndDefaultTheRest)
{
    // The average volume comes as text and the sector as a number, and both must be read. The
    // second entry has no symbol but is kept, so the response has as many rows as the data.
    QuoteSheetResponse response;
    ParseQuoteSheetInfo(quotesheetinfo_test::Parse(R"({"Data":[{"Symbol":"IBM","AvgVol20":"12.5","Sector":12},
                                                        {"PayDay":3}]})"),
                        response);
    ASSERT_EQ(response.rows.size(), 2u);
    const QuoteSheetInfoRow& ibm = response.rows[0];
    EXPECT_EQ(ibm.symbol, "IBM");
    EXPECT_EQ(ibm.averageVolume, 12.5);
    EXPECT_EQ(ibm.sector, 12);
    EXPECT_EQ(ibm.group, 0);
    for (double value : {ibm.payDay, ibm.payRange, ibm.payRatio, ibm.atr14, ibm.atr5})
        EXPECT_EQ(value, DBL_MIN);
    EXPECT_EQ(response.rows[1].symbol, "");

    // An object in place of the list, a missing key, a list as the root and a null root. The list
    // root needs a check before the lookup, since jsoncpp raises an error when a text key is
    // looked up in an array.
    for (const char* text : {R"({"Data":{}})", R"({"Other":[]})", "[1,2]", "null"})
    {
        QuoteSheetResponse none;
        ParseQuoteSheetInfo(quotesheetinfo_test::Parse(text), none);
        EXPECT_TRUE(none.rows.empty()) << text;
    }
}

TEST(QuoteSheetInfo, MergeSetsPresenceOnlyForCarriedValues)
{
    QuoteSheetResult record;
    // Set beforehand to show that merging overwrites: the row carries no such value, so the 4 must
    // not survive.
    record.atr5 = 4;
    QuoteSheetInfoRow row;
    row.averageVolume = 7;
    row.group = 3;
    MergeInfoRow(row, record);
    // A presence bit is the field id less 100: averageVolume is bit 5 here and is read as id 105
    // below.
    EXPECT_TRUE(record.presence.TestBit(5));
    EXPECT_TRUE(record.presence.TestBit(7));
    EXPECT_FALSE(record.presence.TestBit(9));
    EXPECT_EQ(record.atr5, DBL_MIN) << "a reply without a value clears it";
    double value = 0;
    EXPECT_TRUE(record.GetValue(105, value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(record.GetValue(103, value));
}

TEST(QuoteSheetInfo, OnlyAGoodReplyReachesTheViewAndADetachedContextReachesNobody)
{
    int responses = 0;
    int failures = 0;
    std::vector<QuoteSheetInfoRow> rows;
    auto context = std::make_shared<QuoteSheetContext>(
        std::set<std::string>{"IBM"},
        [&](const QuoteSheetResponse& response)
        {
            ++responses;
            rows = response.rows;
        },
        [&] { ++failures; });
    const Json::Value reply = quotesheetinfo_test::Parse(R"({"Data":[{"Symbol":"IBM","ATR5":2}]})");
    // The body is a good one, so the status alone must send this to the failure callback.
    context->OnResult(500, reply);
    EXPECT_EQ(responses, 0);
    EXPECT_EQ(failures, 1);
    context->OnResult(200, reply);
    EXPECT_EQ(responses, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].atr5, 2);

    std::string path;
    // Send passes its request to this function, which notes the address and then completes the
    // request within the call. The status of -4 counts as a failure just like the 500 above, which
    // takes the count from 1 to 2.
    context->Send(
        [&path](CDataServiceRequest& request)
        {
            request.BuildUrl(path, "user", "tok", "KV");
            request.GetReplyValue() = Json::Value();
            request.OnStatus(-4);
        });
    EXPECT_EQ(path, "/data/quotesheetinfo?username=user&token=tok&productcode=KV&symbols=IBM");
    EXPECT_EQ(failures, 2);

    // The holder ties the context to the rows that wait for it. Dropping its last pointer detaches
    // the callbacks, while the context itself lives on in this test and can still receive a reply.
    auto token = std::make_shared<QuoteSheetRequestHolder>(context);
    token.reset();
    context->OnResult(200, reply);
    EXPECT_EQ(responses, 1) << "a reply after the last row let go calls nobody";
}
