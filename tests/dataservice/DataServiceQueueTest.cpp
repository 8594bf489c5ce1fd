// A queued call that throws ends as a failure for its own owner only; the
// calls queued behind it still run and their owners hear back.

#include "tests/dataservice/DataServiceFixture.h"

#include "dataservice/DataServiceRequest.h"
#include "dataservice/QueryText.h"
#include "platform/system/Event.h"
#include "platform/system/TaskGroup.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace queue_test
{
// Counts what queued chores report; puts the default back afterwards.
class Reports
{
public:
    Reports()
    {
        SetQueuedChoreReporter(
            [this](const std::string& what)
            {
                std::lock_guard<std::mutex> guard(lock_);
                texts_.push_back(what);
            });
    }
    ~Reports() { SetQueuedChoreReporter(nullptr); }

    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return texts_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
};

// A request that records every status it is given; a thrower fails on its first.
class RecordingRequest : public CDataServiceRequest
{
public:
    RecordingRequest(std::string path, std::string tail, bool throws)
        : path_(std::move(path)), tail_(std::move(tail)), throws_(throws)
    {
    }

    void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                  const std::string& productCode) const override
    {
        path = BuildCommonQuery(path_, userName, token, productCode) + tail_;
    }
    Json::Value& GetReplyValue() override { return reply; }
    std::shared_ptr<CEvent> GetCancelEvent() const override { return cancel; }
    void OnStatus(int status) override
    {
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            statuses_.push_back(status);
            first = statuses_.size() == 1;
        }
        if (throws_ && first)
            throw std::runtime_error("completion failed");
    }

    std::vector<int> Statuses() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return statuses_;
    }

    Json::Value reply;
    std::shared_ptr<CEvent> cancel;

private:
    mutable std::mutex lock_;
    std::vector<int> statuses_;
    std::string path_;
    std::string tail_;
    bool throws_;
};

// A table whose reply step can throw on the first reply.
class RecordingTable : public IDataServiceTable
{
public:
    explicit RecordingTable(bool throws) : throws_(throws) {}

    void BuildQuery(std::string& path, const std::string& userName, const std::string& token,
                    const std::string& productCode) override
    {
        path = BuildCommonQuery("/data/symbollist", userName, token, productCode) + "&version=12";
    }
    void OnReply(int status, const Json::Value&) override
    {
        statuses.push_back(status);
        if (throws_ && statuses.size() == 1)
            throw std::runtime_error("table failed");
    }

    std::vector<int> statuses;

private:
    bool throws_;
};
} // namespace queue_test

using DataServiceQueueTest = DataServiceFixture;

TEST_F(DataServiceQueueTest, OneThrowingCompletionAmongTwoThousandFailsOnlyItsOwnRequest)
{
    constexpr int kRequests = 2000;
    constexpr int kThrower = 7;
    queue_test::Reports reports;
    DataServiceClient& client = MakeClient();
    StartSession(client);
    std::vector<std::shared_ptr<queue_test::RecordingRequest>> requests;
    for (int i = 0; i < kRequests; ++i)
    {
        auto request = std::make_shared<queue_test::RecordingRequest>(
            "/data/earnings", "&symbol=S" + std::to_string(i), i == kThrower);
        requests.push_back(request);
        client.RequestEarnings(request);
    }
    client.WaitForQueuedRequests();

    int answered = 0;
    for (int i = 0; i < kRequests; ++i)
    {
        if (i != kThrower && requests[static_cast<std::size_t>(i)]->Statuses() == std::vector<int>{200})
            ++answered;
    }
    EXPECT_EQ(answered, kRequests - 1);
    EXPECT_EQ(requests[kThrower]->Statuses(), (std::vector<int>{200, DATASERVICE_CALL_FAILED}));
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"completion failed"});
    EXPECT_EQ(service.CountCalls("/data/earnings"), kRequests);

    // The queue serves on.
    auto later = std::make_shared<queue_test::RecordingRequest>("/data/earnings", "&symbol=LATE", false);
    client.RequestEarnings(later);
    client.WaitForQueuedRequests();
    EXPECT_EQ(later->Statuses(), std::vector<int>{200});
}

TEST_F(DataServiceQueueTest, EveryQueuedKindEndsAsAFailureForItsOwnerWhenItThrows)
{
    queue_test::Reports reports;
    DataServiceClient& client = MakeClient();
    StartSession(client);

    // A table whose reply step throws is told of the failure, then the completion runs once.
    queue_test::RecordingTable failingTable(true);
    client.SetSymbolListTable(&failingTable);
    std::atomic<int> tableCompletions{0};
    ASSERT_TRUE(client.RequestSymbolList([&] { ++tableCompletions; }));
    client.WaitForQueuedRequests();
    EXPECT_EQ(failingTable.statuses, (std::vector<int>{200, DATASERVICE_CALL_FAILED}));
    EXPECT_EQ(tableCompletions.load(), 1);

    // A throwing completion has been heard: the table keeps its reply, nothing runs twice.
    queue_test::RecordingTable goodTable(false);
    client.SetSymbolListTable(&goodTable);
    std::atomic<int> throwingCompletions{0};
    ASSERT_TRUE(client.RequestSymbolList(
        [&]
        {
            ++throwingCompletions;
            throw std::runtime_error("completion failed");
        }));
    client.WaitForQueuedRequests();
    EXPECT_EQ(goodTable.statuses, std::vector<int>{200});
    EXPECT_EQ(throwingCompletions.load(), 1);

    // A queued historical request whose reply step throws gets the failure at its reply step;
    // a cancelled one still reports nothing.
    auto historical =
        std::make_shared<queue_test::RecordingRequest>("/data/optionshistorical", "&symbols=AAA", true);
    historical->cancel = std::make_shared<CEvent>(false, true);
    client.RequestOptionsHistorical(historical, true);
    client.WaitForQueuedRequests();
    EXPECT_EQ(historical->Statuses(), (std::vector<int>{200, DATASERVICE_CALL_FAILED}));

    // A login whose reply cannot be taken in ends with an error response and its completion.
    client.SetEarliestDateSink([](std::int32_t) { throw std::runtime_error("sink failed"); });
    auto login = std::make_shared<CLoginRequest>();
    login->response = std::make_shared<CLoginResponse>();
    login->cancel = std::make_shared<CEvent>(false, false);
    login->userName = service.userName;
    login->password = service.password;
    std::atomic<int> loginCompletions{0};
    login->completion = [&] { ++loginCompletions; };
    client.RequestLogin(login);
    client.WaitForQueuedRequests();
    EXPECT_EQ(loginCompletions.load(), 1);
    EXPECT_EQ(login->response->replied, 0);
    EXPECT_EQ(login->response->errorCode, DATASERVICE_CALL_FAILED);
    EXPECT_EQ(login->response->errorMessage, "Server Error -9");

    EXPECT_EQ(reports.Texts(), (std::vector<std::string>{"table failed", "completion failed",
                                                         "completion failed", "sink failed"}));
}
