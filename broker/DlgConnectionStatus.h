#pragma once
// The connection status window: the state of the broker connection and the
// broker's request quotas, one labelled row per value, refreshed every second
// while it is open. With Ctrl held when it opens, a first row names the data
// server. It only reads the feed's counters (each a single 32-bit value, read
// without the feed's locks, so one refresh may mix moments) and writes nothing.

#include "ui/controls/Button.h"
#include "ui/controls/ThemedDialog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CStatic;
class CTavroFeed;
class IHostKeeper;

inline constexpr UINT IDD_CONNECTION_STATUS = 404;
inline constexpr UINT_PTR CONNECTION_STATUS_TIMER = 1;

class DlgConnectionStatus : public CMXThemedChromeDialog
{
public:
    // `allConnectedTime` tells when the feed last had every stream connected;
    // it is kept for the window's life. `keeper` null: the process-wide keeper.
    DlgConnectionStatus(CTavroFeed& feed, std::function<std::int32_t()> allConnectedTime, CWnd* parent,
                        IHostKeeper* keeper = nullptr);
    ~DlgConnectionStatus() override;

    // One row below the others: the label right-aligned, the value left-aligned.
    void AddRow(const std::string& label, const std::string& value);
    // Writes every refreshed value; the number of values that changed.
    int Refresh();
    // Sets a row's value only when it differs from what it shows; true when it did.
    bool SetValueText(int row, const std::string& text);

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    std::string GetRowLabel(int row) const;
    std::string GetRowValue(int row) const;
    // The value and label controls of a row (null outside the rows).
    CStatic* GetValueControl(int row) const;
    CStatic* GetLabelControl(int row) const;

    // The labels of the refreshed rows and their values now, in row order.
    static const std::vector<const char*>& RefreshedLabels();
    static std::vector<std::string> FormatValues(CTavroFeed& feed);

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

private:
    struct Row
    {
        int id = 0;
        std::unique_ptr<CStatic> label;
        std::unique_ptr<CStatic> value;
    };

    void CreateRows();
    void PlaceCloseButton();
    int DialogUnitsX(int units) const;

    CTavroFeed& m_feed;
    std::function<std::int32_t()> m_allConnectedTime;
    IHostKeeper* m_keeper;
    std::vector<std::unique_ptr<Row>> m_rows;
    CMXButton m_closeButton;
    int m_rowHeight = 0;
    int m_margin = 0;
    bool m_dataServerRow = false;
    int m_nextControlId = 1000;
};
