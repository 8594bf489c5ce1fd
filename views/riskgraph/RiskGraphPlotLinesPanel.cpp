/*
 * Shows the plot lines as rows of controls under a painted header and turns edits into changed
 * records. Hub signals reach the panel, which passes them to its rows; a row's own edits arrive
 * through OnCommand, OnNotify or OnHScroll, change its record and end in Notify, upon which the
 * panel gathers the records of its rows and hands them on. Rows get volatilities back from the
 * panel through the request callback. Because setting a control from code can send the same
 * message as typing, a row marks itself as updating while it works, and messages that arrive
 * meanwhile are swallowed.
 */
#include "views/riskgraph/RiskGraphPlotLinesPanel.h"

#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace plotline_rules
{
namespace
{
constexpr std::int32_t kSecondsPerDay = 86400;

// The text as a number; nothing for an empty text.
bool ParsedOrEmpty(const std::string& text, double& value)
{
    // Leading spaces are skipped, and text of nothing but spaces counts as empty. Other text
    // counts as entered whatever TextToNumber makes of it, with the value preset to 0.
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    value = 0.0;
    TextToNumber(std::string_view(text).substr(start), value);
    return true;
}
} // namespace

// Turns percent text into a fraction within the limits, so 25 becomes 0.25. Empty text means no
// offset for the offset type and the lowest volatility otherwise. An offset may be negative, hence
// its symmetric limits.
double VolatilityFromText(const std::string& text, bool offset)
{
    double percent = 0.0;
    if (!ParsedOrEmpty(text, percent))
        return offset ? 0.0 : kLowestVolatility;
    const double value = percent / 100.0;
    return offset ? std::clamp(value, -kHighestOffset, kHighestOffset)
                  : std::clamp(value, kLowestVolatility, kHighestVolatility);
}

// Empty text keeps the rate passed in. The lower limit of 0 also keeps a typed negative number
// from turning into -1, the mark for a line without its own rate: -100 gives 0, not -1.0.
double RateFromText(const std::string& text, double currentRate)
{
    double percent = 0.0;
    if (!ParsedOrEmpty(text, percent))
        return currentRate;
    return std::clamp(percent / 100.0, 0.0, kHighestRate);
}

// NaN becomes N/A, the text OnValueTyped recognises and does not read as a number.
std::string PercentText(double fraction)
{
    return std::isfinite(fraction) ? NumberToText(fraction * 100.0, 2) : std::string("N/A");
}

std::string DaysText(std::int32_t expiration, std::int32_t date, std::int32_t today, bool expirationLine)
{
    if (expiration <= 0)
        return "N/A";
    if (expirationLine)
        return "0";
    const std::int32_t from = date == -1 ? today : date;
    // Part days are cut off: an expiration three and a half days after the date shows 3. A date
    // two days past the expiration gives -2 and shows (0), which tells it apart from a plain 0.
    const std::int32_t days = (expiration - from) / kSecondsPerDay;
    return days < 0 ? std::string("(0)") : std::to_string(days);
}

std::string ExpirationLabel(int number, std::int32_t expiration)
{
    return "Exp " + std::to_string(number) + ": " + (expiration > 0 ? FormatDate(expiration, false) : "N/A");
}

// Compare mode leaves out the four types tied to one spread's net value or legs, so 9 of the 13
// remain. The loop needs the enum values to run without gaps from NetSpread to CustomLegs.
std::vector<RiskGraphPlotLineData::VolatilityType> OfferedTypes(bool compareMode)
{
    using T = RiskGraphPlotLineData;
    std::vector<T::VolatilityType> types;
    for (int i = T::NetSpread; i <= T::CustomLegs; ++i)
    {
        const auto type = static_cast<T::VolatilityType>(i);
        const bool spreadOnly = type == T::NetSpread || type == T::OffsetAllLegs ||
                                type == T::IndividualLegs || type == T::CustomLegs;
        if (!(compareMode && spreadOnly))
            types.push_back(type);
    }
    return types;
}

const char* TypeCaption(RiskGraphPlotLineData::VolatilityType type)
{
    // Indexed by the enum value, so the order must follow VolatilityType. A new type needs a
    // caption here and a higher limit below.
    static constexpr const char* kCaptions[] = {
        "Net Spread", "5 Day HV", "20 Day HV", "45 Day HV",       "60 Day HV",       "90 Day HV",  "CIV Mean",
        "CIV Call",   "CIV Put",  "Custom",    "Offset All Legs", "Individual Legs", "Custom Legs"};
    const int index = static_cast<int>(type);
    return index >= 0 && index <= 12 ? kCaptions[index] : "";
}
} // namespace plotline_rules

