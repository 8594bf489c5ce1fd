/*
 * Links the criteria controls to their StrategySelectInfo in both directions: notifications become
 * setter calls on the engine, and the Show functions copy the engine's fields back into the
 * controls. Writing to an edit control raises the same EN_CHANGE as typing, so SetText and
 * SelectItem hold m_updating during a write and OnControl ignores edit changes while it is set.
 * OnInitDialog has to fill the combos before it selects in them. "Go" runs through OnOK, where
 * DoDataExchange checks the numbers before the engine searches; the other controls run through
 * OnCommand to OnControl.
 */
#include "views/spreadselect/StrategySelectForm.h"

#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"
#include "ui/controls/EditNumber.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/spreadselect/StrategySelectInfo.h"

#include <cstdlib>

namespace strategyform_detail
{
// The position of an entry in these tables is the number exchanged with the engine, here 0 for
// manual and 1 for auto. UpdateTargetDateMode and OnControl compare against such numbers, so
// inserting or moving an entry means changing them too.
constexpr const char* kDateModes[] = {"Manual", "Auto"};
// Index 0 is the source that works with a length in days; index 4 is the one OnControl switches to
// when a volatility is typed.
constexpr const char* kVolatilitySources[] = {"Historical", "CIV Mean", "CIV Call", "CIV Put", "Custom"};
constexpr const char* kExpirationModes[] = {"Nearest", "Auto", "Extended"};
// Index 9 is the one OnControl switches to when a P&L volatility is typed.
constexpr const char* kPnlSources[] = {"Auto",     "5 Day HV", "20 Day HV", "45 Day HV", "60 Day HV",
                                       "90 Day HV", "CIV Mean", "CIV Call",  "CIV Put",   "Custom"};
constexpr const char* kMoneyness[] = {"At the Money", "Out of the Money", "Way Out of the Money"};

// The leading integer of a text as atoi reads it.
int LeadingInt(const std::string& text)
{
    // Reading stops at the first character that is not part of the number: "12abc" gives 12, and
    // an empty text gives 0.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}
} // namespace strategyform_detail

std::string FormatStrategyDate(std::int32_t date)
{
    // -1 stands for "no date chosen" and shows as an empty field, not as a date just before the
    // epoch.
    if (date == -1)
        return std::string();
    return FormatDate(date, false);
}

// The owner is kept as a plain pointer and used without a null check, so it must be valid and
// outlive the form.
CStrategySelectForm::CStrategySelectForm(StrategySelectInfo* owner, CWnd* parent)
    : CMXThemedDialog(kTemplateId, parent), m_owner(owner)
{
}

CStrategySelectForm::~CStrategySelectForm() = default;

BOOL CStrategySelectForm::CreateForm(CWnd* parent)
{
    // Create runs OnInitDialog before it returns, so the engine's settings and strike range
    // choices must be ready when this is called.
    return Create(kTemplateId, parent);
}

BOOL CStrategySelectForm::OnInitDialog()
{
    using namespace strategyform_detail;
    // Filling the controls raises change notifications. Without this flag they would be taken for
    // user input and written back to the engine, for example clearing its target date. SetText and
    // SelectItem restore the earlier value, so the flag stays set through the whole fill.
    m_updating = true;
    m_goButton.SubclassDlgItem(kGoId, this);
    m_updateButton.SubclassDlgItem(kUpdateId, this);
    const BOOL result = CMXThemedDialog::OnInitDialog();
    EnableUpdate(false);
    // These limits bind the spin buttons; a number typed into the edit field beside them does not
    // pass through them.
    if (CWnd* spin = GetDlgItem(kResultCountSpinId))
        spin->SendMessage(UDM_SETRANGE32, 1, 50);
    if (CWnd* spin = GetDlgItem(kHvLengthSpinId))
        spin->SendMessage(UDM_SETRANGE32, 1, 1000);
    const auto fill = [this](int id, const char* const* items, int count)
    {
        if (CWnd* combo = GetDlgItem(id))
        {
            combo->SendMessage(CB_RESETCONTENT, 0, 0);
            for (int i = 0; i < count; ++i)
                combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
        }
    };
    fill(kTargetDateModeId, kDateModes, 2);
    fill(kVolatilitySourceId, kVolatilitySources, 5);
    fill(kExpModeId, kExpirationModes, 3);
    fill(kPnlSourceId, kPnlSources, 10);
    fill(kMoneynessId, kMoneyness, 3);
    // The item data is the index plus one, so "At the Money" reaches SetMoneyness as 1 and "Way
    // Out of the Money" as 3.
    if (CWnd* combo = GetDlgItem(kMoneynessId))
        for (int i = 0; i < 3; ++i)
            combo->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(i + 1));

