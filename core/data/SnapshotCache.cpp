/*
 * Holds the current quote of one symbol and tells its handles when it changes. A writer calls
 * BeginUpdate to clear the change bits, stores fields through UpdateField or UpdateFieldWithTick,
 * then calls EndUpdate, which moves the state towards loaded and notifies. A handle is a thin view
 * that forwards reads to its record and carries its own callback, mode and field watches. The
 * record's lock is taken again by nested calls and stays held during callbacks. An unset double
 * field is DBL_MIN, which GetValue and GetInt report as false.
 */
#include "core/data/SnapshotCache.h"

#include "core/util/DateTime.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace snapshotdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

std::atomic<std::uint64_t> nextLockOrder{1};

bool IsCountedMode(int mode)
{
    return mode >= SNAPSHOT_MODE_SNAPSHOT && mode <= SNAPSHOT_MODE_ALT;
}
} // namespace snapshotdetail

CSnapshotData::CSnapshotData()
{
    changed.Create(SSX_FIELD_COUNT);
}

// ---------------------------------------------------------------------------------------
// CSnapshot

CSnapshot::CSnapshot(CSnapshotCache* owner) : m_owner(owner) {}

void CSnapshot::Lock() const
{
    if (m_owner)
        m_owner->Lock();
}

void CSnapshot::Unlock() const
{
    if (m_owner)
        m_owner->Unlock();
}

bool CSnapshot::GetValue(int id, double& out) const
{
    return m_owner && m_owner->GetValue(id, out);
}

bool CSnapshot::GetInt(int id, int& out) const
{
    return m_owner && m_owner->GetInt(id, out);
}

bool CSnapshot::GetText(int id, char* buffer, int size) const
{
    return m_owner && m_owner->GetText(id, buffer, size);
}

bool CSnapshot::GetText(int id, std::string& out) const
{
    return m_owner && m_owner->GetText(id, out);
}

char CSnapshot::GetTickFlag(int id) const
{
    return m_owner ? m_owner->GetTickFlag(id) : 0;
}

bool CSnapshot::HasField(int id) const
{
    return m_owner && m_owner->HasField(id);
}

int CSnapshot::GetState() const
{
    return m_owner ? m_owner->GetState() : SNAPSHOT_NEW;
}

std::string CSnapshot::GetSymbol() const
{
    return m_owner ? m_owner->symbol : std::string();
}

// Unlike GetValue, this ignores the load state, so it can return a price while the record is not
// loaded; DBL_MIN means no price.
double CSnapshot::GetLastPrice() const
{
    if (!m_owner)
        return DBL_MIN;
    snapshotdetail::Guard guard(m_owner->GetLock());
    return m_owner->last;
}

double CSnapshot::GetLastSize() const
{
    if (!m_owner)
        return DBL_MIN;
    snapshotdetail::Guard guard(m_owner->GetLock());
    return m_owner->lastSize;
}

bool CSnapshot::IsCompound() const
{
    return m_owner && m_owner->GetCompoundView() != nullptr;
}

// The watch map is written from feed callbacks and read on the UI thread, so every access
// holds the record's lock.
bool CSnapshot::WatchFields(const int* ids, int count, std::uint64_t deadline)
{
    if (!m_owner || !ids)
        return false;
    snapshotdetail::Guard guard(m_owner->GetLock());
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        // The change bit must still be set, so call this from the callback or at least before the
        // next BeginUpdate; unchanged fields get no watch.
        if (!m_owner->HasField(ids[i]))
            continue;
        m_watches[ids[i]] = deadline;
        any = true;
    }
    return any;
}

bool CSnapshot::IsWatching(int id) const
{
    if (!m_owner)
        return false;
    snapshotdetail::Guard guard(m_owner->GetLock());
    const auto it = m_watches.find(id);
    return it != m_watches.end() && it->second != 0;
}