namespace plotline_layout
{
int X(int units)
{
    return DlgUnits::XToPixels(units);
}

int RowHeight()
{
    return DlgUnits::YToPixels(12);
}

// The drawn box of a caption-less check box.
CSize CheckBoxSize()
{
    return CSize(13, 13);
}

// Null when the private font has not been made; SetFontIf then leaves the control with the font it
// has.
CFont* Font9()
{
    CFont& font = GetPrivateFonts().font9;
    return font.GetSafeHandle() != nullptr ? &font : nullptr;
}

void SetFontIf(CWnd& wnd)
{
    if (CFont* font = Font9(); font != nullptr && wnd.GetSafeHwnd() != nullptr)
        wnd.SetFont(font);
}

void ShowIf(CWnd& wnd, bool show)
{
    if (wnd.GetSafeHwnd() != nullptr)
        wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

std::string WindowText(CWnd& wnd)
{
    if (wnd.GetSafeHwnd() == nullptr)
        return {};
    std::string text;
    wnd.GetWindowText(text);
    return text;
}
} // namespace plotline_layout

namespace rules = plotline_rules;
namespace pll = plotline_layout;

// ---------------------------------------------------------------------------
// A row

class RiskGraphPlotLine::Updating
{
public:
    // The outermost guard on a row sets the flag and clears it again. One made while the flag is
    // set finds Entered() false and leaves the flag alone on its way out, so the outer work stays
    // protected. Callers must test Entered() themselves and return when it is false.
    explicit Updating(RiskGraphPlotLine& row) : m_row(row), m_entered(!row.m_updating)
    {
        m_row.m_updating = true;
    }
    ~Updating()
    {
        if (m_entered)
            m_row.m_updating = false;
    }
    bool Entered() const { return m_entered; }

private:
    RiskGraphPlotLine& m_row;
    bool m_entered;
};

RiskGraphPlotLine::RiskGraphPlotLine(bool expirationLine, Callbacks callbacks)
    : m_expirationLine(expirationLine), m_callbacks(std::move(callbacks))
{
}

RiskGraphPlotLine::~RiskGraphPlotLine() = default;

std::int32_t RiskGraphPlotLine::Today() const
{
    return TodayLocal();
}

bool RiskGraphPlotLine::IsPerLeg() const
{
    return m_data.volatilityType == Type::IndividualLegs || m_data.volatilityType == Type::CustomLegs;
}

// OffsetAllLegs belongs to neither group: it shows one edit, but its list still holds a volatility
// for each leg.
bool RiskGraphPlotLine::IsSingleValueType() const
{
    return !IsPerLeg() && m_data.volatilityType != Type::OffsetAllLegs;
}

// Used when a list for several legs has to shrink to one number: NaN, 0.30, 0.20 gives 0.30.
double RiskGraphPlotLine::FirstFiniteOr(double fallback) const
{
    for (double value : m_data.volatilities)
        if (std::isfinite(value))
            return value;
    return fallback;
}

// Lays the fixed controls out from left to right, with x as the running edge. The expiration line
// gets the same controls, but its enable box and date controls are made without WS_VISIBLE, so
// columns line up across rows and later code can still measure them.
int RiskGraphPlotLine::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    const int h = pll::RowHeight();
    const int g = pll::X(2);
    const CSize box = pll::CheckBoxSize();
    const int c = box.cx;
    int x = 0;
    m_enable.Create("", WS_CHILD | BS_AUTOCHECKBOX | (m_expirationLine ? 0 : WS_VISIBLE),
                    CRect(0, (h - box.cy) / 2, c, (h - box.cy) / 2 + box.cy), this, kEnableId);
    x = c + g;
    m_style.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                   CRect(x, 0, x + pll::X(33), h * 8), this, kStyleId);
    m_style.FillStyles(m_expirationLine);
    x += pll::X(33) + g;
    const DWORD dated = m_expirationLine ? 0 : WS_VISIBLE;
    m_dateCheck.Create("", WS_CHILD | BS_AUTOCHECKBOX | dated,
                       CRect(x + pll::X(16) - c, (h - box.cy) / 2, x + pll::X(16), (h - box.cy) / 2 + box.cy),
                       this, kDateCheckId);
    x += pll::X(16) + g;
    m_date.Create("", WS_CHILD | dated, CRect(x, 0, x + pll::X(45), h), this, kDateId);
    x += pll::X(45) + g;
    m_dateSlider.Create(WS_CHILD | TBS_BOTH | TBS_NOTICKS | dated, CRect(x, 0, x + pll::X(70), h), this,
                        kDateSliderId);
    m_dateSlider.SetRange(0, 365);
    m_dateSlider.SetLineSize(1);
    m_dateSlider.SetPageSize(5);
    // The extra 45 units and gap stay free of controls; OnPaint writes the days to expiration
    // there.
    x += pll::X(70) + g + pll::X(45) + g;
    m_type.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(x, 0, x + pll::X(60), h * 12),
                  this, kTypeId);
    pll::SetFontIf(m_type);
    // Position and size are provisional, as RebuildEdits moves the slider behind the value edit.
    // Its steps are thousandths of a fraction, so a line step of 10 is one percent and a page step
    // of 100 is ten.
    m_volatilitySlider.Create(WS_CHILD | TBS_BOTH | TBS_NOTICKS, CRect(0, 0, pll::X(70), h), this,
                              kVolatilitySliderId);
    m_volatilitySlider.SetLineSize(10);
    m_volatilitySlider.SetPageSize(100);
    m_resetAll.Create("", WS_CHILD, CRect(0, 0, pll::X(9), 14), this, kResetAllId);
    m_resetAll.SetTooltip("Reset All Volatilities");
    // The rate controls start at the left edge and get their real place from PlaceRateControls,
    // once the panel knows how wide the widest row is.
    m_rateCheck.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, c, box.cy), this,
                       kRateCheckId);
    m_rate.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(0, 0, pll::X(33), h),
                  this, kRateId);
    pll::SetFontIf(m_rate);
    m_rateSpin.Create(WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS, CRect(0, 0, 0, 0), this,
                      kRateSpinId);
    m_rateSpin.SetBuddy(&m_rate);
    // Filling the edits sends EN_CHANGE to this row. Without the guard the first display would be
    // taken for typing, which would give the line its own rate and could turn its type into
    // Custom. The types go in before ShowData, which selects among them.
    const Updating updating(*this);
    FillTypes();
    ShowData();
    return 0;
}

void RiskGraphPlotLine::OnDestroy()
{
    // Spins go before the edits they are attached to, and both lists are emptied only after their
    // windows are destroyed.
    for (auto& spin : m_spins)
        if (spin->GetSafeHwnd() != nullptr)
            spin->DestroyWindow();
    for (auto& edit : m_values)
        if (edit->GetSafeHwnd() != nullptr)
            edit->DestroyWindow();
    m_spins.clear();
    m_values.clear();
    CWnd::OnDestroy();
}

CEditNumber* RiskGraphPlotLine::GetValueEdit(int index) const
{
    return index >= 0 && index < GetValueEditCount() ? m_values[static_cast<std::size_t>(index)].get()
                                                     : nullptr;
}

void RiskGraphPlotLine::FillTypes()
{
    if (m_type.GetSafeHwnd() == nullptr)
        return;
    m_type.ResetContent();
    for (Type type : rules::OfferedTypes(m_compareMode))
    {
        const int index = m_type.AddString(rules::TypeCaption(type));
        // The type travels as item data because position and enum value differ in compare mode,
        // where 5 Day HV has position 0 but value 1.
        m_type.SetItemData(index, static_cast<DWORD_PTR>(type));
    }
    SelectType();
}

void RiskGraphPlotLine::SelectType()
{
    if (m_type.GetSafeHwnd() == nullptr)
        return;
    // Clearing the selection first leaves the combo blank when the line's type is not on offer.
    // Selecting from code sends no CBN_SELCHANGE, so this does not run OnTypeChosen.
    m_type.SetCurSel(-1);
    for (int i = 0; i < m_type.GetCount(); ++i)
        if (static_cast<Type>(m_type.GetItemData(i)) == m_data.volatilityType)
            m_type.SetCurSel(i);
}

// Replaces the value edits and spins with as many as the type needs, places what follows them and
// fills them in. Callers must have the updating flag set, since the new edits report their first
// text as a change. It must not run while one of these edits is being typed in, because that edit
// would be destroyed.
void RiskGraphPlotLine::RebuildEdits(bool available)
{
    for (auto& spin : m_spins)
        if (spin->GetSafeHwnd() != nullptr)
            spin->DestroyWindow();
    for (auto& edit : m_values)
        if (edit->GetSafeHwnd() != nullptr)
            edit->DestroyWindow();
    m_spins.clear();
    m_values.clear();
    if (GetSafeHwnd() == nullptr)
        return;
    const int h = pll::RowHeight();
    const int g = pll::X(2);
    CRect combo;
    m_type.GetWindowRect(&combo);
    ScreenToClient(&combo);
    // Past eight legs no further edit is made: ids 3081-3088 and 3117-3124 stay unique.
    const int count =
        IsPerLeg() ? std::min<int>(static_cast<int>(m_data.volatilities.size()), rules::kMostLegEdits) : 1;
    int x = combo.right + g;
    const bool offset = m_data.volatilityType == Type::OffsetAllLegs;
    for (int i = 0; i < count; ++i)
    {
        if (IsPerLeg())
            x += pll::X(9) + g; // the leg's colour box
        auto edit = std::make_unique<CEditNumber>(2, offset);
        edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                     CRect(x, 0, x + pll::X(35), h), this, kFirstValueId + static_cast<UINT>(i));
        pll::SetFontIf(*edit);
        auto spin = std::make_unique<CMXSpinButtonCtrl>();
        spin->Create(WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS, CRect(0, 0, 0, 0), this,
                     kFirstSpinId + static_cast<UINT>(i));
        spin->SetBuddy(edit.get());
        CRect placed;
        spin->GetWindowRect(&placed);
        ScreenToClient(&placed);
        // Attaching the spin to its edit makes the spin place itself, so its true right edge is
        // read back. The next column starts behind whichever of the two reaches further.
        x = std::max<int>(x + pll::X(35), placed.right) + g;
        m_values.push_back(std::move(edit));
        m_spins.push_back(std::move(spin));
    }
    if (IsPerLeg())
    {
        pll::ShowIf(m_volatilitySlider, false);
        const bool reset = m_data.volatilityType == Type::CustomLegs;
        if (reset)
            m_resetAll.MoveWindow(CRect(x, (h - 14) / 2, x + pll::X(9), (h - 14) / 2 + 14));
        pll::ShowIf(m_resetAll, reset);
        // The right edge of the volatility part, which LayoutRows compares between rows. Without
        // the button, x already includes the gap after the last edit, so that gap is taken off
        // again.
        m_volatilityRight = reset ? x + pll::X(9) : x - g;
    }
    else
    {
        pll::ShowIf(m_resetAll, false);
        m_volatilitySlider.MoveWindow(CRect(x, 0, x + pll::X(70), h));
        pll::ShowIf(m_volatilitySlider, true);
        m_volatilityRight = x + pll::X(70);
    }
    ShowValues(available);
}

