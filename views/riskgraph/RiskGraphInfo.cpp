/*
 * Holds the risk graph's spreads, prices, markers and settings, writes them to a page and reads
 * them back, and fills the floating data window. A priced spread enters through
 * RecordAndShowSpreadPrices, which files it under its legs and, when the numbers moved, passes the
 * profit on to the badges of the matching active spreads. The compare criteria mirror the spread
 * list from its second entry on, so adding and replacing go through AddSpread and ReplaceSpread.
 * SaveState and LoadState walk the same four groups in the same order and have to change together.
 * For the data window, rows are filled and laid out before it is shown, because ShowDataWindow
 * hides a window without rows.
 */
#include "views/riskgraph/RiskGraphInfo.h"

#include "chart/PriceScalePane.h"
#include "core/util/DisplayFormat.h"
#include "studies/framework/DataPane.h"
#include "views/riskgraph/panes/RiskGraphDataWnd.h"
#include "views/riskgraph/panes/RiskGraphPane.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "views/riskgraph/RiskGraphPageRecord.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The numbers are stored in pages, so changing one makes existing pages lose that value. Tags 105,
// 516, 507 and 526 are only read; SaveState does not write them.
enum StateTag : std::int32_t
{
    kStateTagSymbol = 102,
    kStateTagLinkChannel = 357,
    kStateTagOldLinkChannel = 105,
    kStateTagOlderLinkChannel = 516,
    kStateTagSpreadExpanded = 524,
    kStateTagPlotLinesExpanded = 523,
    kStateTagProfitPanel = 622,
    kStateTagMode = 624,
    kStateTagPanelDetail = 625,
    kStateTagPlotLines = 501,
    kStateTagOlderSpread = 507,
    kStateTagIgnored = 526,
    kStateTagSpreadCount = 635,
    kStateTagCombineActive = 636,
    kStateTagGreekPane = 637,
    kStateTagGreekShare = 638,
    kStateTagGreekSelection = 639,
    kStateTagUpdateDelay = 170,
    kStateTagMarkerCount = 165,
    kStateTagMarkerPrice = 169,
    kStateTagMarkerSide = 112,
};

// What a damaged or foreign page may hold is brought into the range the view works with.
constexpr std::int32_t kMaxPanelDetail = 2;
constexpr std::int32_t kMaxGreekSelection = 5; // the greek pane lists Value ... Rho
constexpr double kMinGreekShare = 0.05;
constexpr double kMaxGreekShare = 0.95;
constexpr std::int32_t kMinUpdateDelay = 1; // seconds; 0 would make a timer that never rests
constexpr std::int32_t kMaxUpdateDelay = 60;
// These two caps bound how far a stored count can drive the loops in LoadState, which also stop
// earlier when no further group follows.
constexpr std::int32_t kMaxMarkers = 1000;
constexpr std::int32_t kMaxSpreadEntries = 1000;

// Enters the next nested group; false (and nothing entered) when the current group has none left.
bool EnterNextGroup(CFlexiStore& store)
{
    // BeginGroup has no result to test, so the count of missing levels is compared before and
    // after it: a rise means no group was there.
    const int missing = store.GetMissingLevels();
    store.BeginGroup();
    if (store.GetMissingLevels() > missing)
    {
        // The failed level is closed again, so the caller's own EndGroup still matches the group
        // it opened.
        store.EndGroup();
        return false;
    }
    return true;
}

} // namespace

RiskGraphInfo::RiskGraphInfo(int linkChannel)
    : CChartInfo(linkChannel, 0, nullptr, 0), m_plotLines(MakeStartingPlotLines(TodayLocal())),
      m_linkChannel(linkChannel)
{
    // The array has no initializer in the header, so it would otherwise start with indeterminate
    // values. DBL_MIN is the smallest positive normal double, not a negative number, so a test for
    // the unset state has to compare for equality.
    m_probabilityLevels.fill(DBL_MIN);
    // The horizontal axes (prices, and profit and loss beside the chart) have their maximum at the right.
    for (int horizontal : {0, 1, 4})
        m_scales[horizontal].inverted = 1;
}

