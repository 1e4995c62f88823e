/*
 * Checks the arithmetic that carries data values to drawing units and back: the table of scale
 * steps, both transforms, wrapping, fitting a range and placing the start edge. Most tests take
 * fresh axes from MakeAxes and compare them with numbers that can be worked out by hand; a
 * provider stub supplies extents where fitting needs data. Drawing coordinates come out rounded to
 * whole units, so they are compared exactly, while the way back from Y gets a tolerance. Scale,
 * origin, position and direction persist in the axes, so many expectations depend on the calls
 * before them.
 */
#include "grlib/axes.h"
#include "grlib/data_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
// The steps as Python builds them by the same repeated additions.
const std::vector<double> kReferenceSteps = {
    0.01, 0.02, 0.03, 0.04, 0.05, 0.060000000000000005, 0.07, 0.08, 0.09, 0.09999999999999999,
    0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6, 0.7, 0.7999999999999999, 0.8999999999999999,
    0.9999999999999999, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 15.0, 20.0, 25.0, 30.0, 35.0,
    40.0, 45.0, 50.0, 55.0, 60.0, 65.0, 70.0, 75.0, 80.0, 85.0, 90.0, 95.0, 150.0, 200.0, 250.0,
    300.0, 350.0, 400.0, 450.0, 500.0, 550.0, 600.0, 650.0, 700.0, 750.0, 800.0, 850.0, 900.0,
    950.0, 1000.0};

// Reports no points, so a range fitted over it can come only from the four extents given to the
// constructor.
class RangeProvider : public VDataProvider
{
public:
    RangeProvider(double minX, double maxX, double minY, double maxY)
        : minX(minX), maxX(maxX), minY(minY), maxY(maxY)
    {
    }
    uint64_t GetCount() const override { return 0; }
    double GetX(uint64_t) const override { return 0; }
    double GetMinX() const override { return minX; }
    double GetMaxX() const override { return maxX; }
    double GetMinY() const override { return minY; }
    double GetMaxY() const override { return maxY; }

private:
    double minX, maxX, minY, maxY;
};

// Sizes are drawing units, about 37.8 to the centimetre with the default device, so 1000 by 400 is
// about 26.5 by 10.6 cm.
std::shared_ptr<VAxes> MakeAxes(double width, double height)
{
    auto area = std::make_shared<VArea>();
    area->SetSize(width, height);
    return std::make_shared<VAxes>(area, std::make_shared<VDrawingDevice>());
}
} // namespace

// Equality is exact because the steps carry the error of repeated addition: 0.09999999999999999
// and 0.1 are two separate steps, while 0.9999999999999999 is followed directly by 2.0, so the
// table starts without a 1.0.
TEST(AxisScale, StepsAreTheRepeatedAdditions)
{
    VAxisScale scale;
    ASSERT_EQ(scale.GetStepCount(), 63u);
    for (size_t i = 0; i < kReferenceSteps.size(); ++i)
        EXPECT_EQ(scale.GetStep(i), kReferenceSteps[i]) << i;
    EXPECT_EQ(scale.Get(), 0.01);
    // The valid indexes are 0 to 62.
    EXPECT_THROW(scale.GetStep(63), std::out_of_range);

    // Setting a new value inserts it between its neighbours.
    scale.Set(1.0);
    ASSERT_EQ(scale.GetStepCount(), 64u);
    EXPECT_EQ(scale.GetStep(19), 0.9999999999999999);
    EXPECT_EQ(scale.GetStep(20), 1.0);
    EXPECT_EQ(scale.GetStep(21), 2.0);
    EXPECT_EQ(scale.Get(), 1.0);
    // An existing value is not duplicated.
    scale.Set(40.0);
    // 40.0 is held exactly and is only selected, whereas 1.0 differed from its neighbour in the
    // last digit and counted as new.
    EXPECT_EQ(scale.GetStepCount(), 64u);
    EXPECT_EQ(scale.Get(), 40.0);
}

