#pragma once
// The small custom controls with which property dialogs edit how a line or a
// marker is drawn. Each is bound (Init) to a style record its owner keeps and
// writes the user's choices straight into it; nothing is sent to the owner,
// which reads the record when it needs it. Until bound a control paints its
// background only and ignores clicks; binding again reuses the children.
// Bound records must outlive the control's window. UI thread only.
//
//   CLineEdit           ("LineEditControl"): colour and width, with a sample
//   CLineThicknessEdit  ("LineThicknessEditControl"): a bare width
//   CMarkerEdit         ("MarkerEditControl"): marker shape, size and colour
//   CDualMarkerEdit     (same class): a pair of markers sharing shape and size

#include "platform/controls/Controls.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <functional>
#include <memory>

class CDialog;

// The colour drop-down the controls embed. It belongs to the chart layer,
// which installs its maker at start-up; without one the controls offer no
// colour choice and keep the record's colours.
class ILineColorCombo
{
public:
    virtual ~ILineColorCombo() = default;
    // The combo's window object; the control creates it.
    virtual CComboBox& Combo() = 0;
    virtual void FillColors() = 0;
    virtual COLORREF GetColor() const = 0;
    // Selects the colour, adding it before the last entry when the list lacks it.
    virtual void SelectOrAddColor(COLORREF color) = 0;
};
using LineColorComboMaker = std::function<std::unique_ptr<ILineColorCombo>()>;
void SetLineColorComboMaker(LineColorComboMaker maker);

// A spin step on a bound value: p + d when it lies in [low, high] and
// differs from the value; else the spin's own position p when that differs;
// else nothing. True when the value changed.
bool ApplySpinStep(std::int32_t& value, int position, int delta, int low, int high);

constexpr int kLineSpinId = 500;
constexpr int kLineColorComboId = 502;
constexpr int kSecondColorComboId = 503;
// Marker sizes and line widths the spins allow.
constexpr int kMinLineWidth = 1;
constexpr int kMinMarkerSize = 3;
constexpr int kMaxLineSize = 100;

// Shared by the controls with window classes of their own: class
// registration, the layout units of the owning dialog, the spin.
class CLinePropertyControl : public CWnd
{
public:
    // Registers the window class once (throws std::runtime_error when it cannot).
    explicit CLinePropertyControl(const char* className);

    int UnitHeight() const { return m_u; }
    int UnitWidth() const { return m_w; }
    CMXSpinButtonCtrl& Spin() { return m_spin; }

protected:
    // u = the pixel height of 12 dialog units, w = the width of 72.
    void TakeUnits(CDialog* dialog);
    void CreateSpin(const CRect& rect, int low, int high, int position);
    std::unique_ptr<ILineColorCombo> MakeCombo(CDialog* dialog, int id, const CRect& rect);
    // The themed background and colour answers of the line and marker controls.
    bool HandleThemed(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    int m_u = 0;
    int m_w = 0;
    CMXSpinButtonCtrl m_spin;
};

class CLineEdit : public CLinePropertyControl
{
public:
    CLineEdit();
    void Init(CDialog* dialog, CPenStyle* pen);
    // The colour behind the sample line (the system window colour until set):
    // study dialogs show the line on the chart's background.
    void SetBackground(COLORREF colour)
    {
        m_background = colour;
        if (GetSafeHwnd() != nullptr)
            Invalidate();
    }
    COLORREF GetBackground() const { return m_background; }
    ILineColorCombo* GetColorCombo() const { return m_combo.get(); }
    CRect GetSampleRect() const
    {
        return CRect(m_sampleLeft, 0, m_sampleLeft + m_sampleWidth, m_sampleHeight);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(CDC* dc);

    COLORREF m_background;
    CPenStyle* m_pen = nullptr;
    int m_sampleLeft = 16;
    int m_sampleWidth = 16;
    int m_sampleHeight = 16;
    std::unique_ptr<ILineColorCombo> m_combo;
};

class CLineThicknessEdit : public CLinePropertyControl
{
public:
    CLineThicknessEdit();
    void Init(CDialog* dialog, std::int32_t* width);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::int32_t* m_width = nullptr;
    int m_sampleWidth = 16;
    int m_sampleHeight = 16;
};

class CMarkerEdit : public CLinePropertyControl
{
public:
    CMarkerEdit();
    void Init(CDialog* dialog, CPenStyle* pen);
    // The colour behind the marker samples (a chart's background).
    void SetBackground(COLORREF colour) { m_background = colour; }
    ILineColorCombo* GetColorCombo() const { return m_combo.get(); }
    // The marker row's cell of type i (1..6), client coordinates.
    CRect GetCellRect(int type) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void Paint(CDC* dc);
    virtual void OnCellClicked(int type);
    virtual void OnSizeStep(int position, int delta);
    virtual void OnColorChosen(int comboId);
    bool RowShown() const { return m_showRow; }
    void PaintRow(CDC* dc, COLORREF markerColor);

    COLORREF m_background;
    CPenStyle* m_pen = nullptr;
    int m_sampleLeft = 0;
    int m_rowTop = 0;
    int m_sampleWidth = 0;
    int m_sampleHeight = 0;
    bool m_showRow = true;
    std::unique_ptr<ILineColorCombo> m_combo;
};

class CDualMarkerEdit : public CMarkerEdit
{
public:
    CDualMarkerEdit() = default;
    // `below` is the marker drawn below its point; it may be `above` itself.
    void Init(CDialog* dialog, CPenStyle* above, CPenStyle* below, bool showRow = true);
    ILineColorCombo* GetSecondColorCombo() const { return m_secondCombo.get(); }

protected:
    void Paint(CDC* dc) override;
    void OnCellClicked(int type) override;
    void OnSizeStep(int position, int delta) override;
    void OnColorChosen(int comboId) override;

private:
    CPenStyle* m_below = nullptr;
    std::unique_ptr<ILineColorCombo> m_secondCombo;
};
