/*
 * Gives the account tables checked access to the broker's account list, and the notice and row
 * colours they share. A source holds pointers into the feed, so the feed must outlive it.
 */
#include "trading/account/AccountSource.h"

#include "broker/TavroFeed.h"
#include "ui/table/TableCtrl.h"
#include "ui/theme/ColorScheme.h"

AccountSource AccountSource::Of(CTavroFeed& feed)
{
    return AccountSource{&feed.GetAccountLock(), &feed.GetAccounts(),
                         [&feed](AccountStream stream, const std::string& accountId)
                         { return feed.IsAccountStreamSubscribed(stream, accountId); }};
}

TavroAccount* AccountSource::At(int index) const
{
    if (accounts == nullptr || index < 0 || index >= static_cast<int>(accounts->size()))
        return nullptr;
    // Points into the list itself, so it is good only while the caller keeps the lock.
    return &(*accounts)[static_cast<std::size_t>(index)];
}

int AccountSource::Count() const
{
    return accounts == nullptr ? 0 : static_cast<int>(accounts->size());
}

void ShowTableNotice(CMXTableCtrl& table, const AccountSource& source, const std::string& text)
{
    {
        // The lock covers just the swap of the rows; recounting and repainting come after its
        // release.
        const auto guard = LockIfAny(source.lock);
        table.RemoveAllRows();
        table.AddNotificationRow(text);
    }
    table.RecountRows();
    table.UpdateScrollBars();
    if (table.GetSafeHwnd() != nullptr)
        table.Invalidate(FALSE);
}

namespace
{
bool IsDark(const CMXColorScheme& scheme)
{
    // Compares addresses, not colours: a copy of the dark record would count as light.
    return &scheme == &GetSchemeRecord(kSchemeDark);
}
} // namespace

COLORREF GroupedRowColour(const CMXColorScheme& scheme)
{
    return IsDark(scheme) ? RGB(37, 51, 37) : RGB(204, 255, 204);
}

COLORREF UnlinkedRowColour(const CMXColorScheme& scheme)
{
    return IsDark(scheme) ? RGB(85, 85, 85) : RGB(170, 170, 170);
}
