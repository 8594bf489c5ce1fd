// Spread select's grid in virtual mode: the columns, every cell's text and
// colours computed when painted, and the multi-key order of rows and legs.
#include "views/spreadselect/SpreadSelectInfo.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DisplayFormat.h"
#include "options/spread/SpreadRiskReward.h"
#include "options/spread/StrategyCatalog.h"
#include "ui/table/GridCell.h"
#include "ui/table/GridCtrl.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace spreadselectgrid_detail
{
// One column of the grid: its id, its header, where a line feed makes it two lines high, and a
// sample text whose measured width becomes the column's width.
struct ColumnSpec
{
    int kind;
    const char* header;
    const char* probe;
};

// The order here is the order on screen. Since columns can be left out, a grid column index is not
// an index into this table; other code goes through criteria.columns and its id.
const ColumnSpec kColumns[] = {
    {kColType, "Type", " Bull Call Diagonal... "},
    {kColLong, "Long", " Long "},
    {kColShort, "Short", " Short "},
    {kColMonth, "Month", " Www 99, 9999 w "},
    {kColStrike, "Strike", " 99999.99 "},
    {kColCallPut, "C/P", " C/P "},
    {kColLast, "Last", " 99999.99 "},
    {kColBid, "Bid", " 99999.99 "},
    {kColAsk, "Ask", " 99999.99 "},
    {kColVolume, "Vol", " 9,999k "},
    {kColOpenInterest, "OI", " 9,999k "},
    {kColIV, "IV", " 999.99 "},
    {kColDelta, "Delta", " -0.9999 "},
    {kColGamma, "Gamma", " -0.9999 "},
    {kColTheta, "Theta", " -0.9999 "},
    {kColVega, "Vega", " -0.9999 "},
    {kColProbITM, "Prob\nITM", " -99.99% "},
    {kColProbBreakeven, "Prob\nBrkeven", " -99.99% "},
    {kColBreakevenUp, "Brkeven\n(up)", " 99999.99 "},
    {kColBreakevenDown, "Brkeven\n(dn)", " 99999.99 "},
    {kColMaxRisk, "Max\nRisk", " 99999.99 "},
    {kColMaxProfit, "Max\nProfits", " 99999.99 "},
    {kColCreditDebit, "Credit /\nDebit(-)", " 99999.99 "},
    {kColRoiMax, "ROI\nMax", " Prc@TgDt "},
    {kColRoiExpiration, "ROI\nPrc@Exp", " Prc@TgDt "},
    {kColRoiTarget, "ROI\nPrc@TgDt", " Prc@TgDt "},
    {kColProfitExpiration, "P/L\nPrc@Exp", " Prc@TgDt "},
    {kColProfitTarget, "P/L\nPrc@TgDt", " Prc@TgDt "},
    {kColFilter, "Filter", " Filter "},
    {kColSpreadFilter, "Opt Sprd\nFilter", " Filter "},
};

std::string Price(double value, int code)
{
    std::string text;
    FormatPrice(text, value, code);
    return text;
}

// Empty strings are kept as blank lines, so line n of each per-leg column belongs to leg n.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// A figure of the risk engine: "INF" when unbounded, nothing when not a number.
std::string RiskText(double value)
{
    if (std::isnan(value))
        return {};
    if (std::isinf(value))
        return "INF";
    return Price(value, 2);
}

// Gives 0 for a null quote or a field that was not filled in, and hands DBL_MIN on unchanged. The
// lock is held for one field, so two reads of the same quote can come from different updates.
double QuoteField(const CSnapshot* quote, int field)
{
    double value = 0.0;
    if (quote)
    {
        quote->Lock();
        quote->GetValue(field, value);
        quote->Unlock();
    }
    return value;
}

const char* VerdictText(int verdict)
{
    // Not applicable, -1, shows as an empty cell.
    return verdict == 1 ? "Pass" : verdict == 0 ? "Fail" : "";
}

// Kinds whose per-row key value is computed once per sort.
bool IsComputedKey(int kind)
{
    // Has to name the same kinds that CompareByKey fetches through rowValue. SortRows leaves the
    // value list of other kinds empty, so a kind missing here would be read past the end of its
    // list.
    return kind == kColCreditDebit || kind == kColFilter || kind == kColSpreadFilter;
}
} // namespace spreadselectgrid_detail

