// The property dialogs of the options-volume studies: the strike-count
// table, each dialog's default-file round trip through "Save As Default" and
// "Factory Settings" (with "All" stored as the largest int), nothing written
// when a range check fails, and the dialogs' own buttons.

#include "core/util/PrivateFonts.h"
#include "core/util/UserFolder.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/Application.h"
#include "studies/optionsvolume/DlgPropBuySellOptionsVolumeMap.h"
#include "studies/optionsvolume/DlgPropGammaSqz.h"
#include "studies/optionsvolume/DlgPropIntraOptionsVolumeMap.h"
#include "studies/optionsvolume/DlgPropIntraOptionsVolumeSentiment.h"
#include "studies/optionsvolume/DlgPropIntraUnderlyingVolumeSentiment.h"
#include "studies/optionsvolume/DlgPropKVGammaSqz.h"
#include "studies/optionsvolume/DlgPropKVOptionsVolumeSentiment.h"
#include "studies/optionsvolume/DlgPropOptionsVolumeMap.h"
#include "studies/optionsvolume/DlgPropQPOptionsVolumeMap.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ovdialogs_test
{
// Message boxes and the messages of failed range checks both end up in one list, so no test stops
// at a box and a refusal can be recognised by a non-empty list.
class DialogWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        // The previous hook is kept so that TearDown can put it back.
        previousBoxHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messages.push_back(text);
                return IDOK;
            });
        SetDataExchangeMessageHook([this](const std::string& text) { messages.push_back(text); });
    }
    void TearDown() override
    {
        // Both hooks capture this fixture and must be gone before it is.
        SetMessageBoxHook(previousBoxHook);
        SetDataExchangeMessageHook(nullptr);
        parent.DestroyWindow();
    }
    // Sends the notification alone. It does not toggle a check box, so a test has to set the box's
    // state first.
    void Click(CWnd& dialog, int id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::string Text(CWnd& dialog, int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }
    int Selected(CWnd& dialog, int id)
    {
        return static_cast<int>(dialog.GetDlgItem(id)->SendMessage(CB_GETCURSEL, 0, 0));
    }

    // Opens the dialog modelessly on a block in the dialog's form, as the studies do.
    template <class Dialog> void Open(Dialog& dialog)
    {
        // Both default files lie in the temporary folder, so saving never touches a user's own
        // defaults.
        dialog.files = {folder.File("User.kvs"), folder.File("Factory.kvs")};
        // The block must be converted before Create, which fills the controls from it. Fields a
        // test wants shown are therefore set before Open.
        dialog.BlockToDialogForm();
        ASSERT_TRUE(dialog.Create(Dialog::kTemplateId, &parent));
    }

    // Save As Default writes the controls (a changed colour, "All" strikes);
    // Factory Settings brings the factory file back into the controls; a
    // failed range check writes nothing.
    template <class Dialog, class Block>
    void RoundTrip(COLORREF Block::*color, int badEdit, const char* badText)
    {
        // The dialog derives from its properties block, so one member pointer reads the colour
        // from the dialog, from a saved block and from a default one.
        Dialog dialog(&parent);
        Open(dialog);
        dialog.*color = RGB(1, 2, 3);
        // Saving reads the controls, so the changed member must be pushed into them first or the
        // old colour would be saved.
        dialog.UpdateData(FALSE);
        // A null field means that the dialog has no strike-count combo, and the strike steps are
        // skipped.
        const bool strikes = dialog.StrikeCountField() != nullptr;
        if (strikes)
            dialog.GetDlgItem(COptionsVolumeDialog::kStrikeCountComboId)->SendMessage(CB_SETCURSEL, 13, 0);
        Click(dialog, IDC_STUDY_SAVE_DEFAULT);
        // A fresh block loaded from the file shows what was written, independent of the dialog's
        // own members.
        Block saved;
        ASSERT_TRUE(saved.LoadFile(dialog.files.userPath));
        EXPECT_EQ(saved.*color, RGB(1, 2, 3));
        if (strikes)
        {
            // The field holds the stored form, the largest int, and not 13, the position in the
            // combo.
            EXPECT_EQ(*static_cast<Dialog&>(dialog).StrikeCountField(), kAllStrikes);
        }

        // The factory file holds what was saved: "All" comes back as the combo's last entry.
        std::filesystem::copy_file(dialog.files.userPath, dialog.files.factoryPath);
        // Colour and combo are both moved away from the saved state, so finding it again proves
        // that the factory file was read.
        dialog.*color = RGB(9, 9, 9);
        dialog.UpdateData(FALSE);
        if (strikes)
            dialog.GetDlgItem(COptionsVolumeDialog::kStrikeCountComboId)->SendMessage(CB_SETCURSEL, 0, 0);
        Click(dialog, IDC_STUDY_FACTORY_SETTINGS);
        EXPECT_EQ(dialog.*color, RGB(1, 2, 3));
        if (strikes)
        {
            EXPECT_EQ(Selected(dialog, COptionsVolumeDialog::kStrikeCountComboId), 13);
        }
        // Without a factory file: the built-in defaults.
        std::filesystem::remove(dialog.files.factoryPath);
        Click(dialog, IDC_STUDY_FACTORY_SETTINGS);
        // A freshly built block supplies the expected default, so the test need not repeat its
        // value.
        EXPECT_EQ(dialog.*color, Block().*color);

        if (badEdit != 0)
        {
            // The file from the first save must go, or its existence would say nothing about the
            // refused one. The messages are cleared for the same reason.
            std::filesystem::remove(dialog.files.userPath);
            dialog.SetDlgItemText(badEdit, badText);
            messages.clear();
            Click(dialog, IDC_STUDY_SAVE_DEFAULT);
            EXPECT_FALSE(std::filesystem::exists(dialog.files.userPath));
            EXPECT_FALSE(messages.empty());
        }
        dialog.DestroyWindow();
    }

    CWnd parent;
    testsupport::TempFolder folder;
    std::vector<std::string> messages;
    MessageBoxHook previousBoxHook;
};
} // namespace ovdialogs_test

