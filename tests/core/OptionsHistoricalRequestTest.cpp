#include "core/data/OptionsHistoricalRequest.h"
#include "core/data/OVMStudyRequest.h"
#include "core/util/DateTime.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace optionshistoricaltest
{
// Text that does not parse fails the test but does not stop it, so the caller still gets whatever
// the reader left in the value.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

// The client's part: build the URL, store the reply, hand the outcome back.
struct FakeRun
{
    std::string path;
    int completions = 0;

    void Run(CDataServiceRequest& request, int status, const std::string& reply, bool asTask)
    {
        // The name holds a space and the token an ampersand so that encoding shows in the URL:
        // they become user%20name and t%26k.
        request.BuildUrl(path, "user name", "t&k", "P1");
        // An empty reply becomes a null value without going through the parser, whose check would
        // otherwise fail the test.
        request.GetReplyValue() = reply.empty() ? Json::Value() : Parse(reply);
        if (asTask)
            request.OnReply(status);
        else
            request.OnStatus(status);
    }
};

class OptionsHistoricalTest : public ::testing::Test
{
protected:
    std::shared_ptr<COptionsHistoricalResponse> response = std::make_shared<COptionsHistoricalResponse>();
    FakeRun run;
    COptionsHistoricalRequest::Completion count = [this](std::shared_ptr<COptionsHistoricalResponse> r)
    {
        EXPECT_EQ(r, response);
        ++run.completions;
    };
};

TEST_F(OptionsHistoricalTest, BuildsItsQueryWithEveryValueEncoded)
{
    response->asOfDate = MakeLocalTime(2024, 3, 8, 0, 0, 0);
    response->symbols = {"IBM 240315C100", "A&B=1"};
    COptionsHistoricalRequest request(response, count, nullptr);
    run.Run(request, 200, R"({"Data":[]})", true);
    EXPECT_EQ(run.path,
              "/data/optionshistorical?username=user%20name&token=t%26k&productcode=P1"
              "&asofdate=03%2F08%2F24&symbols=IBM%20240315C100&symbols=A%26B%3D1&includebidasklast=true");

    // The request was built before this change, yet the new URL shows it: the response is read
    // when the URL is built. A date of -1 keeps the parameter with an empty value.
    response->asOfDate = -1;
    response->symbols = {"X"};
    run.Run(request, 200, "{}", true);
    EXPECT_NE(run.path.find("&asofdate=&symbols=X&"), std::string::npos);

    // A tail given to the constructor takes the place of the parameters made from the response,
    // which still holds the date -1 here.
    COptionsHistoricalRequest tailed(response, count, "&asofdate=03%2F08%2F24&symbols=X", nullptr);
    run.Run(tailed, 200, "{}", false);
    EXPECT_EQ(run.path, "/data/optionshistorical?username=user%20name&token=t%26k&productcode=P1"
                        "&asofdate=03%2F08%2F24&symbols=X");
}

TEST_F(OptionsHistoricalTest, CarriesTheLastPriceAndFallsBackToTheMidpoint)
{
    COptionsHistoricalRequest request(response, count, nullptr);
    run.Run(request, 200, R"({"Data":[
        {"Symbol":"C100","OptionsHistoricalInfo":[
            {"BarDate":20240304,"Last":2.5,"IV":"0.31","Delta":0.5},
            {"BarDate":20240305,"Last":0},
            {"BarDate":20240306,"Last":0,"Bid":2.0,"Ask":3.0}]},
        {"Symbol":"P100","OptionsHistoricalInfo":[
            {"Last":0,"Bid":2.0,"Ask":3.0},
            {"BarDate":0,"Last":0,"Bid":0,"Ask":3.0},
            {"BarDate":20240306,"Last":0,"Ask":3.0}]},
        {"Symbol":"NOROWS"}]})",
            true);
    ASSERT_TRUE(response->ok);
    ASSERT_EQ(response->data.size(), 3u);
    const OptionsHistoricalBars& call = response->data[0].bars;
    ASSERT_EQ(call.size(), 3u);
    EXPECT_EQ(call[0].value, 2.5);
    // A Last of 0 repeats the price of the row before, here 2.5.
    EXPECT_EQ(call[1].value, 2.5);
    EXPECT_EQ(call[2].value, 2.5);
    // IV arrives as a string and is still read as a number; the Delta missing from the second row
    // becomes DBL_MIN, the mark for no value.
    EXPECT_DOUBLE_EQ(call[0].impliedVolatility, 0.31);
    EXPECT_EQ(call[1].delta, DBL_MIN);
    EXPECT_EQ(call[0].barDate, MakeLocalTime(2024, 3, 4, 0, 0, 0));

    const OptionsHistoricalBars& put = response->data[1].bars;
    EXPECT_EQ(put[0].value, 2.5); // midpoint when nothing was traded yet
    // The 2.5 of the row before was a midpoint, (2.0 + 3.0) / 2, not a trade, so it is not carried
    // on.
    EXPECT_EQ(put[1].value, 0.0); // a bid of 0 gives no midpoint
    EXPECT_EQ(put[2].value, 0.0); // nor does a missing bid
    // A row without a BarDate is found under the key -1.
    EXPECT_EQ(put.FindByKey(-1), &put[0]);
    EXPECT_EQ(put.FindByKey(MakeLocalTime(2024, 3, 6, 0, 0, 0)), &put[2]);
    EXPECT_EQ(put.FindByKey(12345), nullptr);

    EXPECT_EQ(response->data[2].symbol, "NOROWS");
    EXPECT_TRUE(response->data[2].bars.empty());
    EXPECT_EQ(run.completions, 1);
}

