#pragma once
// The criteria strips of the trade profile: one row of controls above the chart panel with the
// days to profile, the large-trade volume and, on the Option tab, the contract. A change of the
// volume alone applies at once; a change of days or contract shows Apply and waits for it (or
// for Return anywhere in the strip). Setting criteria from the view never shows Apply and never
// emits. UI thread only.

#include "options/lists/OptionSelector.h"
#include "platform/controls/Controls.h"
#include "ui/controls/Button.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "views/profiles/TradeProfileCriteria.h"

#include <functional>
#include <memory>

// What both strips share: days and volume edits with their spins, Apply and the labels.
class TradeProfileCriteriaStrip : public CWnd
{
public:
    static constexpr UINT kDaysEditId = 2090;
    static constexpr UINT kDaysSpinId = 2089;
    static constexpr UINT kVolumeEditId = 2091;
    static constexpr UINT kVolumeSpinId = 2087;
    static constexpr UINT kApplyId = 33831;

    int GetRequiredWidth() const { return m_requiredWidth; }
    bool IsApplyShown() const;
    CEditNumber& GetDaysEdit() { return m_daysEdit; }
    CEditNumber& GetVolumeEdit() { return m_volumeEdit; }
    CMXSpinButtonCtrl& GetVolumeSpin() { return m_volumeSpin; }
    CMXButton& GetApplyButton() { return m_apply; }
    BOOL PreTranslateMessage(MSG* msg) override;
    // Leading-digit integer of an edit's text; 0 without digits.
    static int EditInteger(CWnd& edit);

protected:
    // Rectangles of the row, left to right; `left` is where the days label starts.
    struct RowLayout
    {
        int left;
        int height;
        int daysLabelWidth; // "Days:" label
        int volumeEditWidth;
        int volumeStep;
    };
    TradeProfileCriteriaStrip(RowLayout layout, int days, int volume);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void OnPaint() override;

    // Builds and emits the record; the strip hides Apply afterwards.
    virtual void EmitCriteria() = 0;
    virtual void CreateExtraControls() {}
    void OnApply();
    void ShowApply();
    void WriteNumbers(int days, int volume);

    bool m_updating = false;
    int m_requiredWidth = 0;

private:
    RowLayout m_layout;
    int m_initialDays;
    int m_initialVolume;
    CStatic m_daysLabel;
    CStatic m_volumeLabel;
    CEditNumber m_daysEdit{4, false};
    CMXSpinButtonCtrl m_daysSpin;
    CEditNumber m_volumeEdit{4, false};
    CMXSpinButtonCtrl m_volumeSpin;
    CMXButton m_apply;
};

class TradeProfileStockCriteriaPanel : public TradeProfileCriteriaStrip
{
public:
    using ApplyFunction = std::function<void(const TradeProfileStockCriteria&)>;
    static constexpr UINT kControlId = 1;

    TradeProfileStockCriteriaPanel();
    void SetApplyCallback(ApplyFunction callback) { m_callback = std::move(callback); }
    void SetCriteria(const TradeProfileStockCriteria& criteria);

protected:
    void EmitCriteria() override;

private:
    ApplyFunction m_callback;
};

class TradeProfileOptionCriteriaPanel : public TradeProfileCriteriaStrip
{
public:
    using ApplyFunction = std::function<void(const TradeProfileOptionCriteria&)>;
    static constexpr UINT kControlId = 2;
    static constexpr UINT kSelectorId = 4455;

    // The selector follows the owner's chain and quote signals.
    TradeProfileOptionCriteriaPanel(OptionSelector::ResetSignal& resetSignal,
                                    OptionSelector::QuoteSignal& quoteSignal,
                                    OptionSelector::OptionListSignal& optionListSignal);
    void SetApplyCallback(ApplyFunction callback) { m_callback = std::move(callback); }
    void SetCriteria(const TradeProfileOptionCriteria& criteria);
    // The panel keeps its own reference to the index, releasing the one it held.
    void SetOptionIndex(OptionListIndexedPtr index);
    OptionSelector& GetSelector() { return m_selector; }

protected:
    void EmitCriteria() override;
    void CreateExtraControls() override;

private:
    ApplyFunction m_callback;
    OptionSelector m_selector;
    CStatic m_optionLabel;
    OptionListIndexedPtr m_index;
};
