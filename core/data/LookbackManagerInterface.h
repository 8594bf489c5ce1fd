#pragma once

#include "core/data/FeedCallback.h"
#include "core/data/OptionList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDataSet;
class CSnapshot;

// A subscriber's registration of one historical request; dropping the last copy ends it.
using LookbackRegistration = std::shared_ptr<const void>;

// What a historical option-chain reply tells the subscribers of a request.
struct HistoricalChainReply
{
    struct Option
    {
        COption option;
        bool isCall = true;
    };

    std::string status;       // "1" when good
    std::string firstResult;  // "0" when good
    std::string secondResult; // "0" when good
    std::string underlying;
    std::vector<Option> options;
};

using LookbackSlot = std::function<void(const HistoricalChainReply& reply)>;

// The historical (as-of date) side of market data, as the subscription sets use it. The
// data-service layer installs its implementation at start-up.
class ILookbackManager
{
public:
    virtual ~ILookbackManager() = default;

    // The list of a symbol for a past date, owned by the manager.
    virtual COptionList* GetOptionList(const std::string& symbol, int asOfDate) = 0;
    // A new handle on the manager's quote record of (symbol, date).
    virtual CSnapshot* GetSnapshot(const std::string& symbol, const std::string& requestSymbol,
                                   int asOfDate) = 0;
    // The registration of the request that serves (symbol, date) for this user word.
    virtual LookbackRegistration Subscribe(const std::string& symbol, int asOfDate, FeedUserWord user) = 0;
    // Calls the slot with the reply when it arrives, or at once when it is already there.
    virtual void Connect(const LookbackRegistration& request, LookbackSlot slot, FeedUserWord user) = 0;

    // Release actions of historical subscriptions.
    virtual void ReleaseSnapshot(CSnapshot* handle, LookbackRegistration request) = 0;
    virtual void ReleaseOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user,
                                   LookbackRegistration request) = 0;
    virtual void ReleaseDataSet(CDataSet* set, LookbackRegistration request) = 0;
};

// The installed manager, or null when none is (historical requests then give nothing).
ILookbackManager* GetLookbackManager();
void SetLookbackManager(ILookbackManager* manager);
