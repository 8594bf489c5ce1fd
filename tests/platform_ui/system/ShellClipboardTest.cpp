// Message-box hook, clipboard, drag and drop, URL opening and sounds.

#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Clipboard.h"
#include "platform/system/Shell.h"
#include "platform/window/Application.h"
#include "platform/window/DragDrop.h"
#include "tests/platform_ui/RecordingWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
class ShellTest : public ::testing::Test
{
protected:
    // Runs before each test, so the tests can create windows and use the clipboard without their
    // own setup.
    void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(ShellTest, MessageBoxesGoThroughTheHook)
{
    std::string seenText;
    UINT seenType = 0;
    // The hook stands in for the real box and answers as Escape would, so no test waits for a
    // user. It refers to local variables and must be replaced before they go out of scope.
    const MessageBoxHook previous = SetMessageBoxHook(
        [&](CWnd*, const std::string& text, const std::string&, UINT type)
        {
            seenText = text;
            seenType = type;
            return MessageBoxEscapeResult(type);
        });
    // The Escape answer depends on the buttons: a Yes/No box gives IDNO, while the OK and the
    // Yes/No/Cancel boxes below give IDCANCEL.
    EXPECT_EQ(AfxMessageBox("Save the page?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seenText, "Save the page?");
    EXPECT_EQ(seenType, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(AfxMessageBox("Done", MB_OK), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNOCANCEL), IDCANCEL);
    SetMessageBoxHook(previous);
}

TEST_F(ShellTest, ClipboardTextAndOwnFormatsRoundTrip)
{
    ASSERT_TRUE(SetClipboardText("Line 1\r\nÄrger"));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GetClipboardText(), "Line 1\r\nÄrger");
    // The first line with its line break takes 8 bytes and "Ä" takes two in UTF-8. A limit of 9
    // would cut it in half, so the read stops at 8.
    EXPECT_EQ(GetClipboardText(9), "Line 1\r\n") << "bounded reads never split a character";

    const UINT format = RegisterClipboardFormat("KVChart Lines");
    // Windows gives registered formats numbers from 0xC000 upwards. Registering the same name
    // again returns the same number.
    EXPECT_GE(format, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("KVChart Lines"), format);
    // Registering a name puts no data on the clipboard.
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    // The length 7 counts the bytes of {"a":1} without the terminating zero.
    ASSERT_TRUE(SetClipboardData(format, "{\"a\":1}", 7));
    std::string data;
    ASSERT_TRUE(GetClipboardData(format, &data));
    EXPECT_EQ(data, "{\"a\":1}");
    EXPECT_EQ(GetClipboardText(), "Line 1\r\nÄrger") << "the text stays beside the own format";
    EmptyClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

// Records what was dropped and where. Only OnDrop is overridden, so the rest of the drop handling
// is the base class's.
class CTextTarget : public CDropTarget
{
public:
    std::string dropped;
    CPoint where;
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT, CPoint point) override
    {
        dropped = data.text;
        where = point;
        return TRUE;
    }
};

TEST_F(ShellTest, DroppedTextReachesItsTargetWithACopy)
{
    wndtest::CRecordingWnd wnd;
    ASSERT_TRUE(wndtest::CreateTopLevel(wnd));
    CTextTarget target;
    ASSERT_TRUE(target.Register(&wnd));
    CDropData data;
    data.text = "IBM";
    EXPECT_EQ(DeliverDrop(&wnd, data, CPoint(10, 20)), DROPEFFECT_COPY);
    EXPECT_EQ(target.dropped, "IBM");
    EXPECT_EQ(target.where, CPoint(10, 20));

    // Cleared so that the text of the first drop cannot be mistaken for a second one.
    target.dropped.clear();
    EXPECT_EQ(DeliverDrop(&wnd, CDropData(), CPoint(10, 20)), DROPEFFECT_NONE) << "nothing to take";
    EXPECT_TRUE(target.dropped.empty());
    // After Revoke, the same data that was accepted before finds no target.
    target.Revoke();
    EXPECT_EQ(DeliverDrop(&wnd, data, CPoint(10, 20)), DROPEFFECT_NONE);
}

TEST_F(ShellTest, OnlyWebAddressesAreOpened)
{
    std::vector<std::string> opened;
    // Collects the addresses instead of starting a browser. It refers to the local vector, so the
    // previous opener is put back at the end.
    const UrlOpener previous = SetUrlOpener(
        [&](const std::string& url)
        {
            opened.push_back(url);
            return true;
        });
    const struct
    {
        const char* url;
        bool opens;
    } cases[] = {{"https://example.com/notes?v=1", true},
                 {"HTTP://example.com", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"mailto:someone@example.com", false},
                 {"https://", false},
                 {"/usr/bin/xterm", false}};
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(OpenUrl(c.url, &error), c.opens) << c.url;
        // An error text must be present exactly when the address was refused.
        EXPECT_EQ(error.empty(), c.opens) << c.url;
    }
    // Two of the seven addresses reach the opener, so the refusal happens before it is called.
    EXPECT_EQ(opened.size(), 2u);
    SetUrlOpener(previous);
}

TEST_F(ShellTest, OnlyAnExistingFolderIsShown)
{
    std::vector<std::string> opened;
    const UrlOpener previous = SetUrlOpener(
        [&](const std::string& url)
        {
            opened.push_back(url);
            return true;
        });
    // The name contains a space to test the escaping, and the process id keeps parallel runs
    // apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kv-shell-folder " + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next check.
    std::ofstream(folder / "file.txt") << "x";
    std::string error;
    // An existing path is not enough: a file is refused just like a missing folder.
    EXPECT_FALSE(OpenFolder((folder / "file.txt").string(), &error));
    EXPECT_FALSE(OpenFolder((folder / "missing").string(), &error));
    EXPECT_TRUE(OpenFolder(folder.string(), &error)) << error;
    ASSERT_EQ(opened.size(), 1u);
    // rfind from position 0 tests for a prefix. The folder goes to the same opener as a file URL
    // with its space written as %20, although OpenUrl refuses the file scheme.
    EXPECT_EQ(opened[0].rfind("file:///", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find("kv-shell-folder%20"), std::string::npos) << opened[0];
    std::filesystem::remove_all(folder);
    SetUrlOpener(previous);
}

TEST_F(ShellTest, SoundsFailQuietlyAndDialogHooksAnswer)
{
    EXPECT_FALSE(PlaySound("/nonexistent/alert.wav", nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT));
    // A null sound asks to stop playing, which succeeds even when nothing plays.
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));

