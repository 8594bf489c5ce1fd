// The study property dialog base: "Apply" with validation and where the
// study goes to work, "Remove", "Save As Default", "Factory Settings", the
// new-study load order seen in the dialog, and the control helpers.
#include "studies/framework/StudyDialog.h"
#include "chart/ChartInfo.h"
#include "core/util/PrivateFonts.h"
#include "core/util/UserFolder.h"
#include "platform/base/ControlMessages.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/Application.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyHost.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using studytest::FakeProperties;
using studytest::FakeRoot;
using studytest::FakeStudy;
using studytest::TempFolder;

namespace
{
// The control ids below must match the controls in the template with this id, since the tests
// reach every control by number.
constexpr UINT kDialogId = 9300;
constexpr int kPeriodEdit = 1001;
constexpr int kLevelEdit = 1002;
constexpr int kSourceCombo = 1066;
constexpr int kBandsCheck = 1003;
constexpr int kBandEdit = 1004;

// The dialog is its own parameter block: it inherits period and level, so the data exchange moves
// the controls straight into the values that are later applied or saved.
class CDlgPropFake : public CStudyDialog, public FakeProperties
{
public:
    explicit CDlgPropFake(CWnd* parent) : CStudyDialog(kDialogId, parent) {}

    // An empty error means the values are accepted. The exchange below puts no range on level, so
    // this is what refuses 150; 100 is refused too, while 99.9 passes.
    void Validate(std::string& error) override { error = level >= 100 ? "The level must lie below 100" : ""; }
    int reloads = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, kPeriodEdit, period);
        // Checks the value read by the line above, so it has to come after that transfer. A period
        // of 0 is refused here.
        DDV_MinMaxInt(dx, period, 1, 1000);
        DDX_Text(dx, kLevelEdit, level);
    }
    void OnBlockReloaded() override { ++reloads; }
};

// A study whose dialog is the test dialog; `script` runs inside its modal loop.
class DialogStudy : public FakeStudy
{
public:
    // The name "RSI" shows up again in the default file name UserRSI.kvs. The chart may be null;
    // the tests that do not press "Apply" pass none.
    DialogStudy(CStudy* source, CChartInfo* c) : FakeStudy(source, 4, "RSI") { chart = c; }

    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override
    {
        // Posted before the dialog starts because the modal call below does not return until the
        // dialog ends. The callback therefore runs inside the modal loop and can drive the dialog
        // from there.
        PostToUiThread(
            [this]
            {
                // Stays null if no dialog appears within five seconds; the script and the forced
                // close are then both skipped.
                CDlgPropFake* dialog = nullptr;
                // The dialog is the active modal window by now.
                if (uitest::PumpUntil([&] { return open != nullptr; }, 5000))
                    dialog = open;
                if (dialog != nullptr && script)
                    script(*dialog);
                // If the script leaves the dialog open, it is ended after five seconds so that the
                // test cannot hang in the modal loop.
                if (dialog != nullptr && !uitest::PumpUntil([&] { return !dialog->ContinueModal(); }, 5000))
                    dialog->EndDialog(-2);
            });
        // The study is passed twice, once as the study and once as the parameter block that the
        // dialog edits.
        return EditStudyProperties<CDlgPropFakeSpy, FakeProperties>(*this, *this, parent, choices, isNew, 0);
    }
    void ApplyProperties(const CStudyProperties& block) override
    {
        // Assigns only the parameter part of the study and leaves the rest alone. The cast to a
        // reference throws if the block is of another type.
        static_cast<FakeProperties&>(*this) = dynamic_cast<const FakeProperties&>(block);
        ++applies;
    }

    // Lets the script find the open dialog.
    class CDlgPropFakeSpy : public CDlgPropFake
    {
    public:
        explicit CDlgPropFakeSpy(CWnd* parent) : CDlgPropFake(parent) {}
        BOOL OnInitDialog() override
        {
            // The base initialises first, so by the time `open` is set the script finds the
            // controls ready.
            const BOOL result = CDlgPropFake::OnInitDialog();
            open = this;
            return result;
        }
        // Clearing the pointer makes the next run wait for its own dialog instead of using a
        // destroyed one.
        ~CDlgPropFakeSpy() override { open = nullptr; }
    };

    // Static because the spy is created inside EditStudyProperties, out of the test's reach. It
    // holds one pointer, so only one such dialog can be open at a time.
    static inline CDlgPropFake* open = nullptr;
    std::function<void(CDlgPropFake&)> script;
    int applies = 0;
};

