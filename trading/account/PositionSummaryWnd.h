#pragma once
// The position summary under the balances table: how the selected account's positions
// spread over market sectors, as a pie with a legend, weighted by market value or by
// quantity. Sectors come from the symbol list and the group/sector directory. UI thread
// only; the account data are read under the feed's account lock and the position lock.

#include "trading/TavroPositions.h"
#include "trading/account/AccountSource.h"
#include "ui/controls/Button.h"
#include "ui/window/BufferedWnd.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Where sectors come from: the sector id of an underlying symbol (-1 when unknown) and a
// sector's name. Empty members use the symbol list and the group/sector directory.
struct SectorLookup
{
    std::function<int(const std::string& symbol)> sectorOf;
    std::function<std::string(int sectorId)> sectorName;
    // Connects a slot to "the symbol list changed"; empty: the symbol list's own signal.
    std::function<boost::signals2::connection(std::function<void()>)> connectChanged;
};

// The pie's numbers, kept apart from the window: one entry per position with an
// instrument, keyed by its underlying symbol, and the sectors they add up to.
class PositionSectorSummary
{
public:
    enum Weighting : int
    {
        byValue = 0,
        byQuantity = 1,
    };

    struct Entry
    {
        std::string symbol; // the instrument's upper-case symbol
        std::int32_t positionId = 0;
        bool option = false;
        double quantityWeight = 0; // |amount|, times 100 for an option contract
        double valueWeight = 0;    // current price times amount, signed
        int sectorId = -1;
    };

    struct Sector
    {
        double total = 0;
        double fraction = 0;
    };

    // Rebuilds the entries from the positions (sectors looked up, -1 when unknown).
    void Build(const std::vector<BrokerPosition>& positions,
               const std::function<int(const std::string&)>& sectorOf);
    // Takes the new prices into the entries, each position into its own entry; false when a
    // position has no entry (the caller rebuilds).
    bool UpdateValues(const std::vector<BrokerPosition>& positions);
    // Looks every entry's sector up again.
    void LookUpSectors(const std::function<int(const std::string&)>& sectorOf);
    // True when the number of sectors changed.
    bool RecomputeSectors();

    // The part of the circle each sector's slice covers, from `start` to `end` (0..1), in
    // sector order. A short position can leave a sector's value below nothing: such a sector
    // has no slice, and the others share the circle by their values, once round.
    struct Slice
    {
        int sectorId;
        double start, end;
    };
    std::vector<Slice> PieSlices() const;

    int weighting = byValue;
    const std::multimap<std::string, Entry>& Entries() const { return m_entries; }
    const std::map<int, Sector>& Sectors() const { return m_sectors; }

private:
    std::multimap<std::string, Entry> m_entries;
    std::map<int, Sector> m_sectors;
};

class CTavroPositionSummaryWnd : public CBufferedWnd
{
public:
    static constexpr UINT kSettingsButtonId = 2294;
    enum Display : int
    {
        pieWithLegend = 0,
        pieOnly = 1,
        legendOnly = 2,
    };
    enum Command : UINT
    {
        ID_WEIGHT_BY_VALUE = 1000,
        ID_WEIGHT_BY_QUANTITY = 1001,
        ID_SHOW_PIE_AND_LEGEND = 2000,
        ID_SHOW_PIE = 2001,
        ID_SHOW_LEGEND = 2002,
    };

    CTavroPositionSummaryWnd(AccountSource source, std::function<void()> layoutCallback,
                             SectorLookup sectors);
    ~CTavroPositionSummaryWnd() override;

    int GetPreferredHeight(int width) const;
    void Refresh(int accountIndex);
    // The settings menu's choices (weighting and display).
    void OnSettingsCommand(UINT command);
    void OnSymbolListChanged();

    int GetDisplay() const { return m_display; }
    int GetWeighting() const { return m_summary.weighting; }
    int GetLineHeight() const { return m_lineHeight; }
    const PositionSectorSummary& Summary() const { return m_summary; }
    int GetRebuildCount() const { return m_rebuilds; }

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void ShowSettingsMenu();
    void RecomputeAndRepaint();
    std::string SectorName(int sectorId) const;

    AccountSource m_source;
    std::function<void()> m_layoutCallback;
    SectorLookup m_sectors;
    int m_accountIndex = -1;
    int m_display = pieWithLegend;
    int m_lineHeight = 16;
    int m_rebuilds = 0;
    CMXGlyphButton m_settingsButton{'c'};
    PositionSectorSummary m_summary;
    boost::signals2::scoped_connection m_symbolListConnection;
};
