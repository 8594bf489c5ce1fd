/*
 * Derives a live quote for a compound symbol from the quotes of its members. Construction parses
 * the text and takes a streaming handle on each member; subscribing then either fails the record,
 * loads it at once or leaves it waiting for member updates. Each update locks the compound and its
 * members together, runs the postfix expression on a stack of quotes and stores the fields that
 * changed. Member failures take a separate, queued path, because they are reported while the
 * member is locked. When the record loads, a symbol containing a comma also gets a text with
 * computed leg weights.
 */
#include "core/data/CompoundSnapshotCache.h"

#include "core/data/DataFeed.h"
#include "core/data/SymbolText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace compoundquotedetail
{
// The atomic increment gives records built on different threads different serials.
std::atomic<std::uint64_t> nextSerial{1};

double Apply(int code, double left, double right)
{
    return ApplyCompoundOperator(code, left, right);
}

double Scale(double value, double coefficient)
{
    return coefficient == DBL_MIN ? DBL_MIN : Apply(COMPOUND_MULTIPLY, value, coefficient);
}

// Bid and ask follow the side a trader would get; products and ratios of two prices have
// no meaningful bid, ask or change.
CompoundQuote Combine(int code, const CompoundQuote& left, const CompoundQuote& right)
{
    CompoundQuote out;
    out.last = Apply(code, left.last, right.last);
    out.lastClose = Apply(code, left.lastClose, right.lastClose);
    if (code == COMPOUND_ADD)
    {
        out.bid = Apply(code, left.bid, right.bid);
        out.ask = Apply(code, left.ask, right.ask);
        out.netChange = Apply(code, left.netChange, right.netChange);
    }
    else if (code == COMPOUND_SUBTRACT)
    {
        // Selling A - B sells A at its bid and buys B at its ask. With A at 10.0/10.2 and B at
        // 4.0/4.1 the result is 5.9 bid, 6.2 ask.
        out.bid = Apply(code, left.bid, right.ask);
        out.ask = Apply(code, left.ask, right.bid);
        out.netChange = Apply(code, left.netChange, right.netChange);
    }
    // A member without volume adds nothing, as in the compound's bars.
    out.volume = left.volume == DBL_MIN    ? right.volume
                 : right.volume == DBL_MIN ? left.volume
                                           : Apply(COMPOUND_ADD, left.volume, right.volume);
    // The quote is as recent as its newest member.
    out.time = std::max(left.time, right.time);
    return out;
}

double ReadValue(const CSnapshot& handle, int id)
{
    double value = DBL_MIN;
    return handle.GetValue(id, value) ? value : DBL_MIN;
}

// Whether every member has a handle and a loaded record (the members' locks held).
bool AllMembersLoaded(const std::map<std::string, CSnapshot*>& members)
{
    // An empty map passes this test, so an expression without members has to be turned away by
    // CanGiveQuote beforehand.
    return std::all_of(members.begin(), members.end(),
                       [](const auto& entry)
                       { return entry.second != nullptr && entry.second->GetState() == SNAPSHOT_LOADED; });
}

// True when the expression has a member symbol among its operands and reduces
// to exactly one operand; any other can never give a quote, as its bars can
// never be computed.
bool CanGiveQuote(const CompoundExpression& expression)
{
    bool member = false;
    int depth = 0;
    for (const CompoundElement& element : expression)
    {
        if (element.Kind() == COMPOUND_SYMBOL)
        {
            member = member || !element.SymbolText().empty();
            // Follows the stack depth Walk would reach without reading a price: a symbol adds one,
            // an operator turns two into one. "A B -" runs 1, 2, 1 and passes; an operator with a
            // single operand below it drops to 0 and is refused.
            ++depth;
        }
        else if (element.Kind() == COMPOUND_OPERATOR && --depth < 1)
            return false;
    }
    return member && depth == 1;
}

const CSnapshot* FindMember(const std::map<std::string, CSnapshot*>& members, const std::string& text)
{
    const auto it = members.find(text);
    return it == members.end() ? nullptr : it->second;
}

// Walks the postfix list; false when an operand cannot be read (nothing is written then).
bool Walk(const CompoundExpression& expression, const std::map<std::string, CSnapshot*>& members,
          CompoundQuote& result)
{
    std::vector<CompoundQuote> stack;
    for (const CompoundElement& element : expression)
    {
        switch (element.Kind())
        {
        case COMPOUND_SYMBOL:
        {
            if (element.SymbolText().empty())
            {
                // A plain number is a unit operand whose value comes from the coefficient after
                // it: 1 scaled by 5 is 5.
                stack.push_back({1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0});
                break;
            }
            const CSnapshot* member = FindMember(members, element.SymbolText());
            if (!member)
                return false;
            CompoundQuote quote;
            quote.last = ReadValue(*member, SSX_LAST);
            quote.ask = ReadValue(*member, SSX_ASK);
            quote.bid = ReadValue(*member, SSX_BID);
            quote.lastClose = ReadValue(*member, SSX_PREV_CLOSE);
            quote.netChange = ReadValue(*member, SSX_NET_CHANGE);
            quote.volume = ReadValue(*member, SSX_VOLUME);
            int time = 0;
            const bool hasTime = member->GetInt(SSX_TIME, time);
            quote.time = time;
            stack.push_back(quote);
            // Last price and time are required of every operand. A missing bid, ask, previous
            // close or net change does not stop the walk; it only leaves the results computed from
            // it missing.
            if (quote.last == DBL_MIN || !hasTime)
                return false;
            break;
        }
        case COMPOUND_COEFFICIENT:
        {
            if (stack.empty())
                return false;
            CompoundQuote& top = stack.back();
            const double c = element.CoefficientValue();
            // Volume is left out: twice A still shows the volume of A.
            for (double* value : {&top.last, &top.bid, &top.ask, &top.lastClose, &top.netChange})
                *value = Scale(*value, c);
            break;
        }
        case COMPOUND_OPERATOR:
        {
            if (stack.size() < 2)
                return false;
            // The top of the stack is the right operand, so "A B -" is A - B. It is copied because
            // the pop destroys it.
            const CompoundQuote right = stack.back();
            stack.pop_back();
            stack.back() = Combine(element.OperatorCode(), stack.back(), right);
            break;
        }
        // The base has no part in the price; BuildWeightedExpression uses it.
        case COMPOUND_BASE:
            break;
        }
    }
    if (stack.size() != 1)
        return false;
    result = stack.back();
    return true;
}

bool ChangeDouble(CSnapshotCache& cache, double& slot, double value, int id)
{
    // An exact comparison, so a field that stays missing does not count as changed. The result
    // lets Store set the tick direction only on a real move.
    if (slot == value)
        return false;
    cache.changed.SetBit(id);
    slot = value;
    return true;
}
} // namespace compoundquotedetail