// The chart window: "Apply" hands the study to it.
class HostChartPane : public CStudyChartPane
{
public:
    HostChartPane() : CStudyChartPane(kLinkChannelAll, 1) {}
    CWnd* GetHostWindow() override { return this; }
    CStudy* GetDefaultSource() override { return nullptr; }
    std::vector<std::vector<CStudy*>> GetPaneStudies() const override { return {}; }
    // Records the pointer without taking ownership, since the studies are locals of the tests.
    // Setting `placed` marks the study as being on the chart.
    void AddStudy(CStudy* study) override
    {
        added.push_back(study);
        study->placed = true;
    }
    void RemovePlacedStudy(CStudy*) override {}
    void ResetView() override {}
    int CountStudiesInApplication(int) const override { return 0; }

    std::vector<CStudy*> added;
};

// Has to be a window, to serve as the chart's secondary focus, and an IStudyApplyView, to receive
// the study.
class RiskGraphLikeView : public CWnd, public IStudyApplyView
{
public:
    void ApplyStudy(CStudy* study) override { applied.push_back(study); }
    std::vector<CStudy*> applied;
};

class StudyDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        // Message boxes are answered with IDOK and only recorded; a real one would block the test.
        // Data exchange messages go into the same list, so its size counts both kinds.
        previousHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messages.push_back(text);
                return IDOK;
            });
        SetDataExchangeMessageHook([this](const std::string& text) { messages.push_back(text); });
        oldFolder = GetUserFolder();
        SetUserFolder(folder.path.string());
        // Saving the defaults needs this folder to exist. The test for a failed save points at a
        // folder that is missing.
        std::filesystem::create_directories(folder.path / "Study Defaults");
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousHook);
        SetDataExchangeMessageHook(nullptr);
        SetUserFolder(oldFolder);
    }
    // A modeless dialog on the study, as the modal run would show it.
    void Open(CDlgPropFake& dialog, CStudy& study)
    {
        // The paths and the study are set before Create because the dialog's initialisation runs
        // inside that call.
        study.BuildDefaultFilePaths(dialog.files);
        dialog.study = &study;
        ASSERT_TRUE(dialog.Create(kDialogId, &parent));
    }
    // Sent, not posted, so the button's handler has finished when this returns and the results can
    // be checked at once.
    void Click(CWnd& dialog, int id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::string Text(CWnd& dialog, int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }

    CWnd parent;
    TempFolder folder;
    std::string oldFolder;
    std::vector<std::string> messages;
    MessageBoxHook previousHook;
    FakeRoot root{{1, 2, 3}};
};

TEST_F(StudyDialogTest, ApplyTakesTheControlsAndPutsTheStudyToWorkAtOnce)
{
    HostChartPane pane;
    // The chart belongs to the pane, which is how "Apply" gets from the study to pane.added.
    DialogStudy study(&root, &pane.GetChartInfo());
    CDlgPropFake dialog(&parent);
    Open(dialog, study);

    dialog.SetDlgItemText(kPeriodEdit, "21");
    dialog.SetDlgItemText(kLevelEdit, "80");
    Click(dialog, IDC_STUDY_APPLY);
    EXPECT_EQ(study.applies, 1);
    EXPECT_EQ(study.period, 21);
    EXPECT_EQ(pane.added, std::vector<CStudy*>{&study});
    EXPECT_TRUE(study.placed);
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr) << "the dialog stays open";
    EXPECT_TRUE(messages.empty());
}

// The two cases fail at different stages. Period 21 passes its range but level 150 fails Validate,
// while period 0 already fails in the data exchange.
TEST_F(StudyDialogTest, RefusedValuesApplyNothing)
{
    struct Case
    {
        const char* period;
        const char* level;
        const char* message; // null: the data exchange's own message
    };
    for (const Case c : {Case{"21", "150", "The level must lie below 100"}, Case{"0", "50", nullptr}})
    {
        HostChartPane pane;
        DialogStudy study(&root, &pane.GetChartInfo());
        // 9 is neither typed value, so any write to the study would be seen.
        study.period = 9;
        CDlgPropFake dialog(&parent);
        Open(dialog, study);
        // The list is shared by both cases, and the check below expects exactly one message per
        // case.
        messages.clear();
        dialog.SetDlgItemText(kPeriodEdit, c.period);
        dialog.SetDlgItemText(kLevelEdit, c.level);
        Click(dialog, IDC_STUDY_APPLY);
        EXPECT_EQ(study.applies, 0) << c.period << " " << c.level;
        EXPECT_EQ(study.period, 9);
        EXPECT_TRUE(pane.added.empty());
        ASSERT_EQ(messages.size(), 1u);
        if (c.message != nullptr)
        {
            EXPECT_EQ(messages[0], c.message);
        }
    }
}

