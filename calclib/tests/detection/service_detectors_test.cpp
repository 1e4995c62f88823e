// The service detectors: correlation of the gauge channels, their zero
// offset and the wheel diameter, reported at the end of the ride.
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/framework_kit.h"

#include "baselib/tests/log_capture.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/detection/service_detectors.h"
#include "calclib/live/coord_correction.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/service_oversteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace
{
// The gauge read from the main channel.
class ServiceDetectorsTest : public setkit::DetectorSetTest
{
protected:
    void SetUp() override
    {
        // The option is set after the base set-up, so that set-up cannot overwrite it.
        DetectorSetTest::SetUp();
        SetDetectOption(L"WIDTH_SOURCE", L"стандарт");
    }
};

// A gauge frame at x with the four channels' values.
VRtParameterPtr ServiceFrame(double x, float main, float ppr, float front, float back)
{
    auto f = setkit::FrameAt(x);
    f->width.value = main;
    f->ppr.pprWidth.value = ppr;
    f->widthFront.value = front;
    f->widthBack.value = back;
    // Both corruption marks are cleared on all four channels, so a reading can be left out only
    // for its value, the curve side or an option, never for a mark left on the frame.
    for (VRtFloatChannel* c : {&f->width, &f->ppr.pprWidth, &f->widthFront, &f->widthBack})
        c->corrupt = c->handCorrupt = false;
    return f;
}

std::vector<std::wstring> Descriptions(const std::vector<VBasicOverstepPtr>& records)
{
    std::vector<std::wstring> texts;
    for (const auto& r : records)
        texts.push_back(r->GetDescription());
    return texts;
}
} // namespace

TEST(ServiceDetectorRules, CorrelationReportAndLastCoordinate)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(IsCorrelationReported(10001, 0.9)) << "0.9 itself is enough";
    EXPECT_TRUE(IsCorrelationReported(10001, 0.8999));
    EXPECT_FALSE(IsCorrelationReported(10000, 0.5)) << "more than 10,000 pairs are needed";
    // A NaN makes every ordered comparison false, so a plain test for "below 0.9" would pass it as
    // good. It has to be reported, though still only with enough pairs, as the next check shows.
    EXPECT_TRUE(IsCorrelationReported(10001, nan)) << "a stuck channel was reported healthy";
    EXPECT_FALSE(IsCorrelationReported(10000, nan));

    struct Case
    {
        double stored;
        double x;
        double result;
    };
    // A stored 0 means nothing is stored yet, and the first coordinate is taken as it is, 100.3.
    // After that a larger coordinate is rounded down, 101.7 to 101, and a smaller or equal one
    // changes nothing.
    for (const Case& c : {Case{0, 100.3, 100.3}, Case{100.3, 101.7, 101}, Case{101, 100.2, 101},
                          Case{101, 101, 101}, Case{0, 0, 0}})
    {
        double s = c.stored;
        UpdateServiceCoord(s, c.x);
        EXPECT_EQ(s, c.result) << c.stored << " " << c.x;
    }
}