bool CSnapshot::ExpireWatches(std::uint64_t now)
{
    if (!m_owner)
        return false;
    snapshotdetail::Guard guard(m_owner->GetLock());
    bool any = false;
    for (auto& [id, deadline] : m_watches)
    {
        // Zero marks an ended watch, and its entry stays in the map. With deadline 500, a call at
        // 499 keeps it, a call at 500 ends it and returns true, and later calls no longer count
        // it.
        if (deadline != 0 && deadline <= now)
        {
            deadline = 0;
            any = true;
        }
    }
    return any;
}

// Takes no lock before it reads the mode and callback, so the caller has to hold the record's
// lock, as NotifyAll and NotifyNewHandle do.
void CSnapshot::Notify(CSN_type code)
{
    const bool loadLike = code == CSN_LOADED || code == 4 || code == 5;
    if (!loadLike && m_mode == SNAPSHOT_MODE_SNAPSHOT)
        return; // snapshot-only handles hear only that the quote loaded
    if (!m_callback)
        return;
    // Reached only by handles with a callback, and run before it; with three such handles the feed
    // hears of the same load three times.
    if (code == CSN_LOADED && m_owner && m_owner->GetFeed())
        m_owner->GetFeed()->OnSymbolLoaded(m_owner->symbol);
    m_callback(code, this, m_user);
}

int CSnapshot::GetMode() const
{
    if (!m_owner)
        return m_mode;
    snapshotdetail::Guard guard(m_owner->GetLock());
    return m_mode;
}

// Changes only the handle's own mode; the record's counts need matching AddModeCount and
// RemoveModeCount calls.
void CSnapshot::SetMode(int mode)
{
    if (!m_owner)
    {
        m_mode = mode;
        return;
    }
    snapshotdetail::Guard guard(m_owner->GetLock());
    m_mode = mode;
}

// Writers call the callback with the record locked, so it changes under the same lock.
void CSnapshot::SetCallback(SnapshotCallback callback, FeedUserWord user)
{
    if (!m_owner)
    {
        m_callback = callback;
        m_user = user;
        return;
    }
    // Both change under one hold of the lock, so a notification cannot pair a new callback with
    // the old user word.
    snapshotdetail::Guard guard(m_owner->GetLock());
    m_callback = callback;
    m_user = user;
}

SnapshotCallback CSnapshot::GetCallback() const
{
    if (!m_owner)
        return m_callback;
    snapshotdetail::Guard guard(m_owner->GetLock());
    return m_callback;
}

FeedUserWord CSnapshot::GetUser() const
{
    if (!m_owner)
        return m_user;
    snapshotdetail::Guard guard(m_owner->GetLock());
    return m_user;
}

// ---------------------------------------------------------------------------------------
// CSnapshotCache

CSnapshotCache::CSnapshotCache(std::string symbolText, IQuoteCacheOwner* feed)
    : m_lock(lockorder::RANK_QUOTE, snapshotdetail::nextLockOrder.fetch_add(1, std::memory_order_relaxed),
             "a quote record"),
      m_feed(feed)
{
    symbol = std::move(symbolText);
    // symbolText has been moved from by now, so the lookup uses symbol. Without a feed the record
    // gets 2 decimals.
    SetDecimals(feed ? feed->GetDecimals(symbol) : 2);
}

// Handles still attached are deleted here, so a pointer from AddHandle must not be used after its
// record is gone.
CSnapshotCache::~CSnapshotCache()
{
    for (CSnapshot* handle : m_handles)
        delete handle;
}

CSnapshot* CSnapshotCache::AddHandle()
{
    snapshotdetail::Guard guard(m_lock);
    auto handle = std::make_unique<CSnapshot>(this);
    m_handles.push_back(handle.get());
    return handle.release();
}

// Only unlinks the handle: the destructor will no longer delete it, so that duty passes to the
// caller. An unknown pointer changes nothing.
void CSnapshotCache::RemoveHandle(CSnapshot* handle)
{
    snapshotdetail::Guard guard(m_lock);
    const auto it = std::find(m_handles.begin(), m_handles.end(), handle);
    if (it != m_handles.end())
        m_handles.erase(it);
}

