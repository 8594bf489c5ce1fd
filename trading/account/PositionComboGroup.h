#pragma once
// Positions of one underlying that the user ticks into a group, to act on them as one
// spread: a multi-leg group (options only, at most four legs) or a combo group (the stock leg
// first and one option leg). Rows hold copies of the broker's positions; UI thread only.

#include "options/spread/OptionSpread.h"
#include "trading/TavroPositions.h"
#include "trading/ticket/TicketLeg.h"
#include "ui/table/TableRow.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CTavroPositionRow : public CMXTableRow
{
public:
    CTavroPositionRow(std::string accountId, const BrokerPosition& position, std::string text);
    void DrawBackground(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                        const CMXTableMetrics& metrics) override;

    std::string accountId;
    BrokerPosition position;
    bool inComboGroup = false;
    std::string text;
};

// The upper-case symbol of the position's underlying instrument, else of its own; empty
// without an instrument.
std::string PositionUnderlyingSymbol(const BrokerPosition& position);
// The upper-case symbol of the instrument's underlying, else of the instrument.
std::string UnderlyingSymbolOf(const InstrumentRecord& instrument);
// A spread leg of the instrument: an option leg with its key, else a stock leg; the quantity
// is the amount truncated.
OptionSpread::Leg SpreadLegOf(const InstrumentRecord& instrument, double amount, LegPrice price);
bool IsOptionPosition(const BrokerPosition& position);

// Whether a leg may join a non-empty group of one underlying whose first member is (or is
// not) an option and that has `memberCount` members: null refusal when it may, at the front
// (a stock leg of a multi-leg group) or at the end.
struct ComboAdmission
{
    const char* refusal;
    bool atFront;
};
ComboAdmission AdmitComboLeg(bool firstIsOption, std::size_t memberCount, bool legIsOption);
inline constexpr const char* kComboOtherUnderlying =
    "Only Positions with the same Underlying Instrument can be Grouped.";

// Refusals are shown through this hook (a message box with OK in the program).
using ComboMessageHook = std::function<void(const std::string& message)>;

class PositionComboGroup
{
public:
    // The table's own group marks its members; temporary groups leave marks alone.
    explicit PositionComboGroup(bool marksRows, ComboMessageHook message = {});

    bool Add(CTavroPositionRow& row);
    // 0: not a member and no member shares its key; 1: removed; 2: another member shares
    // the row's correlation key.
    int Remove(CTavroPositionRow& row);
    void Clear();

    OptionSpread BuildSpread() const;
    std::vector<TicketLeg> TicketLegs() const;
    // ORDER_KIND_MULTI_LEG when the first member is an option, else ORDER_KIND_COMBINATION.
    int OrderKind() const;

    const std::string& Underlying() const { return m_underlying; }
    const std::vector<CTavroPositionRow*>& Members() const { return m_members; }
    const ComboMessageHook& MessageHook() const { return m_message; }

private:
    bool Refuse(const char* message) const;
    void Mark(CTavroPositionRow& row, bool marked) const;

    bool m_marksRows;
    ComboMessageHook m_message;
    std::string m_underlying;
    std::vector<CTavroPositionRow*> m_members;
};

// The leg of one position (option legs priced by bid/ask mid, stock legs fixed at the open
// price) with the underlying as text; false without an instrument.
bool SpreadFromPosition(const BrokerPosition& position, OptionSpread& spread, std::string& text);
// The closing leg of one position and its order kind (option or stock); false without an
// instrument.
bool ClosingLegOfPosition(const BrokerPosition& position, TicketLeg& leg, int& orderKind);
