/*
 * Turns the km button, the GNSS position and the RFID label of each live frame into coordinate
 * marks. Put queues the frame first and then marks the same object through a reference, so whoever
 * takes it from the queue must do so after Put returns to see the marks. The last whole minutes of
 * each axis are the state carried from frame to frame.
 */
#include "calclib/live/marker_detector.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/live/coord_correction.h"
#include "calclib/live/coord_marker.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <cmath>
#include <mutex>
#include <optional>

namespace
{
// Keeps the whole arc minutes of a finite angle; true when they differ from
// those kept before. A position that is not finite changes nothing.
bool CrossesMinute(std::optional<double>& previous, double angle)
{
    if (!std::isfinite(angle))
        return false;
    const double minutes = AngleWholeMinutes(VAngle(angle));
    // Without an earlier minute value nothing is crossed; after 3359 a value of 3360 is a
    // crossing, and so is a step back to 3359.
    const bool crossed = previous && *previous != minutes;
    previous = minutes;
    return crossed;
}
} // namespace

VMarkerDetector::~VMarkerDetector()
{
    if (!output.empty())
        VLogMessage(1) << L"VMarkerDetector: Необработанные данные...";
}

void VMarkerDetector::Put(const VRtParameterPtr& frame)
{
    output.push_back(frame);
    VRtParameter& f = *frame;

    if (f.buttonFlags.Get(6))
        IdentifyKm(f);

    const double latitude = f.gpsLat.value;
    const double longitude = f.gpsLong.value;
    // Both axes are evaluated before the test below. Called inside the || itself, the longitude
    // check would be skipped on a latitude crossing and its stored minutes would go stale.
    const bool latitudeCrossed = CrossesMinute(latitudeMinutes, latitude);
    const bool longitudeCrossed = CrossesMinute(longitudeMinutes, longitude);
    if (latitudeCrossed || longitudeCrossed)
    {
        // Only the longitude half of the position's id is kept.
        const int32_t id =
            static_cast<int32_t>(static_cast<uint64_t>(GeoMarkerId(latitude, longitude)));
        if (latitudeCrossed)
            f.AddMark(VCoordMarker::LATITUDE, id);
        if (longitudeCrossed)
            f.AddMark(VCoordMarker::LONGITUDE, id);
        f.AddMark(VCoordMarker::GNSS, id);
    }

    if (f.rfidLabel != 0)
        f.AddMark(VCoordMarker::RFID, static_cast<int32_t>(f.rfidLabel));
}

void VMarkerDetector::IdentifyKm(VRtParameter& f)
{
    VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    const VSituation& situation =
        VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
    const auto identify = options.GetOption(L"IDENTIFY_KM_BY_GPS");
    if (!identify->IsNo() && options.GetOption(L"USE_GPS")->IsYes())
    {
        const VAprinfoKmRecord km = situation.GetKmByGnss(f.gpsLat.value, f.gpsLong.value);
        // Only a record with all three fields 0 means not found, so km 0 with a length still
        // counts.
        if (km.km != 0 || km.len != 0 || km.start_m != 0)
        {
            VLogMessage(4) << L"Идентификация километра по GPS: " << km.km;
            f.AddMark(VCoordMarker::KM_POST, km.km);
            return;
        }
        VLogMessage(4) << L"Идентификация километра по GPS: " << L"координаты не найдены в базе";
        if (!identify->Is(L"авто"))
            return;
    }
    VLogMessage(4) << L"Идентификация километра по координате.";
    // The inner block ends the lock before the km lookup, so the mutex covers just the correction.
    double corrected = 0;
    {
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        corrected = VCoordCorrection::Instance().Correct(f.absCoord);
    }
    f.AddMark(VCoordMarker::KM_POST, situation.GetNearestKm(corrected).km);
}
