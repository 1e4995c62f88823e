// The live zero-line creator: which runs reach the situation's zero-line
// builds, with which frames, side and flag; cut runs completed by mirroring;
// the release of the held frames.
#include "calclib/tests/live/test_kit.h"

#include "baselib/tests/log_capture.h"
#include "calclib/live/zero_line_creator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// One recorded call. The coordinates show the extent of the run, while the frame pointers tell a
// held frame from a mirrored copy at the same place.
struct ZlCall
{
    char kind; // 'P' plan, 'L' level
    int32_t side;
    bool flag;
    std::vector<double> coords;
    std::vector<VRtParameterPtr> frames;
};

// Stands in for the builder that the creator hands its finished runs to. It only notes the calls,
// so the zero lines of the situation stay out of these tests.
class ZlRecorder : public VZeroLineCurveBuilder
{
public:
    void AddPlanZeroLineCurve(const std::deque<VRtParameterPtr>& run, int32_t side,
                              bool flag) override
    {
        Record('P', run, side, flag);
    }
    void AddLevelZeroLineCurve(const std::deque<VRtParameterPtr>& run, int32_t side,
                               bool flag) override
    {
        Record('L', run, side, flag);
    }
    std::vector<ZlCall> calls;

private:
    void Record(char kind, const std::deque<VRtParameterPtr>& run, int32_t side, bool flag)
    {
        // The run arrives by reference and is copied here, since the test reads it long after the
        // call has returned.
        ZlCall call{kind, side, flag, {}, {run.begin(), run.end()}};
        for (const auto& f : run)
            call.coords.push_back(f->absCoord);
        calls.push_back(std::move(call));
    }
};

// A frame at x on the curve side, at curvature c (course corrupt), with mean
// level m and level weights wl (left) and wr (right).
VRtParameterPtr ZlFrame(double x, int32_t side, double c = 0, double m = 0, double wl = 1,
                        double wr = 1)
{
    // Frame() numbers its channels upwards, which leaves 15 in curv and 34 in midCurv. Without the
    // lines below even a straight frame would look like part of a curve.
    VRtParameterPtr f = rtkit::Frame(x);
    f->curveSide = side;
    rtkit::Valid(f->curv, static_cast<float>(c));
    rtkit::Valid(f->midCurv, static_cast<float>(c));
    rtkit::Valid(f->midLevel, static_cast<float>(m));
    rtkit::Valid(f->levelWeightLeft, static_cast<float>(wl));
    rtkit::Valid(f->levelWeightRight, static_cast<float>(wr));
    f->kurs.handCorrupt = true;
    return f;
}

// Drives one creator over a series of frames and keeps what went in and what came out. Options and
// situation are set before the creator is made. The recorder is declared before the creator, so it
// exists first and is destroyed last.
struct ZlRide
{
    explicit ZlRide(const rtkit::Settings& detect = {})
    {
        rtkit::Calc();
        rtkit::Detect(detect);
        rtkit::Situation();
        // The messages about cut runs are logged at level 4, and the tests below read them at that
        // level.
        VLog::Instance().SetLevel(4);
        creator = std::make_unique<VZeroLineCreator>(recorder);
    }
    void Put(const VRtParameterPtr& f)
    {
        in.push_back(f);
        creator->Put(f);
        // Draining after each frame lets a test see at which frame a release happens, not only
        // what has left by the end.
        for (const auto& o : rtkit::Drain(*creator))
            out.push_back(o);
    }
    // Frames 1 m apart from a to b inclusive.
    template <class... Args> void Run(int a, int b, Args... args)
    {
        for (int x = a; x <= b; ++x)
            Put(ZlFrame(x, args...));
    }
    void Flush()
    {
        creator->Flush();
        for (const auto& o : rtkit::Drain(*creator))
            out.push_back(o);
    }
    std::shared_ptr<ZlRecorder> recorder = std::make_shared<ZlRecorder>();
    std::unique_ptr<VZeroLineCreator> creator;
    // Both lists hold the same shared pointers, so out == in means that no frame was lost, copied,
    // repeated or moved in the order.
    std::vector<VRtParameterPtr> in, out;
};

std::vector<double> ZlCoords(double a, double b, double step = 1)
{
    std::vector<double> v;
    // The end is included, and a negative step counts down to it.
    for (double x = a; step > 0 ? x <= b : x >= b; x += step)
        v.push_back(x);
    return v;
}
} // namespace

