// The filter panel's controls and the criteria fields they edit.
#include "views/tradeseeker/DlgTradeSeeker.h"

#include "core/util/DateTime.h"
#include "core/util/NumberBounds.h"
#include "core/util/NumberText.h"
#include "dataservice/GroupSectorDirectory.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/FieldRefusal.h"
#include "ui/controls/DlgMonthCalendar.h"

#include <climits>
#include <cmath>

namespace dlgtradeseekercriteriadetail
{
// Every choice combo of the pages with its table and the criteria field it edits.
struct ChoiceField
{
    // Control id handed to Combo, ShowChoice and ReadChoice, which look the control up again on
    // each use rather than keeping a pointer to it.
    int id;
    const ChoiceTable* table;
    // A function rather than a member pointer, because a member pointer cannot reach a nested
    // field such as stock.groupRotationDays or one element of an array. It returns a reference, so
    // the same entry serves SetCriteria for reading the field and ReadCriteria for writing it.
    int& (*field)(TradeSeekerCriteria&);
};
// Builds one ChoiceField entry. The lambda captures nothing, which is what lets it convert to the
// plain function pointer the struct holds.
#define TRADESEEKER_CHOICE(id, table, member)                                                                \
    {                                                                                                        \
        id, &table, [](TradeSeekerCriteria& c) -> int& { return c.member; }                                  \
    }
// FillChoiceCombos, SetCriteria and ReadCriteria all loop over this one table, so a combo added
// here is filled, shown and read back without further code. A combo left out would have to be
// handled by hand in all three. Several ids share a choice table, such as the two Mood Gauge sets
// at indexes 0 and 1, but each entry has its own field.
const ChoiceField kChoiceFields[] = {
    TRADESEEKER_CHOICE(4089, RotationDirectionChoices, stock.stockRotationDirection),
    TRADESEEKER_CHOICE(4090, RotationDaysChoices, stock.stockRotationDays),
    TRADESEEKER_CHOICE(4088, TrendStrengthChoices, stock.stockMediumStrength),
    TRADESEEKER_CHOICE(4092, TrendStrengthChoices, stock.stockLongStrength),
    TRADESEEKER_CHOICE(4091, RotationDirectionChoices, stock.groupRotationDirection),
    TRADESEEKER_CHOICE(4097, RotationDaysChoices, stock.groupRotationDays),
    TRADESEEKER_CHOICE(4098, TrendStrengthChoices, stock.groupMediumStrength),
    TRADESEEKER_CHOICE(4100, TrendStrengthChoices, stock.groupLongStrength),
    TRADESEEKER_CHOICE(2176, SignalIntervalChoices, signals.ewtpInterval),
    TRADESEEKER_CHOICE(2177, RotationDirectionChoices, signals.ewtpDirection),
    TRADESEEKER_CHOICE(2178, SignalWindowChoices, signals.ewtpSignalWindow),
    TRADESEEKER_CHOICE(2179, WaveTermChoices, signals.ewtpTerm),
    TRADESEEKER_CHOICE(2181, SignalIntervalChoices, signals.qslInterval),
    TRADESEEKER_CHOICE(2182, StrengthLevelChoices, signals.qslLevel),
    TRADESEEKER_CHOICE(2184, SignalIntervalChoices, signals.qslCrossReferenceInterval),
    TRADESEEKER_CHOICE(2185, StrengthLevelChoices, signals.qslCrossReferenceLevel),
    TRADESEEKER_CHOICE(4469, EarningsDateRangeChoices, earnings.dateRange),
    TRADESEEKER_CHOICE(4463, EarningsLookbackChoices, earnings.lookback),
    TRADESEEKER_CHOICE(4464, EarningsMoveBaseChoices, earnings.base),
    TRADESEEKER_CHOICE(4465, DaysAfterEarningsChoices, earnings.daysAfter),
    TRADESEEKER_CHOICE(4466, MinMovePercentChoices, earnings.minMovePercent),
    TRADESEEKER_CHOICE(4467, MaxMovePercentChoices, earnings.maxMovePercent),
    TRADESEEKER_CHOICE(4483, PreviousEarningsDateRangeChoices, earnings.previousDateRange),
    TRADESEEKER_CHOICE(4555, PriceRangeLookbackChoices, stock.priceRangeLookback),
    TRADESEEKER_CHOICE(4666, MoodGaugeIntervalChoices, stock.moodGaugeInterval[0]),
    TRADESEEKER_CHOICE(4669, MoodGaugeConfirmationChoices, stock.moodGaugeConfirmation[0]),
    TRADESEEKER_CHOICE(4671, MoodGaugeStageChoices, stock.moodGaugeStage[0]),
    TRADESEEKER_CHOICE(4556, MoodGaugeIntervalChoices, stock.moodGaugeInterval[1]),
    TRADESEEKER_CHOICE(4670, MoodGaugeConfirmationChoices, stock.moodGaugeConfirmation[1]),
    TRADESEEKER_CHOICE(4672, MoodGaugeStageChoices, stock.moodGaugeStage[1]),
    TRADESEEKER_CHOICE(4151, CallPutChoices, option.callsPuts),
    TRADESEEKER_CHOICE(4153, MoneynessChoices, option.moneyness),
};
#undef TRADESEEKER_CHOICE

// Choice code of combo 4469 under which the two earnings date buttons can be used. Its counterpart
// below does the same for combo 4483, and the two codes differ, so they are not interchangeable.
constexpr int kSpecificDates = 8;
constexpr int kPreviousSpecificDates = 17;

std::string Fixed2(double value)
{
    return NumberToText(value, 2);
}

// "%d" of a double: truncated toward zero; a value no whole number can hold shows nothing.
std::string Whole(double value)
{
    // Written as a negated "less than" so that NaN, for which every comparison is false, is caught
    // together with infinities and huge values. The bound lies below the long long limit of about
    // 9.2e18, so the cast below is always defined. 12.9 gives "12" and -12.9 gives "-12".
    if (!(std::fabs(value) < 1e18))
        return std::string();
    return std::to_string(static_cast<long long>(value));
}

std::string PositiveFixed2(double value)
{
    // Zero and negative values come out blank. ReadCriteria turns a blank minimum into -1, so an
    // unset minimum shows as an empty field and stays unset when read again.
    return value > 0 ? Fixed2(value) : std::string();
}

std::string PositiveWhole(double value)
{
    return value > 0 ? Whole(value) : std::string();
}

std::string LimitedFixed2(double value)
{
    // For upper limits: both 0 and infinity mean that there is nothing to show. ReadCriteria reads
    // the blank field as TRADESEEKER_NO_LIMIT, so a stored 0 returns as no limit.
    return value == 0 || std::isinf(value) ? std::string() : Fixed2(value);
}

std::string PercentWhole(double fraction, bool isMax)
{
    // The criteria keep fractions while the fields show whole percentages, so 0.25 appears as
    // "25". Zero, the -1 of an unset value and an unlimited maximum leave the field blank.
    return fraction > 0 && !(isMax && std::isinf(fraction)) ? Whole(fraction * 100) : std::string();
}

// The number at the start of a text, as atof reads it; `empty` for a text without characters.
double ReadNumber(const std::string& text, double empty)
{
    return text.empty() ? empty : TextToNumber(text);
}

// A whole number as atoi reads it, held to int's range: a typed 1e12 must not
// wrap into a negative limit that drops the filter.
int ReadInt(const std::string& text, int empty)
{
    return ClampToInt(ReadNumber(text, empty), INT_MIN, INT_MAX, 0);
}

// A count typed in thousands, held so that its product with 1000 stays an int.
int ReadThousands(const std::string& text)
{
    // The bound is applied before the multiplication, since clamping afterwards would come too
    // late to stop the overflow. A typed 250 gives 250000, and a typed 3000000 is held to 2147483
    // and gives 2147483000.
    return ClampToInt(ReadNumber(text, 0), INT_MIN / 1000, INT_MAX / 1000, 0) * 1000;
}

std::string DateText(std::int32_t date)
{
    // -1 is the stored form of the current day, which ApplyPickedDate writes when today is picked.
    return date == -1 ? std::string("Current") : FormatDate(date, false);
}

// The check boxes that hold one switch each, in the order they are written and read.
struct SwitchBox
{
    int id;
    bool& (*field)(TradeSeekerCriteria&);
};
// Same scheme as the choice macro, but for bool fields. Only a box that maps directly to one field
// fits here.
#define TRADESEEKER_SWITCH(id, member)                                                                       \
    {                                                                                                        \
        id, [](TradeSeekerCriteria& c) -> bool& { return c.member; }                                         \
    }
// Boxes that need more than a plain copy are left out and handled in WriteSwitches and
// ReadSwitches: 4504 and 4506 show the opposite of a field, 4158 is set through a method, and 2180
// and 2183 share a single box when collapsed.
const SwitchBox kSwitchBoxes[] = {
    TRADESEEKER_SWITCH(4078, useScanList),
    TRADESEEKER_SWITCH(4107, stock.stockRotationStrengthOn),
    TRADESEEKER_SWITCH(4105, stock.stockRotationOn),
    TRADESEEKER_SWITCH(4101, stock.stockMediumStrengthOn),
    TRADESEEKER_SWITCH(4102, stock.stockLongStrengthOn),
    TRADESEEKER_SWITCH(4109, stock.groupRotationStrengthOn),
    TRADESEEKER_SWITCH(4106, stock.groupRotationOn),
    TRADESEEKER_SWITCH(4103, stock.groupMediumStrengthOn),
    TRADESEEKER_SWITCH(4104, stock.groupLongStrengthOn),
    TRADESEEKER_SWITCH(2175, signals.ewtpOn),
    TRADESEEKER_SWITCH(4468, earnings.earningsOn),
    TRADESEEKER_SWITCH(4462, earnings.advancedEarningsOn),
    TRADESEEKER_SWITCH(4470, earnings.previousEarningsOn),
    TRADESEEKER_SWITCH(4489, earnings.previousPositive),
    TRADESEEKER_SWITCH(4490, earnings.previousNegative),
    TRADESEEKER_SWITCH(4503, earnings.include),
    TRADESEEKER_SWITCH(4505, earnings.previousInclude),
    TRADESEEKER_SWITCH(4604, stock.priceRangeOn),
    TRADESEEKER_SWITCH(4605, stock.moodGaugeOn),
    TRADESEEKER_SWITCH(4668, stock.moodGaugeConfirmationOn[0]),
    TRADESEEKER_SWITCH(4673, stock.moodGaugeConfirmationOn[1]),
    TRADESEEKER_SWITCH(2141, stock.moodGaugeStageOn[0]),
    TRADESEEKER_SWITCH(2174, stock.moodGaugeStageOn[1]),
    TRADESEEKER_SWITCH(4674, stock.moodGaugeNearEma[0]),
    TRADESEEKER_SWITCH(4675, stock.moodGaugeNearEma[1]),
};
#undef TRADESEEKER_SWITCH
} // namespace dlgtradeseekercriteriadetail

