// The strategy builder's result grid: virtual cells, sorting, clicks and the row menu.
#include "views/spreadselect/StrategySelectInfo.h"

#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/InterestRate.h"
#include "options/pricing/NormalDistribution.h"
#include "options/spread/SpreadRiskReward.h"
#include "options/spread/StrategyCatalog.h"
#include "platform/menus/Menu.h"
#include "platform/window/WndDc.h"
#include "studies/framework/ChartShell.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

namespace strategygrid_detail
{
// The position in this table is the column number used by the switches, the sort tables and the
// widths below; inserting a column means renumbering all of them. A header with a line break also
// has to be covered by MultiLineHeader, or it is drawn as a single line.
constexpr const char* kHeaders[StrategySelectInfo::kColumnCount] = {"Strategy Type",
                                                                    "Long",
                                                                    "Short",
                                                                    "Month",
                                                                    "Strike",
                                                                    "C/P",
                                                                    "Net",
                                                                    "Last",
                                                                    "ROI",
                                                                    "P&L at\nTarget",
                                                                    "Investment",
                                                                    "Bid",
                                                                    "Ask",
                                                                    "Vol",
                                                                    "OI",
                                                                    "IV",
                                                                    "Delta",
                                                                    "Gamma",
                                                                    "Vega",
                                                                    "Theta",
                                                                    "Prob\nITM",
                                                                    "Prob\nBrkeven",
                                                                    "Brkeven\n(up)",
                                                                    "Brkeven\n(dn)",
                                                                    "Max\nProfits",
                                                                    "Max\nRisk",
                                                                    "Credit /\nDebit(-)"};

// Columns whose header click sorts. Each needs a branch in SortValuesOf and in CompareSortValues,
// otherwise its rows all compare equal.
constexpr int kSortableColumns[] = {0, 3, 4, 5, 7, 8, 11, 12, 26};
// The sortable columns that hold one value per leg. Sorting by one of them also reorders the legs
// within each result, and each needs a case in LegSortValue.
constexpr int kLegKeyColumns[] = {3, 4, 5, 7, 11, 12};

// These ids serve as menu items and as the commands of RunResultCommand. 0 must stay free, since
// ResultMenuItems uses it for a separator.
constexpr UINT kPopulateTicket = 34577;
constexpr UINT kRiskGraph = 34470;
constexpr UINT kProjection = 34474;
constexpr UINT kBullCallSpreadSelect = 34469;
constexpr COLORREF kMessageBackground = RGB(204, 204, 51);

bool IsOneOf(int column, const int* first, const int* last)
{
    // The last pointer is one past the end, as std::end gives it.
    return std::find(first, last, column) != last;
}

bool MultiLineHeader(int column)
{
    // Must match the headers that contain a line break: 9 and 20 to 26.
    return column == 9 || (column >= 20 && column <= 26);
}

UINT Alignment(int column)
{
    if (column == 0)
        return DT_LEFT;
    if (column >= 1 && column <= 5)
        return DT_CENTER;
    return DT_RIGHT;
}

int LegKind(const OptionSpread::Leg& leg)
{
    // Gives the C/P column its sort order: stock, then calls, then puts.
    return leg.isStock ? 0 : leg.isCall ? 1 : 2;
}

// -1, 0 or 1 of a against b.
int Order(double a, double b)
{
    // A NaN is neither smaller nor greater and so counts as equal to everything, which would upset
    // a sort. CompareSortValues therefore separates returns that are not finite before it calls
    // this for column 8.
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    // Empty entries keep their line, so the lines of one leg stay level across the columns of a
    // row.
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}
} // namespace strategygrid_detail

// ---------------------------------------------------------------------------
// Columns and colours

