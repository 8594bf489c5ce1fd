#pragma once
// Where the account tables read the broker accounts: the feed's account list under the
// feed's account lock. Tests hand in their own list and lock.

#include "broker/TavroAccount.h"
#include "platform/base/Types.h"
#include "trading/AccountCaches.h"

#include <string>
#include <vector>

class CTavroFeed;
class CMXTableCtrl;
struct CMXColorScheme;

struct AccountSource
{
    lockorder::OrderedLock* lock = nullptr;
    std::vector<TavroAccount>* accounts = nullptr;

    static AccountSource Of(CTavroFeed& feed);
    // The caller holds the lock. Null for an index out of range.
    TavroAccount* At(int index) const;
    int Count() const;
};

// Replaces the table's rows with one notice ("Network Error") under the accounts' lock, then
// repaints the table.
void ShowTableNotice(CMXTableCtrl& table, const AccountSource& source, const std::string& text);

// Row colours of the account tables that the colour scheme record does not carry.
COLORREF GroupedRowColour(const CMXColorScheme& scheme);  // grouped positions and order legs
COLORREF UnlinkedRowColour(const CMXColorScheme& scheme); // unpriced positions, unlinkable orders
