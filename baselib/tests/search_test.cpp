#include "baselib/search.h"
#include "chain_kit.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double big = std::numeric_limits<double>::max();

std::vector<double> Values(const std::deque<VPoint>& pts)
{
    std::vector<double> out;
    for (const auto& p : pts)
        out.push_back(p.value);
    return out;
}

std::vector<double> Coords(const std::vector<VPoint>& pts)
{
    std::vector<double> out;
    for (const auto& p : pts)
        out.push_back(p.coordinate);
    return out;
}

// Points at step metres from 'from', one per value.
std::vector<VPoint> Signal(const std::vector<double>& values, double step = 0.25, double from = 0)
{
    std::vector<VPoint> out;
    for (size_t i = 0; i < values.size(); ++i)
        out.emplace_back(from + step * double(i), values[i]);
    return out;
}

struct Found
{
    double coordinate;
    int kind;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << "(" << f.coordinate << ", " << f.kind << ")";
}

std::vector<Found> Extrema(VFindExtremum& finder, const std::vector<VPoint>& in)
{
    std::vector<Found> out;
    for (const auto& e : RunToEnd<VExtremumPtr>(finder, in))
        out.push_back({e->point.coordinate, e->kind});
    return out;
}
} // namespace

TEST(VFindExcess, RunsOfPointsAboveTen)
{
    VRangeCondition above10(VInterval(10, big, false, true), VInterval(-big, big));
    VFindExcess finder;
    std::vector<std::deque<VPoint>> runs;
    double c = 0;
    for (double v : {5.0, 12.0, 15.0, 8.0, 11.0})
    {
        finder.Put(VPoint(c, v), above10, VPoint(c, -v));
        c += 1;
        while (finder.Ready())
        {
            runs.push_back(finder.Front()->GetPoints());
            EXPECT_EQ(Values(finder.Front()->GetPaired()), (std::vector<double>{-12, -15}));
            finder.Pop();
        }
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Values(runs[0]), (std::vector<double>{12, 15}));
    EXPECT_FALSE(finder.Idle()) << "the run of 11 is open";
    finder.Flush();
    ASSERT_FALSE(finder.Empty());
    EXPECT_FALSE(finder.Idle()) << "a closed run waits to be taken";
    // The second run keeps nothing of the first one's points.
    EXPECT_EQ(Values(finder.Front()->GetPoints()), (std::vector<double>{11}));
    EXPECT_EQ(Values(finder.Front()->GetPaired()), (std::vector<double>{-11}));
    finder.Pop();
    EXPECT_TRUE(finder.Idle());
    finder.Flush(); // an empty run yields nothing
    EXPECT_TRUE(finder.Empty());
}

TEST(VFindExcess, LengthRangeClosesTheRunAndNaNNeverJoins)
{
    VRangeCondition cond(VInterval(-big, big), VInterval(0, 5));
    VFindExcess finder;
    for (double c : {0.0, 2.0, 5.0, 5.5, 6.0, 7.0})
        finder.Put(VPoint(c, c == 6 ? std::nan("") : 1), cond);
    finder.Flush();
    std::vector<std::vector<double>> runs;
    while (!finder.Empty())
    {
        std::vector<double> coords;
        for (const auto& p : finder.Front()->GetPoints())
            coords.push_back(p.coordinate);
        runs.push_back(coords);
        finder.Pop();
    }
    // 5.5 lies more than 5 m from 0 and is dropped; NaN at 6 is dropped too.
    EXPECT_EQ(runs, (std::vector<std::vector<double>>{{0, 2, 5}, {7}}));
}

TEST(VConstantFilter, EmitsTheMiddleOfEachStep)
{
    VConstantFilter filter(10, true);
    std::vector<VPoint> in;
    double values[] = {1, 1, 1, 2, 2};
    for (int i = 0; i < 5; ++i)
        in.emplace_back(i, values[i]);
    std::vector<VPoint> released;
    for (const auto& p : in)
    {
        filter.Put(p);
        Drain(filter, released);
    }
    EXPECT_EQ(Coords(released), (std::vector<double>{1}));
    filter.Flush();
    Drain(filter, released);
    EXPECT_EQ(Coords(released), (std::vector<double>{1, 3})); // 3 and 4 tie: the earlier

    VConstantFilter passing(10, false);
    EXPECT_EQ(Coords(RunToEnd<VPoint>(passing, in)), (std::vector<double>{0, 1, 2, 3, 4}));
}