// Writes the stored numbers into the existing edits without making new ones. The caller needs the
// updating flag set, or the texts would come back as typed values.
void RiskGraphPlotLine::ShowValues(bool available)
{
    const bool offset = m_data.volatilityType == Type::OffsetAllLegs;
    for (int i = 0; i < GetValueEditCount(); ++i)
    {
        CEditNumber& edit = *m_values[static_cast<std::size_t>(i)];
        const double value = offset ? m_data.volatilityOffset
                                    : (static_cast<std::size_t>(i) < m_data.volatilities.size()
                                           ? m_data.volatilities[static_cast<std::size_t>(i)]
                                           : std::nan(""));
        // An unknown value shows N/A, and its edit and spin are disabled, so neither typing nor a
        // spin step can start from a text that is not a number.
        const bool shown = available && std::isfinite(value);
        edit.SetWindowText(shown ? rules::PercentText(value).c_str() : "N/A");
        edit.EnableWindow(shown ? TRUE : FALSE);
        m_spins[static_cast<std::size_t>(i)]->EnableWindow(shown ? TRUE : FALSE);
    }
    if (m_volatilitySlider.GetSafeHwnd() != nullptr)
    {
        if (offset)
        {
            m_volatilitySlider.SetRange(0, 1000);
            // Offsets from -0.5 to 0.5 map to 0-1000 with no offset in the middle: 0.1 stands at
            // 600 and -0.05 at 450. OnHScroll does the reverse.
            m_volatilitySlider.SetPos(static_cast<int>(std::lround(m_data.volatilityOffset * 1000 + 500)));
        }
        else
        {
            // Volatilities stand in thousandths, so 0.25 is at 250 and the left end is 0.01. When
            // the first value is NaN the thumb stays where it was.
            m_volatilitySlider.SetRange(10, 1000);
            const double first =
                m_data.volatilities.empty() ? rules::kLowestVolatility : m_data.volatilities[0];
            if (std::isfinite(first))
                m_volatilitySlider.SetPos(static_cast<int>(std::lround(first * 1000)));
        }
    }
}

// The slider counts whole days from today up to the latest expiration among the shown spreads,
// with a tick at each known expiration. A line without a date shows today, unchecked, with the
// slider at 0.
void RiskGraphPlotLine::ShowDate()
{
    if (m_expirationLine || GetSafeHwnd() == nullptr)
        return;
    const std::int32_t today = Today();
    m_dateCheck.SetCheck(m_data.date != -1 ? BST_CHECKED : BST_UNCHECKED);
    m_date.SetDate(m_data.date != -1 ? m_data.date : today);
    std::int32_t latest = 0;
    for (std::int32_t expiration : m_spreadExpirations)
        latest = std::max(latest, expiration);
    m_dateSlider.ClearTics();
    // Without a known expiration there is nothing to scale by, so the slider gets a token range of
    // 0-1.
    if (latest <= 0)
    {
        m_dateSlider.SetRange(0, 1);
        m_dateSlider.SetPos(0);
        return;
    }
    const int range = std::max(0, (latest - today) / 86400);
    m_dateSlider.SetRange(0, range);
    for (std::int32_t expiration : m_spreadExpirations)
        if (expiration > 0)
            m_dateSlider.SetTic((expiration - today) / 86400);
    const int position = m_data.date == -1 ? 0 : (m_data.date - today) / 86400;
    // Only the thumb is limited, not the stored date: with 30 days to the latest expiration, a
    // date 45 days ahead stands at 30 and stays as it is in the record.
    m_dateSlider.SetPos(std::clamp(position, 0, range));
}

// Makes one text per entry in m_spreadExpirations, the order in which SetSpreads stored the
// colours. OnPaint pairs the two lists by index. It has to follow a change of either the date or
// the expirations.
void RiskGraphPlotLine::RecomputeDays()
{
    const std::int32_t today = Today();
    m_spreadDays.clear();
    for (std::int32_t expiration : m_spreadExpirations)
        m_spreadDays.push_back(rules::DaysText(expiration, m_data.date, today, m_expirationLine));
    if (GetSafeHwnd() != nullptr)
        Invalidate(TRUE);
}

// Brings the controls in line with the record. It changes no field of the record and does not
// notify, but the caller must hold the updating guard because edits are rebuilt and texts set.
void RiskGraphPlotLine::ShowData()
{
    if (GetSafeHwnd() == nullptr)
        return;
    if (!m_expirationLine)
        m_enable.SetCheck(m_data.enabled ? BST_CHECKED : BST_UNCHECKED);
    m_style.SelectStyle(m_data.style);
    ShowDate();
    RecomputeDays();
    SelectType();
    std::vector<double> scratch;
    // Just the offset and individual types ask whether leg volatilities can be had, and the
    // answer's numbers are thrown away here. If they cannot, one finite number in the stored list
    // is enough to show the values instead of N/A.
    const bool available =
        !(m_data.volatilityType == Type::OffsetAllLegs || m_data.volatilityType == Type::IndividualLegs) ||
        !m_callbacks.request || m_callbacks.request(m_data.volatilityType, scratch) ||
        std::any_of(m_data.volatilities.begin(), m_data.volatilities.end(),
                    [](double v) { return std::isfinite(v); });
    RebuildEdits(available);
    m_rateCheck.SetCheck(m_data.interestRate != -1.0 ? BST_CHECKED : BST_UNCHECKED);
    const double rate = m_data.interestRate != -1.0 ? m_data.interestRate : m_data.defaultInterestRate;
    m_rate.SetWindowText(rules::PercentText(rate).c_str());
}

// Takes a record from outside without notifying, so it causes no echo. A record that arrives while
// the row is busy with an edit is dropped, for instance one sent in reply to the row's own Notify;
// the row's state at that moment is the newer one.
void RiskGraphPlotLine::SetData(const RiskGraphPlotLineData& data)
{
    const Updating updating(*this);
    if (!updating.Entered())
        return;
    m_data = data;
    if (m_data.volatilities.empty())
        m_data.volatilities = {rules::kLowestVolatility};
    ShowData();
}

