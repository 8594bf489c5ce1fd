#pragma once
// The property dialogs of the probability envelope (level 1, the hybrid
// band) and of the probability cone (four levels). Per level: the
// probability, typed or picked from the standard-deviation menu, the
// volatility source with the length or the user volatility it needs, the
// rate or "Use LIBOR", the line and the shading; then the anchor, the
// expiration lines and their labels. Typing a rate switches "Use LIBOR"
// off; checking it writes the three-month rate. UI thread only.

#include "chart/ColorComboBox.h"
#include "studies/classic/ProbabilityEnvelope.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/DatePickerButton.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/LineEdit.h"

#include <array>

class CDlgPropProbability : public CStudyDialog, public CProbabilityEnvelopeProperties
{
public:
    // The controls of one level; 0 where a dialog has none.
    struct LevelControls
    {
        int enable;
        int menuButton;
        int probability;
        int source;
        int length;
        int lengthSpin;
        int lengthLabel;
        int userVolatility;
        int userVolatilityLabel;
        int rate;
        int useLibor;
        int line;
        int shade;
    };

    static constexpr int kFollowLastBarId = 1927;
    static constexpr int kAnchorDateId = 1928;
    static constexpr int kShowExpirationsId = 1930;
    static constexpr int kExpirationColorId = 1085;
    static constexpr int kHideWeekliesId = 1932;
    static constexpr int kShowLabelsId = 1931;
    // The standard-deviation menu and its commands, in menu order.
    static constexpr UINT kProbabilityMenuId = 655;
    static constexpr int kFirstMenuCommand = 34622;
    static constexpr std::array<double, 5> kMenuProbabilities = {68.2689, 86.6385, 95.45, 99.73, 99.9937};

    CDlgPropProbability(UINT templateId, CWnd* parent, bool isCone);

    int GetLevelCount() const { return cone != 0 ? kLevels : 1; }
    static const LevelControls& ControlsOf(bool isCone, int level);
    // A command of the standard-deviation menu: the probability edit of the
    // level whose menu button was pressed last takes the listed value.
    bool TakeMenuCommand(int command);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnBlockReloaded() override;

private:
    const LevelControls& Controls(int level) const { return ControlsOf(cone != 0, level); }
    void ExchangeLevel(CDataExchange* dx, int level);
    void ShowProbabilities();
    void ApplyFollowRule();
    void ApplyExpirationRule();
    void ApplySourceRule(int level);
    void WriteLiborRate(int level);
    void ShowProbabilityMenu(int level);

    std::array<CEditNumber, kLevels> m_probabilityEdits;
    std::array<CLineEdit, kLevels> m_lines;
    CMXDatePickerButton m_anchorDate;
    CColorComboBox m_expirationColor;
    bool m_writingRate = false;
    int m_menuLevel = 0;
};

class CDlgPropProbabilityEnvelope : public CDlgPropProbability
{
public:
    static constexpr UINT kTemplateId = 385;
    static constexpr int kUseHybridId = 2171;
    static constexpr int kHybridLengthId = 1069;
    static constexpr int kHybridLengthSpinId = 1070;

    explicit CDlgPropProbabilityEnvelope(CWnd* parent) : CDlgPropProbability(kTemplateId, parent, false) {}
};

class CDlgPropProbabilityCone : public CDlgPropProbability
{
public:
    static constexpr UINT kTemplateId = 4409;

    explicit CDlgPropProbabilityCone(CWnd* parent) : CDlgPropProbability(kTemplateId, parent, true) {}
};

// How the study opens its dialog: a new study's block takes its defaults
// (built in, then the user or factory file), the dialog edits a copy in the
// study's own mode, and OK gives it back.
template <class Dialog>
int RunProbabilityDialog(CProbabilityEnvelope& study, CWnd* parent, const StudyInputChoices& choices,
                         bool isNew)
{
    Dialog dialog(parent);
    CProbabilityEnvelopeProperties& block = study;
    study.ApplyDefaultFiles(block, dialog.files, isNew);
    CProbabilityEnvelopeProperties& edited = dialog;
    edited = block;
    edited.cone = study.cone;
    if (study.cone != 0)
    {
        edited.useHybrid = 0;
        edited.hybridLength = 0;
    }
    dialog.study = &study;
    dialog.inputChoices = choices;
    dialog.chartBackground = study.ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    if (result == kStudyDialogOk)
        study.ApplyProperties(edited);
    return result;
}
