/*
 * Drives the login dialog and the client's stored credentials against the fake service and a real
 * settings file. Dialog tests post a script that runs inside the modal loop, types and clicks as a
 * user would, and copies what it sees into locals that are checked once DoModal has returned.
 * Replies arrive while the loop runs, so scripts pump messages until the dialog has reacted. The
 * storage tests follow the password through the settings: encrypted as the passcode, moved there
 * from a clear-text value, and readable only under the configured key.
 */
#include "tests/dataservice/DataServiceFixture.h"

#include "core/util/PrivateFonts.h"
#include "dataservice/DlgLogin.h"
#include "dataservice/Encrypter.h"
#include "platform/base/UiThread.h"
#include "tests/support/ui/UiTestSupport.h"

#include <fstream>
#include <functional>

namespace login_test
{
// Runs `script` inside the dialog's modal loop; a dialog still open when the
// script is done is ended with -2, so that no test hangs.
int Run(CDlgLogin& dialog, std::function<void()> script)
{
    // Posted before DoModal, so the modal loop is what picks it up. Capturing the dialog by
    // reference works because Run does not return until that loop has ended.
    PostToUiThread(
        [&dialog, script]
        {
            if (script)
                script();
            // Waits for the dialog to end by itself, for example when a login reply comes in. The
            // value -2 equals none of the results the tests expect, so a stuck dialog shows up as
            // a failed check.
            if (!uitest::PumpUntil([&] { return !dialog.ContinueModal(); }))
                dialog.EndDialog(-2);
        });
    return dialog.DoModal();
}

// Sends the command to the dialog rather than pressing the button, so the handler has run when
// this returns, and a hidden button can be used as well.
void Click(CDlgLogin& dialog, int id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

void Type(CDlgLogin& dialog, const std::string& userName, const std::string& password)
{
    dialog.SetDlgItemText(IDC_LOGIN_USERNAME, userName.c_str());
    dialog.SetDlgItemText(IDC_LOGIN_PASSWORD, password.c_str());
}

bool LogInEnabled(CDlgLogin& dialog)
{
    return dialog.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
}

// Reads the raw bytes, so a search for a password sees exactly what is on disk.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace login_test

// Adds what a dialog needs to the service fixture: a GUI application and the private fonts.
class LoginTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        EnsureGuiApplication();
        // The fonts are shared by the whole process, so they are loaded only when an earlier test
        // has not done it.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
    }

