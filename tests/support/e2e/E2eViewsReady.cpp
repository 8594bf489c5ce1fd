/*
 * Answers whether a view has finished loading, by reading the state the view holds or the text its
 * table shows. Each function is a single look that changes nothing here and returns false while
 * data is still missing, so a caller can ask again until it holds. An empty list, a missing model
 * or a missing table counts as not ready.
 */
#include "tests/support/e2e/E2eViewsReady.h"

#include "tests/support/e2e/E2eChain.h"
#include "ui/table/GridCtrl.h"
#include "views/optionchain/OptionChainView.h"
#include "views/optioncross/OptionCrossView.h"
#include "views/profiles/OptionProfileView.h"
#include "views/profiles/TradeProfileView.h"
#include "views/tradeseeker/TradeSeekerView.h"

#include <algorithm>
#include <map>
#include <vector>

namespace e2e_views
{
bool CrossChartsHaveBars(COptionCrossView& cross)
{
    const std::vector<COptionCrossRow*> rows = cross.GetInfo().panel.GetRows();
    // std::all_of is true for an empty range, so without the empty check a view that has no rows
    // yet would pass as loaded.
    return !rows.empty() &&
           std::all_of(rows.begin(), rows.end(),
                       [](COptionCrossRow* row)
                       {
                           const COptionCrossCompareChart* call = row->GetCallChart().GetCompareChart();
                           const COptionCrossCompareChart* put = row->GetPutChart().GetCompareChart();
                           return call != nullptr && call->IsComputed() && put != nullptr &&
                                  put->IsComputed();
                       });
}

bool ChainValued(OptionChainView& chain)
{
    CMXTableCtrl& table = chain.GetInfo().GetTable();
    const int callIv = e2e_chain::ColumnTitled(table, "IV", true);
    const int putIv = e2e_chain::ColumnTitled(table, "IV", false);
    // Both columns have to be found first, since the index -1 would otherwise go on into the cell
    // lookups below.
    if (callIv < 0 || putIv < 0)
        return false;
    const std::map<double, int> strikes = e2e_chain::StrikeRows(table);
    // The three conditions run in order: at least two strikes, an answer on both sides of each
    // strike, then a solved put volatility at the money. The last one is needed because a failed
    // answer also counts as arrived, so a chain full of "-" would pass the second.
    return strikes.size() >= 2 &&
           std::all_of(strikes.begin(), strikes.end(),
                       [&](const auto& strike)
                       {
                           return e2e_chain::ValuationArrived(table, callIv, strike.second) &&
                                  e2e_chain::ValuationArrived(table, putIv, strike.second);
                       }) &&
           e2e_chain::AtTheMoneyValued(table, putIv, strikes);
}

bool OptionProfileLoaded(OptionProfileView& profile)
{
    const auto& model = profile.GetModel();
    if (!model || model->Days().empty() || model->Records().empty())
        return false;
    // Records are known before their contents come, so each one's own flag is checked; one
    // unloaded day keeps the profile waiting.
    return std::all_of(model->Records().begin(), model->Records().end(),
                       [](const OptionDayRecord& record) { return record.loaded; });
}

bool TradeProfileHasTrades(TradeProfileView& profile)
{
    const auto& model = profile.GetOptionModel();
    if (!model)
        return false;
    for (const std::int32_t day : model->Days())
        if (const auto* trades = model->FindTradesOfDay(day); trades != nullptr && !trades->empty())
            return true;
    return false;
}

bool ResultColumnsFilled(TradeSeekerView& seeker)
{
    CGridCtrl* table = seeker.GetTable();
    if (table == nullptr || seeker.GetResultRowCount() == 0)
        return false;
    // The visible range is cut to the data rows: with 1 fixed row, 10 rows in all and a view
    // reporting 0 to 12, the rows read are 1 to 9. If nothing is left the answer is false.
    const int first = std::max(seeker.GetVisibleFirstRow(), table->GetFixedRowCount());
    const int last = std::min(seeker.GetVisibleLastRow(), table->GetRowCount() - 1);
    if (last < first)
        return false;
    for (int column = table->GetFixedColumnCount(); column < table->GetColumnCount(); ++column)
    {
        // One filled cell is enough for a column, and the row loop stops there. A column that is
        // blank in all the visible rows fails the whole check, even if rows further down have
        // values.
        bool shown = false;
        for (int row = first; row <= last && !shown; ++row)
            shown = !table->GetItemText(row, column).empty();
        if (!shown)
            return false;
    }
    return true;
}
} // namespace e2e_views