void CompoundMemberQuoteCallback(CSN_type code, CSnapshot*, FeedUserWord user)
{
    // The member is locked here; the compound is checked later, in lock order.
    if (code == CSN_FAILED && user != 0)
    {
        reinterpret_cast<CCompoundSnapshotCache*>(user)->QueueFailureCheck();
    }
}

CCompoundSnapshotCache::CCompoundSnapshotCache(std::string symbolText, IDataFeed& feed)
    : CSnapshotCache(std::move(symbolText), &feed), m_owner(feed),
      m_serial(compoundquotedetail::nextSerial.fetch_add(1))
{
    // Parses the base class's `symbol`, since symbolText has been moved from by now.
    m_expression = ParseCompoundSymbol(symbol);
    const std::string formatted = FormatCompoundSymbol(m_expression);
    name = formatted.empty() ? "?? " + symbol : formatted;
    // Prices are shown with the decimals of the last member named, so A - B takes those of B;
    // without a member it is 2.
    std::string lastSymbol;
    for (const CompoundElement& element : m_expression)
        if (element.Kind() == COMPOUND_SYMBOL && !element.SymbolText().empty())
            lastSymbol = element.SymbolText();
    SetDecimals(lastSymbol.empty() ? 2 : m_owner.GetDecimals(lastSymbol));
    for (const CompoundElement& element : m_expression)
    {
        // The base's symbol becomes a member too, even when it is no operand, because the leg
        // weights need its price. Operators and coefficients leave the text empty and are skipped,
        // and a repeated symbol takes only one handle.
        std::string text;
        if (element.Kind() == COMPOUND_SYMBOL)
            text = element.SymbolText();
        else if (element.Kind() == COMPOUND_BASE)
            text = element.BaseTerm().symbol;
        if (text.empty() || m_members.count(text) != 0)
            continue;
        CSnapshot* handle = m_owner.GetSnapshot(text, SNAPSHOT_MODE_STREAMING);
        // Keeps null handles out of the map; AnyMemberFailed and ReleaseMembers use the entries
        // without a check.
        if (!handle)
            continue;
        m_owner.AddCompoundDependent(handle->GetOwner(), this);
        m_members[text] = handle;
    }
}

