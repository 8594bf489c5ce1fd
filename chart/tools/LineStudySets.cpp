/*
 * Holds a study's tools in one list per symbol and stores those lists as nested groups. The sets
 * own the tools, while current is a plain pointer to one of the sets, so Clear and RemoveSets
 * reset it when its set goes. Load neither chooses a current set nor re-anchors the tools it
 * reads; SelectSet does both afterwards. Save and Load must keep the same group nesting.
 */
#include "chart/tools/LineStudySets.h"

#include "chart/tools/LineStudyFactory.h"
#include "core/store/FlexiStore.h"

#include <algorithm>

int LineStudySet::HitTest(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                          const ValueScale& scale, int x, int y) const
{
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i]->HitTestSegments(valueAxis, timeAxis, scale, x, y) >= 0)
            return static_cast<int>(i);
    return -1;
}

void LineStudySet::DeleteTool(int index)
{
    // The returned owner is dropped at once, which destroys the tool.
    DetachTool(index);
}

std::unique_ptr<CLineStudy> LineStudySet::DetachTool(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= tools.size())
        return nullptr;
    auto tool = std::move(tools[static_cast<size_t>(index)]);
    // Later tools move down by one: after index 1 is detached, the tool that was at 2 is found at
    // 1.
    tools.erase(tools.begin() + index);
    return tool;
}

void LineStudySets::Clear()
{
    sets.clear();
    current = nullptr;
}

LineStudySet& LineStudySets::AddSet(const std::string& symbol)
{
    // The sets live on the heap, so current stays valid when the vector grows.
    sets.push_back(std::make_unique<LineStudySet>());
    sets.back()->name = symbol;
    current = sets.back().get();
    return *current;
}

void LineStudySets::SelectSet(const std::string& symbol, const ITimeScaleMapping* timeAxis)
{
    current = nullptr;
    for (auto& set : sets)
    {
        // AddSet does not check for duplicates; of two sets with the same name, the first is taken
        // here.
        if (set->name == symbol)
        {
            current = set.get();
            break;
        }
    }
    if (current)
        for (auto& tool : current->tools)
            tool->RemapAnchors(timeAxis);
}

void LineStudySets::RemoveSets(const std::string& symbol)
{
    for (auto it = sets.end(); it != sets.begin();)
    {
        --it;
        if ((*it)->name != symbol)
            continue;
        if (it->get() == current)
            current = nullptr;
        // erase returns the position after the removed set, so the next decrement reaches the one
        // before it. Removing A from A, B, A erases index 2, passes B and erases index 0.
        it = sets.erase(it);
    }
}

std::pair<int, int> LineStudySets::Count() const
{
    int total = 0;
    for (const auto& set : sets)
        total += static_cast<int>(set->tools.size());
    const int inCurrent = current ? static_cast<int>(current->tools.size()) : 0;
    return {inCurrent, total};
}

bool LineStudySets::Load(CFlexiStore& store)
{
    return Load(store, GetLineStudyPrototypes());
}

bool LineStudySets::Load(CFlexiStore& store, const LineStudyPrototypes& factory)
{
    store.BeginGroup();
    int setCount = 0;
    store.BeginGroup();
    while (const FlexiRecord* r = store.ReadNext())
        if (r->tag == line_tags::kCount)
            setCount = r->GetInt();
    store.EndGroup();
    // A count of -1 or 100001 skips the loop below, yet the groups are still closed so that the
    // nesting stays balanced.
    bool sound = setCount >= 0 && setCount <= kMaxStoredCount;

    store.BeginGroup();
    for (int s = 0; sound && s < setCount && !store.HasError(); ++s)
    {
        auto set = std::make_unique<LineStudySet>();
        store.BeginGroup();
        if (store.GetMissingLevels() > 0)
        {
            store.EndGroup();
            break; // fewer sets than counted
        }
        store.BeginGroup();
        while (const FlexiRecord* r = store.ReadNext())
            if (r->tag == kTagSymbol && r->GetString())
                set->name = r->GetString();
        store.EndGroup();

        // Every tool record begins with its type record; whatever a tool
        // leaves unread (an unknown type, a newer version's extra group) is
        // passed over before the next one.
        store.BeginGroup();
        while (const FlexiRecord* r = ReadNextRecord(store))
        {
            if (r->tag != line_tags::kType || r->kind != CFlexiStore::kindInt)
                continue;
            // The tool is built empty and without an owner; LoadTool then fills it from the
            // record.
            auto tool = factory.Create(r->GetInt(), nullptr, -1, DBL_MIN, -1);
            if (!tool)
                continue;
            if (tool->LoadTool(store) && !store.HasError())
                set->tools.push_back(std::move(tool));
            if (static_cast<int>(set->tools.size()) > kMaxStoredCount)
                sound = false;
        }
        store.EndGroup();
        store.EndGroup();
        if (!set->tools.empty())
            sets.push_back(std::move(set));
    }
    store.EndGroup();
    store.EndGroup();
    return sound && !store.HasError();
}

void LineStudySets::Save(CFlexiStore& store, bool templateMode) const
{
    store.BeginGroup();
    store.BeginGroup();
    // Load uses this count as its loop bound, so it must match the sets written below. Sets
    // without tools are counted and written too, though Load drops them.
    store.WriteInt(line_tags::kCount, templateMode ? 0 : static_cast<std::int32_t>(sets.size()));
    store.EndGroup();
    store.BeginGroup();
    if (!templateMode)
    {
        for (const auto& set : sets)
        {
            store.BeginGroup();
            store.BeginGroup();
            store.WriteString(kTagSymbol, set->name);
            // Load reads tools until their group ends and does not use this count.
            store.WriteInt(line_tags::kCount, static_cast<std::int32_t>(set->tools.size()));
            store.EndGroup();
            store.BeginGroup();
            for (const auto& tool : set->tools)
                tool->SaveTool(store);
            store.EndGroup();
            store.EndGroup();
        }
    }
    store.EndGroup();
    store.EndGroup();
}
