/*
 * Gives the cache tests a fake instrument lookup and a signal recorder. Context hands both to a
 * cache as callbacks that capture the fixture, so the fixture's members must outlive the cache. A
 * test feeds parsed JSON to the cache and then reads the signals with TakeSignals, which also
 * empties the list.
 */
#pragma once
// Account caches over a small table of instruments, recording the account-data signals they
// raise as "<account>/<code>".

#include "broker/BrokerJson.h"
#include "trading/TavroOrders.h"
#include "trading/TavroPositions.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

class CacheFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        AddInstrument(101, ASSET_STOCK, 0);
        AddInstrument(9001, ASSET_STOCK_OPTION, 101);
        AddInstrument(9002, ASSET_STOCK_OPTION, 101);
        AddInstrument(9003, ASSET_STOCK_OPTION, 0); // an option whose underlying is not known
    }

    // Pointers between records stay good as more are added, because std::map does not move its
    // elements. An underlying not added yet is created empty here and filled by its own call.
    void AddInstrument(std::int32_t id, int assetType, std::int32_t underlyingId)
    {
        InstrumentRecord& record = instruments[id];
        record.instrumentId = id;
        record.assetTypeCode = assetType;
        record.underlyingId = underlyingId;
        if (underlyingId > 0)
            record.underlying = &instruments[underlyingId];
    }

    AccountCacheContext Context()
    {
        AccountCacheContext context;
        context.accountId = "ACC-1";
        context.findInstrument = [this](std::int32_t id, const std::string&) -> const InstrumentRecord*
        {
            ++lookups;
            const auto it = instruments.find(id);
            return it == instruments.end() ? nullptr : &it->second;
        };
        context.signal = [this](const std::string& accountId, int code)
        {
            // The lock guards the signals only; the lookup counter is changed without it.
            std::lock_guard guard(lock);
            signals.push_back(accountId + "/" + std::to_string(code));
        };
        return context;
    }

    std::vector<std::string> TakeSignals()
    {
        std::lock_guard guard(lock);
        return std::exchange(signals, {});
    }

    static Json::Value Parse(const std::string& text)
    {
        Json::Value value;
        EXPECT_TRUE(ParseBrokerJson(text, value)) << text;
        return value;
    }

    std::map<std::int32_t, InstrumentRecord> instruments;
    int lookups = 0;
    std::mutex lock;
    std::vector<std::string> signals;
};