void StrategySelectInfo::SetupGridColumns()
{
    // Measuring needs a device context of the grid, so nothing can be done before its window
    // exists.
    if (m_grid.GetSafeHwnd() == nullptr)
        return;
    CClientDC dc(&m_grid);
    // Text is measured in the font selected into the context, so the grid's own font goes in
    // first; the previous one is put back before the context is released.
    CFont* previous = dc.SelectObject(m_grid.GetGridFont());
    const auto width = [&dc](const char* text) { return static_cast<int>(dc.GetTextExtent(text).cx); };
    const int w9 = width(" 99999.99 ");
    const int wd = width(" -0.9999 ");
    const int wp = width(" -99.99% ");
    // The type column holds the longer names whole ("Bull Call Spread (Vertical)").
    int typeWidth = width("ABCDEFGHIJKLMNO");
    // The sample text is the minimum width; any longer display name of the catalog widens the
    // column, with a blank on each side.
    for (const StrategyInfo& strategy : StrategyCatalog::GetAll())
        typeWidth = std::max(typeWidth, width((" " + strategy.displayName + " ").c_str()));
    // One width per column in the order of kHeaders. Column 7 gets 8 pixels more than the other
    // prices; it is the one that also carries the tick glyph.
    const int widths[kColumnCount] = {typeWidth,
                                      width(" Long "),
                                      width(" Short "),
                                      width(" Www 99, 9999 "),
                                      w9,
                                      width(" C/P "),
                                      w9,
                                      w9 + 8,
                                      w9,
                                      w9,
                                      width(" Investment "),
                                      w9,
                                      w9,
                                      wp,
                                      wp,
                                      w9,
                                      wd,
                                      std::max(wd, width(" Gamma ")),
                                      wd,
                                      wd,
                                      wp,
                                      wp,
                                      w9,
                                      w9,
                                      w9,
                                      w9,
                                      w9};
    dc.SelectObject(previous);
    for (int column = 0; column < kColumnCount; ++column)
        m_grid.SetColumnWidth(column, widths[column]);
    // Twice the default height makes room for the two-line headers.
    m_grid.SetRowHeight(0, 2 * m_grid.GetDefaultCell(false, false)->GetHeight());
}

void StrategySelectInfo::ApplyColors()
{
    m_grid.ApplySchemeColors();
    const CMXColorScheme& scheme = GetColorScheme();
    // The position of a type here picks its colour in scheme.strategyKinds, so the order has to
    // agree with the scheme's. A type that is not listed gets no entry, and FillResultGrid leaves
    // its text colour alone.
    constexpr StrategyType kOrder[8] = {strategy_type::LongCall,       strategy_type::BullCallSpread,
                                        strategy_type::BullPutSpread,  strategy_type::LongStraddle,
                                        strategy_type::LongStrangle,   strategy_type::LongPut,
                                        strategy_type::BearCallSpread, strategy_type::BearPutSpread};
    m_typeColors.clear();
    for (int i = 0; i < 8; ++i)
        m_typeColors[kOrder[i]] = scheme.strategyKinds[i];
    InvalidateGrid();
}

// ---------------------------------------------------------------------------
// Cells

bool StrategySelectInfo::ResultAt(int dataRow, OptionSpread& out) const
{
    // The result is copied out under the lock, so the caller can go on working with it after the
    // list has changed. Data row 1 is m_results[0], because row 0 is the header. False for a row
    // outside the results is also how callers recognise the message row of an empty grid.
    std::lock_guard guard(m_lock);
    if (dataRow < 1 || static_cast<std::size_t>(dataRow - 1) >= m_results.size())
        return false;
    out = m_results[static_cast<std::size_t>(dataRow - 1)];
    return true;
}

double StrategySelectInfo::LegQuoteValue(const OptionSpread::Leg& leg, int field) const
{
    CSnapshot* handle = FindLegSnapshot(leg.symbol);
    // DBL_MIN marks a missing value, as LegMidPrice expects; a leg without a snapshot returns it
    // directly. Callers must test for it before calculating with the result.
    double value = DBL_MIN;
    if (handle == nullptr)
        return value;
    handle->Lock();
    handle->GetValue(field, value);
    handle->Unlock();
    return value;
}

bool StrategySelectInfo::LegValuation(const OptionSpread::Leg& leg, OptionSpreadCalculatedNonsense& out) const
{
    // The lock covers both the lookup and the copy, so the valuation cannot be replaced between
    // them. False when the leg has no snapshot or has not been valued.
    std::lock_guard guard(m_lock);
    CSnapshot* handle = FindLegSnapshot(leg.symbol);
    const auto found = m_valuations.find(handle);
    if (handle == nullptr || found == m_valuations.end() || !found->second)
        return false;
    out = *found->second;
    return true;
}

