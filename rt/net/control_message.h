// Control messages of the car's on-board control system: one UDP datagram of
// UTF-8 text, either an XML document with the root "registrationStart" or a
// JSON object with the members "common" and "strikon". Both are read into a
// key tree (VMultiData) whose paths join the names with "/"
// ("registrationStart/direction", "common/route#0/upnom").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The check of the receiver thread before a message goes to the main frame:
// an XML message needs its seven start keys, a JSON message either
// "regStatus" "0" (a stop) or the keys of its first route section and of the
// start; and every number or code it carries must be what it can be
// (control_message_ranges.h). Every problem is logged at level 1, or handed to `log` when it is
// given (the receiver bounds what outside input writes to the log). The flag
// is set to 0 and never changed. The text is taken as it is: leading blanks
// make it unknown.
bool ParseControlMessage(const std::wstring& text, int32_t& flag,
                         const std::function<void(const std::wstring&)>& log = {});
