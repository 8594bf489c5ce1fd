#pragma once
// The drawing tools of one study, kept per symbol: a chart shows the tools
// drawn for the symbol it displays, and the study's record carries the
// tools of every symbol (chart templates carry none). UI thread only.

#include "chart/tools/LineStudy.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFlexiStore;
class LineStudyPrototypes;

// The tools drawn on one symbol, in drawing order.
class LineStudySet
{
public:
    // Index of the first tool with a segment hit, or -1.
    int HitTest(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                const ValueScale& scale, int x, int y) const;
    // Nothing when the index is not in the list.
    void DeleteTool(int index);
    // Takes the tool out of the list for the caller (editing); null when the index is not in the list.
    std::unique_ptr<CLineStudy> DetachTool(int index);
    void DeleteAll() { tools.clear(); }

    std::vector<std::unique_ptr<CLineStudy>> tools;
    std::string name; // the symbol, compared exactly
};

class LineStudySets
{
public:
    // Record tags.
    static constexpr std::int32_t kTagSymbol = 102;
    // A stored set or tool count above this is damage.
    static constexpr int kMaxStoredCount = 100000;

    void Clear();
    // Appends an empty set for the symbol and makes it current.
    LineStudySet& AddSet(const std::string& symbol);
    // The set of the symbol becomes current (none when there is none) and its
    // tools are re-anchored on the time axis.
    void SelectSet(const std::string& symbol, const ITimeScaleMapping* timeAxis);
    // Deletes every set of the symbol.
    void RemoveSets(const std::string& symbol);
    // (tools in the current set, tools in all sets).
    std::pair<int, int> Count() const;

    // Appends the stored sets that hold at least one tool; the current set
    // and the sets already here stay. A tool of a type the factory does not
    // build, or whose record is damaged, is passed over and the tools after
    // it still load. False when the record was damaged (the sets read
    // before the damage are kept).
    bool Load(CFlexiStore& store, const LineStudyPrototypes& factory);
    bool Load(CFlexiStore& store);
    // In template mode the count is written as 0 and no set follows.
    void Save(CFlexiStore& store, bool templateMode) const;

    LineStudySet* GetCurrent() const { return current; }

    std::vector<std::unique_ptr<LineStudySet>> sets;
    LineStudySet* current = nullptr;
};
