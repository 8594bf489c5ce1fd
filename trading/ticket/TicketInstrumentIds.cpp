/*
 * Carries broker answers from whichever thread delivers them to a panel's window, through an inbox
 * shared with each look-up's callback. The callback holds its own reference, so the inbox stays
 * alive for an answer that arrives after this object has gone.
 */
#include "trading/ticket/TicketInstrumentIds.h"

#include "platform/window/Wnd.h"
#include "trading/ticket/TradeTicketController.h"

CTicketInstrumentIds::CTicketInstrumentIds() : m_inbox(std::make_shared<Inbox>()) {}

CTicketInstrumentIds::~CTicketInstrumentIds()
{
    // Only the inbox is marked; a callback still holding it sees the flag under the same lock and
    // adds nothing.
    std::lock_guard guard(m_inbox->lock);
    m_inbox->closed = true;
    m_inbox->window = nullptr;
}

void CTicketInstrumentIds::SetTarget(HWND window, UINT message)
{
    std::lock_guard guard(m_inbox->lock);
    m_inbox->window = window;
    m_inbox->message = message;
}

std::optional<std::int32_t> CTicketInstrumentIds::Request(CTavroTradeTicketViewInfo& controller,
                                                          const std::string& symbol)
{
    // True means the answer comes through the callback; false falls back to the direct question
    // below.
    const bool started =
        controller.LookUpInstrumentId(symbol,
                                      [inbox = m_inbox, symbol](std::int32_t id)
                                      {
                                          std::lock_guard guard(inbox->lock);
                                          if (inbox->closed)
                                              return;
                                          inbox->answers.emplace_back(symbol, id);
                                          if (inbox->window != nullptr)
                                              ::PostMessage(inbox->window, inbox->message, 0, 0);
                                      });
    if (started)
        return std::nullopt;
    return controller.FindInstrumentId(symbol);
}

std::vector<std::pair<std::string, std::int32_t>> CTicketInstrumentIds::Take()
{
    std::lock_guard guard(m_inbox->lock);
    // Leaves the list empty, so each answer is handed out once.
    return std::exchange(m_inbox->answers, {});
}