void RiskGraphPlotLine::Notify(bool styleOnly)
{
    if (m_callbacks.changed)
        m_callbacks.changed(styleOnly);
}

// Editing a line switches it on, so a change to a hidden line becomes visible. Setting the check
// from code sends no BN_CLICKED.
void RiskGraphPlotLine::CheckEnable()
{
    m_data.enabled = true;
    if (m_enable.GetSafeHwnd() != nullptr)
        m_enable.SetCheck(BST_CHECKED);
}

// Handles what the child controls report. The guard covers the whole method: texts set while a
// message is handled send further EN_CHANGE messages through here, and these return at once as
// handled. Branches change the record first and notify last, because the panel reads the record
// during Notify.
BOOL RiskGraphPlotLine::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const Updating updating(*this);
    if (!updating.Entered())
        return TRUE;
    if (id == kEnableId && code == BN_CLICKED)
    {
        m_data.enabled = m_enable.GetCheck() == BST_CHECKED;
        Notify(false);
        return TRUE;
    }
    if (id == kStyleId && code == CBN_SELCHANGE)
    {
        const bool wasEnabled = m_data.enabled;
        m_data.style = m_style.GetSelectedStyle();
        CheckEnable();
        // Picking a style for a disabled line also enables it. That is more than a change of
        // style, so styleOnly is passed as true only if the line was enabled before.
        Notify(wasEnabled);
        return TRUE;
    }
    if (id == kDateCheckId && code == BN_CLICKED)
    {
        const bool on = m_dateCheck.GetCheck() == BST_CHECKED;
        // Unchecking puts the mark -1 back, so the line follows the current day again; the picker
        // and slider are moved to today to match.
        m_data.date = on ? m_date.GetDate() : -1;
        if (!on)
        {
            m_date.SetDate(Today());
            m_dateSlider.SetPos(0);
        }
        RecomputeDays();
        CheckEnable();
        Notify(false);
        return TRUE;
    }
    if (id == kTypeId && code == CBN_SELCHANGE)
    {
        const int selection = m_type.GetCurSel();
        if (selection >= 0)
            OnTypeChosen(static_cast<Type>(m_type.GetItemData(selection)));
        return TRUE;
    }
    if (id == kResetAllId && code == BN_CLICKED)
    {
        // Goes back from typed leg values to the supplied ones by choosing IndividualLegs anew,
        // which asks for a fresh list.
        OnTypeChosen(Type::IndividualLegs);
        return TRUE;
    }
    if (id >= kFirstValueId && id < kFirstValueId + rules::kMostLegEdits)
    {
        if (code == EN_CHANGE)
            OnValueTyped(static_cast<int>(id - kFirstValueId));
        else if (code == EN_KILLFOCUS)
            OnEditLeft(id);
        return TRUE;
    }
    if (id == kRateCheckId && code == BN_CLICKED)
    {
        if (m_rateCheck.GetCheck() == BST_CHECKED)
            m_data.interestRate = m_data.defaultInterestRate;
        else
        {
            m_data.interestRate = -1.0;
            m_rate.SetWindowText(rules::PercentText(m_data.defaultInterestRate).c_str());
        }
        CheckEnable();
        Notify(false);
        return TRUE;
    }
    if (id == kRateId)
    {
        if (code == EN_CHANGE)
            OnRateTyped();
        else if (code == EN_KILLFOCUS)
            OnEditLeft(id);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// Switches the line to a type, gets the values that go with it and passes the choice to other rows
// where that applies. It runs inside OnCommand's guard, so the edits it rebuilds do not report
// back.
void RiskGraphPlotLine::OnTypeChosen(Type type)
{
    m_data.volatilityType = type;
    if (type == Type::Custom)
    {
        // Custom starts from the first known number of the former type, such as 0.30 from NaN,
        // 0.30, and selects its text so that typing replaces it.
        m_data.volatilities = {FirstFiniteOr(rules::kLowestVolatility)};
        RebuildEdits(true);
        if (CEditNumber* first = GetValueEdit(0))
        {
            first->SetFocus();
            first->SetSel(0, -1);
        }
    }
    else
    {
        std::vector<double> values;
        // An empty answer leaves the old list in place, which keeps the list from becoming empty.
        // The offset starts again at 0 whatever type was chosen.
        const bool available = !m_callbacks.request || m_callbacks.request(type, values);
        if (!values.empty())
            m_data.volatilities = values;
        m_data.volatilityOffset = 0.0;
        SelectType();
        RebuildEdits(available);
        // The expiration line hands its type and values to the other rows. Another row shares just
        // its values, with rows whose type matches, and keeps leg values to itself when its type
        // is CustomLegs.
        if (m_expirationLine)
        {
            if (m_callbacks.firstLine)
                m_callbacks.firstLine(type, m_data.volatilities);
        }
        else if (type != Type::CustomLegs && m_callbacks.apply)
            m_callbacks.apply(type, m_data.volatilities);
    }
    CheckEnable();
    Notify(false);
}

// Runs at each change of an edit's text, so half-typed numbers are stored too: typing 25 stores 2
// percent and then 25 percent, within the limits. The text itself is left alone until the edit
// loses the focus, so the limits do not disturb typing.
void RiskGraphPlotLine::OnValueTyped(int index)
{
    CEditNumber* edit = GetValueEdit(index);
    if (edit == nullptr)
        return;
    const std::string text = pll::WindowText(*edit);
    if (text == "N/A")
        return;
    const std::size_t i = static_cast<std::size_t>(index);
    if (m_data.volatilityType == Type::OffsetAllLegs && index == 0)
    {
        m_data.volatilityOffset = rules::VolatilityFromText(text, true);
        m_volatilitySlider.SetPos(static_cast<int>(std::lround(m_data.volatilityOffset * 1000 + 500)));
    }
    else
    {
        // Legs between the old end of the list and the typed one become NaN, meaning unknown, not
        // zero.
        if (m_data.volatilities.size() <= i)
            m_data.volatilities.resize(i + 1, std::nan(""));
        m_data.volatilities[i] = rules::VolatilityFromText(text, false);
        if (m_data.volatilityType == Type::IndividualLegs)
        {
            // The first typed leg turns supplied values into custom ones. The edits are not
            // rebuilt here, since that would destroy the one being typed in; showing the reset
            // button is enough.
            m_data.volatilityType = Type::CustomLegs;
            SelectType();
            if (m_resetAll.GetSafeHwnd() != nullptr)
                m_resetAll.ShowWindow(SW_SHOW);
        }
        else if (index == 0 && IsSingleValueType())
        {
            // Typing over a value that came from a history, implied or net type makes the line
            // Custom. The slider follows, 0.25 going to 250; moving it from code sends no scroll
            // message.
            m_volatilitySlider.SetPos(static_cast<int>(std::lround(m_data.volatilities[0] * 1000)));
            m_data.volatilityType = Type::Custom;
            SelectType();
        }
    }
    CheckEnable();
    Notify(false);
}

void RiskGraphPlotLine::OnRateTyped()
{
    const std::string text = pll::WindowText(m_rate);
    // Empty text stands for the program's current rate, not for the default kept in the record.
    const double value = rules::RateFromText(text, GetInterestRatePercent() / 100.0);
    double typed = 0.0;
    // The text is rewritten only when a limit changed the number: -5 is replaced by the text for
    // 0. Both sides divide by 100 in the same way, so a rate within the limits compares equal and
    // the text and caret are left undisturbed.
    if (!text.empty() && TextToNumber(text, typed) > 0 && typed / 100.0 != value)
        m_rate.SetWindowText(rules::PercentText(value).c_str());
    m_data.interestRate = value;
    m_rateCheck.SetCheck(BST_CHECKED);
    CheckEnable();
    Notify(false);
}

void RiskGraphPlotLine::OnEditLeft(UINT id)
{
    CWnd* edit =
        id == kRateId ? static_cast<CWnd*>(&m_rate) : GetValueEdit(static_cast<int>(id - kFirstValueId));
    // A disabled edit shows N/A and keeps it.
    if (edit == nullptr || !edit->IsWindowEnabled())
        return;
    // The edit shows what the line holds: an emptied edit shows the value its empty text stored.
    if (id == kRateId)
    {
        const double rate = m_data.interestRate != -1.0 ? m_data.interestRate : m_data.defaultInterestRate;
        edit->SetWindowText(rules::PercentText(rate).c_str());
        return;
    }
    const bool offset = m_data.volatilityType == Type::OffsetAllLegs && id == kFirstValueId;
    const std::size_t i = id - kFirstValueId;
    const double value = offset ? m_data.volatilityOffset
                                : (i < m_data.volatilities.size() ? m_data.volatilities[i] : std::nan(""));
    // The guard in OnCommand keeps this text from being read back, so the stored value does not
    // lose digits to the rounded display.
    edit->SetWindowText(rules::PercentText(value).c_str());
}

BOOL RiskGraphPlotLine::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // No guard is taken for a spin step, on purpose: the new text has to come back through
    // OnCommand as if typed. The result 1 tells the spin not to move its own position, as the
    // number lives in the edit.
    if (header != nullptr && header->code == UDN_DELTAPOS)
    {
        OnSpinStep(static_cast<UINT>(header->idFrom), reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        if (result != nullptr)
            *result = 1;
        return TRUE;
    }
    if (header != nullptr && header->idFrom == kDateId && header->code == DTN_DATETIMECHANGE)
    {
        const Updating updating(*this);
        if (!updating.Entered())
            return TRUE;
        m_data.date = m_date.GetDate();
        const std::int32_t today = Today();
        int low = 0;
        int high = 0;
        m_dateSlider.GetRange(low, high);
        // The picker may hold a date beyond the slider's range; the thumb then stops at the end
        // while the record keeps the picked date.
        m_dateSlider.SetPos(std::clamp((m_data.date - today) / 86400, low, high));
        m_dateCheck.SetCheck(BST_CHECKED);
        RecomputeDays();
        CheckEnable();
        Notify(false);
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

void RiskGraphPlotLine::OnSpinStep(UINT spinId, int delta)
{
    CWnd* edit = nullptr;
    if (spinId == kRateSpinId)
        edit = &m_rate;
    else if (spinId >= kFirstSpinId && spinId < kFirstSpinId + rules::kMostLegEdits)
        edit = GetValueEdit(static_cast<int>(spinId - kFirstSpinId));
    if (edit == nullptr || !edit->IsWindowEnabled())
        return;
    double value = 0.0;
    TextToNumber(pll::WindowText(*edit), value);
    // The text change that follows is handled as typed.
    edit->SetWindowText(NumberToText(value - delta / 100.0, 2).c_str());
}

void RiskGraphPlotLine::OnHScroll(UINT code, UINT, CWnd* scrollBar)
{
    // The end of a drag brings no new position, so handling it would only repeat the last change.
    if (code == TB_ENDTRACK)
        return;
    const Updating updating(*this);
    if (!updating.Entered())
        return;
    if (scrollBar == &m_dateSlider)
    {
        // Slider dates lie whole days after today, so position 0 stores today's date itself and
        // not the mark -1.
        m_data.date = Today() + m_dateSlider.GetPos() * 86400;
        m_date.SetDate(m_data.date);
        m_dateCheck.SetCheck(BST_CHECKED);
        RecomputeDays();
    }
    else if (scrollBar == &m_volatilitySlider)
    {
        const int position = m_volatilitySlider.GetPos();
        double shown = 0.0;
        // Position 600 gives an offset of 0.1. The leg list stays untouched, as the offset is
        // added when the line is valued.
        if (m_data.volatilityType == Type::OffsetAllLegs)
            shown = m_data.volatilityOffset = (position - 500) / 1000.0;
        else
        {
            // Leaves exactly one value, the form in which GetLegVolatility gives it to every leg.
            // Per-leg types do not get here by dragging, because RebuildEdits hides the slider for
            // them.
            m_data.volatilities.assign(1, position / 1000.0);
            shown = m_data.volatilities[0];
            if (m_data.volatilityType != Type::Custom)
            {
                m_data.volatilityType = Type::Custom;
                SelectType();
            }
        }
        if (CEditNumber* first = GetValueEdit(0))
            first->SetWindowText(rules::PercentText(shown).c_str());
    }
    else
        return;
    CheckEnable();
    RedrawWindow();
    Notify(false);
}

// Takes values from the panel or another row without notifying; whoever starts the change does
// that. Rows with typed values, Custom and CustomLegs, refuse, so what the user entered survives a
// reset or a choice on the expiration line.
void RiskGraphPlotLine::ApplyVolatility(Type type, const std::vector<double>& volatilities)
{
    if (m_data.volatilityType == Type::Custom || m_data.volatilityType == Type::CustomLegs)
        return;
    // The flag is saved and restored instead of using the guard, because this must also work while
    // the flag is set: a row that shares its chosen type gets its own values back through the
    // panel in the middle of OnTypeChosen.
    const bool previous = m_updating;
    m_updating = true;
    m_data.volatilityType = type;
    m_data.volatilities = volatilities.empty() ? std::vector<double>{rules::kLowestVolatility} : volatilities;
    SelectType();
    RebuildEdits(true);
    m_updating = previous;
}

void RiskGraphPlotLine::ApplySymbolHeader()
{
    const Updating updating(*this);
    if (!updating.Entered())
        return;
    const Type type = m_data.volatilityType;
    // Just the types from HV5 to CIVPut get their number from the symbol header; the test relies
    // on their being neighbours in the enum.
    if (type < Type::HV5 || type > Type::CIVPut || !m_callbacks.request)
        return;
    std::vector<double> values;
    m_callbacks.request(type, values);
    if (!values.empty())
        m_data.volatilities = values;
    ShowValues(true);
    Notify(false);
}

// Sets the net volatility from a percent, 35 giving 0.35. Below 1 percent it counts as unknown,
// and a net-spread line moves to the implied mean or, failing that, to HV60. A line already on the
// mean goes through the same check again, whatever the percent.
void RiskGraphPlotLine::SetNetVolatility(double percent)
{
    const bool previous = m_updating;
    m_updating = true;
    if (m_data.volatilityType == Type::NetSpread && percent >= 1.0)
    {
        m_data.volatilities = {percent / 100.0};
        ShowValues(true);
    }
    else if (m_data.volatilityType == Type::NetSpread || m_data.volatilityType == Type::CIVMean)
    {
        std::vector<double> values;
        const bool ok = m_callbacks.request && m_callbacks.request(Type::CIVMean, values);
        // The panel raises low numbers to the lowest volatility, so a mean exactly at that floor
        // means nothing useful is known.
        if (ok && !values.empty() && values[0] > rules::kLowestVolatility)
            ApplyVolatility(Type::CIVMean, values);
        else
        {
            values.clear();
            if (m_callbacks.request)
                m_callbacks.request(Type::HV60, values);
            ApplyVolatility(Type::HV60, values);
        }
    }
    Notify(false);
    // Restored after Notify, so a record sent back to this row during the notification is dropped
    // by SetData.
    m_updating = previous;
}

// Fetches the leg values again once they are known. CustomLegs is left out because its numbers
// were typed.
void RiskGraphPlotLine::RefreshLegVolatilities()
{
    if (m_data.volatilityType != Type::OffsetAllLegs && m_data.volatilityType != Type::IndividualLegs)
        return;
    const Updating updating(*this);
    if (!updating.Entered())
        return;
    std::vector<double> values;
    const bool available = m_callbacks.request && m_callbacks.request(m_data.volatilityType, values);
    if (!values.empty())
        m_data.volatilities = values;
    // Edits are rebuilt only when their number no longer fits, as when a spread grows from two
    // legs to three. Otherwise the existing edits are refilled.
    if (GetValueEditCount() !=
        (m_data.volatilityType == Type::IndividualLegs
             ? std::min<int>(static_cast<int>(m_data.volatilities.size()), rules::kMostLegEdits)
             : 1))
        RebuildEdits(available);
    else
        ShowValues(available);
    Notify(false);
}

// Takes the shown spreads over into labels, colours and expirations, then adapts the volatility
// type to the mode. The three lists grow together and must stay equally long, since OnPaint uses
// one index for them.
void RiskGraphPlotLine::SetSpreads(const std::vector<OptionSpreadData>& spreads,
                                   RiskGraphCommon::RiskGraphMode mode)
{
    const Updating updating(*this);
    if (!updating.Entered())
        return;
    const bool compare = mode == RiskGraphCommon::CompareSpreads;
    m_spreadColours.clear();
    m_spreadLabels.clear();
    m_spreadExpirations.clear();
    for (std::size_t i = 0; i < spreads.size(); ++i)
    {
        // The first spread is kept even when inactive; further ones need compare mode and their
        // active flag. Labels count the kept spreads, so with the second one inactive the third is
        // labelled Exp 2.
        if (i > 0 && !(compare && spreads.size() > 1 && spreads[i].active))
            continue;
        const std::int32_t expiration = EarliestOptionExpiration(spreads[i].spread);
        m_spreadColours.push_back(spreads[i].color);
        m_spreadExpirations.push_back(expiration);
        m_spreadLabels.push_back(
            rules::ExpirationLabel(static_cast<int>(m_spreadLabels.size()) + 1, expiration));
    }

    const Type before = m_data.volatilityType;
    const std::vector<double> valuesBefore = m_data.volatilities;
    if (compare)
    {
        if (before == Type::OffsetAllLegs || before == Type::IndividualLegs || before == Type::CustomLegs ||
            before == Type::NetSpread)
        {
            // These four types are not offered in compare mode. The line keeps its first known
            // number as a Custom value that can serve for several spreads.
            m_data.volatilities = {FirstFiniteOr(rules::kLowestVolatility)};
            m_data.volatilityType = Type::Custom;
        }
        else if (before == Type::CIVMean)
        {
            std::vector<double> values;
            const bool ok = m_callbacks.request && m_callbacks.request(Type::CIVMean, values);
            // The implied mean stays only above 0.10: at 0.08, or with no answer, the line changes
            // to HV60.
            if (!ok || values.empty() || values[0] <= 0.10)
            {
                values.clear();
                if (m_callbacks.request)
                    m_callbacks.request(Type::HV60, values);
                m_data.volatilityType = Type::HV60;
                m_data.volatilities = values.empty() ? std::vector<double>{rules::kLowestVolatility} : values;
            }
        }
    }
    else if (IsPerLeg() || before == Type::OffsetAllLegs)
    {
        const std::size_t legs = spreads.empty() ? 0 : spreads.front().spread.legs.size();
        // Typed leg values survive as long as their number matches the legs: two values for two
        // legs stay, while a third leg makes the row ask for a new list. The supplied types ask
        // each time.
        if (!(before == Type::CustomLegs && m_data.volatilities.size() == legs) && m_callbacks.request)
        {
            std::vector<double> values;
            m_callbacks.request(before, values);
            if (!values.empty())
                m_data.volatilities = values;
        }
    }
    // Compared with the state on entry, so that taking in spreads reports back only when it
    // changed the line's type or its leg values.
    const bool changed = m_data.volatilityType != before || ((IsPerLeg() || before == Type::OffsetAllLegs) &&
                                                             m_data.volatilities != valuesBefore);
    // Must be set before FillTypes, which chooses the offered types by it; ShowData then selects
    // from the refilled list.
    m_compareMode = compare;
    FillTypes();
    ShowData();
    if (changed)
        Notify(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(TRUE);
}

void RiskGraphPlotLine::PlaceRateControls(int x)
{
    if (GetSafeHwnd() == nullptr)
        return;
    const int h = pll::RowHeight();
    const int g = pll::X(2);
    CRect box;
    m_rateCheck.GetWindowRect(&box);
    m_rateCheck.MoveWindow(
        CRect(CPoint(x + g + pll::X(16) - box.Width(), (h - box.Height()) / 2), box.Size()));
    const int left = x + g + pll::X(16) + g;
    m_rate.MoveWindow(CRect(left, 0, left + pll::X(33), h));
    // Attaching the edit again makes the spin move to the edit's new place; it does not follow a
    // moved edit by itself.
    m_rateSpin.SetBuddy(&m_rate);
}

// Moves the focus to the sliders and back, so an edit of this row that has it gets EN_KILLFOCUS
// and OnEditLeft shows the stored value.
void RiskGraphPlotLine::CommitEdits()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CWnd* focus = GetFocus();
    m_dateSlider.SetFocus();
    m_volatilitySlider.SetFocus();
    if (focus != nullptr && focus->GetSafeHwnd() != nullptr)
        focus->SetFocus();
}

// Paints what has no control of its own: the expiration labels, the days to expiration and the
// colour boxes of the legs. Places are measured from the controls, so the painting follows the
// layout made in OnCreate and RebuildEdits.
void RiskGraphPlotLine::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetColorScheme();
    dc.FillSolidRect(&client, scheme.band0);
    dc.SetBkMode(TRANSPARENT);
    CFont* old = nullptr;
    if (GetPrivateFonts().font10Bold.GetSafeHandle() != nullptr)
        old = dc.SelectObject(&GetPrivateFonts().font10Bold);
    CRect combo;
    m_type.GetWindowRect(&combo);
    ScreenToClient(&combo);
    const int y = combo.top + 3;
    if (m_expirationLine)
    {
        // The labels of the expiration line start behind the style combo, over the space its
        // hidden date controls take up.
        int x = pll::X(2) + pll::X(33) + pll::X(4) + 5;
        for (std::size_t i = 0; i < m_spreadLabels.size(); ++i)
        {
            if (i > 0)
            {
                dc.SetTextColor(scheme.disabledText);
                dc.TextOut(x, y, "  ");
                x += dc.GetTextExtent("  ").cx;
            }
            dc.SetTextColor(m_spreadColours[i]);
            dc.TextOut(x, y, m_spreadLabels[i].c_str());
            x += dc.GetTextExtent(m_spreadLabels[i].c_str()).cx;
        }
    }
    // The days cell lies between the date slider and the volatility combo.
    CRect slider;
    m_dateSlider.GetWindowRect(&slider);
    ScreenToClient(&slider);
    const int left = slider.right + pll::X(2);
    const int right = combo.left - pll::X(2);
    const int width = right - left;
    // With right alignment the x given to TextOut is the right edge of the text. One spread ends
    // at the middle of the cell; two end at three eighths and three quarters of its width, so 80
    // pixels give 30 and 60. The cell stays blank for more than two.
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    if (m_spreadDays.size() == 1)
    {
        dc.SetTextColor(m_spreadColours[0]);
        dc.TextOut(left + width / 2, y, m_spreadDays[0].c_str());
    }
    else if (m_spreadDays.size() == 2)
    {
        dc.SetTextColor(m_spreadColours[0]);
        dc.TextOut(left + width / 2 - width / 8, y, m_spreadDays[0].c_str());
        dc.SetTextColor(m_spreadColours[1]);
        dc.TextOut(right - width / 4, y, m_spreadDays[1].c_str());
    }
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    if (IsPerLeg())
    {
        const auto& colours = CMXVisualManager::GetLegColors();
        for (int i = 0; i < GetValueEditCount(); ++i)
        {
            CRect edit;
            m_values[static_cast<std::size_t>(i)]->GetWindowRect(&edit);
            ScreenToClient(&edit);
            // The box sits in the gap of 9 units that RebuildEdits leaves before each leg's edit.
            // Colours repeat when there are more legs than colours.
            CRect box(edit.left - pll::X(2) - pll::X(5), edit.top + 2, edit.left - pll::X(2),
                      edit.bottom - 2);
            dc.FillSolidRect(&box, colours[static_cast<std::size_t>(i) % colours.size()]);
        }
    }
    if (old != nullptr)
        dc.SelectObject(old);
}

CBrush* RiskGraphPlotLine::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, 0);
}