int CSnapshotCache::GetHandleCount() const
{
    snapshotdetail::Guard guard(m_lock);
    return static_cast<int>(m_handles.size());
}

// By index: a handle added from a callback must not invalidate the walk.
void CSnapshotCache::NotifyAll(CSN_type code)
{
    snapshotdetail::Guard guard(m_lock);
    for (std::size_t i = 0; i < m_handles.size(); ++i)
        m_handles[i]->Notify(code);
}

void CSnapshotCache::SetLoaded()
{
    snapshotdetail::Guard guard(m_lock);
    // Set before the walk because GetValue refuses every field until the state is loaded, and a
    // callback may read the quote at once.
    state = SNAPSHOT_LOADED;
    NotifyAll(CSN_LOADED);
}

bool CSnapshotCache::SetFailed()
{
    snapshotdetail::Guard guard(m_lock);
    state = SNAPSHOT_FAILED;
    // False means nobody was there to tell; the state is failed all the same, so NotifyNewHandle
    // can tell a later handle.
    if (m_handles.empty())
        return false;
    NotifyAll(CSN_FAILED);
    return true;
}

void CSnapshotCache::NotifyUpdated()
{
    NotifyAll(CSN_UPDATED);
}

void CSnapshotCache::NotifyNewHandle(CSnapshot* handle)
{
    if (!handle)
        return;
    snapshotdetail::Guard guard(m_lock);
    if (state == SNAPSHOT_LOADED)
    {
        // Callbacks test change bits to see what is new, so the whole range is marked for this one
        // call and cleared again afterwards. In a state other than loaded or failed the handle
        // hears nothing yet and waits for SetLoaded or SetFailed.
        changed.SetRange(SSX_OPEN, SSX_LAST_ID);
        handle->Notify(CSN_LOADED);
        changed.ClearRange(SSX_OPEN, SSX_LAST_ID);
    }
    else if (state == SNAPSHOT_FAILED)
        handle->Notify(CSN_FAILED);
}

void CSnapshotCache::BeginUpdate()
{
    snapshotdetail::Guard guard(m_lock);
    changed.ClearAll();
}

void CSnapshotCache::EndUpdate(bool tradeTimeValid)
{
    snapshotdetail::Guard guard(m_lock);
    // An update that changed nothing neither notifies nor advances the state, even with a valid
    // time. Otherwise a new record without a trade time goes to waiting, its next change with a
    // valid time sends CSN_LOADED, and later changes send CSN_UPDATED. A failed record recovers
    // the same way.
    if (!AnyChanged())
        return;
    if (state == SNAPSHOT_LOADED)
        NotifyUpdated();
    else if (!tradeTimeValid)
        state = SNAPSHOT_WAITING_TIME; // loads on the next update with a valid time
    else
        SetLoaded();
}

bool CSnapshotCache::AnyChanged() const
{
    snapshotdetail::Guard guard(m_lock);
    for (const std::uint8_t byte : changed.GetBytes())
        if (byte != 0)
            return true;
    return false;
}

// Takes no lock, so the writer has to hold the record's. An incoming DBL_MIN means no value and
// keeps the old one, so a field cannot be unset this way.
bool CSnapshotCache::UpdateField(double value, double& slot, int id)
{
    if (value == DBL_MIN || value == slot)
        return false;
    slot = value;
    changed.SetBit(id);
    return true;
}

bool CSnapshotCache::UpdateFieldWithTick(double value, double& slot, char& tick, int id)
{
    if (value == DBL_MIN || value == slot)
        return false;
    // The first value has nothing to compare with and leaves the tick alone. After that, 10.00 to
    // 10.50 gives '+', 10.25 gives '-', and a repeated 10.25 has returned above, keeping '-'.
    if (slot != DBL_MIN)
        tick = value > slot ? '+' : '-';
    slot = value;
    changed.SetBit(id);
    return true;
}

