// The courses and the SDMI curvatures of a ride loaded from a measurement
// file, against references computed here.
#include "calclib/calc/course.h"

#include "baselib/fir_filter.h"
#include "baselib/geometry.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
// Radians per degree: the latitude and longitude saved in the ride and the zone meridian expected
// from it are in radians.
constexpr double courseTestDegree = std::numbers::pi / 180;

// The options object is one for the whole process, so a value set here outlasts the test that set
// it. The convergence test therefore ends by switching back to L"Нет".
void CourseTestOption(const wchar_t* value)
{
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetValue(L"USE_CONVERGENCE", value);
}

// A record counts only if both its level and its exact text match, so a reworded message shows up
// here as a count of 0.
size_t CourseTestWarnings(const optest::LogMark& mark)
{
    size_t count = 0;
    for (const VLogRecord& r : mark.Since())
        count += r.GetLevel() == 2 &&
                 r.GetText() == L"Курс рассчитан без учета схождения меридианов.";
    return count;
}

// Running sums of the increments by python3's math.fsum, one per line.
std::vector<double> CourseTestFsum(const std::string& folder, double start,
                                   const std::vector<double>& increments)
{
    const std::string input = folder + "/increments.txt";
    {
        // The inner scope closes the stream, and so flushes it, before python3 opens the file. 17
        // significant digits bring each double back unchanged, so both sides sum the same numbers.
        std::ofstream out(input);
        out.precision(17);
        out << start << "\n";
        for (double g : increments)
            out << g << "\n";
    }
    // The \n is a real newline inside the quoted argument, because a Python for statement cannot
    // follow others after a semicolon. Line i of the output sums the first i input lines. The
    // start value is the first of them, so n - 1 increments give n sums.
    const std::string command =
        "python3 -c \"import math,sys\nv=[float(l) for l in open(sys.argv[1])]\n"
        "for i in range(1,len(v)+1): print(repr(math.fsum(v[:i])))\" " +
        input;
    std::vector<double> sums;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return sums;
    char line[128];
    while (std::fgets(line, sizeof line, pipe))
        sums.push_back(std::stod(line));
    // A missing or failing python3 shows in the exit status. The check is an EXPECT since a gtest
    // ASSERT cannot stand in a function that returns a value; the caller then compares the number
    // of sums.
    EXPECT_EQ(pclose(pipe), 0);
    return sums;
}
} // namespace

TEST(Course, RecordedCourseSpikesAndSteps)
{
    dsfix::ProgramOptions();
    CourseTestOption(L"Нет");
    // Frame 4 jumps to 3.0 between two frames of 0.1 and is a spike. Frame 7 also leaves its left
    // neighbour, but frame 8 repeats its 2.0, so it begins a step that must survive.
    const std::vector<float> kurs = {0,   0,   0.1f, 0.1f, 3.0f, 0.1f, 0.1f, 2.0f,
                                     2.0f, 2.0f, 2.1f, 0.3f, 0.3f, 0,    0};
    dsfix::RideFile ride(kurs.size(), 60.0f,
                         [&](VBaseDataFile& f) { dsfix::SaveType<float>(f, 26, kurs); });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    // Taken after the file is opened, so that only what Load logs is counted. The option is off
    // here and the warning still comes, which ties it to the absent coordinates and not to the
    // option.
    optest::LogMark mark;

    ASSERT_TRUE(ds.Load(113)) << ds.message;

    std::vector<float> expected = kurs;
    expected[4] = 0.1f; // one frame off both neighbours: repaired
    EXPECT_EQ(ds.GetParameter(113).GetValues(), expected) << "the step at frame 7 stays";
    EXPECT_EQ(CourseTestWarnings(mark), 1u) << "no geographic coordinates";
}