TEST(VZeroLineCreator, PlanRunsWithTheirSideAndFlag)
{
    struct Case
    {
        const wchar_t* passport;
        int32_t side;
        double curvature; // over [100, 200]
        bool call;
        bool flag;
    };
    // The angles follow from a curvature given as 50000 / radius: 20 over 100 m turns by 20 * 100
    // / 50000 = 0.04 rad, about 137'. In the same way 3 gives 0.006 rad or 20.6', just over the
    // limit of 20', and 2.9 gives 19.9' and no call. The flag is false only for the passport
    // option "нет".
    const Case cases[] = {
        {L"автоматический выбор", 1, 20, true, true}, // 137'
        {L"кривые ДИ", -1, -20, true, true},
        {L"кривые ФОРСАТ", 1, 20, true, true},
        {L"кривые ОРТЕКС-5", 1, 20, true, true},
        {L"нет", 1, 20, true, false},
        {L"автоматический выбор", 1, 3, true, true},    // 20.6' against 20'
        {L"автоматический выбор", 1, 2.9, false, false}, // 19.9'
    };
    for (const Case& c : cases)
    {
        ZlRide ride(rtkit::Settings{{L"PASSPORT", c.passport}});
        ride.Run(0, 99, 0);
        // The mean level stays 0 here, so no level run can add a second call to the count below.
        ride.Run(100, 200, c.side, c.curvature);
        ride.Run(201, 300, 0);
        ASSERT_EQ(ride.recorder->calls.size(), c.call ? 1u : 0u) << c.curvature;
        if (c.call)
        {
            const ZlCall& call = ride.recorder->calls[0];
            EXPECT_EQ(call.kind, 'P');
            EXPECT_EQ(call.side, c.side);
            EXPECT_EQ(call.flag, c.flag) << c.passport;
            EXPECT_EQ(call.coords, ZlCoords(100, 200));
        }
        ride.Flush();
        EXPECT_EQ(ride.out, ride.in);
    }
}

TEST(VZeroLineCreator, LevelRunsNeedTheirSideAndTheirSign)
{
    struct Case
    {
        const char* what;
        int32_t side;      // curve side of the frames
        int onSide;        // frames of [100, 199] on that side, from the first
        double level;      // mean level over [100, 199]
        double weight;     // both weights
        int32_t callSide;  // 0: no call
        const wchar_t* useLevel;
    };
    // The first and third rows fix the share of frames on the run's side: 51 of 100 are enough, 50
    // are not. In the row with the sign against the side, level -10 times weight -1 gives +10 as
    // in the first row, yet no call comes, so the sign of the level itself must fit the side.
    const Case cases[] = {
        {"right", 1, 51, 10, 1, 1, L"Да"},
        {"left", -1, 100, -10, 1, -1, L"Да"},
        {"50 on the side", 1, 50, 10, 1, 0, L"Да"},
        {"other side", -1, 100, 10, 1, 0, L"Да"},
        {"below MIN_LEVEL", 1, 100, 4.9, 1, 0, L"Да"},
        {"sign against the side", 1, 100, -10, -1, 0, L"Да"},
        {"level off", 1, 100, 10, 1, 0, L"Нет"},
    };
    for (const Case& c : cases)
    {
        ZlRide ride(rtkit::Settings{{L"USE_LEVEL", c.useLevel}});
        ride.Run(0, 99, 0);
        // The curve side changes within the run while level and weight stay the same: with onSide
        // = 51, the frames from 100 to 150 carry the side and those from 151 to 199 carry 0.
        for (int x = 100; x <= 199; ++x)
            ride.Put(ZlFrame(x, x - 100 < c.onSide ? c.side : 0, 0, c.level, c.weight, c.weight));
        // The return to level 0 closes the run, so a call is expected before any flush.
        ride.Run(200, 300, 0);
        std::vector<ZlCall> levels;
        for (const ZlCall& call : ride.recorder->calls)
            if (call.kind == 'L')
                levels.push_back(call);
        ASSERT_EQ(levels.size(), c.callSide != 0 ? 1u : 0u) << c.what;
        if (c.callSide != 0)
        {
            EXPECT_EQ(levels[0].side, c.callSide);
            EXPECT_TRUE(levels[0].flag);
            EXPECT_EQ(levels[0].coords, ZlCoords(100, 199));
        }
        ride.Flush();
        EXPECT_EQ(ride.out, ride.in) << c.what;
    }
}

