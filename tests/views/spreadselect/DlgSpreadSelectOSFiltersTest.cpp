// "Option Spread Filters": what each kind of control shows and returns, the
// refusal of a day count that is not a number, and the preset buttons, after
// which the caller's set keeps the preset's name unless the user edits again.
#include "views/spreadselect/DlgSpreadSelectOSFilters.h"

#include "core/util/UserFolder.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/CommonDialogs.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/spreadselect/SpreadSelectTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dlgosfilters_test
{
// The control id by which the helper finds this dialog among the windows that may show.
constexpr int kOnlySimpleId = 4662;

void WhenShown(std::function<void(CWnd&)> act)
{
    spreadselect_test::WhenDialogShown(kOnlySimpleId, std::move(act));
}

std::string Text(CWnd& dialog, int id)
{
    std::string text;
    dialog.GetDlgItemText(id, text);
    return text;
}

// CB_SETCURSEL changes the selection without telling the parent, so the CBN_SELCHANGE a user's
// choice would cause is sent by hand. Without it the dialog would not learn of the choice. The
// combo must exist, as the pointer is used unchecked.
void Choose(CWnd& dialog, int comboId, int index)
{
    CWnd* combo = dialog.GetDlgItem(comboId);
    combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Runs each test with the user folder pointed at a temporary one, so presets and defaults written
// here do not touch the real folder. File dialogs are answered by a hook instead of being shown.
class OSFiltersDialogTest : public chart_test::ModalDialogTest
{
protected:
    void SetUp() override
    {
        ModalDialogTest::SetUp();
        // The old folder has to be fetched before it is replaced, or TearDown would have nothing
        // to go back to.
        previousFolder = GetUserFolder();
        SetUserFolder(folder.path.string());
    }
    void TearDown() override
    {
        // The hook is set for the whole process, so it is removed here; left in place it would
        // answer file dialogs in later tests.
        SetFileDialogHook(nullptr);
        SetUserFolder(previousFolder);
        ModalDialogTest::TearDown();
    }
    // An empty path plays a user who cancels, any other path one who picks that file. The answer
    // stays in force for every file dialog until the next call or TearDown, and the path is
    // captured by value because the hook runs after this function has returned.
    void AnswerFileDialog(const std::string& path)
    {
        SetFileDialogHook(
            [path](const FileDialogRequest&, std::string* chosen)
            {
                *chosen = path;
                return path.empty() ? IDCANCEL : IDOK;
            });
    }
    // The header's round: the dialog on `settings`, `act` while it shows, then OK.
    bool EditAndOk(SpreadFilterSettings& settings, std::function<void(CWnd&)> act)
    {
        // The action is only stored here and runs inside EditSettings below, which blocks until
        // the dialog closes. OK is pressed after it, so whatever the action typed or loaded is
        // what OK takes.
        WhenShown(
            [act](CWnd& dialog)
            {
                act(dialog);
                Click(dialog, IDOK);
            });
        return CDlgSpreadSelectOSFilters::EditSettings(settings, &parent);
    }

    testsupport::TempFolder folder;
    std::string previousFolder;
};

// A preset file with extreme numbers: the dialog shows what reads back and paints, and OK
// either takes the set or says what it refuses (Cancel then ends it).
TEST_F(OSFiltersDialogTest, APresetWithExtremeNumbersShowsPaintsAndCloses)
{
    const std::string path = folder.File("Extreme.osf");
    // Writes the factory set as a sound file, from which the damaged images are then derived.
    ASSERT_TRUE(SpreadFilterSettings().WriteFile(path));
    // The images are made once, from the sound file, before the loop begins to overwrite that same
    // path.
    for (const flexi_test::DamagedImage& image : flexi_test::DamagedImages(flexi_test::ReadFileBytes(path)))
    {
        SCOPED_TRACE(image.name);
        flexi_test::WriteFileBytes(path, image.bytes);
        SpreadFilterSettings settings;
        // The result is not checked: whether the file is taken or refused, the dialog must cope
        // with what the settings hold afterwards.
        settings.ReadFile(path);
        // Proves that the action ran at all; without it, a dialog that never opened would pass
        // unnoticed.
        bool shown = false;
        WhenShown(
            [&](CWnd& dialog)
            {
                shown = true;
                const auto start = std::chrono::steady_clock::now();
                EXPECT_FALSE(uitest::PrintWindowToImage(&dialog).pixels.empty());
                EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint);
                // Both lists keep growing over the images, so a refusal is seen by comparing the
                // totals before and after OK and not by asking whether they are empty. A rise
                // means the dialog is still open and needs Cancel, or the modal loop would not
                // end.
                const std::size_t said = refusals.size() + boxes.size();
                Click(dialog, IDOK);
                if (refusals.size() + boxes.size() > said)
                    Click(dialog, IDCANCEL);
            });
        CDlgSpreadSelectOSFilters::EditSettings(settings, &parent);
        EXPECT_TRUE(shown);
    }
}

TEST_F(OSFiltersDialogTest, TheFactorySetShowsItsDecimalsWithZeroBoundsEmpty)
{
    CDlgSpreadSelectOSFilters dialog(&parent);
    dialog.SetSettings(SpreadFilterSettings());
    // Each pair is a control id and the text expected in it. The number of decimals belongs to the
    // field: 0.2500 has four, 50.00 two and 300 none, while a bound of 0 shows as an empty text.
    const std::vector<std::pair<int, const char*>> texts = {
        {4604, "0.2500"},  {4644, ""},     {4643, "0.4000"}, {4658, "50.00"}, {4663, "500.00"},
        {4577, "300"},     {4547, "10"},   {4554, "45"},     {4559, "0.35"},  {4562, ""},
        {4633, "-0.2500"}, {4676, "5.25"}, {4566, "15.00"},
    };
    std::vector<std::string> shown;
    // The starting values are the opposite of the expected ones, or -1 for the combos, so a
    // reading that was never taken cannot pass.
    int zoneShaded = 0, longOn = 0, shortOn = 1;
    LRESULT longBasis = -1, roiBasis = -1;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    for (const auto& [id, expected] : texts)
                                        shown.push_back(Text(dialog, id));
                                    zoneShaded = dialog.IsDlgButtonChecked(4485);
                                    longOn = dialog.IsDlgButtonChecked(4638);
                                    shortOn = dialog.IsDlgButtonChecked(4639);
                                    longBasis = dialog.SendDlgItemMessage(4641, CB_GETCURSEL);
                                    roiBasis = dialog.SendDlgItemMessage(4659, CB_GETCURSEL);
                                    Click(dialog, IDOK);
                                });
    // The texts are gathered before OK is clicked, so once this holds the list is complete and can
    // be indexed below.
    ASSERT_EQ(result, IDOK);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(shown[i], texts[i].second) << "control " << texts[i].first;
    EXPECT_EQ(zoneShaded, BST_CHECKED);
    EXPECT_EQ(longOn, BST_CHECKED);
    EXPECT_EQ(shortOn, BST_UNCHECKED);
    EXPECT_EQ(longBasis, 1) << "Last";
    EXPECT_EQ(roiBasis, 0) << "Max";
    // The round from value to text and back must be exact: a decimal lost in the shown text would
    // count as a change.
    EXPECT_FALSE(dialog.IsChanged()) << "OK without typing keeps every value, the empty bounds 0";
    EXPECT_EQ(dialog.m_settings.m_longCallDeltaMax, 0.0);
}