TEST(Course, MeridianConvergenceFromTheZoneMeridian)
{
    // The 6 degree zone from 36 to 42 has its central meridian at 39, so the ride lies 1 degree
    // east of it. The convergence is sin(55°) * 1°, about 0.0143 rad, and the course 0.5 becomes
    // about 0.5143.
    dsfix::ProgramOptions();
    const size_t n = 12;
    const float latitude = static_cast<float>(55 * courseTestDegree);
    const float longitude = static_cast<float>(40 * courseTestDegree);
    dsfix::RideFile ride(n, 60.0f,
                         [&](VBaseDataFile& f)
                         {
                             dsfix::SaveType<float>(f, 26, std::vector<float>(n, 0.5f));
                             dsfix::SaveType<float>(f, 52, std::vector<float>(n, latitude));
                             dsfix::SaveType<float>(f, 53, std::vector<float>(n, longitude));
                         });
    for (const wchar_t* option : {L"Да", L"Нет"})
    {
        CourseTestOption(option);
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        EXPECT_NEAR(GetReferenceMeridian(ds, 40 * courseTestDegree), 39 * courseTestDegree, 1e-15);
        optest::LogMark mark;
        ASSERT_TRUE(ds.Load(113)) << ds.message;
        const bool on = std::wstring(option) == L"Да";
        // Computed from the floats that were saved, not from 55 and 40 degrees: rounding the
        // longitude to float can move it by about 3e-8, far more than the 1e-15 allowed below.
        const double convergence =
            on ? std::sin(double(latitude)) * (double(longitude) - 39 * courseTestDegree) : 0;
        for (size_t i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(ds.GetParameter(113).GetValues()[i], float(0.5 + convergence));
        EXPECT_NEAR(GetMeridianConvergence(ds, 3), convergence, 1e-15);
        EXPECT_EQ(CourseTestWarnings(mark), 0u);
    }
    CourseTestOption(L"Нет");
}

TEST(Course, CourseFromAlignmentIntegratesWithCompensation)
{
    dsfix::ProgramOptions();
    const size_t n = 400;
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> versine(-60, 60);
    std::vector<float> left(n);
    for (float& v : left)
        v = versine(rng);
    dsfix::RideFile ride(n, 60.0f,
                         [&](VBaseDataFile& f)
                         {
                             dsfix::SaveType<float>(f, 26, std::vector<float>(n, 0.75f));
                             dsfix::SaveType<float>(f, 38, left);
                             dsfix::SaveType<float>(f, 39, std::vector<float>(n, 0.0f));
                         });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);

    ASSERT_TRUE(ds.Load(115)) << ds.message;
    // Parameter 115 comes from the right rail, whose versines are 0, so nothing is added to the
    // start value 0.75. Parameter 114 below takes the random left rail.
    EXPECT_EQ(ds.GetParameter(115).GetValues(), std::vector<float>(n, 0.75f))
        << "a straight keeps the first recorded course";

    ASSERT_TRUE(ds.Load(114)) << ds.message;
    // Frames lie 1 m apart.
    std::vector<double> increments;
    for (size_t i = 1; i < n; ++i)
        increments.push_back((ScaleUp1_4017(left[i - 1]) + ScaleUp1_4017(left[i])) * 1.0 /
                             100000);
    // Each increment is the trapezoid of two neighbouring curvatures over 1 m, a curvature being
    // the scaled versine / 50000. Scaled versines of 40 and 60 turn the course by 100 / 100000 =
    // 0.001 rad. The tolerance of 1e-7 is under two float steps near 0.75, while 400 plain float
    // additions can drift further.
    const std::vector<double> sums = CourseTestFsum(ride.dir.File(""), 0.75f, increments);
    ASSERT_EQ(sums.size(), n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(ds.GetParameter(114).GetValues()[i], sums[i], 1e-7) << i;

    // No alignment: not computed.
    dsfix::RideFile bare(10);
    VDataSet none;
    none.OpenFile(bare.Name(), 1);
    EXPECT_FALSE(none.Load(114));
    EXPECT_FALSE(none.courseLeft.IsLoaded());
}

TEST(Course, IdealCourseIsStraightOverEachElement)
{
    dsfix::ProgramOptions();
    const size_t n = 60;
    std::vector<float> kurs(n);
    for (size_t i = 0; i < n; ++i)
        kurs[i] = 0.2f + 0.01f * static_cast<float>((i * 7) % 11);
    dsfix::RideFile ride(n, 60.0f, [&](VBaseDataFile& f) { dsfix::SaveType<float>(f, 26, kurs); });

    // The lists are filled in memory and flagged as loaded by hand, so that Load(116) finds them
    // present.
    auto open = [&](VDataSet& ds)
    {
        ds.OpenFile(ride.Name(), 1);
        ds.aprinfo.isLoaded = true;
        VCurve curve(true);
        for (auto [frame, value] : {std::pair{10, 0.0}, {20, 80.0}, {30, 80.0}, {40, 0.0}})
            curve.AddPlanMark(frame, value);
        ds.modelCurves.AddItem(curve);
        ds.modelCurves.SetLoaded(true);
        ds.sideways.SetLoaded(true);
    };
    {
        VDataSet ds;
        open(ds);
        ASSERT_TRUE(ds.Load(116)) << ds.message;
        // Knots at the element ends; the course there is the recorded one.
        const std::vector<size_t> knots = {0, 10, 20, 30, 40, n - 1};
        const std::vector<float>& ideal = ds.GetParameter(116).GetValues();
        for (size_t k = 1; k < knots.size(); ++k)
            for (size_t i = knots[k - 1]; i <= knots[k]; ++i)
            {
                // Both ends of an element are included, so an inner knot is checked as the end of
                // one element and the start of the next. Frames 10 and 20 hold 0.24 and 0.28,
                // hence frame 12 must give 0.248, although 0.27 was recorded there.
                const double t = double(i - knots[k - 1]) / double(knots[k] - knots[k - 1]);
                const double expected = kurs[knots[k - 1]] + (kurs[knots[k]] - kurs[knots[k - 1]]) * t;
                EXPECT_NEAR(ideal[i], expected, 1e-6) << i;
            }
    }
    {
        // A side way across the curve: the private list fails, nothing is
        // computed.
        VDataSet ds;
        open(ds);
        // Frames 35 to 45 cover the last plan mark at 40 and half of the transition that leads to
        // it.
        VSideway s;
        s.first = 35;
        s.last = 45;
        s.kind = 1;
        ds.sideways.AddItem(s);
        EXPECT_FALSE(ds.Load(116));
        EXPECT_FALSE(ds.idealCourse.IsLoaded());
        EXPECT_EQ(ds.idealCourse.GetStatus(), L"Необходимый параметр не загружен");
    }
}

TEST(Course, SdmiCurvatureRawAndFiltered)
{
    dsfix::ProgramOptions();
    const size_t n = 300;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> versine(-40, 40);
    std::vector<float> right(n);
    for (float& v : right)
        v = versine(rng);
    right.front() = right.back() = 0;
    dsfix::RideFile ride(n, 60.0f, [&](VBaseDataFile& f) { dsfix::SaveType<float>(f, 39, right); });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);

    ASSERT_TRUE(ds.Load(136)) << ds.message;
    // Loading the filtered curvature must also leave the raw one loaded, since the reference below
    // is built from it.
    ASSERT_TRUE(ds.IsLoaded(134));
    const std::vector<float>& raw = ds.GetParameter(134).GetValues();
    for (size_t i = 1; i + 1 < n; ++i)
        EXPECT_FLOAT_EQ(raw[i], float(1 / VersineToRadius(right[i]))) << i;
    EXPECT_EQ(raw.front(), 0.0f);

    // Frames 1 m apart: the kernel cut at 1/9 and 1/6.
    const std::deque<double> h = VBandPassSinc(1.0 / 9, 1.0 / 6).GetCoefficients();
    const std::vector<float>& filtered = ds.GetParameter(136).GetValues();
    size_t compared = 0;
    // The range keeps the whole kernel inside the ride. A kernel of 5 would start at frame 2 and
    // read raw[0] to raw[4].
    for (size_t o = h.size() / 2; o + h.size() / 2 < n; ++o)
    {
        if (filtered[o] == 0)
            continue; // past what the filter delivered
        double ref = 0;
        for (size_t i = 0; i < h.size(); ++i)
            ref += h[i] * raw[o - h.size() / 2 + i];
        EXPECT_NEAR(filtered[o], ref, 1e-6) << o;
        ++compared;
    }
    // Zeros are skipped above, so a filter that delivered nothing would pass unnoticed without
    // this lower bound of 150 compared frames.
    EXPECT_GT(compared, n / 2);
}

