#pragma once
// One cell of the strength-levels profile: for a symbol and a time frame it loads its own bar
// series, computes the strength level QSL (the difference of a fast and a slow simple moving
// average of the close, over the standard deviation of its size across 100 bars) and draws the
// current level as a small gauge.
//
// The feed calls back on its own threads; a callback finds the cell's state through a
// registry of live cells and holds it while it computes, so a cell deleted meanwhile (its
// subscription released on the UI thread) outlives that last callback instead of vanishing
// under it.

#include "core/data/DataSetHeader.h"
#include "core/data/FeedCallback.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDC;
class CDataSet;
class IDataFeed;

class CQVProfileCell
{
public:
    using RedrawFunction = std::function<void()>;
    static constexpr int kStdDevBars = 100;
    static constexpr int kSpareCells = 60;
    static constexpr int kFreshSignalBars = 4;

    // The feed defaults to the process-wide one.
    CQVProfileCell(int columnId, int period1, int period2, RedrawFunction redraw, IDataFeed* feed = nullptr);
    ~CQVProfileCell();
    CQVProfileCell(const CQVProfileCell&) = delete;
    CQVProfileCell& operator=(const CQVProfileCell&) = delete;

    // Minutes for positive codes, 0 daily, -1 weekly: 2000 - id from 2000 on, the id below
    // 1000, else 1000 - id.
    static int IntervalOfColumn(int columnId);

    // Releases any earlier data set, clears the outputs and subscribes the symbol's set.
    void SetSymbol(const std::string& symbol);
    // The gauge, its value and the fresh-signal glyph; nothing until something is computed.
    void Draw(CDC* dc, const CRect& rect) const;

    // The data-set callback; the user word names the cell in the registry of live cells.
    static void OnData(CBN_type code, CDataSet* set, FeedUserWord user);

    int GetColumnId() const;
    int GetMinimumBars() const;
    CDataSet* GetDataSet() const;
    // 0 until the first computation, then the last bar's index.
    int GetStartIndex() const;
    // The last present QSL value at or before the start index, DBL_MIN when none.
    double GetValue() const;
    int GetRunLength() const;

    // The computed state; a callback holds it while it runs.
    struct State;

private:
    void Unsubscribe();

    std::shared_ptr<State> m_state;
    IDataFeed* m_feed;
};

// The gauge of a strength level v in a cell rectangle: the centre band green above 0, else
// red, with one block per whole level up to 4 above (v >= 1) or below (v <= -1) it.
void DrawQslGauge(CDC* dc, const CRect& rect, double value);
