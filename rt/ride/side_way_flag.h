// The operator's "side track" switch: set by the check boxes of the start
// dialog and of the ride panel, cleared when a ride stops, and copied into
// every frame the receivers decode. The receiver thread reads it while the
// user-interface thread writes it, hence an atomic.
#pragma once

#include <atomic>

// The process-wide switch, false until first set.
std::atomic<bool>& SideWayFlag();
