/*
 * Implements one-pass statistics, least-squares fits and track-quality scoring. The accumulating
 * classes update sums or moments as values arrive, so reading a result needs no second pass,
 * except that the min-max window rescans its points when a value falls outside the known range.
 * Both line fits end in LeastSquaresLine: the regression hands it running sums, the resistant fit
 * the sums of three representative points.
 */
#include "baselib/statistics.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

// sigma must be above 0: zero divides by zero, and a negative one gives a negative density.
double GaussianDensity(double x, double mean, double sigma)
{
    return std::exp(-(x - mean) * (x - mean) / (2 * sigma * sigma)) /
           (sigma * std::sqrt(2 * std::numbers::pi));
}

double AddCompensated(double& sum, double& correction, double x)
{
    const double t = sum + x;
    // The lost low bits are recovered by subtracting from the larger operand first. With sum 1e16
    // and x 1, t rounds to 1e16 and (sum - t) + x gives back 1. Compiler options that let
    // floating-point terms be reordered would cancel this.
    if (std::fabs(sum) >= std::fabs(x))
        correction += (sum - t) + x;
    else
        correction += (x - t) + sum;
    sum = t;
    return sum + correction;
}

double VRunningStats::Put(double x)
{
    double n = static_cast<double>(count);
    ++count;
    // n is the count before x. The mean must be updated first, because the variance step uses the
    // new one: after 2, the value 4 gives mean 3 and variance 0 / 2 + 1 / 1 = 1.
    mean = (n * mean + x) / (n + 1);
    if (n < 1)
        return mean;
    variance = n * variance / (n + 1) + (x - mean) * (x - mean) / n;
    return variance;
}

void VCorrelation::Put(double x, double y)
{
    ++count;
    sumX += x;
    sumY += y;
    if (count > 1)
    {
        double n = static_cast<double>(count);
        // Here n includes the new pair, so the first pair is skipped to avoid dividing by 0. Pairs
        // (0, 0) and (2, 4) give (2 - 4) * (1 - 2) / 1 = 2.
        covariance = (sumY / n - y) * (sumX / n - x) / (n - 1) + (n - 1) * covariance / n;
    }
    statsX.Put(x);
    statsY.Put(y);
}

double VCorrelation::GetCorrelation() const
{
    // With fewer than two pairs this is 0 / 0, hence NaN.
    return covariance / (std::sqrt(statsX.GetVariance()) * std::sqrt(statsY.GetVariance()));
}

void VLinearRegression::Put(const point_t& p)
{
    points.push_back(p);
    sumY += p.y;
    sumY2 += p.y * p.y;
    sumX += p.x;
    sumX2 += p.x * p.x;
    sumXY += p.x * p.y;
}

void VLinearRegression::PopFront()
{
    // p refers into the deque, so the point is popped only after its terms have left the sums.
    const point_t& p = points.front();
    sumY -= p.y;
    sumY2 -= p.y * p.y;
    sumX -= p.x;
    sumX2 -= p.x * p.x;
    sumXY -= p.x * p.y;
    points.pop_front();
}

VLine LeastSquaresLine(double n, double sumX, double sumY, double sumX2, double sumXY)
{
    // The coefficients satisfy a * x + b * y + c = 0. Points (0, 1) and (1, 3) give a = 2, b = -1,
    // c = 1, that is y = 2x + 1. b is 0 when all x are equal.
    double a = n * sumXY - sumX * sumY;
    double b = -(n * sumX2 - sumX * sumX);
    if (b == 0)
        b = std::numeric_limits<double>::epsilon();
    double c = sumX2 * sumY - sumXY * sumX;
    return VLine(a, b, c);
}

VLine VLinearRegression::GetLine() const
{
    return LeastSquaresLine(static_cast<double>(points.size()), sumX, sumY, sumX2, sumXY);
}

double VMovingAverage::Put(double x)
{
    values.push_back(x);
    sum += x;
    return sum;
}

