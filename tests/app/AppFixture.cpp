#include "tests/app/AppFixture.h"

#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "platform/base/ControlMessages.h"
#include "platform/base/UiThread.h"
#include "platform/system/Crypto.h"
#include "platform/system/Folders.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace apptest
{
void LoggingFeed::StopAll()
{
    m_log.push_back("StopAll");
    if (settings != nullptr)
        frameStoredAtStop = settings->GetValueType("DEFAULTS", "FRAME") == SettingType::Binary;
}

void TestView::SaveSettings(CFlexiStore& store)
{
    store.BeginGroup();
    SavePlacement(store);
    store.WriteString(1, note);
    store.WriteInt(2, linkChannel);
    store.EndGroup();
}

void TestView::LoadSettings(CFlexiStore& store, int flag)
{
    loadFlag = flag;
    pageVersion = store.formatVersion;
    store.BeginGroup();
    LoadPlacement(store);
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == 1 && record->GetString() != nullptr)
            note = record->GetString();
        else if (record->tag == 2)
            linkChannel = record->GetInt();
    }
    store.EndGroup();
}

bool FakeMainFrame::SavePage(const std::string& path, bool setCurrent)
{
    if (realPages)
        return CMainFrame::SavePage(path, setCurrent);
    m_log.push_back("SavePage " + path + (setCurrent ? " current" : ""));
    CSettingsStore& settings = m_app.Settings();
    toolBarStoredAtSave = settings.GetValueType("SETTINGS", "TOOLBAR") == SettingType::Int;
    frameStoredAtSave = settings.GetValueType("DEFAULTS", "FRAME") == SettingType::Binary;
    return true;
}

FakeServices::FakeServices(const std::string& rootFolder)
    : root(rootFolder), instanceName("kv-app-test-" + NewUuid()), settings(rootFolder + "/settings.ini")
{
    feed.settings = &settings;
}

void AnswerNextDialog(ShownDialog& seen, int textId, int buttonId, int tickId)
{
    // Until the dialog shows, the focus is elsewhere: look again later.
    PostToUiThread(
        [&seen, textId, buttonId, tickId]
        {
            CWnd* focus = CWnd::GetFocus();
            CWnd* dialog = focus != nullptr ? focus->GetParent() : nullptr;
            if (dialog == nullptr || dialog->GetDlgItem(textId) == nullptr ||
                dialog->GetDlgItem(buttonId) == nullptr)
            {
                AnswerNextDialog(seen, textId, buttonId, tickId);
                return;
            }
            seen.shown = true;
            dialog->GetWindowText(seen.caption);
            dialog->GetDlgItemText(textId, seen.text);
            // Commands rather than clicks: a synthetic press would stay in the
            // layer's record of the mouse and confuse later tests' menus.
            if (tickId != 0)
                dialog->CheckDlgButton(tickId, BST_CHECKED);
            CWnd* button = dialog->GetDlgItem(buttonId);
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                                reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
        });
}

AppUnderTest::AppUnderTest()
{
    // A main frame closed by an earlier application asked the loop to quit;
    // a modal dialog of this one would end at once.
    ui_thread_detail::ClearQuitRequest();
    auto made = std::make_unique<FakeServices>(folder.path);
    services = made.get();
    app = std::make_unique<CKVChartApp>(std::move(made));
}

AppUnderTest::~AppUnderTest()
{
    const std::string instance = services->instanceName;
    app.reset();
    // The data service's client outlives the application and writes its host list into the
    // user folder at exit; pointed at this test's folder, it would make the folder again
    // after the folder is removed.
    SetUserFolder({});
    // The single-instance lock stays in the runtime folder once released, as a program's
    // does; each test's name is new, so its files go with it rather than pile up there.
    std::error_code error;
    std::vector<std::filesystem::path> left;
    for (std::filesystem::directory_iterator it(GetRuntimeFolder(), error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename().string().starts_with(instance + "-"))
            left.push_back(it->path());
    for (const auto& path : left)
        std::filesystem::remove(path, error);
}

bool PushLastWhenStreaming(LoggingFeed& feed, const std::string& symbol, double last)
{
    if (!uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(symbol) != 0; }, 30000))
        return false;
    CFakeFeed::Quote quote;
    quote.last = last;
    feed.PushQuote(symbol, quote);
    return true;
}

FakeMainFrame* StartWithRealPages(AppUnderTest& test, int width, int height)
{
    EnsureGuiApplication();
    if (!test.app->InitInstance())
        return nullptr;
    FakeMainFrame* frame = test.services->frame;
    frame->realPages = true;
    frame->ShowWindow(SW_RESTORE);
    frame->MoveWindow(0, 0, width, height);
    SetDataFeed(&test.services->feed);
    return frame;
}

void SetStrikeLadder(CFakeFeed& feed, const std::string& symbol, int low, int high, int step,
                     std::int32_t expiry)
{
    std::vector<CFakeFeed::ChainOption> chain;
    for (int strike = low; strike <= high; strike += step)
        for (const bool call : {true, false})
            chain.push_back(
                {COption(symbol + " " + std::to_string(strike) + (call ? "C" : "P"), symbol, strike, expiry),
                 call});
    feed.SetOptionChain(symbol, chain);
}
} // namespace apptest
