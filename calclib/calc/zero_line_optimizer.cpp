/*
 * Scores a zero line against the measured profile while a search moves its nodes. The
 * VZeroLineOptimizer constructor pads the profile, derives weights and running sums from the
 * padded data, and only then scores the given nodes. GetParameters and SetParameters turn the
 * nodes into one flat vector and back; SetParameters also decides whether a position is refused,
 * looked up or computed. ComputeFitError walks the profile along a VFlatEndedLine, and
 * ComputeObjectiveTerms adds penalties for the shape. After a refused profile, SetParameters and
 * Optimize do nothing.
 */
#include "calclib/calc/zero_line_optimizer.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/optimization.h"
#include "baselib/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double OPTIMIZER_LARGEST = std::numeric_limits<double>::max();
// The extension reaches 50 m beyond each end of the profile.
constexpr double OPTIMIZER_EXTENSION = 50;
// More points than this at one end means a spacing no ride has.
constexpr double OPTIMIZER_MAX_EXTENSION_POINTS = 100000;
// The zero-line value of a 400 m radius (50000 / 400 / 1.4017381553125878).
constexpr double OPTIMIZER_RADIUS_400 = 89.175;

bool ZeroLineOppositeSigns(double a, double b)
{
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}
} // namespace

VFlatEndedLine::VFlatEndedLine(const VNodeSequence& nodes)
{
    pieces.reserve(nodes.size() + 1);
    auto add = [&](const point_t& p1, const point_t& p2)
    {
        VLine line(p1, p2);
        pieces.push_back({p2.x, line, line.GetSlope() != 0});
    };
    add({-OPTIMIZER_LARGEST, nodes.front().y}, nodes.front());
    for (size_t i = 1; i < nodes.size(); ++i)
        add(nodes[i - 1], nodes[i]);
    add(nodes.back(), {OPTIMIZER_LARGEST, nodes.back().y});
}

const VLine& VFlatEndedLine::At(double x)
{
    // The position only moves forward, so one object must be asked with coordinates that do not
    // decrease. A coordinate equal to a node stays with the piece ending there, and an element of
    // zero length is therefore passed over.
    while (current + 1 < pieces.size() && pieces[current].end < x)
        ++current;
    return pieces[current].line;
}

VZeroLineFitSettings::VZeroLineFitSettings(const VNodeSequence& referenceNodes,
                                           double transitionWeight)
    : referenceNodes(referenceNodes), transitionWeight(transitionWeight)
{
}

VZeroLineFitSettings::VZeroLineFitSettings(double minTransitionLength, double minCircularLength,
                                           double minSlope, double maxSlope,
                                           double transitionWeight)
    : minTransitionLength(minTransitionLength), minCircularLength(minCircularLength),
      minSlope(minSlope), maxSlope(maxSlope), transitionWeight(transitionWeight)
{
}

VZeroLineOptimizer::VZeroLineOptimizer(const VNodeSequence& data, const VNodeSequence& nodes,
                                       const VZeroLineBounds& bounds,
                                       const VZeroLineFitSettings& settings, bool keepZero)
    : data(data), nodes(nodes), value(OPTIMIZER_LARGEST), keepZero(keepZero), bounds(bounds),
      settings(settings)
{
    usable = ExtendProfile();
    if (!usable)
        return;
    ComputeSlopeWeights();
    // The plain name data here is the constructor's argument, without the added zeros, hence
    // this->data. Entry i sums the first i values: 3, 5, 7 gives 0, 3, 8, 15, and the last two
    // points sum to 15 - 3 = 12.
    valueSums.resize(this->data.size() + 1, 0.0);
    for (size_t i = 0; i < this->data.size(); ++i)
        valueSums[i + 1] = valueSums[i] + this->data[i].y;
    // Writing the parameters back gives the two nodes of an inner pair one value and scores the
    // start. If the start is refused, value stays at the largest double.
    SetParameters(GetParameters());
}

bool VZeroLineOptimizer::ExtendProfile()
{
    auto refuse = [](const wchar_t* why)
    {
        VLogMessage(2) << L"Нулевая линия не подбирается: " << why;
        return false;
    };
    if (data.size() < 2)
        return refuse(L"меньше двух точек профиля");
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (!std::isfinite(data[i].x))
            return refuse(L"координата не является числом");
        if (i > 0 && data[i].x < data[i - 1].x)
            return refuse(L"координаты профиля убывают");
    }
    const double first = data.front().x;
    const double last = data.back().x;
    const double d = (last - first) / static_cast<double>(data.size() - 1);
    if (!(d > 0))
        return refuse(L"все точки профиля на одной координате");
    if (OPTIMIZER_EXTENSION / d > OPTIMIZER_MAX_EXTENSION_POINTS)
        return refuse(L"слишком частые точки профиля");

    const double b = std::min(first, last) - OPTIMIZER_EXTENSION;
    const double e = std::max(first, last) + OPTIMIZER_EXTENSION;
    auto inside = [&](double x) { return b <= x && x <= e; };
    VNodeSequence front;
    // The test precedes the step, so the last zero lands past the limit: with first = 0 and d = 20
    // the points are -20, -40, -60. They are made outward and must be reversed to keep the data
    // ascending.
    for (double x = first; inside(x);)
    {
        x -= d;
        front.push_back({x, 0});
    }
    std::reverse(front.begin(), front.end());
    data.insert(data.begin(), front.begin(), front.end());
    while (inside(data.back().x))
        data.push_back({data.back().x + d, 0});
    return true;
}