double VMovingAverage::GetMean() const
{
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

void VMovingAverage::Clear()
{
    values.clear();
    sum = 0;
}

void VMinMaxWindow::Put(const point_t& p)
{
    points.push_back(p);
    // A value inside the range changes nothing. After removing points through Points(), the owner
    // must call Recompute, or the range may keep extremes that are gone.
    if (!range.Contains(p.y))
        Recompute();
}

void VMinMaxWindow::Recompute()
{
    if (points.empty())
        return;
    auto [lo, hi] = std::minmax_element(
        points.begin(), points.end(), [](const point_t& a, const point_t& b) { return a.y < b.y; });
    range = VInterval(lo->y, hi->y, false, false);
}

double VMinMaxWindow::GetRange() const
{
    return points.empty() ? 0 : range.end - range.begin;
}

VLine VResistantLine::GetLine() const
{
    std::vector<point_t> sorted(points.begin(), points.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const point_t& a, const point_t& b) { return a.x < b.x; });

    std::deque<point_t> middle(sorted.begin(), sorted.end()), low, high;
    // Takes one point from each end per round until the low group is no smaller than the middle: 9
    // points split 3/3/3, 10 split 4/2/4.
    while (low.size() < middle.size())
    {
        low.push_back(middle.front());
        middle.pop_front();
        if (middle.empty())
            break; // one point: the high third stays empty
        high.push_front(middle.back());
        middle.pop_back();
    }

    point_t rep[3];
    std::deque<point_t>* groups[3] = {&low, &middle, &high};
    for (int g = 0; g < 3; ++g)
    {
        auto& group = *groups[g];
        std::stable_sort(group.begin(), group.end(),
                         [](const point_t& a, const point_t& b) { return a.y < b.y; });
        // Strips the lowest and highest y until one or two points remain, then averages them; the
        // x used belongs to those points and is not a median of x.
        while (group.size() > 2)
        {
            group.pop_front();
            group.pop_back();
        }
        if (group.empty())
            throw std::runtime_error(
                (boost::format("Exception raised at %1%:%2%") % __FILE__ % __LINE__).str());
        rep[g] = {(group.front().x + group.back().x) / 2, (group.front().y + group.back().y) / 2};
    }

    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& p : rep)
    {
        sx += p.x;
        sy += p.y;
        sxx += p.x * p.x;
        sxy += p.x * p.y;
    }
    return LeastSquaresLine(3, sx, sy, sxx, sxy);
}

namespace
{
double WeightedMean(float a, float b, float c, float d, int32_t na, int32_t nb, int32_t nc,
                    int32_t nd, bool experiment)
{
    if (na == 0 && nb == 0 && nc == 0 && nd == 0)
        return -1;
    double dTerm = experiment ? nd * d * 0.5 : nd * d / 3.0;
    // Converting na first makes the whole addition double, so large counts cannot overflow
    // int32_t.
    return (na * a / 2.1 + nb * b / 2.1 + nc * c * 0.5 + dTerm) /
           (static_cast<double>(na) + nb + nc + nd);
}
} // namespace

double WeightedMean4(float a, float b, float c, float d, int32_t na, int32_t nb, int32_t nc,
                     int32_t nd)
{
    return WeightedMean(a, b, c, d, na, nb, nc, nd, false);
}

double WeightedMean4Experiment(float a, float b, float c, float d, int32_t na, int32_t nb,
                               int32_t nc, int32_t nd)
{
    return WeightedMean(a, b, c, d, na, nb, nc, nd, true);
}

double StatisticScore(double x)
{
    constexpr double big = std::numeric_limits<double>::max();
    static const point_t table[] = {{-big, 250}, {0.4, 250}, {0.44, 220}, {0.51, 200}, {0.59, 180},
                                    {0.68, 160}, {0.8, 140}, {1.0, 120},  {1.28, 100}, {1.55, 80},
                                    {1.85, 60},  {2.25, 40}, {2.75, 15},  {big, 15}};
    // Neighbouring entries bound one segment: 0.42 selects 0.4 to 0.44. NaN and infinities match
    // no segment and fall through to 0.
    for (size_t i = 0; i + 1 < std::size(table); ++i)
    {
        const point_t &p = table[i], &q = table[i + 1];
        if (p.x <= x && x <= q.x)
            return VLine(p, q).GetY(x);
    }
    return 0;
}