std::string StrategySelectInfo::FormatValue(double value, int code) const
{
    // Only positive infinity becomes "INF". A NaN gives an empty text, so a figure that could not
    // be calculated shows as a blank cell.
    if (value == INFINITY)
        return "INF";
    if (std::isnan(value))
        return std::string();
    std::string text;
    FormatPrice(text, value, code);
    return text;
}

// Works on data rows, not display rows: the grid asks for a cell and its content is made on the
// spot from the current results and quotes. Columns about the whole spread go to FillSpreadColumn,
// those with a line per leg to FillLegColumn.
void StrategySelectInfo::FillResultGrid(int dataRow, int column, CGridCell& cell)
{
    using namespace strategygrid_detail;
    if (column < 0 || column >= kColumnCount)
        return;
    if (dataRow == 0)
    {
        cell.SetText(kHeaders[column]);
        cell.SetFormat(DT_CENTER | DT_VCENTER | (MultiLineHeader(column) ? 0u : DT_SINGLELINE));
        return;
    }
    const CMXColorScheme& scheme = GetColorScheme();
    const std::vector<int>& order = m_grid.GetRowOrder();
    // The stripes follow the position on screen, so they keep alternating after a sort. Data row 5
    // shown as display row 2, for example, gets rowBackgrounds[0]. A row missing from the order
    // falls back to its own number.
    const auto shown = std::find(order.begin(), order.end(), dataRow);
    const std::size_t position = shown == order.end() ? static_cast<std::size_t>(dataRow)
                                                      : static_cast<std::size_t>(shown - order.begin());
    cell.SetBackClr(scheme.rowBackgrounds[position % 2]);
    cell.SetFormat(Alignment(column) | DT_VCENTER);

    OptionSpread result;
    // No result behind the row means that it is the message row. All its cells get the message
    // colour, but only the first carries text.
    if (!ResultAt(dataRow, result))
    {
        cell.SetBackClr(kMessageBackground);
        if (column == 0)
        {
            cell.SetTextClr(RGB(0, 0, 0));
            int listState = OPTIONLIST_LOADED;
            if (m_optionList != nullptr)
            {
                // The list is locked just long enough to read its state. A list that is present
                // but not loaded gives the option chain message; a loaded one, or none, gives the
                // "no results" message.
                m_optionList->Lock();
                listState = m_optionList->state;
                m_optionList->Unlock();
            }
            cell.SetText(m_optionList != nullptr && listState != OPTIONLIST_LOADED ? kNoOptionChain
                                                                                   : kNoResults);
        }
        return;
    }
    switch (column)
    {
    case 0:
    {
        cell.SetText(StrategyCatalog::GetDisplayName(result.strategyType));
        if (const auto colour = m_typeColors.find(result.strategyType); colour != m_typeColors.end())
            cell.SetTextClr(colour->second);
        return;
    }
    case 8:
    case 9:
    case 10:
    case 22:
    case 23:
    case 24:
    case 25:
        FillSpreadColumn(result, column, cell);
        return;
    case 26:
    {
        // The sum is what the position costs, so its sign is turned to show a debit as negative.
        // One long call at a mid of 2.50 with a multiplier of 100 sums to 250 and shows as -250.
        // Subtracting from 0.0 keeps a zero sum from becoming negative zero.
        const double shownValue = 0.0 - CreditDebitSum(result);
        cell.SetText(FormatValue(shownValue, 2));
        cell.SetTextClr(shownValue < 0.0 ? scheme.fallingValue : scheme.risingValue);
        return;
    }
    default:
        FillLegColumn(result, column, cell);
        return;
    }
}