// ---------------------------------------------------------------------------
// The panel

RiskGraphPlotLinesPanel::RiskGraphPlotLinesPanel(RiskGraphDialogSignals& hub)
    : m_setPlotLines(hub.GetSetPlotLines()), m_netVolatility(hub.GetSpreadImpliedVolatility()),
      m_legVolatilities(hub.GetLegVolatilities())
{
    // The handlers capture this panel, so their connections are kept in m_connections, which
    // OnDestroy empties before it destroys the rows. Signals may come before the windows exist;
    // the rows then update their records and skip the controls.
    m_connections.emplace_back(
        hub.plotLinesSignal.connect([this](RiskGraphPlotLinesData& lines) { SetPlotLines(lines); }));
    m_connections.emplace_back(
        hub.volatilitySignal.connect([this](SymbolHeaderResponse& header) { OnSymbolHeader(header); }));
    m_connections.emplace_back(hub.netVolatilitySignal.connect(
        [this](double percent)
        {
            for (auto& row : m_rows)
                row->SetNetVolatility(percent);
        }));
    m_connections.emplace_back(hub.spreadsSignal.connect(
        [this](const std::vector<OptionSpreadData>& spreads, RiskGraphCommon::RiskGraphMode mode)
        {
            for (auto& row : m_rows)
                row->SetSpreads(spreads, mode);
            // Done once after the whole round, because a new number of leg edits in one row moves
            // the rate column of the others.
            LayoutRows();
        }));
    m_connections.emplace_back(hub.legVolatilitiesKnownSignal.connect(
        [this]
        {
            for (auto& row : m_rows)
                row->RefreshLegVolatilities();
        }));
    // A new symbol makes the next header count as the first one again, so the rows take their
    // numbers from it.
    m_connections.emplace_back(hub.symbolSignal.connect([this](std::string&) { m_headerApplied = false; }));
    for (int i = 0; i < kPlotLineCount; ++i)
    {
        RiskGraphPlotLine::Callbacks callbacks;
        callbacks.changed = [this](bool styleOnly) { FirePlotLinesChanged(styleOnly); };
        callbacks.firstLine = [this](RiskGraphPlotLineData::VolatilityType type, std::vector<double> values)
        {
            // Starts at 1: row 0 is the expiration line, where the choice came from, and it has
            // its values already.
            for (std::size_t r = 1; r < m_rows.size(); ++r)
                m_rows[r]->ApplyVolatility(type, values);
        };
        callbacks.apply = [this](RiskGraphPlotLineData::VolatilityType type, std::vector<double> values)
        { ApplyVolatility(type, values); };
        callbacks.request = [this](RiskGraphPlotLineData::VolatilityType type, std::vector<double>& out)
        { return GetVolatilities(type, out); };
        m_rows.push_back(std::make_unique<RiskGraphPlotLine>(i == 0, std::move(callbacks)));
    }
}

