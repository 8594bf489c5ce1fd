#pragma once
// The program-wide cross-hairs toggle: a chart whose cross hairs (kind 0) or
// data window (kind 1) the user switched with Ctrl held tells every other
// chart the new state through it. UI thread only.

#include <boost/signals2/signal.hpp>

boost::signals2::signal<void(int kind, bool on)>& CrossHairsBroadcast();