// Gives each choice combo its rows and stores every row's code as item data. The labels are only
// for display; the criteria hold the codes.
void DlgTradeSeeker::FillChoiceCombos()
{
    for (const auto& control : dlgtradeseekercriteriadetail::kChoiceFields)
        if (auto* combo = Combo(control.id))
        {
            // Emptied first, so that a second call does not double the rows.
            combo->ResetContent();
            for (const TradeSeekerChoice& row : *control.table)
            {
                // The index AddString returns is used instead of a counter, because a sorted combo
                // may insert the row elsewhere than at the end.
                const int index = combo->AddString(row.label);
                // Going through intptr_t widens a negative code with its sign, so casting the item
                // data back to int gives the same code.
                combo->SetItemData(index, static_cast<DWORD_PTR>(static_cast<std::intptr_t>(row.code)));
            }
        }
}

// Shows a set of criteria in the controls, and with `store` also keeps it as m_current. Group,
// scan slots, dates and presets have no editable control of their own, so they are copied into
// members, from which ReadCriteria takes them back. ReadCriteria is the counterpart: a field added
// to one normally needs its line in the other.
void DlgTradeSeeker::SetCriteria(const TradeSeekerCriteria& value, bool store)
{
    using namespace dlgtradeseekercriteriadetail;
    if (store)
        m_current = value;
    // Without a window there is nothing to write to, but a stored value has already been kept. The
    // return comes before m_updating is raised, so the flag cannot stay set.
    if (!GetSafeHwnd())
        return;
    m_updating = true;
    const TradeSeekerPriceFilter& price = value.price;
    SetText(4081, PositiveFixed2(price.minPrice));
    SetText(4082, LimitedFixed2(price.maxPrice));
    // Volume is stored in shares and shown in whole thousands, with the rest dropped: 1250000
    // shows as "1250" and 1999 as "1", which ReadCriteria then reads as 1000.
    SetText(4083,
            price.minAverageVolume > 0 ? Whole(std::trunc(price.minAverageVolume / 1000)) : std::string());
    SetText(4085, PositiveFixed2(price.minAtr));
    SetText(2114, LimitedFixed2(price.maxAtr));
    // An exchange that is not in the list gives -1 from FindStringExact, and SetCurSel(-1) clears
    // the selection. ReadCriteria then returns an empty exchange.
    if (auto* exchange = Combo(kExchangeId))
        exchange->SetCurSel(exchange->FindStringExact(-1, value.exchange.c_str()));
    if (auto* etf = Combo(2113))
        etf->SetCurSel(price.etfSelection);
    // A negative count is shown as 0, not as blank, because ReadCriteria takes a blank field as
    // 500 rows.
    SetText(2116, std::to_string(std::max(0, price.numberOfRows)));
    if (auto* average = Combo(2115))
        average->SetCurSel(price.callPutAverage);
    SetText(2117, std::to_string(std::max(0, price.minValue)));

    // The id is kept even when the directory's record has a negative index; in that case the
    // button keeps the text it had.
    m_groupSectorId = value.groupSectorId;
    const GroupSectorRecord& group = GroupSectorDirectory::GetInstance().FindGroup(m_groupSectorId);
    if (group.index >= 0)
        SetText(kGroupSectorId, group.name);

    // Button ids in slot order. They are not consecutive, so an id cannot be worked out from the
    // slot number.
    static constexpr int kSlotButtons[kSlots] = {4080, 4084, 4678, 4679, 4680, 4681};
    for (int slot = 0; slot < kSlots; ++slot)
    {
        m_scanNumbers[slot] = value.scanNumbers[slot];
        SetText(kSlotButtons[slot], ScanSlotLabel(m_scanNumbers[slot]));
    }
    WriteSwitches(value);
    // The field functions take a non-const reference, so they are given a copy and the caller's
    // criteria stay untouched.
    TradeSeekerCriteria shown = value;
    for (const auto& choice : kChoiceFields)
        ShowChoice(choice.id, *choice.table, choice.field(shown));

    const TradeSeekerStockFilter& stock = value.stock;
    ShowPriceVolumeFields(value.IsPriceVolumeScan());
    // Whole thousands again, here by integer division: 2500 shows as "2". Zero or less shows as
    // blank, which ReadThousands reads as 0.
    SetText(2165,
            stock.minTotalCallPriceVolume > 0 ? std::to_string(stock.minTotalCallPriceVolume / 1000) : "");
    SetText(2166,
            stock.minTotalPutPriceVolume > 0 ? std::to_string(stock.minTotalPutPriceVolume / 1000) : "");

    const TradeSeekerEarningsFilter& earnings = value.earnings;
    // ShowEarningsDates takes its dates from the members, so they must be set first.
    // OnEarningsRangeChanged reads combo 4469, so it has to follow the choice loop above, or the
    // date buttons would be enabled by the previous range. The previous-earnings block below
    // depends on the same order.
    m_startDate = earnings.startDate;
    m_endDate = earnings.endDate;
    ShowEarningsDates();
    OnEarningsRangeChanged();
    m_previousStartDate = earnings.previousStartDate;
    m_previousEndDate = earnings.previousEndDate;
    ShowPreviousEarningsDates();
    OnPreviousEarningsRangeChanged();
    // A value outside 0 to 100 shows as blank, and ReadCriteria then supplies the full range: 0
    // for the minimum and 100 for the maximum.
    const auto percent = [](int value)
    { return value >= 0 && value <= 100 ? std::to_string(value) : std::string(); };
    SetText(4551, percent(stock.priceRangeMinPercent));
    SetText(4552, percent(stock.priceRangeMaxPercent));

    const TradeSeekerOptionFilter& option = value.option;
    ShowOptionFilters(value.IsOptionScan(), value.IsMoneyPercentScan());
    SetText(4159, PercentWhole(option.minMoneynessRatio, false));
    SetText(4160, PercentWhole(option.maxMoneynessRatio, true));
    // The box shows only whether the sub-filter is on. Its numbers are written separately, so they
    // remain visible and are read back even while the box is clear. The pairs below work the same
    // way.
    SetCheck(2119, value.IsOptionSubFilterOn(OPTION_SUBFILTER_PRICE));
    SetText(4156, PositiveFixed2(option.minOptionPrice));
    SetText(4157, PositiveFixed2(option.maxOptionPrice));
    SetCheck(2120, value.IsOptionSubFilterOn(OPTION_SUBFILTER_AVERAGE_VOLUME));
    SetText(4150, PositiveWhole(option.minAverageOptionVolume));
    SetCheck(2122, value.IsOptionSubFilterOn(OPTION_SUBFILTER_OPEN_INTEREST));
    SetText(4152, PositiveWhole(option.minOpenInterest));
    SetCheck(2121, value.IsOptionSubFilterOn(OPTION_SUBFILTER_AVERAGE_OPEN_INTEREST));
    SetText(4154, PositiveWhole(option.minAverageOpenInterest));
    SetCheck(2123, value.IsOptionSubFilterOn(OPTION_SUBFILTER_DAYS));
    SetText(4155, PositiveWhole(option.minDaysToExpiry));
    SetText(4143, PositiveWhole(option.maxDaysToExpiry));
    SetCheck(2124, value.IsOptionSubFilterOn(OPTION_SUBFILTER_PROBABILITY));
    SetText(4144, PercentWhole(option.minProbability, false));
    SetText(4145, PercentWhole(option.maxProbability, true));
    SetCheck(2127, value.IsOptionSubFilterOn(OPTION_SUBFILTER_IV));
    SetText(4146, PercentWhole(option.minImpliedVolatility, false));
    SetText(4147, PercentWhole(option.maxImpliedVolatility, true));
    SetCheck(2125, value.IsOptionSubFilterOn(OPTION_SUBFILTER_DELTA));
    // Delta runs from -1 to 1, so zero and negative values are real limits and are shown instead
    // of being blanked as prices are.
    SetText(4148, Fixed2(option.minDelta));
    SetText(4149, Fixed2(option.maxDelta));
    SetCheck(4606, option.ignoreWeeklyOptions);
    m_optionPresetId = option.optionPresetId;

    SetCheck(kUseScanListId, value.useScanList);
    std::string list;
    // One symbol to a line; an edit control needs the full "\r\n" to break a line.
    for (const std::string& symbol : value.scanList)
        list += symbol + "\r\n";
    m_scanList.SetWindowText(list);

    m_stockPresetId = stock.stockPresetId;
    ShowStockPresetName();
    UpdateExpandedLayout();
    m_updating = false;
}

