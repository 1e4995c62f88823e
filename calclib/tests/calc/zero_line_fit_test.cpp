// The zero-line fit: the objective against an independent reference written
// in python3, the search's rules on the zero-line problem, node detection and
// a fit of a synthetic curve.
#include "calclib/calc/gauss_window.h"
#include "calclib/calc/zero_line_nodes.h"
#include "calclib/calc/zero_line_optimizer.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The two sentinels mean different things: the largest double is the value while no feasible point
// has been evaluated, infinity is the result of an evaluation that gave no usable number.
constexpr double LARGEST = std::numeric_limits<double>::max();
const double INF = std::numeric_limits<double>::infinity();

// A small deterministic noise source in [-1, 1].
struct Noise
{
    // A fixed non-zero seed: the shifts and xors below would keep a zero state at zero for good,
    // and a fixed start gives the same profiles on each run.
    uint64_t state = 88172645463325252ull;
    double operator()()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The remainder lies in 0..2000000, so the quotient lies in 0..2 and the result in -1..1
        // with both ends possible.
        return static_cast<double>(state % 2000001) / 1000000.0 - 1.0;
    }
};

// A profile of the line through the given nodes (flat outside them), every
// step metres from a to b, plus noise of the given amplitude.
VNodeSequence Profile(const VNodeSequence& shape, double a, double b, double step, double noise,
                      Noise& rnd)
{
    VNodeSequence out;
    // The small margin keeps the last point at b when the repeated addition of step has drifted
    // slightly above it.
    for (double x = a; x <= b + 1e-9; x += step)
    {
        // Starts from the first node's value, which therefore holds for points before the shape.
        // Points past a node take that node's value until a later segment matches, so the last
        // value holds beyond the end.
        double y = shape.front().y;
        for (size_t i = 1; i < shape.size(); ++i)
            if (shape[i - 1].x <= x && x <= shape[i].x && shape[i].x > shape[i - 1].x)
            {
                // Linear interpolation: x = 130 between (100, 0) and (160, 40) gives 40 * 30 / 60
                // = 20. The condition above lets only segments of positive length through, so the
                // divisor is not zero.
                y = shape[i - 1].y +
                    (shape[i].y - shape[i - 1].y) * (x - shape[i - 1].x) / (shape[i].x - shape[i - 1].x);
                break;
            }
            else if (x > shape[i].x)
                y = shape[i].y;
        // The generator is advanced once per point even with zero noise, so the number of points
        // of one profile affects the noise of the next one built from the same generator.
        out.push_back({x, y + noise * rnd()});
    }
    return out;
}

// Writes the count, then the x values, then the y values: {(1, 2), (3, 4)} becomes "2 1 3 2 4",
// and an empty sequence becomes "0".
std::string Numbers(const VNodeSequence& points)
{
    std::ostringstream s;
    // 17 significant digits bring a double back unchanged, so the script computes from exactly the
    // same input.
    s.precision(17);
    s << points.size();
    for (const point_t& p : points)
        s << ' ' << p.x;
    for (const point_t& p : points)
        s << ' ' << p.y;
    return s.str();
}

// Runs the reference script over the lines; one output line per input line.
std::vector<std::vector<double>> Reference(const std::vector<std::string>& lines)
{
    // The process id in the name keeps test processes that run side by side from overwriting each
    // other's input.
    const auto input = std::filesystem::temp_directory_path() /
                       ("zero_line_reference_" + std::to_string(::getpid()) + ".txt");
    {
        // The block closes the stream, and so flushes it, before the script opens the file.
        std::ofstream out(input);
        for (const std::string& l : lines)
            out << l << '\n';
    }
    const std::string script = std::string(SOURCE_ROOT) + "/calclib/tests/calc/zero_line_reference.py";
    const std::string command = "python3 '" + script + "' '" + input.string() + "'";
    std::vector<std::vector<double>> rows;
    // If the pipe cannot be opened the result is empty, and the callers' comparison of row counts
    // fails instead of the test passing unchecked.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return rows;
    std::string text;
    char buffer[65536];
    size_t n = 0;
    // The output is read to its end before pclose, which waits for the script; a script still
    // writing into a full pipe would otherwise not finish normally.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = pclose(pipe);
    std::filesystem::remove(input);
    EXPECT_EQ(status, 0) << text;
    std::istringstream lines_(text);
    std::string line;
    while (std::getline(lines_, line))
    {
        std::vector<double> row;
        std::istringstream words(line);
        // Words are converted with strtod because it understands "inf" and "nan", which can appear
        // in the rows, while extracting a double straight from the stream does not.
        std::string w;
        while (words >> w)
            row.push_back(std::strtod(w.c_str(), nullptr));
        rows.push_back(row);
    }
    return rows;
}