TEST_F(OSFiltersDialogTest, EditsComeBackNormalisedAndRenameTheSet)
{
    SpreadFilterSettings settings;
    settings.m_name = "Swing.osf";
    ASSERT_TRUE(EditAndOk(settings,
                          [](CWnd& dialog)
                          {
                              Click(dialog, 4657);     // "Max Risk"
                              Click(dialog, 4487);     // long zone "Outside"
                              Choose(dialog, 4659, 2); // ROI on "Trgt Date"
                              Choose(dialog, 4665, 1); // short legs: at least one
                              dialog.SetDlgItemText(4547, "21");
                              // The put deltas are typed with their sign and the lower number
                              // first. They come back without the sign and in rising order, so
                              // -0.6 and -0.3 turn into a minimum of 0.3 and a maximum of 0.6.
                              dialog.SetDlgItemText(4646, "-0.6");
                              dialog.SetDlgItemText(4647, "-0.3");
                              dialog.SetDlgItemText(4661, "");
                              dialog.SetDlgItemText(4583, ""); // short open interest minimum
                          }));
    EXPECT_EQ(settings.m_maxRiskEnabled, 1);
    EXPECT_EQ(settings.m_longZone, 2);
    EXPECT_EQ(settings.m_roiBasis, 2);
    EXPECT_EQ(settings.m_shortMultiLeg, 1);
    EXPECT_EQ(settings.m_longDteMin, 21);
    EXPECT_EQ(settings.m_longPutDeltaMin, 0.3);
    EXPECT_EQ(settings.m_longPutDeltaMax, 0.6);
    EXPECT_EQ(settings.m_roiMin, 0.0) << "an empty field reads as 0";
    EXPECT_EQ(settings.m_shortOiMin, 0.0);
    // The set came in as "Swing.osf", but its values no longer match that preset, so it takes the
    // custom name.
    EXPECT_EQ(settings.m_name, SpreadFilterSettings::kCustomName);

    // A copy goes through the cancelled round. The typed 5 must not reach it, so the 21 from the
    // first round is still there.
    SpreadFilterSettings cancelled = settings;
    WhenShown(
        [](CWnd& dialog)
        {
            dialog.SetDlgItemText(4547, "5");
            Click(dialog, IDCANCEL);
        });
    EXPECT_FALSE(CDlgSpreadSelectOSFilters::EditSettings(cancelled, &parent));
    EXPECT_EQ(cancelled.m_longDteMin, 21);
}