// Rebuilds criteria.columns from the table and then passes count and widths to the grid, if there
// is one. Column indices held from before may mean other columns afterwards. Without a measure
// function the text widths count as 0.
void SpreadSelectInfo::SetupColumns(const std::function<int(const std::string&)>& measure, int lineHeight)
{
    criteria.columns.clear();
    for (const auto& spec : spreadselectgrid_detail::kColumns)
    {
        // Relies on the ids from kColRoiExpiration to kColProfitTarget being consecutive and on no
        // other column lying between them.
        if (criteria.hideTargetColumns && spec.kind >= kColRoiExpiration && spec.kind <= kColProfitTarget)
            continue;
        int width = measure ? measure(spec.probe) : 0;
        if (spec.kind == kColType && measure)
            // The probe is narrower than the longer names ("Bull Call Spread (Vertical)"),
            // which the column would cut.
            for (const StrategyInfo& strategy : StrategyCatalog::GetAll())
                width = std::max(width, measure(" " + strategy.displayName + " "));
        // The header can be wider than the sample number, so the larger of the two counts.
        if (spec.kind == kColGamma && measure)
            width = std::max(width, measure(" Gamma "));
        if (spec.kind == kColLast)
            width += 8;
        if (spec.kind == kColFilter || spec.kind == kColSpreadFilter)
            width += lineHeight;
        const bool twoLines = std::string(spec.header).find('\n') != std::string::npos;
        criteria.columns.emplace_back(spec.kind, spec.header, width, 0, twoLines);
    }
    if (!m_grid)
        return;
    // The focus is cleared before the column count changes, because the focused cell could lie in
    // a column that no longer exists.
    m_grid->SetFocusCell(CCellID(-1, -1));
    m_grid->SetColumnCount(static_cast<int>(criteria.columns.size()));
    for (std::size_t i = 0; i < criteria.columns.size(); ++i)
        m_grid->SetColumnWidth(static_cast<int>(i), criteria.columns[i].width);
}

// Fills one cell on request. The cases are tried in order: header row, chain still on its way, row
// without a spread, and last the figures from CellsOfLegs. An index beyond the columns leaves the
// cell untouched.
void SpreadSelectInfo::GetCellText(int row, int column, CGridCell& cell)
{
    using namespace spreadselectgrid_detail;
    if (column < 0 || column >= static_cast<int>(criteria.columns.size()))
        return;
    const SpreadSelectColumn& spec = criteria.columns[column];
    if (row == 0)
    {
        cell.SetText(spec.header);
        cell.SetFormat(spec.format);
        return;
    }
    const CMXColorScheme& scheme = GetColorScheme();
    // The stripes follow the place on screen, not the row number, or they would be scrambled after
    // a sort. Row 7 shown at position 2 gets background 0. A row not found in the order falls back
    // on its own number.
    int position = row;
    if (m_grid)
    {
        const std::vector<int>& order = m_grid->GetRowOrder();
        const auto found = std::find(order.begin(), order.end(), row);
        if (found != order.end())
            position = static_cast<int>(found - order.begin());
    }
    // Set before the contents, since CellsOfLegs may replace it with the marked background.
    cell.SetBackClr(scheme.rowBackgrounds[position % 2 == 1 ? 1 : 0]);
    cell.SetFormat(0);
    if (IsChainPending())
    {
        if (spec.id == kColType)
            cell.SetText("  requesting chain...");
        return;
    }
    OptionSpread* spread = GetSpread(row);
    if (spread == nullptr)
    {
        // "(none)" needs an option list that yielded no candidates; without a list the row stays
        // blank.
        if (HasOptionList() && GetCandidates().empty() && spec.id == kColType)
            cell.SetText("  (none) ");
        return;
    }
    CellsOfLegs(spec.id, *spread, cell);
}

