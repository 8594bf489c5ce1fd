#pragma once
// Where the account tables read the broker accounts: the feed's account list under the
// feed's account lock. Tests hand in their own list and lock.

#include "broker/TavroAccount.h"
#include "platform/base/Types.h"
#include "trading/AccountCaches.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CTavroFeed;
class CMXTableCtrl;
struct CMXColorScheme;

struct AccountSource
{
    AccountSource() = default;
    AccountSource(lockorder::OrderedLock* accountLock, std::vector<TavroAccount>* accountList,
                  std::function<bool(AccountStream, const std::string&)> isSubscribed = {})
        : lock(accountLock), accounts(accountList), subscribed(std::move(isSubscribed))
    {
    }

    lockorder::OrderedLock* lock = nullptr;
    std::vector<TavroAccount>* accounts = nullptr;
    // Whether the broker streams the account's data of that kind now; none: always.
    std::function<bool(AccountStream stream, const std::string& accountId)> subscribed;

    static AccountSource Of(CTavroFeed& feed);
    // The caller holds the lock. Null for an index out of range.
    TavroAccount* At(int index) const;
    int Count() const;
    // True while a subscription of the account's data failed and waits to be made again: the
    // tables say so rather than show an account that looks empty.
    bool IsMissing(AccountStream stream, const TavroAccount& account) const
    {
        return subscribed && !subscribed(stream, account.accountId);
    }
};

// Replaces the table's rows with one notice ("Network Error") under the accounts' lock, then
// repaints the table.
void ShowTableNotice(CMXTableCtrl& table, const AccountSource& source, const std::string& text);

// Whether the table shows that notice. Notices are compared by their text: the address of the
// same literal can differ between the files that name it.
inline bool IsNotice(const char* shown, const char* text)
{
    return shown != nullptr && text != nullptr && std::strcmp(shown, text) == 0;
}

// Row colours of the account tables that the colour scheme record does not carry.
COLORREF GroupedRowColour(const CMXColorScheme& scheme);  // grouped positions and order legs
COLORREF UnlinkedRowColour(const CMXColorScheme& scheme); // unpriced positions, unlinkable orders