CCompoundSnapshotCache::~CCompoundSnapshotCache() = default;

void CCompoundSnapshotCache::QueueFailureCheck()
{
    m_owner.QueueCompoundQuoteCheck(this);
}

std::string CCompoundSnapshotCache::GetDisplaySymbol() const
{
    std::string formatted = FormatCompoundSymbol(m_expression);
    return formatted.empty() ? symbol : formatted;
}

void CCompoundSnapshotCache::SubscribeMembers()
{
    // Subscribing comes before the state check below, so a member that fails in between is either
    // seen there or reported through the callback.
    for (const auto& [text, handle] : m_members)
        m_owner.SubscribeSnapshot(handle, CompoundMemberQuoteCallback, reinterpret_cast<FeedUserWord>(this));
    const QuoteRecordLocks locks(GetRecords());
    // A text that did not parse, one without a member or that leaves more than
    // one operand, or a member that failed, can never give a quote.
    if (!compoundquotedetail::CanGiveQuote(m_expression) || AnyMemberFailed())
    {
        SetFailed();
        return;
    }
    // Evaluate locks the same records again within this scope, so the record locks have to be
    // re-entrant. If a member is still loading, the record waits for OnMemberUpdate.
    if (Evaluate())
        BecomeLoaded();
}

void CCompoundSnapshotCache::ReleaseMembers()
{
    // Dependents are removed first, while the handles that lead to their owners are still held.
    // The swap then empties the map before any handle is released, so a second call finds nothing
    // to give back.
    for (const auto& [text, handle] : m_members)
        m_owner.RemoveCompoundDependent(handle->GetOwner(), this);
    std::map<std::string, CSnapshot*> members;
    members.swap(m_members);
    for (const auto& [text, handle] : members)
        m_owner.ReleaseSnapshot(handle);
}

std::vector<const CSnapshotCache*> CCompoundSnapshotCache::GetRecords() const
{
    // The compound is in the list as well, so its own fields are written under the same hold as
    // the members are read.
    std::vector<const CSnapshotCache*> records{this};
    for (const auto& [text, handle] : m_members)
        if (handle)
            records.push_back(handle->GetOwner());
    return records;
}

void CCompoundSnapshotCache::OnMemberUpdate(CSnapshotCache* member)
{
    // Not subscribed yet, or failed for good: nothing to tell.
    const int current = GetState();
    if (current == SNAPSHOT_NEW || current == SNAPSHOT_FAILED)
        return;
    // False means that some member is not loaded, which may be because it failed.
    if (!Evaluate())
    {
        CheckMemberFailure();
        return;
    }
    const auto it = std::find_if(m_members.begin(), m_members.end(),
                                 [member](const auto& entry) { return entry.second->GetOwner() == member; });
    // Any new numbers are stored by now, but subscribers hear of them only if the member that
    // moved has a last price.
    if (it == m_members.end() || compoundquotedetail::ReadValue(*it->second, SSX_LAST) == DBL_MIN)
        return;
    if (current == SNAPSHOT_LOADED)
        NotifyUpdated();
    else
        BecomeLoaded();
}

void CCompoundSnapshotCache::CheckMemberFailure()
{
    std::lock_guard guard(GetLock());
    // State and members are tested under the record's own lock, so a check that comes after the
    // record has failed does nothing.
    if (GetState() != SNAPSHOT_FAILED && AnyMemberFailed())
        SetFailed();
}

bool CCompoundSnapshotCache::AnyMemberFailed() const
{
    return std::any_of(m_members.begin(), m_members.end(),
                       [](const auto& entry) { return entry.second->GetState() == SNAPSHOT_FAILED; });
}

void CCompoundSnapshotCache::BecomeLoaded()
{
    std::string weighted;
    // Built before SetLoaded, so the text is there once the record counts as loaded. Updates of a
    // loaded record do not come through here, so the weights stay at the prices of this moment. If
    // they cannot be computed, the record loads without them.
    if (ContainsComma(symbol) && BuildWeightedExpression(weighted))
        m_weighted = weighted;
    SetLoaded();
}

