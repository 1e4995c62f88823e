/*
 * Feeds hand-built frames one at a time to a VMarkerDetector and reads the marks it writes onto
 * those same frames. Km post marks are checked against the identification options, and arc-minute
 * crossings and RFID labels against the correction options. Options and the situation are set up
 * before a detector is built. A crossing depends on the frames put earlier, so their order within
 * a test matters. The coordinate correction model is a singleton shared between tests, so tests
 * that depend on its state clear it under its mutex.
 */
#include "calclib/tests/live/test_kit.h"

#include "calclib/live/coord_correction.h"
#include "calclib/live/coord_marker.h"
#include "calclib/live/marker_detector.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace rtkit;

namespace
{
const double NaNCoordinate = std::numeric_limits<double>::quiet_NaN();

// Minutes and seconds are added to the degrees, so degrees must not be negative. Radians(55, 59,
// 30) is 55 + 59.5 / 60 = 55.99167 degrees before the conversion.
double Radians(int degrees, int minutes, double seconds)
{
    return (degrees + (minutes + seconds / 60.0) / 60.0) * sitfix::DEG;
}

// The default 0, 0 serves in these tests as a frame with no GNSS position.
VRtParameterPtr GpsFrameAt(double x, double latitude = 0, double longitude = 0)
{
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    f->gpsLat.value = latitude;
    f->gpsLong.value = longitude;
    return f;
}

std::optional<int32_t> Mark(const VRtParameterPtr& f, int32_t kind)
{
    // Looked up with find because operator[] would insert the missing kind and spoil later checks
    // that marks is empty. An absent mark also stays distinct from a stored 0.
    auto it = f->marks.find(kind);
    if (it == f->marks.end())
        return std::nullopt;
    return it->second;
}

// Puts the frame and checks that it comes out at once.
void PutAndTake(VMarkerDetector& detector, const VRtParameterPtr& f)
{
    detector.Put(f);
    // A failed ASSERT returns from this helper only, and the calling test goes on to its own
    // checks.
    ASSERT_TRUE(detector.Ready());
    ASSERT_EQ(detector.Front(), f);
    detector.Pop();
    ASSERT_TRUE(detector.Empty());
}
} // namespace

TEST(MarkerDetector, AKmPostIsIdentifiedByGnssOrByCoordinateAsTheOptionsSay)
{
    Calc();
    // Near the GNSS label at 1500 m, whose nearest km post is km 5; the frame
    // itself lies at 2100 m, nearest to another km post.
    const double nearLat = sitfix::GNSS_LAT_DEG * sitfix::DEG;
    const double nearLon = sitfix::GNSS_LON_DEG * sitfix::DEG;
    Detect();
    {
        // No correction line: the corrected coordinate is absCoord.
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        // Another test in the same process may have left a correction line in the singleton, which
        // would shift 2100 m and change the expected km.
        VCoordCorrection::Instance().Clear();
    }
    const int32_t byCoordinate = Situation().GetNearestKm(2100).km;
    // If both ways of identification gave km 5, the cases below could not tell which one was used.
    ASSERT_NE(byCoordinate, 5);
    const std::wstring byGnssLog = L"Идентификация километра по GPS: 5";
    const std::wstring notFoundLog = L"Идентификация километра по GPS: координаты не найдены в базе";
    const std::wstring byCoordinateLog = L"Идентификация километра по координате.";
    struct Case
    {
        const wchar_t* identify;
        const wchar_t* useGps;
        double lat, lon;
        // Empty when the frame must get no km post mark at all.
        std::optional<int32_t> km;
        std::wstring log;
    };
    // With GPS in use, "Да" relies on GNSS alone, so an unknown position leaves no mark, while
    // "авто" falls back to the coordinate. With "Нет", or with GPS off, the coordinate decides
    // even though the position matches the label.
    const Case cases[] = {
        {L"Да", L"Да", nearLat, nearLon, 5, byGnssLog},
        {L"авто", L"Да", nearLat, nearLon, 5, byGnssLog},
        {L"Да", L"Да", 0.5, 0.5, std::nullopt, notFoundLog},
        {L"авто", L"Да", 0.5, 0.5, byCoordinate, notFoundLog},
        {L"авто", L"Да", NaNCoordinate, NaNCoordinate, byCoordinate, notFoundLog},
        {L"Нет", L"Да", nearLat, nearLon, byCoordinate, byCoordinateLog},
        {L"Да", L"Нет", nearLat, nearLon, byCoordinate, byCoordinateLog},
        {L"авто", L"Нет", nearLat, nearLon, byCoordinate, byCoordinateLog},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToNarrow(std::wstring(c.identify) + L" / " + c.useGps) + " at " +
                     std::to_string(c.lat));
        Detect({{L"IDENTIFY_KM_BY_GPS", c.identify}, {L"USE_GPS", c.useGps}});
        Situation();
        VMarkerDetector detector;
        auto f = GpsFrameAt(2100, c.lat, c.lon);
        // This flag is what requests a km post mark; the position alone does not.
        f->buttonFlags.Set(6, true);
        optest::LogMark log;
        PutAndTake(detector, f);
        EXPECT_EQ(Mark(f, VCoordMarker::KM_POST), c.km);
        EXPECT_TRUE(log.Holds(c.log, 4));
        // A fallback logs both messages, first the failed GNSS search and then the coordinate. The
        // "Да" case with an unknown position has no km and is left out here.
        if (c.log == notFoundLog && c.km)
        {
            EXPECT_TRUE(log.Holds(byCoordinateLog, 4));
        }
    }
}