    ShowResultCount();
    ShowMaxRisk();
    ShowHideLosers();
    ShowMaxRiskCheck();
    UpdateTargetDateMode();
    ShowVolatility();
    ShowExpirationMode();
    CheckDlgButton(kHideRiskGraphId, m_owner->m_hideRiskGraph != 0 ? BST_CHECKED : BST_UNCHECKED);
    SelectItem(kPnlSourceId, m_owner->m_pnlSource);
    ShowPnlVolatility();
    // The list has to be filled before SelectMinStrikeRange can find the current range in it.
    FillMinStrikeRanges(m_owner->GetStrikeRangeChoices());
    SelectMinStrikeRange();
    SelectItem(kMoneynessId, 0);
    SelectItem(kVolatilitySourceId, m_owner->m_volatilitySource);
    m_updating = false;
    // The selection is read back from the combo, which gives -1 when the engine's stored index was
    // not a valid entry; the engine is then left alone.
    const int source = GetSelection(kVolatilitySourceId);
    if (source >= 0)
        m_owner->SetVolatilitySource(source);
    EnableUpdate(false);
    UpdateVolatilityFields();
    CRect window;
    GetWindowRect(&window);
    // GetFormHeight returns 0 until this point.
    m_height = window.Height();
    ApplyButtonColors();
    return result;
}

void CStrategySelectForm::ApplyButtonColors()
{
    const COLORREF face = GetColorScheme().actionButtonFace;
    for (CMXButton* button : {&m_goButton, &m_updateButton})
        if (button->GetSafeHwnd() != nullptr)
            button->SetFaceColor(face);
}

void CStrategySelectForm::OnColorSchemeChanged()
{
    ApplyButtonColors();
}

// ---------------------------------------------------------------------------
// Helpers

void CStrategySelectForm::SetText(int id, const std::string& text)
{
    if (!HasWindow())
        return;
    // Restoring the earlier value instead of false lets calls nest: during OnInitDialog the flag
    // must survive each single write.
    const bool was = m_updating;
    m_updating = true;
    SetDlgItemText(id, text.c_str());
    m_updating = was;
}

std::string CStrategySelectForm::GetText(int id) const
{
    std::string text;
    if (HasWindow())
        GetDlgItemText(id, text);
    return text;
}

double CStrategySelectForm::ReadDouble(int id) const
{
    return TextToNumber(GetText(id));
}

void CStrategySelectForm::Show(int id, bool show)
{
    if (CWnd* control = HasWindow() ? GetDlgItem(id) : nullptr)
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CStrategySelectForm::SelectItem(int id, int index)
{
    if (CWnd* combo = HasWindow() ? GetDlgItem(id) : nullptr)
    {
        const bool was = m_updating;
        m_updating = true;
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        m_updating = was;
    }
}

int CStrategySelectForm::GetSelection(int id) const
{
    CWnd* combo = HasWindow() ? GetDlgItem(id) : nullptr;
    // -1 means no window, no such control or no selection (CB_ERR), so callers can test for all
    // three at once.
    return combo != nullptr ? static_cast<int>(combo->SendMessage(CB_GETCURSEL, 0, 0)) : -1;
}

// ---------------------------------------------------------------------------
// Show operations

void CStrategySelectForm::EnableControls(bool enable)
{
    if (!HasWindow())
        return;
    for (int id : {kGoId, kTargetPriceId, kDateButtonId})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable);
    // Enabling brings the engine's values back; disabling only blanks the two fields and leaves
    // the engine's price and date as they are, because SetText keeps the EN_CHANGE from reaching
    // ClearTargetDate.
    if (enable)
    {
        ShowTargetPrice();
        ShowPickedDate();
        ShowTargetDate();
    }
    else
    {
        SetText(kTargetPriceId, "");
        SetText(kDateButtonId, "");
    }
}

