#include "tests/app/AppFixture.h"

#include "platform/system/Crypto.h"

#include <filesystem>

namespace apptest
{
void LoggingFeed::StopAll()
{
    m_log.push_back("StopAll");
    if (settings != nullptr)
        frameStoredAtStop = settings->GetValueType("DEFAULTS", "FRAME") == SettingType::Binary;
}

bool FakeMainFrame::SavePage(const std::string& path, bool setCurrent)
{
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

TempFolder::TempFolder()
{
    path = (std::filesystem::temp_directory_path() / ("kv-app-" + NewUuid())).string();
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder()
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

AppUnderTest::AppUnderTest()
{
    auto made = std::make_unique<FakeServices>(folder.path);
    services = made.get();
    app = std::make_unique<CKVChartApp>(std::move(made));
}

AppUnderTest::~AppUnderTest()
{
    app.reset();
}
} // namespace apptest
