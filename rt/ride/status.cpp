/*
 * Turns what the ride produces into state that other threads can read: a flat copy of the latest
 * point, satellite positions by metre, and elapsed ride time. The three classes share no state.
 * The track and the stopwatch take their own mutex in each method after construction and hand
 * results back by value, so no reference into guarded data gets out. CopyFrom takes no lock, so
 * its caller must keep readers off the record while it runs.
 */
#include "rt/ride/status.h"

#include "calclib/live/parameter.h"

#include <iterator>

// Assigns field by field: a field added to the record keeps its initial value until it gets a line
// here.
void VRtCurrentValues::CopyFrom(const VRtParameter& p)
{
    wayCoord = p.wayCoord;
    speed = p.speed;
    speeds = p.speeds;
    tempSpeeds = p.tempSpeeds;
    testrunSpeeds = p.testrunSpeeds;
    widthNorm = p.widthNorm;
    levelNorm = p.levelNorm;
    sleeperType = p.sleeperType;
    dpp = p.dpp;
    wayPassed = p.wayPassed;
    corrected = p.corrected;
    rideTime = p.rideTime;
    pitLeft = p.pitLeft.value;
    pitRight = p.pitRight.value;
    richLeft = p.richLeft.value;
    richRight = p.richRight.value;
    tempLeft = p.tempLeft.value;
    tempRight = p.tempRight.value;
    wearLeft = p.wearLeft.value;
    wearRight = p.wearRight.value;
    // A gap is measured only at a joint; elsewhere the point says -1 and the
    // panel keeps showing the last gap.
    const auto keepGap = [](float& target, float value) {
        // 0 counts as a measured gap and replaces the old one; NaN fails the comparison and keeps
        // it, like -1.
        if (value >= 0)
            target = value;
    };
    keepGap(zazorLeft, p.zazorLeft.value);
    keepGap(zazorRight, p.zazorRight.value);
    keepGap(magZazorLeft, p.magZazorLeft.value);
    keepGap(magZazorRight, p.magZazorRight.value);
    gpsLat = p.gpsLat.value * RT_DEGREES_PER_RADIAN;
    gpsLong = p.gpsLong.value * RT_DEGREES_PER_RADIAN;
    gpsAlt = p.gpsAlt.value;
    gpsStatus = static_cast<int16_t>(p.gpsStatus);
    uskVert = p.uskVert.value;
    usrHor = p.usrHor.value;
    uskLinear = p.uskLinear.value;
    widthFront = p.widthFront.value;
    width = p.width.value;
    widthBack = p.widthBack.value;
    gyroLat = p.gyroLat.value * RT_DEGREES_PER_RADIAN;
    gyroLong = p.gyroLong.value * RT_DEGREES_PER_RADIAN;
    level = p.level.value;
    gradient = p.gradient.value;
    curv = p.curv.value;
    kurs = static_cast<float>(p.kurs.value * RT_DEGREES_PER_RADIAN);
    // Unlike kurs above, kren and tangage pass through unscaled.
    kren = p.kren.value;
    tangage = p.tangage.value;
    pprWidth = p.ppr.pprWidth.value;
    pprWearLeft = p.ppr.pprWearLeft.value;
    pprWearRight = p.ppr.pprWearRight.value;
    pprWearIntLeft = p.ppr.pprWearIntLeft.value;
    pprWearIntRight = p.ppr.pprWearIntRight.value;
    pprWearExtLeft = p.ppr.pprWearExtLeft.value;
    pprWearExtRight = p.ppr.pprWearExtRight.value;
    // These two sit on the point itself, not in its ppr block like their neighbours.
    pprWearVertLeft = p.pprWearVertLeft.value;
    pprWearVertRight = p.pprWearVertRight.value;
    pprPodLeft = p.ppr.pprPodLeft.value;
    pprPodRight = p.ppr.pprPodRight.value;
    pprNakLeft = p.ppr.pprNakLeft.value;
    pprNakRight = p.ppr.pprNakRight.value;
    shnLeft02 = p.shnLeft02.value;
    shnRight02 = p.shnRight02.value;
    shnLeft07 = p.shnLeft07.value;
    shnRight07 = p.shnRight07.value;
    shnLeft15 = p.shnLeft15.value;
    shnRight15 = p.shnRight15.value;
    railLenLeft = p.railLenLeft.value;
    railLenRight = p.railLenRight.value;
    uskBuksXLeft = p.uskBuksXLeft.value;
    uskBuksYLeft = p.uskBuksYLeft.value;
    uskBuksZLeft = p.uskBuksZLeft.value;
    uskBuksXRight = p.uskBuksXRight.value;
    uskBuksYRight = p.uskBuksYRight.value;
    uskBuksZRight = p.uskBuksZRight.value;
    zvSysCoord = static_cast<int32_t>(p.zvSysCoord);
}

