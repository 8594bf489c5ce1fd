#include "views/spreadselect/DlgSpreadSelectOSFilters.h"

#include "platform/base/ControlMessages.h"

#include <initializer_list>

namespace dlgspreadselectosfilters
{
void FillCombo(CWnd& dialog, int id, std::initializer_list<const char*> texts)
{
    dialog.SendDlgItemMessage(id, CB_RESETCONTENT);
    for (const char* text : texts)
        dialog.SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
} // namespace dlgspreadselectosfilters

CDlgSpreadSelectOSFilters::CDlgSpreadSelectOSFilters(CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true)
{
}

void CDlgSpreadSelectOSFilters::SetSettings(const SpreadFilterSettings& settings)
{
    m_settings = settings;
    m_reference = settings;
}

bool CDlgSpreadSelectOSFilters::EditSettings(SpreadFilterSettings& settings, CWnd* parent)
{
    CDlgSpreadSelectOSFilters dialog(parent);
    dialog.SetSettings(settings);
    if (dialog.DoModal() != IDOK)
        return false;
    NormalizePutDeltas(dialog.m_settings);
    settings = dialog.m_settings;
    if (dialog.IsChanged())
        settings.m_name = SpreadFilterSettings::kCustomName;
    return true;
}

BOOL CDlgSpreadSelectOSFilters::OnInitDialog()
{
    CMXThemedChromeDialog::OnInitDialog();
    using dlgspreadselectosfilters::FillCombo;
    FillCombo(*this, 4659, {"Max", "Exp", "Trgt Date"});
    for (int id : {4641, 4625})
        FillCombo(*this, id, {"Mid", "Last", "Bid", "Ask"});
    for (int id : {4664, 4665})
        FillCombo(*this, id, {"All Legs Must Pass", "At Least One Leg Must Pass"});
    UpdateData(FALSE);
    return TRUE;
}

void CDlgSpreadSelectOSFilters::DoDataExchange(CDataExchange* dx)
{
    // Days up to ten years; the greeks, prices, percentages and volumes of the filters far below
    // this bound, which keeps every comparison finite.
    constexpr int kMaxFilterDays = 3650;
    constexpr double kMaxFilterNumber = 1e9;
    CMXThemedChromeDialog::DoDataExchange(dx);
    for (const SpreadFilterField& field : SpreadFilterFields())
    {
        switch (field.control)
        {
        case SpreadFilterField::check:
            DDX_Check(dx, field.controlId, m_settings.*field.intField);
            break;
        case SpreadFilterField::radio:
            DDX_Radio(dx, field.controlId, m_settings.*field.intField);
            break;
        case SpreadFilterField::combo:
            DDX_CBIndex(dx, field.controlId, m_settings.*field.intField);
            break;
        case SpreadFilterField::days:
            DDX_Text(dx, field.controlId, m_settings.*field.intField);
            DDV_MinMaxInt(dx, m_settings.*field.intField, 0, kMaxFilterDays);
            break;
        case SpreadFilterField::number:
            DDX_DoublePrecision(dx, field.controlId, m_settings.*field.doubleField, field.decimals, true);
            DDV_MinMaxDouble(dx, m_settings.*field.doubleField, -kMaxFilterNumber, kMaxFilterNumber);
            break;
        }
    }
}

BOOL CDlgSpreadSelectOSFilters::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const bool preset =
        id == kLoadTemplateId || id == kSaveTemplateId || id == kSaveDefaultId || id == kFactorySettingsId;
    if (!preset || HIWORD(wParam) != BN_CLICKED)
        return CMXThemedChromeDialog::OnCommand(wParam, lParam);
    try
    {
        OnButton(id);
    }
    catch (const std::exception&)
    {
        // A preset that fails leaves the dialog as it was.
    }
    return TRUE;
}

void CDlgSpreadSelectOSFilters::OnButton(int id)
{
    switch (id)
    {
    case kLoadTemplateId:
        if (m_settings.LoadTemplate(this))
        {
            m_reference = m_settings;
            UpdateData(FALSE);
        }
        break;
    case kSaveTemplateId:
        if (!UpdateData(TRUE))
            return;
        m_settings.SaveTemplate(this);
        m_reference = m_settings;
        break;
    case kSaveDefaultId:
        if (!UpdateData(TRUE))
            return;
        m_settings.SaveDefault();
        m_reference = m_settings;
        break;
    case kFactorySettingsId:
        m_settings.ResetToFactory();
        m_reference = m_settings;
        UpdateData(FALSE);
        break;
    default:
        break;
    }
}