void CStrategySelectForm::ShowTargetPrice()
{
    const double price = m_owner->m_targetPrice;
    // A price of 0 or less counts as not set.
    SetText(kTargetPriceId, price > 0.0 ? NumberToText(price, 2) : "None");
}

void CStrategySelectForm::ShowPickedDate()
{
    SetText(kDateButtonId, FormatStrategyDate(m_owner->m_pickedDate));
}

void CStrategySelectForm::ShowTargetDate()
{
    SetText(kTargetDateId, FormatStrategyDate(m_owner->m_targetDate));
}

void CStrategySelectForm::ShowResultCount()
{
    SetText(kResultCountId, std::to_string(m_owner->m_resultCount));
}

void CStrategySelectForm::ShowMaxRiskCheck()
{
    // Setting a check mark from code sends no BN_CLICKED, so this needs no m_updating guard.
    if (HasWindow())
        CheckDlgButton(kMaxRiskCheckId, m_owner->m_maxRiskEnabled ? BST_CHECKED : BST_UNCHECKED);
}

void CStrategySelectForm::ShowMaxRisk()
{
    SetText(kMaxRiskId, NumberToText(m_owner->m_maxRisk, 2));
}

void CStrategySelectForm::ShowHideLosers()
{
    if (HasWindow())
        CheckDlgButton(kHideLosersId, m_owner->m_hideLosers ? BST_CHECKED : BST_UNCHECKED);
}

void CStrategySelectForm::ShowVolatility()
{
    SetText(kHvLengthId, std::to_string(static_cast<unsigned>(m_owner->m_hvLength)));
    SetText(kCustomVolatilityId, NumberToText(m_owner->m_customVolatility, 2));
}

void CStrategySelectForm::ShowPnlVolatility()
{
    SetText(kPnlVolatilityId, NumberToText(m_owner->m_pnlVolatility, 2));
}

void CStrategySelectForm::ShowExpirationMode()
{
    SelectItem(kExpModeId, m_owner->m_expirationMode);
}

