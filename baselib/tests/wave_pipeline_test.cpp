// The wave chain as the distortion detector wires it, over a signal whose
// waves are worked out by hand.
#include "baselib/wave.h"
#include "chain_kit.h"
#include "log_capture.h"

#include "baselib/tests/wave_kit.h"

#include <gtest/gtest.h>

using wavekit::Span;

namespace
{
// Constant filter -> extremum search -> wave search -> wave filter, fed point
// by point and ended the way owners end it.
class VWavePipeline
{
public:
    std::vector<VWavePtr> Run(const std::vector<VPoint>& in)
    {
        for (const auto& p : in)
        {
            constant.Put(p);
            Cascade(false);
        }
        // End of data: Flush, drain on Empty, Finish, drain.
        constant.Flush();
        extremum.Flush();
        waves.Flush();
        filter.Flush();
        Cascade(true);
        extremum.Finish();
        Cascade(true);
        waves.Finish();
        Cascade(true);
        filter.Finish();
        Cascade(true);
        return found;
    }

private:
    template <class From, class To> static void Move(From& from, To& to, bool drain)
    {
        while (drain ? !from.Empty() : from.Ready())
        {
            to.Put(from.Front());
            from.Pop();
        }
    }
    void Cascade(bool drain)
    {
        Move(constant, extremum, drain);
        Move(extremum, waves, drain);
        Move(waves, filter, drain);
        while (drain ? !filter.Empty() : filter.Ready())
        {
            found.push_back(filter.Front());
            filter.Pop();
        }
    }

    VConstantFilter constant{30, true};
    VFindExtremum extremum{1, 30};
    VFindWave waves{30, 0, VFindWave::CheckInRange};
    VWaveFilter filter{1, 6, 6};
    std::vector<VWavePtr> found;
};

// Straight segments between the given vertices, sampled every 0.25 m.
std::vector<VPoint> Polyline(const std::vector<std::pair<double, double>>& vertices)
{
    std::vector<VPoint> out;
    for (size_t k = 0; k + 1 < vertices.size(); ++k)
    {
        auto [c0, v0] = vertices[k];
        auto [c1, v1] = vertices[k + 1];
        for (double c = c0; c < c1; c += 0.25)
            out.emplace_back(c, v0 + (v1 - v0) * (c - c0) / (c1 - c0));
    }
    out.emplace_back(vertices.back().first, vertices.back().second);
    return out;
}

} // namespace

TEST(WavePipeline, FindsTheHandWorkedWaves)
{
    // Extrema at 20 (max 12), 40 (min 0), 45 (max), 50 (min 1), 55 (max 10) and
    // 75 (min 2). The wave search pairs each with its nearest opposite
    // neighbour, and 40 -> 55 as well, since 45 and 50 lie within [0, 10];
    // 20 -> 50 and 45 -> 75 fail the in-range test (0 and 1 lie outside).
    // The filter drops 40 -> 55 when the falling 45 -> 50 inside it is
    // significant (height 7 >= 6) and keeps it when that one is low and short
    // (height 3, length 5).
    struct Case
    {
        const char* name;
        double innerMax;
        std::vector<Span> expected;
    } cases[] = {
        {"strong inner wave", 8, {{20, 40}, {40, 45}, {45, 50}, {50, 55}, {55, 75}}},
        {"weak inner wave", 4, {{20, 40}, {40, 45}, {45, 50}, {50, 55}, {40, 55}, {55, 75}}},
    };
    for (const auto& c : cases)
    {
        VLogCapture capture;
        std::vector<Span> spans;
        {
            VWavePipeline pipeline;
            auto waves = pipeline.Run(Polyline({{0, 0},
                                                {20, 12},
                                                {40, 0},
                                                {45, c.innerMax},
                                                {50, 1},
                                                {55, 10},
                                                {75, 2},
                                                {100, 11}}));
            for (const auto& w : waves)
                spans.push_back({w->GetStart().coordinate, w->GetEnd().coordinate});
        }
        EXPECT_EQ(spans, c.expected) << c.name;
        // Ended properly: nothing left behind in any stage.
        EXPECT_TRUE(capture.Lines().empty()) << c.name;
    }
}
