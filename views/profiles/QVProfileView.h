#pragma once
// The "QSL Profile" window: a table of typed symbols (rows) by time frames (columns) whose
// cells show each symbol's current strength level on each time frame. Cells start one at a
// time from a queue driven by a 100 ms timer, so that a page of many symbols does not ask
// for all its data sets at once.

#include "chart/BaseChartWnd.h"
#include "core/data/LockOrder.h"
#include "ui/table/ColumnParser.h"
#include "ui/table/TableCtrl.h"
#include "views/profiles/QVProfileCell.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFlexiStore;
class CQVProfileInfo;
class CQVProfileView;
class IDataFeed;

// One typed symbol and its cells by column id; the row owns the cells.
class CQVProfileRow : public CMXTableRow
{
public:
    explicit CQVProfileRow(CQVProfileInfo* info) : info(info) {}
    ~CQVProfileRow() override;

    // Releases each cell's subscription once and deletes it.
    void ClearCells();
    void Save(CFlexiStore& store) const;
    // False when the store holds no group for the row.
    bool Load(CFlexiStore& store);

    CQVProfileInfo* info;
    std::string symbol;
    std::map<int, std::unique_ptr<CQVProfileCell>> cells;
};

class CQVProfileSymbolParser : public CMXColumnParser
{
public:
    explicit CQVProfileSymbolParser(std::function<void(int)> onEdited);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    // Rows without a symbol go last in both directions.
    bool Less(const CMXTableRow* a, const CMXTableRow* b) const override;
    bool Greater(const CMXTableRow* a, const CMXTableRow* b) const override;
    std::string GetEditText(CMXTableRow* row) override;
    bool ApplyEdit(int rowIndex, CMXTableRow* row, const std::string& text) override;

private:
    std::function<void(int)> m_onEdited;
};

class CQVProfileTimeFrameParser : public CMXColumnParser
{
public:
    CQVProfileTimeFrameParser(int columnId, int period1, int period2);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    bool Less(const CMXTableRow*, const CMXTableRow*) const override { return false; }
    bool Greater(const CMXTableRow*, const CMXTableRow*) const override { return false; }
    std::string GetEditText(CMXTableRow*) override { return {}; }
    bool ApplyEdit(int, CMXTableRow*, const std::string&) override { return false; }

    int columnId;
    int period1;
    int period2;
};

// The columns of the table, in order: the symbol, then the time frames.
struct QVProfileColumn
{
    int id;
    int width;
};
inline constexpr int kQVSymbolColumnId = INT_MAX;
const std::vector<QVProfileColumn>& QVProfileColumns();
// The header text of a time-frame column: its interval's text, " Mnr" from id 2000 on.
std::string QVProfileColumnTitle(int columnId);

// The view's controller: the table, the calculation queue and the page record.
class CQVProfileInfo
{
public:
    static constexpr UINT kTableId = 1;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerPeriodMs = 100;
    static constexpr int kInitialRows = 6;
    static constexpr int kTagLinkChannel = 357;
    static constexpr int kTagRowCount = 165;
    static constexpr int kTagSymbol = 102;

    CQVProfileInfo(CQVProfileView* view, IDataFeed* feed);
    ~CQVProfileInfo();

    void CreateTable();
    CMXColumnParser* CreateParser(int columnId);
    // A symbol was typed into the row at that display index.
    void OnSymbolEdited(int displayIndex);
    void OnTableMouse(CPoint, int, int, bool) {}
    // Invalidates the table without erasing; safe from any thread, and a no-op once the
    // table is gone.
    void Redraw();
    void OnTimerStep();
    void Load(CFlexiStore& store);
    void Save(CFlexiStore& store) const;
    // Clears the row's cells and queues it; starts the queue when it was idle.
    void QueueRow(CQVProfileRow* row);
    // Stops redraws from reaching the table (the view is going away).
    void DetachTable();

    CMXTableCtrl& GetTable() { return m_table; }
    IDataFeed* GetFeed() const { return m_feed; }
    bool IsQueueRunning() const { return !m_queue.empty(); }
    std::size_t GetQueueLength() const { return m_queue.size(); }

    int linkChannel = -1;

private:
    struct RedrawTarget
    {
        lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the QSL profile's redraw target"};
        CWnd* table = nullptr;
    };

    void StartQueue();
    void StopQueue();
    CQVProfileRow* AppendRow();

    CQVProfileView* m_view;
    IDataFeed* m_feed;
    CMXTableCtrl m_table;
    std::shared_ptr<RedrawTarget> m_redrawTarget;
    CQVProfileCell::RedrawFunction m_redraw;
    // Rows, not display indexes: a re-sort while rows wait must not move the work to others.
    std::vector<CQVProfileRow*> m_queue;
    std::size_t m_queuePosition = 0;
    int m_columnPosition = 1;
};

class CQVProfileView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 27;

    // The feed defaults to the process-wide one.
    explicit CQVProfileView(int linkChannel = -1, IDataFeed* feed = nullptr);
    ~CQVProfileView() override;

    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string&, int, int, int, int) override {}
    void AfterOpening(int) override {}
    void SetLinkChannel(int channel) override { m_info.linkChannel = channel; }
    int GetLinkChannel() const override { return m_info.linkChannel; }

    CQVProfileInfo& GetInfo() { return m_info; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;

private:
    CQVProfileInfo m_info;
};
