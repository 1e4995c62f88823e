// The longitudinal profile of a ride opened from a measurement file, with
// its inputs filled in memory: the integration against a trapezoid written
// here, the bindings against least-squares lines solved from the normal
// equations here, the notes and the lower-rail form.
#include "baselib/singleton.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/options/calc_options.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Writes to the one options object shared by the whole process, so a value stays in force after
// the test unless something resets it; ProfRide's destructor does that.
void ProfSetOption(const wchar_t* key, const wchar_t* value)
{
    VSingleton<VCalcOptions>::Instance().SetValue(key, value);
}

// Create sizes the parameter before the values are replaced by a vector of the same length, and
// the loaded flag is set last, once the data is in place.
void ProfFill(VParameter& p, const std::vector<float>& v)
{
    p.Create(v.size(), 0, 0.0f);
    p.GetValues() = v;
    p.SetLoaded(true);
}

// The fixed seed gives the same series on each run, so a failure can be repeated.
std::vector<float> ProfRandom(size_t n, double lo, double hi, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<float> v(n);
    for (float& x : v)
        x = static_cast<float>(d(random));
    return v;
}

// The line a + b x through the points by the normal equations.
void ProfNormalLine(const std::vector<double>& x, const std::vector<double>& y, double& a,
                    double& b)
{
    double n = static_cast<double>(x.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // The determinant is zero when all x are equal, so at least two different coordinates are
    // needed. For the points (0, 1) and (1, 3) it is 1, giving b = 2 and a = 1.
    const double det = n * sxx - sx * sx;
    b = (n * sxy - sx * sy) / det;
    a = (sy * sxx - sx * sxy) / det;
}

// A ride of n frames 1 m apart from 100 m, all bindings off: each test
// switches on what it shows.
struct ProfRide
{
    explicit ProfRide(uint64_t n = 200) : file(n)
    {
        // Runs before the three switches below so that they have the last word. For the same
        // reason a test has to set its own options after it has created the ride.
        dsfix::ProgramOptions();
        ProfSetOption(L"USE_GPS_ALTITUDE", L"Нет");
        ProfSetOption(L"USE_GNSS_ALTITUDE", L"Нет");
        ProfSetOption(L"USE_PROFILE_REFERENCE_POINTS", L"Нет");
        ds.OpenFile(file.Name(), 1);
        ds.aprinfo.isLoaded = true;
        // Kept as a member besides the copy in parameter 28, so Trapezoid works from the input and
        // not from anything the data set holds or changes.
        gradient = ProfRandom(n, -12, 12, 7);
        ProfFill(ds.GetParameter(28), gradient);
    }
    // Sets the program options again, so a switch turned on by one test doesn't reach the next
    // one.
    ~ProfRide() { dsfix::ProgramOptions(); }

    // The gradient trapezoid, in cm.
    std::vector<double> Trapezoid() const
    {
        const std::vector<double>& x = ds.absCoord.GetValues();
        std::vector<double> p(x.size(), 0.0);
        double s = 0;
        for (size_t i = 1; i < x.size(); ++i)
        {
            // Gradient times metres gives millimetres, and the division by 10 turns them into cm:
            // 10 at both ends of a 1 m step adds 1 cm. The cast makes the sum run in double
            // precision.
            s += (gradient[i - 1] + static_cast<double>(gradient[i])) * (x[i] - x[i - 1]) / 2 / 10;
            p[i] = s;
        }
        return p;
    }

    // Declared ahead of ds, so the file exists before the data set opens it and goes away after
    // it.
    dsfix::RideFile file;
    VDataSet ds;
    std::vector<float> gradient;
};

// A failed ASSERT here leaves only this helper; the calling test goes on with its next line. The
// count is checked first so that the loop can't read past the shorter series.
void ProfExpectNear(const VParameter& p, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(p.GetCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(p.GetValues()[i], expected[i], tolerance) << "frame " << i;
}
} // namespace

TEST(Profile, GradientIntegratesByTrapezoidAndIgnoresTheRideSign)
{
    ProfRide ride;
    // A ride against the direction of the coordinates: the expected values are still the plain
    // trapezoid, with no change of sign.
    ride.ds.SetMoveDirection(-1);
    ride.ds.SetSpeedSign(1);
    ASSERT_TRUE(ride.ds.profile.Load(ride.ds));
    const VProfile& p = ride.ds.profile;
    EXPECT_EQ(p.GetValues()[0], 0.0f);
    ProfExpectNear(p, ride.Trapezoid(), 1e-3);
    EXPECT_EQ(p.GetInfo(), L"Профиль не привязан к опорным точкам.");
    EXPECT_EQ(p.GetStatus(), L"");
}

TEST(Profile, PitchIntegratesWithTheRideSignAndSinglePrecisionHalfSums)
{
    for (int sign : {1, -1})
    {
        // A new ride for each sign, so neither the profile nor the options carry over from the
        // first pass.
        ProfRide ride;
        ProfSetOption(L"USE_TANGAGE", L"Да");
        const std::vector<float> pitch = ProfRandom(200, -0.02, 0.02, 11);
        ProfFill(ride.ds.GetParameter(186), pitch);
        ride.ds.SetMoveDirection(static_cast<int8_t>(sign));
        ride.ds.SetSpeedSign(1);
        ASSERT_TRUE(ride.ds.profile.Load(ride.ds));
        const std::vector<double>& x = ride.ds.absCoord.GetValues();
        std::vector<double> expected(x.size(), 0.0);
        double s = 0;
        for (size_t i = 1; i < x.size(); ++i)
        {
            // The half sum is rounded to float before the sine is taken in double. The expected
            // values follow the same order of rounding, since small differences would add up along
            // the ride.
            const float half = (pitch[i - 1] + pitch[i]) / 2.0f;
            // The sine of the pitch is the rise per metre, times 100 for cm: a pitch of 0.02 over
            // 1 m adds just under 2 cm.
            s += (x[i] - x[i - 1]) * std::sin(static_cast<double>(half)) * 100;
            // The sign is applied to the running sum, so the profile for -1 is the mirror image of
            // the one for 1.
            expected[i] = s * sign;
        }
        ProfExpectNear(ride.ds.profile, expected, 1e-3);
    }
}

TEST(Profile, MissingInputsAndDegenerateRides)
{
    {
        // The pitch asked for but absent: the gradient is integrated.
        ProfRide ride;
        ProfSetOption(L"USE_TANGAGE", L"Да");
        ASSERT_TRUE(ride.ds.profile.Load(ride.ds));
        ProfExpectNear(ride.ds.profile, ride.Trapezoid(), 1e-3);
    }
    {
        // Only the pitch, not asked for: nothing to integrate.
        ProfRide ride;
        // The fixture has filled the gradient, so it has to be taken out. The fallback works one
        // way only: the gradient stands in for a missing pitch, but the pitch is not used unless
        // the option asks for it.
        ride.ds.GetParameter(28).Unload();
        ProfFill(ride.ds.GetParameter(186), std::vector<float>(200, 0.01f));
        EXPECT_FALSE(ride.ds.profile.Load(ride.ds));
        EXPECT_FALSE(ride.ds.profile.IsLoaded());
        EXPECT_EQ(ride.ds.profile.GetStatus(), L"Необходимый параметр не загружен");
    }
    {
        // One frame has no interval to integrate over; the load still succeeds, with the single
        // value 0.
        ProfRide ride(1);
        ASSERT_TRUE(ride.ds.profile.Load(ride.ds));
        ASSERT_EQ(ride.ds.profile.GetCount(), 1u);
        EXPECT_EQ(ride.ds.profile.GetValues()[0], 0.0f);
    }
}

TEST(Profile, GpsAndGnssBindingsSubtractTheirLeastSquaresLines)
{
    ProfRide ride;
    const std::vector<double>& x = ride.ds.absCoord.GetValues();
    const std::vector<double> raw = ride.Trapezoid();
    VTemplateParameter<double>& altitude = ride.ds.GetDoubleParameter(60);
    altitude.Create(200, 0, 0.0);
    // Metres, with a small tilt and a wave on top of 150, hence the factor 100 before it is
    // compared with the profile in cm.
    for (size_t i = 0; i < 200; ++i)
        altitude.GetValues()[i] = 150 + 0.01 * static_cast<double>(i) + std::sin(i / 9.0) * 0.3;
    altitude.SetLoaded(true);
    ProfSetOption(L"USE_GPS_ALTITUDE", L"Да");
    ASSERT_TRUE(ride.ds.profile.Load(ride.ds));
    std::vector<double> y(200);
    // The line is fitted to the profile minus the altitude, not to the profile itself. Subtracting
    // it from the raw profile removes the offset and tilt between the two, while the altitude's
    // wave is not copied into the result.
    for (size_t i = 0; i < 200; ++i)
        y[i] = raw[i] - altitude.GetValues()[i] * 100;
    double a, b;
    ProfNormalLine(x, y, a, b);
    std::vector<double> expected(200);
    for (size_t i = 0; i < 200; ++i)
        expected[i] = raw[i] - (a + b * x[i]);
    ProfExpectNear(ride.ds.profile, expected, 2e-3);
    EXPECT_EQ(ride.ds.profile.GetInfo(), L"Профиль рассчитан с учетом данных GPS.");

    // The GNSS labels bind after the GPS; a label beyond the ride is not taken.
    VProfile gnss;
    // Integrate and Bind are called directly on a separate profile, so the GNSS binding starts
    // from the raw integral and not from ds.profile, which already has the GPS line taken out.
    ASSERT_TRUE(gnss.Integrate(ride.ds.GetParameter(28), ride.ds.GetParameter(186),
                               ride.ds.absCoord, 1));
    // Bind reads the switches when it is called. With GPS off, the altitude passed below must
    // leave no trace in the result.
    ProfSetOption(L"USE_GPS_ALTITUDE", L"Нет");
    ProfSetOption(L"USE_GNSS_ALTITUDE", L"Да");
    const double at[] = {110, 160, 250, 900};
    const double height[] = {101.5, 102.25, 100.75, 50};
    for (int k = 0; k < 4; ++k)
    {
        VAprinfoGNSSLabel label;
        label.coord = at[k];
        label.altitude = height[k];
        ride.ds.aprinfo.gnssList.Add(label);
    }
    gnss.Bind(ride.ds.aprinfo, ride.ds.absCoord, altitude);
    std::vector<double> lx, ly;
    // Only the first three labels count: the ride covers 100 to 299 m, and the one at 900 lies
    // outside it.
    for (int k = 0; k < 3; ++k)
    {
        // Frames are 1 m apart from 100 m, so the label at 110 m belongs to frame 10.
        const size_t f = static_cast<size_t>(at[k] - 100);
        lx.push_back(x[f]);
        ly.push_back(raw[f] - height[k] * 100);
    }
    ProfNormalLine(lx, ly, a, b);
    for (size_t i = 0; i < 200; ++i)
        expected[i] = raw[i] - (a + b * x[i]);
    ProfExpectNear(gnss, expected, 2e-3);
    EXPECT_EQ(gnss.GetInfo(), L"Профиль рассчитан с учетом данных ГНСС из БПД.");
}

TEST(Profile, ReferenceLabelsShiftBindAndKeepTheLastNote)
{
    struct Case
    {
        const char* name;
        // The value of BIND_PROFILE: in these cases L"Да" goes with shifting or interpolating
        // between labels and L"Нет" with least squares. With a single label both come to the same
        // constant shift.
        const wchar_t* bind;
        std::vector<std::pair<double, float>> labels; // coordinate, height (cm)
    };
    const Case cases[] = {
        {"one label shifts", L"Да", {{150, 500.0f}}},
        {"a repeated label counts once", L"Да", {{150, 500.0f}, {150, 500.0f}}},
        {"a second offset at one place is dropped", L"Да", {{150, 500.0f}, {150, 900.0f}}},
        {"one label by least squares", L"Нет", {{150, 500.0f}}},
        {"two labels interpolate", L"Да", {{120, 300.0f}, {220, 700.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProfRide ride;
        ProfSetOption(L"USE_PROFILE_REFERENCE_POINTS", L"Да");
        ProfSetOption(L"BIND_PROFILE", c.bind);
        for (const auto& [coord, value] : c.labels)
        {
            VAprinfoProfLabel label;
            label.coord = coord;
            label.value = value;
            ride.ds.aprinfo.profList.Add(label);
        }
        ASSERT_TRUE(ride.ds.profile.Load(ride.ds));
        const std::vector<double> raw = ride.Trapezoid();
        const std::vector<double>& x = ride.ds.absCoord.GetValues();
        // How far the raw profile lies above the label, in cm. This amount is subtracted, so the
        // bound profile passes through the label's height.
        auto offset = [&](double coord, float value)
        { return raw[static_cast<size_t>(coord - 100)] - value; };
        std::vector<double> expected(raw.size());
        for (size_t i = 0; i < raw.size(); ++i)
        {
            // Two labels at the same place fall to the other branch, where the first one alone
            // sets the shift: of 500 and 900 at 150 m, 500 is kept.
            if (c.labels.size() == 2 && c.labels[0].first != c.labels[1].first)
            {
                const double o1 = offset(c.labels[0].first, c.labels[0].second);
                const double o2 = offset(c.labels[1].first, c.labels[1].second);
                // Not limited to 0 to 1, so the line goes on beyond the labels: with labels at 120
                // and 220, t is -0.2 at 100 m and 1.79 at 299 m.
                const double t = (x[i] - c.labels[0].first) / (c.labels[1].first - c.labels[0].first);
                expected[i] = raw[i] - (o1 + t * (o2 - o1));
            }
            else
                expected[i] = raw[i] - offset(c.labels[0].first, c.labels[0].second);
        }
        ProfExpectNear(ride.ds.profile, expected, 2e-3);
        EXPECT_EQ(ride.ds.profile.GetInfo(), L"Профиль рассчитан с учетом опорных отметок.");
    }
}

TEST(Profile, NoReferenceInRangeKeepsTheUnboundNoteAndLowerRailSubtractsHalfTheLevel)
{
    ProfRide ride;
    ProfSetOption(L"USE_PROFILE_REFERENCE_POINTS", L"Да");
    // Both bindings are switched on but have nothing to work with: the only reference label lies
    // at 5000 m, past the ride, and no GNSS label is added. The note must follow what was done,
    // not what was asked for.
    ProfSetOption(L"USE_GNSS_ALTITUDE", L"Да");
    VAprinfoProfLabel far;
    far.coord = 5000;
    far.value = 10;
    ride.ds.aprinfo.profList.Add(far);
    ProfSetOption(L"PROFILE_TYPE", L"по нижней нити");
    const std::vector<float> level = ProfRandom(200, -120, 120, 3);
    ProfFill(ride.ds.GetParameter(29), level);
    ASSERT_TRUE(ride.ds.profile.Load(ride.ds));
    EXPECT_EQ(ride.ds.profile.GetInfo(), L"Профиль не привязан к опорным точкам.");
    std::vector<double> expected = ride.Trapezoid();
    // The absolute value makes the side of the raised rail irrelevant: a level of -120 or 120
    // lowers the profile by 60 mm, which is 6 cm.
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] -= std::fabs(level[i] * 0.5) / 10;
    ProfExpectNear(ride.ds.profile, expected, 2e-3);
}