// Builds the cell as a list of lines, usually one per leg and in some columns a net line below,
// then joins them and returns their number, blank ones included. The filter and risk columns
// update the legs' prices, so painting a cell can write to the spread.
int SpreadSelectInfo::CellsOfLegs(int kind, OptionSpread& spread, CGridCell& cell)
{
    using namespace spreadselectgrid_detail;
    const CMXColorScheme& scheme = GetColorScheme();
    std::vector<std::string> lines;
    const bool several = spread.legs.size() >= 2;

    // Prints one quote field per leg and sums it by signed quantity: bids of 2.50 bought and 1.00
    // sold, one contract each, net to 1.50. A missing value is left out of the sum but still gets
    // its line.
    const auto quoteColumn = [&](int field, int code, bool netLine)
    {
        double net = 0.0;
        for (const OptionSpread::Leg& leg : spread.legs)
        {
            CSnapshot* quote = FindLegQuote(leg.symbol);
            const double value = QuoteField(quote, field);
            lines.push_back(Price(value, code));
            if (value != DBL_MIN)
                net += leg.quantity * value;
            // The background belongs to the whole cell, so one leg with the field is enough to
            // mark it.
            if (quote && quote->HasField(field))
                cell.SetBackClr(scheme.markedCellBackground);
            if (quote && field == SSX_LAST)
            {
                // A cell has one glyph, so with several legs the last one that carries a tick flag
                // decides arrow and colour.
                const char tick = quote->GetTickFlag(SSX_LAST);
                if (tick == '+')
                {
                    cell.SetGlyph('i');
                    cell.SetGlyphColour(scheme.risingValue);
                }
                else if (tick == '-')
                {
                    cell.SetGlyph('j');
                    cell.SetGlyphColour(scheme.fallingValue);
                }
            }
        }
        if (netLine && several)
            lines.push_back(Price(net, code));
    };
    // Prints one Greek per leg, the member pointer choosing which. The scale applies to the leg
    // lines but not to the net, so a net line goes with a scale of 1, as in the calls below.
    // Volatility uses 100, showing 0.25 as 25, and has no net.
    const auto greekColumn = [&](double OptionSpreadCalculatedNonsense::*member, int code,
                                 const char* missing, double scale, bool netLine)
    {
        double net = 0.0;
        for (const OptionSpread::Leg& leg : spread.legs)
        {
            const auto valuation = leg.isStock ? nullptr : FindValuation(leg);
            if (!valuation)
            {
                // The blank line holds the leg's place; without it the following legs would move
                // up and no longer match the other columns.
                lines.emplace_back();
                continue;
            }
            const double value = (*valuation).*member;
            // A value that is not finite shows the placeholder and stays out of the net, which
            // would otherwise be lost as a whole.
            lines.push_back(std::isfinite(value) ? Price(value * scale, code) : missing);
            if (std::isfinite(value))
                net += leg.quantity * value;
        }
        if (netLine && several)
            lines.push_back(Price(net, code));
    };
    const auto perOptionLeg = [&](const std::function<std::string(const OptionSpread::Leg&)>& text)
    {
        for (const OptionSpread::Leg& leg : spread.legs)
            lines.push_back(leg.isStock ? std::string() : text(leg));
    };

    switch (kind)
    {
    case kColType:
        lines.push_back(StrategyCatalog::GetDisplayName(spread.strategyType));
        break;
    case kColLong:
    case kColShort:
        for (const OptionSpread::Leg& leg : spread.legs)
        {
            // The sign picks the column and the magnitude is shown: -2 gives "2" under Short and a
            // blank line under Long.
            const bool show = kind == kColLong ? leg.quantity > 0 : leg.quantity < 0;
            lines.push_back(show ? std::to_string(std::abs(leg.quantity)) : std::string());
        }
        break;
    case kColMonth:
        // One line per leg, as in the other per-leg columns: on a single line the second leg's
        // date was cut to an ellipsis.
        perOptionLeg(
            [](const OptionSpread::Leg& leg)
            {
                std::string text;
                FormatExpiryDate(text, leg.expiration, leg.weeklyExpiration);
                return text;
            });
        break;
    case kColStrike:
        perOptionLeg([](const OptionSpread::Leg& leg) { return Price(leg.strike, 2); });
        break;
    case kColCallPut:
        perOptionLeg([](const OptionSpread::Leg& leg) { return std::string(leg.isCall ? "C" : "P"); });
        break;
    case kColLast:
        quoteColumn(SSX_LAST, 2, false);
        break;
    case kColBid:
        quoteColumn(SSX_BID, 2, true);
        break;
    case kColAsk:
        quoteColumn(SSX_ASK, 2, true);
        break;
    case kColVolume:
        quoteColumn(SSX_VOLUME, 4000, false);
        break;
    case kColOpenInterest:
        quoteColumn(SSX_OPEN_INTEREST, 4000, false);
        break;
    case kColIV:
        greekColumn(&OptionSpreadCalculatedNonsense::impliedVolatility, 2, "-  ", 100.0, false);
        break;
    case kColDelta:
        greekColumn(&OptionSpreadCalculatedNonsense::delta, 4, "-    ", 1.0, true);
        break;
    case kColGamma:
        greekColumn(&OptionSpreadCalculatedNonsense::gamma, 4, "-    ", 1.0, true);
        break;
    case kColVega:
        greekColumn(&OptionSpreadCalculatedNonsense::vega, 4, "-  ", 1.0, true);
        break;
    case kColTheta:
        greekColumn(&OptionSpreadCalculatedNonsense::theta, 4, "-    ", 1.0, true);
        break;
    case kColProbITM:
        perOptionLeg(
            [this](const OptionSpread::Leg& leg)
            {
                const double p = LegProbITM(leg);
                return p == DBL_MIN ? std::string() : Price(p, 1) + "%";
            });
        break;
    case kColProbBreakeven:
        perOptionLeg(
            [this](const OptionSpread::Leg& leg)
            {
                const double p = LegProbBreakeven(leg, FindLegQuote(leg.symbol));
                return p == DBL_MIN ? std::string() : Price(p, 1) + "%";
            });
        break;
    case kColCreditDebit:
    {
        // FilterCost is positive for money paid, and the column shows debits as negative, hence
        // the flipped sign. A cost of 200 reads -200 in the falling colour; a cost of 0 takes the
        // rising one.
        const double sum = FilterCost(spread);
        lines.push_back(Price(-sum, 2));
        cell.SetTextClr(sum > 0 ? scheme.fallingValue : scheme.risingValue);
        break;
    }
    case kColFilter:
        // With the filters switched off no line is added, so the cell is empty and the method
        // returns 0.
        if (criteria.useFilters)
        {
            const int verdict = ApplyStrategyFilters(spread);
            lines.push_back(VerdictText(verdict));
            cell.SetTextClr(verdict == 1 ? scheme.risingValue : scheme.fallingValue);
        }
        break;
    case kColSpreadFilter:
        if (criteria.useOptionSpreadFilters)
        {
            const int verdict = EvaluateFilters(spread);
            lines.push_back(VerdictText(verdict));
            cell.SetTextClr(verdict == 1 ? scheme.risingValue : scheme.fallingValue);
        }
        break;
    default:
    {
        // Expects the break-even, risk, profit and ROI ids to be consecutive; any other id gives
        // an empty cell.
        if (kind < kColBreakevenUp || kind > kColProfitTarget)
            break;
        // Must come before the risk figures and ProfitAtTarget, which needs the resolved prices.
        // If a leg has no price, the columns before the P/L pair show dashes and the P/L pair
        // stays blank.
        const bool resolved = ResolveLegPrices(spread);
        if (!resolved)
        {
            if (kind < kColProfitExpiration)
                lines.push_back(" -- ");
            break;
        }
        double risk = NAN, profit = NAN, up = NAN, down = NAN, premium = NAN;
        CalculateSpreadRiskRewardNoFlag(spread, risk, profit, up, down, premium);
        const auto colourBySign = [&](double value)
        { cell.SetTextClr(value > 0 ? scheme.risingValue : scheme.fallingValue); };
        // The gain in percent of the maximum risk: 300 on a risk of 200 gives 150. An unbounded
        // gain reads "INF" whatever the risk is. The colour is set even when no text follows.
        const auto roi = [&](double gain)
        {
            colourBySign(gain / risk);
            if (std::isinf(gain))
                lines.push_back("INF");
            // Without a finite, non-zero risk there is no return to show.
            else if (std::isfinite(risk) && risk != 0.0 && !std::isnan(gain))
                lines.push_back(Price(gain / risk * 100, 102));
        };
        switch (kind)
        {
        case kColBreakevenUp:
            lines.push_back(RiskText(up));
            break;
        case kColBreakevenDown:
            lines.push_back(RiskText(down));
            break;
        case kColMaxRisk:
            lines.push_back(RiskText(risk));
            break;
        case kColMaxProfit:
            lines.push_back(RiskText(profit));
            cell.SetTextClr(scheme.risingValue);
            break;
        case kColRoiMax:
            roi(profit);
            break;
        case kColRoiExpiration:
            roi(ProfitAtTarget(spread, false));
            break;
        case kColRoiTarget:
            roi(ProfitAtTarget(spread, true));
            break;
        case kColProfitExpiration:
        case kColProfitTarget:
        {
            // The same call serves both P/L columns; the flag chooses between each leg's
            // expiration and the target date. An unknown profit leaves a blank line.
            const double pl = ProfitAtTarget(spread, kind == kColProfitTarget);
            colourBySign(pl);
            lines.push_back(std::isnan(pl) ? std::string() : Price(pl, 2));
            break;
        }
        }
    }
    }
    cell.SetText(Join(lines));
    return static_cast<int>(lines.size());
}

