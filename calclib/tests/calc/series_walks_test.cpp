/*
 * Checks three walkers over a series of frames: means over windows, the frame at a coordinate, and
 * the half-waves between sign changes. The cursor and the half-wave walk are each fed many queries
 * or frames through one object, so the order of the test data matters. Results are compared with
 * direct sums or with values worked out by hand.
 */
#include "calclib/calc/series_walks.h"

#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(SeriesWalks, WindowMeansMatchDirectSums)
{
    std::vector<float> v = {0, 0, 1.5f, -2, 0, 0, 0, 0, 3.25f, 7, 0.1f, 0};
    VWindowMeans means(v);
    EXPECT_EQ(means.GetFirstNonZero(), 2u);
    EXPECT_EQ(means.GetLastNonZero(), 10u);
    for (uint64_t a = 0; a < v.size() + 2; ++a)
        for (uint64_t b = 0; b < v.size() + 2; ++b)
        {
            // The mean is 0 unless the window has at least two frames, ends inside the series and
            // lies within the first and last non-zero frames, 2 and 10. The loops run two past the
            // end to reach indices out of range.
            double expected = 0;
            if (a < b && b < v.size() && a >= 2 && b <= 10)
            {
                double sum = 0;
                for (uint64_t i = a; i <= b; ++i)
                    sum += v[i];
                expected = sum / static_cast<double>(b - a + 1);
            }
            EXPECT_NEAR(means.Mean(a, b), expected, 1e-12) << a << " " << b;
        }
    // Only zeros in the window: exactly 0.
    EXPECT_EQ(means.Mean(4, 7), 0.0);

    // A NaN spoils the windows that hold it and no other.
    v[3] = std::numeric_limits<float>::quiet_NaN();
    // A plain running total would carry the NaN into later windows such as 8 to 10.
    VWindowMeans withNan(v);
    EXPECT_TRUE(std::isnan(withNan.Mean(2, 5)));
    EXPECT_NEAR(withNan.Mean(8, 10), (3.25 + 7 + 0.1f) / 3, 1e-12);

    std::vector<float> zeros(5, 0.0f);
    EXPECT_EQ(VWindowMeans(zeros).Mean(0, 4), 0.0);
}

TEST(SeriesWalks, FrameCursorFindsTheLastFrameAtOrBefore)
{
    VAbsCoordData coord;
    coord.GetValues() = {10, 10.5, 11, 13, 20};
    coord.SetLoaded(true);
    struct Case
    {
        double x;
        int64_t frame;
    };
    // One cursor serves all the queries, so the step back to 10.7 follows a failed search past the
    // last frame.
    VFrameCursor cursor(coord);
    // Ascending queries, then one that goes back.
    for (const Case c : {Case{9.9, -1}, {10, 0}, {10.4, 0}, {10.5, 1}, {12.9, 2}, {13, 3},
                         {19.99, 3}, {20, 4}, {20.01, -1}, {10.7, 1},
                         {std::numeric_limits<double>::quiet_NaN(), -1}})
        EXPECT_EQ(cursor.Find(c.x), c.frame) << c.x;
}

TEST(SeriesWalks, HalfWavesEndAtTheSignChangeWhichTheyInclude)
{
    struct Frame
    {
        double x;
        double g;
        double slope;
    };
    const std::vector<Frame> frames = {{0, 1, 0.1},  {1, 3, -0.5}, {2, 2, 0.2}, {3, -1, 0.3},
                                       {4, -4, 0.9}, {5, -4, 0.1}, {6, 4, 0},   {7, 1, 0},
                                       {8, -2, 0}};
    VHalfWaveWalk walk;
    std::vector<VHalfWave> waves;
    for (const Frame& f : frames)
    {
        VHalfWave w;
        if (walk.Put(f.x, f.g, f.slope, w))
            waves.push_back(w);
    }
    ASSERT_EQ(waves.size(), 3u);
    // First: frames 0..3, the sign-change frame 3 included.
    EXPECT_EQ(waves[0].start, 0);
    EXPECT_EQ(waves[0].end, 3);
    EXPECT_EQ(waves[0].max, 3);
    EXPECT_EQ(waves[0].maxAt, 1);
    EXPECT_EQ(waves[0].min, -1);
    EXPECT_EQ(waves[0].minAt, 3);
    // The slope is the largest magnitude in the wave, here from -0.5 at frame 1, with the sign
    // dropped.
    EXPECT_DOUBLE_EQ(waves[0].slope, 0.5);
    // Second starts at 3, its extremes from frame 4 on: -4 first met at 4,
    // then 4 at the change frame 6; equal magnitudes take the maximum.
    EXPECT_EQ(waves[1].start, 3);
    EXPECT_EQ(waves[1].end, 6);
    EXPECT_EQ(waves[1].min, -4);
    EXPECT_EQ(waves[1].minAt, 4);
    EXPECT_EQ(waves[1].Extreme(), 4);
    EXPECT_EQ(waves[1].ExtremeAt(), 6);
    EXPECT_DOUBLE_EQ(waves[1].slope, 0.9);
    EXPECT_EQ(waves[2].start, 6);
    EXPECT_EQ(waves[2].end, 8);
    // The 4 at frame 6 closed the previous wave and is not counted again; 1 and -2 remain, and -2
    // is the larger in magnitude.
    EXPECT_EQ(waves[2].Extreme(), -2);
}