// Zero, negative and non-finite scales would divide by zero in the
// transforms; before, they were stored and made grid loops endless.
TEST(AxisScale, InvalidValuesAreIgnored)
{
    auto axes = MakeAxes(1000, 400);
    axes->SetScaleX(5.0);
    axes->SetScaleY(2.0);
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
    {
        axes->SetScaleX(bad);
        axes->SetScaleY(bad);
        EXPECT_EQ(axes->GetScaleX(), 5.0);
        EXPECT_EQ(axes->GetScaleY(), 2.0);
    }
    // 5.0 is a step already, so an unchanged count shows that no bad value entered the table.
    EXPECT_EQ(axes->GetAxisScaleX().GetStepCount(), 63u);
}

TEST(Axes, Transforms)
{
    auto axes = MakeAxes(1000, 400);
    EXPECT_EQ(axes->ToDrawingX(0), 0);
    EXPECT_EQ(axes->ToDrawingY(0), 200);
    // At 0.01 per cm the value lies 1 cm, 37.8 units, above the middle: 200 - 37.8 = 162.2,
    // rounded to 162. Reversed it is 237.8, rounded to 238.
    EXPECT_EQ(axes->ToDrawingY(0.01), 162);
    EXPECT_NEAR(axes->ToValueY(162), 0.01, 0.0001);
    axes->SetDirectionY(true);
    EXPECT_EQ(axes->ToDrawingY(0.01), 238);
    EXPECT_NEAR(axes->ToValueY(238), 0.01, 0.0001);
    EXPECT_TRUE(axes->IsReversedY());

    // X: the exact inverse, both directions.
    axes->SetScaleX(40);
    axes->SetOriginX(500);
    for (bool reversed : {false, true})
    {
        axes->SetDirectionX(reversed);
        for (double x : {0.0, 137.0, 1000.0})
            EXPECT_DOUBLE_EQ(axes->ToDrawingX(axes->ToValueX(x)), x);
        EXPECT_LT(axes->GetMinX(), axes->GetMaxX());
    }
    EXPECT_TRUE(axes->IsReversedX());
    EXPECT_FALSE(axes->HasFixedRangeY());
    // Without providers the range is inverted, the minimum above the maximum.
    EXPECT_EQ(axes->GetDataMinY(), DBL_MAX);
    EXPECT_EQ(axes->GetDataMaxY(), -DBL_MAX);
}

TEST(Axes, WrapModeFoldsIntoTheHeight)
{
    auto axes = MakeAxes(1000, 400);
    axes->SetWrapY(true);
    // The height covers only about 0.106 at the default scale, so this sweep folds over many times
    // in both directions.
    for (double v = -10.0; v <= 10.0; v += 0.137)
    {
        const double y = axes->ToDrawingY(v);
        EXPECT_GE(y, 0) << v;
        EXPECT_LE(y, 400) << v; // 400 only by rounding
    }
    // Many values share one folded Y, so there is no inverse and the result is 0.
    EXPECT_EQ(axes->ToValueY(123), 0.0);
    axes->SetFixedRangeY(0, 10);
    // Wrapping hides the fixed range without discarding it; it is back once wrapping ends.
    EXPECT_FALSE(axes->HasFixedRangeY());
    axes->SetWrapY(false);
    EXPECT_TRUE(axes->HasFixedRangeY());
}