bool CSnapshotCache::GetValue(int id, double& out) const
{
    snapshotdetail::Guard guard(m_lock);
    if (state != SNAPSHOT_LOADED || id < SSX_OPEN || id > SSX_LAST_ID)
        return false;
    switch (id)
    {
    case SSX_OPEN:
        out = open;
        break;
    case SSX_HIGH:
        out = high;
        break;
    case SSX_LOW:
        out = low;
        break;
    case SSX_LAST:
        out = last;
        break;
    case SSX_LAST_SIZE:
        out = lastSize;
        break;
    case SSX_VOLUME:
        out = volume;
        break;
    case SSX_TIME:
        out = static_cast<double>(time);
        break;
    case SSX_NET_CHANGE:
        out = netChange;
        break;
    case SSX_BID:
        out = bid;
        break;
    case SSX_BID_SIZE:
        out = bidSize;
        break;
    case SSX_ASK:
        out = ask;
        break;
    case SSX_ASK_SIZE:
        out = askSize;
        break;
    case SSX_PREV_CLOSE:
        out = prevClose;
        break;
    case SSX_OPEN_INTEREST:
        out = openInterest;
        break;
    case SSX_PERCENT_CHANGE:
        out = percentChange;
        break;
    default:
        return false; // reserved ids hold nothing
    }
    // For an unset field out has already become DBL_MIN, while the earlier false returns leave it
    // untouched.
    return out != DBL_MIN;
}

bool CSnapshotCache::GetInt(int id, int& out) const
{
    snapshotdetail::Guard guard(m_lock);
    if (state != SNAPSHOT_LOADED)
        return false;
    if (id == SSX_TIME)
    {
        out = time;
        return true;
    }
    double value = DBL_MIN;
    switch (id)
    {
    case SSX_LAST_SIZE:
        value = lastSize;
        break;
    case SSX_VOLUME:
        value = volume;
        break;
    case SSX_BID_SIZE:
        value = bidSize;
        break;
    case SSX_ASK_SIZE:
        value = askSize;
        break;
    case SSX_OPEN_INTEREST:
        value = openInterest;
        break;
    default:
        return false;
    }
    if (value == DBL_MIN)
    {
        out = 0;
        return false;
    }
    // Sizes are never negative; huge volumes stop at the int range rather than wrapping.
    out = static_cast<int>(std::clamp(value, 0.0, static_cast<double>(INT_MAX)));
    return true;
}

bool CSnapshotCache::GetText(int id, std::string& out) const
{
    snapshotdetail::Guard guard(m_lock);
    // The symbol is known from construction, so it is answered in every state; name and time wait
    // for loading.
    if (id == SSX_SYMBOL)
    {
        out = symbol;
        return true;
    }
    if (state != SNAPSHOT_LOADED)
        return false;
    if (id == SSX_NAME)
    {
        out = name;
        return true;
    }
    if (id == SSX_TIME && time >= 0) // no trade time yet gives an empty cell
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        SplitLocalTime(time, year, month, day, hour, minute, second);
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
        out = text;
        return true;
    }
    return false;
}

