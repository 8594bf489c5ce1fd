#pragma once
// "Option Spread Filters": edits one set of option spread filters and keeps
// presets of them (templates, the default file, the factory values). The set
// counts as changed only against the last preset shown, so a caller keeps a
// preset's name when the user took it as it was.

#include "ui/controls/ThemedDialog.h"
#include "views/spreadselect/SpreadFilterSettings.h"

class CDlgSpreadSelectOSFilters : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4508;
    static constexpr int kLoadTemplateId = 33866;
    static constexpr int kSaveTemplateId = 33867;
    static constexpr int kSaveDefaultId = 34407;
    static constexpr int kFactorySettingsId = 33829;

    explicit CDlgSpreadSelectOSFilters(CWnd* parent);

    // The set to edit, also the one the dialog compares against.
    void SetSettings(const SpreadFilterSettings& settings);
    bool IsChanged() const { return m_settings.IsDifferent(m_reference); }

    // What the spread-select header does with the dialog: shows `settings`;
    // on OK takes the result with normalised put deltas, renamed "Custom
    // Settings" when the user changed it. True on OK.
    static bool EditSettings(SpreadFilterSettings& settings, CWnd* parent);

    BOOL OnInitDialog() override;

    SpreadFilterSettings m_settings;
    SpreadFilterSettings m_reference;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnButton(int id);
};