void VRtGpsTrack::Merge(const Batch& batch)
{
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [key, point] : batch)
    {
        // Floor division and its remainder, negative metres included.
        std::unique_ptr<Run>& run = runs[key >> RUN_SHIFT];
        if (!run)
            run = std::make_unique<Run>();
        // The mask matches the shift for either sign: key 130 gives run 2, slot 2, and key -1
        // gives run -1, slot 63.
        const size_t slot = static_cast<size_t>(key & (RUN_METRES - 1));
        if (!run->present.test(slot))
        {
            // Only a metre seen for the first time raises count; a repeated key just overwrites
            // its values.
            run->present.set(slot);
            ++count;
        }
        run->latitude[slot] = point.latitude;
        run->longitude[slot] = point.longitude;
        run->altitude[slot] = point.altitude;
        run->hasLatitude[slot] = point.hasLatitude;
        run->hasLongitude[slot] = point.hasLongitude;
        run->hasAltitude[slot] = point.hasAltitude;
    }
    if (batch.empty())
        return;
    // Whole runs only: a run that reaches into the window stays.
    const int64_t low = (static_cast<int64_t>(batch.begin()->first) - TRACK_WINDOW) >> RUN_SHIFT;
    // The map is sorted, so its ends are the batch's lowest and highest metres. They are widened
    // to 64 bits because the window could overflow a 32-bit key. For metres 250000 to 250010, runs
    // 2343 to 5468 stay, and run 2343 begins at metre 149952.
    const int64_t high = (static_cast<int64_t>(batch.rbegin()->first) + TRACK_WINDOW) >> RUN_SHIFT;
    auto drop = [&](std::map<int32_t, std::unique_ptr<Run>>::iterator it)
    {
        // Must come before the erase, which destroys the run and its bitset.
        count -= it->second->present.count();
        runs.erase(it);
    };
    // Runs are ordered by key, so trimming from both ends can stop at the first run inside the
    // window. The upper end matters when the coordinate jumps back.
    while (!runs.empty() && runs.begin()->first < low)
        drop(runs.begin());
    while (!runs.empty() && std::prev(runs.end())->first > high)
        drop(std::prev(runs.end()));
}

VRtGpsPoint VRtGpsTrack::GetGpsPoint(double coord) const
{
    // Truncation toward zero; a coordinate beyond the key range has no entry.
    if (!(coord > -2147483649.0 && coord < 2147483648.0))
        return VRtGpsPoint();
    // The range test above is negated so that NaN is turned away too; converting it, or a value
    // out of range, would be undefined.
    const auto key = static_cast<int32_t>(coord);
    // Held until the point is copied out, since Merge may erase the run.
    std::lock_guard<std::mutex> guard(lock);
    const auto it = runs.find(key >> RUN_SHIFT);
    const size_t slot = static_cast<size_t>(key & (RUN_METRES - 1));
    if (it == runs.end() || !it->second->present.test(slot))
        return VRtGpsPoint();
    const Run& run = *it->second;
    VRtGpsPoint point;
    point.latitude = run.latitude[slot];
    point.longitude = run.longitude[slot];
    point.altitude = run.altitude[slot];
    point.hasLatitude = run.hasLatitude[slot];
    point.hasLongitude = run.hasLongitude[slot];
    point.hasAltitude = run.hasAltitude[slot];
    return point;
}

size_t VRtGpsTrack::Size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return count;
}

void VRtGpsTrack::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    runs.clear();
    count = 0;
}

// Inside the initialiser, clock means the parameter, which hides the member; an empty function is
// replaced by the system time.
VRtStopwatch::VRtStopwatch(Clock clock)
    : clock(clock ? std::move(clock) : Clock([] { return time(nullptr); }))
{
}

// Also stops a running stopwatch: counting resumes only with the next Run.
void VRtStopwatch::Reset()
{
    std::lock_guard<std::mutex> guard(lock);
    accumulated = 0;
    startTime = 0;
}

void VRtStopwatch::Run()
{
    std::lock_guard<std::mutex> guard(lock);
    // A start of 0 means stopped, so a supplied clock must not return 0 here.
    if (startTime == 0)
        startTime = clock();
}

void VRtStopwatch::Stop()
{
    std::lock_guard<std::mutex> guard(lock);
    // Without this test, a second Stop would add the whole clock value to the sum.
    if (startTime != 0)
        accumulated += clock() - startTime;
    startTime = 0;
}

bool VRtStopwatch::IsRunning() const
{
    std::lock_guard<std::mutex> guard(lock);
    return startTime != 0;
}

int64_t VRtStopwatch::GetSeconds() const
{
    std::lock_guard<std::mutex> guard(lock);
    // Run at 1000, Stop at 1060 and Run at 1100 give 60 + 30 = 90 when read at 1130.
    return accumulated + (startTime != 0 ? clock() - startTime : 0);
}
