// VMarkerDetector: the live chain element that turns the operator's km-post
// button and the frame's sensors into marks for the coordinate correction.
// Each frame is released at once (it goes to the output queue first), and
// every mark goes to that newest frame through VRtParameter::AddMark, which
// keeps only the kinds the options enable and the first value of a kind:
//
// - km post (button flag 6): kind 1 with the km number. With
//   IDENTIFY_KM_BY_GPS not "Нет" and USE_GPS "Да" the km is that of the
//   GNSS label within 100 m of the frame's position (VSituation::
//   GetKmByGnss); when none is found, "авто" falls back to the coordinate
//   and any other value adds no mark. Otherwise the km post nearest to the
//   corrected absCoord (the process-wide correction model, under its mutex).
//   Each way is logged at debug level.
// - GNSS minute crossings: the whole arc minutes of gpsLat and gpsLong are
//   each compared with those of the last finite value before; when the
//   latitude's differ, kind 6, when the longitude's differ, kind 7, when
//   either, kind 8, each with the low 32 bits of GeoMarkerId (the longitude
//   in whole arc seconds). A position that is not finite gives no minute
//   value (the last one is kept) and so no crossing; the first frame of a
//   chain never crosses.
// - RFID: a frame with rfidLabel not 0 gets kind 5 with the label.
//
// Flush does nothing. Ride thread only; lives for one chain; logs
// "VMarkerDetector: Необработанные данные..." when destroyed with frames
// still queued.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <optional>

class VMarkerDetector : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    VMarkerDetector() = default;
    ~VMarkerDetector() override;
    VMarkerDetector(const VMarkerDetector&) = delete;
    VMarkerDetector& operator=(const VMarkerDetector&) = delete;

    void Put(const VRtParameterPtr& frame) override;

private:
    void IdentifyKm(VRtParameter& frame);

    // Whole arc minutes of the last finite position.
    std::optional<double> latitudeMinutes;
    std::optional<double> longitudeMinutes;
};
