#include "tests/broker/BrokerFixture.h"

#include "broker/BrokerJson.h"

namespace accounts_test
{
// A cache that records which account's stream a message reached.
class RecordingCache : public IAccountCache
{
public:
    void Clear() override { m_log.push_back(m_name + ":cleared"); }
    RecordingCache(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    int Handle(const Json::Value& message, int referenceId) override
    {
        m_log.push_back(m_name + ":" + JsonGetTag(message));
        return referenceId;
    }

private:
    static std::string JsonGetTag(const Json::Value& message) { return message["Tag"].asString(); }
    std::string m_name;
    std::vector<std::string>& m_log;
};

class AccountsTest : public BrokerFixture
{
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        SetAccountCacheFactory(
            [this](TavroAccount& account)
            {
                account.positionCache =
                    std::make_shared<RecordingCache>(account.accountId + "/positions", log);
                account.orderCache = std::make_shared<RecordingCache>(account.accountId + "/orders", log);
            });
    }
    void TearDown() override
    {
        SetAccountCacheFactory(nullptr);
        BrokerFixture::TearDown();
    }

    static Json::Value Message(const char* json)
    {
        Json::Value value;
        EXPECT_TRUE(ParseBrokerJson(json, value));
        return value;
    }

    std::vector<std::string> log;
};
} // namespace accounts_test

using accounts_test::AccountsTest;

TEST_F(AccountsTest, SignInReadsPermissionsClientKeyAndAccounts)
{
    broker.user["LegalAssetTypes"] = Json::Value(Json::arrayValue);
    broker.user["LegalAssetTypes"].append("Stock");
    broker.user["MarketDataViaOpenApiTermsAccepted"] = false;
    broker.accounts["Data"].append(Json::Value()); // a null element makes no account
    MakeFeed();
    ASSERT_TRUE(feed->ReadUserInfo());
    EXPECT_TRUE(feed->AreStocksAllowed());
    EXPECT_FALSE(feed->AreStockOptionsAllowed());
    EXPECT_FALSE(feed->IsMarketDataAccepted());
    ASSERT_TRUE(feed->ReadClientKey());
    EXPECT_EQ(feed->GetClientKey(), "client-key-1");
    ASSERT_TRUE(feed->FetchAccounts());
    ASSERT_EQ(feed->GetAccounts().size(), 2u);
    EXPECT_EQ(feed->GetAccounts()[0].displayName, "Main");
    EXPECT_EQ(feed->GetAccounts()[1].displayName, "ACC-2"); // empty name: the id
    EXPECT_EQ(feed->GetAccounts()[1].accountKey, "key-ACC-2");
    EXPECT_EQ(feed->GetAccountIdByIndex(2), "ACC-2");
    EXPECT_TRUE(feed->RequestTradeLevel());
    const FakeBrokerCall last = broker.Calls().back();
    EXPECT_EQ(last.method, "PATCH");
    EXPECT_EQ(last.resource, "root/v1/sessions/capabilities");
    EXPECT_EQ(last.body, R"({"TradeLevel":"FullTradingAndChat"})");
}

TEST_F(AccountsTest, AccountRepliesWithoutDataFailAndEmptyListsSucceed)
{
    broker.accounts = Json::Value(Json::objectValue);
    MakeFeed();
    EXPECT_FALSE(feed->FetchAccounts());
    broker.accounts["Data"] = Json::Value(Json::arrayValue);
    EXPECT_TRUE(feed->FetchAccounts());
    EXPECT_TRUE(feed->GetAccounts().empty());
    EXPECT_EQ(feed->FindAccount("ACC-1"), nullptr);
}

TEST_F(AccountsTest, StreamMessagesReachTheirAccountsCache)
{
    MakeFeed();
    ASSERT_TRUE(feed->FetchAccounts());
    feed->SetAccountReferenceIds(5, 6);
    feed->MapPositionToAccount(77, "ACC-2");
    feed->MapOrderToAccount(88, "ACC-2");
    const struct
    {
        int referenceId;
        const char* message;
        const char* reached; // null: dropped
    } cases[] = {
        {5, R"({"Tag":"p1","PositionBase":{"AccountId":"ACC-2"}})", "ACC-2/positions:p1"},
        {5, R"({"Tag":"p2","PositionId":77})", "ACC-2/positions:p2"},
        {5, R"({"Tag":"p3","PositionBase":{"AccountId":"NOPE"}})", "ACC-1/positions:p3"},
        {5, R"({"Tag":"p4"})", nullptr},
        {6, R"({"Tag":"o1","AccountId":"ACC-2"})", "ACC-2/orders:o1"},
        {6, R"({"Tag":"o2","OrderId":88})", "ACC-2/orders:o2"},
        {6, R"({"Tag":"o3","OrderId":0})", nullptr},
        {7, R"({"Tag":"old","AccountId":"ACC-2"})", nullptr}, // an earlier subscription's id
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        log.clear();
        EXPECT_EQ(feed->Handle(Message(c.message), c.referenceId), c.referenceId);
        EXPECT_EQ(log, c.reached ? std::vector<std::string>{c.reached} : std::vector<std::string>{});
    }
    EXPECT_GT(feed->GetPositionsLastUpdate(), 0);
    EXPECT_GT(feed->GetOrdersLastUpdate(), 0);
}