TEST(MarkerDetector, AWholeArcMinuteChangeOfTheGnssPositionIsACrossing)
{
    Calc();
    Detect({{L"COORDINATES_CORRECTION_GPS", L"Да"}});
    Situation();
    VMarkerDetector detector;
    const double lon = Radians(37, 10, 20.5);
    // A crossing mark holds the longitude in whole seconds with the fraction dropped: 37°10'20.5"
    // gives 133200 + 600 + 20 = 133820.
    const int32_t lonSeconds = 37 * 3600 + 10 * 60 + 20;
    // The first frame of a chain never crosses, whatever came before.
    auto first = GpsFrameAt(0, Radians(55, 59, 30), lon);
    PutAndTake(detector, first);
    EXPECT_TRUE(first->marks.empty());
    // 55°59' to 56°00': the minutes go from 59 to 0.
    auto second = GpsFrameAt(1, Radians(56, 0, 10), lon);
    PutAndTake(detector, second);
    EXPECT_EQ(Mark(second, VCoordMarker::LATITUDE), lonSeconds);
    // The longitude stays within 37°10', so its own kind is absent, while the GNSS kind is set by
    // a crossing of either coordinate.
    EXPECT_EQ(Mark(second, VCoordMarker::LONGITUDE), std::nullopt);
    EXPECT_EQ(Mark(second, VCoordMarker::GNSS), lonSeconds);
    // Within the same minute: nothing.
    auto third = GpsFrameAt(2, Radians(56, 0, 50), lon);
    PutAndTake(detector, third);
    EXPECT_TRUE(third->marks.empty());
    // The longitude crossing alone.
    const double lon2 = Radians(37, 11, 0.5);
    // Latitude remains in minute 0 of 56° while longitude goes from minute 10 to 11. The half
    // second is dropped again, giving 133860.
    auto fourth = GpsFrameAt(3, Radians(56, 0, 55), lon2);
    PutAndTake(detector, fourth);
    EXPECT_EQ(Mark(fourth, VCoordMarker::LATITUDE), std::nullopt);
    EXPECT_EQ(Mark(fourth, VCoordMarker::LONGITUDE), 37 * 3600 + 11 * 60);
    EXPECT_EQ(Mark(fourth, VCoordMarker::GNSS), 37 * 3600 + 11 * 60);
}

TEST(MarkerDetector, ANonFinitePositionGivesNoMinuteAndNoCrossing)
{
    Calc();
    Detect({{L"COORDINATES_CORRECTION_GPS", L"Да"}});
    Situation();
    VMarkerDetector detector;
    const double lon = Radians(37, 10, 20.5);
    const double inf = std::numeric_limits<double>::infinity();
    PutAndTake(detector, GpsFrameAt(0, Radians(55, 59, 30), lon));
    // NaN and infinities have no defined conversion to an integer minute, so they must be rejected
    // before one is computed. All three go through the same detector, after a valid position.
    for (double bad : {NaNCoordinate, inf, -inf})
    {
        auto f = GpsFrameAt(1, bad, bad);
        PutAndTake(detector, f);
        EXPECT_TRUE(f->marks.empty()) << bad;
    }
    // The window kept the last finite minutes: still no crossing.
    auto same = GpsFrameAt(2, Radians(55, 59, 40), lon);
    // 55°59'40" is in the same minute as the first frame, so a mark here would mean a bad frame
    // had left a minute behind.
    PutAndTake(detector, same);
    EXPECT_TRUE(same->marks.empty());
}

