#pragma once
// A one-line live quote box: open, high, low, last, net change, net change in
// percent and volume as label/value cells side by side in a rounded border.
// It subscribes to the symbol's quote through the process feed and repaints on
// every notification; a cell whose field changed flashes and fades back into
// the background over three seconds.
//
// Threads: the quote callback runs on a feed thread with the quote locked. It
// only records deadlines and asks the UI thread to repaint and, when needed,
// to start the fade timer (by posting); everything else runs on the UI thread.

#include "core/data/SnapshotCache.h"
#include "ui/window/BufferedWnd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SnapshotWndRow
{
    int kind = 2;    // 1 text, 2 double, 3 int; 19 is shown as text
    int fieldId = 0; // SSX_FIELDS
    int format = 0;  // display format; 1001: the quote's own decimals
    std::string label;
    // Tick count in milliseconds when the flash ends; 0 while not flashing.
    std::atomic<std::uint64_t> flashDeadline{0};
};

class CSnapshotWnd : public CBufferedWnd
{
public:
    static constexpr std::uint64_t kFlashMs = 3000;
    static constexpr UINT_PTR kFadeTimerId = 1;
    static constexpr UINT kFadePeriodMs = 25;

    CSnapshotWnd();
    ~CSnapshotWnd() override;

    // The box size for at most `availableWidth` pixels: as many whole cells
    // as fit, never more than there are rows. The owner sizes the window.
    CSize CalcSize(int availableWidth);
    // Replaces the subscription (streaming) and ends every flash.
    void SetSymbol(const std::string& symbol);
    void Unsubscribe();

    // The feed's callback; `user` is the window.
    static void OnQuote(CSN_type code, CSnapshot* handle, FeedUserWord user);

    // The first row shown when `visible` cells fit among `rows`: "Last" when
    // there is room for it and what follows, else so that "Vol" ends the box.
    static int FirstVisibleRow(int rows, int visible, int preferred = 3);

    // Milliseconds of a steady clock; GetTickCount64 unless a test sets its own.
    void SetClock(std::function<std::uint64_t()> clock) { m_clock = std::move(clock); }
    const std::vector<std::unique_ptr<SnapshotWndRow>>& GetRows() const { return m_rows; }
    bool IsFadeTimerRunning() const { return m_timerId != 0; }
    int GetLabelWidth() const { return m_labelWidth; }
    int GetValueWidth() const { return m_valueWidth; }
    CSnapshot* GetQuote() const { return m_quote; }

    void DrawPane(CDC* dc) override;

protected:
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void StopTimer();
    void StartTimerIfFlashing();
    void DrawValue(CDC* dc, const SnapshotWndRow& row, const CRect& cell, std::uint64_t now);

    CSnapshot* m_quote = nullptr;
    std::vector<std::unique_ptr<SnapshotWndRow>> m_rows;
    int m_preferredFirstRow = 3;
    int m_labelWidth = 0;
    int m_valueWidth = 0;
    UINT_PTR m_timerId = 0;
    std::function<std::uint64_t()> m_clock;
};