TEST(Axes, Fitting)
{
    auto axes = MakeAxes(1000, 400);
    axes->FitX(0, 1000);
    // 1000 at 35 per cm would take about 1080 units, too wide; at 40 it takes 945, which leaves
    // about 28 units on either side.
    EXPECT_EQ(axes->GetScaleX(), 40.0);
    EXPECT_EQ(axes->ToDrawingX(0), 28);
    EXPECT_EQ(axes->ToDrawingX(1000), 972);
    EXPECT_EQ(axes->GetPositionX(), 50.0);

    // Without providers: an empty range around 0; the first step fits.
    auto empty = MakeAxes(1000, 400);
    empty->SetScaleX(7);
    empty->FitX();
    EXPECT_EQ(empty->GetOriginX(), 0.0);
    EXPECT_EQ(empty->GetScaleX(), 0.01);

    // A range that never fits keeps the largest step.
    axes->FitX(0, 1e9);
    EXPECT_EQ(axes->GetScaleX(), 1000.0);

    // Y over providers: both ends inside [0, H].
    axes->AddProvider(std::make_shared<RangeProvider>(0, 10, -3, 5));
    axes->AddProvider(std::make_shared<RangeProvider>(-5, 4, -1, 7));
    EXPECT_EQ(axes->GetDataMinY(), -3);
    EXPECT_EQ(axes->GetDataMaxY(), 7);
    axes->FitY();
    // The union of the two providers is -3..7 and its middle becomes the origin, placed at 50 per
    // cent of the height.
    EXPECT_EQ(axes->GetOriginY(), 2.0);
    EXPECT_EQ(axes->GetPositionY(), 50.0);
    // Half the range, 5 units, must stay within 200 units (5.29 cm): 0.9
    // per cm is too fine, the accumulated 0.9999999999999999 fits.
    EXPECT_EQ(axes->GetScaleY(), 0.9999999999999999);
    EXPECT_EQ(axes->ToDrawingY(7), 11);
    axes->FitX();
    EXPECT_EQ(axes->GetOriginX(), 2.5);
    axes->SetFixedRangeY(0, 100);
    axes->FitFixedRangeY();
    EXPECT_EQ(axes->GetOriginY(), 50.0);
    // Half of 0..100 at 9 per cm needs 210 of the 200 units available, so the next step, 15, is
    // taken.
    EXPECT_EQ(axes->GetScaleY(), 15.0);
}

TEST(Axes, StartAndEndOfX)
{
    for (bool reversed : {false, true})
    {
        auto axes = MakeAxes(1000, 400);
        axes->SetScaleX(40);
        axes->SetOriginX(123);
        axes->SetDirectionX(reversed);
        axes->FitX(100, 200); // moves position_x to 50
        // The fit above also changed the scale, so 40 has to be set again before the start is
        // placed.
        axes->SetScaleX(40);
        axes->SetStartX(5000);
        // The start edge: left for +1, right for -1.
        EXPECT_NEAR(axes->ToValueX(reversed ? 1000 : 0), 5000, 1e-9) << reversed;
        // The minimum is the start in both directions; only the edge it lies on changes.
        EXPECT_NEAR(axes->GetMinX(), 5000, 1e-9);
        const double span = 1000 / VDrawingDevice::DEFAULT_UNITS_PER_CM * 40;
        EXPECT_NEAR(axes->GetEndX(), 5000 + span, 1e-9);
        EXPECT_NEAR(axes->ToValueX(reversed ? 0 : 1000), axes->GetEndX(), 1e-9);
        // Round trip: the end becomes the next start.
        const double end = axes->GetEndX();
        axes->SetStartX(end);
        EXPECT_NEAR(axes->GetMinX(), end, 1e-9);
        EXPECT_EQ(axes->ToDrawingX(end), reversed ? 1000 : 0);
    }
}

TEST(Axes, NullArguments)
{
    auto device = std::make_shared<VDrawingDevice>();
    auto area = std::make_shared<VArea>();
    EXPECT_THAT([&] { VAxes(nullptr, device); },
                testing::ThrowsMessage<std::runtime_error>(testing::MatchesRegex("Null pointer axes\\.cpp:[0-9]+")));
    EXPECT_THAT([&] { VAxes(area, nullptr); },
                testing::ThrowsMessage<std::runtime_error>(testing::MatchesRegex("Null pointer axes\\.cpp:[0-9]+")));
    VAxes axes(area, device);
    EXPECT_THROW(axes.AddProvider(nullptr), std::runtime_error);
    // The axes' Get is the area's pointer flag.
    EXPECT_FALSE(axes.Get());
    // The flag is set after the axes were built, so they must read the area itself and not a value
    // taken at construction.
    area->Set(true);
    EXPECT_TRUE(axes.Get());
}