namespace dlgtradeseekercriteriadetail
{
// The filters' typed numbers and what each may hold: prices and the average true range in
// money, volumes (some in thousands), counts, percentages, days and deltas.
struct TypedNumberField
{
    int id;
    double low;
    double high;
};
constexpr double kMaxPrice = 10000000;
constexpr double kMaxVolume = 1e12;
// The ranges apply to the number as typed, before ReadCriteria scales it. A probability of 0 to
// 100 becomes a fraction of 0 to 1, a moneyness of up to 1000 becomes a ratio of up to 10, and
// volume fields counted in thousands are checked before the multiplication.
constexpr TypedNumberField kTypedNumberFields[] = {
    {4081, 0, kMaxPrice},  {4082, 0, kMaxPrice},  {4083, 0, kMaxVolume}, {4085, 0, kMaxPrice},
    {2114, 0, kMaxPrice},  {2116, 0, 100000},     {2117, 0, kMaxVolume}, {2165, 0, kMaxVolume},
    {2166, 0, kMaxVolume}, {4551, 0, 100},        {4552, 0, 100},        {4159, 0, 1000},
    {4160, 0, 1000},       {4156, 0, kMaxPrice},  {4157, 0, kMaxPrice},  {4150, 0, kMaxVolume},
    {4152, 0, kMaxVolume}, {4154, 0, kMaxVolume}, {4155, 0, 3650},       {4143, 0, 3650},
    {4144, 0, 100},        {4145, 0, 100},        {4146, 0, 1000},       {4147, 0, 1000},
    {4148, -1, 1},         {4149, -1, 1},
};
} // namespace dlgtradeseekercriteriadetail

