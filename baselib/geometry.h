// Numeric helpers shared by calculation, detection, coordinate correction,
// statistics and graphics: angles, lines and circles in the plane, railway
// formulas, rounding, percentages and the great-circle distance.
//
// Railway units: curvature is 50000 / radius (m), the versine in mm of a 20 m
// chord; the car's asymmetric chord has arms of 4.1 m and 17.4 m; speeds in
// km/h, cross level in mm, accelerations in m/s². Angles in radians.
//
// Divisions by zero are not guarded unless stated: callers avoid such inputs.
#pragma once

#include "baselib/points.h"

#include <cstdint>
#include <string>

class VAngle
{
public:
    VAngle(int32_t degrees, int32_t minutes, int32_t seconds);
    explicit VAngle(double radians) : radians(radians) {}
    double Value() const { return radians; }

private:
    double radians;
};

double AngleWholeDegrees(const VAngle& a);
double AngleWholeMinutes(const VAngle& a);
// Seconds with their fraction.
double AngleSeconds(const VAngle& a);
// -12°30'15.5"
std::wstring AngleToDmsText(const VAngle& a);
// Only the parts that are not zero; whole seconds; empty for zero.
std::wstring AngleToDmsTextCompact(const VAngle& a);

// The line a·x + b·y + c = 0. A horizontal line has a = 0, b = -1, c = y.
class VLine
{
public:
    VLine(const point_t& p1, const point_t& p2);
    // The line through p whose slope is the cotangent of the angle.
    VLine(const point_t& p, const VAngle& angle);
    // The horizontal line y = value.
    explicit VLine(double value);
    VLine(double a, double b, double c) : a(a), b(b), c(c) {}

    double GetA() const { return a; }
    double GetB() const { return b; }
    double GetC() const { return c; }
    // -(a·x + c) / b, not guarded against a vertical line.
    double GetY(double x) const;
    // -a / b, 0 for a vertical line.
    double GetSlope() const;
    bool IsParallel(const VLine& other) const;
    // (0, 0) for parallel lines.
    point_t Intersect(const VLine& other) const;

private:
    double a, b, c;
};

double AngleBetweenLines(const VLine& l1, const VLine& l2);

struct VCircle
{
    double x = 0;
    double y = 0;
    double radius = 0;
};

// Throws std::runtime_error "Exception raised at <full source path>:<line>"
// for collinear points.
VCircle CircleThroughPoints(const point_t& p1, const point_t& p2, const point_t& p3);

// Unbalanced lateral acceleration: v² k / 650000 - 0.0061 h.
double CalcAnp(double speed, double curvature, double level);
// Its rate of change between two positions (metres); 0 when x1 = x2.
double CalcPsi(double speed, double anp1, double anp2, double x1, double x2);
// 50000 / k when |k| > 1, else 50000.
double CurvatureToRadius(double k);
// 50000 / k, the largest double for k = 0.
double CurvatureToRadiusUnbounded(double k);
bool IsRadiusInRange(double r);
// Radius (m) of the circle through the ends and the middle point of the
// 4.1 m + 17.4 m chord for a versine of x mm; 50000 when |x| < 1.
double VersineToRadius(double x);
// 4.1 m + 17.4 m chord versine to 20 m chord versine, and back.
double ScaleUp1_4017(double x);
double ScaleDown1_4017(double x);
double KmhToMetresPerSecond(double v);
// "0" within ±0.01, else "1/250", "-1/40".
std::wstring SlopeToText(double x);

// True when b lies within one representable step of a.
bool IsEqual(double a, double b);
// floor(x + 0.5): -2.5 gives -2.
double Round(double x);
// Unchanged for digits = -1.
double Round(double x, int32_t digits);
double RoundTo(double x, double step);

double PercentDifference(double a, double b);
// Difference in percent of the mean of the two.
double RelativeDifference(double a, double b);
double PercentOf(double a, double b, double c);
double ValueOfPercent(double a, double b, double c);
double TrapezoidArea(const point_t& p1, const point_t& p2);

// Great-circle distance in metres; arguments in radians.
double GeoDistance(double lat1, double lon1, double lat2, double lon2);

uint32_t RotateLeft32(uint32_t value, uint32_t shift);