RiskGraphPlotLinesPanel::~RiskGraphPlotLinesPanel() = default;

int RiskGraphPlotLinesPanel::RowHeight() const
{
    return pll::RowHeight();
}

int RiskGraphPlotLinesPanel::GetPreferredHeight() const
{
    // The header and four rows with a gap of 2 pixels above each row: at a row height of 20 the
    // last row ends at 4 * 22 + 20 = 108, which is 5 * 20 + 8.
    return 5 * RowHeight() + 8;
}

int RiskGraphPlotLinesPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    const int h = RowHeight();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        const int top = static_cast<int>(i + 1) * (h + 2);
        // The fixed width of 2000 is cut off by the panel's edge, so a row need not be resized
        // with it.
        m_rows[i]->CreateEx(WS_EX_COMPOSITED, nullptr, "", WS_CHILD | WS_VISIBLE,
                            CRect(0, top, 2000, top + h), this, 2);
    }
    m_reset.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, pll::X(9), h), this, kResetId);
    m_reset.SetTooltip("Reset Volatility");
    LayoutRows();
    return 0;
}

void RiskGraphPlotLinesPanel::OnDestroy()
{
    m_connections.clear();
    for (auto& row : m_rows)
        if (row->GetSafeHwnd() != nullptr)
            row->DestroyWindow();
    CWnd::OnDestroy();
}