    // Returns the stored bytes, which are the encrypted form and not the password.
    std::string Passcode() const
    {
        std::vector<std::uint8_t> bytes;
        settings->GetProfileBinary(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, bytes);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(LoginTest, RememberedCredentialsLogInWithoutTheUser)
{
    DataServiceClient& first = MakeClient();
    first.StoreCredentials(service.userName, service.password, false);
    // A second client stands for the next start of the program: what it loads has to come from the
    // settings.
    DataServiceClient& client = MakeClient();
    std::string userName;
    std::string password;
    bool saved = false;
    client.LoadSavedCredentials(userName, password, saved);
    EXPECT_EQ(userName, service.userName);
    EXPECT_EQ(password, service.password);
    EXPECT_TRUE(saved);

    // The third argument makes the dialog submit by itself; the other tests pass false and click.
    // The script is null, so nothing here presses a button.
    CDlgLogin dialog(client, false, true, userName, password, saved);
    EXPECT_EQ(login_test::Run(dialog, nullptr), IDOK);
    EXPECT_EQ(client.GetSessionToken(), service.sessionToken);
    EXPECT_EQ(client.GetUserName(), service.userName);
    EXPECT_EQ(client.GetPassword(), service.password);
    EXPECT_TRUE(client.IsLiveEnvironment());
    // An automatic login opens no default page.
    EXPECT_FALSE(client.GetOpenDefaultPage());
    EXPECT_EQ(service.CountCalls("/authorization/login"), 1);
    // The password is remembered only encrypted.
    EXPECT_EQ(settings->GetValueType(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE), SettingType::Binary);
    // Searches the whole settings file, not only the passcode entry, for the clear text.
    EXPECT_EQ(login_test::FileText(settings->GetPath()).find(service.password), std::string::npos);
}

// Each case fails once and then succeeds in the same dialog, so it covers the message, the state
// after the failure and the retry.
TEST_F(LoginTest, EachFailureShowsItsMessageAndAllowsARetry)
{
    struct Case
    {
        const char* name;
        // Prepares the service to fail. The refused case changes nothing here and relies on the
        // wrong password instead.
        std::function<void(FakeDataService&)> fault;
        std::string typedPassword;
        std::string status;
    };
    const Case cases[] = {
        {"unreachable", [](FakeDataService& s) { s.SetFault(FakeFault::CloseWithoutReply); }, "secret",
         "Can not reach servers."},
        {"error status", [](FakeDataService& s) { s.SetFault(FakeFault::Json500); }, "secret",
         "Server Error 500"},
        {"no session", [](FakeDataService& s) { s.sessionToken.clear(); }, "secret",
         "The service did not start a session. Please try again."},
        {"refused", [](FakeDataService&) {}, "wrong", "Invalid user name or password."},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        // Undoes the case before: its fault is removed, and the token that the case without a
        // session empties is put back.
        service.ClearFaults();
        service.sessionToken = "session-token-1";
        item.fault(service);
        DataServiceClient& client = MakeClient();
        CDlgLogin dialog(client, false, false, "", "", true);
        std::string shown;
        bool enabledAfterFailure = false;
        bool sessionAfterFailure = true;
        int result =
            login_test::Run(dialog,
                            [&]
                            {
                                login_test::Type(dialog, service.userName, item.typedPassword);
                                login_test::Click(dialog, IDOK);
                                // The reply comes later, so the script pumps until the message
                                // appears. If it never does, the text copied next still shows what
                                // was there instead.
                                uitest::PumpUntil([&] { return dialog.GetStatusText() == item.status; });
                                shown = dialog.GetStatusText();
                                enabledAfterFailure = login_test::LogInEnabled(dialog);
                                sessionAfterFailure = !client.GetSessionToken().empty();
                                // The service is repaired while the dialog is still open, so the
                                // second click is a true retry.
                                service.ClearFaults();
                                service.sessionToken = "session-token-1";
                                login_test::Type(dialog, service.userName, service.password);
                                login_test::Click(dialog, IDOK);
                            });
        EXPECT_EQ(shown, item.status);
        EXPECT_TRUE(enabledAfterFailure);
        // A failed login must leave no session token behind, whichever way it failed.
        EXPECT_FALSE(sessionAfterFailure);
        EXPECT_EQ(result, IDOK);
        EXPECT_FALSE(client.GetSessionToken().empty());
        EXPECT_NE(settings->GetValueType(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE), SettingType::None);
        // Removes the stored passcode so that the next case's check can only be met by its own
        // login.
        settings->DeleteValue(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE);
    }
}

// Ctrl held on "Log In" keeps the default page closed only when that submission logs in.
TEST_F(LoginTest, CtrlSkipsTheDefaultPageOnlyForTheSubmissionThatLogsIn)
{
    // ctrlOnFailure and ctrlOnSuccess say whether Ctrl is down for the first, wrong password and
    // for the second, right one. openDefaultPage is the setting expected after the login.
    struct Case
    {
        const char* name;
        bool ctrlOnFailure;
        bool ctrlOnSuccess;
        bool openDefaultPage;
    };
    const Case cases[] = {
        {"ctrl on the failed try only", true, false, true},
        {"ctrl on the successful try", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DataServiceClient& client = MakeClient();
        CDlgLogin dialog(client, false, false, "", "", true);
        // The key goes down before the click and up after it. Click returns only when the handler
        // has run, so the handler sees the key held. Sending key-up without a key-down is harmless
        // to the case without Ctrl.
        const auto submit = [&](const std::string& password, bool ctrl)
        {
            login_test::Type(dialog, service.userName, password);
            if (ctrl)
                uitest::SendKeyDown(&dialog, VK_CONTROL);
            login_test::Click(dialog, IDOK);
            uitest::SendKeyUp(&dialog, VK_CONTROL);
        };
        bool failed = false;
        const int result =
            login_test::Run(dialog,
                            [&]
                            {
                                submit("wrong", c.ctrlOnFailure);
                                // An enabled button is the sign that the first try is over; the
                                // second must not start before that.
                                failed = uitest::PumpUntil([&] { return login_test::LogInEnabled(dialog); });
                                // Ctrl on a failed try must leave no trace, or the later login
                                // without Ctrl would skip the page too.
                                EXPECT_TRUE(client.GetOpenDefaultPage());
                                submit(service.password, c.ctrlOnSuccess);
                            });
        EXPECT_TRUE(failed);
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(client.GetOpenDefaultPage(), c.openDefaultPage);
        settings->DeleteValue(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE);
    }
}

TEST_F(LoginTest, AnEmptyFieldSendsNothingAndAsksForIt)
{
    DataServiceClient& client = MakeClient();
    // The user name is filled in and the password is empty, so the focus is expected on the
    // password field.
    CDlgLogin dialog(client, false, false, service.userName, "", true);
    bool enabled = false;
    bool passwordFocused = false;
    int result = login_test::Run(dialog,
                                 [&]
                                 {
                                     login_test::Click(dialog, IDOK);
                                     // Read directly after the click, without pumping: the empty
                                     // field is turned down within the handler, and the button
                                     // stays usable.
                                     enabled = login_test::LogInEnabled(dialog);
                                     passwordFocused =
                                         GetFocus() == dialog.GetDlgItem(IDC_LOGIN_PASSWORD)->GetSafeHwnd();
                                     login_test::Click(dialog, IDCANCEL);
                                 });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(passwordFocused);
    // Shows that no request of any kind reached the service, not just that no login succeeded.
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_TRUE(client.GetOpenDefaultPage());
}

TEST_F(LoginTest, CancelEndsAtOnceAndTheLateReplyChangesNothing)
{
    // The delay of 500 ms keeps the reply from arriving before the cancel click that follows at
    // once.
    service.SetDelay(500);
    DataServiceClient& client = MakeClient();
    CDlgLogin dialog(client, false, false, service.userName, service.password, true);
    int result = login_test::Run(dialog,
                                 [&]
                                 {
                                     login_test::Click(dialog, IDOK);
                                     login_test::Click(dialog, IDCANCEL);
                                 });
    EXPECT_EQ(result, IDCANCEL);
    // The worker must have received the late reply, and the pumping after it gives any message it
    // posted a chance to be handled. Checking earlier would pass without proving anything.
    client.WaitForQueuedRequests();
    uitest::Pump(50);
    EXPECT_TRUE(client.GetSessionToken().empty());
    EXPECT_EQ(settings->GetValueType(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE), SettingType::None);
}

TEST_F(LoginTest, UpdateNowEndsTheDialogWithItsOwnResult)
{
    DataServiceClient& client = MakeClient();
    CDlgLogin dialog(client, false, false, "", "", true);
    bool hidden = false;
    int result = login_test::Run(dialog,
                                 [&]
                                 {
                                     // Read while the dialog is up. The button is hidden in this
                                     // state, yet its command is still handled and ends the dialog
                                     // with the button's own ID.
                                     hidden = !dialog.GetDlgItem(IDD_LOGIN_UPDATE_NOW)->IsWindowVisible();
                                     login_test::Click(dialog, IDD_LOGIN_UPDATE_NOW);
                                 });
    EXPECT_TRUE(hidden);
    EXPECT_EQ(result, IDD_LOGIN_UPDATE_NOW);
}

TEST_F(LoginTest, AClearTextPasswordIsMovedIntoThePasscodeAndDeleted)
{
    settings->WriteProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_USERNAME, "tester");
    // The tildes check that such characters come through encrypting and decrypting unchanged.
    settings->WriteProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_LEGACY_PASSWORD, "old~secret~");
    DataServiceClient& client = MakeClient();
    // The first pass finds the clear text and moves it. The second finds only the passcode, so it
    // proves that the moved password can be read back.
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        std::string userName;
        std::string password;
        bool saved = false;
        client.LoadSavedCredentials(userName, password, saved);
        EXPECT_EQ(userName, "tester");
        EXPECT_EQ(password, "old~secret~");
        EXPECT_EQ(settings->GetValueType(MEMBERSHIP_SECTION, MEMBERSHIP_LEGACY_PASSWORD), SettingType::None);
        EXPECT_EQ(login_test::FileText(settings->GetPath()).find("secret"), std::string::npos);
    }
}

