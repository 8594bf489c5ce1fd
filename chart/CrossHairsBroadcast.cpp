/*
 * Creates the shared signal on the first call and returns it thereafter.
 */
#include "chart/CrossHairsBroadcast.h"

boost::signals2::signal<void(int kind, bool on)>& CrossHairsBroadcast()
{
    static boost::signals2::signal<void(int, bool)> signal;
    return signal;
}