// The spread is taken by value because ResolveLegPrices changes its legs, and the caller's copy
// should keep its own.
void StrategySelectInfo::FillSpreadColumn(OptionSpread result, int column, CGridCell& cell)
{
    ResolveLegPrices(result);
    // These figures need a price for the legs, so the cell shows dashes rather than a number built
    // on a missing one.
    if (!LegsPriced(result))
    {
        cell.SetText(" -- ");
        return;
    }
    const CMXColorScheme& scheme = GetColorScheme();
    if (column == 8 || column == 9)
    {
        const double value = column == 8 ? ReturnOnRisk(result) : ProfitAtTarget(result, m_legValues);
        cell.SetText(FormatValue(value, column == 8 ? 7001 : 2));
        // Exactly zero takes the falling colour, as does a NaN, because only a value above zero
        // counts as a gain.
        cell.SetTextClr(value > 0.0 ? scheme.risingValue : scheme.fallingValue);
        return;
    }
    double risk = NAN, profit = NAN, up = NAN, down = NAN, cost = NAN;
    // When the calculation fails the cell is left without new text.
    if (!CalculateSpreadRiskRewardNoFlag(result, risk, profit, up, down, cost))
        return;
    const double value = column == 22 ? up : column == 23 ? down : column == 24 ? profit : risk;
    cell.SetText(FormatValue(value, 2));
}

// Builds one line per leg and joins them. A break out of the switch leaves that leg's line empty
// but still adds it, so the legs stay aligned with those in the neighbouring cells.
void StrategySelectInfo::FillLegColumn(const OptionSpread& result, int column, CGridCell& cell)
{
    const CMXColorScheme& scheme = GetColorScheme();
    std::vector<std::string> lines;
    // With several legs the last one decides the glyph and the changed highlight.
    bool changedLast = false;
    char tickLast = 0;
    for (const OptionSpread::Leg& leg : result.legs)
    {
        std::string line;
        switch (column)
        {
        case 1:
            // Long and short quantities have a column each; the short one shows the amount without
            // its sign, so -2 appears as 2 under "Short".
            if (leg.quantity > 0)
                line = std::to_string(leg.quantity);
            break;
        case 2:
            if (leg.quantity < 0)
                line = std::to_string(-leg.quantity);
            break;
        case 3:
            if (!leg.isStock)
                FormatExpiryDate(line, leg.expiration, leg.weeklyExpiration);
            break;
        case 4:
            if (!leg.isStock)
                FormatPrice(line, leg.strike, 2);
            break;
        case 5:
            if (!leg.isStock)
                line = leg.isCall ? "C" : "P";
            break;
        case 6:
        case 7:
        case 11:
        case 12:
        case 13:
        case 14:
        {
            const int field = column == 6    ? SSX_NET_CHANGE
                              : column == 7  ? SSX_LAST
                              : column == 11 ? SSX_BID
                              : column == 12 ? SSX_ASK
                              : column == 13 ? SSX_VOLUME
                                             : SSX_OPEN_INTEREST;
            FormatPrice(line, LegQuoteValue(leg, field), column >= 13 ? 0 : 2);
            // Of the quote columns that reach this point, only last, bid and ask can be marked as
            // changed. The others reset both values, as does a leg without a snapshot, so nothing
            // carries over from an earlier leg.
            if (CSnapshot* handle = FindLegSnapshot(leg.symbol);
                handle != nullptr && column >= 7 && column <= 12)
            {
                handle->Lock();
                changedLast = handle->HasField(field);
                tickLast = handle->GetTickFlag(field);
                handle->Unlock();
            }
            else
            {
                changedLast = false;
                tickLast = 0;
            }
            break;
        }
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        {
            OptionSpreadCalculatedNonsense valuation;
            // Stock has no valuation to show, and an option not valued yet keeps an empty line
            // until it is.
            if (leg.isStock || !LegValuation(leg, valuation))
                break;
            // The implied volatility is held as a fraction and shown in percent: 0.25 becomes 25.
            const double value = column == 15   ? valuation.impliedVolatility * 100.0
                                 : column == 16 ? valuation.delta
                                 : column == 17 ? valuation.gamma
                                 : column == 18 ? valuation.vega
                                                : valuation.theta;
            // A value that is not finite shows as a dash; the blanks after it move it away from
            // the right edge of the right-aligned cell.
            if (!std::isfinite(value))
                line = column == 15 || column == 18 ? "-  " : "-    ";
            else
                FormatPrice(line, value, column == 15 ? 2 : 4);
            break;
        }
        case 20:
        case 21:
        {
            if (leg.isStock)
                break;
            double underlying = DBL_MIN;
            if (m_underlyingQuote != nullptr)
            {
                m_underlyingQuote->Lock();
                m_underlyingQuote->GetValue(SSX_LAST, underlying);
                m_underlyingQuote->Unlock();
            }
            const std::int32_t today = TodayLocal();
            // Dates are in seconds, and the integer division keeps whole days only: 2.5 days count
            // as 2. An expiration today or earlier gives 0 instead of a negative time.
            const double days =
                leg.expiration > today ? static_cast<double>((leg.expiration - today) / 86400) : 0.0;
            double level = leg.strike;
            // Column 20 asks for the chance of passing the strike, column 21 for that of passing
            // the break-even price, which is the strike moved by the leg's mid price. At a strike
            // of 100 and a mid of 2.50 that is 102.50 for a call and 97.50 for a put. The sign of
            // the quantity plays no part, so long and short legs show the same chance.
            if (column == 21)
            {
                const double mid = LegMidPrice(LegQuoteValue(leg, SSX_BID), LegQuoteValue(leg, SSX_ASK),
                                               LegQuoteValue(leg, SSX_LAST));
                // Without any price there is no break-even, and using DBL_MIN as the mid would
                // quietly repeat the figure for the strike.
                if (mid == DBL_MIN)
                    break;
                // A put breaks even below its strike.
                level = leg.isCall ? leg.strike + mid : leg.strike - mid;
            }
            if (underlying == DBL_MIN)
                break;
            const double probability =
                ProbabilityBeyondPrice(level, underlying, m_probabilityVolatility, days, leg.isCall,
                                       GetInterestRatePercent() / 100.0);
            // DBL_MIN is again the mark for "no result" and leaves the line empty.
            if (probability != DBL_MIN)
            {
                FormatPrice(line, probability * 100.0, 1);
                line += "%";
            }
            break;
        }
        default:
            break;
        }
        lines.push_back(line);
    }
    cell.SetText(strategygrid_detail::JoinLines(lines));
    if (column == 7)
    {
        // Plus and minus ticks have a glyph each; any other flag passes -1 instead of a glyph
        // character.
        cell.SetGlyph(tickLast == '+' ? 'i' : tickLast == '-' ? 'j' : static_cast<signed char>(-1));
        cell.SetGlyphColour(tickLast == '+' ? scheme.risingValue : scheme.fallingValue);
    }
    // Has to come after FillResultGrid has set the stripe colour, which this replaces.
    if (changedLast && (column == 7 || column == 11 || column == 12))
        cell.SetBackClr(scheme.markedCellBackground);
}