TEST_F(StudyDialogTest, ApplyOnARiskGraphChartGoesToTheView)
{
    HostChartPane pane;
    RiskGraphLikeView view;
    CChartInfo& chart = pane.GetChartInfo();
    chart.focusOption = 1;
    // With the risk graph option on and a view in this place, "Apply" goes to the view and the
    // pane gets nothing.
    chart.secondaryFocus = &view;
    DialogStudy study(&root, &chart);
    CDlgPropFake dialog(&parent);
    Open(dialog, study);
    dialog.SetDlgItemText(kPeriodEdit, "5");
    Click(dialog, IDC_STUDY_APPLY);
    EXPECT_EQ(view.applied, std::vector<CStudy*>{&study});
    EXPECT_TRUE(pane.added.empty());

    // Without a study the button does nothing.
    CDlgPropFake lone(&parent);
    // Created without Open, so its study pointer was not set.
    ASSERT_TRUE(lone.Create(kDialogId, &parent));
    Click(lone, IDC_STUDY_APPLY);
    EXPECT_EQ(view.applied.size(), 1u);
}

TEST_F(StudyDialogTest, SaveAsDefaultThenFactorySettings)
{
    DialogStudy study(&root, nullptr);
    CDlgPropFake dialog(&parent);
    Open(dialog, study);
    dialog.SetDlgItemText(kPeriodEdit, "33");
    dialog.SetDlgItemText(kLevelEdit, "60");
    Click(dialog, IDC_STUDY_SAVE_DEFAULT);
    FakeProperties saved;
    ASSERT_TRUE(saved.LoadFile(dialog.files.userPath));
    EXPECT_EQ(saved.period, 33);
    EXPECT_EQ(saved.level, 60.0);

    // No factory file: the built-in defaults.
    Click(dialog, IDC_STUDY_FACTORY_SETTINGS);
    // The user file just saved holds 33, yet the field shows 14: this button does not read the
    // user's defaults.
    EXPECT_EQ(Text(dialog, kPeriodEdit), "14");
    EXPECT_EQ(dialog.reloads, 1);

    // A factory file: its values.
    FakeProperties factory;
    factory.period = 50;
    ASSERT_TRUE(factory.SaveFile(dialog.files.factoryPath));
    Click(dialog, IDC_STUDY_FACTORY_SETTINGS);
    EXPECT_EQ(dialog.period, 50);
    EXPECT_EQ(Text(dialog, kPeriodEdit), "50");

    // A damaged factory file leaves nothing of itself behind.
    std::filesystem::resize_file(dialog.files.factoryPath,
                                 std::filesystem::file_size(dialog.files.factoryPath) - 3);
    // The file is now three bytes short. The dialog still held 50, so getting 14 shows that
    // neither the old value nor a partly read one survives.
    Click(dialog, IDC_STUDY_FACTORY_SETTINGS);
    EXPECT_EQ(dialog.period, FakeProperties::kDefaultPeriod);
    EXPECT_EQ(Text(dialog, kPeriodEdit), "14");
    EXPECT_EQ(study.applies, 0) << "neither button touches the study";
    EXPECT_TRUE(messages.empty());
}

TEST_F(StudyDialogTest, SaveAsDefaultThatCannotWriteSaysSo)
{
    DialogStudy study(&root, nullptr);
    CDlgPropFake dialog(&parent);
    Open(dialog, study);
    // Replaced after Open, which fills in the normal paths.
    dialog.files.userPath = folder.File("missing/folder/UserRSI.kvs");
    Click(dialog, IDC_STUDY_SAVE_DEFAULT);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could not be saved"), std::string::npos);
}

