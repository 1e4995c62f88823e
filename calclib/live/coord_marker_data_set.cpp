// The markers that a recorded ride shows, built from its data set.
#include "calclib/options/calc_options.h"
#include "calclib/live/coord_marker.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/detect_options.h"
#include "calclib/calc/find_curve.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "o5flib/status_texts.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace
{
// Parameter numbers of the data set. LATITUDE and LONGITUDE here are not the marker kinds of the
// same names, which are 6 and 7.
constexpr int32_t DATA_CURV = 30;
constexpr int32_t DATA_KURS = 26;
constexpr int32_t OP_MARKS = 14;
constexpr int32_t RFID_MARKS = 18;
constexpr int32_t GPS_LATITUDE = 58;
constexpr int32_t GPS_LONGITUDE = 59;
constexpr int32_t LATITUDE = 52;
constexpr int32_t LONGITUDE = 53;
// The km-post flag of an operator mark.
constexpr int KM_POST_FLAG = 6;

// A per-frame series that may be shorter than the ride: values past its end
// are missing.
template <class P> std::optional<double> ValueAt(const P& parameter, uint64_t i)
{
    if (i >= parameter.GetCount())
        return std::nullopt;
    return static_cast<double>(parameter.GetItem(i));
}

// The position source chosen for the ride, with a reader of frame i.
class PositionSource
{
public:
    enum Kind
    {
        NONE,
        GPS,
        INERTIAL
    };

    explicit PositionSource(VDataSet& ds) : ds(ds)
    {
        // Read on construction, so the detection options must be loaded even for a ride that shows
        // only km posts.
        const VDetectOptions& options =
            VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
        const auto option = options.GetOption(L"COORDINATES_CORRECTION_SOURCE");
        // Both halves of the chosen source must be loaded, and the other source is not tried
        // instead. With NONE, Positions adds nothing and the other markers carry (0, 0).
        if (option->Is(L"GPS") && ds.IsLoaded(GPS_LATITUDE) && ds.IsLoaded(GPS_LONGITUDE))
            kind = GPS;
        else if (option->Is(L"БИНС") && ds.IsLoaded(LATITUDE) && ds.IsLoaded(LONGITUDE))
            kind = INERTIAL;
    }

    Kind GetKind() const { return kind; }

    // The position at frame i; (0, 0) without a source or a value.
    std::pair<double, double> At(uint64_t i) const
    {
        std::optional<double> lat, lon;
        if (kind == GPS)
        {
            lat = ValueAt(ds.gpsLatitude, i);
            lon = ValueAt(ds.gpsLongitude, i);
        }
        else if (kind == INERTIAL)
        {
            lat = ValueAt(ds.GetParameter(LATITUDE), i);
            lon = ValueAt(ds.GetParameter(LONGITUDE), i);
        }
        // One missing half discards the other, since a latitude paired with a made-up longitude
        // would name a wrong place.
        if (!lat || !lon)
            return {0.0, 0.0};
        return {*lat, *lon};
    }

private:
    VDataSet& ds;
    Kind kind = NONE;
};

double WholeDegrees(double a)
{
    return std::floor(std::fabs(a) * 180.0 / std::numbers::pi);
}

// GPS positions lag behind the car: the lag in metres at speed x (km/h),
// the line through 1.5 m at 50 km/h and 1.8 m at 70 km/h.
double GpsLag(double x)
{
    // At 60 km/h this gives 1.65 m. At standstill it would still give 0.75 m, which the sign
    // factor of 0 in Positions cancels.
    return 0.015 * x + 0.75;
}

// Collects the markers of one ride, one method per kind. It holds references, so the list and the
// data set must outlive it. Markers go in through VMarkerList::Add, which drops disabled kinds and
// keeps the first of repeated sightings.
class Builder
{
public:
    Builder(VMarkerList& list, VDataSet& ds)
        : list(list), ds(ds), coords(ds.absCoord.GetValues()), positions(ds),
          timestamp(ds.GetRideDate())
    {
    }

    VCoordMarker Marker(uint64_t frame, double abscoord, int64_t id, int32_t type) const
    {
        // The position comes from the frame, but the coordinate is passed in, because a curve end
        // found by the search or a position shifted for lag need not lie at the frame's own
        // coordinate.
        auto [lat, lon] = positions.At(frame);
        return VCoordMarker(static_cast<int64_t>(frame), abscoord, id, type, lat, lon, timestamp,
                            L"измерения");
    }

    // False when curves are to be searched and no search is registered.
    bool Curves(std::wstring& reason)
    {
        // A ride without curvature or heading is no failure: it has no curve markers, and the
        // other kinds still follow.
        if (!ds.IsLoaded(DATA_CURV) || !ds.IsLoaded(DATA_KURS))
            return true;
        std::unique_ptr<VFindCurveProcessor> search = MakeFindCurve(1.0);
        if (!search)
        {
            reason = StatusText(STATUS_NOT_LOADED);
            return false;
        }
        const VParameter& curv = ds.GetParameter(DATA_CURV);
        std::vector<VFoundCurve> found;
        auto drain = [&](bool all)
        {
            // While samples are still coming only results reported as ready are taken; with all
            // set, the queue is read until empty.
            while (all ? !search->Empty() : search->Ready())
            {
                found.push_back(search->Front());
                search->Pop();
            }
        };
        for (uint64_t i = 0; i < coords.size() && i < curv.GetCount(); ++i)
        {
            // Corrupt samples are passed on with their flag rather than left out, so the search
            // sees every frame in its place.
            search->Put(VPoint(coords[i], curv.GetItem(i), curv.IsCorrupt(i)));
            drain(false);
        }
        // Either call may release more curves, so the queue is emptied after each; otherwise
        // curves near the end of the ride could be lost.
        search->Flush();
        drain(true);
        search->Finish();
        drain(true);

        const VParameter& kurs = ds.GetParameter(DATA_KURS);
        const VCalcOptions& calc =
            VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
        const double minLength = calc.GetOption(L"MIN_CURVE_LENGTH")->GetDouble();
        for (const VFoundCurve& curve : found)
        {
            // The search answers in coordinates while the heading is stored per frame, so the
            // frames are looked up again. If either end has none, the whole curve is dropped,
            // never leaving a start without its end.
            const int64_t f = ds.absCoord.FindIndex(curve.first, false);
            const int64_t g = ds.absCoord.FindIndex(curve.last, false);
            if (f < 0 || g < 0)
                continue;
            const auto kf = ValueAt(kurs, static_cast<uint64_t>(f));
            const auto kg = ValueAt(kurs, static_cast<uint64_t>(g));
            if (!kf || !kg)
                continue;
            const double angle = std::fabs(*kg - *kf);
            // The heading gives only the size of the turn, the mean curvature its side: headings
            // 1.00 and 1.25 with a negative mean give the id -2500. A mean of 0 counts as
            // negative.
            const double side = curve.mean > 0 ? 1.0 : -1.0;
            const int64_t id = CurveMarkerId(side * angle);
            // The least angle that makes a curve depends on whether the a-priori information has
            // speeds on this stretch.
            const bool lower = ds.aprinfo.HasSpeedsOn(curve.first, curve.last);
            const VAngle minAngle(0, static_cast<int32_t>(calc.GetMinCurveAngle(lower)), 0);
            // A NaN heading fails both tests.
            if (!(angle > minAngle.Value()) || !(std::fabs(curve.last - curve.first) > minLength))
                continue;
            list.Add(Marker(static_cast<uint64_t>(f), curve.first, id, VCoordMarker::CURVE_START));
            list.Add(Marker(static_cast<uint64_t>(g), curve.last, id, VCoordMarker::CURVE_END));
        }
        return true;
    }

    void KmPosts()
    {
        if (!ds.IsLoaded(OP_MARKS))
            return;
        const VAprinfo& aprinfo = ds.aprinfo;
        for (const VOpMark& mark : ds.opMarks.GetItems())
        {
            // The index is checked before it is used: marks may point past the last coordinate.
            if (!mark.flags.Get(KM_POST_FLAG) || mark.index >= coords.size())
                continue;
            const double h = coords[mark.index];
            if (!std::isfinite(h))
                continue;
            // A mark tells that a post stood here, not which one. The candidates are the start of
            // the km that holds the frame and the start of the next km.
            const int32_t k = aprinfo.GetRealCoord(h).km;
            const double v = aprinfo.GetAbsCoord(VWayCoord(k, 0));
            const int32_t n = NextKm(aprinfo, k);
            const double a = aprinfo.GetAbsCoord(VWayCoord(n, 0));
            // Happens only in a long km: in one of 1400 m, a mark in the middle is 700 m from both
            // posts and is dropped as belonging to neither.
            if (std::fabs(v - h) > 500 && std::fabs(a - h) > 500)
                continue;
            // With km 12 at 12000 and km 13 at 13000, a mark at 12960 is 960 m from one and 40 m
            // from the other, so it is post 13. A tie goes to the next km. The marker keeps the
            // measured 12960, so its offset from the passport is preserved.
            const int32_t id = std::fabs(a - h) > std::fabs(v - h) ? k : n;
            list.Add(Marker(mark.index, h, id, VCoordMarker::KM_POST));
        }
    }

    void Rfid()
    {
        if (!ds.IsLoaded(RFID_MARKS))
            return;
        for (const VSpalaMarker& mark : ds.rfid.GetItems())
        {
            if (mark.index >= coords.size() || !std::isfinite(coords[mark.index]))
                continue;
            // IsSame compares RFID tags by id alone, so this value matches a passport label only
            // if the label's name reads as the same number in hexadecimal.
            list.Add(Marker(mark.index, coords[mark.index], mark.value, VCoordMarker::RFID));
        }
    }

    void Positions()
    {
        if (positions.GetKind() == PositionSource::NONE)
            return;
        const int direction = ds.GetMoveDirection();
        // The first usable frame only sets the reference; compared with the initial zeros it would
        // pass for a crossing.
        bool havePrevious = false;
        double previousLat = 0, previousLon = 0;
        for (uint64_t i = 0; i < coords.size(); ++i)
        {
            auto [lat, lon] = positions.At(i);
            if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(coords[i]))
                continue;
            const double wholeLat = WholeDegrees(lat);
            const double wholeLon = WholeDegrees(lon);
            const bool changed =
                havePrevious && (wholeLat != previousLat || wholeLon != previousLon);
            // Updated on every usable frame, before the early continue, so neighbours are
            // compared. After a gap of unusable frames a crossing is reported at the first usable
            // one.
            previousLat = wholeLat;
            previousLon = wholeLon;
            havePrevious = true;
            if (!changed)
                continue;
            double x = coords[i];
            if (positions.GetKind() == PositionSource::GPS)
            {
                const double speed = ValueAt(ds.speed, i).value_or(0.0);
                const double sign = speed > 0 ? 1.0 : speed < 0 ? -1.0 : 0.0;
                // With direction 1 at 60 km/h, 1000 m becomes 998.35 m: the receiver still shows
                // where the car was. Negative speed shifts the other way, and a missing speed not
                // at all.
                x -= GpsLag(std::fabs(speed)) * sign * direction;
            }
            list.Add(Marker(i, x, GeoMarkerId(lat, lon), VCoordMarker::GNSS));
        }
    }

private:
    // The first km after k in the km list with a length; past the list, the
    // next number in the list's direction (a synthesised 1000 m km).
    static int32_t NextKm(const VAprinfo& aprinfo, int32_t k)
    {
        const size_t index = aprinfo.FindKmIndex(k);
        if (index != BAD_INDEX)
        {
            // In a list 10, 11 (length 0), 12, the km after 10 is 12.
            for (size_t i = index + 1; i < aprinfo.kmList.GetCount(); ++i)
                if (aprinfo.kmList.GetItem(i).len > 0)
                    return aprinfo.kmList.GetItem(i).km;
            // k was found, so the list is not empty and both reads are in range.
            const int32_t first = aprinfo.kmList.GetItem(0).km;
            const int32_t last = aprinfo.kmList.GetItem(aprinfo.kmList.GetCount() - 1).km;
            // A list 12, 11, 10 runs downward, so km 10 is followed by 9; a list of one km counts
            // upward.
            return last + (last >= first ? 1 : -1);
        }
        return k + 1;
    }

    VMarkerList& list;
    VDataSet& ds;
    const std::vector<double>& coords;
    PositionSource positions;
    VDateTime timestamp;
};
} // namespace

bool VMarkerList::BuildFromDataSet(VDataSet& dataSet, std::wstring* reason)
{
    if (loaded)
        return true;
    Builder builder(*this, dataSet);
    std::wstring why;
    // Runs first because it is the only step that reports failure, and it does so before adding
    // anything, so the list stays untouched.
    if (!builder.Curves(why))
    {
        if (reason)
            *reason = why;
        return false;
    }
    builder.KmPosts();
    builder.Rfid();
    builder.Positions();
    Sort();
    // Set last, so a build that an exception cuts short does not count as loaded.
    loaded = true;
    return true;
}