using ovdialogs_test::DialogWorld;

TEST(OptionsVolumeDialogs, StrikeCountTable)
{
    const struct
    {
        int count;
        int index;
    } cases[] = {{1, 0}, {3, 2}, {10, 9}, {12, 9}, {15, 10}, {25, 12}, {kAllStrikes, 13}, {0, 0}};
    // A count that is not in the table falls back to the next smaller entry: 12 goes to index 9,
    // the entry for 10. Zero lies below the first entry and takes index 0.
    for (const auto& c : cases)
        EXPECT_EQ(StrikeCountChoiceIndexOf(c.count), c.index) << c.count;
    EXPECT_EQ(StrikeCountChoiceFromIndex(13), kAllStrikes);
    EXPECT_EQ(StrikeCountChoiceFromIndex(10), 15);
    // An index past the end gives the last choice and a negative one the first, so the -1 of a
    // combo without a selection becomes one strike.
    EXPECT_EQ(StrikeCountChoiceFromIndex(99), kAllStrikes);
    EXPECT_EQ(StrikeCountChoiceFromIndex(-1), 1);
}

TEST_F(DialogWorld, BuySellMapRoundTrip)
{
    RoundTrip<CDlgPropBuySellOptionsVolumeMap, CBuySellOptionsVolumeMapProperties>(
        &CBuySellOptionsVolumeMapProperties::callSellColor, CDlgPropBuySellOptionsVolumeMap::kOffsetId,
        "101");
}

TEST_F(DialogWorld, KVSentimentRoundTrip)
{
    // This dialog is given no edit to break, so the range-check part of the round trip is skipped.
    RoundTrip<CDlgPropKVOptionsVolumeSentiment, CKVOptionsVolumeSentimentProperties>(
        &CKVOptionsVolumeSentimentProperties::historicColor, 0, nullptr);
}

