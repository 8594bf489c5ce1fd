/*
 * Fills a settings dialog from a copied criteria record and a symbol's historical volatilities,
 * keeps its linked controls in step, and stores the result on OK. OnInitDialog loads the controls,
 * OnCommand reacts to edits and choices, and OnOK validates through UpdateData, which runs
 * DoDataExchange, before it builds the new record. The flag m_writing ties these together: text
 * set by code raises the same change notice as typing, so WriteText raises the flag and OnCommand
 * lets the notice pass. Percentages appear in the edits, while the criteria hold fractions.
 */
#include "views/riskgraph/DlgRiskGraphProbability.h"

#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"
#include "platform/dialogs/DataExchange.h"

#include <tuple>

namespace
{
constexpr const char* kSourceNames[] = {"5 Day HV", "20 Day HV", "45 Day HV", "60 Day HV", "90 Day HV"};
constexpr const char* kZoneNames[] = {"Small", "Medium", "Large"};
constexpr int kDefaultSourceIndex = 2; // "45 Day HV"

// Returns the header's figure in percent, as the caller's division by 100 shows. The default
// branch serves the 90-day source, and would also take a value outside the listed ones, so the
// caller checks the range first.
double HistoricalVolatility(const SymbolHeaderResponse& header, int source)
{
    switch (source)
    {
    case kVolatilityHV5:
        return header.hv5;
    case kVolatilityHV20:
        return header.hv20;
    case kVolatilityHV45:
        return header.hv45;
    case kVolatilityHV60:
        return header.hv60;
    default:
        return header.hv90;
    }
}
} // namespace

// Both records are held by value, so edits stay in the dialog's own criteria and the volatilities
// offered are those of the moment it was built.
DlgRiskGraphProbability::DlgRiskGraphProbability(const RiskGraphProbabilityCriteria& criteria,
                                                 const SymbolHeaderResponse& header, CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_criteria(criteria), m_header(header)
{
}

void DlgRiskGraphProbability::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Control(dx, kProbabilityId, m_probabilityEdit);
    DDX_Control(dx, kRateId, m_rateEdit);
    DDX_Control(dx, kColorId, m_color);
    DDX_Text(dx, kUpdateDelayId, m_updateDelay);
    // The range check directly follows its transfer because a DDV routine applies to the control
    // exchanged last; moving it would report the failure on another field.
    DDV_MinMaxInt(dx, m_updateDelay, kMinUpdateDelay, kMaxUpdateDelay);
    // The edits are filled when the dialog opens; here only what OK reads is checked: a
    // two-sided probability below 100 percent, an annual volatility and a rate in percent.
    double value = 0;
    // The number lands in a local and is dropped after the check. OnOK reads the edits again
    // through GetEditValue.
    DDX_EditNumberSave(dx, kProbabilityId, value);
    DDV_MinMaxDouble(dx, value, 0, kMaxProbabilityPercent);
    for (const auto& [id, low, high] :
         {std::tuple{kVolatilityId, kMinVolatilityPercent, kMaxVolatilityPercent},
          std::tuple{kRateId, kMinRatePercent, kMaxRatePercent}})
    {
        CWnd* edit = GetDlgItem(id);
        std::string text;
        if (edit != nullptr)
            edit->GetWindowText(text);
        // A disabled edit is passed over too, so text the user cannot change does not block OK.
        if (edit == nullptr || !edit->IsWindowEnabled() || text.empty())
            continue; // an empty edit reads as 0, as it always has
        DDX_EditNumberSave(dx, id, value);
        DDV_MinMaxDouble(dx, value, low, high);
    }
}

void DlgRiskGraphProbability::CreateMarkerControl()
{
    // The template holds a placeholder where the marker control goes.
    CWnd* placeholder = GetDlgItem(kMarkersId);
    if (placeholder == nullptr || m_markers.GetSafeHwnd() != nullptr)
        return;
    // The rectangle has to be taken while the placeholder still exists, and turned from screen to
    // client coordinates because a child window is placed relative to its parent's client area.
    CRect rect;
    placeholder->GetWindowRect(&rect);
    ScreenToClient(&rect);
    // The placeholder goes first since the new control takes over its id; with both alive,
    // GetDlgItem could find the wrong one.
    placeholder->DestroyWindow();
    m_markers.Create("MarkerEditControl", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, this, kMarkersId);
}