void VZeroLineOptimizer::ComputeSlopeWeights()
{
    const double n = static_cast<double>(data.size());
    // m is the number of points in about 50 m. 201 points over 200 m give m = 50.25, windows of 51
    // points and 151 weights; the 50 missing ones are split 25 and 25.
    const double m = OPTIMIZER_EXTENSION / (std::fabs(data.front().x - data.back().x) / n);
    VLinearRegression line;
    slopeWeights.clear();
    slopeWeights.reserve(data.size());
    for (const point_t& p : data)
    {
        line.Put(p);
        if (static_cast<double>(line.GetCount()) > m)
        {
            slopeWeights.push_back(std::fabs(line.GetLine().GetSlope()) * 10 + 1);
            line.PopFront();
        }
    }
    if (slopeWeights.empty())
        return;
    // Centre the weights on the windows they come from.
    const size_t missing = data.size() - slopeWeights.size();
    const size_t atFront = (missing + 1) / 2;
    slopeWeights.insert(slopeWeights.begin(), atFront, slopeWeights.front());
    slopeWeights.insert(slopeWeights.end(), missing - atFront, slopeWeights.back());
}

std::vector<double> VZeroLineOptimizer::GetParameters() const
{
    std::vector<double> p;
    const size_t n = nodes.size();
    p.reserve(n + n / 2);
    for (const point_t& node : nodes)
        p.push_back(node.x);
    // Six nodes give six coordinates and two values, those of nodes 1 and 3, which nodes 2 and 4
    // share. The first and last values are not parameters, so they stay as given.
    for (size_t j = 1; j + 2 < n; j += 2)
        p.push_back(nodes[j].y);
    return p;
}

void VZeroLineOptimizer::SetParameters(const std::vector<double>& p)
{
    if (!usable)
        return;
    const VNodeSequence kept = nodes;
    const size_t n = nodes.size();
    size_t k = 0;
    for (size_t i = 0; i < n && k < p.size(); ++i)
        nodes[i].x = p[k++];
    for (size_t j = 1; j + 2 < n && k < p.size(); j += 2)
        nodes[j].y = nodes[j + 1].y = p[k++];

    // A refused position restores the nodes and leaves value alone, so the two still match. A
    // feasible one is kept even if it scores worse.
    if (!IsFeasible())
    {
        nodes = kept;
        return;
    }
    // With keepZero an inner node lying on zero must stay there, so a straight stretch cannot turn
    // into a curve.
    if (keepZero)
        for (size_t i = 1; i + 1 < n; ++i)
            if (kept[i].y == 0 && nodes[i].y != 0)
            {
                nodes = kept;
                return;
            }

    auto found = memo.find(p);
    if (found != memo.end())
    {
        ++memoHits;
        value = found->second;
        return;
    }
    ++evaluations;
    value = ComputeObjective();
    // A NaN would compare false both ways and stop the search where it is.
    if (std::isnan(value))
        value = std::numeric_limits<double>::infinity();
    memo.emplace(p, value);
}

bool VZeroLineOptimizer::IsFeasible() const
{
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (i > 0 && nodes[i].x < nodes[i - 1].x)
            return false;
        if (!bounds.coordinates.Contains(nodes[i].x) || !bounds.values.Contains(nodes[i].y))
            return false;
        // The line may change sign only through a node at zero: -30, 0, 30 is allowed, -30, 30 is
        // not.
        if (i > 0 && ZeroLineOppositeSigns(nodes[i - 1].y, nodes[i].y))
            return false;
    }
    return true;
}