TEST_F(DialogWorld, KVGammaSqzRoundTrip)
{
    RoundTrip<CDlgPropKVGammaSqz, CKVGammaSqzProperties>(&CKVGammaSqzProperties::backgroundColor, 1972, "51");
}

TEST_F(DialogWorld, GammaSqzRoundTrip)
{
    RoundTrip<CDlgPropGammaSqz, CGammaSqzProperties>(&CGammaSqzProperties::callsCurrentColor, 1076, "11");
}

TEST_F(DialogWorld, IntraMapRoundTrip)
{
    RoundTrip<CDlgPropIntraOptionsVolumeMap, CIntraOptionsVolumeMapProperties>(
        &CIntraOptionsVolumeMapProperties::sellPutColor, CDlgPropIntraOptionsVolumeMap::kWidthFactorId, "25");
}

TEST_F(DialogWorld, IntraSentimentRoundTrip)
{
    // Here the refused value lies below the range; the other round trips with a bad edit use one
    // above it.
    RoundTrip<CDlgPropIntraOptionsVolumeSentiment, CIntraOptionsVolumeSentimentProperties>(
        &CIntraOptionsVolumeSentimentProperties::pvCallColor, 1076, "0");
}

TEST_F(DialogWorld, UnderlyingSentimentRoundTrip)
{
    RoundTrip<CDlgPropIntraUnderlyingVolumeSentiment, CIntraUnderlyingVolumeSentimentProperties>(
        &CIntraUnderlyingVolumeSentimentProperties::putSellColor, 0, nullptr);
}

TEST_F(DialogWorld, ProfileMapRoundTrip)
{
    // Typing accepts up to 90 skip days; 91 is refused.
    RoundTrip<CDlgPropQPOptionsVolumeMap, CQPOptionsVolumeMapProperties>(
        &CQPOptionsVolumeMapProperties::altCallColor, 2090, "91");
}

TEST_F(DialogWorld, GammaSqzPresetsFillTheExpirationEdits)
{
    CDlgPropGammaSqz dialog(&parent);
    Open(dialog);
    // The preset button writes into the four edits and leaves it at that; the block follows when
    // UpdateData reads them.
    Click(dialog, 34643);
    EXPECT_EQ(Text(dialog, 1067), "1");
    EXPECT_EQ(Text(dialog, 2090), "5");
    EXPECT_EQ(Text(dialog, 1074), "2");
    EXPECT_EQ(Text(dialog, 2091), "2");
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    // Checks that the text in the edits also passes the range checks and arrives in the block.
    EXPECT_EQ(dialog.monthsToUse, 1);
    dialog.DestroyWindow();
}

TEST_F(DialogWorld, KVGammaSqzAlternativeThresholdSwitchesTheEdits)
{
    CDlgPropKVGammaSqz dialog(&parent);
    Open(dialog);
    // The alternative threshold is on by default, so the first checks describe a new dialog, and
    // the click below switches it off.
    ASSERT_EQ(dialog.useAltThreshold, 1);
    EXPECT_TRUE(dialog.GetDlgItem(1973)->IsWindowEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(1895)->IsWindowEnabled());
    // Setting the box sends no notification, so the click must follow for the dialog to switch its
    // edits.
    dialog.CheckDlgButton(2171, BST_UNCHECKED);
    Click(dialog, 2171);
    EXPECT_FALSE(dialog.GetDlgItem(1973)->IsWindowEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(1974)->IsWindowEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(1895)->IsWindowEnabled());
    dialog.DestroyWindow();
}