    std::vector<std::pair<std::string, DWORD>> played;
    const SoundPlayer previousPlayer = SetSoundPlayer(
        [&](const char* sound, DWORD flags)
        {
            // A null sound is stored as "", because a std::string must not be built from a null
            // pointer.
            played.emplace_back(sound != nullptr ? sound : "", flags);
            return FALSE;
        });
    EXPECT_FALSE(PlaySound("SystemAsterisk", nullptr, SND_ALIAS | SND_ASYNC)) << "the player's answer";
    // Puts the old player back and checks the returned one, which must be the player set above.
    EXPECT_TRUE(SetSoundPlayer(previousPlayer));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].first, "SystemAsterisk");
    EXPECT_EQ(played[0].second, SND_ALIAS | SND_ASYNC);

    // Answers in place of the dialog with a path that has no extension.
    const FileDialogHook previous = SetFileDialogHook(
        [](const FileDialogRequest& r, std::string* path)
        {
            EXPECT_FALSE(r.open);
            *path = "/tmp/page";
            return IDOK;
        });
    CFileDialog save(FALSE, "kvp", nullptr, OFN_OVERWRITEPROMPT,
                     "Page Files (*.kvp)|*.kvp|All Files (*.*)|*.*||");
    EXPECT_EQ(save.DoModal(), IDOK);
    // The default extension "kvp" is added to the "/tmp/page" from the hook. The title leaves out
    // both folder and extension.
    EXPECT_EQ(save.GetPathName(), "/tmp/page.kvp");
    EXPECT_EQ(save.GetFileTitle(), "page");
    SetFileDialogHook(previous);
    // Each name and pattern pair becomes one entry, entries are joined by ";;", and "*.*" turns
    // into "*".
    EXPECT_EQ(ToToolkitFilter("Page Files (*.kvp)|*.kvp|All Files (*.*)|*.*||"),
              "Page Files (*.kvp);;All Files (*)");
}
} // namespace
