// The standard control classes and their behaviour.

#include "platform/ControlMessages.h"
#include "platform/detail/WndImpl.h"

#include <memory>

namespace ctl_detail
{
std::shared_ptr<wnd_detail::ControlProc> MakeStaticProc();
std::shared_ptr<wnd_detail::ControlProc> MakeButtonProc();
std::shared_ptr<wnd_detail::ControlProc> MakeEditProc();
std::shared_ptr<wnd_detail::ControlProc> MakeSpinProc();
} // namespace ctl_detail

namespace wnd_detail
{
// Binds each class name to its class style and to a factory for the control's behaviour; the
// dialog class passes no factory.
void RegisterStandardControlClasses()
{
    RegisterControlClass(WC_DIALOG, CS_DBLCLKS, nullptr);
    // Without CS_DBLCLKS a quick second press arrives as another button-down message, not as a
    // double click.
    RegisterControlClass(WC_STATIC, 0, ctl_detail::MakeStaticProc);
    RegisterControlClass(WC_BUTTON, CS_DBLCLKS, ctl_detail::MakeButtonProc);
    RegisterControlClass(WC_EDIT, CS_DBLCLKS, ctl_detail::MakeEditProc);
    RegisterControlClass(UPDOWN_CLASS, CS_DBLCLKS, ctl_detail::MakeSpinProc);
}
} // namespace wnd_detail
