/*
 * Keeps a bounded list of recent symbols, oldest first, and the symbol added last. Add makes a
 * symbol current at once but parks it as pending, and OnSymbolLoaded moves it to the recent list;
 * AddRecent skips that wait. One lock guards these members, while the instance pointer is atomic.
 */
#include "core/data/SymbolHistory.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace symbolhistorydetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

std::atomic<SymbolHistory*> instance{nullptr};
std::once_flag initialSymbolOnce;
} // namespace symbolhistorydetail

SymbolHistory::SymbolHistory(BrokerSymbolTest isBrokerSymbol) : m_isBrokerSymbol(std::move(isBrokerSymbol))
{
    symbolhistorydetail::instance.store(this);
}

SymbolHistory::~SymbolHistory()
{
    SymbolHistory* self = this;
    // Clears the pointer only if it still names this object, so a later instance stays registered.
    symbolhistorydetail::instance.compare_exchange_strong(self, nullptr);
}

SymbolHistory* SymbolHistory::Instance()
{
    return symbolhistorydetail::instance.load();
}

void SymbolHistory::SetEnabled(bool enabled)
{
    symbolhistorydetail::Guard guard(m_lock);
    m_enabled = enabled;
}

bool SymbolHistory::IsEnabled() const
{
    symbolhistorydetail::Guard guard(m_lock);
    return m_enabled;
}

void SymbolHistory::Add(const char* symbol)
{
    if (!symbol)
        return;
    const std::string text = symbol;
    // Tested before locking, so the callback never runs under m_lock. Symbols it accepts become
    // current without being queued for the recent list.
    const bool waits = !m_isBrokerSymbol || !m_isBrokerSymbol(text);
    symbolhistorydetail::Guard guard(m_lock);
    m_current = text;
    if (waits)
        m_pending.insert(text);
}

void SymbolHistory::OnSymbolLoaded(const std::string& symbol)
{
    symbolhistorydetail::Guard guard(m_lock);
    // Erase returns 0 for symbols not pending, so unrelated or repeated loads add nothing.
    if (m_pending.erase(symbol) > 0)
        AddRecentLocked(symbol);
}

void SymbolHistory::AddRecent(const char* symbol)
{
    if (!symbol)
        return;
    symbolhistorydetail::Guard guard(m_lock);
    AddRecentLocked(symbol);
}

void SymbolHistory::AddRecentLocked(const std::string& symbol)
{
    if (!m_enabled || symbol.empty() || symbol.front() == '=')
        return;
    // A repeat keeps its place: after A, B, A the newest is still B.
    if (std::find(m_recent.begin(), m_recent.end(), symbol) != m_recent.end())
        return;
    m_recent.push_back(symbol);
    if (static_cast<int>(m_recent.size()) > LIMIT)
        m_recent.pop_front();
}

void SymbolHistory::AddInitialSymbol(const char* symbol)
{
    std::call_once(symbolhistorydetail::initialSymbolOnce, [&] { AddRecent(symbol); });
}

std::set<std::string> SymbolHistory::GetRecentSet() const
{
    symbolhistorydetail::Guard guard(m_lock);
    return {m_recent.begin(), m_recent.end()};
}

std::string SymbolHistory::GetCurrentOrNewest() const
{
    symbolhistorydetail::Guard guard(m_lock);
    if (m_recent.empty())
        return {};
    // The current symbol may still be pending or already pushed out by LIMIT; the newest recent
    // one then stands in.
    if (std::find(m_recent.begin(), m_recent.end(), m_current) != m_recent.end())
        return m_current;
    return m_recent.back();
}

std::string SymbolHistory::GetCurrent() const
{
    symbolhistorydetail::Guard guard(m_lock);
    return m_current;
}