// Goes through the fields in table order and stops at the first bad one, so the user sees one
// message at a time. ReadCriteria does not reject bad text itself, it converts or clamps what it
// finds, so this check has to run before it for a mistyped number to be reported.
bool DlgTradeSeeker::CheckTypedNumbers()
{
    using namespace dlgtradeseekercriteriadetail;
    for (const TypedNumberField& field : kTypedNumberFields)
    {
        CWnd* control = FindControl(field.id);
        const std::string text = GetText(field.id);
        // A field that is not on the showing form, is disabled or holds only blanks counts as no
        // entry and is passed over.
        if (control == nullptr || !control->IsWindowEnabled() ||
            text.find_first_not_of(" \t") == std::string::npos)
            continue;
        // The field's own page refuses it, so that the message names it by its label.
        CDataExchange dx(control->GetParent(), TRUE);
        try
        {
            // Marks this field as the one being checked, which is how the refusals below know
            // where to put the focus. It must come before both of them.
            dx.PrepareEditCtrl(field.id);
            double value = 0;
            if (!ParseTypedNumber(text, &value))
                DDV_Fail(&dx, "Please enter a number.");
            DDV_MinMaxDouble(&dx, value, field.low, field.high);
        }
        catch (const CUserException&)
        {
            // Both refusals arrive here as an exception, after the user has been told, so the
            // caller only has to stop.
            return false;
        }
    }
    return true;
}

