#pragma once
// "Position": the size, direction and entry price of one quote-sheet row. The caller fills the
// members before DoModal and reads them back after IDOK.

#include "ui/controls/ThemedDialog.h"

#include <string>

class CDlgPosition : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 142;
    static constexpr int kSymbolId = 65500;
    static constexpr int kDirectionId = 1572;
    static constexpr int kSizeId = 1031;
    static constexpr int kSpinId = 1018;
    static constexpr int kPriceId = 1032;
    // One spin click moves the size by this many.
    static constexpr int kSpinStep = 100;
    // A position's size (0 clears it) and its entry price, which a held position needs above 0.
    static constexpr double kMaxSize = 10000000;
    static constexpr double kMinPrice = 0.0001;
    static constexpr double kMaxPrice = 10000000;

    explicit CDlgPosition(CWnd* parent);

    std::string m_symbol;
    double m_size = 0;
    double m_entry = 0;
    int m_direction = 0; // 0 "Short", 1 "Long"

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