bool CSnapshotCache::GetText(int id, char* buffer, int size) const
{
    if (!buffer || size <= 0)
        return false;
    std::string text;
    if (!GetText(id, text))
        return false;
    // One byte is kept for the terminator: "09:30:00" into size 6 gives "09:30", and size 1 gives
    // an empty text that still counts as success.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

char CSnapshotCache::GetTickFlag(int id) const
{
    snapshotdetail::Guard guard(m_lock);
    switch (id)
    {
    case SSX_LAST:
        return tickLast;
    case SSX_LAST_SIZE:
        return tickLastSize;
    case SSX_NET_CHANGE:
        return tickNetChange;
    case SSX_BID:
        return tickBid;
    case SSX_BID_SIZE:
        return tickBidSize;
    case SSX_ASK:
        return tickAsk;
    case SSX_ASK_SIZE:
        return tickAskSize;
    default:
        return 0;
    }
}

// Tells whether the field's change bit is set, which BeginUpdate resets, not whether the field
// holds a value.
bool CSnapshotCache::HasField(int id) const
{
    snapshotdetail::Guard guard(m_lock);
    return changed.TestBit(id);
}

void CSnapshotCache::AddModeCount(int mode)
{
    snapshotdetail::Guard guard(m_lock);
    if (snapshotdetail::IsCountedMode(mode))
        ++m_modeCounts[static_cast<std::size_t>(mode - 1)];
}

void CSnapshotCache::RemoveModeCount(int mode)
{
    snapshotdetail::Guard guard(m_lock);
    if (snapshotdetail::IsCountedMode(mode) && m_modeCounts[static_cast<std::size_t>(mode - 1)] > 0)
        --m_modeCounts[static_cast<std::size_t>(mode - 1)];
}

int CSnapshotCache::GetModeCount(int mode) const
{
    snapshotdetail::Guard guard(m_lock);
    return snapshotdetail::IsCountedMode(mode) ? m_modeCounts[static_cast<std::size_t>(mode - 1)] : 0;
}

// The alternate mode wins over streaming, and streaming over snapshot: two snapshot counts and one
// streaming give streaming. Removing the streaming one falls back to snapshot, which is also the
// answer when nothing is counted.
int CSnapshotCache::GetEffectiveMode() const
{
    snapshotdetail::Guard guard(m_lock);
    if (m_modeCounts[SNAPSHOT_MODE_ALT - 1] > 0)
        return SNAPSHOT_MODE_ALT;
    if (m_modeCounts[SNAPSHOT_MODE_STREAMING - 1] > 0)
        return SNAPSHOT_MODE_STREAMING;
    return SNAPSHOT_MODE_SNAPSHOT;
}

int CSnapshotCache::GetSubscribedMode() const
{
    snapshotdetail::Guard guard(m_lock);
    return m_subscribedMode;
}

void CSnapshotCache::SetSubscribedMode(int mode)
{
    snapshotdetail::Guard guard(m_lock);
    m_subscribedMode = mode;
}

bool CSnapshotCache::AddDependent(CCompoundSnapshotCache* dependent)
{
    snapshotdetail::Guard guard(m_lock);
    // Dependents are a set, not a count: adding the same one twice returns false the second time,
    // and a single removal ends it.
    return dependent && m_dependents.insert(dependent).second;
}

bool CSnapshotCache::RemoveDependent(CCompoundSnapshotCache* dependent)
{
    snapshotdetail::Guard guard(m_lock);
    return m_dependents.erase(dependent) > 0;
}

std::vector<CCompoundSnapshotCache*> CSnapshotCache::GetDependents() const
{
    snapshotdetail::Guard guard(m_lock);
    return {m_dependents.begin(), m_dependents.end()};
}

// ---------------------------------------------------------------------------------------
// QuoteRecordLocks

QuoteRecordLocks::QuoteRecordLocks(std::vector<const CSnapshotCache*> records) : m_records(std::move(records))
{
    // Nulls go first because the sort dereferences each record. Sorting by lock number makes
    // threads with overlapping sets lock in the same order, so they cannot deadlock on each other,
    // and it brings duplicates together for unique. Records numbered 7, 3, null, 7 are locked as
    // 3, then 7.
    m_records.erase(std::remove(m_records.begin(), m_records.end(), nullptr), m_records.end());
    std::sort(m_records.begin(), m_records.end(),
              [](const CSnapshotCache* a, const CSnapshotCache* b)
              { return a->GetLockOrder() < b->GetLockOrder(); });
    m_records.erase(std::unique(m_records.begin(), m_records.end()), m_records.end());
    for (const CSnapshotCache* record : m_records)
        record->Lock();
}

QuoteRecordLocks::~QuoteRecordLocks()
{
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        (*it)->Unlock();
}
