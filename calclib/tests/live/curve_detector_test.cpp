// The live curve detector: runs of frames beyond the detection range, their
// turning angle, the acceptance tests, curve sides, curve-end marks and the
// log line of each curve.
#include "calclib/tests/live/test_kit.h"

#include "baselib/tests/log_capture.h"
#include "calclib/live/curve_detector.h"
#include "calclib/live/zero_line_creator.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace
{
// A frame at x whose curvature and mean curvature are c, its course corrupt
// (the angle then comes from the curvature).
VRtParameterPtr CdFrame(double x, double c)
{
    VRtParameterPtr f = rtkit::Frame(x);
    rtkit::Valid(f->curv, static_cast<float>(c));
    rtkit::Valid(f->midCurv, static_cast<float>(c));
    f->kurs.handCorrupt = true;
    return f;
}

void CdSetUp(const rtkit::Settings& detect = {})
{
    rtkit::Calc();
    rtkit::Detect(detect);
    rtkit::Situation();
    VLog::Instance().SetLevel(4);
}

// Puts frames from a to b (inclusive, step 0.25 m) at curvature c.
void CdPutRun(VCurveDetector& d, double a, double b, double c,
              std::vector<VRtParameterPtr>* frames = nullptr)
{
    for (double x = a; x <= b + 1e-9; x += 0.25)
    {
        VRtParameterPtr f = CdFrame(x, c);
        if (frames)
            frames->push_back(f);
        d.Put(f);
    }
}
} // namespace

TEST(VCurveDetector, TwoFramesThirtyMetresApart)
{
    CdSetUp();
    const std::deque<VRtParameterPtr> run = {CdFrame(100, 3), CdFrame(130, 3)};
    EXPECT_NEAR(GetCurveAngle(run), 0.0018, 1e-12);
    EXPECT_EQ(GetCurveDetectionRange(), 2.0);

    // Runs of two frames, not cut (curvature at most 4 x range).
    struct Case
    {
        double x;          // first frame; high speed on [1000, 2000]
        double length;     // to the second frame
        double curvature;  // of both
        bool passportTest; // the passport curve of side 1 lies on [400, 900]
        bool curve;
    };
    const Case cases[] = {
        {100, 30, 3, false, false},   // 6.2' against 40'
        {1100, 30, 3, false, false},  // 6.2' against 20'
        {100, 90, 6, false, false},   // 37.1' against 40'
        {1100, 90, 6, false, true},   // 37.1' against 20'
        {100, 150, 7, false, true},   // 72.2', radius 7143 m
        {100, 300, 4.9, false, false}, // 101', but radius 10204 m
        {1100, 300, 4.9, false, true}, // below 15000 m on a high-speed section
        {500, 30, 3, false, false},   // passport curve, but no passport test
        {500, 30, 3, true, true},     // the passport accepts it
        {100, 30, 3, true, false},    // no passport curve there
    };
    for (const Case& c : cases)
    {
        VLogCapture log;
        VCurveDetector d(1, c.passportTest);
        d.Put(CdFrame(c.x, c.curvature));
        d.Put(CdFrame(c.x + c.length, c.curvature));
        EXPECT_FALSE(d.Ready());
        d.Put(CdFrame(c.x + c.length + 1, 0));
        const auto out = rtkit::Drain(d);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0]->curveSide, c.curve ? 1 : 0) << c.x << " " << c.curvature;
        EXPECT_EQ(out[1]->curveSide, c.curve ? 1 : 0);
        EXPECT_EQ(out[2]->curveSide, 0);
        EXPECT_EQ(log.At(4).size(), c.curve ? 1u : 0u) << c.x << " " << c.curvature;
    }

    VLogCapture log;
    VCurveDetector d(1, true);
    d.Put(CdFrame(500, 3));
    d.Put(CdFrame(530, 3));
    d.Put(CdFrame(531, 0));
    EXPECT_EQ(log.At(4), std::vector<std::wstring>{
                             L"4 км 500 м - 4 км 530 м обнаружена кривая, угол поворота: "
                             L"0°6'11.2767\", длина: 30, радиус: 16667, паспорт: да"});
}

