#pragma once
// The other symbol's data set that a comparison study (comparative chart,
// relative strength) holds subscribed at the feed, keyed like the chart's own
// set. It is taken on the first calculation after the chart has bars, given
// back and taken again after every reset and given back on destruction.
//
// Threads: fetching, releasing and reading run on the UI thread; the feed's
// events arrive on its threads and only queue the study with its chart for a
// recalculation there. The unsubscription waits for a running event (the
// feed calls subscribers under the set's lock), so once the holder is gone no
// event reaches the study.

#include <functional>
#include <string>

class CDataSet;
class CStudy;
class IDataFeed;

class CCompareDataSet
{
public:
    // `study` must outlive the holder (the holder is one of its members).
    explicit CCompareDataSet(CStudy& study);
    ~CCompareDataSet();
    CCompareDataSet(const CCompareDataSet&) = delete;
    CCompareDataSet& operator=(const CCompareDataSet&) = delete;

    // The set to compare with, or null while there is none yet: a reset
    // pending gives the held set back first; without a held set, one is
    // asked for (when the symbol is not empty and the chart's set has bars)
    // and the comparison waits for its first event.
    CDataSet* Fetch(const std::string& symbol);
    // After the study's reset: the next fetch takes the set anew and the
    // next comparison is a full pass.
    void MarkReset();
    void Release();
    // Binding at once rather than on the first calculation: the feed's set
    // of the symbol with the chart's keys. True when it is another set than
    // the one held, which it then replaces (subscribed; null for an empty
    // symbol or a chart without data); the set already held keeps one reference.
    bool Bind(const std::string& symbol);
    CDataSet* Get() const { return m_set; }

    // Fetches the set and runs `compare` over the chart's set and it, both locked (in the
    // sets' lock order), returning what it returns: the bars computed, 0 for none and without
    // both sets. The study's dependents calculate after it, with neither lock held, as they
    // may call into the feed.
    int CompareWithChart(const std::string& symbol,
                         const std::function<int(const CDataSet& own, const CDataSet& other)>& compare);

    // The first chart bar of a comparison over n chart bars and m bars of the
    // other set: the study's last computed bar when neither set grew since
    // the last pass, else a full pass. The chart's first n - m bars stay
    // empty when the other set is shorter.
    int FirstBar(const CStudy& study, int n, int m);

    // The other set's last bar at the end of the last comparison.
    int lastIndex = 0;

private:
    CStudy& m_study;
    IDataFeed* m_feed = nullptr;
    CDataSet* m_set = nullptr;
    bool m_resetPending = false;
};