// The net cost of the option legs at current mid prices, stock left out. One bought at 3 and one
// sold at 1 with a multiplier of 100 give 200. A leg without a quote adds 0, so the sum can be
// partial.
double SpreadSelectInfo::FilterCost(const OptionSpread& spread) const
{
    double sum = 0.0;
    for (const OptionSpread::Leg& leg : spread.legs)
        if (!leg.isStock)
            sum += LegCost(leg, FindLegQuote(leg.symbol));
    return sum;
}

// ---------------------------------------------------------------------------
// Sorting

bool SpreadSelectInfo::IsSortableColumn(int column, bool additive)
{
    // More than a query: for a sortable column it also makes that column a sort key of the grid.
    // The rows keep their order until SortRows runs. Without a grid the answer is false.
    if (column < 0 || column >= static_cast<int>(criteria.columns.size()))
        return false;
    const int kind = criteria.columns[column].id;
    // Relies on the ids from Month to Open Interest being consecutive. The Greeks, probabilities
    // and risk figures are not sortable.
    const bool sortable = kind == kColType || (kind >= kColMonth && kind <= kColOpenInterest) ||
                          kind == kColCreditDebit || kind == kColFilter || kind == kColSpreadFilter;
    if (!sortable || !m_grid)
        return false;
    m_grid->SetSortColumn(column, additive);
    return true;
}