TEST(VCurveDetector, RunEndsAtTheRangeAndAtNaN)
{
    CdSetUp();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        int32_t side;
        double value;
        bool extends;
    };
    const Case cases[] = {
        {1, 2.0, false},  {1, 2.001, true},  {1, nan, false},   {1, -50, false},
        {-1, -2.0, false}, {-1, -2.001, true}, {-1, nan, false}, {-1, 50, false},
    };
    for (const Case& c : cases)
    {
        VCurveDetector d(c.side, false);
        d.Put(CdFrame(10, 3 * c.side));
        d.Put(CdFrame(11, 3 * c.side));
        d.Put(CdFrame(12, c.value));
        EXPECT_EQ(d.GetPendingCount(), c.extends ? 3u : 0u) << c.side << " " << c.value;
        EXPECT_EQ(rtkit::Drain(d).size(), c.extends ? 0u : 3u);
    }
    // A frame that an earlier detector gave a side ends the run too.
    VCurveDetector d(1, false);
    d.Put(CdFrame(10, 3));
    VRtParameterPtr taken = CdFrame(11, 3);
    taken->curveSide = -1;
    d.Put(taken);
    EXPECT_EQ(rtkit::Drain(d).size(), 2u);
    EXPECT_EQ(taken->curveSide, -1);
}

TEST(VCurveDetector, RideStartingInsideACurve)
{
    CdSetUp();
    // 40 m at curvature 10: 27.5', beyond 4 x range, below 40' but above 20'.
    VLogCapture log;
    VCurveDetector d(1, false);
    std::vector<VRtParameterPtr> frames;
    CdPutRun(d, 0, 40, 10, &frames);
    d.Put(CdFrame(41, 0));
    EXPECT_EQ(rtkit::Drain(d).size(), frames.size() + 1);
    for (const auto& f : frames)
        ASSERT_EQ(f->curveSide, 1);
    ASSERT_EQ(log.At(4).size(), 1u);
    EXPECT_TRUE(log.At(4)[0].starts_with(
        L"4 км 0 м - 4 км 40 м обнаружена кривая в начале проезда, угол поворота: 0°27'"))
        << log.At(4)[0];
    EXPECT_EQ(frames.front()->marks, (std::map<int32_t, int32_t>{{2, 0}}));
    EXPECT_EQ(frames.back()->marks, (std::map<int32_t, int32_t>{{3, 0}}));

    // The same run inside the ride (curvature 7, not cut): no curve.
    VCurveDetector inside(1, false);
    CdPutRun(inside, 0, 40 * 10.0 / 7, 7, &frames);
    inside.Put(CdFrame(100, 0));
    EXPECT_EQ(rtkit::Drain(inside).back()->curveSide, 0);
}

TEST(VCurveDetector, MarksCarryTheSignedCourseDifference)
{
    CdSetUp();
    struct Case
    {
        double first, last; // coordinates of the run's two frames
        std::map<int32_t, int32_t> firstMarks, lastMarks;
    };
    const Case cases[] = {
        {100, 200, {{2, 3}}, {{3, 3}}},  // 2.6 rad rounds to 3
        {200, 100, {{3, -3}}, {{2, -3}}}, // backwards: the smaller coordinate is the last
        {100, 100, {{3, 3}}, {{2, 3}}},   // equal: the first gets 3
    };
    for (const Case& c : cases)
    {
        VCurveDetector d(1, false);
        // Beyond 4 x range so that the zero-length run counts as cut.
        VRtParameterPtr f = CdFrame(c.first, 10), l = CdFrame(c.last, 10);
        rtkit::Valid(f->kurs, 0.0f);
        rtkit::Valid(l->kurs, 2.6f);
        d.Put(f);
        d.Put(l);
        d.Put(CdFrame(300, 0));
        EXPECT_EQ(f->marks, c.firstMarks) << c.first << " " << c.last;
        EXPECT_EQ(l->marks, c.lastMarks) << c.first << " " << c.last;
        EXPECT_EQ(f->curveSide, 1);
    }
}