void RiskGraphPlotLinesPanel::SetPlotLines(RiskGraphPlotLinesData& lines)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        if (i < lines.lines.size())
        {
            m_rows[i]->SetData(lines.lines[i]);
            continue;
        }
        // A row without a line in the set gets a disabled default record, so it does not go on
        // showing an earlier line.
        RiskGraphPlotLineData idle;
        idle.enabled = false;
        m_rows[i]->SetData(idle);
    }
    LayoutRows();
}

// Sends the records of all rows even if one changed. The set of panes in the new data stays empty,
// so none is marked as having current samples. The layout follows because a new type can change a
// row's width.
void RiskGraphPlotLinesPanel::FirePlotLinesChanged(bool styleOnly)
{
    RiskGraphPlotLinesData lines;
    for (const auto& row : m_rows)
        lines.lines.push_back(row->GetData());
    if (m_setPlotLines)
        m_setPlotLines(lines, styleOnly);
    LayoutRows();
}

// Gives the values for a type in `out`, which is never empty afterwards and holds no finite number
// below the lowest volatility. False means that leg volatilities could not be had; `out` must
// still be usable then, because rows store it regardless of the result.
bool RiskGraphPlotLinesPanel::GetVolatilities(RiskGraphPlotLineData::VolatilityType type,
                                              std::vector<double>& out) const
{
    using T = RiskGraphPlotLineData;
    out.clear();
    bool available = true;
    if (type == T::NetSpread)
        out = {(m_netVolatility ? m_netVolatility() : 0.0) / 100.0};
    else if (type >= T::HV5 && type <= T::CIVPut)
    {
        // The header's percent by type, HV5 first.
        const double percents[] = {m_header.hv5,     m_header.hv20,
                                   m_header.hv45,    m_header.hv60,
                                   m_header.hv90,    (m_header.civCall + m_header.civPut) * 0.5,
                                   m_header.civCall, m_header.civPut};
        // The table follows the enum order, so HV20 with value 2 reads entry 1. The numbers are
        // percents: 23.5 becomes 0.235.
        out = {percents[type - T::HV5] / 100.0};
    }
    else if (type == T::OffsetAllLegs || type == T::IndividualLegs || type == T::CustomLegs)
        available = m_legVolatilities && m_legVolatilities(out);
    if (out.empty())
        out = {rules::kLowestVolatility};
    for (double& value : out)
        if (value < rules::kLowestVolatility)
            value = rules::kLowestVolatility; // NaN compares false and stays
    return available;
}

