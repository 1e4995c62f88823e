// The first stage of the main frame's handling of an accepted control
// message: the message text becomes a new ride-start record with its route
// sections, start point, km direction, ride kind, ride identity, the
// settings copy adjusted to the message, the DFX file and the shift chief;
// with it come the command (0 stops, anything else starts or switches
// over), the database identifier and whether the message was complete.
//
// The detection options INSTRUCTION and PASSPORT are changed in the given
// group as soon as the message is read (XML always, JSON in a start), also
// when the message is then refused; they are not saved. Every key read is
// logged at level 4, every missing one at level 1 (a few at level 2). A
// number or code outside what it can be (control_message_ranges.h) is
// logged at level 1 and left unused, and the message is incomplete.
#pragma once

#include "rt/ride/id.h"
#include "rt/ride/start_ride_data.h"

#include <cstdint>
#include <memory>
#include <string>

class VDetectOptions;

struct VControlMessageData
{
    std::shared_ptr<VRtStartRideData> record;
    bool isXml = false;
    bool isJson = false;
    bool complete = true;
    int32_t command = -1;
    // "default" for JSON; the roadBaseID of XML.
    std::wstring databaseId;
    VRtRideId rideId;
};

// live: the live settings as they are now (copied into the record).
// lastJsonCommand: the main frame's member that keeps the command of the
// last JSON message (-1 after one without "common/regStatus").
VControlMessageData ReadControlMessage(const std::wstring& text, const VRtConfig& live,
                                       VDetectOptions& options, int32_t& lastJsonCommand);
