// Running statistics, sliding sums for regression and averages, a line fit
// that resists outliers, and the track-quality score.
#pragma once

#include "baselib/geometry.h"
#include "baselib/interval.h"
#include "baselib/points.h"

#include <cstdint>
#include <deque>

double GaussianDensity(double x, double mean, double sigma);

// One step of compensated (Neumaier) summation: adds x to the running sum
// and the rounding error of that addition to the running correction, both
// starting at 0. Returns sum + correction, the compensated total so far.
double AddCompensated(double& sum, double& correction, double x);

// Mean and population variance (divided by the count) in one pass.
class VRunningStats
{
public:
    // Returns the new variance (the new mean for the first value).
    double Put(double x);
    uint64_t GetCount() const { return count; }
    double GetMean() const { return mean; }
    double GetVariance() const { return variance; }

private:
    uint64_t count = 0;
    double mean = 0;
    double variance = 0;
};

// Population covariance and correlation of (x, y) pairs in one pass.
class VCorrelation
{
public:
    void Put(double x, double y);
    uint64_t GetCount() const { return count; }
    double GetCovariance() const { return covariance; }
    double GetCorrelation() const;
    const VRunningStats& GetStatsX() const { return statsX; }
    const VRunningStats& GetStatsY() const { return statsY; }

private:
    uint64_t count = 0;
    double sumX = 0;
    double sumY = 0;
    double covariance = 0;
    VRunningStats statsX;
    VRunningStats statsY;
};

// Least-squares line over a window of points kept as five running sums.
class VLinearRegression
{
public:
    void Put(const point_t& p);
    // Removes the oldest point; the window must not be empty.
    void PopFront();
    VLine GetLine() const;
    size_t GetCount() const { return points.size(); }
    double GetFrontX() const { return points.front().x; }

private:
    double sumY = 0, sumY2 = 0, sumX = 0, sumX2 = 0, sumXY = 0;
    std::deque<point_t> points;
};

// The least-squares line through points given as the five sums, written as a
// VLine; b of exactly 0 is replaced by the machine epsilon.
VLine LeastSquaresLine(double n, double sumX, double sumY, double sumX2, double sumXY);

class VMovingAverage
{
public:
    // Returns the new sum.
    double Put(double x);
    // 0 when empty.
    double GetMean() const;
    void Clear();

private:
    std::deque<double> values;
    double sum = 0;
};

// Range of y over a window of points that the owner trims.
class VMinMaxWindow
{
public:
    void Put(const point_t& p);
    void Recompute();
    // 0 when empty.
    double GetRange() const;
    std::deque<point_t>& Points() { return points; }

private:
    std::deque<point_t> points;
    VInterval range{0, 0, false, false};
};

// A line through a cloud of points that a few wild points cannot pull away:
// the least-squares line through the median points of the lower, middle and
// upper thirds by x.
class VResistantLine
{
public:
    // More than 8 points.
    bool IsReady() const { return points.size() > 8; }
    void Clear() { points.clear(); }
    // Throws std::runtime_error "Exception raised at <full source path>:<line>"
    // when a third is empty (fewer than three points, and also four).
    VLine GetLine() const;

    std::deque<point_t> points;
};

// Weighted mean of four track-quality components; -1 when all counts are 0.
double WeightedMean4(float a, float b, float c, float d, int32_t na, int32_t nb, int32_t nc,
                     int32_t nd);
// The same with D weighted by 0.5 in place of 1/3.
double WeightedMean4Experiment(float a, float b, float c, float d, int32_t na, int32_t nb,
                               int32_t nc, int32_t nd);
// Score of a weighted track-quality index; 0 for NaN.
double StatisticScore(double x);
