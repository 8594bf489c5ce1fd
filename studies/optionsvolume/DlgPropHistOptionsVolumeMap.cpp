/*
 * Runs the settings dialog of the historical options volume study, driven largely by tables that
 * pair control ids with fields and limits. Initialisation fills the combos and attaches the line
 * editors before the base class runs, then sets the spin ranges and binds each editor to its pen.
 * The two deviation multipliers are fractional, so their spin arrows are handled in OnNotify,
 * which steps the text of the edit. That text reaches the properties in DoDataExchange, like every
 * other control there.
 */
#include "studies/optionsvolume/DlgPropHistOptionsVolumeMap.h"

#include "core/util/NumberText.h"
#include "core/util/Rounding.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

#include <initializer_list>

namespace histovmdialog
{
// The line-style control of each pen, in pen order (pens 0..9, then the four deviation pens).
constexpr int kLineIds[CHistOptionsVolumeMapProperties::kPenCount] = {
    1016, 1017, 1018, 1021, 1022, 1019, 1023, 1024, 1033, 1034, 1026, 1028, 1030, 1031};
struct Combo
{
    int id;
    std::initializer_list<const char*> items;
};
// These combos are exchanged by index, so an item's position is its stored value: "Next" in the
// second list is 2. Append new items at the end to keep saved settings valid.
const Combo kCombos[] = {
    {4049, {"3", "5", "8", "All"}},
    {4051, {"Front", "Within 10 Days", "Next"}},
    {4050, {"Price Volume", "Contract Volume", "Open Interest"}},
    {1032, {"Volume", "Difference", "Avg Ratio"}},
};
struct Spin
{
    int id;
    int low;
    int high;
};
// The rows follow the order and limits of the ints table in DoDataExchange. The arrows obey these
// limits and typed numbers are checked against those, so the two tables must agree.
const Spin kSpins[] = {{1070, 2, 1000}, {1077, 2, 1000}, {1079, 2, 1000}, {1072, 1, 1000}, {1068, 1, 1000},
                       {1596, 1, 1000}, {1597, 1, 99},   {1598, 1, 99},   {1599, 1, 1000}, {1600, 1, 99},
                       {1601, 1, 99},   {1074, 1, 1000}, {1081, 1, 1000}, {1084, 2, 100},  {1089, 1, 100}};
} // namespace histovmdialog

CDlgPropHistOptionsVolumeMap::CDlgPropHistOptionsVolumeMap(CWnd* parent) : CStudyDialog(kTemplateId, parent)
{
    // Made before the template's controls: a line editor registers its window class.
    for (int i = 0; i < kPenCount; ++i)
        m_lines.push_back(std::make_unique<CLineEdit>());
}

// Returns null for a pen outside the list. The dialog keeps ownership of the editor it hands out.
CLineEdit* CDlgPropHistOptionsVolumeMap::GetLineEdit(int pen) const
{
    return pen >= 0 && pen < static_cast<int>(m_lines.size()) ? m_lines[static_cast<size_t>(pen)].get()
                                                              : nullptr;
}

// A negative delta raises the value: 2.0 with a delta of -1 becomes 2.1. Rounding to tenths stops
// binary fractions from drifting over many steps. No limit is applied here; kStdDevRange comes in
// at the exchange.
double CDlgPropHistOptionsVolumeMap::StepMultiplier(double value, int delta)
{
    return RoundToIncrement(value - 0.1 * delta, 0.1);
}

BOOL CDlgPropHistOptionsVolumeMap::OnInitDialog()
{
    for (const histovmdialog::Combo& combo : histovmdialog::kCombos)
        if (CWnd* box = GetDlgItem(combo.id))
            for (const char* item : combo.items)
                box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Editor i, kLineIds[i] and pens[i] belong together, so the three must keep one order.
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_lines[i]->SubclassDlgItem(histovmdialog::kLineIds[i], this);
    // The items above must exist by now, since an index cannot select from an empty list.
    const BOOL result = CStudyDialog::OnInitDialog();
    for (const histovmdialog::Spin& spin : histovmdialog::kSpins)
        SetSpinRange(this, spin.id, spin.low, spin.high);
    for (auto& line : m_lines)
        line->SetBackground(chartBackground);
    BindLines();
    // Comes after the base initialisation so that the one-decimal text is what remains in the
    // edits.
    ShowMultipliers();
    return result;
}

void CDlgPropHistOptionsVolumeMap::BindLines()
{
    for (size_t i = 0; i < m_lines.size(); ++i)
    {
        m_lines[i]->Init(this, &pens[i]);
        // A reload may find an editor without a window; it is still bound to its pen, but there is
        // nothing to repaint.
        if (m_lines[i]->GetSafeHwnd() != nullptr)
            m_lines[i]->Invalidate();
    }
}

void CDlgPropHistOptionsVolumeMap::ShowMultipliers()
{
    if (GetSafeHwnd() == nullptr)
        return;
    SetDlgItemText(kPutCallMultiplierId, NumberToText(putCallBands.deviationMultiplier, 1).c_str());
    SetDlgItemText(kCallPutMultiplierId, NumberToText(callPutBands.deviationMultiplier, 1).c_str());
}

// Pens and multiplier texts are refreshed here because both are set up outside the table-driven
// exchange.
void CDlgPropHistOptionsVolumeMap::OnBlockReloaded()
{
    BindLines();
    ShowMultipliers();
}