TEST_F(ServiceDetectorsTest, CorrelationVerificatorReportsChannelsThatDoNotFollowTheGauge)
{
    SetDetectOption(L"USE_WIDTH_PPR", L"Нет");
    VCorrelationVerificator detector;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This is just past the 10,000 pairs that must be exceeded before a correlation is reported.
    constexpr int frames = 10050;
    for (int i = 0; i < frames; ++i)
    {
        // Gauge and back swing by the same 5 mm but at different rates, 0.1 against 1.7 radians a
        // frame, so over the ride they hardly correlate. The front stays at 1530 and has no
        // variation at all.
        const float gauge = 1520 + static_cast<float>(std::sin(i * 0.1) * 5);
        // A front channel that is stuck; a back channel of its own.
        const float back = 1520 + static_cast<float>(std::sin(i * 1.7) * 5);
        detector.Put(ServiceFrame(100 + i * 0.25, gauge, gauge, 1530, back));
    }
    // A reading that is no number is left out of the sums.
    detector.Put(ServiceFrame(100 + frames * 0.25, 1520, 1520, 1530, static_cast<float>(nan)));
    // Only the back reading of the last frame is NaN, so index 0 still counts that frame, 10051
    // pairs, while index 3 stays at 10050.
    EXPECT_EQ(detector.GetCorrelation(0).GetCount(), static_cast<uint64_t>(frames + 1));
    EXPECT_EQ(detector.GetCorrelation(1).GetCount(), 0u) << "a switched-off channel gathers nothing";
    EXPECT_EQ(detector.GetCorrelation(3).GetCount(), static_cast<uint64_t>(frames));
    // A single NaN added to a running sum would stay in it for good, so the result itself is
    // checked as well as the count.
    EXPECT_FALSE(std::isnan(detector.GetCorrelation(3).GetCorrelation()));

    // The capture has to exist before Finish, which is where the records are made and logged.
    VLogCapture log(VLogCapture::EveryLevel{});
    detector.Finish();
    const auto records = framekit::DrainAll<VBasicOverstepPtr>(detector);
    ASSERT_EQ(framekit::Tags(records), (std::vector<uint32_t>{10033, 10034}));
    // 100 + 10050 * 0.25 = 2612.5. This detector keeps the fraction, and absCoord lies 1 m before
    // the end of the ride, at 2611.5.
    const double last = 100 + frames * 0.25;
    EXPECT_EQ(records[0]->GetValue(), 0) << "a stuck channel correlates as 0";
    // The value is rounded to one decimal with halves going up: 0.04 would give 0 and 0.06 would
    // give 0.1.
    EXPECT_EQ(records[1]->GetValue(),
              std::floor(detector.GetCorrelation(3).GetCorrelation() * 10 + 0.5) / 10);
    for (const auto& r : records)
    {
        EXPECT_NE(dynamic_cast<const VWidthCorrelationOverstep*>(r.get()), nullptr);
        EXPECT_EQ(r->start, last);
        EXPECT_EQ(r->end, last);
        EXPECT_EQ(r->absCoord, last - 1);
        EXPECT_EQ(r->GetLength(), 1);
        EXPECT_EQ(r->GetDegree(), 0u);
    }
    // Each record's description is logged once at level 2, in the order in which the records leave
    // the detector.
    EXPECT_EQ(log.At(2), Descriptions(records));
}

TEST_F(ServiceDetectorsTest, WidthZeroReportsAMeanOffsetAboveTwoMillimetres)
{
    VWidthZeroDetector detector;
    const auto put = [&](int count, double from, int32_t curve, float front, float back)
    {
        for (int i = 0; i < count; ++i)
        {
            auto f = ServiceFrame(from + i * 0.25, 1520, 1520, front, back);
            f->curveSide = curve;
            detector.Put(f);
        }
    };
    // The front is 2.0 mm off and the back 2.05 mm, which rounds to 2.1, so the two channels fall
    // on either side of the limit. 1001 frames are one more than the count that is still too few.
    put(1001, 100.1, 0, 1518, 1517.95f);
    // Curve frames change no statistics.
    put(50, 400, 1, 1500, 1500);
    EXPECT_EQ(detector.GetStatistics(2).count, 1001u);
    EXPECT_EQ(detector.GetStatistics(0).count, 1001u);
    // The straight frames end at 350.1 and the curve frames at 412.25. Curve frames are kept out
    // of the statistics but still move the coordinate.
    EXPECT_EQ(detector.GetLastCoord(), 412) << "rounded down while the coordinate grows";

    VLogCapture log(VLogCapture::EveryLevel{});
    detector.Finish();
    const auto records = framekit::DrainAll<VBasicOverstepPtr>(detector);
    ASSERT_EQ(framekit::Tags(records), (std::vector<uint32_t>{10030}))
        << "an offset of exactly 2.0 mm is no finding";
    const auto& zero = dynamic_cast<const VWidthZeroOverstep&>(*records[0]);
    EXPECT_EQ(zero.GetValue(), 2.1);
    EXPECT_EQ(zero.share, 2.1);
    EXPECT_EQ(zero.comments, std::vector<std::wstring>{L"0.00"});
    EXPECT_EQ(zero.absCoord, 412);
    EXPECT_EQ(zero.GetLength(), 1);
    EXPECT_EQ(log.At(2), Descriptions(records));

    // The offset of 10 mm is far above the limit, so only the number of frames can hold the record
    // back.
    VWidthZeroDetector few;
    for (int i = 0; i < 1000; ++i)
        few.Put(ServiceFrame(100 + i, 1520, 1520, 1510, 1510));
    few.Finish();
    EXPECT_TRUE(few.Empty()) << "1000 differences are too few";
}

