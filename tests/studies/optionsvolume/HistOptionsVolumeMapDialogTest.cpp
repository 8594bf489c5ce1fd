// The options sentiment's property dialog: the controls show and take the
// settings, the deviation multipliers step by 0.1, "Save As Default" writes
// the shown settings and nothing when a range check fails, and "Factory
// Settings" brings back the factory file or the built-in defaults.
#include "studies/optionsvolume/DlgPropHistOptionsVolumeMap.h"

#include "core/util/PrivateFonts.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/Application.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace histovmdialog_test
{
// Runs the property dialog as a real window under a plain popup parent, driven by messages instead
// of a user. Message boxes and data exchange messages are caught by hooks and gathered in one
// list, so a failed check can be seen and does not wait for a click. The default files live in a
// temporary folder. SetUp does not create the dialog: a test may first set members, which Create
// then shows.
class HistOptionsVolumeMapDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        // The hook answers IDOK at once, since a real box would hold up the test.
        previousBoxHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messages.push_back(text);
                return IDOK;
            });
        SetDataExchangeMessageHook([this](const std::string& text) { messages.push_back(text); });
        // The paths are set before any button can be clicked, so saving and loading stay inside
        // the temporary folder.
        dialog.files = {folder.File("User.kvs"), folder.File("Factory.kvs")};
    }
    void TearDown() override
    {
        // A test may end before Create has run, so the handle is checked. The dialog window goes
        // before the parent window it was created under.
        if (dialog.GetSafeHwnd() != nullptr)
            dialog.DestroyWindow();
        // Both hooks capture this fixture, so they must be taken out before it is destroyed.
        SetMessageBoxHook(previousBoxHook);
        SetDataExchangeMessageHook(nullptr);
        parent.DestroyWindow();
    }
    void Click(int id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::string Text(int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }
    // Sends the notification that a spin control gives its parent when pressed. The dialog must
    // already be created, as the spin's handle is looked up here.
    void Step(int spinId, int delta)
    {
        NMUPDOWN change;
        change.hdr.hwndFrom = dialog.GetDlgItem(spinId)->GetSafeHwnd();
        change.hdr.idFrom = static_cast<UINT_PTR>(spinId);
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = delta;
        dialog.SendMessage(WM_NOTIFY, static_cast<WPARAM>(spinId), reinterpret_cast<LPARAM>(&change));
    }

    // The dialog is built with the address of parent, so parent is declared first and is destroyed
    // last.
    CWnd parent;
    testsupport::TempFolder folder;
    std::vector<std::string> messages;
    MessageBoxHook previousBoxHook;
    CDlgPropHistOptionsVolumeMap dialog{&parent};
};