// Returns copies, so the result stays usable when the list changes afterwards. The first entry is
// included whatever its own active flag says. With A inactive, B active and C inactive, compare
// mode gives A and B, and the other modes give A alone.
std::vector<OptionSpreadData> RiskGraphInfo::GetActiveSpreads() const
{
    std::vector<OptionSpreadData> active;
    if (m_spreads.empty())
        return active;
    active.push_back(m_spreads.front());
    if (m_mode == RiskGraphCommon::CompareSpreads && m_spreads.size() > 1)
        for (auto it = m_spreads.begin() + 1; it != m_spreads.end(); ++it)
            if (it->active)
                active.push_back(*it);
    return active;
}

void RiskGraphInfo::AddSpread(const OptionSpreadData& data)
{
    // The test comes before the entry is added: the first spread finds an empty list and stays out
    // of the mirror, while later ones go into both lists.
    if (!m_spreads.empty())
        m_compareCriteria.spreads.push_back(data);
    m_spreads.push_back(data);
}

bool RiskGraphInfo::ReplaceSpread(int index, const OptionSpreadData& data)
{
    // The sign is tested first because the cast would turn a negative index into a huge one.
    if (index < 0 || static_cast<std::size_t>(index) >= m_spreads.size())
        return false;
    m_spreads[index] = data;
    // The mirror lacks the primary spread, so its positions are one lower: replacing entry 2 also
    // replaces mirror entry 1, and replacing entry 0 leaves the mirror alone.
    if (index > 0 && static_cast<std::size_t>(index - 1) < m_compareCriteria.spreads.size())
        m_compareCriteria.spreads[index - 1] = data;
    return true;
}

// Prices recorded under the former legs stay in m_spreadPrices until PrunePrices runs and finds no
// spread with those legs.
void RiskGraphInfo::ClearSpreadLegs()
{
    for (OptionSpreadData& entry : m_spreads)
        entry.spread.legs.clear();
}

void RiskGraphInfo::ToggleMarker(double price, double low, double high, std::int32_t side)
{
    // Both bounds are exclusive: with low 99 and high 101 a marker at 100 is removed, but one at
    // exactly 99 is not. When several lie between the bounds, one call removes only the earliest
    // added.
    const auto hit = std::find_if(m_markers.begin(), m_markers.end(),
                                  [&](const RiskGraphMarker& marker)
                                  { return marker.price > low && marker.price < high; });
    if (hit != m_markers.end())
        m_markers.erase(hit);
    else
        m_markers.push_back({price, side});
}

RiskGraphInfo::RecordResult RiskGraphInfo::RecordSpreadPrices(const std::vector<OptionSpread::Leg>& legs,
                                                              double cost, double openProfit)
{
    // One lookup both finds and inserts: for legs already recorded, try_emplace leaves the old
    // prices in place, so they can still be compared below.
    const auto [it, inserted] = m_spreadPrices.try_emplace(legs, SpreadPrices{cost, openProfit});
    if (inserted)
        return PricesNew;
    // NaN never equals itself, so without the second test a spread whose open profit stays NaN
    // would be reported as changed on each call.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (same(it->second.cost, cost) && same(it->second.openProfit, openProfit))
        return PricesUnchanged;
    it->second = {cost, openProfit};
    return PricesChanged;
}

// The prices are returned by value, so they outlast a later PrunePrices.
std::optional<SpreadPrices> RiskGraphInfo::FindSpreadPrices(const std::vector<OptionSpread::Leg>& legs) const
{
    const auto it = m_spreadPrices.find(legs);
    if (it == m_spreadPrices.end())
        return std::nullopt;
    return it->second;
}

void RiskGraphInfo::PrunePrices()
{
    for (auto it = m_spreadPrices.begin(); it != m_spreadPrices.end();)
    {
        // Inactive spreads count as holders too, so switching one off does not lose its prices.
        // The search compares legs only; colour and flags play no part.
        const bool held = std::any_of(m_spreads.begin(), m_spreads.end(),
                                      [&](const OptionSpreadData& entry)
                                      { return LegsEqual(entry.spread.legs, it->first); });
        // Erasing invalidates the erased iterator, so the loop goes on from the one erase returns.
        it = held ? std::next(it) : m_spreadPrices.erase(it);
    }
}