void DlgTradeSeeker::ReadCriteria(TradeSeekerCriteria& out)
{
    using namespace dlgtradeseekercriteriadetail;
    // Starts from defaults, so nothing the caller had in `out` survives, and fields no control
    // edits hold their default values.
    out = TradeSeekerCriteria();
    TradeSeekerPriceFilter& price = out.price;
    price.minPrice = ReadNumber(GetText(4081), -1);
    price.maxPrice = ReadNumber(GetText(4082), TRADESEEKER_NO_LIMIT);
    // Typed in thousands: "250" becomes 250000. The blank case is tested first, since -1 must not
    // be multiplied.
    price.minAverageVolume = GetText(4083).empty() ? -1 : TextToNumber(GetText(4083)) * 1000;
    price.minAtr = ReadNumber(GetText(4085), -1);
    price.maxAtr = ReadNumber(GetText(2114), TRADESEEKER_NO_LIMIT);
    price.etfSelection = Combo(2113) ? Combo(2113)->GetCurSel() : -1;
    price.numberOfRows = ReadInt(GetText(2116), 500);
    price.callPutAverage = Combo(2115) ? Combo(2115)->GetCurSel() : -1;
    price.minValue = ReadInt(GetText(2117), 0);

    // Uses the same table as SetCriteria, so each code returns to the field it was shown from.
    for (const auto& choice : kChoiceFields)
        choice.field(out) = ReadChoice(choice.id);
    TradeSeekerStockFilter& stock = out.stock;
    stock.minTotalCallPriceVolume = ReadThousands(GetText(2165));
    stock.minTotalPutPriceVolume = ReadThousands(GetText(2166));

    TradeSeekerEarningsFilter& earnings = out.earnings;
    // Dates come from the members and not from the buttons, whose text is only a formatted day or
    // "Current".
    earnings.startDate = m_startDate;
    earnings.endDate = m_endDate;
    earnings.previousStartDate = m_previousStartDate;
    earnings.previousEndDate = m_previousEndDate;
    // Percentages of the high-low range, held to their spins' 0..100 (a minimum below 1 is 0).
    stock.priceRangeMinPercent = ClampToInt(ReadNumber(GetText(4551), 0), 0, 100, 0);
    // A blank maximum counts as 100, the top of the range, and a typed 150 is held to 100.
    stock.priceRangeMaxPercent = ClampToInt(ReadNumber(GetText(4552), 100), 0, 100, 0);

    TradeSeekerOptionFilter& option = out.option;
    // The `bit` helper below only adds flags and never removes one, so the mask has to be empty
    // before the first call.
    option.ClearSubFilters();
    const auto percent = [this](int id)
    {
        const std::string text = GetText(id);
        // A typed "45" becomes 0.45. A blank gives -1, which PercentWhole shows as blank again.
        return text.empty() ? -1.0 : TextToNumber(text) / 100;
    };
    const auto number = [this](int id) { return ReadNumber(GetText(id), -1); };
    const auto bit = [&](int id, int flag)
    {
        if (GetCheck(id))
            option.subFilterMask |= flag;
    };
    option.minMoneynessRatio = percent(4159);
    option.maxMoneynessRatio = percent(4160);
    bit(2119, OPTION_SUBFILTER_PRICE);
    option.minOptionPrice = number(4156);
    option.maxOptionPrice = number(4157);
    bit(2120, OPTION_SUBFILTER_AVERAGE_VOLUME);
    option.minAverageOptionVolume = number(4150);
    bit(2122, OPTION_SUBFILTER_OPEN_INTEREST);
    option.minOpenInterest = number(4152);
    bit(2121, OPTION_SUBFILTER_AVERAGE_OPEN_INTEREST);
    option.minAverageOpenInterest = number(4154);
    bit(2123, OPTION_SUBFILTER_DAYS);
    option.minDaysToExpiry = number(4155);
    option.maxDaysToExpiry = number(4143);
    bit(2124, OPTION_SUBFILTER_PROBABILITY);
    option.minProbability = percent(4144);
    option.maxProbability = percent(4145);
    bit(2127, OPTION_SUBFILTER_IV);
    option.minImpliedVolatility = percent(4146);
    option.maxImpliedVolatility = percent(4147);
    bit(2125, OPTION_SUBFILTER_DELTA);
    option.minDelta = number(4148);
    option.maxDelta = number(4149);
    option.ignoreWeeklyOptions = GetCheck(4606);
    option.optionPresetId = m_optionPresetId;

    // The switches, EWTP, strength levels, earnings, price range and Mood Gauge included.
    ReadSwitches(out);

    stock.stockPresetId = m_stockPresetId;
    // With no row selected there is no text to fetch, so the exchange is left empty.
    if (auto* exchange = Combo(kExchangeId); exchange && exchange->GetCurSel() >= 0)
        exchange->GetLBText(exchange->GetCurSel(), out.exchange);
    else
        out.exchange.clear();
    out.groupSectorId = m_groupSectorId;
    for (int slot = 0; slot < kSlots; ++slot)
        out.scanNumbers[slot] = m_scanNumbers[slot];
    std::string list;
    // Before the list control has a window the text stays empty. ParseScanList returns a set, so a
    // symbol entered twice is kept once and the order typed is lost.
    if (m_scanList.GetSafeHwnd())
        m_scanList.GetWindowText(list);
    out.scanList = ParseScanList(list);
}