TEST_F(HistOptionsVolumeMapDialogTest, ControlsShowAndTakeTheSettings)
{
    // These values are set before Create, so the checks that follow show that the dialog fills its
    // controls from its members when it opens.
    dialog.strikesChoice = 3;
    dialog.putCallBands.lookBack = 90;
    dialog.putCallUpper = 180.5;
    dialog.displayRatios = 1;
    ASSERT_TRUE(dialog.Create(CDlgPropHistOptionsVolumeMap::kTemplateId, &parent));
    EXPECT_EQ(dialog.GetDlgItem(4049)->SendMessage(CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(Text(1654), "90");
    EXPECT_EQ(dialog.IsDlgButtonChecked(1969), BST_CHECKED);
    EXPECT_EQ(Text(CDlgPropHistOptionsVolumeMap::kPutCallMultiplierId), "2.0");
    for (int pen = 0; pen < CHistOptionsVolumeMapProperties::kPenCount; ++pen)
        ASSERT_NE(dialog.GetLineEdit(pen), nullptr) << pen;

    // Now the other direction: the controls are changed and UpdateData(TRUE) must carry their
    // contents into the members.
    dialog.SetDlgItemText(1071, "12");
    dialog.SetDlgItemText(1037, "95.5");
    dialog.GetDlgItem(1032)->SendMessage(CB_SETCURSEL, 2, 0);
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.averageRatioLength, 12);
    EXPECT_EQ(dialog.putCallLower, 95.5);
    EXPECT_EQ(dialog.display, 2);
}

TEST_F(HistOptionsVolumeMapDialogTest, MultipliersStepByATenthOnTheirSpins)
{
    // A negative delta raises the value, following the up-down control's sign. 2.04 stepped down
    // gives 1.94, which is kept to one decimal as 1.9.
    EXPECT_DOUBLE_EQ(CDlgPropHistOptionsVolumeMap::StepMultiplier(2.0, -1), 2.1);
    EXPECT_DOUBLE_EQ(CDlgPropHistOptionsVolumeMap::StepMultiplier(2.04, 1), 1.9);
    ASSERT_TRUE(dialog.Create(CDlgPropHistOptionsVolumeMap::kTemplateId, &parent));
    Step(CDlgPropHistOptionsVolumeMap::kCallPutMultiplierSpinId, -1);
    Step(CDlgPropHistOptionsVolumeMap::kCallPutMultiplierSpinId, -1);
    EXPECT_EQ(Text(CDlgPropHistOptionsVolumeMap::kCallPutMultiplierId), "2.2");
    EXPECT_EQ(Text(CDlgPropHistOptionsVolumeMap::kPutCallMultiplierId), "2.0") << "the other one stays";
}

TEST_F(HistOptionsVolumeMapDialogTest, DefaultFilesRoundTripAndABadRangeWritesNothing)
{
    ASSERT_TRUE(dialog.Create(CDlgPropHistOptionsVolumeMap::kTemplateId, &parent));
    dialog.callPutBands.fillColor = RGB(1, 2, 3);
    dialog.pens[12].width = 5;
    // Pushes the members into the controls, because saving reads the controls. The multiplier is
    // then typed into its control only, so finding 1.5 in the file proves that the save took the
    // shown text.
    dialog.UpdateData(FALSE);
    dialog.SetDlgItemText(CDlgPropHistOptionsVolumeMap::kPutCallMultiplierId, "1.5");
    Click(IDC_STUDY_SAVE_DEFAULT);
    CHistOptionsVolumeMapProperties saved;
    ASSERT_TRUE(saved.LoadFile(dialog.files.userPath));
    EXPECT_EQ(saved.callPutBands.fillColor, RGB(1, 2, 3));
    EXPECT_EQ(saved.putCallBands.deviationMultiplier, 1.5);
    EXPECT_EQ(saved.pens[12].width, 5);

    // The factory file holds what was saved; without it, the built-in defaults.
    std::filesystem::copy_file(dialog.files.userPath, dialog.files.factoryPath);
    // Puts the built-in values back first, so the colour and the multiplier checked next can only
    // have come from the factory file.
    dialog.SetDefaults();
    dialog.UpdateData(FALSE);
    Click(IDC_STUDY_FACTORY_SETTINGS);
    EXPECT_EQ(dialog.callPutBands.fillColor, RGB(1, 2, 3));
    EXPECT_EQ(Text(CDlgPropHistOptionsVolumeMap::kPutCallMultiplierId), "1.5");
    std::filesystem::remove(dialog.files.factoryPath);
    Click(IDC_STUDY_FACTORY_SETTINGS);
    EXPECT_EQ(dialog.callPutBands.fillColor, CHistOptionsVolumeMapProperties().callPutBands.fillColor);
    EXPECT_EQ(dialog.pens[12].width, 2);

    // Each out-of-range entry stops "Save As Default" before it writes.
    const struct
    {
        int id;
        const char* text;
    } bad[] = {{1069, "1"}, {1656, "100"}, {1083, "1"}, {1088, "101"}, {1654, "0"}};
    for (const auto& entry : bad)
    {
        // Removes the file left by an earlier save, so that finding one after the click would mean
        // this entry had been written.
        std::filesystem::remove(dialog.files.userPath);
        dialog.UpdateData(FALSE);
        dialog.SetDlgItemText(entry.id, entry.text);
        // Emptied each round, so every bad entry has to raise a message of its own.
        messages.clear();
        Click(IDC_STUDY_SAVE_DEFAULT);
        EXPECT_FALSE(std::filesystem::exists(dialog.files.userPath)) << entry.id;
        EXPECT_FALSE(messages.empty()) << entry.id;
    }
}
} // namespace histovmdialog_test