void CStrategySelectForm::FillMinStrikeRanges(const std::vector<double>& choices)
{
    CWnd* combo = HasWindow() ? GetDlgItem(kMinStrikeRangeId) : nullptr;
    if (combo == nullptr)
        return;
    // Resetting also drops the selection, so SelectMinStrikeRange is needed after a refill.
    combo->SendMessage(CB_RESETCONTENT, 0, 0);
    for (double choice : choices)
    {
        const std::string text = NumberToText(choice, 2);
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void CStrategySelectForm::SelectMinStrikeRange()
{
    CWnd* combo = HasWindow() ? GetDlgItem(kMinStrikeRangeId) : nullptr;
    if (combo == nullptr)
        return;
    // The range is looked up by its text, formatted exactly as FillMinStrikeRanges formats the
    // choices; both must keep the same two decimals. The -1 starts the search at the top of the
    // list. A range that is not listed leaves the selection unchanged.
    const std::string text = NumberToText(m_owner->m_minStrikeRange, 2);
    const LRESULT found = combo->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(text.c_str()));
    if (found >= 0)
        SelectItem(kMinStrikeRangeId, static_cast<int>(found));
}

void CStrategySelectForm::UpdateTargetDateMode()
{
    SelectItem(kTargetDateModeId, m_owner->m_targetDateMode);
    // Auto derives the date with a volatility, so the volatility controls replace the date button.
    // Which of them appear depends on the source, hence the call to UpdateVolatilityFields. Manual
    // shows the button and hides the whole volatility group.
    if (m_owner->m_targetDateMode == 1)
    {
        Show(kDateButtonId, false);
        Show(kSelectDateLabelId, false);
        Show(kVolatilityLabelId, true);
        Show(kVolatilitySourceId, true);
        UpdateVolatilityFields();
        return;
    }
    Show(kDateButtonId, true);
    Show(kSelectDateLabelId, true);
    for (int id : {kVolatilitySourceId, kCustomVolatilityId, kHvLengthId, kHvLengthSpinId, kVolatilityLabelId,
                   kLengthLabelId, kCustomVolatilityLabelId})
        Show(id, false);
}

void CStrategySelectForm::UpdateVolatilityFields()
{
    // The custom field appears for each source other than the historical one, not just for
    // "Custom"; typing in it is what switches the source to "Custom".
    const bool historical = m_owner->m_volatilitySource == 0;
    for (int id : {kLengthLabelId, kHvLengthId, kHvLengthSpinId})
        Show(id, historical);
    for (int id : {kCustomVolatilityId, kCustomVolatilityLabelId})
        Show(id, !historical);
}

void CStrategySelectForm::EnableUpdate(bool enable)
{
    if (CWnd* button = HasWindow() ? GetDlgItem(kUpdateId) : nullptr)
        button->EnableWindow(enable);
}

// ---------------------------------------------------------------------------
// Read operations

double CStrategySelectForm::GetTargetPrice() const
{
    return ReadDouble(kTargetPriceId);
}

int CStrategySelectForm::GetHvLength() const
{
    return strategyform_detail::LeadingInt(GetText(kHvLengthId));
}

double CStrategySelectForm::GetCustomVolatility() const
{
    return ReadDouble(kCustomVolatilityId);
}

double CStrategySelectForm::GetPnlVolatility() const
{
    return ReadDouble(kPnlVolatilityId);
}

// ---------------------------------------------------------------------------
// Handlers

void CStrategySelectForm::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    // Only the saving direction does work, and the values read here are checked and then dropped:
    // the engine gets its numbers through the setters and the read operations.
    if (!dx->m_bSaveAndValidate)
        return; // the engine shows its values through the show operations
    // A price, annual volatilities in percent, a length in days and an amount of money.
    const auto shown = [this](int id)
    {
        CWnd* control = GetDlgItem(id);
        // The style bit tells whether the control itself was hidden by Show, whatever the state of
        // its parents. Fields the user cannot see or edit must not block a search.
        return control != nullptr && (control->GetStyle() & WS_VISIBLE) != 0 && control->IsWindowEnabled();
    };
    const auto number = [dx](int id, double low, double high)
    {
        double value = 0;
        DDX_EditNumberSave(dx, id, value);
        DDV_MinMaxDouble(dx, value, low, high);
    };
    // The target price is checked in every mode, and its lower limit of 0.01 refuses a price of 0.
    number(kTargetPriceId, 0.01, 10000000);
    if (shown(kCustomVolatilityId))
        number(kCustomVolatilityId, 0, 1000);
    if (shown(kHvLengthId))
    {
        int length = 0;
        DDX_Text(dx, kHvLengthId, length);
        DDV_MinMaxInt(dx, length, 1, 1000);
    }
    // The amount matters only while its check box is on, so a bad value there is let through when
    // the limit is off.
    if (shown(kMaxRiskId) && IsDlgButtonChecked(kMaxRiskCheckId) == BST_CHECKED)
        number(kMaxRiskId, 0, 1e9);
    if (shown(kPnlVolatilityId))
        number(kPnlVolatilityId, 0, 1000);
}

void CStrategySelectForm::OnOK()
{
    // Enter and "Go" start a search; the strip never closes.
    try
    {
        if (!UpdateData(TRUE))
            return; // the refused field is named and has the focus
        m_owner->GoWithCurrentPrice();
        // The date is tested after the call because the engine may set it during the search; -1
        // here means there is still none.
        if (m_owner->m_targetDate == -1)
            AfxMessageBox("Please choose a target date.", MB_OK);
    }
    catch (const std::exception&)
    {
    }
}

BOOL CStrategySelectForm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    const int notification = static_cast<int>(HIWORD(wParam));
    // "Go" has the id IDOK, and the base class routes it on to OnOK. Everything else is handled
    // here and reported as handled, including ids that OnControl does not know.
    if (id == kGoId)
        return CMXThemedDialog::OnCommand(wParam, lParam);
    try
    {
        OnControl(id, notification);
    }
    catch (const std::exception&)
    {
        // A criterion that fails to apply leaves the form as it was.
    }
    return TRUE;
}

