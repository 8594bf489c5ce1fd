/*
 * Moves parameters between a study dialog's controls, its own parameter block, the study and the
 * default files. Values pass from the controls through the block on their way to the study or the
 * user file, and factory settings take the opposite way, from the block to the controls. The
 * helpers at the end fill and enable controls and switch a study's source when the dialog's choice
 * has changed.
 */
#include "studies/framework/StudyDialog.h"

#include "chart/ChartInfo.h"
#include "chart/ChartPane.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Folders.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyHost.h"
#include "studies/framework/StudyProperties.h"

namespace studydialogdetail
{
CStudyDialog* g_openDialog = nullptr; // UI thread only
} // namespace studydialogdetail

CStudyDialog::CStudyDialog(UINT templateId, CWnd* parent) : CMXThemedChromeDialog(templateId, parent, true) {}

CStudyDialog::~CStudyDialog()
{
    // A dialog opened later may have taken the pointer over, so only the dialog it still names
    // clears it.
    if (studydialogdetail::g_openDialog == this)
        studydialogdetail::g_openDialog = nullptr;
}

CStudyDialog* CStudyDialog::GetOpenStudyDialog()
{
    return studydialogdetail::g_openDialog;
}

BOOL CStudyDialog::OnInitDialog()
{
    // Set before the base class initialises, so code that runs during that step already finds this
    // dialog.
    studydialogdetail::g_openDialog = this;
    return CMXThemedChromeDialog::OnInitDialog();
}

void CStudyDialog::Validate(std::string& error)
{
    error.clear();
}

CStudyProperties* CStudyDialog::GetBlock()
{
    // A cross-cast: the block is a sibling base of the concrete dialog, so the base class can
    // reach it only at run time.
    return dynamic_cast<CStudyProperties*>(this);
}

bool CStudyDialog::Apply()
{
    // The controls must reach the block before validation, because the checks and the study both
    // read the block.
    if (!UpdateData(TRUE) || study == nullptr)
        return false;
    std::string error;
    Validate(error);
    if (!error.empty())
    {
        AfxMessageBox(error, MB_OK);
        return false;
    }
    // From here the study has the new values, even if no chart or view is found to show them.
    if (const CStudyProperties* block = GetBlock())
        study->ApplyProperties(*block);
    CChartInfo* chart = study->chart;
    if (chart == nullptr)
        return true;
    // With a focus option and a secondary focus set, the chart pane is not tried, even when that
    // focus is no study view.
    if (chart->focusOption != 0 && chart->secondaryFocus != nullptr)
    {
        if (auto* view = dynamic_cast<IStudyApplyView*>(chart->secondaryFocus))
            view->ApplyStudy(study);
    }
    else if (auto* host = dynamic_cast<IStudyChartHost*>(chart->chartPane))
    {
        host->AddStudy(study);
    }
    return true;
}

bool CStudyDialog::SaveAsDefault()
{
    CStudyProperties* block = GetBlock();
    if (block == nullptr || !UpdateData(TRUE))
        return false;
    std::string error;
    if (files.userPath.empty())
        error = "the study has no default-settings file";
    else
    {
        // Converted after the controls were read, since reading them fills the block in its dialog
        // form.
        BlockToFileForm();
        if (block->SaveFile(files.userPath, &error))
            return true;
    }
    AfxMessageBox("The default settings could not be saved: " + error, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CStudyDialog::LoadFactorySettings()
{
    CStudyProperties* block = GetBlock();
    if (block == nullptr)
        return;
    // The defaults come first, so a missing factory file still leaves a complete block.
    block->SetDefaults();
    // A damaged factory file must not leave half of its values behind.
    if (!files.factoryPath.empty() && FileExists(files.factoryPath) && !block->LoadFile(files.factoryPath))
        block->SetDefaults();
    // The reverse conversion has to precede UpdateData, which copies the block's fields into the
    // controls.
    BlockToDialogForm();
    if (GetSafeHwnd() != nullptr)
        UpdateData(FALSE);
    OnBlockReloaded();
}

BOOL CStudyDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case IDC_STUDY_APPLY:
        Apply();
        return TRUE;
    case IDC_STUDY_REMOVE:
    case kStudyDialogRemove:
        EndDialog(kStudyDialogRemove);
        return TRUE;
    case IDC_STUDY_SAVE_DEFAULT:
        SaveAsDefault();
        return TRUE;
    case IDC_STUDY_FACTORY_SETTINGS:
        LoadFactorySettings();
        return TRUE;
    default:
        return CMXThemedChromeDialog::OnCommand(wParam, lParam);
    }
}

namespace
{
void FillFieldCombo(CWnd* dialog, int comboId, int fieldCount)
{
    CWnd* combo = dialog != nullptr ? dialog->GetDlgItem(comboId) : nullptr;
    if (combo == nullptr)
        return;
    // Strings are added in field order, so in an empty, unsorted combo the list index equals the
    // field number.
    for (int field = 0; field < fieldCount; ++field)
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PriceFieldName(field)));
}

void EnableByCheck(CWnd* dialog, int checkId, const int* ids, int count, bool whenChecked)
{
    if (dialog == nullptr)
        return;
    const bool checked = dialog->IsDlgButtonChecked(checkId) == BST_CHECKED;
    // Enabled when the two flags agree: an unchecked box with whenChecked false gives false ==
    // false, so the control is enabled.
    for (int i = 0; i < count; ++i)
        if (CWnd* control = dialog->GetDlgItem(ids[i]))
            control->EnableWindow(checked == whenChecked);
}
} // namespace

void FillPriceFieldCombo(CWnd* dialog, int comboId)
{
    FillFieldCombo(dialog, comboId, 6);
}

void FillOHLCFieldCombo(CWnd* dialog, int comboId)
{
    FillFieldCombo(dialog, comboId, 4);
}

void SetSpinRange(CWnd* dialog, int spinId, int lower, int upper)
{
    if (CWnd* spin = dialog != nullptr ? dialog->GetDlgItem(spinId) : nullptr)
        spin->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

void EnableWhenChecked(CWnd* dialog, int checkId, const int* ids, int count)
{
    EnableByCheck(dialog, checkId, ids, count, true);
}

void EnableWhenUnchecked(CWnd* dialog, int checkId, const int* ids, int count)
{
    EnableByCheck(dialog, checkId, ids, count, false);
}

void FollowSourceChoice(CStudy& study, const CStudyProperties& block, int chosen, int& source)
{
    const auto* dialog = dynamic_cast<const CStudyDialog*>(&block);
    // The tests run in this order so that an unchanged choice never touches the study's input.
    // With source 1 and chosen 3, source becomes 3 only if the study accepts the input; otherwise
    // it stays 1.
    if (dialog != nullptr && chosen != source && study.SetInputFromChoice(dialog->inputChoices, chosen))
        source = chosen;
}
