// Cached lookups of one situation from several threads at once.
#include "calclib/situation/situation.h"

#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace sitfix;

namespace
{
int32_t ExpectedKm(double x)
{
    if (x < 0 || x >= 3000)
        return 0;
    return x < 1000 ? 4 : (x < 2000 ? 5 : 7);
}

size_t ExpectedDivision(double x)
{
    if (x < 0 || x >= 2500)
        return BAD_INDEX;
    return x < 1500 ? 0 : 1;
}

// The passenger speeds that a closed range may answer at x: one, or two at
// a shared boundary.
bool SpeedFits(double x, int32_t speed)
{
    auto within = [x](double a, double b) { return a <= x && x <= b; };
    if (speed == 120)
        return within(0, 1000);
    if (speed == 160)
        return within(1000, 2000);
    if (speed == 60)
        return within(2000, 3000);
    return speed == -1 && !within(0, 3000);
}
} // namespace

TEST(SituationConcurrency, FourThreadsOfCachedLookupsGetOnlyCorrectAnswers)
{
    Options();
    VSituation s(MakeAprinfo());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&s, &wrong, t]
            {
                // Each thread walks the way from its own start, in steps
                // that cross every boundary, and beyond both ends.
                double x = -200 + 713.0 * t;
                for (int i = 0; i < 1000000; ++i)
                {
                    x += 0.25 + 0.125 * t;
                    if (x > 3200)
                        x -= 3400;
                    bool ok = true;
                    switch (i % 3)
                    {
                    case 0:
                        ok = s.GetKmNum(x) == ExpectedKm(x);
                        break;
                    case 1:
                        ok = s.GetDivisionIndex(x) == ExpectedDivision(x);
                        break;
                    default:
                        ok = SpeedFits(x, s.GetSpeeds(x).GetSpeed(0));
                        break;
                    }
                    if (!ok)
                        ++wrong;
                }
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}