// Adds up quantity times mid times multiplier over the option legs; stock legs are left out. Long
// legs count positive and short ones negative: one bought at 3.00 and one sold at 1.25 with a
// multiplier of 100 give 300 - 125 = 175, the price of opening the spread.
double StrategySelectInfo::CreditDebitSum(const OptionSpread& spread) const
{
    double sum = 0.0;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.isStock)
            continue;
        const double mid = LegMidPrice(LegQuoteValue(leg, SSX_BID), LegQuoteValue(leg, SSX_ASK),
                                       LegQuoteValue(leg, SSX_LAST));
        // The multiplier stays 1 when the leg has no snapshot or the snapshot has no owner.
        double multiplier = 1.0;
        if (CSnapshot* handle = FindLegSnapshot(leg.symbol);
            handle != nullptr && handle->GetOwner() != nullptr)
        {
            handle->Lock();
            multiplier = handle->GetOwner()->multiplier;
            handle->Unlock();
        }
        // A missing mid counts as 0, so the sum then covers only the legs that have a price.
        sum += leg.quantity * (mid == DBL_MIN ? 0.0 : mid) * multiplier;
    }
    return sum;
}

std::string StrategySelectInfo::GetCellText(int displayRow, int column)
{
    // Takes a display row, unlike ResultAt and FillResultGrid, which take data rows.
    return m_grid.GetItemText(displayRow, column);
}

// ---------------------------------------------------------------------------
// Sorting

bool StrategySelectInfo::OnSortColumn(int column, bool additive)
{
    using namespace strategygrid_detail;
    // Refusing the other columns here keeps keys without a comparison out of the list that
    // SortResultRows reads through GetSortKeys.
    if (!IsOneOf(column, std::begin(kSortableColumns), std::end(kSortableColumns)))
        return false;
    return m_grid.SetSortColumn(column, additive);
}