// A key or vector too short to encrypt with is replaced by a fresh one, and the
// clear-text copy goes only once the passcode made with it reads back.
TEST_F(LoginTest, AnUnusablePasscodeKeyIsReplacedBeforeTheClearTextCopyGoes)
{
    struct Case
    {
        const char* name;
        const char* key;
        const char* vector;
    };
    // A key or vector must have at least kBlockLength characters. The cases spoil the key, the
    // vector or both; a vector of 15 characters still counts as too short.
    const Case cases[] = {{"short key", "short", DATASERVICE_DEFAULT_PASSCODE_VECTOR},
                          {"empty key", "", DATASERVICE_DEFAULT_PASSCODE_VECTOR},
                          {"short vector", DATASERVICE_DEFAULT_PASSCODE_KEY, "0123456789abcde"},
                          {"both short", "k", "v"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings->WriteProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY, c.key);
        settings->WriteProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_VECTOR, c.vector);
        // Drops the passcode of the case before, leaving the clear-text copy as the only source of
        // the password.
        settings->DeleteValue(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE);
        settings->WriteProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_LEGACY_PASSWORD, "legacy-secret");
        std::string userName;
        std::string password;
        bool saved = false;
        MakeClient().LoadSavedCredentials(userName, password, saved);
        EXPECT_EQ(password, "legacy-secret");
        EXPECT_EQ(settings->GetValueType(MEMBERSHIP_SECTION, MEMBERSHIP_LEGACY_PASSWORD), SettingType::None);
        EXPECT_FALSE(Passcode().empty());
        // Read again after the load, because the replacement has to be saved in the settings; a
        // passcode made with an unsaved key could not be read at the next start.
        const std::string key = settings->GetProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY);
        const std::string vector =
            settings->GetProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_VECTOR);
        EXPECT_GE(key.size(), CEncrypter::kBlockLength);
        EXPECT_GE(vector.size(), CEncrypter::kBlockLength);
        // True only for the short vector case: a key that is long enough must survive when just
        // the vector is replaced.
        if (std::string(c.key).size() >= CEncrypter::kBlockLength)
        {
            EXPECT_EQ(key, c.key) << "a usable key stays";
        }

        // The next start reads the passcode under the key now configured.
        password.clear();
        MakeClient().LoadSavedCredentials(userName, password, saved);
        EXPECT_EQ(password, "legacy-secret");
        // Storing and loading go through separate clients, so both must take the same replaced key
        // from the settings.
        MakeClient().StoreCredentials("tester", "newer-secret", false);
        password.clear();
        MakeClient().LoadSavedCredentials(userName, password, saved);
        EXPECT_EQ(password, "newer-secret");
    }
    settings->DeleteValue(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY);
    settings->DeleteValue(DATASERVICE_SECTION, DATASERVICE_PASSCODE_VECTOR);
}

