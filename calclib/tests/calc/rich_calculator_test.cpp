/*
 * Checks a calculator that turns versines measured on an asymmetric chord, reaching 17.4 m to one
 * side of the point and 4.1 m to the other, into those of a symmetric 20 m chord. Frames go in
 * through Put, are held until the buffer spans enough track, and come out through Empty, Front and
 * Pop; Flush gives up the rest at the end of a ride. One test instead fills the buffer itself and
 * runs Relax once. Some also read the log, part of which is written when the calculator is
 * destroyed.
 */
#include "calclib/calc/rich_calculator.h"

#include "baselib/tests/log_capture.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <vector>

namespace
{
VRtParameterPtr RichFrame(double x, double left, double right, double curv = 0, float speed = 60)
{
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    f->speed = speed;
    f->richLeft.Set(static_cast<float>(left), false);
    f->richRight.Set(static_cast<float>(right), false);
    f->curv.Set(static_cast<float>(curv), false);
    return f;
}

// Takes only the frames already released; the calculator keeps the others. Front is copied before
// Pop removes the frame.
std::vector<VRtParameterPtr> DrainRich(VRichCalculator& calc)
{
    std::vector<VRtParameterPtr> out;
    while (!calc.Empty())
    {
        out.push_back(calc.Front());
        calc.Pop();
    }
    return out;
}

// Distance (m) of the point of a circle of radius r at arc length s from the
// chord through the points at s - back and s + ahead.
double CircleVersine(double r, double back, double ahead)
{
    auto at = [r](double s) { return std::pair(r * std::sin(s / r), r * (1 - std::cos(s / r))); };
    const auto [x1, y1] = at(-back);
    const auto [x0, y0] = at(0);
    const auto [x2, y2] = at(ahead);
    // The cross product is twice the area of the triangle of the three points, so dividing by the
    // chord gives its height. For r = 500 with 17.4 and 4.1 that is about 0.0713 m.
    const double cross = (x2 - x1) * (y0 - y1) - (y2 - y1) * (x0 - x1);
    return std::fabs(cross) / std::hypot(x2 - x1, y2 - y1);
}

double RichBufferSpan(const VRichCalculator& calc)
{
    const auto& in = calc.GetInput();
    return in.empty() ? 0 : std::fabs(in.back().frame->absCoord - in.front().frame->absCoord);
}
} // namespace

TEST(RichCalculator, CirclesLeaveWithTheirSymmetricVersine)
{
    struct Case
    {
        double radius;
        bool leftFromCurvature;
    };
    for (const Case c : {Case{500, false}, Case{1200, false}, Case{500, true}, Case{1200, true}})
    {
        SCOPED_TRACE(testing::Message() << c.radius << (c.leftFromCurvature ? " curv" : ""));
        const double asym = 1000 * CircleVersine(c.radius, 17.4, 4.1);
        // The versine for 10 m either way, in mm: about 100 for a radius of 500 m against an input
        // of about 71, so passing the input through would fail.
        const double expected = 1000 * c.radius * (1 - std::cos(10 / c.radius));
        const double length = 600;
        VRichCalculator calc;
        std::vector<VRtParameterPtr> out;
        for (int i = 0; i * 0.25 <= length; ++i)
        {
            // The right rail curves the other way.
            auto f = RichFrame(1000 + i * 0.25, asym, -asym, 50000 / c.radius);
            // The curvature 50000 / radius is nearly the symmetric versine, 100 for 500 m, so it
            // can stand in for a faulty left rail. The value 999 is far outside the tolerance and
            // would show if it were used.
            if (c.leftFromCurvature)
            {
                f->richLeft.value = 999;
                f->richLeft.handCorrupt = true;
            }
            calc.Put(f);
            for (auto& g : DrainRich(calc))
                out.push_back(g);
        }
        calc.Flush();
        for (auto& g : DrainRich(calc))
            out.push_back(g);
        ASSERT_EQ(out.size(), static_cast<size_t>(length / 0.25) + 1);
        for (const VRtParameterPtr& f : out)
        {
            const double fromStart = f->absCoord - 1000;
            const double fromEnd = 1000 + length - f->absCoord;
            // The frame 55.75 m from either end falls between the two bounds and is left
            // unchecked; frames nearer the end must be zero and faulty.
            if (fromStart > 55.8 && fromEnd > 55.8)
            {
                ASSERT_FALSE(f->richLeft.handCorrupt) << fromStart;
                ASSERT_FALSE(f->richRight.handCorrupt) << fromStart;
                ASSERT_NEAR(f->richLeft.value, expected, 0.5) << fromStart;
                ASSERT_NEAR(f->richRight.value, -expected, 0.5) << fromStart;
            }
            else if (fromStart < 55.7 || fromEnd < 55.7)
            {
                ASSERT_TRUE(f->richLeft.handCorrupt) << fromStart;
                ASSERT_EQ(f->richLeft.value, 0.0f) << fromStart;
                ASSERT_TRUE(f->richRight.handCorrupt) << fromStart;
            }
        }
    }
}

