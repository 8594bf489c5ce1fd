/*
 * Computes sector weights from an account's positions and paints them as a pie and a legend.
 * Refresh copies the positions under the account lock and either updates the stored entries or
 * rebuilds them; RecomputeSectors then adds the entries up by sector, and DrawPane reads the
 * result. The sector totals are derived data, so a change to entries, sector ids or weighting has
 * to be followed by RecomputeAndRepaint. The layout callback tells the owner that the preferred
 * height may have changed.
 */
#include "trading/account/PositionSummaryWnd.h"

#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/SymbolList.h"
#include "platform/menus/Menu.h"
#include "trading/account/PositionComboGroup.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <mutex>

namespace positionsummary_detail
{
// Brings contracts to the scale of shares, so that options and stocks can be added up: 3 contracts
// weigh as much as 300 shares.
constexpr int kOptionContractUnits = 100;

std::string UpperSymbol(const InstrumentRecord& instrument)
{
    std::string text = instrument.symbol;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// DBL_MIN marks a value that is not known, and it counts as nothing. It is the smallest positive
// normal double, not the most negative one, so real negative amounts pass through.
double Known(double value)
{
    return value == DBL_MIN ? 0.0 : value;
}

// The position's market value: an option's price is per share, its amount in contracts.
double ValueWeight(const BrokerPosition& position)
{
    // Four contracts at 2.50 give 2.5 * 4 * 100 = 1000; the same position held short gives -1000.
    const bool option = position.instrument != nullptr && IsOptionAssetType(*position.instrument);
    return Known(position.currentPrice) * Known(position.amount) * (option ? kOptionContractUnits : 1.0);
}

// "12.34%" of a fraction, without the locale.
std::string PercentText(double fraction)
{
    return NumberToText(fraction * 100.0, 2) + "%";
}

// Both a missing record and sector 0 become -1, the one value that RecomputeSectors leaves out.
int SectorOfSymbolList(const std::string& symbol)
{
    const SymbolListRecord* record = SymbolList::GetInstance().Find(symbol);
    // The list gives 0 for a symbol without a sector.
    return record != nullptr && record->sectorId != 0 ? record->sectorId : -1;
}
} // namespace positionsummary_detail

// ---- PositionSectorSummary ---------------------------------------------------------------

void PositionSectorSummary::Build(const std::vector<BrokerPosition>& positions,
                                  const std::function<int(const std::string&)>& sectorOf)
{
    using namespace positionsummary_detail;
    // The sector totals are left as they were, so RecomputeSectors still has to run after this.
    m_entries.clear();
    for (const BrokerPosition& position : positions)
    {
        // Refresh compares its count of positions with an instrument to the number of entries, so
        // both places must skip the same positions.
        if (position.instrument == nullptr)
            continue;
        Entry entry;
        entry.symbol = UpperSymbol(*position.instrument);
        entry.positionId = position.positionId;
        entry.option = IsOptionAssetType(*position.instrument);
        // By quantity a short position adds to its sector's weight, while its value weight keeps
        // the sign and reduces it.
        const double amount = std::fabs(Known(position.amount));
        entry.quantityWeight = entry.option ? amount * kOptionContractUnits : amount;
        entry.valueWeight = ValueWeight(position);
        m_entries.emplace(PositionUnderlyingSymbol(position), std::move(entry));
    }
    LookUpSectors(sectorOf);
}

// A false result can come after some entries have already taken new values; the caller must then
// call Build. Without entries the answer is false as well.
bool PositionSectorSummary::UpdateValues(const std::vector<BrokerPosition>& positions)
{
    using namespace positionsummary_detail;
    if (m_entries.empty())
        return false;
    for (const BrokerPosition& position : positions)
    {
        if (position.instrument == nullptr)
            continue;
        // Each position has an entry of its own: several positions of one symbol (a stock
        // held in two lots, a call and a put) each keep their own value.
        const auto range = m_entries.equal_range(PositionUnderlyingSymbol(position));
        const auto found =
            std::find_if(range.first, range.second,
                         [&](const auto& item) { return item.second.positionId == position.positionId; });
        if (found == range.second)
            return false;
        found->second.valueWeight = ValueWeight(position);
    }
    return true;
}

// The full symbol is tried first and its part before the colon only when that finds nothing. A
// symbol that starts with a colon has no such part and stays unknown.
void PositionSectorSummary::LookUpSectors(const std::function<int(const std::string&)>& sectorOf)
{
    for (auto& [underlying, entry] : m_entries)
    {
        entry.sectorId = sectorOf ? sectorOf(underlying) : -1;
        // The broker names a stock with its exchange ("ABC:XNAS"), the symbol list without.
        const std::size_t colon = underlying.find(':');
        if (entry.sectorId == -1 && sectorOf && colon != std::string::npos && colon > 0)
            entry.sectorId = sectorOf(underlying.substr(0, colon));
    }
}

// Only a changed number of sectors is reported, because the preferred height depends on the number
// and not on which sectors they are.
bool PositionSectorSummary::RecomputeSectors()
{
    const std::size_t before = m_sectors.size();
    m_sectors.clear();
    double sum = 0;
    for (const auto& [underlying, entry] : m_entries)
    {
        // Positions of unknown sector are missing from the sum too, so the fractions describe the
        // known part of the account and add up to 1.
        if (entry.sectorId == -1)
            continue;
        const double weight = weighting == byQuantity ? entry.quantityWeight : entry.valueWeight;
        m_sectors[entry.sectorId].total += weight;
        sum += weight;
    }
    // Long and short values can cancel out to zero; the fractions then stay 0 instead of being
    // divided by it. With totals of 300 and -100 the sum is 200 and the fractions are 1.5 and
    // -0.5.
    if (sum != 0)
        for (auto& [id, sector] : m_sectors)
            sector.fraction = sector.total / sum;
    return m_sectors.size() != before;
}

std::vector<PositionSectorSummary::Slice> PositionSectorSummary::PieSlices() const
{
    // Fractions are scaled by the positive ones alone, since they can exceed 1 together. For 0.75,
    // 0.75 and -0.5 the divisor is 1.5, and the slices run from 0 to 0.5 and from 0.5 to 1.
    double positive = 0;
    for (const auto& [id, sector] : m_sectors)
        positive += std::max(0.0, sector.fraction);
    std::vector<Slice> slices;
    if (positive <= 0)
        return slices;
    double start = 0;
    for (const auto& [id, sector] : m_sectors)
        if (sector.fraction > 0)
        {
            // The limit keeps rounding in the running sum from carrying the last slice past the
            // full circle.
            const double end = std::min(1.0, start + sector.fraction / positive);
            slices.push_back({id, start, end});
            start = end;
        }
    return slices;
}

// ---- CTavroPositionSummaryWnd -------------------------------------------------------------

CTavroPositionSummaryWnd::CTavroPositionSummaryWnd(AccountSource source, std::function<void()> layoutCallback,
                                                   SectorLookup sectors)
    : m_source(source), m_layoutCallback(std::move(layoutCallback)), m_sectors(std::move(sectors))
{
    // Empty members are filled in here, before the window exists, because OnCreate calls
    // connectChanged without checking it.
    if (!m_sectors.sectorOf)
        m_sectors.sectorOf = &positionsummary_detail::SectorOfSymbolList;
    if (!m_sectors.sectorName)
        m_sectors.sectorName = [](int id) { return GroupSectorDirectory::GetInstance().GetSectorName(id); };
    if (!m_sectors.connectChanged)
        m_sectors.connectChanged = [](std::function<void()> slot)
        { return SymbolList::GetInstance().ConnectChanged(std::move(slot)); };
    // The line height also sets the size of the button and of the title band; without a glyph size
    // the default from the class stays.
    const int glyphSize = static_cast<int>(GetPrivateFonts().toolGlyphSize.cy);
    if (glyphSize > 0)
        m_lineHeight = glyphSize;
}

CTavroPositionSummaryWnd::~CTavroPositionSummaryWnd() = default;

int CTavroPositionSummaryWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    m_settingsButton.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
    m_settingsButton.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, m_lineHeight, m_lineHeight), this,
                            kSettingsButtonId);
    m_settingsButton.SetTooltip("Settings");
    // The slot captures `this`, so the connection must not outlive the window; OnDestroy cuts it,
    // and the scoped connection does so at the latest on destruction.
    m_symbolListConnection = m_sectors.connectChanged([this] { OnSymbolListChanged(); });
    return 0;
}