// The entry is matched by active flag, colour and legs, not by index. The loop does not stop at
// the first match, so identical active spreads each get the badge.
void RiskGraphInfo::SetProfitBadges(const OptionSpreadData& entry, double profit, const BadgeStyle& style)
{
    const std::vector<OptionSpreadData> active = GetActiveSpreads();
    for (std::size_t i = 0; i < active.size(); ++i)
    {
        const OptionSpreadData& candidate = active[i];
        if (candidate.active != entry.active || candidate.color != entry.color ||
            !LegsEqual(candidate.spread.legs, entry.spread.legs))
            continue;
        // Badges count from 1 in the order of GetActiveSpreads, not of m_spreads. If the second
        // entry is inactive in compare mode, the third entry gets badge 2.
        const int badge = static_cast<int>(i) + 1;
        const COLORREF fill = profit == 0.0 ? style.zeroFill : entry.color;
        for (int scale : {2, 4})
            m_scales[scale].SetBadge(badge, profit, style.format, style.text, fill);
    }
}

// Unchanged prices return before the badges are touched, so a change of style alone does not
// redraw them through here; that takes a direct call of SetProfitBadges.
int RiskGraphInfo::RecordAndShowSpreadPrices(const OptionSpreadData& entry, double cost, double profit,
                                             const BadgeStyle& style)
{
    // Tested before recording, so a spread that could not be priced keeps the prices it had.
    if (!std::isfinite(cost))
        return PricesUnchanged;
    const RecordResult result = RecordSpreadPrices(entry.spread.legs, cost, profit);
    if (result == PricesUnchanged)
        return result;
    // The entry's own flag decides here. An inactive primary spread has its prices recorded but
    // gets no badge, although GetActiveSpreads lists it.
    if (entry.active)
        SetProfitBadges(entry, profit, style);
    return result;
}

// Compare and repair mode are treated alike: the line is told only whether the graph is in
// single-spread mode.
double RiskGraphInfo::GetPlotLineVolatility(const RiskGraphPlotLineData& line, unsigned legIndex) const
{
    return line.GetLegVolatility(legIndex, m_mode == RiskGraphCommon::SingleSpread);
}

// Writes one outer group with four groups inside: settings, an empty one, probability and markers.
// They carry no tags of their own, so their order is what tells LoadState which is which.
void RiskGraphInfo::SaveState(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kStateTagSymbol, m_symbol);
    store.WriteInt(kStateTagLinkChannel, m_linkChannel);
    store.WriteInt(kStateTagSpreadExpanded, m_spreadExpanded ? 1 : 0);
    store.WriteInt(kStateTagPlotLinesExpanded, m_plotLinesExpanded ? 1 : 0);
    store.WriteInt(kStateTagProfitPanel, m_profitPanelShown ? 1 : 0);
    store.WriteInt(kStateTagMode, m_mode);
    store.WriteInt(kStateTagPanelDetail, m_panelDetail);
    // The value is unused; the record announces the group SavePlotLines writes next, so nothing
    // may be written between the two.
    store.WriteInt(kStateTagPlotLines, 0);
    SavePlotLines(m_plotLines, store);
    // The count has to stand directly before the spread groups, since LoadState reads that many
    // groups as soon as it meets this tag.
    store.WriteInt(kStateTagSpreadCount, static_cast<std::int32_t>(m_spreads.size()));
    for (const OptionSpreadData& entry : m_spreads)
        SaveOptionSpreadData(entry, store);
    store.WriteInt(kStateTagCombineActive, m_compareCriteria.combineActiveSpreads ? 1 : 0);
    store.WriteInt(kStateTagGreekPane, m_greekPaneShown ? 1 : 0);
    // With the pane hidden, its share and selection are not written, and loading such a page
    // leaves both at what they were.
    if (m_greekPaneShown)
    {
        store.WriteDouble(kStateTagGreekShare, m_greekPaneShare);
        store.WriteInt(kStateTagGreekSelection, m_greekSelection);
    }
    store.WriteInt(kStateTagUpdateDelay, m_updateDelay);
    store.EndGroup();

    // Keeps the second position occupied; without it the probability group would be read in the
    // wrong place.
    store.BeginGroup();
    store.EndGroup();

    store.BeginGroup();
    m_probability.Save(store);
    store.EndGroup();

    store.BeginGroup();
    store.WriteInt(kStateTagMarkerCount, static_cast<std::int32_t>(m_markers.size()));
    for (const RiskGraphMarker& marker : m_markers)
    {
        store.BeginGroup();
        store.WriteDouble(kStateTagMarkerPrice, marker.price);
        store.WriteInt(kStateTagMarkerSide, marker.side);
        store.EndGroup();
    }
    store.EndGroup();
    store.EndGroup();
}