void CStrategySelectForm::OnControl(int id, int notification)
{
    StrategySelectInfo& owner = *m_owner;
    const auto checked = [this](int control) { return IsDlgButtonChecked(control) == BST_CHECKED; };
    switch (id)
    {
    case kUpdateId:
        if (notification == BN_CLICKED)
            owner.Regenerate();
        return;
    case kDateButtonId:
        if (notification != BN_CLICKED)
            return;
        // Choosing a date by hand only makes sense in manual mode, so the mode is changed, and the
        // controls with it, before the picker opens.
        if (owner.m_targetDateMode == 1)
        {
            owner.SetTargetDateMode(0);
            UpdateTargetDateMode();
        }
        {
            CRect button;
            if (CWnd* control = GetDlgItem(kDateButtonId))
                control->GetWindowRect(&button);
            // The position is the lower left corner of the button in screen coordinates.
            owner.PickTargetDate(button.left, button.bottom);
        }
        return;
    case kTargetPriceId:
        // A typed price makes the target date stale. ShowTargetPrice writes to the same field, and
        // without the guard each refresh would clear the date as well.
        if (notification == EN_CHANGE && !m_updating)
            owner.ClearTargetDate();
        return;
    case kResultCountId:
        // While the field is empty during typing, the engine is given 0.
        if (notification == EN_CHANGE && !m_updating)
            owner.SetResultCount(strategyform_detail::LeadingInt(GetText(kResultCountId)));
        return;
    case kMoneynessId:
        if (notification == CBN_SELCHANGE)
            if (CWnd* combo = GetDlgItem(kMoneynessId))
            {
                const LRESULT selection = combo->SendMessage(CB_GETCURSEL, 0, 0);
                if (selection >= 0)
                    owner.SetMoneyness(
                        static_cast<int>(combo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(selection), 0)));
            }
        return;
    case kMaxRiskCheckId:
        if (notification == BN_CLICKED)
            owner.SetMaxRiskEnabled(checked(kMaxRiskCheckId));
        return;
    case kMaxRiskId:
        if (notification == EN_CHANGE && !m_updating)
            owner.SetMaxRisk(ReadDouble(kMaxRiskId));
        return;
    case kHideLosersId:
        if (notification == BN_CLICKED)
            owner.SetHideLosers(checked(kHideLosersId));
        return;
    case kHideRiskGraphId:
        if (notification == BN_CLICKED)
            owner.SetHideRiskGraph(checked(kHideRiskGraphId));
        return;
    case kTargetDateModeId:
        if (notification == CBN_SELCHANGE && !m_updating)
        {
            owner.SetTargetDateMode(GetSelection(kTargetDateModeId));
            UpdateTargetDateMode();
        }
        return;
    case kVolatilitySourceId:
        if (notification == CBN_SELCHANGE && !m_updating)
        {
            owner.SetVolatilitySource(GetSelection(kVolatilitySourceId));
            UpdateVolatilityFields();
        }
        return;
    case kCustomVolatilityId:
        // Typing a volatility selects "Custom" once; with the source already at 4 further
        // keystrokes change nothing here. The number itself is not passed on but is available
        // through GetCustomVolatility.
        if (notification == EN_CHANGE && !m_updating && owner.m_volatilitySource != 4)
        {
            owner.SetVolatilitySource(4);
            SelectItem(kVolatilitySourceId, 4);
            UpdateVolatilityFields();
        }
        return;
    case kExpModeId:
        if (notification == CBN_SELCHANGE && !m_updating)
            owner.SetExpirationMode(GetSelection(kExpModeId));
        return;
    case kPnlSourceId:
        if (notification == CBN_SELCHANGE && !m_updating)
            owner.SetPnlVolatilitySource(GetSelection(kPnlSourceId));
        return;
    case kPnlVolatilityId:
        if (notification == EN_CHANGE && !m_updating)
        {
            // A typed P&L volatility is not applied at once: it enables "Update", whose click
            // calls Regenerate. The source moves to "Custom" on the first keystroke only.
            EnableUpdate(true);
            if (owner.m_pnlSource != 9)
            {
                owner.SetPnlVolatilitySource(9);
                SelectItem(kPnlSourceId, 9);
            }
        }
        return;
    case kMinStrikeRangeId:
        if (notification == CBN_SELCHANGE && !m_updating)
        {
            const int selection = GetSelection(kMinStrikeRangeId);
            // The engine is given the position in the list, not the strike width, so the combo
            // must keep the order of the choices it was filled with.
            if (selection >= 0)
                owner.SetMinStrikeRange(selection);
        }
        return;
    default:
        return;
    }
}