TEST(RichCalculator, BufferFillsBeyondItsSpanAndShrinksAfterARecalculation)
{
    VRichCalculator calc;
    bool released = false;
    for (int i = 0; i < 2000; ++i)
    {
        calc.Put(RichFrame(i * 0.25, 3, -3));
        const double span = RichBufferSpan(calc);
        if (!calc.Empty())
        {
            if (!released)
            {
                // The first coordinate past 209.6 is 209.75; nothing may come out earlier.
                EXPECT_GT(i * 0.25, 209.6);
            }
            released = true;
            EXPECT_LE(span, 117.6 + 1e-9);
            // Without this, Empty would stay false and the refilling buffer would be held to the
            // 117.6 m bound that applies just after a recalculation.
            DrainRich(calc);
        }
        else if (!released)
        {
            EXPECT_LE(span, 209.6 + 1e-9);
        }
    }
    EXPECT_TRUE(released);
    EXPECT_GE(calc.GetRecalculations(), 1u);
    calc.Flush();
    DrainRich(calc);
}

TEST(RichCalculator, ShortRideLeavesEveryFrameFaultyAndStatisticsEmpty)
{
    VLogCapture log(VLogCapture::EveryLevel{});
    std::vector<VRtParameterPtr> out;
    {
        VRichCalculator calc;
        // These are 220 frames, too short a ride for a single recalculation, so Flush releases
        // them all zeroed and faulty.
        for (int i = 0; i * 0.25 <= 54.75; ++i)
            calc.Put(RichFrame(i * 0.25, 5, 7));
        EXPECT_TRUE(calc.Empty());
        calc.Flush();
        out = DrainRich(calc);
        EXPECT_EQ(calc.GetRecalculations(), 0u);
    }
    ASSERT_EQ(out.size(), 220u);
    for (const auto& f : out)
    {
        EXPECT_EQ(f->richLeft.value, 0.0f);
        EXPECT_EQ(f->richRight.value, 0.0f);
        EXPECT_TRUE(f->richLeft.handCorrupt);
        EXPECT_TRUE(f->richRight.handCorrupt);
    }
    // The statistics are written at destruction, hence the inner scope above. The minimum is the
    // largest 64-bit value, which no recalculation has lowered.
    EXPECT_TRUE(log.Holds(
        L"Статистика числа итераций при пересчете рихтовок: макс. 0,  мин. 18446744073709551615, мед. ",
        4));
    EXPECT_TRUE(log.At(1).empty());
}

TEST(RichCalculator, UnreleasedFramesAreLoggedAtTearDown)
{
    VLogCapture log;
    {
        // Neither Flush nor Pop is called, so the destructor finds a frame still in the input.
        VRichCalculator calc;
        calc.Put(RichFrame(0, 1, 1));
    }
    EXPECT_TRUE(log.Holds(L"VRichCalculator: Необработанные данные на входе...", 1));
}

TEST(RichCalculator, NegativeFirstSpeedExchangesTheArmsForTheRide)
{
    VRichCalculator backwards;
    backwards.Put(RichFrame(100, 0, 0, 0, -20));
    // The first frame's sign decides; the opposite speed here must not exchange the arms again.
    backwards.Put(RichFrame(99.75, 0, 0, 0, 20));
    EXPECT_DOUBLE_EQ(backwards.GetFrontArm(), 4.1);
    EXPECT_DOUBLE_EQ(backwards.GetBackArm(), 17.4);

    VRichCalculator forwards;
    forwards.Put(RichFrame(0, 0, 0, 0, 20));
    forwards.Put(RichFrame(0.25, 0, 0, 0, -20));
    EXPECT_DOUBLE_EQ(forwards.GetFrontArm(), 17.4);
    EXPECT_DOUBLE_EQ(forwards.GetBackArm(), 4.1);
    // Emptied so that the destructors find no frames left to report.
    backwards.Flush();
    forwards.Flush();
    DrainRich(backwards);
    DrainRich(forwards);
}

