#pragma once
// Which symbol's implied volatility a study shows when the user asks for the
// volatility of the chart symbol's group or sector rather than its own: the
// level is worked out from the symbol list and the group/sector directory.
// Both arrive in the background after the login, so a symbol that cannot be
// placed yet makes the study wait for either list to change and try again.
//
// UI thread only: the lists emit their changed signals there.

#include "core/data/LockOrder.h"
#include "studies/classic/CivDataPath.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <mutex>
#include <string>

// The levels a study offers, by index.
inline constexpr const char* kCivLevelNames[3] = {"Symbol", "Group", "Sector"};

struct CivLevelResolution
{
    std::string requestSymbol; // empty: the symbol cannot be placed (yet)
    int resolvedKind = 4;      // a SymbolKind; 4 unknown
};

// The symbol whose volatility stands for `chartSymbol` at `level` (0 symbol,
// 1 group, 2 sector). A chart symbol that is already of that level or a
// broader one, and a listed symbol without a sector, stand for themselves.
CivLevelResolution ResolveCivLevel(const std::string& chartSymbol, int level);

// "Group," and the like for a title: the resolved kind's name when the level
// is not the symbol's own and the kind is known, else nothing.
std::string CivLevelTitlePrefix(int level, int resolvedKind);

// Reruns a study's resolution whenever the symbol list or the directory
// changes, from the first time a symbol could not be placed until the study
// goes.
class CCivLevelWatch
{
public:
    explicit CCivLevelWatch(std::function<void()> rebind);
    ~CCivLevelWatch();
    CCivLevelWatch(const CCivLevelWatch&) = delete;
    CCivLevelWatch& operator=(const CCivLevelWatch&) = delete;

    // Connects to both lists' changed signals unless already connected.
    void Watch();
    bool IsWatching() const;

private:
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                          "a study's level watch"};
    std::function<void()> m_rebind;
    boost::signals2::connection m_directory;
    boost::signals2::connection m_symbols;
};

// The implied-volatility request of a study that offers the levels: the
// resolution of the chart symbol, the request of one kind's code for the
// symbol found, and the wait for the lists when none is found.
class CCivLevelRequest
{
public:
    // `rebind` reruns the study's binding (its OnDataSetBound with no data set).
    CCivLevelRequest(CStudy& study, std::function<void()> rebind);

    // UI thread: resolves the chart symbol at `level` and asks for `kind`'s
    // series of the symbol found. The historic kind (3) asks nothing and
    // keeps the request it has; a symbol that cannot be placed drops the
    // request and waits for either list to change.
    void Bind(int level, int kind);

    const std::string& GetRequestSymbol() const { return m_resolution.requestSymbol; }
    int GetResolvedKind() const { return m_resolution.resolvedKind; }
    std::string TitlePrefix(int level) const { return CivLevelTitlePrefix(level, m_resolution.resolvedKind); }
    CCivDataPath& Path() { return m_path; }
    const CCivDataPath& Path() const { return m_path; }
    bool IsWatchingLists() const { return m_watch.IsWatching(); }

private:
    CStudy& m_study;
    CivLevelResolution m_resolution;
    CCivDataPath m_path;
    CCivLevelWatch m_watch;
};