// Turns a leg into one number per column so that all leg columns share a single comparison. A
// missing quote comes back as DBL_MIN, a tiny positive number, and therefore sorts just above zero
// and below ordinary prices.
double StrategySelectInfo::LegSortValue(const OptionSpread::Leg& leg, int column) const
{
    switch (column)
    {
    case 3:
        return static_cast<double>(leg.expiration);
    case 4:
        return leg.strike;
    case 5:
        return strategygrid_detail::LegKind(leg);
    case 7:
        return LegQuoteValue(leg, SSX_LAST);
    case 11:
        return LegQuoteValue(leg, SSX_BID);
    case 12:
        return LegQuoteValue(leg, SSX_ASK);
    default:
        return 0.0;
    }
}

bool StrategySelectInfo::CompareLegs(const OptionSpread::Leg& a, const OptionSpread::Leg& b, int column,
                                     bool ascending) const
{
    const int order = strategygrid_detail::Order(LegSortValue(a, column), LegSortValue(b, column));
    // Descending tests for greater instead of negating the ascending answer. Negation would make
    // equal legs rank before each other, which a sort must not see.
    return ascending ? order < 0 : order > 0;
}

// Reads everything a row is compared by, with values.keys[k] belonging to keys[k]. Each key fills
// just the member its column needs: text for the type, number for the return and the credit or
// debit, legs for the leg columns.
StrategySelectInfo::RowSortValues
StrategySelectInfo::SortValuesOf(const OptionSpread& row, const std::vector<ResultSortKey>& keys) const
{
    using namespace strategygrid_detail;
    RowSortValues values;
    values.present = true;
    values.keys.resize(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        RowSortValues::Key& key = values.keys[k];
        const int column = keys[k].column;
        if (column == 0)
            key.text = StrategyCatalog::GetDisplayName(row.strategyType);
        else if (column == 8)
        {
            // The return needs resolved leg prices, and resolving writes to the spread, so it
            // works on a copy.
            OptionSpread priced = row;
            ResolveLegPrices(priced);
            key.number = ReturnOnRisk(priced);
        }
        else if (column == 26)
            key.number = CreditDebitSum(row);
        else if (IsOneOf(column, std::begin(kLegKeyColumns), std::end(kLegKeyColumns)))
            for (const OptionSpread::Leg& leg : row.legs)
                key.legs.push_back(LegSortValue(leg, column));
    }
    return values;
}

// Goes through the keys by priority; the first one that differs decides, in its own direction, and
// rows equal in all keys return false both ways.
bool StrategySelectInfo::CompareSortValues(const RowSortValues& a, const RowSortValues& b,
                                           const std::vector<ResultSortKey>& keys)
{
    using namespace strategygrid_detail;
    // Rows without a result go last whatever the direction, and two such rows are equal.
    if (!a.present || !b.present)
        return a.present && !b.present;
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        const RowSortValues::Key& left = a.keys[k];
        const RowSortValues::Key& right = b.keys[k];
        const int column = keys[k].column;
        int order = 0;
        if (column == 0)
        {
            // Compares by bytes, so upper and lower case letters are different.
            const int compared = std::strcmp(left.text.c_str(), right.text.c_str());
            order = compared < 0 ? -1 : compared > 0 ? 1 : 0;
        }
        else if (column == 8)
        {
            const bool finiteA = std::isfinite(left.number);
            const bool finiteB = std::isfinite(right.number);
            // A return that cannot be computed goes last whichever way the column sorts.
            if (finiteA != finiteB)
                return finiteA;
            // Two returns that cannot be computed count as equal, and the next key decides between
            // them.
            if (finiteA)
                order = Order(left.number, right.number);
        }
        else if (column == 26)
            order = Order(left.number, right.number);
        else if (IsOneOf(column, std::begin(kLegKeyColumns), std::end(kLegKeyColumns)))
        {
            // Compares leg by leg up to the shorter list. In ascending order, strikes {100, 105}
            // against {100, 110} are decided by the second leg, while {100, 105} against {100}
            // agree on the common part and the result with two legs comes first.
            const std::size_t common = std::min(left.legs.size(), right.legs.size());
            for (std::size_t i = 0; i < common && order == 0; ++i)
                order = Order(left.legs[i], right.legs[i]);
            if (order == 0 && left.legs.size() != right.legs.size())
                // More legs first in ascending order.
                order = left.legs.size() > right.legs.size() ? -1 : 1;
        }
        if (order != 0)
            return keys[k].ascending ? order < 0 : order > 0;
    }
    return false;
}