namespace spreadselectgrid_detail
{
// Reduces each per-leg column to one number so that legs can be compared alike.
double LegKeyValue(const SpreadSelectInfo& info, const OptionSpread::Leg& leg, int kind)
{
    switch (kind)
    {
    case kColMonth:
        return leg.expiration;
    case kColStrike:
        return leg.strike;
    case kColCallPut:
        // Ascending order puts stock first, then calls, then puts.
        return leg.isStock ? 0 : leg.isCall ? 1 : 2;
    default:
        break;
    }
    // Any kind not named here reads open interest, so callers must pass only the per-leg quote
    // columns.
    const int field = kind == kColLast     ? SSX_LAST
                      : kind == kColBid    ? SSX_BID
                      : kind == kColAsk    ? SSX_ASK
                      : kind == kColVolume ? SSX_VOLUME
                                           : SSX_OPEN_INTEREST;
    const double value = QuoteField(info.FindLegQuote(leg.symbol), field);
    // A missing value sorts as 0, together with quotes that have not loaded.
    return value == DBL_MIN ? 0.0 : value;
}

// Negative when a goes first in ascending order, positive when b does.
int Sign(double a, double b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}
} // namespace spreadselectgrid_detail

// Strict in both directions, as stable_sort requires: equal legs give false either way and keep
// their order. Negating the ascending result would break that for equal values.
bool SpreadSelectInfo::CompareLegs(const OptionSpread::Leg& a, const OptionSpread::Leg& b, int kind,
                                   bool ascending) const
{
    const double va = spreadselectgrid_detail::LegKeyValue(*this, a, kind);
    const double vb = spreadselectgrid_detail::LegKeyValue(*this, b, kind);
    return ascending ? va < vb : va > vb;
}