TEST(VConstantFilter, NaNAlwaysStartsANewStep)
{
    VConstantFilter filter(10, true);
    double nan = std::nan("");
    auto out = RunToEnd<VPoint>(filter, Signal({nan, nan, 3, 3}, 1));
    EXPECT_EQ(Coords(out), (std::vector<double>{0, 1, 2}));
}

TEST(VConstantFilter, StuckSignalSwitchesTheFilterOff)
{
    VConstantFilter filter(10, true);
    std::vector<VPoint> released;
    VLogCapture capture;
    for (int c = 0; c <= 11; ++c)
    {
        filter.Put(VPoint(c, 7));
        Drain(filter, released);
        if (c == 10)
        {
            EXPECT_TRUE(capture.Lines().empty()); // 10 m is not more than the maximum
        }
    }
    EXPECT_FALSE(filter.IsActive());
    EXPECT_EQ(capture.Lines(), (std::vector<std::pair<int, std::wstring>>{
                                   {2, L"Значение параметра не менялось на длине 11.00 м"}}));
    EXPECT_EQ(Coords(released), (std::vector<double>{5})); // nearest 5.5, the earlier
    for (double v : {7.0, 7.0, 8.0})
    {
        filter.Put(VPoint(20 + v, v));
        Drain(filter, released);
    }
    EXPECT_EQ(Coords(released), (std::vector<double>{5, 27, 27, 28}));
}

TEST(VFindExtremum, FlatBottoms)
{
    // The 1 m neighbourhood needs points past the bottom; a tail that keeps
    // rising gives them without adding extrema.
    struct Case
    {
        std::vector<double> values;
        std::vector<Found> expected;
    } cases[] = {
        {{5, 3, 1, 1, 3, 5, 6, 7, 8, 9, 10}, {{0.5, -1}, {0.75, -1}}},
        {{5, 3, 1, 1, 1, 3, 5, 6, 7, 8, 9, 10}, {{0.5, -1}, {1.0, -1}}},
        {{-5, -3, -1, -1, -3, -5, -6, -7, -8, -9, -10}, {{0.5, 1}, {0.75, 1}}},
        // A flat top after the bottom: its first point is a maximum too.
        {{5, 3, 1, 1, 3, 5, 5, 5, 5, 5, 5}, {{0.5, -1}, {0.75, -1}, {1.25, 1}}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}},
        {{5, 3, 1, std::nan(""), 3, 5, 6, 7, 8, 9, 10}, {}},
    };
    for (const auto& c : cases)
    {
        VFindExtremum finder(1, 1);
        EXPECT_EQ(Extrema(finder, Signal(c.values)), c.expected)
            << testing::PrintToString(c.values);
    }
}

namespace
{
// A tent with its peak of 10 at 'peak' metres, sampled every 0.25 m over 80 m.
std::vector<VPoint> Tent(double peak)
{
    std::vector<double> values;
    for (int i = 0; i <= 320; ++i)
        values.push_back(10 - std::fabs(i * 0.25 - peak) * 0.5);
    return Signal(values);
}
} // namespace

TEST(VFindExtremum, CorruptSampleWithinTheRadiusSuppressesThePeak)
{
    VFindExtremum clean(1, 30);
    EXPECT_EQ(Extrema(clean, Tent(40)), (std::vector<Found>{{40, 1}}));

    // A left neighbour exactly at the radius belongs to the neighbourhood; a
    // right one does not.
    for (auto [index, suppressed] :
         {std::pair{157, true}, {156, true}, {163, true}, {164, false}, {155, false}})
    {
        auto in = Tent(40);
        in[index].corrupt = true;
        VFindExtremum finder(1, 30);
        EXPECT_EQ(Extrema(finder, in).empty(), suppressed) << "corrupt at " << in[index].coordinate;
    }
}