bool StrategySelectInfo::CompareRows(const OptionSpread& a, const OptionSpread& b,
                                     const std::vector<ResultSortKey>& keys) const
{
    // Reads the quotes anew at each call, so two calls can disagree while prices move. A sort
    // should use SortValuesOf once per row, as SortResultRows does.
    return CompareSortValues(SortValuesOf(a, keys), SortValuesOf(b, keys), keys);
}

void StrategySelectInfo::SortLegsBy(OptionSpread& result, int column, bool ascending) const
{
    std::vector<std::pair<double, OptionSpread::Leg>> legs;
    // Each leg's value is read once, before the legs are ordered. std::move only casts here; the
    // leg is moved when the pair is built, by which time LegSortValue has already returned.
    for (OptionSpread::Leg& leg : result.legs)
        legs.emplace_back(LegSortValue(leg, column), std::move(leg));
    // A stable sort keeps legs with equal values in their previous order.
    std::stable_sort(legs.begin(), legs.end(),
                     [ascending](const auto& a, const auto& b)
                     {
                         const int order = strategygrid_detail::Order(a.first, b.first);
                         return ascending ? order < 0 : order > 0;
                     });
    // The legs in the result are moved-from until this loop has put each one back.
    for (std::size_t i = 0; i < legs.size(); ++i)
        result.legs[i] = std::move(legs[i].second);
}

// Quotes move on the feed's threads while the grid sorts: every value a row sorts by is read
// once before the sort, so the comparison stays a strict weak order throughout.
void StrategySelectInfo::SortResultRows()
{
    using namespace strategygrid_detail;
    const int fixed = m_grid.GetFixedRowCount();
    const int rows = m_grid.GetRowCount();
    // The selection is remembered as a data row, since its display row is about to change. Only
    // the top row of a larger selection is kept.
    int remembered = -1;
    const CCellRange selection = m_grid.GetSelectedRange();
    if (selection.IsValid())
        remembered = m_grid.GetDataRow(selection.minRow);

    // Maps a display row to a data row. It starts as the identity, which is also the final order
    // when no sort key is set.
    std::vector<int> order(static_cast<std::size_t>(std::max(rows, 0)));
    for (int i = 0; i < rows; ++i)
        order[static_cast<std::size_t>(i)] = i;
    const std::vector<ResultSortKey> keys = m_grid.GetSortKeys();
    if (!keys.empty())
    {
        // Only the first key orders the legs, and it does so in m_results itself, so the new leg
        // order remains afterwards. It must happen before the row values are collected, because
        // CompareSortValues compares the legs in the order they stand in.
        if (IsOneOf(keys.front().column, std::begin(kLegKeyColumns), std::end(kLegKeyColumns)))
            for (OptionSpread& result : m_results)
                SortLegsBy(result, keys.front().column, keys.front().ascending);
        // The fixed header rows stay out of the sort and keep their place at the top.
        const int first = std::min(fixed, rows);
        std::vector<RowSortValues> values(static_cast<std::size_t>(std::max(rows, 0)));
        for (int row = first; row < rows; ++row)
        {
            OptionSpread result;
            // A row without a result keeps present at false and so ends up last.
            if (ResultAt(row, result))
                values[static_cast<std::size_t>(row)] = SortValuesOf(result, keys);
        }
        // Rows that tie on every key keep the order of the results, thanks to the stable sort.
        std::stable_sort(order.begin() + first, order.end(),
                         [&](int a, int b)
                         {
                             return CompareSortValues(values[static_cast<std::size_t>(a)],
                                                      values[static_cast<std::size_t>(b)], keys);
                         });
    }
    m_grid.SetRowOrder(order);
    // Heights belong to display rows: each row is as tall as its result's legs.
    const int lineHeight = m_grid.GetDefaultCell(false, false)->GetHeight() - 4;
    // Each leg adds a line of the default height less 4, and the row adds 4 once: with a default
    // of 20, two legs take 2 * 16 + 4 = 36. The loop runs over display rows and looks the result
    // up through the order, so it has to follow the sort.
    for (int row = fixed; row < rows; ++row)
    {
        OptionSpread result;
        if (ResultAt(order[static_cast<std::size_t>(row)], result))
            m_grid.SetRowHeight(row, static_cast<int>(result.legs.size()) * lineHeight + 4);
    }
    // A remembered row below the fixed count is the header or no selection at all. Otherwise the
    // same result is selected again wherever the sort has put it, across all columns.
    if (remembered >= fixed)
    {
        const auto found = std::find(order.begin(), order.end(), remembered);
        if (found != order.end())
        {
            const int displayRow = static_cast<int>(found - order.begin());
            m_grid.SetSelectedRange(CCellRange(displayRow, 0, displayRow, kColumnCount - 1), false);
        }
    }
    InvalidateGrid();
}