// Shows the on/off fields in whichever form is present. SetCriteria calls it as part of a full
// update, and it can also be used by itself, for it touches only check boxes.
void DlgTradeSeeker::WriteSwitches(const TradeSeekerCriteria& value)
{
    TradeSeekerCriteria shown = value;
    for (const auto& box : dlgtradeseekercriteriadetail::kSwitchBoxes)
        SetCheck(box.id, box.field(shown));
    // 4504 and 4506 are the "not include" halves of two pairs. Only the include half, 4503 or
    // 4505, is read back, so these must always be written as its opposite.
    SetCheck(4504, !value.earnings.include);
    SetCheck(4506, !value.earnings.previousInclude);
    // When the showing form has no such box, the option switch is simply not shown.
    if (FindControl(4158))
        SetCheck(4158, value.option.optionFilterOn);
    // Collapsed, one box stands for both strength-level scans.
    if (FindControl(kStrengthLevelsBoxId))
        SetCheck(kStrengthLevelsBoxId, value.signals.qslOn || value.signals.qslCrossReferenceOn);
    else
    {
        SetCheck(2180, value.signals.qslOn);
        SetCheck(2183, value.signals.qslCrossReferenceOn);
    }
}

// Reads the check boxes into `out` and leaves other fields as they are, so the caller decides what
// the rest holds. ReadCriteria calls it on freshly reset criteria.
void DlgTradeSeeker::ReadSwitches(TradeSeekerCriteria& out)
{
    for (const auto& box : dlgtradeseekercriteriadetail::kSwitchBoxes)
        box.field(out) = GetCheck(box.id);
    // Without the box, the option switch in `out` keeps its value rather than being turned off.
    if (FindControl(4158))
        out.SetOptionFilterOn(GetCheck(4158));
    // No combined box means that the two strength-level scans have their own boxes, and each is
    // read by itself.
    if (!FindControl(kStrengthLevelsBoxId))
    {
        out.signals.qslOn = GetCheck(2180);
        out.signals.qslCrossReferenceOn = GetCheck(2183);
    }
    else if (!GetCheck(kStrengthLevelsBoxId))
    {
        // The combined box stands for both scans, so clearing it turns both off.
        out.signals.qslOn = false;
        out.signals.qslCrossReferenceOn = false;
    }
    else if (GetCheck(2183))
    {
        // The combined box alone cannot tell which scan is meant. When 2183 is ticked, the
        // cross-reference scan is kept and 2180 decides about the other, so a choice of
        // cross-reference only is not widened to both. Otherwise a ticked box turns on the plain
        // scan.
        out.signals.qslCrossReferenceOn = true;
        out.signals.qslOn = GetCheck(2180);
    }
    else
        out.signals.qslOn = true;
}