void CTavroPositionSummaryWnd::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    // The button is a square at the right end of the title band, and DrawPane keeps the title
    // clear of it. A size message may find no button window to move.
    if (m_settingsButton.GetSafeHwnd() != nullptr)
        m_settingsButton.MoveWindow(cx - m_lineHeight, 0, m_lineHeight, m_lineHeight);
}

void CTavroPositionSummaryWnd::OnDestroy()
{
    m_symbolListConnection.disconnect();
    CBufferedWnd::OnDestroy();
}

CBrush* CTavroPositionSummaryWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

BOOL CTavroPositionSummaryWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kSettingsButtonId)
    {
        ShowSettingsMenu();
        return TRUE;
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

// Must agree with the arithmetic in DrawPane: the pie takes a square as high as the pane is wide,
// and the extra row is the title band. With width 200, line height 16 and five sectors, the pie
// alone needs 216, the legend alone 96 and both together 296.
int CTavroPositionSummaryWnd::GetPreferredHeight(int width) const
{
    const int rows = static_cast<int>(m_summary.Sectors().size()) + 1;
    switch (m_display)
    {
    case pieOnly:
        return width + m_lineHeight;
    case legendOnly:
        return rows * m_lineHeight;
    default:
        return width + rows * m_lineHeight;
    }
}

void CTavroPositionSummaryWnd::Refresh(int accountIndex)
{
    bool updated = false;
    {
        // The lock covers the account lookup, the cache access and the update of the entries. It
        // is released before RecomputeAndRepaint, so the layout callback does not run under it.
        const auto guard = LockIfAny(m_source.lock);
        TavroAccount* account = m_source.At(accountIndex);
        auto cache =
            account != nullptr ? std::dynamic_pointer_cast<CTavroPositions>(account->positionCache) : nullptr;
        const std::vector<BrokerPosition> positions =
            cache != nullptr ? cache->CopyPositions() : std::vector<BrokerPosition>{};
        const auto withInstrument =
            std::count_if(positions.begin(), positions.end(),
                          [](const BrokerPosition& p) { return p.instrument != nullptr; });
        // Prices can be taken over in place only for the same account with as many entries as
        // before. An exchanged position passes the count but has no entry of its own, so
        // UpdateValues returns false and the summary is rebuilt.
        if (accountIndex == m_accountIndex &&
            static_cast<std::size_t>(withInstrument) == m_summary.Entries().size())
            updated = m_summary.UpdateValues(positions);
        if (!updated)
        {
            ++m_rebuilds;
            m_accountIndex = accountIndex;
            m_summary.Build(positions, m_sectors.sectorOf);
        }
    }
    RecomputeAndRepaint();
}

// Works on the stored entries alone, so neither the account nor its lock is needed.
void CTavroPositionSummaryWnd::OnSymbolListChanged()
{
    if (m_summary.Entries().empty())
        return;
    m_summary.LookUpSectors(m_sectors.sectorOf);
    RecomputeAndRepaint();
}

// The sectors are recomputed before the callback, which may ask for the new preferred height.
// Nothing is erased on repaint because DrawPane fills the whole client area.
void CTavroPositionSummaryWnd::RecomputeAndRepaint()
{
    const bool countChanged = m_summary.RecomputeSectors();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    if (countChanged && m_layoutCallback)
        m_layoutCallback();
}

void CTavroPositionSummaryWnd::ShowSettingsMenu()
{
    CMenu menu;
    menu.CreatePopupMenu();
    const auto checked = [](bool on) { return MF_STRING | (on ? MF_CHECKED : 0u); };
    menu.AppendMenu(checked(m_summary.weighting == PositionSectorSummary::byValue), ID_WEIGHT_BY_VALUE,
                    "Sectors Weighted by Value");
    menu.AppendMenu(checked(m_summary.weighting == PositionSectorSummary::byQuantity), ID_WEIGHT_BY_QUANTITY,
                    "Sectors Weighted by Quantity");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(checked(m_display == pieWithLegend), ID_SHOW_PIE_AND_LEGEND,
                    "Show Pie Chart with Legend");
    menu.AppendMenu(checked(m_display == pieOnly), ID_SHOW_PIE, "Show Just Pie Chart");
    menu.AppendMenu(checked(m_display == legendOnly), ID_SHOW_LEGEND, "Show Just Legend");
    CRect button;
    m_settingsButton.GetWindowRect(&button);
    // The choice comes back as the return value and is passed on directly; a value that is no
    // known command changes nothing.
    const UINT command = TrackContextMenu(menu.GetSafeHmenu(), button.left, button.bottom, this, false);
    OnSettingsCommand(command);
}

void CTavroPositionSummaryWnd::OnSettingsCommand(UINT command)
{
    if (command == ID_WEIGHT_BY_VALUE || command == ID_WEIGHT_BY_QUANTITY)
    {
        const int weighting = command == ID_WEIGHT_BY_VALUE ? PositionSectorSummary::byValue
                                                            : PositionSectorSummary::byQuantity;
        if (weighting == m_summary.weighting)
            return;
        m_summary.weighting = weighting;
        RecomputeAndRepaint();
        return;
    }
    // The display commands must stay consecutive and in the order of the Display values:
    // ID_SHOW_PIE gives 2001 - 2000 = 1, which is pieOnly.
    if (command < ID_SHOW_PIE_AND_LEGEND || command > ID_SHOW_LEGEND)
        return;
    const int display = static_cast<int>(command - ID_SHOW_PIE_AND_LEGEND);
    if (display == m_display)
        return;
    m_display = display;
    // Each display mode has its own height formula, so the owner lays out again even though the
    // sectors are unchanged.
    if (m_layoutCallback)
        m_layoutCallback();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

std::string CTavroPositionSummaryWnd::SectorName(int sectorId) const
{
    return m_sectors.sectorName ? m_sectors.sectorName(sectorId) : std::string();
}

void CTavroPositionSummaryWnd::DrawPane(CDC* dc)
{
    using namespace positionsummary_detail;
    const CMXColorScheme& scheme = GetColorScheme();
    CRect client;
    GetClientRect(&client);
    const int width = client.Width();
    const int h = m_lineHeight;
    dc->FillSolidRect(&client, scheme.cellBackground);

    CRect band(0, 0, width, h);
    dc->FillSolidRect(&band, scheme.headerBackground);
    // The previous font is kept and selected back at the end, so the device context does not leave
    // here holding a shared font.
    CFont* oldFont = SelectFontIfAny(dc, SharedUiFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(scheme.headerText);
    CRect title(0, 0, std::max(0, width - h), h);
    dc->DrawText(m_summary.weighting == PositionSectorSummary::byQuantity ? "Sectors Weighted by Quantity"
                                                                          : "Sectors Weighted by Value",
                 &title, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);

    const auto& sectors = m_summary.Sectors();
    constexpr int kPaletteSize = static_cast<int>(sizeof(CMXColorScheme::summarySegments) / sizeof(COLORREF));
    // A twelfth sector and later ones take the palette from its start again.
    const auto colourOf = [&scheme](int index) { return scheme.summarySegments[index % kPaletteSize]; };

    if (m_display != legendOnly && !sectors.empty())
    {
        // The square under the title band, inset by 4 on each side: width 200 and line height 16
        // give 4 to 196 across and 20 to 212 down.
        const CRect pie(4, h + 4, width - 4, h + width - 4);
        // Each sector keeps its palette colour, the one its legend row has.
        const auto colourIndex = [&sectors](int id)
        { return static_cast<int>(std::distance(sectors.begin(), sectors.find(id))); };
        const std::vector<PositionSectorSummary::Slice> slices = m_summary.PieSlices();
        // All slices are drawn before the first label, so that no slice can paint over the label
        // of a neighbour.
        for (const PositionSectorSummary::Slice& slice : slices)
            DrawPieSlice(dc, pie, slice.start, slice.end, colourOf(colourIndex(slice.sectorId)));
        CFont* smallFont = &GetPrivateFonts().font8;
        SelectFontIfAny(dc, smallFont->GetSafeHandle() != nullptr ? smallFont : SharedUiFont());
        for (const PositionSectorSummary::Slice& slice : slices)
        {
            // The label shows the sector's fraction, as the legend does, and not the share of the
            // circle; the two differ once a sector is negative.
            const double fraction = sectors.at(slice.sectorId).fraction;
            const std::string label = m_display == pieOnly
                                          ? SectorName(slice.sectorId) + " - " + PercentText(fraction)
                                          : PercentText(fraction);
            DrawPieLabel(dc, pie, slice.start, slice.end, label.c_str(), scheme.text);
        }
        SelectFontIfAny(dc, SharedUiFont());
    }

    if (m_display != pieOnly)
    {
        // The legend starts below the pie's square, or right under the title band when there is no
        // pie.
        int y = m_display == pieWithLegend ? h + width : h;
        int index = 0;
        dc->SetTextColor(scheme.text);
        // Lists every sector, also one without a slice. The index follows the map's order, which
        // is the order colourIndex measures, so a row and its slice get the same colour.
        for (const auto& [id, sector] : sectors)
        {
            CRect row(0, y, width, y + h);
            dc->FillSolidRect(&row, colourOf(index++));
            CRect name(h, y, 2 * (width / 3), y + h);
            // DT_NOPREFIX keeps an ampersand in a sector name visible instead of turning it into
            // an underline.
            dc->DrawText(SectorName(id), &name,
                         DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            CRect percent(h + 2 * (width / 3), y, width, y + h);
            dc->DrawText(PercentText(sector.fraction), &percent,
                         DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
            y += h;
        }
    }
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
}