// ---------------------------------------------------------------------------
// Clicks

void StrategySelectInfo::OnGridClick(int row)
{
    OptionSpread result;
    // The click gives a display row, which GetDataRow turns into a data row. Row 0 is the header,
    // and the message row fails in ResultAt, so neither opens anything.
    if (row < 1 || !ResultAt(m_grid.GetDataRow(row), result))
        return;
    ShowResultInRiskGraph(result);
}

// Lists the menu as command ids with 0 for a separator. A long call without trading gives risk
// graph, projection, 0, spread select; with trading, the ticket command and a separator come
// first.
std::vector<UINT> StrategySelectInfo::ResultMenuItems(bool tradingAllowed, StrategyType type)
{
    using namespace strategygrid_detail;
    std::vector<UINT> items;
    if (tradingAllowed)
        items = {kPopulateTicket, 0};
    items.push_back(kRiskGraph);
    items.push_back(kProjection);
    if (type == strategy_type::LongCall)
    {
        items.push_back(0);
        items.push_back(kBullCallSpreadSelect);
    }
    return items;
}

void StrategySelectInfo::OnGridRightClick(int row)
{
    using namespace strategygrid_detail;
    OptionSpread result;
    // The result is copied before the menu opens, so the chosen command applies to the row that
    // was clicked even if the results change while the menu is up.
    if (row < 1 || !ResultAt(m_grid.GetDataRow(row), result))
        return;
    const std::vector<UINT> items =
        ResultMenuItems(m_feed != nullptr && m_feed->AllowsTrading(), result.strategyType);
    HMENU menu = CreatePopupMenu();
    for (UINT item : items)
    {
        if (item == 0)
        {
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        AppendMenu(menu, MF_STRING, item,
                   item == kPopulateTicket ? "Populate Trade Ticket"
                   : item == kRiskGraph    ? "Risk Graph"
                   : item == kProjection   ? "KV Options Projection"
                                           : "Bull Call Spread Select");
    }
    CPoint cursor;
    GetCursorPos(&cursor);
    const UINT command = TrackContextMenu(menu, cursor.x, cursor.y, m_view, false);
    // The menu is created for this click and belongs to nobody else, so it is destroyed here once
    // the choice is known.
    DestroyMenu(menu);
    RunResultCommand(command, result);
}

void StrategySelectInfo::RunResultCommand(UINT command, const OptionSpread& result)
{
    using namespace strategygrid_detail;
    // The shell may be absent, and each command that needs it tests for that. A command that is
    // not listed, such as 0, does nothing.
    IChartShell* shell = GetChartShell();
    switch (command)
    {
    case kPopulateTicket:
        if (m_feed != nullptr)
            m_feed->SendSpreadToTicket(result, m_symbol);
        return;
    case kRiskGraph:
        if (shell != nullptr)
            shell->OpenRiskGraph(m_symbol, result, m_linkChannel);
        return;
    case kProjection:
        if (shell != nullptr)
            shell->OpenProjection(m_symbol, result, m_linkChannel);
        return;
    case kBullCallSpreadSelect:
        // Besides the result, the target price and date are handed over, which the risk graph and
        // the projection do not receive.
        if (shell != nullptr)
            shell->OpenSpreadSelect(m_symbol, result, m_linkChannel, m_targetPrice, m_targetDate);
        return;
    default:
        return;
    }
}
