#pragma once

#include "core/data/DataSet.h"
#include "core/data/FeedCallback.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Codes sent to data-set subscribers.
enum CBN_type
{
    CBN_LOADED = 1,
    CBN_FAILED = 2,
    CBN_LAST_BAR_CHANGED = 3,
    CBN_BAR_APPENDED = 4,
    CBN_PROPERTIES_CHANGED = 5, // reserved: nothing sends it
    CBN_STREAM_EVENT = 9,       // an earlier bar was rewritten by the bar stream
};

using DataSetCallback = void (*)(CBN_type code, CDataSet* set, FeedUserWord user);

// One subscriber of a data set.
struct CNotify
{
    DataSetCallback callback = nullptr;
    FeedUserWord user = 0;
};

// What a history request carries to its reply. The 16-bit request id wraps, so a reply
// is matched by the generation as well: it reaches only the entry that asked for it, and
// only for the request it answers.
struct HistoryRequestTicket
{
    std::uint16_t requestId = 0;
    std::uint64_t generation = 0; // 0: no request
};

class CCompoundDataSetHeader;

// The feed's registry entry for one data set: owns the set, counts the references on it and
// tells its subscribers about every change of the bars. Notifications run with the data
// set locked, on the thread that wrote the bars.
class CDataSetHeader
{
public:
    CDataSetHeader(std::string symbol, int interval, bool intradaySession, std::uint16_t requestId,
                   int requestedBars, int extraKey, int priceSide);
    virtual ~CDataSetHeader();
    CDataSetHeader(const CDataSetHeader&) = delete;
    CDataSetHeader& operator=(const CDataSetHeader&) = delete;

    // Not null for the entry of a compound symbol, which loads its members instead.
    virtual CCompoundDataSetHeader* GetCompoundSourceA() { return nullptr; }
    virtual CCompoundDataSetHeader* GetCompoundSourceB() { return nullptr; }

    CDataSet* GetDataSet() const { return m_dataSet.get(); }
    std::uint16_t GetRequestId() const { return m_requestId; }
    int GetRequestedBars() const { return m_requestedBars; }
    int GetExtraKey() const { return m_extraKey; }

    // Each returns the new count.
    int AddReference() { return ++m_references; }
    int ReleaseReference() { return --m_references; }
    int GetReferenceCount() const { return m_references.load(); }

    // A null callback and a pair already present are ignored.
    void AddSubscriber(DataSetCallback callback, FeedUserWord user);
    void RemoveSubscriber(DataSetCallback callback, FeedUserWord user);
    int GetSubscriberCount() const;

    void NotifyLoaded(DataSetCallback callback, FeedUserWord user);
    void NotifyFailed(DataSetCallback callback, FeedUserWord user);
    void FailAll();
    void NotifyLastBarChanged();
    void NotifyBarAppended();
    void NotifyStreamEvent();
    bool IsLoaded() const;

    // History arrived and is written: loaded with the current day from the quote, or failed
    // when it holds no bars.
    void OnLoaded();

    // A new request makes the tickets of earlier ones stale.
    HistoryRequestTicket BeginHistoryRequest();
    bool MatchesReply(const HistoryRequestTicket& ticket) const;

private:
    void NotifyAll(CBN_type code);
    bool AppendCurrentDay();

    std::vector<CNotify> m_subscribers;
    std::uint16_t m_requestId;
    int m_requestedBars;
    std::unique_ptr<CDataSet> m_dataSet;
    std::atomic<int> m_references{0};
    int m_extraKey;
    std::atomic<std::uint64_t> m_generation{0};
};
