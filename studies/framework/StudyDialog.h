#pragma once
// The base of every study's property dialog. A concrete dialog derives from
// this and from the study's parameter block, so it edits a copy of the
// parameters; the study takes the copy back with CStudy::ApplyProperties.
// The base holds the default-file paths and the study, and handles the
// buttons every study dialog shares: "Apply" puts the edited parameters to
// work at once and keeps the dialog open, "Remove" ends it with
// kStudyDialogRemove, "Save As Default" writes the block to the user file
// and "Factory Settings" reloads it from the built-in defaults and the
// factory file. UI thread only.

#include "platform/base/Types.h"
#include "studies/framework/Study.h"
#include "ui/controls/ThemedDialog.h"

#include <string>

class CStudyProperties;

// The buttons of the study dialog templates.
constexpr int IDC_STUDY_APPLY = 33831;
constexpr int IDC_STUDY_REMOVE = 33805;
constexpr int IDC_STUDY_SAVE_DEFAULT = 33828;
constexpr int IDC_STUDY_FACTORY_SETTINGS = 33829;

class CStudyDialog : public CMXThemedChromeDialog
{
public:
    CStudyDialog(UINT templateId, CWnd* parent);
    ~CStudyDialog() override;

    // The study dialog opened last and still alive, else null (tests answer it).
    static CStudyDialog* GetOpenStudyDialog();

    // The text to show when the entered values are not acceptable; the base
    // accepts everything.
    virtual void Validate(std::string& error);

    // The parameter block the dialog edits: the dialog's own block base, or
    // null for a dialog without one.
    CStudyProperties* GetBlock();

    // The "Apply" button: the controls into the block, validation, then the
    // study takes the block and is put to work. False when nothing was applied.
    bool Apply();
    // "Save As Default": the controls into the block, the block into the
    // user file. False (with a message) when the file could not be written.
    bool SaveAsDefault();
    // "Factory Settings": the built-in defaults, then the factory file when
    // it exists (a damaged one leaves the built-in defaults), shown in the controls.
    void LoadFactorySettings();

    StudyDefaultFiles files;
    CStudy* study = nullptr;
    StudyInputChoices inputChoices;
    COLORREF chartBackground = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // After "Factory Settings" reloaded the block: controls that keep their
    // own copy of a pen (the line editors) rebind to the block.
    virtual void OnBlockReloaded() {}
    // Fields the dialog holds in another form than the files do (a strike
    // count as a combo index): into the file form before "Save As Default"
    // writes, back into the dialog form after "Factory Settings" read.
    virtual void BlockToFileForm() {}
    virtual void BlockToDialogForm() {}
};

// The six price fields ("Open" ... "(H + L + C) / 3") into a combo box of
// the dialog; nothing when there is no such control.
void FillPriceFieldCombo(CWnd* dialog, int comboId);
// Open, high, low and close only.
void FillOHLCFieldCombo(CWnd* dialog, int comboId);
// The range of a spin control of the dialog; nothing when there is no such control.
void SetSpinRange(CWnd* dialog, int spinId, int lower, int upper);
// Each listed control that exists is enabled when the check box is checked
// (EnableWhenChecked) or unchecked (EnableWhenUnchecked), disabled otherwise.
void EnableWhenChecked(CWnd* dialog, int checkId, const int* ids, int count);
void EnableWhenUnchecked(CWnd* dialog, int checkId, const int* ids, int count);

// After OK in a dialog with a "Source:" list: a changed choice becomes the
// study's input when it can, and `source` follows; another editor, the same
// choice or a refused input leaves both as they were.
void FollowSourceChoice(CStudy& study, const CStudyProperties& block, int chosen, int& source);

// How every study opens its dialog (its EditProperties): for a new study its
// own block takes the built-in defaults, then the user or the factory file;
// the dialog edits a copy; "OK" gives the copy back to the study. Answers
// the dialog's result (kStudyDialogOk, kStudyDialogCancel, kStudyDialogRemove).
template <class Dialog, class Block>
int EditStudyProperties(CStudy& study, Block& studyBlock, CWnd* parent, const StudyInputChoices& choices,
                        bool isNew, COLORREF chartBackground)
{
    Dialog dialog(parent);
    study.ApplyDefaultFiles(studyBlock, dialog.files, isNew);
    static_cast<Block&>(dialog) = studyBlock;
    dialog.study = &study;
    dialog.inputChoices = choices;
    dialog.chartBackground = chartBackground;
    const int result = dialog.DoModal();
    if (result == kStudyDialogOk)
        study.ApplyProperties(static_cast<const Block&>(dialog));
    return result;
}

// The same for a study that takes its input from the dialog's "Source:"
// list: a new study's defaults go to the dialog's copy only, so the study's
// own source keeps naming the input it was built on, and a default file that
// chose another source is seen as a change on OK and followed.
template <class Dialog, class Block>
int EditSourcedStudyProperties(CStudy& study, Block& studyBlock, CWnd* parent,
                               const StudyInputChoices& choices, bool isNew)
{
    Dialog dialog(parent);
    Block& edited = dialog;
    study.ApplyDefaultFiles(edited, dialog.files, isNew);
    if (!isNew)
        edited = studyBlock;
    dialog.study = &study;
    dialog.inputChoices = choices;
    dialog.chartBackground = study.ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    if (result == kStudyDialogOk)
        study.ApplyProperties(static_cast<const Block&>(dialog));
    return result;
}

// The same for a study whose dialog shows its input as a position in the
// choices (`choice` of the block) while the block's own value of that field
// is only the default for new studies: an existing study's dialog opens on
// its current input, a new one on the default, and OK follows whatever the
// list shows (ApplyProperties compares it with the current input).
template <class Dialog, class Block>
int EditChosenSourceProperties(CStudy& study, Block& studyBlock, CWnd* parent,
                               const StudyInputChoices& choices, bool isNew, int Block::*choice)
{
    Dialog dialog(parent);
    Block& edited = dialog;
    study.ApplyDefaultFiles(edited, dialog.files, isNew);
    if (!isNew)
    {
        edited = studyBlock;
        edited.*choice = study.FindInputChoice(choices);
    }
    dialog.study = &study;
    dialog.inputChoices = choices;
    dialog.chartBackground = study.ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    if (result == kStudyDialogOk)
        study.ApplyProperties(static_cast<const Block&>(dialog));
    return result;
}
