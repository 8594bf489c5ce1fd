#pragma once
// Boost.Signals2's signal: every source that declares, connects or raises one includes it
// from here.
//
// g++ 12 at -O2, and more often with the sanitizers, warns that the group key which
// signal_impl::nolock_connect (boost/signals2/detail/signal_template.hpp) makes for a slot
// connected without a group may be used uninitialised when the slot map compares it
// (group_key_less in boost/signals2/detail/slot_groups.hpp). Such a key's optional group is
// empty on purpose and is read only for grouped slots: a false alarm inside the library,
// which the compiler reports wherever it inlines a connect. The diagnostic is off only for
// the code of this include, so that what our own sources do with a signal is still checked.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/signals2/signal.hpp>
#pragma GCC diagnostic pop