TEST_F(DialogWorld, SentimentSoundChoosers)
{
    EXPECT_EQ(SoundDisplayName(""), "[System]");
    EXPECT_EQ(SoundDisplayName("/home/u/sounds/bell.wav"), "bell.wav");
    // Backslashes separate folders as well as slashes do, whatever the platform.
    EXPECT_EQ(SoundDisplayName("C:\\Sounds\\ding.wav"), "ding.wav");

    CDlgPropIntraOptionsVolumeSentiment dialog(&parent);
    // Set before the dialog opens, so its name is shown from the start.
    dialog.putsSound = "/x/alarm.wav";
    Open(dialog);
    EXPECT_EQ(Text(dialog, CDlgPropIntraOptionsVolumeSentiment::kCallsSoundNameId), "[System]");
    EXPECT_EQ(Text(dialog, CDlgPropIntraOptionsVolumeSentiment::kPutsSoundNameId), "alarm.wav");
    // The hook takes the place of the file dialog: it fills in a path and answers OK.
    const FileDialogHook previous = SetFileDialogHook(
        [](const FileDialogRequest&, std::string* path)
        {
            *path = "/y/chime.wav";
            return IDOK;
        });
    Click(dialog, CDlgPropIntraOptionsVolumeSentiment::kCallsBrowseId);
    SetFileDialogHook(previous);
    EXPECT_EQ(dialog.callsSound, "/y/chime.wav");
    EXPECT_EQ(Text(dialog, CDlgPropIntraOptionsVolumeSentiment::kCallsSoundNameId), "chime.wav");
    // Going back to the system sound clears the path, and an empty path is shown as "[System]".
    Click(dialog, CDlgPropIntraOptionsVolumeSentiment::kPutsSystemId);
    EXPECT_TRUE(dialog.putsSound.empty());
    EXPECT_EQ(Text(dialog, CDlgPropIntraOptionsVolumeSentiment::kPutsSoundNameId), "[System]");
    dialog.DestroyWindow();
}

TEST_F(DialogWorld, OkTakesTheChosenExpirationAndApplyDoesNot)
{
    const std::vector<OptionExpirationText> expirations = {{1000, "Jan 1"}, {2000, "Feb 1"}, {3000, "Mar 1"}};
    CDlgPropKVOptionsVolumeSentiment dialog(&parent);
    // The dialog keeps a pointer to the list, so the list is declared first and outlives it.
    dialog.expirations = &expirations;
    dialog.selectedExpiration = 2000;
    Open(dialog);
    // The expiration 2000 is the second of the three, hence index 1.
    EXPECT_EQ(Selected(dialog, COptionsVolumeDialog::kExpirationComboId), 1);
    dialog.GetDlgItem(COptionsVolumeDialog::kExpirationComboId)->SendMessage(CB_SETCURSEL, 2, 0);
    // Apply leaves the chosen expiration at 2000 although the combo already stands on the third
    // entry; OK then takes 3000.
    Click(dialog, IDC_STUDY_APPLY);
    EXPECT_EQ(dialog.selectedExpiration, 2000);
    Click(dialog, IDOK);
    EXPECT_EQ(dialog.selectedExpiration, 3000);
    // The block edited by the dialog hands the count and the expiration over.
    EXPECT_EQ(StrikeCountOfBlock(dialog, dialog.strikeCount), 5);
    EXPECT_EQ(ExpirationOfBlock(dialog, -1), 3000);
    CKVOptionsVolumeSentimentProperties plain;
    // A plain block carries neither a dialog's count nor its expiration, so the second argument
    // comes back unchanged.
    EXPECT_EQ(StrikeCountOfBlock(plain, 7), 7);
    EXPECT_EQ(ExpirationOfBlock(plain, -1), -1);
}

TEST_F(DialogWorld, OptionsVolumeMapRoundTrip)
{
    // 25 months out fails the range check: "Save As Default" then writes nothing.
    RoundTrip<CDlgPropOptionsVolumeMap, COptionsVolumeMapProperties>(&COptionsVolumeMapProperties::historicColor,
                                                                    1067, "25");
}
