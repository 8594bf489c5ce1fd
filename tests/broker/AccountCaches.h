#pragma once
// Account caches that record what the feed hands them, in order, as "<account>:<what>"
// lines in one shared log: "Tag" of stream messages, "+<id>" for added positions and orders,
// "leg <multi-leg id>/<order id>" and "multi <id>" for multi-leg records, "cleared".

#include "broker/TavroAccount.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AccountLog
{
public:
    void Add(std::string line)
    {
        std::lock_guard guard(m_lock);
        m_lines.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a caller can search or compare it while other threads
    // go on adding lines.
    std::vector<std::string> Lines()
    {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_lines.clear();
    }
    bool Has(const std::string& line)
    {
        std::lock_guard guard(m_lock);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

class RecordingPositions : public IPositionCache
{
public:
    RecordingPositions(std::string name, AccountLog& log) : m_name(std::move(name)), m_log(log) {}
    void Clear() override { m_log.Add(m_name + ":cleared"); }
    int Handle(const Json::Value& message, int referenceId) override
    {
        m_log.Add(m_name + ":" + message["Tag"].asString());
        return referenceId;
    }
    void AddPosition(const Json::Value& position) override
    {
        m_log.Add(m_name + ":+" + position["PositionId"].asString());
    }

private:
    std::string m_name;
    AccountLog& m_log;
};

class RecordingOrders : public IOrderCache
{
public:
    RecordingOrders(std::string name, AccountLog& log) : m_name(std::move(name)), m_log(log) {}
    void Clear() override
    {
        // The known multi-leg ids go with the records, so after a clear the next leg of the same
        // order counts as a first leg again.
        m_multiLegIds.clear();
        m_log.Add(m_name + ":cleared");
    }
    int Handle(const Json::Value& message, int referenceId) override
    {
        m_log.Add(m_name + ":" + message["Tag"].asString());
        return referenceId;
    }
    void AddOrder(std::int32_t orderId, const Json::Value&) override
    {
        m_log.Add(m_name + ":+" + std::to_string(orderId));
    }
    // False means the multi-leg order is not known yet and nothing was logged; the leg then
    // belongs in AddMultiLegOrder. For legs 31 and 32 of order 30, AddLeg returns false for 31,
    // AddMultiLegOrder logs "multi 30/31", and AddLeg then logs "leg 30/32".
    bool AddLeg(std::int32_t multiLegId, const Json::Value& leg) override
    {
        if (std::find(m_multiLegIds.begin(), m_multiLegIds.end(), multiLegId) == m_multiLegIds.end())
            return false;
        m_log.Add(m_name + ":leg " + std::to_string(multiLegId) + "/" + leg["OrderId"].asString());
        return true;
    }
    void AddMultiLegOrder(std::int32_t multiLegId, const Json::Value& firstLeg) override
    {
        m_multiLegIds.push_back(multiLegId);
        m_log.Add(m_name + ":multi " + std::to_string(multiLegId) + "/" + firstLeg["OrderId"].asString());
    }

private:
    std::string m_name;
    AccountLog& m_log;
    std::vector<std::int32_t> m_multiLegIds;
};

// Every account made while it lives gets recording caches.
class RecordingCacheFactory
{
public:
    explicit RecordingCacheFactory(AccountLog& log)
    {
        SetAccountCacheFactory(
            [&log](TavroAccount& account)
            {
                account.positionCache =
                    std::make_shared<RecordingPositions>(account.accountId + "/positions", log);
                account.orderCache = std::make_shared<RecordingOrders>(account.accountId + "/orders", log);
            });
    }
    // Takes the hook away again, because its lambda refers to a log that may end right after this
    // object.
    ~RecordingCacheFactory() { SetAccountCacheFactory(nullptr); }
    RecordingCacheFactory(const RecordingCacheFactory&) = delete;
    RecordingCacheFactory& operator=(const RecordingCacheFactory&) = delete;
};