TEST(Course, FilteredSdmiRefusesRidesWithoutASpacing)
{
    dsfix::ProgramOptions();
    {
        // With a single frame there is no neighbour to measure a spacing to; in the second block
        // the spacing exists but is 0.
        dsfix::RideFile one(1, 60.0f, [](VBaseDataFile& f)
                            { dsfix::SaveType<float>(f, 38, std::vector<float>{5}); });
        VDataSet ds;
        ds.OpenFile(one.Name(), 1);
        EXPECT_FALSE(ds.Load(135));
        EXPECT_FALSE(ds.krivLFSdmi.IsLoaded());
    }
    {
        dsfix::RideFile flat(20, 60.0f, [](VBaseDataFile& f)
                             { dsfix::SaveType<float>(f, 38, std::vector<float>(20, 5.0f)); });
        VDataSet ds;
        ds.OpenFile(flat.Name(), 1);
        // Coordinates that stand still.
        ASSERT_TRUE(ds.Load(4));
        // The coordinates are overwritten only after Load(4) has filled them, so that the filter
        // meets the standing values in memory and not those of the file.
        ds.absCoord.GetValues().assign(20, 7.0);
        EXPECT_FALSE(ds.Load(135));
        EXPECT_FALSE(ds.krivLFSdmi.IsLoaded());
    }
}
