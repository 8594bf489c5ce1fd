#pragma once
// The broker instrument ids of the options a ticket panel picks. A look-up may ask the
// broker, so it runs on the feed's tasks: each answer is kept here with the symbol it
// answers and announced to the panel's window by a posted message; on the UI thread the
// panel gives it only to the legs that still show that option, so an answer for an earlier
// pick is dropped. Answers that come after the panel went are dropped too.

#include "platform/base/Types.h"
#include "trading/TradingLockOrder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CTavroTradeTicketViewInfo;

class CTicketInstrumentIds
{
public:
    CTicketInstrumentIds();
    ~CTicketInstrumentIds();
    CTicketInstrumentIds(const CTicketInstrumentIds&) = delete;
    CTicketInstrumentIds& operator=(const CTicketInstrumentIds&) = delete;

    // Where answers are announced; nullptr when the window goes.
    void SetTarget(HWND window, UINT message);
    // The symbol's id when the controller can only answer at once; none while the answer is
    // on its way.
    std::optional<std::int32_t> Request(CTavroTradeTicketViewInfo& controller, const std::string& symbol);
    // The answers that came since the last take, oldest first.
    std::vector<std::pair<std::string, std::int32_t>> Take();

private:
    struct Inbox
    {
        lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the ticket's instrument-id inbox"}; // all below
        HWND window = nullptr;
        UINT message = 0;
        bool closed = false;
        std::vector<std::pair<std::string, std::int32_t>> answers;
    };
    std::shared_ptr<Inbox> m_inbox;
};
