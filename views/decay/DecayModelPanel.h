#pragma once
// The decay view's editor of what-if models: a header ("Color", "Offset",
// "Value"), a scrolling list of model rows and "Add Model". A row shows for
// the underlying price and for the implied volatility an offset from the
// view's reference value and the resulting value, both editable, with spin
// buttons, a dollar/percent toggle for the price offset, a colour swatch and
// a remove button. Every change goes to the view as the complete list of
// models; lists the view sends back rebuild the rows unless they equal the
// current one. A field showing "N/A" is reported as DBL_MIN.
//
// Rows that ask to be removed are hidden at once and destroyed after their
// handler has returned. UI thread only.

#include "core/util/BoostSignal.h"
#include "ui/controls/Button.h"
#include "ui/controls/ColorSwatch.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/MFCButton.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/table/ScrollBars.h"
#include "ui/window/BufferedWnd.h"
#include "views/decay/DecayCommon.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DecayOptionModel : public CBufferedWnd
{
public:
    using RemoveCallback = std::function<void(DecayOptionModel*)>;
    static constexpr UINT kPriceOffsetId = 4260;
    static constexpr UINT kVolatilityOffsetId = 4261;
    static constexpr UINT kPriceValueId = 4259;
    static constexpr UINT kVolatilityValueId = 4208;
    static constexpr UINT kUnitId = 4258;
    static constexpr UINT kRemoveId = 4049;
    static constexpr UINT kSwatchId = 1846;
    static constexpr UINT kPriceOffsetSpinId = 4262;
    static constexpr UINT kVolatilityOffsetSpinId = 4264;
    static constexpr UINT kPriceValueSpinId = 4263;
    static constexpr UINT kVolatilityValueSpinId = 4212;

    DecayOptionModel(std::function<void()> changed, RemoveCallback remove, COLORREF color);
    ~DecayOptionModel() override;

    // New references: the shown values follow them, the offsets stay.
    void SetReferenceValues(double price, double volatility);
    // Setters that keep the floors and notify nobody.
    void SetPriceValue(double price);
    void SetPriceOffset(double offset, bool percent);
    void SetVolatilityValue(double volatility);
    void SetVolatilityOffset(double offset);

    // The offset and whether it is in percent; DBL_MIN for "N/A".
    std::pair<double, bool> GetPriceOffset() const;
    // A fraction; DBL_MIN for "N/A".
    double GetVolatilityOffset() const;
    COLORREF GetColor() const;
    void EnableRemove(bool enable);

    // The edit handlers (also run by Enter in the edit).
    void OnPriceOffsetEdited(bool notify = true);
    void OnVolatilityOffsetEdited(bool notify = true);
    void OnPriceValueEdited(bool notify = true);
    void OnVolatilityValueEdited(bool notify = true);
    void OnToggleOffsetUnit();
    // A spin step of `delta` positions (the up arrow reports -1).
    void OnSpinDelta(UINT spinId, int delta);

    void DrawPane(CDC* dc) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    std::string GetFieldText(UINT id) const;
    CEditNumber& GetEdit(UINT id);
    CMXGlyphButton& GetRemoveButton() { return m_remove; }
    CMFCButton& GetUnitButton() { return m_unit; }
    ColorSwatch& GetSwatch() { return m_swatch; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void CreateControls();
    void SetUnit(bool percent);
    void WritePriceFields(double price, double offset);
    void WriteVolatilityFields(double volatility, double offset);
    void SetText(CWnd& wnd, const std::string& text);
    void RunEditHandler(UINT id);
    void Notify();
    void DrawArrow(CDC* dc, const CRect& rect);

    CStatic m_priceLabel;
    CStatic m_volatilityLabel;
    CEditNumber m_priceOffset{2, true};
    CEditNumber m_volatilityOffset{2, true};
    CEditNumber m_priceValue{2, true};
    CEditNumber m_volatilityValue{2, true};
    CMFCButton m_unit;
    CMXGlyphButton m_remove{'x'};
    ColorSwatch m_swatch;
    CMXSpinButtonCtrl m_priceOffsetSpin;
    CMXSpinButtonCtrl m_volatilityOffsetSpin;
    CMXSpinButtonCtrl m_priceValueSpin;
    CMXSpinButtonCtrl m_volatilityValueSpin;
    std::function<void()> m_changed;
    RemoveCallback m_removeCallback;
    COLORREF m_initialColor;
    double m_referencePrice;
    double m_referenceVolatility;
    CRect m_priceArrow{147, 4, 159, 26};
    CRect m_volatilityArrow{147, 29, 159, 51};
    bool m_percent = false;
};

class DecayModelScrollPane : public CBufferedWnd
{
public:
    using ModelsSignal = boost::signals2::signal<void(const std::vector<DecayCommon::OptionModel>&)>;
    using ModelsChanged = std::function<void(const std::vector<DecayCommon::OptionModel>&)>;
    static constexpr int kRowPitch = 65;
    static constexpr int kRowWidth = 263;
    static constexpr int kRowHeight = 55;
    static constexpr int kRowTop = 5;
    // Posted to itself: removed rows are destroyed here.
    static constexpr UINT kRetireMessage = WM_APP + 0x73;

    DecayModelScrollPane(ModelsSignal& modelsSignal, ModelsChanged changed);
    ~DecayModelScrollPane() override;

    static int GetPreferredWidth();
    void SetReferenceValues(double price, double volatility);
    void AddModel();
    void ShowModels(const std::vector<DecayCommon::OptionModel>& models);
    void RemoveRow(DecayOptionModel* row);
    void OnVScroll(UINT code, int position);

    std::size_t GetRowCount() const { return m_rows.size(); }
    DecayOptionModel* GetRow(std::size_t index) const { return m_rows.at(index).get(); }
    const std::vector<DecayCommon::OptionModel>& GetModels() const { return m_models; }
    int GetScrollOffset() const { return m_offset; }
    const CMXScrollBars& GetScrollBars() const { return m_scrollBars; }

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::shared_ptr<DecayOptionModel> CreateRow(COLORREF color);
    void CollectModels();
    COLORREF NextFreeColor() const;
    void UpdateRemoveButtons();
    void LayoutRows();
    void UpdateScrollBar();
    void RebuildRows();
    void Retire(std::shared_ptr<DecayOptionModel> row);
    int MaxOffset(int pageHeight) const;

    boost::signals2::scoped_connection m_modelsConnection;
    ModelsChanged m_changed;
    std::vector<std::shared_ptr<DecayOptionModel>> m_rows;
    std::vector<std::shared_ptr<DecayOptionModel>> m_retired;
    std::vector<DecayCommon::OptionModel> m_models;
    bool m_layoutDirty = true;
    double m_referencePrice;
    double m_referenceVolatility;
    int m_offset = 0;
    int m_pageHeight = 0;
    CMXScrollBars m_scrollBars{this};
};

class DecayModelPanel : public CBufferedWnd
{
public:
    using SetModelsCallback = DecayModelScrollPane::ModelsChanged;
    static constexpr UINT kAddId = 4443;
    static constexpr UINT kListId = 34559;
    static constexpr std::size_t kMaxModels = 10;
    static constexpr int kHeaderHeight = 27;

    DecayModelPanel(DecayModelScrollPane::ModelsSignal& modelsSignal, SetModelsCallback setModels);
    ~DecayModelPanel() override;

    void Layout();
    int GetPreferredWidth() const { return DecayModelScrollPane::GetPreferredWidth(); }
    void SetReferenceValues(double price, double volatility);
    void OnAddModel();

    DecayModelScrollPane& GetList() { return *m_list; }
    CMXGlyphButton& GetAddButton() { return m_add; }

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void OnModelsChanged(const std::vector<DecayCommon::OptionModel>& models);
    void UpdateAddButton();

    CStatic m_colorLabel;
    CStatic m_offsetLabel;
    CStatic m_valueLabel;
    CMXGlyphButton m_add{'d'};
    std::shared_ptr<DecayModelScrollPane> m_list;
    SetModelsCallback m_setModels;
};
