#pragma once
// The one-line bar along the top of the decay view: the sweet-spot rule, the
// switch to user models, the reference underlying price and the button that
// resets the reference values. It keeps no settings: every user action goes
// to the view through a callback, and the view sets the controls back
// without hearing of it. UI thread only.

#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ThemedDialog.h"
#include "views/decay/DecayCommon.h"

#include <functional>

class CDlgDecayConfig : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 456;
    static constexpr int kSweetSpotId = 4454;
    static constexpr int kUserModelsId = 2134;
    static constexpr int kPriceLabelId = 2135;
    static constexpr int kPriceId = 2136;
    static constexpr int kResetId = 1939;

    CDlgDecayConfig(std::function<void(DecayCommon::SweetSpot)> setSweetSpot, std::function<void(bool)> setUserModels,
                    std::function<void()> resetReference);

    void SetSweetSpotSelection(int index);
    void SetUserModelsCheck(bool on);
    // "$12.34", or "N/A" for DBL_MIN.
    void SetUnderlyingPrice(double price);

    CMXComboBox& GetSweetSpotCombo() { return m_sweetSpot; }
    CMXCheckBox& GetUserModelsBox() { return m_userModels; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowReferenceControls(bool show);

    std::function<void(DecayCommon::SweetSpot)> m_setSweetSpot;
    std::function<void(bool)> m_setUserModels;
    std::function<void()> m_resetReference;
    CMXComboBox m_sweetSpot;
    CMXCheckBox m_userModels;
    CMXGlyphButton m_reset;
    bool m_updating = false;
};
