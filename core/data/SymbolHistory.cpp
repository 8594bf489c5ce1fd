#include "core/data/SymbolHistory.h"

#include <atomic>

namespace symbolhistorydetail
{
std::atomic<SymbolHistory*> instance{nullptr};
} // namespace symbolhistorydetail

SymbolHistory::SymbolHistory()
{
    symbolhistorydetail::instance.store(this);
}

SymbolHistory::~SymbolHistory()
{
    SymbolHistory* self = this;
    symbolhistorydetail::instance.compare_exchange_strong(self, nullptr);
}

SymbolHistory* SymbolHistory::Instance()
{
    return symbolhistorydetail::instance.load();
}