TEST(VCurveDetector, FlushEvaluatesWithoutMarks)
{
    CdSetUp();
    struct Case
    {
        double curvature;
        const wchar_t* text; // after "обнаружена кривая"
    };
    // 60 m at 10 (cut, 41'); 100 m at 7 (48').
    const Case cases[] = {{10, L" в конце проезда,"}, {7, L","}};
    for (const Case& c : cases)
    {
        VLogCapture log;
        VCurveDetector d(1, false);
        d.Put(CdFrame(0, 0));
        std::vector<VRtParameterPtr> frames;
        CdPutRun(d, 100, c.curvature == 10 ? 160 : 200, c.curvature, &frames);
        EXPECT_EQ(rtkit::Drain(d).size(), 1u);
        d.Flush();
        EXPECT_EQ(rtkit::Drain(d), frames);
        for (const auto& f : frames)
        {
            EXPECT_EQ(f->curveSide, 1);
            EXPECT_TRUE(f->marks.empty());
        }
        ASSERT_EQ(log.At(4).size(), 1u);
        EXPECT_NE(log.At(4)[0].find(std::wstring(L"обнаружена кривая") + c.text),
                  std::wstring::npos)
            << log.At(4)[0];
    }
    // Nothing pending: Flush releases nothing and logs nothing.
    VCurveDetector d(-1, false);
    d.Flush();
    EXPECT_TRUE(d.Empty());
}

TEST(VCurveDetector, AngleFromTheCourseOrTheCurvature)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const wchar_t* useCourse;
        bool firstCorrupt;
        double lastCourse;
        double expected;
    };
    // Two frames 100 m apart at curvature 5: 0.01 rad by the trapezoids.
    const Case cases[] = {
        {L"Да", false, 0.5, 0.4},   {L"Да", true, 0.5, 0.01},  {L"Нет", false, 0.5, 0.01},
        {L"Да", false, nan, 0.01},  {L"Да", false, 0.1, 0.0},
    };
    for (const Case& c : cases)
    {
        CdSetUp({{L"USE_COURSE", c.useCourse}});
        VRtParameterPtr f = CdFrame(100, 5), l = CdFrame(200, 5);
        rtkit::Valid(f->kurs, 0.1f);
        rtkit::Valid(l->kurs, static_cast<float>(c.lastCourse));
        f->kurs.handCorrupt = c.firstCorrupt;
        EXPECT_NEAR(GetCurveAngle({f, l}), c.expected, 1e-6) << c.useCourse << c.lastCourse;
    }
    CdSetUp();
    // One frame, zero length, NaN curvature: defined answers.
    EXPECT_EQ(GetCurveAngle({CdFrame(100, 5)}), 0.0);
    EXPECT_EQ(GetCurveAngle({}), 0.0);
    EXPECT_EQ(GetCurveAngle({CdFrame(100, 5), CdFrame(100, 5)}), 0.0);
    EXPECT_TRUE(std::isnan(GetCurveAngle({CdFrame(100, 5), CdFrame(110, nan)})));
    for (bool highSpeed : {false, true})
    {
        EXPECT_FALSE(IsCurveAccepted(nan, 100, highSpeed));
        EXPECT_FALSE(IsCutCurveAccepted(nan, highSpeed));
        EXPECT_FALSE(IsZeroLineCurveAccepted(nan, 100, highSpeed));
    }
    // The limits are whole arc minutes: 40' and 20', half of each 20' and 10'.
    const double minute = M_PI / 180 / 60;
    EXPECT_FALSE(IsCurveAccepted(39.99 * minute, 26, false));
    EXPECT_TRUE(IsCurveAccepted(40.01 * minute, 26, false));
    EXPECT_FALSE(IsCurveAccepted(-40.01 * minute, 25, false));
    EXPECT_TRUE(IsCurveAccepted(-20.01 * minute, 26, true));
    EXPECT_TRUE(IsCutCurveAccepted(-20.01 * minute, false));
    EXPECT_FALSE(IsCutCurveAccepted(9.99 * minute, true));
    EXPECT_TRUE(IsZeroLineCurveAccepted(10.01 * minute, 26, true));
    EXPECT_FALSE(IsZeroLineCurveAccepted(19.99 * minute, 26, false));
    EXPECT_FALSE(IsZeroLineCurveAccepted(20.01 * minute, 25, false));
}

