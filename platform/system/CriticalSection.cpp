/*
 * Ties a critical section to a scope; `locked_` turns repeated Lock or Unlock calls into no-ops,
 * and a null section is never entered.
 */
#include "platform/system/CriticalSection.h"

CSingleLock::CSingleLock(CCriticalSection* section, bool initialLock) : section_(section)
{
    if (initialLock)
        Lock();
}

CSingleLock::~CSingleLock()
{
    Unlock();
}

void CSingleLock::Lock()
{
    if (!locked_ && section_ != nullptr)
    {
        section_->Lock();
        locked_ = true;
    }
}

void CSingleLock::Unlock()
{
    if (locked_)
    {
        section_->Unlock();
        locked_ = false;
    }
}
