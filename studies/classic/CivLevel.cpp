/*
 * Works out which symbol's volatility to request for a chosen level and issues that request. Bind
 * resolves the chart symbol, then either sends a request through the data path or, when no symbol
 * results, starts the watch. A change in either list runs the rebind callback, through which the
 * study can call Bind again.
 */
#include "studies/classic/CivLevel.h"

#include "chart/ChartInfo.h"
#include "core/data/SymbolKind.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/SymbolList.h"
#include "studies/framework/Study.h"

CivLevelResolution ResolveCivLevel(const std::string& chartSymbol, int level)
{
    CivLevelResolution result;
    // The chart symbol stands for itself when the level asked for lies below
    // its own kind (a sector shown at group level) or when it has no sector.
    const bool ownKind = (level != SYMBOL_KIND_INSTRUMENT && CompareSymbolKinds(chartSymbol, level) == 2) ||
                         IsBareGroupSymbol(chartSymbol);
    result.resolvedKind = ownKind ? GetSymbolKind(chartSymbol) : level;
    if (level == SYMBOL_KIND_INSTRUMENT)
        result.requestSymbol = chartSymbol;
    else
        GetSymbolDescription(result.requestSymbol, chartSymbol, result.resolvedKind);
    return result;
}

std::string CivLevelTitlePrefix(int level, int resolvedKind)
{
    // The kind is checked before it indexes the label table. The label follows the resolved kind,
    // so a sector symbol shown at group level is titled with the sector's label.
    if (level == 0 || !IsKnownSymbolKind(resolvedKind))
        return {};
    return std::string(GroupSectorLabels[resolvedKind]) + ",";
}

CCivLevelWatch::CCivLevelWatch(std::function<void()> rebind) : m_rebind(std::move(rebind)) {}

CCivLevelWatch::~CCivLevelWatch()
{
    std::lock_guard guard(m_lock);
    // The slots capture this object, so they must be disconnected before it goes.
    m_directory.disconnect();
    m_symbols.disconnect();
}

void CCivLevelWatch::Watch()
{
    std::lock_guard guard(m_lock);
    // The slot is the study's own rebind; the study disconnects before it goes.
    if (!m_directory.connected())
        m_directory = GroupSectorDirectory::GetInstance().ConnectChanged([this] { m_rebind(); });
    if (!m_symbols.connected())
        m_symbols = SymbolList::GetInstance().ConnectChanged([this] { m_rebind(); });
}

bool CCivLevelWatch::IsWatching() const
{
    std::lock_guard guard(m_lock);
    return m_directory.connected() && m_symbols.connected();
}

CCivLevelRequest::CCivLevelRequest(CStudy& study, std::function<void()> rebind)
    : m_study(study), m_path(study), m_watch(std::move(rebind))
{
}

void CCivLevelRequest::Bind(int level, int kind)
{
    if (m_study.chart == nullptr)
        return;
    m_resolution = ResolveCivLevel(m_study.chart->symbol, level);
    // Tested before the historic kind, so that kind too waits for the lists when its symbol cannot
    // be placed.
    if (m_resolution.requestSymbol.empty())
    {
        m_watch.Watch();
        m_path.Release();
        return;
    }
    if (kind == 3)
        return;
    // Release also clears a recalculation still due from the old reply, which Request alone would
    // leave set.
    m_path.Release();
    m_path.Request(m_resolution.requestSymbol, {CStudy::VolatilitySeriesCode(kind)},
                   m_study.chart->barsToLoad);
}