void ExpectClose(double ours, double theirs, const std::string& what)
{
    // Infinity and NaN count as the same answer, and the sign of an infinity is not compared.
    if (std::isinf(theirs) || std::isnan(theirs))
    {
        EXPECT_TRUE(std::isinf(ours) || std::isnan(ours)) << what << ": " << ours << " vs " << theirs;
        return;
    }
    // The tolerance is relative: values near 40 may differ by about 4e-8. The tiny absolute part
    // only matters when both numbers are practically zero.
    EXPECT_LE(std::fabs(ours - theirs), 1e-9 * std::max(std::fabs(ours), std::fabs(theirs)) + 1e-300)
        << what << ": " << ours << " vs " << theirs;
}

// One input for the objective: a measured profile, the nodes to judge against it and the settings
// to judge them by.
struct FitCase
{
    const char* name;
    VZeroLineFitSettings settings;
    VNodeSequence data;
    VNodeSequence nodes;
};

// The generator is created anew on each call, so both tests that call this get identical cases.
// Within a call it runs on through the profiles, so adding one in the middle changes the noise of
// those after it; that is harmless, since the script computes its answers from the data it is
// sent.
std::vector<FitCase> ReferenceCases()
{
    Noise rnd;
    std::vector<FitCase> cases;
    const VZeroLineFitSettings plain(10, 10, 0.005, 50, 1);
    // Differs from the plain settings only in the last argument.
    const VZeroLineFitSettings level(10, 10, 0.005, 50, 1.5);
    const VNodeSequence curve{{100, 0}, {160, 40}, {300, 40}, {360, 0}};
    const VNodeSequence data = Profile(curve, 0, 460, 0.5, 2, rnd);

    // With two nodes there is nothing between the ends. Three and five nodes leave an inner node
    // without a partner, which is the odd case of the pairing.
    cases.push_back({"two nodes", plain, data, {{100, 0}, {360, 0}}});
    cases.push_back({"three nodes, odd", plain, data, {{100, 0}, {200, 30}, {360, 0}}});
    cases.push_back({"four nodes", level, data, {{95, 0}, {165, 38}, {305, 38}, {355, 0}}});
    cases.push_back({"five nodes", plain, data, {{95, 0}, {165, 38}, {305, 38}, {340, 10}, {355, 0}}});
    // A compound curve: a peak in the middle and a shelf after it.
    const VNodeSequence compound{{50, 0}, {90, 20}, {150, 20}, {180, 60}, {240, 60},
                                 {260, 30}, {330, 30}, {380, 0}};
    // 0 to 430 in steps of 0.25 makes 1721 points. The three cases on this data take the true
    // shape, the shape without its shelf nodes, and the shape with only one of them.
    const VNodeSequence compoundData = Profile(compound, 0, 430, 0.25, 3, rnd);
    cases.push_back({"eight nodes, peak and shelf", plain, compoundData, compound});
    cases.push_back({"six nodes", plain, compoundData,
                     {{50, 0}, {90, 20}, {150, 20}, {180, 60}, {240, 60}, {380, 0}}});
    cases.push_back({"seven nodes", plain, compoundData,
                     {{50, 0}, {90, 20}, {150, 20}, {180, 60}, {240, 60}, {330, 30}, {380, 0}}});
    // Reference nodes of the same count, and of another count.
    VZeroLineFitSettings referenced(VNodeSequence{{98, 0}, {170, 0}, {290, 0}, {350, 0}}, 1.5);
    cases.push_back({"reference nodes", referenced, data, {{95, 0}, {165, 38}, {305, 38}, {355, 0}}});
    cases.push_back({"reference nodes of another count", referenced, data,
                     {{95, 0}, {165, 38}, {305, 38}, {340, 10}, {355, 0}}});
    // Long transitions on a small curve, a steep one and a flat inner one.
    cases.push_back({"long transitions on a small curve", plain, data,
                     {{50, 0}, {200, 3}, {210, 3}, {400, 0}}});
    // The first transition rises 20 over 5 m, a slope of 4, and the inner one 0.5 over 30 m, about
    // 0.017, so they lie on opposite sides of the 0.5 and 0.6 given in the settings.
    cases.push_back({"steep and flat", VZeroLineFitSettings(10, 10, 0.5, 0.6, 2), compoundData,
                     {{50, 0}, {55, 20}, {150, 20}, {180, 20.5}, {240, 20.5}, {380, 0}}});
    // A zero-length element gives an infinite objective.
    cases.push_back({"zero-length element", plain, data, {{100, 0}, {160, 40}, {160, 40}, {360, 0}}});
    // This profile is generated last, so it does not shift the noise of the others.
    cases.push_back({"negative side", plain, Profile({{100, 0}, {150, -25}, {300, -25}, {330, 0}}, 0, 430, 1, 1, rnd),
                     {{100, 0}, {150, -25}, {300, -25}, {330, 0}}});
    return cases;
}
} // namespace

