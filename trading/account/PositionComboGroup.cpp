/*
 * Gathers position rows into one combination on a single underlying and turns the group, or a
 * single position, into an option spread or into ticket legs that close it. Rows enter the group
 * one at a time, each checked against the first member's underlying and the leg rules, so the
 * builders can rely on non-null instruments and on a stock leg standing only at the front. The
 * group holds plain pointers to the rows, so a row must stay alive while it is a member. An amount
 * of DBL_MIN stands for no amount and becomes zero in the legs.
 */
#include "trading/account/PositionComboGroup.h"

#include "broker/OrderOperations.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "options/spread/StrategyClassification.h"
#include "trading/OrderEnums.h"
#include "trading/account/AccountSource.h"
#include "ui/theme/ColorScheme.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace positioncombogroup_detail
{
std::string Upper(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for negative char values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::int32_t Quantity(double amount)
{
    // The marker must be compared exactly, since DBL_MIN is a tiny positive number. NaN and
    // infinities also give 0, as casting them to an integer is undefined.
    if (amount == DBL_MIN || !std::isfinite(amount))
        return 0;
    // Fractions are dropped toward zero and the sign is kept: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<std::int32_t>(std::trunc(amount));
}

// Dereferences the instrument, so callers must have ruled out null first.
OptionSpread::Leg LegOf(const BrokerPosition& position, LegPrice price)
{
    return SpreadLegOf(*position.instrument, position.amount, price);
}

TicketLeg TicketLegOf(const BrokerPosition& position, bool option)
{
    TicketLeg leg;
    leg.isOption = option;
    if (option)
    {
        leg.strike = position.instrument->strike;
        leg.expiration = position.instrument->expiry;
        leg.isCall = position.instrument->isCall;
    }
    // The amount is a magnitude; the direction is left to the action that the caller sets. A
    // position of -3 gives 3 here.
    leg.amount = position.amount == DBL_MIN ? 0.0 : std::fabs(position.amount);
    return leg;
}
} // namespace positioncombogroup_detail

CTavroPositionRow::CTavroPositionRow(std::string accountId, const BrokerPosition& position, std::string text)
    : accountId(std::move(accountId)), position(position), text(std::move(text))
{
}

void CTavroPositionRow::DrawBackground(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                       const CMXTableMetrics&)
{
    // The order sets the precedence: an unpriced row keeps the unlinked colour even when it is
    // grouped, and a grouped row with children shows the group colour. A row matching none of
    // these is not filled here.
    if (!position.priced)
        dc->FillSolidRect(&rect, UnlinkedRowColour(scheme));
    else if (inComboGroup || position.grouped)
        dc->FillSolidRect(&rect, GroupedRowColour(scheme));
    else if (HasChildren())
        dc->FillSolidRect(&rect, scheme.markedCellBackground);
}

std::string UnderlyingSymbolOf(const InstrumentRecord& instrument)
{
    // An instrument without an underlying counts as its own, which lets a stock and the options on
    // it compare equal in the group.
    const InstrumentRecord& source = instrument.underlying != nullptr ? *instrument.underlying : instrument;
    return positioncombogroup_detail::Upper(source.symbol);
}

std::string PositionUnderlyingSymbol(const BrokerPosition& position)
{
    return position.instrument != nullptr ? UnderlyingSymbolOf(*position.instrument) : std::string();
}

OptionSpread::Leg SpreadLegOf(const InstrumentRecord& instrument, double amount, LegPrice price)
{
    OptionSpread::Leg leg;
    leg.symbol = positioncombogroup_detail::Upper(instrument.symbol);
    leg.quantity = positioncombogroup_detail::Quantity(amount);
    leg.price = price;
    if (IsOptionAssetType(instrument))
    {
        // The key is built from the underlying's symbol, while the leg's symbol stays the
        // instrument's own.
        IDataFeed::MakeOptionKey(leg.key, UnderlyingSymbolOf(instrument), instrument.strike,
                                 instrument.expiry, instrument.isCall);
        leg.isCall = instrument.isCall;
        leg.strike = instrument.strike;
        leg.expiration = instrument.expiry;
        leg.weeklyExpiration = IsNonMonthlyExpiration(instrument.expiry);
    }
    else
        leg.isStock = true;
    return leg;
}

// Decides from the current front member whether one more leg fits. A group led by an option takes
// up to four option legs, or one stock leg while it has a single member. A group led by a
// non-option holds two legs, the second an option. The caller handles the empty group itself.
ComboAdmission AdmitComboLeg(bool firstIsOption, std::size_t memberCount, bool legIsOption)
{
    if (firstIsOption)
    {
        if (memberCount >= 4)
            return {"A Multileg Group can only have 4 Legs.", false};
        if (legIsOption)
            return {nullptr, false};
        if (memberCount == 3)
            return {"A Multileg Group can only have Option Legs.", false};
        if (memberCount == 2)
            return {"A Combo Group can only have 2 Legs.", false};
        // With a call as the sole member, an added stock gives stock, call. The front is then no
        // longer an option, so a third leg meets the two-leg limit below.
        return {nullptr, true}; // the stock leg goes first
    }
    if (memberCount >= 2)
        return {"A Combo Group can only have 2 Legs.", false};
    if (!legIsOption)
        return {"A Combo Group can only have 1 Underlying Leg.", false};
    return {nullptr, false};
}

bool IsOptionPosition(const BrokerPosition& position)
{
    return position.instrument != nullptr && IsOptionAssetType(*position.instrument);
}

PositionComboGroup::PositionComboGroup(bool marksRows, ComboMessageHook message)
    : m_marksRows(marksRows), m_message(std::move(message))
{
}

bool PositionComboGroup::Refuse(const char* message) const
{
    if (m_message)
        m_message(message);
    return false;
}

void PositionComboGroup::Mark(CTavroPositionRow& row, bool marked) const
{
    if (m_marksRows)
        row.inComboGroup = marked;
}

bool PositionComboGroup::Add(CTavroPositionRow& row)
{
    // Such a row is turned down without a message, unlike the refusals below.
    if (row.position.instrument == nullptr || !row.position.priced)
        return false;
    // Adding a member again succeeds and changes nothing, so no row is held twice.
    if (std::find(m_members.begin(), m_members.end(), &row) != m_members.end())
        return true;
    const std::string underlying = PositionUnderlyingSymbol(row.position);
    if (m_members.empty())
    {
        m_underlying = underlying;
        Mark(row, true);
        m_members.push_back(&row);
        return true;
    }
    if (underlying != m_underlying)
        return Refuse(kComboOtherUnderlying);
    const ComboAdmission admission = AdmitComboLeg(IsOptionPosition(m_members.front()->position),
                                                   m_members.size(), IsOptionPosition(row.position));
    if (admission.refusal != nullptr)
        return Refuse(admission.refusal);
    Mark(row, true);
    m_members.insert(admission.atFront ? m_members.begin() : m_members.end(), &row);
    return true;
}

// Returns 2 when another member shares the row's non-empty correlation key, else 1 when the row
// was removed, else 0. The 2 does not depend on the row being a member itself.
int PositionComboGroup::Remove(CTavroPositionRow& row)
{
    int result = 0;
    for (const CTavroPositionRow* member : m_members)
        if (member != &row && member->position.correlationKey == row.position.correlationKey &&
            !row.position.correlationKey.empty())
            result = 2;
    const auto found = std::find(m_members.begin(), m_members.end(), &row);
    if (found != m_members.end())
    {
        Mark(row, false);
        m_members.erase(found);
        // An emptied group forgets its underlying; the next row added sets a new one.
        if (m_members.empty())
            m_underlying.clear();
        if (result == 0)
            result = 1;
    }
    return result;
}

void PositionComboGroup::Clear()
{
    for (CTavroPositionRow* member : m_members)
        Mark(*member, false);
    m_members.clear();
    m_underlying.clear();
}

OptionSpread PositionComboGroup::BuildSpread() const
{
    OptionSpread spread;
    // Signed amounts carry the long or short side into the spread, and each leg is priced at its
    // position's open price.
    for (const CTavroPositionRow* member : m_members)
        spread.legs.push_back(positioncombogroup_detail::LegOf(member->position, member->position.openPrice));
    spread.strategyType = ClassifyStrategy(spread);
    return spread;
}

std::vector<TicketLeg> PositionComboGroup::TicketLegs() const
{
    std::vector<TicketLeg> legs;
    for (const CTavroPositionRow* member : m_members)
    {
        TicketLeg leg =
            positioncombogroup_detail::TicketLegOf(member->position, IsOptionPosition(member->position));
        // Closing reverses the position: a short one is bought back and a long one sold.
        leg.action = member->position.amount < 0 ? LEG_BUY_TO_CLOSE : LEG_SELL_TO_CLOSE;
        legs.push_back(leg);
    }
    return legs;
}

// The front member is enough to decide, because a stock leg can only stand there. An empty group
// gives the combination kind.
int PositionComboGroup::OrderKind() const
{
    return !m_members.empty() && IsOptionPosition(m_members.front()->position) ? ORDER_KIND_MULTI_LEG
                                                                               : ORDER_KIND_COMBINATION;
}

bool SpreadFromPosition(const BrokerPosition& position, OptionSpread& spread, std::string& text)
{
    if (position.instrument == nullptr)
        return false;
    text = PositionUnderlyingSymbol(position);
    const bool option = IsOptionPosition(position);
    // The leg is appended, so the caller should pass a spread without legs. An option is priced at
    // the bid-ask mid, a stock at its open price.
    spread.legs.push_back(positioncombogroup_detail::LegOf(
        position, option ? LegPrice(LegPriceBasis::BidAskMid) : LegPrice(position.openPrice)));
    spread.strategyType = ClassifyStrategy(spread);
    return true;
}

// On false, for a position without an instrument, the leg and order kind are left untouched.
// Options get the to-close actions, other instruments plain buy or sell: a stock position of -100
// becomes a buy of 100.
bool ClosingLegOfPosition(const BrokerPosition& position, TicketLeg& leg, int& orderKind)
{
    if (position.instrument == nullptr)
        return false;
    const bool option = IsOptionPosition(position);
    leg = positioncombogroup_detail::TicketLegOf(position, option);
    const bool shortPosition = position.amount != DBL_MIN && position.amount < 0;
    if (option)
        leg.action = shortPosition ? LEG_BUY_TO_CLOSE : LEG_SELL_TO_CLOSE;
    else
        leg.action = shortPosition ? LEG_BUY : LEG_SELL;
    orderKind = option ? ORDER_KIND_OPTION : ORDER_KIND_STOCK;
    return true;
}