TEST(MarkerDetector, MarkKindsAreStoredOnlyWhileTheirCorrectionIsOn)
{
    Calc();
    for (const wchar_t* on : {L"Да", L"Нет"})
    {
        SCOPED_TRACE(ToNarrow(on));
        Detect({{L"COORDINATES_CORRECTION_GPS", on}, {L"COORDINATES_CORRECTION_RFID", on}});
        Situation();
        VMarkerDetector detector;
        PutAndTake(detector, GpsFrameAt(0, Radians(55, 59, 30), Radians(37, 59, 59)));
        // Both coordinates enter a new minute on this one frame, and it carries a label too, so
        // all four kinds are candidates at once.
        auto f = GpsFrameAt(1, Radians(56, 0, 0), Radians(38, 0, 0));
        f->rfidLabel = 0x80001234u;
        PutAndTake(detector, f);
        if (std::wstring(on) == L"Да")
        {
            // The label has its top bit set and does not fit a positive int32_t. The mark keeps
            // the same 32 bits, which read as -2147478988.
            EXPECT_EQ(Mark(f, VCoordMarker::RFID), static_cast<int32_t>(0x80001234u));
            EXPECT_EQ(Mark(f, VCoordMarker::LATITUDE), 38 * 3600);
            EXPECT_EQ(Mark(f, VCoordMarker::LONGITUDE), 38 * 3600);
            EXPECT_EQ(Mark(f, VCoordMarker::GNSS), 38 * 3600);
        }
        else
            EXPECT_TRUE(f->marks.empty());
    }
}

TEST(MarkerDetector, AFrameWithoutPositionLabelOrButtonsPassesUnchanged)
{
    Calc();
    // Both corrections are on, so the absence of marks comes from the frames and not from the
    // options.
    Detect({{L"COORDINATES_CORRECTION_GPS", L"Да"}, {L"COORDINATES_CORRECTION_RFID", L"Да"}});
    Situation();
    VMarkerDetector detector;
    for (double x : {0.0, 1.0, 2.0})
    {
        auto f = GpsFrameAt(x);
        PutAndTake(detector, f);
        EXPECT_TRUE(f->marks.empty());
    }
    detector.Flush();
    EXPECT_TRUE(detector.Empty());
}

TEST(MarkerDetector, AKmPostByCoordinateTakesTheCorrectedCoordinate)
{
    Calc();
    Detect({{L"IDENTIFY_KM_BY_GPS", L"Нет"}, {L"NO_CORRECTION_DELAY", L"Да"}});
    const VSituation& s = Situation();
    // The uncorrected 2100 m must not lead to km 5, otherwise the final check would pass without
    // any correction.
    ASSERT_NE(s.GetNearestKm(2100).km, 5);
    // The passport km post 0x1f at 1000 m found at 1800 m: a correction of
    // 800 m, so 2100 m is corrected to 1300 m, nearest to km 5.
    struct ClearModel
    {
        // Runs even when an ASSERT below ends the test early, so the bound marker does not leak
        // into other tests. The lock in the block below is declared later and thus released first,
        // which lets this destructor take the non-recursive mutex.
        ~ClearModel()
        {
            std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
            VCoordCorrection::Instance().Clear();
        }
    } clearModel;
    {
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        VCoordCorrection& model = VCoordCorrection::Instance();
        model.Reset(s.GetAprinfo());
        model.Bind(VCoordMarker(-1, 1800, 0x1f, VCoordMarker::KM_POST, 0, 0, VDateTime(),
                                L"измерения"));
        // Checks the model by itself first: 1800 - 1000 = 800, and 2100 - 800 = 1300. A failure
        // here points at the setup and not at the detector.
        ASSERT_DOUBLE_EQ(model.Correct(2100), 1300);
    }
    VMarkerDetector detector;
    auto f = GpsFrameAt(2100);
    f->buttonFlags.Set(6, true);
    PutAndTake(detector, f);
    EXPECT_EQ(Mark(f, VCoordMarker::KM_POST), 5);
}