BOOL DlgRiskGraphProbability::OnInitDialog()
{
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // Held up for the whole fill, so that setting the volatility or rate text does not select
    // "Custom" or clear the LIBOR box.
    m_writing = true;
    CComboBox* sources = static_cast<CComboBox*>(GetDlgItem(kVolatilitySourceId));
    // The item data, not the list position, is what later identifies a source: the loop below and
    // SelectedSourceData both read it.
    for (int i = 0; i < 5; ++i)
        sources->SetItemData(sources->AddString(kSourceNames[i]), static_cast<DWORD_PTR>(i));
    m_customIndex = sources->AddString("Custom");
    sources->SetItemData(m_customIndex, kVolatilityCustom);
    // Stands as the fallback when no item's data matches the stored source in the search below.
    sources->SetCurSel(kDefaultSourceIndex);
    CheckDlgButton(kUseLiborId, BST_CHECKED);
    m_color.SetColor(RGB(0, 0, 0));

    CheckDlgButton(kDisplayProbabilityId, m_criteria.displayProbability ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kQuartersId, m_criteria.displayStdDevQuarters ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kShadeId, m_criteria.shadeStandardDeviation ? BST_CHECKED : BST_UNCHECKED);
    SetEditValue(&m_probabilityEdit, m_criteria.probability * 100.0);
    m_color.SetColor(m_criteria.color);
    for (int i = 0; i < sources->GetCount(); ++i)
        if (static_cast<int>(sources->GetItemData(i)) == m_criteria.volatilitySource)
        {
            sources->SetCurSel(i);
            break;
        }
    // A stored 0.2534 is shown as 25.34; OnOK divides by 100 to get back to the fraction.
    WriteText(kVolatilityId, NumberToText(m_criteria.volatility * 100.0, 2));
    CheckDlgButton(kUseLiborId, m_criteria.useLibor ? BST_CHECKED : BST_UNCHECKED);
    if (m_criteria.useLibor)
        ShowLiborRate();
    else if (m_criteria.interestRate >= 0.0)
        WriteText(kRateId, NumberToText(m_criteria.interestRate * 100.0, 4));
    CComboBox* zones = static_cast<CComboBox*>(GetDlgItem(kStrikeZoneId));
    for (const char* name : kZoneNames)
        zones->AddString(name);
    zones->SetCurSel(m_criteria.strikeZoneSize);
    // The pen is filled before the marker control receives its address, and OnOK takes the marker
    // settings from this same object.
    m_pen = m_criteria.markers;
    CreateMarkerControl();
    m_markers.Init(this, &m_pen);
    m_writing = false;

    // Runs last because it may replace the stored volatility: with a historical source selected,
    // the header's current figure overwrites the text, while "Custom" keeps the stored one.
    OnVolatilitySourceChanged();
    return result;
}

void DlgRiskGraphProbability::WriteText(int id, const std::string& text)
{
    // The earlier state is put back rather than false, so a call made during OnInitDialog does not
    // end that method's own guard early.
    const bool writing = m_writing;
    m_writing = true;
    SetDlgItemText(id, text.c_str());
    m_writing = writing;
}

void DlgRiskGraphProbability::ShowLiborRate()
{
    WriteText(kRateId, NumberToText(GetInterestRatePercent(), 4));
}

int DlgRiskGraphProbability::SelectedSourceData() const
{
    const CComboBox* sources = static_cast<const CComboBox*>(GetDlgItem(kVolatilitySourceId));
    const int selected = sources->GetCurSel();
    // With nothing selected GetCurSel gives a negative index, which has no item data to read, so
    // it counts as custom.
    return selected < 0 ? kVolatilityCustom : static_cast<int>(sources->GetItemData(selected));
}

void DlgRiskGraphProbability::OnVolatilitySourceChanged()
{
    const int source = SelectedSourceData();
    // Relies on the historical source values forming one unbroken range from HV5 to HV90; "Custom"
    // falls outside it and leaves the typed text alone.
    if (source >= kVolatilityHV5 && source <= kVolatilityHV90)
    {
        const double volatility = HistoricalVolatility(m_header, source) / 100.0;
        WriteText(kVolatilityId, NumberToText(volatility * 100.0, 2));
    }
}

BOOL DlgRiskGraphProbability::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kVolatilitySourceId && code == CBN_SELCHANGE)
    {
        OnVolatilitySourceChanged();
        return TRUE;
    }
    if (id == kVolatilityId && code == EN_CHANGE && !m_writing)
    {
        // Selecting by code sends no CBN_SELCHANGE, so this does not lead back into
        // OnVolatilitySourceChanged and the typed number survives.
        static_cast<CComboBox*>(GetDlgItem(kVolatilitySourceId))->SetCurSel(m_customIndex);
        return TRUE;
    }
    if (id == kRateId && code == EN_CHANGE && !m_writing)
    {
        CheckDlgButton(kUseLiborId, BST_UNCHECKED);
        return TRUE;
    }
    if (id == kUseLiborId && code == BN_CLICKED)
    {
        // Unchecking leaves the last rate in the edit as a starting value for typing.
        if (IsDlgButtonChecked(kUseLiborId) == BST_CHECKED)
            ShowLiborRate();
        return TRUE;
    }
    return CMXThemedChromeDialog::OnCommand(wParam, lParam);
}

void DlgRiskGraphProbability::OnOK()
{
    // A failed check leaves the dialog open and m_criteria unchanged.
    if (!UpdateData(TRUE))
        return;
    // Starting from the present criteria carries over fields that have no control here.
    RiskGraphProbabilityCriteria edited = m_criteria;
    edited.displayProbability = IsDlgButtonChecked(kDisplayProbabilityId) == BST_CHECKED;
    edited.shadeStandardDeviation = IsDlgButtonChecked(kShadeId) == BST_CHECKED;
    edited.displayStdDevQuarters = IsDlgButtonChecked(kQuartersId) == BST_CHECKED;
    edited.probability = GetEditValue(&m_probabilityEdit) / 100.0;
    edited.color = m_color.GetColor();
    edited.volatilitySource = SelectedSourceData();
    edited.volatility = GetEditValue(GetDlgItem(kVolatilityId)) / 100.0;
    edited.useLibor = IsDlgButtonChecked(kUseLiborId) == BST_CHECKED;
    edited.interestRate =
        edited.useLibor ? GetInterestRatePercent() / 100.0 : GetEditValue(GetDlgItem(kRateId)) / 100.0;
    edited.strikeZoneSize = static_cast<CComboBox*>(GetDlgItem(kStrikeZoneId))->GetCurSel();
    // Line style, width and colour are fixed here; the marker's type, size and colour come from
    // the pen.
    edited.markers.penStyle = 0;
    edited.markers.width = 2;
    edited.markers.color = 0;
    edited.markers.markerType = m_pen.markerType;
    edited.markers.markerSize = m_pen.markerSize;
    edited.markers.markerColor = m_pen.markerColor;
    m_criteria = edited;
    EndDialog(IDOK);
}