TEST(VZeroLineCreator, MirroringCopiesAboutTheEndFrame)
{
    auto run = [](std::initializer_list<double> xs)
    {
        std::deque<VRtParameterPtr> r;
        for (double x : xs)
            r.push_back(ZlFrame(x, 1));
        return r;
    };
    auto coords = [](const std::deque<VRtParameterPtr>& r)
    {
        std::vector<double> v;
        for (const auto& f : r)
            v.push_back(f->absCoord);
        return v;
    };
    std::deque<VRtParameterPtr> r = run({10, 11, 13});
    // Keeps the original pointers, so the checks can tell held frames from copies and see that
    // mirroring left the coordinates of the held ones alone.
    const std::deque<VRtParameterPtr> original = r;
    VZeroLineCreator::MirrorRunAtBegin(r);
    // Each coordinate x becomes 2 * 10 - x: 13 gives 7, 11 gives 9, and 10 gives a second 10. The
    // copies go in front in reverse order, so the run stays ascending.
    EXPECT_EQ(coords(r), (std::vector<double>{7, 9, 10, 10, 11, 13}));
    EXPECT_NE(r[2], original[0]); // a copy at the same coordinate
    EXPECT_EQ(r[3], original[0]);
    EXPECT_EQ(r[0]->midCurv.value, original[2]->midCurv.value);
    EXPECT_EQ(original[2]->absCoord, 13);

    r = run({10, 11, 13});
    VZeroLineCreator::MirrorRunAtEnd(r);
    // The mirror is now at 13: 13 gives 13 and 11 gives 15. Unlike at the beginning, the frame
    // farthest from the mirror is left out, so 10 gives no 16.
    EXPECT_EQ(coords(r), (std::vector<double>{10, 11, 13, 13, 15}));

    // Both ends: the end uses the longer run.
    r = run({10, 11, 13});
    VZeroLineCreator::MirrorRunAtBegin(r);
    VZeroLineCreator::MirrorRunAtEnd(r);
    // The run already extended to 7 is mirrored at 13, giving 13, 15, 16, 16 and 17. Its first
    // frame, at 7, is the one left out, so there is no 19. Changing the order of the two calls
    // would change the result.
    EXPECT_EQ(coords(r), (std::vector<double>{7, 9, 10, 10, 11, 13, 13, 15, 16, 16, 17}));

    // Descending, one frame, none.
    r = run({5, 3});
    VZeroLineCreator::MirrorRunAtEnd(r);
    EXPECT_EQ(coords(r), (std::vector<double>{5, 3, 3}));
    r = run({5});
    VZeroLineCreator::MirrorRunAtBegin(r);
    VZeroLineCreator::MirrorRunAtEnd(r);
    // The first call doubles the frame. The second then sees two frames, leaves out the first and
    // adds one copy, which makes three.
    EXPECT_EQ(coords(r), (std::vector<double>{5, 5, 5}));
    r.clear();
    VZeroLineCreator::MirrorRunAtBegin(r);
    VZeroLineCreator::MirrorRunAtEnd(r);
    EXPECT_TRUE(r.empty());
}