TEST(ZeroLineObjective, AgreesWithTheReferenceScript)
{
    const std::vector<FitCase> cases = ReferenceCases();
    std::vector<std::string> lines;
    for (const FitCase& c : cases)
    {
        std::ostringstream s;
        s.precision(17);
        // The first word selects the calculation in the script. The order of the fields is a
        // contract with the script, which reads them by position.
        s << "fit " << c.settings.minTransitionLength << ' ' << c.settings.minCircularLength << ' '
          << c.settings.minSlope << ' ' << c.settings.maxSlope << ' ' << c.settings.transitionWeight
          << ' ' << Numbers(c.settings.referenceNodes) << ' ' << Numbers(c.data) << ' '
          << Numbers(c.nodes);
        lines.push_back(s.str());
    }
    const auto rows = Reference(lines);
    // Has to stop the test on a mismatch, because rows are matched to cases by index below.
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE(cases[k].name);
        const FitCase& c = cases[k];
        // Optimize is not called, so the comparison is about the objective at the given nodes and
        // does not depend on the path of the search.
        VZeroLineOptimizer optimizer(c.data, c.nodes, VZeroLineBounds(), c.settings, false);
        const std::vector<double>& row = rows[k];
        // A cursor through the row, laid out as: count, x values, y values, weight count, weights,
        // fit error, then the five terms. The checks below must keep this order, since each one
        // moves the cursor on.
        size_t at = 0;
        const auto& ext = optimizer.GetExtendedProfile();
        // A wrong length stops the test here; otherwise the positions of everything after it would
        // be shifted and the later messages would mislead.
        ASSERT_EQ(static_cast<size_t>(row[at++]), ext.size());
        for (size_t i = 0; i < ext.size(); ++i)
            ExpectClose(ext[i].x, row[at + i], "extended x " + std::to_string(i));
        at += ext.size();
        for (size_t i = 0; i < ext.size(); ++i)
            ExpectClose(ext[i].y, row[at + i], "extended y " + std::to_string(i));
        at += ext.size();
        const auto& weights = optimizer.GetSlopeWeights();
        ASSERT_EQ(static_cast<size_t>(row[at++]), weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            ExpectClose(weights[i], row[at + i], "weight " + std::to_string(i));
        at += weights.size();
        ExpectClose(optimizer.ComputeFitError(), row[at++], "fit error");
        const VZeroLineObjectiveTerms terms = optimizer.ComputeObjectiveTerms();
        ExpectClose(terms.fit, row[at++], "fit term");
        ExpectClose(terms.shortElements, row[at++], "short elements");
        ExpectClose(terms.slopes, row[at++], "slopes");
        ExpectClose(terms.longTransitions, row[at++], "long transitions");
        ExpectClose(terms.displacement, row[at++], "displacement");
        // Each term shows somewhere in the table, so each is checked.
    }
}