// Swaps the option page between its filters and the hint, so that exactly one of them shows. Only
// visibility changes; the fields keep their text.
void DlgTradeSeeker::ShowOptionFilters(bool optionScan, bool)
{
    if (!GetSafeHwnd())
        return;
    // The option filters are the second page, reached by position, so reordering m_pages would
    // make this act on another page.
    MyDialog& page = *m_pages[1];
    // The hint is skipped because its visibility is the reverse of the other children's and is set
    // just after the loop.
    for (CWnd* child = page.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
        if (child != &m_optionHint)
            child->ShowWindow(optionScan ? SW_SHOW : SW_HIDE);
    if (m_optionHint.GetSafeHwnd())
        m_optionHint.ShowWindow(optionScan ? SW_HIDE : SW_SHOW);
    // Collapsed, the bar has its own copy of the option box, which follows the scan kind too.
    if (!m_expanded)
        if (CWnd* box = m_bar->GetDlgItem(4158))
            box->ShowWindow(optionScan ? SW_SHOW : SW_HIDE);
    if (optionScan)
    {
        for (const int id : {4351, 4352, 4159, 4160, 4347, 4153, 4607, 4606})
            ShowControl(id, true);
        // The loop above has just shown every child, 4349 included, so it can only be hidden
        // afterwards.
        ShowControl(4349, false);
    }
}

// Hiding the fields does not clear them: ReadCriteria reads 2165 and 2166 whether or not they can
// be seen.
void DlgTradeSeeker::ShowPriceVolumeFields(bool show)
{
    for (const int id : {2163, 2164, 2165, 2166})
        ShowControl(id, show);
}

// ---- Earnings dates ------------------------------------------------------------

void DlgTradeSeeker::ShowEarningsDates()
{
    SetText(4472, dlgtradeseekercriteriadetail::DateText(m_startDate));
    SetText(4482, dlgtradeseekercriteriadetail::DateText(m_endDate));
}

void DlgTradeSeeker::ShowPreviousEarningsDates()
{
    SetText(4486, dlgtradeseekercriteriadetail::DateText(m_previousStartDate));
    SetText(4488, dlgtradeseekercriteriadetail::DateText(m_previousEndDate));
}

void DlgTradeSeeker::OnEarningsRangeChanged()
{
    // The buttons are usable only when the range asks for specific dates. Disabling them leaves
    // the stored dates alone, so they are still there when that choice is made again.
    const bool specific = ReadChoice(4469) == dlgtradeseekercriteriadetail::kSpecificDates;
    EnableControl(4472, specific);
    EnableControl(4482, specific);
}

void DlgTradeSeeker::OnPreviousEarningsRangeChanged()
{
    const bool specific = ReadChoice(4483) == dlgtradeseekercriteriadetail::kPreviousSpecificDates;
    EnableControl(4486, specific);
    EnableControl(4488, specific);
}

// Maps a date button to the member behind it. The reference lets ApplyPickedDate assign through
// it. Any id other than the first three falls to the previous end date, so callers must pass only
// date button ids.
std::int32_t& DlgTradeSeeker::DateOf(int buttonId)
{
    switch (buttonId)
    {
    case 4472:
        return m_startDate;
    case 4482:
        return m_endDate;
    case 4486:
        return m_previousStartDate;
    default:
        return m_previousEndDate;
    }
}

std::int32_t DlgTradeSeeker::GetDate(int buttonId) const
{
    // Casting const away lets both share one mapping. The value is copied on return, so nothing is
    // modified.
    return const_cast<DlgTradeSeeker*>(this)->DateOf(buttonId);
}

// Opens a calendar below the button, with limits that depend on the date being picked, and hands
// the chosen day to ApplyPickedDate. Cancelling changes nothing.
void DlgTradeSeeker::OnPickDate(int buttonId)
{
    CRect rect;
    if (CWnd* button = FindControl(buttonId))
        button->GetWindowRect(&rect);
    const auto oleOf = [](std::int32_t t)
    {
        // -1 for the current day and 0 are no real dates, so they become 0.0 instead of being
        // split into a day around 1970.
        if (t <= 0)
            return 0.0;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        SplitLocalTime(t, year, month, day, hour, minute, second);
        return OleDateFromDay(year, month, day);
    };
    const std::int32_t today = TodayLocal();
    CDlgMonthCalendar calendar(rect.left, rect.bottom, this);
    calendar.m_chosenDate = oleOf(DateOf(buttonId));
    switch (buttonId)
    {
    case 4472:
        calendar.m_earliestDate = oleOf(today);
        break;
    case 4482:
        // The end cannot be picked before the start; when the start is "Current", today is the
        // limit.
        calendar.m_earliestDate = oleOf(m_startDate > 0 ? m_startDate : today);
        break;
    case 4486:
        calendar.m_latestDate = oleOf(NowLocal());
        break;
    default:
        // Previous earnings lie in the past, so the end is held between its start and now. A start
        // of "Current" leaves only today.
        calendar.m_earliestDate = oleOf(m_previousStartDate > 0 ? m_previousStartDate : today);
        calendar.m_latestDate = oleOf(NowLocal());
        break;
    }
    if (calendar.DoModal() != IDOK)
        return;
    const std::int32_t picked = TimeFromVariantTime(calendar.m_chosenDate);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(picked, year, month, day, hour, minute, second);
    // Rebuilt at midnight, because ApplyPickedDate compares the day for equality with TodayLocal
    // and a leftover time of day would make today look like another date.
    ApplyPickedDate(buttonId, MakeLocalTime(year, month, day, 0, 0, 0));
}

void DlgTradeSeeker::ApplyPickedDate(int buttonId, std::int32_t day)
{
    // Today is stored as -1, and the button then shows "Current" instead of a date.
    const std::int32_t value = day == TodayLocal() ? -1 : day;
    std::int32_t& date = DateOf(buttonId);
    if (date != value)
        date = value;
    // A start moved past the end pulls the end along. For example, a start of the 20th with an end
    // on the 15th makes both the 20th. An end of -1 is below any real day, so it also becomes the
    // new start.
    if (buttonId == 4472 && m_endDate < m_startDate)
        m_endDate = m_startDate;
    if (buttonId == 4486 && m_previousEndDate < m_previousStartDate)
        m_previousEndDate = m_previousStartDate;
    // Both buttons of the pair are redrawn, since picking a start may have changed the end as
    // well.
    if (buttonId == 4472 || buttonId == 4482)
        ShowEarningsDates();
    else
        ShowPreviousEarningsDates();
}