TEST_F(OSFiltersDialogTest, ADayCountThatIsNotANumberKeepsTheDialogOpen)
{
    CDlgSpreadSelectOSFilters dialog(&parent);
    int result = 0;
    EXPECT_TRUE(OkStaysOpen(dialog, {{4548, "ninety"}}, result));
    // OK was refused and the dialog then cancelled. The refusal itself must also have been
    // reported, which the next check covers.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(refusals.empty());
    // Nor is a number field read for the digits it begins with.
    CDlgSpreadSelectOSFilters typed(&parent);
    // Emptied so that the count of two below belongs to these two entries alone.
    refusals.clear();
    EXPECT_TRUE(OkStaysOpen(typed, {{4661, "n/a"}}, result));
    EXPECT_TRUE(OkStaysOpen(typed, {{4661, "15abc"}}, result));
    EXPECT_EQ(refusals.size(), 2u);
}

// One settings object passes through all the steps, so each step starts from the name and values
// the one before left. The order matters: the maximum profit minimum goes from 12.5 back to 10 by
// the factory button and to 12.5 again by loading the file saved first.
TEST_F(OSFiltersDialogTest, PresetButtonsLeaveTheSetNamedAfterThePreset)
{
    const std::string path = folder.File("Mine.osf");
    SpreadFilterSettings settings;

    AnswerFileDialog(path);
    ASSERT_TRUE(EditAndOk(settings,
                          [](CWnd& dialog)
                          {
                              // Typed before the save, so the preset file holds 12.5. Nothing
                              // changes between the save and OK, and the set keeps the file's
                              // name.
                              dialog.SetDlgItemText(4667, "12.5");
                              Click(dialog, CDlgSpreadSelectOSFilters::kSaveTemplateId);
                          }));
    EXPECT_EQ(settings.m_name, "Mine.osf");
    EXPECT_EQ(settings.m_maxProfitMin, 12.5);

    // OK alone must not count as an edit, or the set would lose its preset name by merely being
    // looked at.
    ASSERT_TRUE(EditAndOk(settings, [](CWnd&) {}));
    EXPECT_EQ(settings.m_name, "Mine.osf") << "unchanged since the preset";

    ASSERT_TRUE(EditAndOk(settings, [](CWnd& dialog)
                          { Click(dialog, CDlgSpreadSelectOSFilters::kFactorySettingsId); }));
    EXPECT_EQ(settings.m_name, SpreadFilterSettings::kFactoryName);
    EXPECT_EQ(settings.m_maxProfitMin, 10.0);

    std::string shownAfterLoad;
    AnswerFileDialog(path);
    ASSERT_TRUE(EditAndOk(settings,
                          [&](CWnd& dialog)
                          {
                              Click(dialog, CDlgSpreadSelectOSFilters::kLoadTemplateId);
                              // Read while the dialog still shows, which proves that loading
                              // refreshes the controls and not just the settings behind them.
                              shownAfterLoad = Text(dialog, 4667);
                          }));
    EXPECT_EQ(shownAfterLoad, "12.50");
    EXPECT_EQ(settings.m_name, "Mine.osf");
    EXPECT_EQ(settings.m_maxProfitMin, 12.5);

    ASSERT_TRUE(EditAndOk(settings,
                          [](CWnd& dialog)
                          {
                              dialog.SetDlgItemText(4577, "450");
                              Click(dialog, CDlgSpreadSelectOSFilters::kSaveDefaultId);
                          }));
    EXPECT_EQ(settings.m_name, SpreadFilterSettings::kDefaultName);
    // A fresh object reads the default back, so the 450 must really have been stored and not
    // merely kept in the settings at hand.
    SpreadFilterSettings fromDefault;
    ASSERT_TRUE(fromDefault.ReadDefault());
    EXPECT_EQ(fromDefault.m_longVolumeMin, 450.0);

    // Edited again after a preset: the set is the user's own.
    AnswerFileDialog("");
    ASSERT_TRUE(EditAndOk(settings,
                          [](CWnd& dialog)
                          {
                              // The file dialog is answered with Cancel, so this click leaves the
                              // set as it was. The edit after it is what takes the default name
                              // away.
                              Click(dialog, CDlgSpreadSelectOSFilters::kLoadTemplateId); // cancelled
                              dialog.SetDlgItemText(4577, "460");
                          }));
    EXPECT_EQ(settings.m_name, SpreadFilterSettings::kCustomName);
}
} // namespace dlgosfilters_test