TEST(RichCalculator, StraightEndsAfterOneSweepWithoutALogLine)
{
    VLogCapture log;
    VRichCalculator calc;
    for (int i = 0; i <= 1200; ++i)
        calc.Put(RichFrame(i * 0.25, 0, 0));
    calc.Flush();
    for (const auto& f : DrainRich(calc))
        EXPECT_EQ(f->richLeft.value, 0.0f);
    EXPECT_GE(calc.GetRecalculations(), 2u);
    EXPECT_EQ(calc.GetMaxSweeps(), 1u);
    EXPECT_EQ(calc.GetMinSweeps(), 1u);
    EXPECT_TRUE(log.At(1).empty());
    EXPECT_NE(calc.GetStatisticsText().find(L"макс. 1,  мин. 1, мед. "), std::wstring::npos);
}

// One relaxation sweep over a hand-made buffer: every point between the edges
// moves along (cos, sin) of its angle by 0.6 of its residual.
TEST(RichCalculator, OneSweepMovesThePointsAlongTheirAngle)
{
    VRichCalculator calc;
    // Records go straight into the buffer, past Put, so that Relax meets known positions, angles
    // and measured values.
    auto& in = calc.GetInput();
    for (int i = 0; i <= 60; ++i)
    {
        VRichCalculator::Record r;
        r.coord = i;
        r.frame = RichFrame(i, 0, 0);
        r.left.x = r.right.x = i;
        // A sloped line: no chord is exactly horizontal.
        r.left.y = r.right.y = 0.001 * i;
        in.push_back(r);
    }
    // Small bumps, so that the first sweep already meets the 1 mm precision.
    in[29].left.y += 0.0003;
    in[29].left.angle = 0.4;
    in[30].left.y -= 0.0005;
    in[30].left.angle = -1.1;
    in[31].right.y += 0.0008;
    in[31].right.angle = 0.7;
    in[30].left.measured = 0.2;
    in[32].right.measured = -0.4;
    std::vector<VRichCalculator::Record> before(in.begin(), in.end());
    calc.Relax();
    EXPECT_EQ(calc.GetMaxSweeps(), 1u);

    // Chord ends by hand: 17.4 m back, 4.1 m ahead at 1 m spacing.
    auto signedDistance = [](const VRichCalculator::Rail& p, const VRichCalculator::Rail& a,
                             const VRichCalculator::Rail& b)
    {
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        return cross / std::hypot(b.x - a.x, b.y - a.y);
    };
    for (int i = 0; i <= 60; ++i)
        for (auto rail : {&VRichCalculator::Record::left, &VRichCalculator::Record::right})
        {
            const auto& was = before[i].*rail;
            const auto& now = in[i].*rail;
            // The 28 points at each end are held fixed and must stay exactly equal; only points 28
            // to 32 move.
            if (i < 28 || i > 32)
            {
                EXPECT_EQ(now.x, was.x) << i;
                EXPECT_EQ(now.y, was.y) << i;
                continue;
            }
            // The ends are the nearest points at least 17.4 m back and 4.1 m ahead: 10 and 33 for
            // point 28. Over all moving points they are 10 to 14 and 33 to 37, so no moving point
            // is the end of another's chord.
            const double computed =
                1000 * signedDistance(was, before[i - 18].*rail, before[i + 5].*rail);
            EXPECT_NEAR(now.computed, computed, 1e-12) << i;
            // Residuals are in mm and positions in m: a residual of 0.2 mm gives a step of 0.00012
            // m.
            const double d = (was.measured - computed) / 1000 * 0.6;
            EXPECT_NEAR(now.x, was.x + std::cos(was.angle) * d, 1e-15) << i;
            EXPECT_NEAR(now.y, was.y + std::sin(was.angle) * d, 1e-15) << i;
        }
    // Hand-made records left in the input would be reported at destruction.
    in.clear();
}