TEST_F(OptionsHistoricalTest, OnlyAReadableReplyWithStatus200Succeeds)
{
    struct Case
    {
        int status;
        std::string reply;
        bool asTask;
        bool ok;
    };
    const std::vector<Case> cases = {
        {200, R"({"Data":[{"Symbol":"A"}]})", true, true},
        {200, R"({"Other":1})", true, true},
        {500, R"({"Data":[{"Symbol":"A"}]})", true, false},
        {-4, "", true, false},
        {200, "[1,2]", true, false},
        {200, "{}", false, true},
        {404, "{}", false, false},
    };
    for (const Case& c : cases)
    {
        // The cases share one response, so rows left by an earlier success could upset the check
        // for empty data.
        response->data.clear();
        COptionsHistoricalRequest request(response, count, "", nullptr);
        run.Run(request, c.status, c.reply, c.asTask);
        EXPECT_EQ(response->ok, c.ok) << c.status << " " << c.reply;
        if (!c.ok)
        {
            EXPECT_TRUE(response->data.empty());
        }
    }
    // Failed runs complete too, once per case.
    EXPECT_EQ(run.completions, static_cast<int>(cases.size()));
}

TEST(OVMStudyRequest, CompletesWithTheStatusAlsoWhenCancelled)
{
    auto response = std::make_shared<COVMStudyResponse>();
    std::vector<bool> heard;
    COVMStudyRequest request(
        response, [&](std::shared_ptr<COVMStudyResponse> r) { heard.push_back(r->ok); },
        "&numbars=20&symbol=IBM");
    FakeRun run;
    run.Run(request, 200, R"({"x":1})", false);
    EXPECT_EQ(run.path,
              "/data/ovmstudy?username=user%20name&token=t%26k&productcode=P1&numbars=20&symbol=IBM");
    EXPECT_EQ(response->reply["x"].asInt(), 1);
    // The same request can run again, and its completion is called a second time, now with ok
    // false.
    run.Run(request, -8, "", false);
    EXPECT_EQ(heard, std::vector<bool>({true, false}));
}
} // namespace optionshistoricaltest