// Guards the comparison above: two implementations that both return zero for a term agree without
// proving anything, so each penalty has to be positive in at least one case.
TEST(ZeroLineObjective, EveryTermIsExercisedByTheReferenceCases)
{
    VZeroLineObjectiveTerms seen;
    for (const FitCase& c : ReferenceCases())
    {
        VZeroLineOptimizer optimizer(c.data, c.nodes, VZeroLineBounds(), c.settings, false);
        const VZeroLineObjectiveTerms t = optimizer.ComputeObjectiveTerms();
        // The zero-length case gives an infinite term. It is counted as 0, so that a finite
        // penalty must come from another case.
        seen.shortElements = std::max(seen.shortElements, std::isinf(t.shortElements) ? 0 : t.shortElements);
        seen.slopes = std::max(seen.slopes, t.slopes);
        seen.longTransitions = std::max(seen.longTransitions, t.longTransitions);
        seen.displacement = std::max(seen.displacement, t.displacement);
    }
    EXPECT_GT(seen.shortElements, 0);
    EXPECT_GT(seen.slopes, 0);
    EXPECT_GT(seen.longTransitions, 0);
    EXPECT_GT(seen.displacement, 0);
}

TEST(ZeroLineSearch, MemoAnswersRepeatedPointsWithoutARefit)
{
    Noise rnd;
    const VNodeSequence data = Profile({{100, 0}, {160, 40}, {300, 40}, {360, 0}}, 0, 460, 1, 2, rnd);
    VZeroLineOptimizer optimizer(data, {{95, 0}, {165, 38}, {305, 38}, {355, 0}}, VZeroLineBounds(),
                                 VZeroLineFitSettings(10, 10, 0.005, 50, 1), false);
    // The constructor already evaluates the start nodes once.
    EXPECT_EQ(optimizer.GetEvaluations(), 1u);
    const std::vector<double> start = optimizer.GetParameters();
    const double value = optimizer.GetValue();
    std::vector<double> moved = start;
    // The parameters begin with the node coordinates, so this moves the second node from 165 to
    // 168.
    moved[1] += 3;
    optimizer.SetParameters(moved);
    EXPECT_EQ(optimizer.GetEvaluations(), 2u);
    optimizer.SetParameters(start);
    // Returning to the start is answered from the memo: the evaluation count stays at 2 and the
    // hit count rises to 1.
    EXPECT_EQ(optimizer.GetEvaluations(), 2u);
    EXPECT_EQ(optimizer.GetMemoHits(), 1u);
    // Exact equality is right here, because the stored value is returned and not computed again.
    EXPECT_EQ(optimizer.GetValue(), value);
    optimizer.Optimize(10, 1);
    // The search itself comes back to points it has already tried, which is what the memo is for.
    EXPECT_GT(optimizer.GetMemoHits(), 1u);
    EXPECT_LT(optimizer.GetValue(), value);
}

TEST(ZeroLineSearch, EndValuesAndTheOddNodeBeforeTheLastStayFixed)
{
    Noise rnd;
    const VNodeSequence data = Profile({{100, 0}, {160, 40}, {300, 40}, {360, 0}}, 0, 460, 1, 2, rnd);
    // Node values that the data would pull elsewhere.
    const VNodeSequence start{{95, 3}, {165, 30}, {305, 30}, {340, 12}, {355, 2}};
    VZeroLineOptimizer optimizer(data, start, VZeroLineBounds(), VZeroLineFitSettings(), false);
    // Five coordinates and one value shared by nodes 1 and 2. Nodes 0, 3 and 4 have no value
    // parameter, which is why the search cannot move them vertically. In general n nodes give n
    // coordinates and (n - 2) / 2 pair values, rounded down.
    EXPECT_EQ(optimizer.GetParameters().size(), 5u + 1u);
    optimizer.Optimize(10, 1);
    const VNodeSequence& nodes = optimizer.GetNodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0].y, 3);
    EXPECT_EQ(nodes[3].y, 12);
    EXPECT_EQ(nodes[4].y, 2);
    // Both nodes get their value from the same parameter, so they are exactly equal, and a
    // circular element stays level.
    EXPECT_EQ(nodes[1].y, nodes[2].y);
    EXPECT_NE(nodes[1].y, 30); // the pair value did move
}