TEST(VFindExtremum, NeedsTwoSamplesOnEachSide)
{
    VFindExtremum finder(1, 1);
    // Peak at 0.25: only one sample before it.
    EXPECT_EQ(Extrema(finder, Signal({0, 5, 4, 3, 2, 1, 0, -1, -2})), (std::vector<Found>{}));
    VFindExtremum second(1, 1);
    EXPECT_EQ(Extrema(second, Signal({0, 1, 5, 4, 3, 2, 1, 0, -1})),
              (std::vector<Found>{{0.5, 1}}));
}

TEST(VFindExtremum, StartAtZeroFindsWhatAShiftedStreamFinds)
{
    // The unset examined range counts as [0, 0]: the point at 0 is passed over
    // at first and taken at the next examination, so nothing is lost.
    std::vector<double> values = {4, 2, 0, 2, 4, 6, 4, 2, 0, 2, 4, 4, 4, 4, 4, 4};
    VFindExtremum atZero(1, 1), shifted(1, 1);
    auto a = Extrema(atZero, Signal(values, 0.25, 0));
    auto b = Extrema(shifted, Signal(values, 0.25, 100));
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].coordinate + 100, b[i].coordinate);
        EXPECT_EQ(a[i].kind, b[i].kind);
    }
    EXPECT_EQ(a, (std::vector<Found>{{0.5, -1}, {1.25, 1}, {2.0, -1}}));
}

TEST(VFindExtremum, OnlyFinishExaminesTheEndOfTheData)
{
    VFindExtremum finder(1, 30);
    for (const auto& p : Tent(70))
        finder.Put(p);
    finder.Flush();
    EXPECT_TRUE(finder.Empty());
    finder.Finish();
    ASSERT_FALSE(finder.Empty());
    EXPECT_EQ(finder.Front()->point.coordinate, 70);
    EXPECT_EQ(finder.Front()->kind, 1);
    EXPECT_EQ(finder.Front()->window.back().coordinate, 80); // a copy of the whole window
    finder.Pop();
    EXPECT_TRUE(finder.Empty());
}

TEST(VFindExtremum, EachWindowIsTheRunOfPointsAroundItsExtremum)
{
    // A zigzag of 2 m teeth over 2500 points, so that the search moves its
    // points to new storage several times; each extremum's window must still
    // be exactly the points it saw, in their order, with the order of their
    // coordinates, when the coordinates rise, fall, or go back once.
    struct Case
    {
        const char* name;
        double step;
        bool turn; // the coordinates go back 5 m at point 1200
    } cases[] = {{"rising", 0.25, false}, {"falling", -0.25, false}, {"going back", 0.25, true}};
    for (const auto& c : cases)
    {
        std::vector<VPoint> in;
        for (int i = 0; i < 2500; ++i)
        {
            in.emplace_back(c.step * i - (c.turn && i >= 1200 ? 5 : 0),
                            std::fabs(std::fmod(i, 16.0) - 8));
            in.back().dpp = i; // tells the point's place in the input
        }
        VFindExtremum finder(1, 10);
        const std::vector<VExtremumPtr> found = RunToEnd<VExtremumPtr>(finder, in);
        ASSERT_GT(found.size(), 250u) << c.name;
        size_t straddling = 0;
        for (const VExtremumPtr& e : found)
        {
            const size_t k = static_cast<size_t>(e->window.front().dpp);
            const size_t n = e->window.size();
            ASSERT_LE(k + n, in.size()) << c.name;
            bool contains = false;
            for (size_t j = 0; j < n; ++j)
            {
                ASSERT_EQ(e->window[j].dpp, in[k + j].dpp) << c.name;
                ASSERT_EQ(e->window[j].coordinate, in[k + j].coordinate) << c.name;
                contains = contains || e->window[j].dpp == e->point.dpp;
            }
            EXPECT_TRUE(contains) << c.name;
            const bool straddles = c.turn && k < 1200 && k + n > 1200;
            straddling += straddles ? 1 : 0;
            EXPECT_EQ(e->order.rising, !straddles && c.step > 0) << c.name << " at " << k;
            EXPECT_EQ(e->order.falling, !straddles && c.step < 0) << c.name << " at " << k;
        }
        EXPECT_EQ(straddling > 0, c.turn) << c.name;
    }
}
