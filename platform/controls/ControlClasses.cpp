// The standard control classes and their behaviour.

#include "platform/base/ControlMessages.h"
#include "platform/window/detail/WndImpl.h"

#include <memory>

namespace ctl_detail
{
// Defined beside the controls themselves; the static and button factories, for instance, are in
// ControlsButton.cpp. Name and signature here must match those definitions, since a mismatch only
// shows when the program is linked.
std::shared_ptr<wnd_detail::ControlProc> MakeStaticProc();
std::shared_ptr<wnd_detail::ControlProc> MakeButtonProc();
std::shared_ptr<wnd_detail::ControlProc> MakeEditProc();
std::shared_ptr<wnd_detail::ControlProc> MakeSpinProc();
std::shared_ptr<wnd_detail::ControlProc> MakeListProc();
std::shared_ptr<wnd_detail::ControlProc> MakeDropListProc();
std::shared_ptr<wnd_detail::ControlProc> MakeComboProc();
std::shared_ptr<wnd_detail::ControlProc> MakeTrackbarProc();
std::shared_ptr<wnd_detail::ControlProc> MakeProgressProc();
std::shared_ptr<wnd_detail::ControlProc> MakeMonthCalProc();
std::shared_ptr<wnd_detail::ControlProc> MakeDateTimeProc();
std::shared_ptr<wnd_detail::ControlProc> MakeToolTipProc();
std::shared_ptr<wnd_detail::ControlProc> MakeTabProc();
} // namespace ctl_detail

namespace wnd_detail
{
// Ties each class name to its class style and to the factory for its behaviour. The factories are
// passed as function pointers and not called here, so registering creates no control state.
void RegisterStandardControlClasses()
{
    // Dialogs get no factory: this class has no control behaviour of its own.
    RegisterControlClass(WC_DIALOG, CS_DBLCLKS, nullptr);
    RegisterControlClass(WC_STATIC, 0, ctl_detail::MakeStaticProc);
    // With CS_DBLCLKS the second press of a fast pair arrives as WM_LBUTTONDBLCLK instead of
    // WM_LBUTTONDOWN, so a control with this style has to handle both, as ButtonProc does.
    RegisterControlClass(WC_BUTTON, CS_DBLCLKS, ctl_detail::MakeButtonProc);
    RegisterControlClass(WC_EDIT, CS_DBLCLKS, ctl_detail::MakeEditProc);
    RegisterControlClass(UPDOWN_CLASS, CS_DBLCLKS, ctl_detail::MakeSpinProc);
    RegisterControlClass(WC_LISTBOX, CS_DBLCLKS, ctl_detail::MakeListProc);
    RegisterControlClass(WC_COMBOLBOX, CS_DBLCLKS | CS_SAVEBITS, ctl_detail::MakeDropListProc);
    RegisterControlClass(WC_COMBOBOX, CS_DBLCLKS, ctl_detail::MakeComboProc);
    RegisterControlClass(TRACKBAR_CLASS, 0, ctl_detail::MakeTrackbarProc);
    RegisterControlClass(PROGRESS_CLASS, 0, ctl_detail::MakeProgressProc);
    RegisterControlClass(MONTHCAL_CLASS, 0, ctl_detail::MakeMonthCalProc);
    RegisterControlClass(DATETIMEPICK_CLASS, 0, ctl_detail::MakeDateTimeProc);
    RegisterControlClass(TOOLTIPS_CLASS, CS_SAVEBITS, ctl_detail::MakeToolTipProc);
    RegisterControlClass(WC_TABCONTROL, CS_DBLCLKS, ctl_detail::MakeTabProc);
}
} // namespace wnd_detail