TEST_F(ServiceDetectorsTest, WheelDiameterReportsTheCoordinateErrorOfTheBindings)
{
    struct Case
    {
        double error;
        double value;
        const wchar_t* comment;
    };
    // The error is rounded to one decimal, and the verdict changes between 4.94 and 4.96: the
    // latter counts as 5.0, which is already out of the norm. A negative error of the same size
    // fails too.
    for (const Case& c : {Case{4.96, 5.0, L"не в норме"}, Case{4.94, 4.9, L"в норме"},
                          Case{-5.0, -5.0, L"не в норме"}})
    {
        const VWheelDiameterOverstep record(1234.4, c.error, Situation());
        EXPECT_DOUBLE_EQ(record.GetValue(), c.value) << c.error;
        EXPECT_DOUBLE_EQ(record.GetRealAttr1(), c.value);
        EXPECT_DOUBLE_EQ(record.GetRealAttr2(), c.value);
        EXPECT_EQ(record.comments, std::vector<std::wstring>{c.comment});
        EXPECT_EQ(record.GetType(), 10038u);
        EXPECT_EQ(record.GetLength(), 1);
        // The coordinate 1234.4 is expected to fall in the same kilometre as the whole metre 1234.
        EXPECT_EQ(record.GetWayCoord().km, Situation().GetRealCoord(1234).km);
    }

    {
        // The correction is one instance shared by the whole process, so a binding left by another
        // test would spoil the "no binding" case. The block releases the mutex before the detector
        // runs, because a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        VCoordCorrection::Instance().Clear();
    }
    VWheelDiameterDetector none;
    none.Put(setkit::FrameAt(100));
    none.Finish();
    EXPECT_TRUE(none.Empty()) << "no binding, no record";

    // One km post bound without delay makes a line of slope 0.
    SetDetectOption(L"NO_CORRECTION_DELAY", L"Да");
    VAprinfo apr(1);
    apr.markers_passport.Append(VCoordMarker(-1, 1000, 1, 1, 0, 0, VDateTime(), L"паспорт"));
    apr.markers_passport.Sort();
    {
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        VCoordCorrection::Instance().Reset(apr, 18, 30);
        // The measured post lies at 1003 against 1000 in the passport. A single binding shows a
        // constant shift of 3 m but no growth with distance, so the reported error is 0.
        VCoordCorrection::Instance().Bind(VCoordMarker(-1, 1003, 1, 1, 0, 0, VDateTime(), L"измерения"));
        // Without a binding the detector stays empty, and the checks on the record would fail for
        // the wrong reason.
        ASSERT_TRUE(VCoordCorrection::Instance().HasBindings());
    }
    VWheelDiameterDetector detector;
    detector.Put(setkit::FrameAt(100.6));
    detector.Put(setkit::FrameAt(150.6));
    detector.Finish();
    const auto records = framekit::DrainAll<VBasicOverstepPtr>(detector);
    {
        // The shared state is cleared before the ASSERT on the record count, which would leave the
        // test at once on failure and pass the binding on to later tests.
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        VCoordCorrection::Instance().Clear();
    }
    ASSERT_EQ(records.size(), 1u);
    // The first frame stores 100.6 as it is; the second is larger and is rounded down, 150.6 to
    // 150.
    EXPECT_EQ(records[0]->absCoord, 150);
    EXPECT_EQ(records[0]->GetValue(), 0);
    EXPECT_EQ(records[0]->comments, std::vector<std::wstring>{L"в норме"});
}