TEST(ZeroLineSearch, KeepZeroAndNoOppositeSignNeighbours)
{
    Noise rnd;
    // An S-curve: left then right, joined by a straight insert at 0.
    const VNodeSequence shape{{50, 0}, {100, 30}, {200, 30}, {240, 0}, {300, 0}, {340, -30},
                              {440, -30}, {490, 0}};
    const VNodeSequence data = Profile(shape, 0, 540, 1, 1, rnd);
    // Keep-zero holds the insert at 0 although the start values pull it.
    VNodeSequence start = shape;
    start[3].y = start[4].y = 0;
    VZeroLineOptimizer keep(data, start, VZeroLineBounds(), VZeroLineFitSettings(), true);
    keep.Optimize(10, 1);
    EXPECT_EQ(keep.GetNodes()[3].y, 0);
    EXPECT_EQ(keep.GetNodes()[4].y, 0);
    // Parameters: 8 coordinates, then the pairs (1, 2), (3, 4), (5, 6).
    std::vector<double> q = keep.GetParameters();
    ASSERT_EQ(q.size(), 11u);
    // Index 8 is the pair (1, 2), index 9 the pair (3, 4) and index 10 the pair (5, 6).
    q[9] = 4; // the insert off 0
    keep.SetParameters(q);
    EXPECT_EQ(keep.GetNodes()[3].y, 0);

    // Without keep-zero the insert may move, but never so that two
    // neighbours lie on opposite sides.
    VZeroLineOptimizer free(data, start, VZeroLineBounds(), VZeroLineFitSettings(), false);
    free.Optimize(10, 1);
    const VNodeSequence& nodes = free.GetNodes();
    // Zero beside a positive or negative value is allowed; only a direct change of sign between
    // neighbours is not.
    for (size_t i = 1; i < nodes.size(); ++i)
        EXPECT_FALSE((nodes[i - 1].y > 0 && nodes[i].y < 0) || (nodes[i - 1].y < 0 && nodes[i].y > 0))
            << i;
    std::vector<double> flip = free.GetParameters();
    // Puts nodes 1 and 2 at -10 and nodes 3 and 4 at 10, so nodes 2 and 3 would be neighbours on
    // opposite sides.
    flip[8] = -10;
    flip[9] = 10;
    // A copy is needed for the comparison, since the nodes are read again from the optimizer after
    // the rejected change.
    const VNodeSequence kept = free.GetNodes();
    free.SetParameters(flip);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(free.GetNodes()[i].y, kept[i].y) << i;
}

TEST(ZeroLineSearch, InfeasibleStartKeepsTheLargestDoubleUntilAFeasiblePoint)
{
    Noise rnd;
    const VNodeSequence data = Profile({{100, 0}, {160, 40}, {300, 40}, {360, 0}}, 0, 460, 1, 2, rnd);
    // Coordinates out of order: infeasible.
    VZeroLineOptimizer optimizer(data, {{95, 0}, {170, 38}, {165, 38}, {355, 0}}, VZeroLineBounds(),
                                 VZeroLineFitSettings(), false);
    EXPECT_EQ(optimizer.GetValue(), LARGEST);
    // An infeasible point is turned down before the objective is computed, so it does not count as
    // an evaluation.
    EXPECT_EQ(optimizer.GetEvaluations(), 0u);
    optimizer.Optimize(10, 1);
    EXPECT_LT(optimizer.GetValue(), LARGEST);
    const VNodeSequence& nodes = optimizer.GetNodes();
    // Equal coordinates are accepted here; only a decreasing order counts as out of order.
    for (size_t i = 1; i < nodes.size(); ++i)
        EXPECT_LE(nodes[i - 1].x, nodes[i].x);

    // Bounds of the coordinates make points outside them infeasible.
    VZeroLineBounds bounds;
    // The start lies within these bounds, with its last node at 355, only 5 m below the upper one.
    bounds.coordinates = VInterval(90, 360);
    VZeroLineOptimizer bounded(data, {{95, 0}, {165, 38}, {305, 38}, {355, 0}}, bounds,
                               VZeroLineFitSettings(), false);
    bounded.Optimize(10, 1);
    for (const point_t& n : bounded.GetNodes())
        EXPECT_TRUE(bounds.coordinates.Contains(n.x)) << n.x;
}

TEST(ZeroLineSearch, NaNObjectiveCountsAsInfinity)
{
    Noise rnd;
    VNodeSequence data = Profile({{100, 0}, {160, 40}, {300, 40}, {360, 0}}, 0, 460, 1, 2, rnd);
    // With a step of 1 this is the point at x = 200, on the circle. The coordinates stay valid, so
    // the profile is accepted and only the objective is spoiled.
    data[200].y = std::numeric_limits<double>::quiet_NaN();
    VZeroLineOptimizer optimizer(data, {{95, 0}, {165, 38}, {305, 38}, {355, 0}}, VZeroLineBounds(),
                                 VZeroLineFitSettings(), false);
    // Infinity and not the largest double: the point was feasible and was evaluated. A NaN left as
    // it is would make each comparison in the search false.
    EXPECT_EQ(optimizer.GetValue(), INF);
    optimizer.Optimize(10, 1); // ends, and does not hang
    EXPECT_EQ(optimizer.GetValue(), INF);
}