TEST(VZeroLineCreator, CutRunsAreMirroredAndLogged)
{
    const std::wstring planBegin = L"Обрезанная кривая в начале проезда (план)";
    const std::wstring planEnd = L"Обрезанная кривая в конце проезда (план)";
    const std::wstring levelBegin = L"Обрезанная кривая в начале проезда (уровень)";
    const std::wstring levelEnd = L"Обрезанная кривая в конце проезда (уровень)";

    {
        // The section starts inside a curve.
        ZlRide ride;
        VLogCapture log;
        ride.Run(0, 60, 1, 20, 10);
        ride.Run(61, 100, 0);
        ride.Flush();
        ASSERT_EQ(ride.recorder->calls.size(), 2u);
        // 61 copies from -60 to 0 come before the 61 held frames from 0 to 60. Coordinate 0
        // therefore stands twice, at index 60 as a copy and at index 61 as the held frame.
        std::vector<double> expected = ZlCoords(-60, 0);
        const std::vector<double> rest = ZlCoords(0, 60);
        expected.insert(expected.end(), rest.begin(), rest.end());
        for (const ZlCall& call : ride.recorder->calls)
        {
            EXPECT_EQ(call.coords, expected) << call.kind;
            EXPECT_EQ(call.side, 1);
            // The plan loses its flag; the level keeps its own.
            EXPECT_EQ(call.flag, call.kind == 'L') << call.kind;
            // The mirrored frames are new; the held ones are passed on.
            EXPECT_EQ(call.frames[61], ride.in[0]);
            EXPECT_NE(call.frames[60], ride.in[0]);
        }
        EXPECT_EQ(ride.recorder->calls[0].kind, 'P');
        EXPECT_EQ(log.At(4), (std::vector<std::wstring>{planBegin, levelBegin}));
        EXPECT_EQ(ride.out, ride.in);
    }
    {
        // The section ends inside a curve.
        ZlRide ride;
        VLogCapture log;
        ride.Run(0, 39, 0);
        ride.Run(40, 100, 1, 20, 10);
        // The run is still open at the newest frame, so nothing is handed over until the flush.
        EXPECT_TRUE(ride.recorder->calls.empty());
        ride.Flush();
        ASSERT_EQ(ride.recorder->calls.size(), 2u);
        std::vector<double> expected = ZlCoords(40, 100);
        const std::vector<double> rest = ZlCoords(100, 160);
        // The last value is dropped because the frame at 40 is not mirrored: the copies end at 2 *
        // 100 - 41 = 159, not at 160.
        expected.insert(expected.end(), rest.begin(), rest.end() - 1);
        for (const ZlCall& call : ride.recorder->calls)
        {
            EXPECT_EQ(call.coords, expected) << call.kind;
            EXPECT_EQ(call.flag, call.kind == 'L') << call.kind;
        }
        EXPECT_EQ(log.At(4), (std::vector<std::wstring>{planEnd, levelEnd}));
        EXPECT_EQ(ride.out, ride.in);
    }
    {
        // A run from the first to the newest frame: mirrored at both ends.
        ZlRide ride;
        VLogCapture log;
        ride.Run(0, 60, -1, -20, -10);
        ride.Flush();
        ASSERT_EQ(ride.recorder->calls.size(), 2u);
        for (const ZlCall& call : ride.recorder->calls)
        {
            EXPECT_EQ(call.side, -1);
            // Mirroring at the beginning makes 122 frames of the 61, from -60 to 60. Mirroring
            // these at the end leaves out the one at -60 and adds 121, the last at 2 * 60 + 59 =
            // 179.
            ASSERT_EQ(call.coords.size(), 122u + 121u);
            EXPECT_EQ(call.coords.front(), -60);
            EXPECT_EQ(call.coords[121], 60);
            EXPECT_EQ(call.coords[122], 60);
            EXPECT_EQ(call.coords.back(), 2 * 60 - (-59));
        }
        EXPECT_EQ(log.At(4), (std::vector<std::wstring>{planBegin, planEnd, levelBegin, levelEnd}));
    }
}

TEST(VZeroLineCreator, FramesLeaveOnceNoRunSpansThem)
{
    ZlRide ride;
    ride.Run(0, 9, 0);
    EXPECT_EQ(ride.out.size(), 10u);
    ride.Run(10, 59, 1, 20);
    EXPECT_EQ(ride.out.size(), 10u);
    // The 50 frames from 10 to 59 wait because their run is still open. The straight frame at 60
    // closes it and leaves together with them.
    EXPECT_EQ(ride.creator->GetHeldCount(), 50u);
    ride.Put(ZlFrame(60, 0));
    EXPECT_EQ(ride.out, ride.in);
    EXPECT_EQ(ride.creator->GetHeldCount(), 0u);

    // A run that turns back: the frames behind its first one stay held
    // while it spans them.
    ride.Run(61, 70, 0);
    for (int x = 80; x >= 65; --x)
        ride.Put(ZlFrame(x, -1, -20));
    // The 71 frames from 0 to 70 are out. The 16 from 80 down to 65 belong to the open run and
    // stay, even where their coordinates fall back below 70.
    EXPECT_EQ(ride.out.size(), 71u + 0u);
    EXPECT_EQ(ride.creator->GetHeldCount(), 16u);
    ride.Put(ZlFrame(64, 0));
    EXPECT_EQ(ride.out, ride.in);
    ride.Flush();
    EXPECT_EQ(ride.out, ride.in);
}

TEST(VZeroLineCreator, FlushProcessesPlanBeforeLevelAndRightBeforeLeft)
{
    // [0, 149]: right curve, level +10 on the right weight; [150, 209]: left
    // curve, level -10 with the right weight -1, so that both level runs are
    // open at the flush.
    ZlRide ride;
    ride.Run(0, 149, 1, 20, 10, 1, 1);
    ride.Run(150, 209, -1, -20, -10, 1, -1);
    // The curvature changes sign at 150, which ends the right plan run before the flush. The other
    // three runs are still open.
    ASSERT_EQ(ride.recorder->calls.size(), 1u);
    EXPECT_EQ(ride.recorder->calls[0].kind, 'P');
    EXPECT_EQ(ride.recorder->calls[0].side, 1);
    // The far end of a mirrored run comes from its second frame, as the first is left out. For the
    // left plan run, 150 to 209, that is 2 * 209 - 151 = 267. The right level run also starts at
    // the first frame of the ride, so it already begins at -209 and ends at 2 * 209 + 208 = 626.
    ride.Flush();
    std::vector<std::pair<char, int32_t>> order;
    for (const ZlCall& call : ride.recorder->calls)
        order.emplace_back(call.kind, call.side);
    EXPECT_EQ(order, (std::vector<std::pair<char, int32_t>>{
                         {'P', 1}, {'P', -1}, {'L', 1}, {'L', -1}}));
    // Each open run reached the newest frame and was mirrored at its end.
    for (size_t k = 1; k < 4; ++k)
        EXPECT_EQ(ride.recorder->calls[k].coords.back(),
                  2 * 209 - ride.recorder->calls[k].frames[1]->absCoord)
            << k;
    EXPECT_EQ(ride.out, ride.in);
}

