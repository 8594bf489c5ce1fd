#pragma once
// Account tables over accounts of their own: the caches of CacheFixture's instruments, a
// lock standing in for the feed's account lock, a parent window and a user folder of the
// test's own.

#include "core/util/PrivateFonts.h"
#include "core/util/UserFolder.h"
#include "platform/base/UiThread.h"
#include "platform/window/Wnd.h"
#include "tests/trading/CacheFixture.h"
#include "trading/account/AccountSource.h"

#include <cstdlib>
#include <filesystem>

class AccountTableFixture : public CacheFixture
{
protected:
    // Column widths and layouts are in dialog units of the shared font, and the tables of the
    // derived fixtures are made before SetUp runs: the font is there before them.
    AccountTableFixture()
    {
        EnsureGuiApplication();
        if (GetPrivateFonts().font10.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
    }

    void SetUp() override
    {
        CacheFixture::SetUp();
        // A folder of its own: parallel test processes may place fixtures at the same address.
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-account-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        previousFolder = GetUserFolder();
        SetUserFolder(folder.string());
        instruments[101].symbol = "aaa:xnas";
        instruments[101].description = "AAA Inc.";
        instruments[9001].symbol = "aaa/21g25c150";
        instruments[9001].expiry = 1753056000;
        instruments[9002].symbol = "aaa/21g25c155";
        instruments[9002].expiry = 1753056000;
        AddAccount("ACC-1");
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 400), nullptr, 0));
    }

    void TearDown() override
    {
        parent.DestroyWindow();
        SetUserFolder(previousFolder);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    TavroAccount& AddAccount(const std::string& id)
    {
        TavroAccount account;
        account.accountId = id;
        account.accountKey = "key-" + id;
        account.displayName = id;
        account.currency = "USD";
        AccountCacheContext context = Context();
        context.accountId = id;
        context.accountLock = &accountLock;
        account.orderCache = std::make_shared<CTavroOrders>(context);
        account.positionCache = std::make_shared<CTavroPositions>(context);
        accounts.push_back(std::move(account));
        return accounts.back();
    }

    std::shared_ptr<CTavroOrders> Orders(int index = 0)
    {
        return std::dynamic_pointer_cast<CTavroOrders>(accounts[static_cast<std::size_t>(index)].orderCache);
    }
    std::shared_ptr<CTavroPositions> Positions(int index = 0)
    {
        return std::dynamic_pointer_cast<CTavroPositions>(
            accounts[static_cast<std::size_t>(index)].positionCache);
    }

    AccountSource Source() { return AccountSource{&accountLock, &accounts}; }

    std::filesystem::path folder;
    std::string previousFolder;
    lockorder::OrderedLock accountLock{lockorder::RANK_VIEW, brokerlocks::ORDER_ACCOUNTS,
                                       "the test's account lock"};
    std::vector<TavroAccount> accounts;
    CWnd parent;
};