namespace spreadselectgrid_detail
{
// The outcome of one key: -1 a first, 1 b first, 0 undecided, 2 stop (a not first).
using RowKeyValue = std::function<double(int row)>;

// Compares two rows by one key as if ascending; CompareRowsWith applies the direction and moves on
// to the next key.
int CompareByKey(SpreadSelectInfo& info, const OptionSpread& a, const OptionSpread& b, int kind,
                 const RowKeyValue& rowValue, int rowA, int rowB)
{
    switch (kind)
    {
    case kColType:
    {
        // Types sort by the name shown, not by their enum value.
        const int c = StrategyCatalog::GetDisplayName(a.strategyType)
                          .compare(StrategyCatalog::GetDisplayName(b.strategyType));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case kColMonth:
    case kColStrike:
    case kColCallPut:
    case kColLast:
    case kColBid:
    case kColAsk:
    case kColVolume:
    case kColOpenInterest:
    {
        // Legs are compared pair by pair and the first difference decides: strikes 100/110 against
        // 100/105 are settled by the second pair, putting 105 first. The result depends on the
        // order of the legs, which SortRows arranges beforehand.
        const std::size_t common = std::min(a.legs.size(), b.legs.size());
        for (std::size_t i = 0; i < common; ++i)
        {
            const int c = Sign(LegKeyValue(info, a.legs[i], kind), LegKeyValue(info, b.legs[i], kind));
            if (c != 0)
                return c;
        }
        // Equal volumes or open interests end the comparison, so later sort keys are not consulted
        // for these two rows.
        if (kind == kColVolume || kind == kColOpenInterest)
            return 2;
        // More legs first in ascending order.
        return a.legs.size() > b.legs.size() ? -1 : a.legs.size() < b.legs.size() ? 1 : 0;
    }
    case kColCreditDebit:
    case kColFilter:
    case kColSpreadFilter:
        return Sign(rowValue(rowA), rowValue(rowB));
    default:
        return 0;
    }
}
} // namespace spreadselectgrid_detail

// The number behind a computed key. Verdicts sort as not applicable, fail, pass when ascending.
// The cost keeps its own sign, opposite to the one shown, so ascending puts credits before debits.
double SpreadSelectInfo::RowKeyFigure(int kind, OptionSpread& spread) const
{
    if (kind == kColCreditDebit)
        return FilterCost(spread);
    return kind == kColFilter ? ApplyStrategyFilters(spread) : EvaluateFilters(spread);
}

// For single comparisons: the figures are computed anew on each call, while SortRows passes cached
// ones. Dereferencing GetSpread relies on CompareRowsWith returning first when either row has no
// spread.
bool SpreadSelectInfo::CompareRows(int rowA, int rowB, const std::vector<GridSortKey>& keys)
{
    return CompareRowsWith(rowA, rowB, keys,
                           [this, &keys](std::size_t key, int row)
                           { return RowKeyFigure(criteria.columns[keys[key].column].id, *GetSpread(row)); });
}

// Tries the keys in order of priority until one decides. The figure function hides whether
// computed keys are worked out now or read from a table.
bool SpreadSelectInfo::CompareRowsWith(int rowA, int rowB, const std::vector<GridSortKey>& keys,
                                       const std::function<double(std::size_t key, int row)>& figure)
{
    OptionSpread* a = GetSpread(rowA);
    OptionSpread* b = GetSpread(rowB);
    if (a == nullptr || b == nullptr)
        return false;
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        // A key whose column is outside the current list is skipped, and the next key decides.
        if (keys[k].column < 0 || keys[k].column >= static_cast<int>(criteria.columns.size()))
            continue;
        const int kind = criteria.columns[keys[k].column].id;
        const int c = spreadselectgrid_detail::CompareByKey(
            *this, *a, *b, kind, [&figure, k](int row) { return figure(k, row); }, rowA, rowB);
        if (c == 2)
            return false;
        // Descending turns the outcome around, and ties fall through to the next key; rows equal
        // in all keys give false.
        if (c != 0)
            return keys[k].ascending ? c < 0 : c > 0;
    }
    return false;
}