// A lone frame of a level run once stopped the release for as long as no
// second one came, and a far frame then joined it into one run.
TEST(VZeroLineCreator, OneFrameRunNeverHoldsTheRelease)
{
    ZlRide ride;
    ride.Put(ZlFrame(0, 0, 0, -5));
    for (int i = 1; i <= 40000; ++i)
    {
        ride.Put(ZlFrame(i * 0.25, 0, 0, 0));
        // Compared after each frame and fatal, so a stalled release stops the test at the first
        // frame concerned and does not repeat the failure up to 40000 times.
        ASSERT_EQ(ride.out.size(), ride.in.size()) << i;
    }
    ride.Put(ZlFrame(10000.25, 0, 0, -5));
    ride.Put(ZlFrame(10000.5, 0, 0, 0));
    EXPECT_EQ(ride.out, ride.in);
    ride.Flush();
    // Had the two lone frames been joined, a run of 10 km would have reached the recorder here.
    EXPECT_TRUE(ride.recorder->calls.empty());
    EXPECT_EQ(ride.out, ride.in);
}

TEST(VZeroLineCreator, ARealCurveChangesThePlanZeroLineOnlyWithinIt)
{
    rtkit::Calc();
    rtkit::Detect();
    VSituation& situation = rtkit::Situation();
    // The situation is changed in place while the frames pass, so the plan zero line is sampled
    // beforehand, every 5 m, for the comparison at the end.
    const std::vector<double> xs = ZlCoords(0, 3000, 5);
    std::vector<double> before;
    for (double x : xs)
        before.push_back(situation.GetZeroLinePlan(x));

    // A right curve on [1100, 1700]: 100 m in, 400 m at 600 m radius, 100 m
    // out; the alignment follows the curvature.
    const double full = 50000.0 / 600;
    // Made without a recorder, so the runs reach the zero line of the current situation itself.
    VZeroLineCreator creator;
    std::vector<VRtParameterPtr> out;
    for (int i = 0; i <= 12000; ++i)
    {
        const double x = i * 0.25;
        const double t = x - 1100;
        // A trapezoid over t, the distance from 1100 m. The full value is 50000 / 600 = 83.3;
        // halfway through the entry, at t = 50, the curvature is 41.7, and at t = 550 it is 41.7
        // again.
        const double c = t < 0 || t > 600 ? 0 : (t < 100 ? full * t / 100 : (t <= 500 ? full : full * (600 - t) / 100));
        VRtParameterPtr f = ZlFrame(x, c > 0 ? 1 : 0, c);
        // The alignment is the curvature divided by a fixed factor, which gives 59.4 in the full
        // curve. The last check expects the new zero line at 1400 m within 5 of that same value.
        rtkit::Valid(f->richLeft, static_cast<float>(c / 1.4017381553125878));
        rtkit::Valid(f->richRight, static_cast<float>(c / 1.4017381553125878));
        creator.Put(f);
        for (const auto& o : rtkit::Drain(creator))
            out.push_back(o);
    }
    creator.Flush();
    for (const auto& o : rtkit::Drain(creator))
        out.push_back(o);
    EXPECT_EQ(out.size(), 12001u);

    bool changedInside = false;
    for (size_t k = 0; k < xs.size(); ++k)
    {
        const double now = situation.GetZeroLinePlan(xs[k]);
        // Within the curve a single changed sample is enough. Outside it the values are compared
        // exactly, since the line there must not be touched at all. The limits 1100 and 1700 count
        // as inside.
        if (xs[k] >= 1100 && xs[k] <= 1700)
            changedInside = changedInside || now != before[k];
        else
            EXPECT_EQ(now, before[k]) << xs[k];
    }
    EXPECT_TRUE(changedInside);
    EXPECT_NEAR(situation.GetZeroLinePlan(1400), full / 1.4017381553125878, 5);
}