// Hands values to rows of the same type. The offset and individual types use the same leg list and
// therefore count as matching, but each row keeps its own type.
void RiskGraphPlotLinesPanel::ApplyVolatility(RiskGraphPlotLineData::VolatilityType type,
                                              const std::vector<double>& values)
{
    using T = RiskGraphPlotLineData;
    const auto legType = [](T::VolatilityType t) { return t == T::OffsetAllLegs || t == T::IndividualLegs; };
    for (auto& row : m_rows)
    {
        const T::VolatilityType own = row->GetData().volatilityType;
        if (own == type || (legType(own) && legType(type)))
            row->ApplyVolatility(own, values);
    }
}

// Asks once for each type in use, then applies the answers. Types whose values cannot be had are
// left out, so their rows keep what they show. Custom rows may be collected too, but refuse the
// values in their own ApplyVolatility.
void RiskGraphPlotLinesPanel::ResetVolatilities()
{
    std::map<int, std::vector<double>> collected;
    std::set<int> asked;
    for (auto& row : m_rows)
    {
        const RiskGraphPlotLineData::VolatilityType type = row->GetData().volatilityType;
        if (!asked.insert(type).second)
            continue;
        std::vector<double> values;
        if (GetVolatilities(type, values))
            collected[type] = values;
    }
    for (const auto& [type, values] : collected)
        ApplyVolatility(static_cast<RiskGraphPlotLineData::VolatilityType>(type), values);
}

void RiskGraphPlotLinesPanel::CommitEdits()
{
    for (auto& row : m_rows)
        row->CommitEdits();
}

void RiskGraphPlotLinesPanel::OnSymbolHeader(const SymbolHeaderResponse& header)
{
    m_header = header;
    // Just the first header after a symbol change is pushed into the rows. Later ones are only
    // stored and take effect when a type is chosen or the volatilities are reset.
    if (m_headerApplied)
        return;
    m_headerApplied = true;
    for (auto& row : m_rows)
        row->ApplySymbolHeader();
}

// Puts the rate controls of all rows in one column behind the widest volatility part: right edges
// of 400 and 520 give 520. OnPaint uses m_rateX to put the caption above them.
void RiskGraphPlotLinesPanel::LayoutRows()
{
    int x = 0;
    for (const auto& row : m_rows)
        x = std::max(x, row->GetVolatilityRight());
    m_rateX = x;
    for (auto& row : m_rows)
        row->PlaceRateControls(x);
    if (GetSafeHwnd() != nullptr)
        Invalidate(TRUE);
}

BOOL RiskGraphPlotLinesPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kResetId && HIWORD(wParam) == BN_CLICKED)
    {
        ResetVolatilities();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void RiskGraphPlotLinesPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetColorScheme();
    const int h = RowHeight();
    dc.FillSolidRect(&client, scheme.band0);
    CRect band(0, 0, client.right, h);
    dc.FillRect(&band, scheme.BandBrush(2));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(scheme.band2Text);
    CFont* old = nullptr;
    if (GetPrivateFonts().font10.GetSafeHandle() != nullptr)
        old = dc.SelectObject(&GetPrivateFonts().font10);
    // The slider is shown for types other than the two per-leg ones, so its caption is needed as
    // long as one row has such a type.
    const bool anySingle = std::any_of(m_rows.begin(), m_rows.end(),
                                       [](const auto& row)
                                       {
                                           const auto type = row->GetData().volatilityType;
                                           return type != RiskGraphPlotLineData::IndividualLegs &&
                                                  type != RiskGraphPlotLineData::CustomLegs;
                                       });
    // Widths in dialog units. They repeat the widths used in the rows' OnCreate, with the same gap
    // of 2 units, and must change together with them or the captions drift off their columns.
    struct Column
    {
        const char* caption;
        int width;
    } columns[] = {{"Line Style", 33},  {" ", 16},          {"Date", 45},  {"Date Adjustment", 70},
                   {"Days to Exp", 45}, {"Volatility", 60}, {"Value", 35}, {"Vol. Adjustment", 70},
                   {" ", 16},           {"Int. Rate", 33}};
    int x = pll::CheckBoxSize().cx + pll::X(2);
    for (const Column& column : columns)
    {
        const int width = pll::X(column.width);
        CRect cell(x, 0, x + width, h);
        if (std::string(column.caption) == "Int. Rate")
            cell.OffsetRect(m_rateX + pll::X(2) + pll::X(16) + pll::X(2) - cell.left, 0);
        if (std::string(column.caption) != "Vol. Adjustment" || anySingle)
            dc.DrawText(column.caption, &cell, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        if (std::string(column.caption) == "Volatility" && m_reset.GetSafeHwnd() != nullptr)
        {
            CSize glyph;
            m_reset.GetButtonSize(glyph, true);
            // The reset button has no fixed place of its own; it is moved to the right end of the
            // Volatility caption whenever the header is painted.
            m_reset.MoveWindow(
                CRect(cell.right - pll::X(9), (h - glyph.cy) / 2, cell.right, (h - glyph.cy) / 2 + glyph.cy));
        }
        x += width + pll::X(2);
    }
    if (old != nullptr)
        dc.SelectObject(old);
}

CBrush* RiskGraphPlotLinesPanel::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, ctlColor == CTLCOLOR_STATIC ? 2 : 0);
}