void RiskGraphInfo::LoadState(CFlexiStore& store)
{
    // The two alternative channel tags are collected first and weighed after the loop, so the
    // order of records in the page does not matter.
    std::optional<std::int32_t> oldChannel;
    std::optional<std::int32_t> olderChannel;

    store.BeginGroup();
    store.BeginGroup();
    for (;;)
    {
        const FlexiRecord* record = store.ReadNext();
        if (record == nullptr)
        {
            // Either the settings end here or a group no tag announced follows: pass over it.
            if (!EnterNextGroup(store))
                break;
            store.EndGroup();
            continue;
        }
        const std::int32_t value = record->GetInt();
        switch (record->tag)
        {
        case kStateTagSymbol:
            if (const char* text = record->GetString())
                m_symbol = text;
            break;
        case kStateTagLinkChannel:
            m_linkChannel = value;
            break;
        case kStateTagOldLinkChannel:
            oldChannel = value;
            break;
        case kStateTagOlderLinkChannel:
            olderChannel = value;
            break;
        case kStateTagSpreadExpanded:
            m_spreadExpanded = value != 0;
            break;
        case kStateTagPlotLinesExpanded:
            m_plotLinesExpanded = value != 0;
            break;
        case kStateTagProfitPanel:
            m_profitPanelShown = value != 0;
            break;
        case kStateTagMode:
            // Clamping before the cast keeps the mode to a declared enumerator: 7 becomes
            // RepairSpread and -1 becomes SingleSpread.
            m_mode = static_cast<RiskGraphCommon::RiskGraphMode>(std::clamp<std::int32_t>(
                value, RiskGraphCommon::SingleSpread, RiskGraphCommon::RepairSpread));
            break;
        case kStateTagPanelDetail:
            m_panelDetail = std::clamp<std::int32_t>(value, 0, kMaxPanelDetail);
            break;
        case kStateTagPlotLines:
            LoadPlotLines(m_plotLines, store);
            break;
        case kStateTagOlderSpread:
        {
            // This tag brings a single leg list without colour or flag, so these are filled in
            // here. The entry replaces the whole list, and the mirror is emptied because no second
            // spread is left.
            OptionSpreadData entry;
            entry.color = kOlderSpreadColor;
            entry.active = true;
            entry.spread.strategyType = strategy_type::NotClassified;
            LoadSpreadLegs(entry.spread.legs, store);
            m_spreads = {std::move(entry)};
            m_compareCriteria.spreads.clear();
            break;
        }
        case kStateTagIgnored:
            break;
        case kStateTagSpreadCount:
        {
            std::vector<OptionSpreadData> entries;
            // Only the upper end needs a cap: a zero or negative count skips the loop and leaves
            // an empty list. A count of 3 backed by two groups gives two spreads.
            const std::int32_t count = std::min(value, kMaxSpreadEntries);
            for (std::int32_t i = 0; i < count; ++i)
            {
                if (!EnterNextGroup(store))
                    break;
                OptionSpreadData entry;
                entry.spread.strategyType = strategy_type::NotClassified;
                // EnterNextGroup has already opened this spread's group, so the variant that opens
                // none is used; LoadOptionSpreadData would go one level too deep.
                ReadOptionSpreadDataRecords(entry, store);
                store.EndGroup();
                entries.push_back(std::move(entry));
            }
            m_spreads = std::move(entries);
            // Rebuilds the mirror from the second entry on. The size test avoids stepping past the
            // end of an empty list; with no or one spread the range is empty.
            m_compareCriteria.spreads.assign(m_spreads.size() > 1 ? m_spreads.begin() + 1 : m_spreads.end(),
                                             m_spreads.end());
            break;
        }
        case kStateTagCombineActive:
            m_compareCriteria.combineActiveSpreads = value != 0;
            break;
        case kStateTagGreekPane:
            m_greekPaneShown = value != 0;
            break;
        case kStateTagGreekShare:
        {
            const double share = record->GetDouble();
            // Clamp alone would let NaN through, since its comparisons with NaN are false. A
            // finite 0.99 becomes 0.95.
            if (std::isfinite(share))
                m_greekPaneShare = std::clamp(share, kMinGreekShare, kMaxGreekShare);
            break;
        }
        case kStateTagGreekSelection:
            m_greekSelection = std::clamp<std::int32_t>(value, 0, kMaxGreekSelection);
            break;
        case kStateTagUpdateDelay:
            m_updateDelay = std::clamp(value, kMinUpdateDelay, kMaxUpdateDelay);
            break;
        default:
            break;
        }
    }
    store.EndGroup();

    // Tag 105 wins over 516, and either wins over 357 unless it holds -1. With 357 at 3, 105 at -1
    // and 516 at 7, the channel becomes 7.
    if (oldChannel && *oldChannel != -1)
        m_linkChannel = *oldChannel;
    else if (olderChannel && *olderChannel != -1)
        m_linkChannel = *olderChannel;

    store.BeginGroup();
    store.EndGroup();

    store.BeginGroup();
    m_probability.Load(store);
    store.EndGroup();

    store.BeginGroup();
    const FlexiRecord* first = store.ReadNext();
    // The count must be the group's first record; otherwise no marker is read and the group is
    // simply closed.
    if (first != nullptr && first->tag == kStateTagMarkerCount && first->GetInt() > 0)
    {
        const std::int32_t count = std::min(first->GetInt(), kMaxMarkers);
        for (std::int32_t i = 0; i < count; ++i)
        {
            if (!EnterNextGroup(store))
                break;
            RiskGraphMarker marker;
            while (const FlexiRecord* record = store.ReadNext())
            {
                if (record->tag == kStateTagMarkerPrice)
                    marker.price = record->GetDouble();
                else if (record->tag == kStateTagMarkerSide)
                    marker.side = record->GetInt();
            }
            store.EndGroup();
            m_markers.push_back(marker);
        }
    }
    store.EndGroup();
    store.EndGroup();
}

