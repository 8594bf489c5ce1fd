/*
 * Wraps the chart's colour combo box in the interface the line controls expect and registers a
 * maker for it; each call of the maker returns a new combo that its caller owns.
 */
#include "chart/LineColorCombo.h"

#include "chart/ColorComboBox.h"
#include "ui/controls/LineEdit.h"

#include <memory>

namespace
{
class ChartLineColorCombo final : public ILineColorCombo
{
public:
    CComboBox& Combo() override { return m_combo; }
    void FillColors() override { m_combo.FillColors(); }
    COLORREF GetColor() const override { return m_combo.GetColor(); }
    void SelectOrAddColor(COLORREF color) override { m_combo.SelectOrAddColor(color); }

private:
    CColorComboBox m_combo;
};
} // namespace

void InstallLineColorCombo()
{
    SetLineColorComboMaker([] { return std::make_unique<ChartLineColorCombo>(); });
}