// Works out a new row order and gives it to the grid; the candidates themselves keep their places.
// For a per-leg first key the legs are sorted before the rows, then the computed figures are
// gathered, then the rows are sorted.
void SpreadSelectInfo::SortRows()
{
    if (!m_grid)
        return;
    const std::vector<GridSortKey> keys = m_grid->GetSortKeys();
    const int rows = m_grid->GetRowCount();
    // Entry 0 is the header row. At least one entry is made even for an empty grid, so that
    // begin() + 1 below is a valid position.
    std::vector<int> order(static_cast<std::size_t>(std::max(rows, 1)));
    std::iota(order.begin(), order.end(), 0);
    if (keys.empty())
    {
        // Without keys the rows return to their natural order, but legs sorted earlier stay as
        // they are.
        m_grid->SetRowOrder(order);
        return;
    }
    const auto kindOf = [this](int column)
    {
        // An index outside the columns becomes -1, which matches none of the kinds tested below.
        return column >= 0 && column < static_cast<int>(criteria.columns.size()) ? criteria.columns[column].id
                                                                                 : -1;
    };
    const int first = kindOf(keys.front().column);
    // With its filter switched off such a column shows nothing to sort by, and the grid keeps the
    // order it has.
    if ((first == kColFilter && !criteria.useFilters) ||
        (first == kColSpreadFilter && !criteria.useOptionSpreadFilters))
        return;
    // Sorts the legs inside the stored candidates, so the change lasts and shows in all per-leg
    // columns. Ascending strikes turn 110/100 into 100/110. It has to precede the row sort, which
    // compares first leg with first leg; only the first key takes part.
    if (first >= kColMonth && first <= kColOpenInterest)
        for (OptionSpread& spread : m_candidates)
            std::stable_sort(spread.legs.begin(), spread.legs.end(),
                             [this, first, &keys](const OptionSpread::Leg& a, const OptionSpread::Leg& b)
                             { return CompareLegs(a, b, first, keys.front().ascending); });

    // Figures behind a key are computed once per row, not per comparison.
    std::vector<std::vector<double>> values(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        const int kind = kindOf(keys[k].column);
        if (!spreadselectgrid_detail::IsComputedKey(kind))
            continue;
        // Indexed by grid row to match the lookup in the comparison. Slot 0, the header's, stays
        // unused, and a row without a spread keeps 0.
        values[k].resize(static_cast<std::size_t>(rows), 0.0);
        for (int row = 1; row < rows; ++row)
            if (OptionSpread* spread = GetSpread(row))
                values[k][row] = RowKeyFigure(kind, *spread);
    }
    // Starting after the first entry keeps the header on top. The order was filled afresh above,
    // so rows that tie in all keys stand by row number, not by their previous place on screen.
    std::stable_sort(order.begin() + 1, order.end(),
                     [&](int rowA, int rowB)
                     {
                         return CompareRowsWith(rowA, rowB, keys,
                                                [&values](std::size_t key, int row)
                                                { return values[key][row]; });
                     });
    m_grid->SetRowOrder(order);
}