TEST(VCurveDetector, FourDetectorsInChainOrder)
{
    CdSetUp({{L"USE_COURSE", L"Нет"}});
    VDataChain<VRtParameterPtr> chain;
    for (const auto& [side, passport] :
         {std::pair{-1, false}, std::pair{1, false}, std::pair{-1, true}, std::pair{1, true}})
        chain.Add(boost::make_shared<VCurveDetector>(side, passport));

    // Left [1100, 1400] at -8 and right [2100, 2400] at 8 (2.75 degrees
    // each, not cut: 8 is not beyond 4 x range); [500, 800] at 3 lies on the
    // passport's right curve, radius 16667 m: only the passport test takes it.
    auto curvature = [](double x)
    {
        if (x >= 1100 && x <= 1400)
            return -8.0;
        if (x >= 2100 && x <= 2400)
            return 8.0;
        if (x >= 500 && x <= 800)
            return 3.0;
        return 0.0;
    };
    VLogCapture log;
    std::vector<VRtParameterPtr> in, out;
    for (int i = 0; i < 12000; ++i)
    {
        const double x = i * 0.25;
        in.push_back(CdFrame(x, curvature(x)));
        chain.Put(in.back());
        for (const auto& f : rtkit::Drain(chain))
            out.push_back(f);
    }
    chain.Flush();
    for (const auto& f : rtkit::Drain(chain))
        out.push_back(f);
    ASSERT_EQ(out, in);

    for (const auto& f : out)
    {
        const double c = curvature(f->absCoord);
        ASSERT_EQ(f->curveSide, c < 0 ? -1 : (c > 0 ? 1 : 0)) << f->absCoord;
        ASSERT_EQ(f->midCurv.value, static_cast<float>(c));
        ASSERT_EQ(f->curv.value, static_cast<float>(c));
        // The passport pair marks the ends of what it finds too.
        const bool end = f->absCoord == 500 || f->absCoord == 800 || f->absCoord == 1100 ||
                         f->absCoord == 1400 || f->absCoord == 2100 || f->absCoord == 2400;
        ASSERT_EQ(f->marks.size(), end ? 1u : 0u) << f->absCoord;
    }
    EXPECT_EQ(in[4400]->marks, (std::map<int32_t, int32_t>{{2, 0}}));
    EXPECT_EQ(in[5600]->marks, (std::map<int32_t, int32_t>{{3, 0}}));
    EXPECT_EQ(log.At(4),
              (std::vector<std::wstring>{
                  L"4 км 500 м - 4 км 800 м обнаружена кривая, угол поворота: 1°1'52.7665\", "
                  L"длина: 300, радиус: 16667, паспорт: да",
                  L"5 км 100 м - 5 км 400 м обнаружена кривая, угол поворота: -2°45'0.7107\", "
                  L"длина: 300, радиус: 6250, паспорт: нет",
                  L"7 км 100 м - 7 км 400 м обнаружена кривая, угол поворота: 2°45'0.7107\", "
                  L"длина: 300, радиус: 6250, паспорт: нет"}));
}

// The current situation, once set, stays set: a fresh process without one.
TEST(LiveCurveElements, WithoutASituationTheConstructorsFail)
{
    const auto root = testprofile::MakeTempFolder("profile");
    EXPECT_EQ(testprofile::RunChildTest("LiveCurveElementsChild.DISABLED_NoSituation", root), 0);
    std::filesystem::remove_all(root);
}

TEST(LiveCurveElementsChild, DISABLED_NoSituation)
{
    rtkit::Calc();
    rtkit::Detect();
    ASSERT_FALSE(VSingleton<VSituation>::Instance().IsInitialized());
    for (const auto& make : std::vector<std::function<void()>>{
             [] { VCurveDetector(1, false); }, [] { VCurveDetector(-1, true); },
             [] { VZeroLineCreator(); }})
    {
        try
        {
            make();
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("Object class VSituation is not initialaized."),
                      std::string::npos)
                << e.what();
        }
    }
    testprofile::MarkChildRan();
}
