/*
 * Holds stateless calculations on angles, lines, circles, track values, rounding and percentages.
 * Angles are kept in radians and split into degrees, minutes and seconds only for text. A line is
 * the equation a*x + b*y + c = 0, which also covers vertical lines, and the line functions work on
 * these three coefficients. Several functions return a fixed value where a division by zero would
 * arise, so callers must know these values.
 */
#include "baselib/geometry.h"

#include <boost/format.hpp>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace
{
constexpr double pi = std::numbers::pi;
constexpr double chordFactor = 1.4017381553125878;

double Degrees(const VAngle& a)
{
    // Drops the sign; the text functions put it in front themselves.
    return std::fabs(a.Value()) * 180 / pi;
}

// Faults of the geometry carry the full source path, unlike the short name of
// the other positional texts.
[[noreturn]] void ThrowWithFullPath(const char* file, int line)
{
    throw std::runtime_error((boost::format("Exception raised at %1%:%2%") % file % line).str());
}
} // namespace

VAngle::VAngle(int32_t degrees, int32_t minutes, int32_t seconds)
    : radians(((seconds / 60.0 + minutes) / 60.0 + degrees) * pi / 180)
{
}

double AngleWholeDegrees(const VAngle& a)
{
    return std::floor(Degrees(a));
}

double AngleWholeMinutes(const VAngle& a)
{
    double d = Degrees(a);
    return std::floor((d - std::floor(d)) * 60);
}

double AngleSeconds(const VAngle& a)
{
    double d = Degrees(a);
    double m = (d - std::floor(d)) * 60;
    return (m - std::floor(m)) * 60;
}

std::wstring AngleToDmsText(const VAngle& a)
{
    std::wostringstream s;
    // A comparison with NaN is false, so NaN needs its own test to get the minus sign.
    if (a.Value() < 0 || std::isnan(a.Value()))
        s << L"-";
    s << AngleWholeDegrees(a) << L"°" << AngleWholeMinutes(a) << L"'" << AngleSeconds(a) << L"\"";
    return s.str();
}

std::wstring AngleToDmsTextCompact(const VAngle& a)
{
    double d = AngleWholeDegrees(a), m = AngleWholeMinutes(a), sec = std::floor(AngleSeconds(a));
    if (a.Value() == 0)
        return L"";
    std::wostringstream s;
    if (a.Value() < 0 || std::isnan(a.Value()))
        s << L"-";
    if (d != 0)
        s << d << L"°";
    if (m != 0)
        s << m << L"'";
    if (sec != 0)
        s << sec << L"\"";
    return s.str();
}

// Points (0, 1) and (2, 5) give a = -4, b = 2, c = -2, that is y = 2x + 1. Points of equal height
// take the second branch; so do two identical points, which yield the horizontal line through them
// instead of all-zero coefficients.
VLine::VLine(const point_t& p1, const point_t& p2) : a(p1.y - p2.y)
{
    if (a != 0)
    {
        b = p2.x - p1.x;
        c = p1.x * p2.y - p1.y * p2.x;
    }
    else
    {
        b = -1;
        c = p1.y;
    }
}

VLine::VLine(const point_t& p, const VAngle& angle)
    : a(std::tan(pi / 2 - angle.Value())), b(-1), c(p.y - a * p.x)
{
}

VLine::VLine(double value) : a(0), b(-1), c(value) {}

double VLine::GetY(double x) const
{
    // Needs a line that is not vertical, as b is 0 there.
    return -(a * x + c) / b;
}

double VLine::GetSlope() const
{
    // A vertical line also reports 0, the same as a horizontal one.
    return b == 0 ? 0 : -a / b;
}

bool VLine::IsParallel(const VLine& other) const
{
    return other.b * a == b * other.a;
}

point_t VLine::Intersect(const VLine& other) const
{
    // Cramer's rule. For y = x (-2, 2, 0) and y = 4 (0, -1, 4) the determinant is 2 and the result
    // (4, 4). Parallel lines give (0, 0), which can also be a real crossing, so ask IsParallel
    // first.
    double det = a * other.b - b * other.a;
    if (det == 0)
        return {0, 0};
    return {-(c * other.b - other.c * b) / det, -(other.c * a - c * other.a) / det};
}

double AngleBetweenLines(const VLine& l1, const VLine& l2)
{
    double k1 = l1.GetSlope(), k2 = l2.GetSlope();
    return std::atan((k1 - k2) / (k1 * k2 + 1));
}