// True says that all members are loaded, not that a quote was stored: when Walk fails, the earlier
// numbers stay and the result is still true.
bool CCompoundSnapshotCache::Evaluate()
{
    const QuoteRecordLocks locks(GetRecords());
    if (!compoundquotedetail::AllMembersLoaded(m_members))
        return false;
    CompoundQuote quote;
    if (compoundquotedetail::Walk(m_expression, m_members, quote))
        Store(quote);
    return true;
}

void CCompoundSnapshotCache::Store(const CompoundQuote& quote)
{
    // The bits describe this one store only; Evaluate holds the record locks meanwhile.
    changed.ClearAll();
    // Saved first, because ChangeDouble overwrites `last`. A move from 5.0 to 5.2 gives '+', and a
    // repeated 5.2 keeps the former sign.
    const double previousLast = last;
    if (compoundquotedetail::ChangeDouble(*this, last, quote.last, SSX_LAST))
        tickLast = quote.last > previousLast ? '+' : '-';
    compoundquotedetail::ChangeDouble(*this, bid, quote.bid, SSX_BID);
    compoundquotedetail::ChangeDouble(*this, ask, quote.ask, SSX_ASK);
    compoundquotedetail::ChangeDouble(*this, prevClose, quote.lastClose, SSX_PREV_CLOSE);
    compoundquotedetail::ChangeDouble(*this, netChange, quote.netChange, SSX_NET_CHANGE);
    compoundquotedetail::ChangeDouble(*this, volume, quote.volume, SSX_VOLUME);
    if (time != quote.time)
    {
        changed.SetBit(SSX_TIME);
        time = quote.time;
    }
}

// Gives each leg the weight that makes it worth the same amount. With A at 50 as the base and B at
// 20, the amount is 50, A needs no weight and B gets 2.5. Coefficients already in the expression
// are dropped.
bool CCompoundSnapshotCache::BuildWeightedExpression(std::string& text)
{
    CompoundExpression legs;
    CompoundBase base;
    for (const CompoundElement& element : m_expression)
    {
        if (element.Kind() == COMPOUND_SYMBOL)
        {
            legs.push_back(element);
            // Without a stated base the first symbol serves, at one unit. A base element replaces
            // it wherever it stands in the list.
            if (base.coefficient == DBL_MIN && base.symbol.empty())
                base = {1.0, element.SymbolText()};
        }
        else if (element.Kind() == COMPOUND_OPERATOR)
            legs.push_back(element);
        else if (element.Kind() == COMPOUND_BASE)
            base = element.BaseTerm();
    }
    const QuoteRecordLocks locks(GetRecords());
    if (!compoundquotedetail::AllMembersLoaded(m_members))
        return false;
    auto lastOf = [this](const std::string& symbolText)
    {
        const CSnapshot* member = compoundquotedetail::FindMember(m_members, symbolText);
        return member ? compoundquotedetail::ReadValue(*member, SSX_LAST) : DBL_MIN;
    };
    double amount = base.coefficient;
    // A base without a symbol is itself the amount: 1000 gives A at 50 a weight of 20.
    if (!base.symbol.empty())
        amount = compoundquotedetail::Scale(lastOf(base.symbol), base.coefficient);
    if (amount == DBL_MIN)
        return false;
    CompoundExpression weighted;
    for (const CompoundElement& element : legs)
    {
        weighted.push_back(element);
        if (element.Kind() != COMPOUND_SYMBOL)
            continue;
        const double weight =
            compoundquotedetail::Apply(COMPOUND_DIVIDE, amount, lastOf(element.SymbolText()));
        // One leg with a missing or zero price gives up the whole text. So does a plain number
        // among the legs, as it has no member to read a price from.
        if (weight == DBL_MIN)
            return false;
        // The coefficient follows its symbol because, in postfix order, it scales the operand just
        // pushed.
        if (weight != 1.0)
            weighted.push_back(CompoundElement::Coefficient(weight));
    }
    text = FormatCompoundSymbol(weighted);
    return true;
}

bool CCompoundSnapshotCache::GetWeightedExpression(std::string& text) const
{
    std::lock_guard guard(GetLock());
    // Empty until the record loads, and afterwards too if the symbol has no comma or a weight
    // could not be computed; `text` is then left as it was.
    if (m_weighted.empty())
        return false;
    text = m_weighted;
    return true;
}