TEST_F(LoginTest, APasscodeReadsOnlyUnderTheConfiguredKey)
{
    // Made with the default key and vector, so it can be read only while the settings lead to
    // those two.
    CEncrypter encrypter(DATASERVICE_DEFAULT_PASSCODE_KEY, DATASERVICE_DEFAULT_PASSCODE_VECTOR);
    std::string cipher;
    ASSERT_EQ(encrypter.Encrypt("pass~", cipher), CEncrypter::kOk);
    struct Case
    {
        // An empty password in a case does not mean that an empty one is expected, only that the
        // true one must not come back.
        const char* name;
        std::function<void(CSettingsStore&)> setup;
        std::string password;
    };
    const Case cases[] = {
        {"binary",
         [&](CSettingsStore& s)
         { s.WriteProfileBinary(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, cipher.data(), cipher.size()); },
         "pass~"},
        {"other key",
         [&](CSettingsStore& s)
         {
             s.WriteProfileBinary(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, cipher.data(), cipher.size());
             // The stored bytes are intact here; the different key alone makes them unreadable.
             s.WriteProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY, "AAAAAAAAAAAAAAAA");
         },
         ""},
        {"damaged",
         [&](CSettingsStore& s)
         { s.WriteProfileBinary(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, cipher.data(), cipher.size() - 1); },
         ""},
        // A passcode stored as text is decrypted as its bytes.
        {"text",
         [&](CSettingsStore& s)
         { s.WriteProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, "not a passcode"); },
         ""},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        // With no key configured the default applies, which is the one the cipher was made with.
        // This also undoes the case with the other key.
        settings->DeleteValue(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY);
        item.setup(*settings);
        DataServiceClient& client = MakeClient();
        std::string userName;
        // A known starting value, so a load that succeeds has to overwrite it.
        std::string password = "unchanged";
        bool saved = false;
        client.LoadSavedCredentials(userName, password, saved);
        // The flag reports that a passcode is stored, even when it cannot be decrypted.
        EXPECT_TRUE(saved);
        // What the password holds after a failed decryption is left open; the check only rules out
        // the real one.
        if (item.password.empty())
            EXPECT_NE(password, "pass~");
        else
            EXPECT_EQ(password, item.password);
    }
}