VZeroLineObjectiveTerms VZeroLineOptimizer::ComputeObjectiveTerms() const
{
    const size_t n = nodes.size();
    const VNodeSequence& x = nodes; // x[i].x, x[i].y
    VZeroLineObjectiveTerms terms;
    terms.fit = 0.125 * ComputeFitError();

    // Short elements. A flat element that is a peak or a valley of the line
    // is a real circular part: the sharper it is, the shorter it may be.
    for (size_t i = 1; i < n; ++i)
    {
        // Element i runs from node i - 1 to node i; odd ones count as transitions, even ones as
        // circular parts.
        double a = i % 2 == 1 ? settings.minTransitionLength : settings.minCircularLength;
        if (i >= 2 && i + 1 < n && x[i - 1].y == x[i].y)
        {
            const double lo = std::min(x[i - 2].y, x[i + 1].y);
            const double hi = std::max(x[i - 2].y, x[i + 1].y);
            if (x[i].y < lo || x[i].y > hi)
            {
                auto byX = [](const point_t& p, double v) { return p.x < v; };
                auto first = std::lower_bound(data.begin(), data.end(), x[i - 1].x, byX);
                auto last = std::upper_bound(data.begin(), data.end(), x[i].x,
                                             [](double v, const point_t& p) { return v < p.x; });
                if (first < last)
                {
                    const double k = static_cast<double>(last - first);
                    const double s = valueSums[static_cast<size_t>(last - data.begin())] -
                                     valueSums[static_cast<size_t>(first - data.begin())];
                    // A mean measured value of 89.175 halves the required length and 178.35 cuts
                    // it to a third: 30 m becomes 15 or 10.
                    a = a / (std::fabs(s / k) / OPTIMIZER_RADIUS_400 + 1);
                }
            }
        }
        const double length = std::fabs(x[i].x - x[i - 1].x);
        // With a = 30 a length of 12.3 adds 30 / 13, about 2.3. A zero length divides by zero and
        // adds infinity.
        if (length < a)
            terms.shortElements += a / std::ceil(length);
    }

    // Slopes of the transitions; the inner ones may be flatter.
    for (size_t k = 1; k < n; k += 2)
    {
        const double s = std::fabs(x[k - 1].y - x[k].y) / std::fabs(x[k - 1].x - x[k].x);
        if (s > settings.maxSlope)
            terms.slopes += s / settings.maxSlope;
        // With minSlope 0.5 an outer slope of 0.2 adds 2.5, while an inner one passes down to
        // 0.05.
        const double w = (k == 1 || k == n - 1) ? 1.0 : 0.1;
        if (s < w * settings.minSlope)
            terms.slopes += w * settings.minSlope / s;
    }

    // Long transitions on small curves.
    for (size_t i = 1; i + 2 < n; i += 2)
    {
        const double circular = x[i + 1].x - x[i].x;
        const double change = std::fabs(x[i + 2].y - x[i + 1].y) + std::fabs(x[i].y - x[i - 1].y);
        // When rise and fall are equal, the product is the height of the circular part times its
        // length. Height 40 and length 10 give 400, below 500; a transition of 60 is then 6 times
        // as long and adds 0.6.
        if (change * std::fabs(circular) * 0.5 < 500)
        {
            const double before = (x[i].x - x[i - 1].x) / circular;
            const double after = (x[i + 2].x - x[i + 1].x) / circular;
            if (before > 5)
                terms.longTransitions += before / 10;
            if (after > 5)
                terms.longTransitions += after / 10;
        }
    }

    // Distance from the reference nodes.
    const VNodeSequence& reference = settings.referenceNodes;
    // Nodes are compared one to one, so a reference of another size is ignored. Shifting each node
    // by 30 m adds 30 / 300 = 0.1.
    if (!reference.empty() && reference.size() == n)
    {
        double sum = 0;
        for (size_t k = 0; k < n; ++k)
            sum += (reference[k].x - x[k].x) * (reference[k].x - x[k].x);
        terms.displacement += std::sqrt(sum / static_cast<double>(n)) / 300;
    }
    return terms;
}

double VZeroLineOptimizer::ComputeFitError() const
{
    if (data.empty() || nodes.size() < 2)
        return 0;
    VFlatEndedLine line(nodes);
    const bool weighted = slopeWeights.size() == data.size();
    const double transition = settings.transitionWeight;
    double sum = 0;
    for (size_t i = 0; i < data.size(); ++i)
    {
        const double xi = data[i].x;
        const double r = line.At(xi).GetY(xi) - data[i].y;
        // IsSloped takes no coordinate, so r must come first: At has then moved to the element of
        // xi.
        const double w = (weighted ? slopeWeights[i] : 1.0) * (line.IsSloped() ? transition : 1.0);
        sum += w * r * r;
    }
    // Dividing by the point count, not by the sum of weights, lets weights raise the result: a
    // steady deviation of 2 gives 2 at weight 1 and 4 at weight 4.
    return std::sqrt(sum / static_cast<double>(data.size()));
}

void VZeroLineOptimizer::Optimize(double initialStep, double minimalStep)
{
    if (!usable)
        return;
    optimization::Optimize(*this, initialStep, minimalStep);
}