void RiskGraphInfo::ShowCrosshairData(double price)
{
    if (dataWindow == 0 || m_dataWnd == nullptr)
        return;
    // DBL_MIN stands for no price yet and is itself above zero, so it needs its own test. The
    // negated comparison also turns NaN away.
    if (price == DBL_MIN || !(price > 0.0))
        return;
    // Kept only after the checks above, so RefreshCrosshairData repeats the last price that was
    // really shown.
    m_crosshairPrice = price;
    m_dataWnd->ClearRows();
    std::string text;
    FormatPrice(text, price, m_scales[0].formatCode);
    m_dataWnd->AddRow("Price", text.c_str(), GetColors().dataWindowText);
    if (m_plotPane != nullptr)
        m_plotPane->AddDataRows(price);
    m_dataWnd->Layout();
    // The first rows bring the window out, now that it is sized to them.
    if (m_dataWnd->GetSafeHwnd() != nullptr && (m_dataWnd->GetStyle() & WS_VISIBLE) == 0)
        ShowDataWindow();
}

// Showing without activation, here and when placing the window, leaves the keyboard focus where it
// was.
void RiskGraphInfo::ShowDataWindow()
{
    if (m_dataWnd == nullptr || m_dataWnd->GetSafeHwnd() == nullptr)
        return;
    // Where the user left it, else at the upper left corner of the parent.
    if (!m_dataWnd->WasMovedByUser())
        m_dataWnd->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Without rows it would be an empty box over the plot's corner, at its creation size:
    // it stays hidden until the cursor gives it a price.
    if (m_dataWnd->GetRows().empty())
    {
        m_dataWnd->ShowWindow(SW_HIDE);
        return;
    }
    m_dataWnd->ShowWindow(SW_SHOWNA);
}

void RiskGraphInfo::HideDataWindow()
{
    if (m_dataWnd != nullptr && m_dataWnd->GetSafeHwnd() != nullptr)
        m_dataWnd->ShowWindow(SW_HIDE);
}

// Gives null when there are no panes and also when the first one is not a CDataPane;
// GetChartPriceScale passes that null on.
CPriceScalePane* RiskGraphInfo::GetChartPriceAxis() const
{
    auto* first = panes.empty() ? nullptr : dynamic_cast<CDataPane*>(panes.front());
    return first != nullptr ? &first->GetPrimaryScale() : nullptr;
}

ValueScale* RiskGraphInfo::GetChartPriceScale() const
{
    CPriceScalePane* axis = GetChartPriceAxis();
    return axis != nullptr ? axis->GetAxis().GetFirstScale() : nullptr;
}