BOOL CDlgPropHistOptionsVolumeMap::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    const bool putCall = header != nullptr && header->idFrom == kPutCallMultiplierSpinId;
    const bool callPut = header != nullptr && header->idFrom == kCallPutMultiplierSpinId;
    // The code is tested before lParam is read as NMUPDOWN, because other notifications carry
    // different structures behind the same header.
    if ((putCall || callPut) && header->code == UDN_DELTAPOS)
    {
        const int edit = putCall ? kPutCallMultiplierId : kCallPutMultiplierId;
        // The step starts from the text on screen and not from the stored property, so an edit
        // typed but not yet exchanged is kept.
        std::string text;
        GetDlgItemText(edit, text);
        double value = 0.0;
        TextToNumber(text, value);
        value = StepMultiplier(value, reinterpret_cast<NMUPDOWN*>(lParam)->iDelta);
        SetDlgItemText(edit, NumberToText(value, 1).c_str());
        if (result != nullptr)
            *result = 0;
        return TRUE;
    }
    return CStudyDialog::OnNotify(wParam, lParam, result);
}

void CDlgPropHistOptionsVolumeMap::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, 4049, strikesChoice);
    DDX_CBIndex(dx, 4051, frontMonthChoice);
    DDX_CBIndex(dx, 4050, model);
    DDX_CBIndex(dx, 1032, display);
    struct RangedInt
    {
        int id;
        int* field;
        int low;
        int high;
    };
    const RangedInt ints[] = {
        {1069, &smoothingLength, 2, 1000},
        {1076, &putCallSignalLength, 2, 1000},
        {1078, &callPutSignalLength, 2, 1000},
        {1071, &averageRatioLength, 1, 1000},
        {1067, &accumulation, 1, 1000},
        {1654, &putCallBands.lookBack, 1, 1000},
        {1656, &putCallBands.upperPercent, 1, 99},
        {1657, &putCallBands.lowerPercent, 1, 99},
        {1655, &callPutBands.lookBack, 1, 1000},
        {1658, &callPutBands.upperPercent, 1, 99},
        {1660, &callPutBands.lowerPercent, 1, 99},
        {1073, &putCallBands.deviationLength, 1, 1000},
        {1075, &callPutBands.deviationLength, 1, 1000},
        {1083, &minReversalLength, 2, 100},
        {1088, &minReversalDistance, 1, 100},
    };
    // Text and check are paired for each item, so a failed check refers to the edit just
    // exchanged. Exchanging all the edits first would point it at the last one.
    for (const RangedInt& item : ints)
    {
        DDX_Text(dx, item.id, *item.field);
        DDV_MinMaxInt(dx, *item.field, item.low, item.high);
    }
    // The average-ratio thresholds lie on the ratio's open scale, the ratio
    // levels and the scale's cap are percentages of one side's volume over the
    // other's.
    constexpr StudyValueRange kRatioPercentRange{0.0, 100000.0};
    const std::pair<int, double*> thresholds[] = {
        {1041, &averageCallThreshold},
        {1042, &averagePutThreshold},
    };
    for (const auto& [id, field] : thresholds)
        DDX_Text(dx, id, *field, kOpenBandRange);
    const std::pair<int, double*> ratios[] = {
        {1036, &putCallUpper}, {1037, &putCallLower}, {1039, &callPutUpper},
        {1040, &callPutLower}, {1810, &maxScale},
    };
    for (const auto& [id, field] : ratios)
        DDX_Text(dx, id, *field, kRatioPercentRange);
    // These are the edits that ShowMultipliers and OnNotify write to, so a value stepped by the
    // arrows meets its range here.
    DDX_Text(dx, kPutCallMultiplierId, putCallBands.deviationMultiplier, kStdDevRange);
    DDX_Text(dx, kCallPutMultiplierId, callPutBands.deviationMultiplier, kStdDevRange);
    const std::pair<int, int*> checks[] = {
        {1969, &displayRatios},
        {1035, &showPutCall},
        {2171, &putCallUpperOn},
        {2162, &putCallLowerOn},
        {1038, &showCallPut},
        {2172, &callPutUpperOn},
        {2163, &callPutLowerOn},
        {1676, &smoothing},
        {4619, &limitMaxScale},
        {1020, &putCallBands.on},
        {1668, &putCallBands.solid},
        {1025, &callPutBands.on},
        {1669, &callPutBands.solid},
        {1027, &putCallBands.deviationOn},
        {1029, &callPutBands.deviationOn},
    };
    for (const auto& [id, field] : checks)
        DDX_Check(dx, id, *field);
    const std::pair<int, COLORREF*> colors[] = {
        {1085, &callColor},
        {1086, &putColor},
        {1087, &diffColor},
        {1662, &putCallBands.upperColor},
        {1665, &putCallBands.lowerColor},
        {1659, &putCallBands.fillColor},
        {1663, &callPutBands.upperColor},
        {1666, &callPutBands.lowerColor},
        {1661, &callPutBands.fillColor},
    };
    // The combo objects are made on the first exchange and kept, because this method runs again
    // for each transfer and the controls stay attached to them. Object i serves row i of the
    // table.
    if (m_colors.empty())
        for (size_t i = 0; i < std::size(colors); ++i)
            m_colors.push_back(std::make_unique<CColorComboBox>());
    for (size_t i = 0; i < std::size(colors); ++i)
    {
        DDX_ColorCombo(dx, colors[i].first, *m_colors[i]);
        DDX_ColorComboValue(dx, colors[i].first, *colors[i].second);
    }
}