TEST(ZeroLineSearch, ProfilesThatCannotBeFittedAreRefused)
{
    const VNodeSequence nodes{{10, 0}, {20, 5}, {30, 5}, {40, 0}};
    // Twenty points only 1e-5 apart; at that spacing a single metre takes 100000 points.
    VNodeSequence dense;
    for (int i = 0; i < 20; ++i)
        dense.push_back({i * 1e-5, 1});
    const struct
    {
        const char* name;
        VNodeSequence data;
    } cases[] = {
        {"one point", {{10, 1}}},
        {"one coordinate", {{10, 1}, {10, 2}, {10, 3}}},
        {"decreasing", {{10, 1}, {30, 2}, {20, 3}}},
        {"non-finite", {{10, 1}, {std::numeric_limits<double>::infinity(), 2}}},
        {"NaN coordinate", {{std::numeric_limits<double>::quiet_NaN(), 1}, {10, 2}}},
        {"over 100000 points at an end", dense},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Records are numbered from zero, so the count before the construction is the index of the
        // first record the optimizer writes.
        const size_t mark = VLog::Instance().GetRecordCount();
        VZeroLineOptimizer optimizer(c.data, nodes, VZeroLineBounds(), VZeroLineFitSettings(), false);
        // Optimize may be called on a refused profile: it leaves the value at the largest double
        // and the nodes where they were.
        optimizer.Optimize(10, 1);
        EXPECT_EQ(optimizer.GetValue(), LARGEST);
        ASSERT_EQ(optimizer.GetNodes().size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(optimizer.GetNodes()[i].x, nodes[i].x);
        // Has to stop the case when nothing was logged, because the next line reads the record at
        // that index.
        ASSERT_GT(VLog::Instance().GetRecordCount(), mark);
        EXPECT_EQ(VLog::Instance().GetRecord(mark).GetLevel(), 2);
        // Node detection turns the same profiles down, by returning an empty sequence.
        EXPECT_TRUE(DetectZeroLineNodes(c.data).empty());
    }
}

TEST(ZeroLineNodes, SyntheticCurveIsFittedFromTheDetectedNodes)
{
    // Straights, 100 m transitions and a 600 m circle, every 0.25 m, in the
    // zero line's plan scale, with noise.
    const double circle = 50000.0 / 600 / 1.4017381553125878;
    const VNodeSequence shape{{300, 0}, {400, circle}, {700, circle}, {800, 0}};
    Noise rnd;
    const VNodeSequence profile = Profile(shape, 0, 1100, 0.25, 4, rnd);
    const VNodeSequence detected = DetectZeroLineNodes(profile);
    // The count must be exactly four, because the fitted nodes are compared with the shape index
    // by index.
    ASSERT_EQ(detected.size(), 4u);
    VZeroLineOptimizer optimizer(profile, detected, VZeroLineBounds(), VZeroLineFitSettings(), false);
    optimizer.Optimize(10, 1);
    const VNodeSequence& nodes = optimizer.GetNodes();
    ASSERT_EQ(nodes.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(nodes[i].x, shape[i].x, 5) << i;
    // The tolerance is about 1.2, well under the noise amplitude of 4: averaging over many points
    // makes the level more exact than a single point.
    EXPECT_NEAR(nodes[1].y, circle, 0.02 * circle);
}

TEST(ZeroLineNodes, DetectionEdgeCases)
{
    // Ten points 5 m apart are the fewest that can give nodes; nine never do.
    const VNodeSequence ten{{0, 0}, {5, 0}, {10, 30}, {15, 60}, {20, 60},
                            {25, 60}, {30, 30}, {35, 0}, {40, 0}, {45, 0}};
    const VNodeSequence nodes = DetectZeroLineNodes(ten);
    EXPECT_GE(nodes.size(), 2u);
    // The check above does not stop the test, so this condition keeps front and back from being
    // called on an empty sequence.
    if (!nodes.empty())
    {
        EXPECT_EQ(nodes.front().y, 0);
        EXPECT_EQ(nodes.back().y, 0);
    }
    // Dropping the last point leaves nine, one fewer than detection needs.
    EXPECT_TRUE(DetectZeroLineNodes(VNodeSequence(ten.begin(), ten.end() - 1)).empty());

    // A step that stays up until the end: the zeros added beyond the end
    // make a second transition. Every node lies on a profile point and the
    // ends are 0.
    Noise rnd;
    // The profile is flat beyond its last node, so it stays at 50 from 300 to the end at 380 and
    // has no falling part of its own.
    const VNodeSequence step = Profile({{200, 0}, {300, 50}}, 0, 380, 0.5, 0, rnd);
    const VNodeSequence found = DetectZeroLineNodes(step);
    ASSERT_GE(found.size(), 2u);
    for (const point_t& n : found)
        EXPECT_TRUE(n.x >= 0 && n.x <= 380) << n.x;
    EXPECT_EQ(found.front().y, 0);
    EXPECT_EQ(found.back().y, 0);
}

TEST(ZeroLineNodes, TransitionBoundsTakeTheTwoStrongestThenThoseAbove15)
{
    // Slope runs: +20 over [0, 10], -3 over [100, 110], +16 over [200, 210],
    // -40 over [300, 310], +1.5 over [400, 410]; zeros elsewhere.
    VNodeSequence slopes;
    // Eleven points from "from" to "from + 10" share the sum equally, so a run of 20 has slopes of
    // about 1.82. Detection weighs a run by this sum and not by its steepest point.
    auto run = [&](double from, double sum)
    {
        for (int i = 0; i <= 10; ++i)
            slopes.push_back({from + i, sum / 11});
    };
    // The upper end is left out, so the first point of the next run is not added twice.
    auto gap = [&](double from, double to)
    {
        for (double x = from; x < to; x += 1)
            slopes.push_back({x, 0.0});
    };
    run(0, 20);
    gap(11, 100);
    run(100, -3);
    gap(111, 200);
    run(200, 16);
    gap(211, 300);
    run(300, -40);
    gap(311, 400);
    run(400, 1.5);
    gap(411, 500);
    // A zero slope counts as positive: the zero just before the +16 run
    // starts it (199), while the -40 run starts at its own first point.
    EXPECT_EQ(FindTransitionBounds(slopes), (std::vector<double>{0, 10, 199, 210, 300, 310}));

    // Only one run, or only one above the sum 1: nothing.
    VNodeSequence one;
    for (int i = 0; i <= 10; ++i)
        one.push_back({double(i), 1.0});
    EXPECT_TRUE(FindTransitionBounds(one).empty());
    // Ten points of -0.05 sum to -0.5, whose size is below 1, so this second run does not count
    // and a single run is not enough.
    for (int i = 11; i <= 20; ++i)
        one.push_back({double(i), -0.05});
    EXPECT_TRUE(FindTransitionBounds(one).empty());
}

TEST(ZeroLineNodes, SequenceOperations)
{
    VNodeSequence nodes{{0, 0}, {10, 0}, {20, 0}, {30, 5}, {40, 5}, {50, 0}, {60, 0}, {70, 0}};
    // One zero is kept at each end, so the nodes at 20, 30, 40 and 50 remain.
    TrimZeroEnds(nodes);
    EXPECT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes.front().x, 20);
    VNodeSequence zeros(6, point_t{0, 0});
    TrimZeroEnds(zeros);
    EXPECT_EQ(zeros.size(), 4u); // never fewer than 4
    VNodeSequence four{{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    TrimZeroEnds(four);
    EXPECT_EQ(four.size(), 4u);

    EXPECT_EQ(GetSequenceSide(VNodeSequence{{0, 0}, {1, 3}, {2, 0}}), 1);
    EXPECT_EQ(GetSequenceSide(VNodeSequence{{0, 0}, {1, -3}, {2, 0}}), -1);
    // Mixed signs give 0, the same answer as a sequence of zeros.
    EXPECT_EQ(GetSequenceSide(VNodeSequence{{0, 0}, {1, -3}, {2, 2}}), 0);
    EXPECT_EQ(GetSequenceSide(VNodeSequence{{0, 0}, {1, 0}}), 0);

    // The middles are at 100, 400 and 650, and the sides are 1, -1 and 0; the fourth sequence is
    // empty.
    const std::vector<VNodeSequence> sequences{{{0, 0}, {100, 5}, {200, 0}},
                                               {{300, 0}, {400, -5}, {500, 0}},
                                               {{600, 0}, {700, 0}},
                                               {}};
    std::vector<VNodeSequence> out;
    SelectSequences(sequences.begin(), sequences.end(), {VInterval(0, 1000), 1}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][1].y, 5);
    // Cleared so that the next check sees the result of one call alone.
    out.clear();
    // Middle 400 with the interval's end open at 400: not selected.
    SelectSequences(sequences.begin(), sequences.end(), {VInterval(0, 400, true, false), -1}, out);
    EXPECT_TRUE(out.empty());
    SelectSequences(sequences.begin(), sequences.end(), {VInterval(0, 1000), 0}, out);
    ASSERT_EQ(out.size(), 1u); // the all-zero one; the empty one has no middle
    EXPECT_EQ(out[0].front().x, 600);

    const double x = 10;
    // The second point differs from the first by one step of double precision in x and still
    // counts as its duplicate. Only neighbours are compared, so the last (10, 1) stays although it
    // equals the first.
    VNodeSequence repeated{{x, 1}, {std::nextafter(x, 20.0), 1}, {x, 2}, {x, 2}, {x, 1}};
    repeated.erase(RemoveDuplicateNodes(repeated.begin(), repeated.end()), repeated.end());
    ASSERT_EQ(repeated.size(), 3u);
    EXPECT_EQ(repeated[1].y, 2);
    EXPECT_EQ(repeated[2].y, 1);
}

TEST(GaussWindow, EdgeCasesAndRandomWindowsAgainstTheFormula)
{
    // Builds a new window for each call, so no points carry over between checks.
    auto mean = [](double width, const VNodeSequence& pairs)
    {
        VGaussWindow w(width);
        for (const point_t& p : pairs)
            w.Push({p.x, p.y});
        return w.GetWeightedMean();
    };
    EXPECT_EQ(mean(500, {{0, 5}, {10, 5}, {20, 5}}), 5);
    EXPECT_EQ(mean(500, {{7, 3}}), 3);
    // The two points lie equally far from the centre at 5, so their weights are equal and the mean
    // is 5.
    EXPECT_DOUBLE_EQ(mean(500, {{0, 0}, {10, 10}}), 5);
    EXPECT_EQ(mean(500, {}), 0);
    // A very narrow curve (tiny width, large spread) still answers the value
    // of the point nearest the centre instead of 0 / 0.
    EXPECT_DOUBLE_EQ(mean(1e-9, {{0, 0}, {5, 7}, {10, 1000}}), 7);

    VGaussWindow sliding(500);
    sliding.Push({1, 2});
    sliding.Push({2, 4});
    sliding.PopFront();
    EXPECT_EQ(sliding.Size(), 1u);
    EXPECT_EQ(sliding.FrontX(), 2);

    Noise rnd;
    std::vector<VNodeSequence> windows;
    std::vector<double> widths;
    std::vector<std::string> lines;
    for (int k = 0; k < 40; ++k)
    {
        VNodeSequence pairs;
        // Gives 1 to 61 points, so the single-point window can occur as well.
        const int n = 1 + static_cast<int>((rnd() + 1) * 30);
        double x = rnd() * 100;
        for (int i = 0; i < n; ++i)
        {
            // The step lies between 0.25 and 2.25, which keeps the coordinates strictly
            // increasing.
            x += 0.25 + (rnd() + 1);
            pairs.push_back({x, rnd() * 80});
        }
        // Odd windows use the fixed width 500, even ones a random width from 50 to 250.
        const double width = k % 2 ? 500 : 50 + (rnd() + 1) * 100;
        windows.push_back(pairs);
        widths.push_back(width);
        std::ostringstream s;
        s.precision(17);
        s << "gauss " << width << ' ' << Numbers(pairs);
        lines.push_back(s.str());
    }
    const auto rows = Reference(lines);
    ASSERT_EQ(rows.size(), windows.size());
    for (size_t k = 0; k < windows.size(); ++k)
    {
        const double ours = mean(widths[k], windows[k]);
        // Much tighter than the 1e-9 used for the objective; the small absolute part covers a
        // reference value of zero.
        EXPECT_LE(std::fabs(ours - rows[k][0]), 1e-12 * std::fabs(rows[k][0]) + 1e-300) << k;
    }
}