VCircle CircleThroughPoints(const point_t& p1, const point_t& p2, const point_t& p3)
{
    // Zero when the points lie on one line or two coincide; no circle is defined then. For (0, 0),
    // (2, 0), (0, 2), g is 8, B and H are 4, and the centre is (1, 1).
    double g = 2 * ((p3.y - p2.y) * (p2.x - p1.x) - (p3.x - p2.x) * (p2.y - p1.y));
    if (g == 0)
        ThrowWithFullPath(__FILE__, __LINE__);
    double B = (p2.y + p1.y) * (p2.y - p1.y) + (p2.x + p1.x) * (p2.x - p1.x);
    double H = (p3.y + p1.y) * (p3.y - p1.y) + (p3.x + p1.x) * (p3.x - p1.x);
    VCircle c;
    c.x = (B * (p3.y - p1.y) - H * (p2.y - p1.y)) / g;
    c.y = (H * (p2.x - p1.x) - B * (p3.x - p1.x)) / g;
    c.radius = std::sqrt((p1.y - c.y) * (p1.y - c.y) + (p1.x - c.x) * (p1.x - c.x));
    return c;
}

double CalcAnp(double speed, double curvature, double level)
{
    return speed * speed * curvature / 650000 - 0.0061 * level;
}

double CalcPsi(double speed, double anp1, double anp2, double x1, double x2)
{
    if (x2 == x1)
        return 0;
    return (anp2 - anp1) * speed / ((x2 - x1) * 3.6);
}

double CurvatureToRadius(double k)
{
    // Curvatures from -1 to 1 all give +50000, whatever their sign; -2 gives -25000. The unbounded
    // variant goes on past that limit: 0.5 gives 100000.
    return std::fabs(k) > 1 ? 50000 / k : 50000;
}

double CurvatureToRadiusUnbounded(double k)
{
    return k != 0 ? 50000 / k : std::numeric_limits<double>::max();
}

bool IsRadiusInRange(double r)
{
    // Excludes 50000, the value that CurvatureToRadius returns for an almost straight track, and
    // negative radii.
    return 1 <= r && r < 50000;
}

double VersineToRadius(double x)
{
    if (std::fabs(x) < 1)
        return 50000;
    double v = x / 1000;
    double r = 0.5 * std::sqrt(v * v + 319.57 + 5089.4 / (v * v));
    // The formula squares x, so the sign is restored here.
    return x < 0 ? -r : r;
}

double ScaleUp1_4017(double x)
{
    return x * chordFactor;
}

double ScaleDown1_4017(double x)
{
    return x / chordFactor;
}

double KmhToMetresPerSecond(double v)
{
    return v * 1000 / 3600;
}

std::wstring SlopeToText(double x)
{
    // Cuts off before the reciprocal grows without bound: 0.02 gives "1/50", while 0.01 gives "0".
    if (-0.01 <= x && x <= 0.01)
        return L"0";
    std::wostringstream s;
    s << (x < 0 ? -1 : 1) << L"/" << std::round(1 / std::fabs(x));
    return s.str();
}

bool IsEqual(double a, double b)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Accepts b only if it is a itself or the next representable number on either side; NaN equals
    // nothing.
    return std::nextafter(a, -inf) <= b && b <= std::nextafter(a, inf);
}

double Round(double x)
{
    // Halves go up, also below zero: -2.5 gives -2, where std::round gives -3.
    return std::floor(x + 0.5);
}

double Round(double x, int32_t digits)
{
    // Here -1 means "do not round" and not "round to tens"; -2 does round to hundreds.
    if (digits == -1)
        return x;
    double p = std::pow(10.0, digits);
    return std::floor(p * x + 0.5) / p;
}

double RoundTo(double x, double step)
{
    return std::floor(x / step + 0.5) * step;
}

double PercentDifference(double a, double b)
{
    // Relative to a, so the order matters: 80 and 100 give 25, 100 and 80 give 20.
    // RelativeDifference uses the mean and gives 22 both ways.
    return std::floor(std::fabs(a - b) * 100 / a + 0.5);
}

double RelativeDifference(double a, double b)
{
    return std::floor(std::fabs((a - b) * 200 / (a + b)) + 0.5);
}

double PercentOf(double a, double b, double c)
{
    // The whole is b * c: 5 of 10 * 2 gives 25. ValueOfPercent reverses it, from 25 back to 5.
    return 100 / (b * c) * a;
}

double ValueOfPercent(double a, double b, double c)
{
    return a / (100 / (b * c));
}

double TrapezoidArea(const point_t& p1, const point_t& p2)
{
    // Signed: negative for positive heights when p2 lies left of p1.
    return (p1.y + p2.y) * (p2.x - p1.x) / 2;
}

double GeoDistance(double lat1, double lon1, double lat2, double lon2)
{
    double sLon = std::sin((lon2 - lon1) / 2), sLat = std::sin((lat2 - lat1) / 2);
    // Haversine formula with latitudes and longitudes in radians; the final factor acts as the
    // sphere's diameter and sets the unit of the result.
    double h = sLon * sLon * std::cos(lat1) * std::cos(lat2) + sLat * sLat;
    return std::asin(std::sqrt(h)) * 12734889.314245;
}

uint32_t RotateLeft32(uint32_t value, uint32_t shift)
{
    shift %= 32;
    // Shifting a 32-bit value by 32 is undefined, so a shift of 0 is handled apart. 0x80000001
    // rotated by 1 gives 3.
    return shift == 0 ? value : (value << shift) | (value >> (32 - shift));
}
