/*
 * Drives the pattern search with small objective functions and checks both the points it tries and
 * the point it leaves behind. RecordingProblem stands between them: the search moves it through
 * SetParameters, which records the point and evaluates the function, and the result is read back
 * with GetValue. Some tests call Explore, ExploreCoordinate or MakePatternPoint directly, to see
 * one step of the search without the loop around it.
 */
#include "baselib/optimization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// A problem over a function of the parameters that records every point set.
struct RecordingProblem
{
    std::vector<double> p;
    double value = 0;
    std::function<double(const std::vector<double>&)> f;
    std::vector<std::vector<double>> sets;

    std::vector<double> GetParameters() const { return p; }
    // The value is computed here and only read by GetValue, so p and value stay a pair. Restoring
    // a point is one more set and is recorded too.
    void SetParameters(const std::vector<double>& q)
    {
        sets.push_back(q);
        p = q;
        value = f(q);
    }
    double GetValue() const { return value; }
};

RecordingProblem Make(std::vector<double> start, std::function<double(const std::vector<double>&)> f)
{
    // The start is evaluated directly rather than through SetParameters, which leaves sets empty:
    // the first recorded point is the search's own first trial.
    RecordingProblem problem{start, f(start), f, {}};
    return problem;
}
} // namespace

TEST(PatternSearch, StepsShrinkTenTwoPointFourAndTheSearchEndsWhenAllAreBelowMinimum)
{
    // Nothing ever improves: each exploration tries +h, -h and restores;
    // after the exploration at 2 the step is 0.4 and the search ends.
    RecordingProblem problem = Make({0.0}, [](const std::vector<double>&) { return 1.0; });
    optimization::Optimize(problem, 10, 1);
    const std::vector<double> tried{10, -10, 0, 2, -2, 0};
    ASSERT_EQ(problem.sets.size(), tried.size());
    for (size_t i = 0; i < tried.size(); ++i)
        EXPECT_NEAR(problem.sets[i][0], tried[i], 1e-12) << i;

    // The steps themselves, explored one by one.
    std::vector<double> steps{10, 10};
    const std::vector<double> minimal{1, 1};
    RecordingProblem two = Make({0.0, 0.0}, [](const std::vector<double>&) { return 1.0; });
    // A failed exploration divides the step by five, 10 to 2 to 0.4; once below the minimum of 1
    // it is not cut again, hence the repeated 0.4.
    const double expected[] = {2, 0.4, 0.4};
    for (double h : expected)
    {
        optimization::Explore(two, steps, minimal);
        EXPECT_DOUBLE_EQ(steps[0], h);
        EXPECT_DOUBLE_EQ(steps[1], h);
    }
    EXPECT_TRUE(optimization::AreStepsBelowMinimum(steps, minimal));
    EXPECT_FALSE(optimization::AreStepsBelowMinimum({0.4, 2}, minimal));
    EXPECT_TRUE(optimization::AreStepsBelowMinimum({}, {}));
}

TEST(PatternSearch, EqualValuesAreNoImprovement)
{
    // A plateau: every move gives the same value, so the point stays.
    RecordingProblem problem = Make({3.0, 4.0}, [](const std::vector<double>&) { return 7.0; });
    optimization::Optimize(problem, 10, 1);
    EXPECT_EQ(problem.GetParameters(), (std::vector<double>{3.0, 4.0}));
    std::vector<double> steps{1};
    RecordingProblem one = Make({0.0}, [](const std::vector<double>&) { return 7.0; });
    EXPECT_FALSE(optimization::ExploreCoordinate(one, steps, 0));
    EXPECT_EQ(one.GetParameters(), std::vector<double>{0.0});
}

TEST(PatternSearch, QuadraticEndsWithinAStepOfItsMinimum)
{
    auto f = [](const std::vector<double>& p)
    { return (p[0] - 13.7) * (p[0] - 13.7) + 2 * (p[1] + 6.2) * (p[1] + 6.2) + 1; };
    RecordingProblem problem = Make({0.0, 0.0}, f);
    optimization::Optimize(problem, 10, 1);
    // From 0, moves of 10 and 2 reach even numbers; the nearest to 13.7 and -6.2 are 14 and -6,
    // off by 0.3 and 0.2.
    EXPECT_NEAR(problem.GetParameters()[0], 13.7, 0.4);
    EXPECT_NEAR(problem.GetParameters()[1], -6.2, 0.4);
    EXPECT_EQ(problem.GetValue(), f(problem.GetParameters()));
}

TEST(PatternSearch, SizeMismatchesRaiseOutOfBounds)
{
    auto expectOutOfBounds = [](const std::function<void()>& call)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            // Searching back from position 0 makes this a prefix test, so whatever follows the
            // colon may change freely.
            EXPECT_EQ(std::string(e.what()).rfind("Out of bounds optimization.h:", 0), 0u) << e.what();
        }
    };
    expectOutOfBounds([] { optimization::MakePatternPoint({1, 2}, {1}); });
    expectOutOfBounds([] { optimization::AreStepsBelowMinimum({1, 2}, {1}); });
    expectOutOfBounds(
        []
        {
            RecordingProblem problem = Make({0.0, 0.0}, [](const std::vector<double>&) { return 1.0; });
            std::vector<double> steps{1};
            optimization::Explore(problem, steps, {1});
        });
    // The pattern point goes as far again beyond the second point: 2*3-1 = 5 and 2*1-2 = 0.
    EXPECT_EQ(optimization::MakePatternPoint({1, 2}, {3, 1}), (std::vector<double>{5, 0}));
}