TEST_F(StudyDialogTest, NewStudyOpensWithItsDefaultsAndOkAppliesThem)
{
    struct Case
    {
        const char* name;
        bool userFile;
        bool damaged;
        const char* shown;
    };
    for (const Case c : {Case{"user file", true, false, "42"}, Case{"damaged user file", true, true, "14"},
                         Case{"no file", false, false, "14"}})
    {
        // Removes what the previous case left behind; a file that is not there is no error for
        // this call.
        std::filesystem::remove(folder.path / "Study Defaults" / "UserRSI.kvs");
        if (c.userFile)
        {
            FakeProperties user;
            user.period = 42;
            // Must be the path the study derives from its own name, or the file would not be
            // found.
            const std::string path = (folder.path / "Study Defaults" / "UserRSI.kvs").string();
            ASSERT_TRUE(user.SaveFile(path));
            if (c.damaged)
                std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
        }
        DialogStudy study(&root, nullptr);
        std::string shown;
        study.script = [&](CDlgPropFake& dialog)
        {
            // The text is read before the click, because the dialog is gone once EditProperties
            // returns.
            shown = Text(dialog, kPeriodEdit);
            Click(dialog, IDOK);
        };
        EXPECT_EQ(study.EditProperties(&parent, {}, true), kStudyDialogOk) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(std::to_string(study.period), c.shown) << c.name;
        EXPECT_EQ(study.applies, 1) << c.name;
    }
}

TEST_F(StudyDialogTest, ModalResults)
{
    struct Case
    {
        int button;
        int result;
        int applies;
    };
    // Cancel and both ways of removing must leave the study alone. The last case sends the result
    // code itself as a command id and gets the same result as the button.
    for (const Case c : {Case{IDCANCEL, kStudyDialogCancel, 0}, Case{IDC_STUDY_REMOVE, kStudyDialogRemove, 0},
                         Case{kStudyDialogRemove, kStudyDialogRemove, 0}})
    {
        DialogStudy study(&root, nullptr);
        study.period = 7;
        study.script = [&](CDlgPropFake& dialog)
        {
            EXPECT_EQ(Text(dialog, kPeriodEdit), "7") << "an existing study keeps its own parameters";
            // An edit that has to be lost: the study must still hold 7 afterwards.
            dialog.SetDlgItemText(kPeriodEdit, "99");
            Click(dialog, c.button);
        };
        EXPECT_EQ(study.EditProperties(&parent, {}, false), c.result) << c.button;
        EXPECT_EQ(study.applies, c.applies) << c.button;
        EXPECT_EQ(study.period, 7) << c.button;
    }
}

TEST_F(StudyDialogTest, ControlHelpersSkipMissingControls)
{
    CDlgPropFake dialog(&parent);
    ASSERT_TRUE(dialog.Create(kDialogId, &parent));
    // No control has this id, so the call must simply return.
    FillPriceFieldCombo(&dialog, 4242);
    FillPriceFieldCombo(&dialog, kSourceCombo);
    CWnd* combo = dialog.GetDlgItem(kSourceCombo);
    ASSERT_EQ(combo->SendMessage(CB_GETCOUNT, 0, 0), 6);
    // CB_GETLBTEXT takes no buffer length, so the buffer must be large enough beforehand. The
    // string keeps all 64 characters, hence the comparison through c_str(), which ends at the
    // terminator.
    std::string last(64, '\0');
    combo->SendMessage(CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(last.data()));
    EXPECT_STREQ(last.c_str(), "(H + L + C) / 3");
    // Emptied first so that the 4 entries counted below can come only from the second fill.
    combo->SendMessage(CB_RESETCONTENT, 0, 0);
    FillOHLCFieldCombo(&dialog, kSourceCombo);
    EXPECT_EQ(combo->SendMessage(CB_GETCOUNT, 0, 0), 4);

    // The missing id stands beside a real one to show that it is skipped while the other is still
    // handled.
    const int ids[] = {kBandEdit, 4242};
    for (const bool checked : {false, true})
    {
        dialog.CheckDlgButton(kBandsCheck, checked ? BST_CHECKED : BST_UNCHECKED);
        EnableWhenChecked(&dialog, kBandsCheck, ids, 2);
        EXPECT_EQ(dialog.GetDlgItem(kBandEdit)->IsWindowEnabled() != FALSE, checked);
        // Reverses the state the previous call set. Unchecked, the edit is first disabled and then
        // enabled; checked, it goes the other way, so each helper is seen doing both.
        EnableWhenUnchecked(&dialog, kBandsCheck, ids, 2);
        EXPECT_EQ(dialog.GetDlgItem(kBandEdit)->IsWindowEnabled() != FALSE, !checked);
    }
}
} // namespace
