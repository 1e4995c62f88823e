/*
 * Checks how a VDataSet reads one frame and how it decides where sideways, level marks and plan
 * marks may stand. FillCoordinates gives the set its ride length in frames, Curve builds a curve
 * from two mark frames, and a test then places curves, line marks or sideways and asks the set
 * about frames near them. The kind number of a sideway matters throughout: kinds 1 and 2 block,
 * kind 3 mostly does not. The fixture at the end adds a turn at both ends of the ride, from which
 * incomplete-curve records are produced.
 */
#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/dataset/data_set.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// absCoord 0, 1, ... metres for n frames.
void FillCoordinates(VDataSet& ds, uint64_t n)
{
    ds.absCoord.Create(n, 0, 0.0);
    for (uint64_t i = 0; i < n; ++i)
        ds.absCoord.GetItem(i) = static_cast<double>(i);
    ds.absCoord.SetLoaded(true);
}

// Plan marks always go at frames a and b. With levelMarks the level marks share those frames, so
// both spans coincide; without it the curve has a plan span only.
VCurve Curve(uint64_t a, uint64_t b, bool levelMarks = true)
{
    VCurve curve;
    curve.AddPlanMark(a, 0);
    curve.AddPlanMark(b, 0);
    if (levelMarks)
    {
        curve.AddLevelMark(a, 0);
        curve.AddLevelMark(b, 0);
    }
    return curve;
}

// Compared in full with what(), so a change of a single character in the thrown text fails the
// test.
const std::string SidewayError =
    "Невозможно объявить участок съездом на боковой путь или неполной кривой. Пересечение с "
    "кривой, меткой на прямой, съездом на боковой путь или неполной кривой.";
} // namespace

// The coordinate is checked before the parameter: with neither loaded the coordinate error comes
// first, and filling the coordinates alone moves the failure on to the parameter.
TEST(DataSetFramePoint, RefusesWhatIsNotLoaded)
{
    VDataSet ds;
    try
    {
        ds.GetFramePoint(29, 0);
        FAIL();
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Координта не загружена");
        EXPECT_EQ(e.GetDetails(), L"");
    }
    FillCoordinates(ds, 3);
    try
    {
        ds.GetFramePoint(29, 0);
        FAIL();
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Параметр LEVEL не загружен");
    }
}

TEST(DataSetFramePoint, FillsTheLoadedFieldsAndZerosTheOthers)
{
    VDataSet ds;
    FillCoordinates(ds, 10);
    VParameter& level = ds.GetParameter(29);
    level.Create(10, 1, 2.5f);
    // Only frame 4 has its fault bit set, which is why the point read there is corrupt.
    level.GetCorrupt()->Set(4);

    VPoint p = ds.GetFramePoint(29, 4);
    EXPECT_EQ(p.coordinate, 4.0);
    EXPECT_EQ(p.value, 2.5);
    EXPECT_TRUE(p.corrupt);
    EXPECT_FALSE(p.sideway);
    EXPECT_EQ(p.dpp, 0);
    EXPECT_EQ(p.pprKadrCode, 0);
    EXPECT_EQ(p.pprFileCode, 0);
    EXPECT_EQ(p.latitude, 0);
    EXPECT_EQ(p.longitude, 0);
    EXPECT_EQ(p.altitude, 0);
    EXPECT_EQ(p.time, 0);

    ds.dpp.Create(10, 0, 77u);
    ds.gpsLatitude.Create(10, 0, 55.5);
    ds.timestamp.Create(10, 0, 3.0f);
    // Both ends of a record belong to it. Frame 5 is the last of 3..5 and counts, frame 6 lies
    // between the records, and frame 8 is inside 7..9 but kind 3 does not set the flag.
    ds.sideways.AddItem(VSideway{3, 5, 1});
    ds.sideways.AddItem(VSideway{7, 9, 3});
    ds.sideways.SetLoaded(true);
    p = ds.GetFramePoint(29, 5);
    EXPECT_EQ(p.dpp, 77);
    EXPECT_EQ(p.latitude, 55.5);
    EXPECT_EQ(p.time, 3.0);
    EXPECT_TRUE(p.sideway);                        // end of a kind-1 record
    EXPECT_FALSE(ds.GetFramePoint(29, 8).sideway); // kind 3
    EXPECT_FALSE(ds.GetFramePoint(29, 6).sideway);
}

TEST(DataSetFramePoint, AFramePastTheValuesOrFaultBitsIsOutOfRange)
{
    VDataSet ds;
    FillCoordinates(ds, 10);
    VParameter& level = ds.GetParameter(29);
    // Values exist for frames 0 to 4 only, so frame 5 throws although the coordinates reach frame
    // 9.
    level.Create(5, 1, 1.f);
    EXPECT_THROW(ds.GetFramePoint(29, 5), std::out_of_range);
    level.Create(10, 1, 1.f);
    // Now the values cover frame 6 but the fault vector holds 3 bits; a non-empty vector that is
    // too short throws rather than counting as no fault.
    level.GetCorrupt()->Reset(3);
    EXPECT_THROW(ds.GetFramePoint(29, 6), std::out_of_range);
}

TEST(DataSetMarks, BlockingSidewayTouchingACurveIsRefused)
{
    VDataSet ds;
    FillCoordinates(ds, 100);
    ds.curveMarks.AddItem(Curve(20, 40));

    // Touches the first plan mark only.
    EXPECT_THROW(
        {
            try
            {
                ds.AddSideway(10, 20, 1);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_EQ(e.what(), SidewayError);
                // Rethrown so that the enclosing EXPECT_THROW still sees the exception after its
                // text has been compared.
                throw;
            }
        },
        std::runtime_error);
    // A refusal must leave no trace: no record is added and the change flag of type 20 stays
    // clear.
    EXPECT_EQ(ds.sideways.GetCount(), 0u);
    EXPECT_FALSE(ds.IsChanged(20));

    // The same range as the refused one, but kind 3 is not held back by the curve. Success adds
    // the record and sets the changed and loaded flags together.
    ds.AddSideway(10, 20, 3);
    ASSERT_EQ(ds.sideways.GetCount(), 1u);
    EXPECT_EQ(ds.sideways.GetItem(0).first, 10u);
    EXPECT_EQ(ds.sideways.GetItem(0).last, 20u);
    EXPECT_TRUE(ds.IsChanged(20));
    EXPECT_TRUE(ds.loadedTypes.at(20));
    EXPECT_TRUE(ds.sideways.IsLoaded());
}

TEST(DataSetMarks, SidewayChecksOverModelCurvesLineMarksAndSideways)
{
    VDataSet ds;
    FillCoordinates(ds, 100);
    ds.modelCurves.AddItem(Curve(60, 70));
    // Model curves block just as curve marks do: 65..80 overlaps 60..70.
    EXPECT_THROW(ds.AddSideway(65, 80, 2), std::runtime_error);
    ds.lineMarks.AddItem(VLineMark{50});
    EXPECT_FALSE(ds.IsFreeForSideway(45, 55, 22, 1));
    EXPECT_TRUE(ds.IsFreeForSideway(45, 55, 22, 3)); // not a blocking kind
    ds.sideways.AddItem(VSideway{5, 8, 1});
    // Frame 8 is the last frame of the existing record, so a range starting there collides, while
    // one starting at 9 is merely adjacent and passes.
    EXPECT_FALSE(ds.IsFreeForSideway(8, 12, 22, 2));
    EXPECT_TRUE(ds.IsFreeForSideway(9, 12, 22, 2));
}

TEST(DataSetMarks, SidewayOutsideTheRideIsClampedToItsFrames)
{
    VDataSet ds;
    FillCoordinates(ds, 50);
    // Frames run from 0 to 49, so -100 becomes 0 and 1000 becomes 49 instead of the call being
    // refused.
    ds.AddSideway(-100, 1000, 3);
    ASSERT_EQ(ds.sideways.GetCount(), 1u);
    EXPECT_EQ(ds.sideways.GetItem(0).first, 0u);
    EXPECT_EQ(ds.sideways.GetItem(0).last, 49u);
}

TEST(DataSetMarks, LevelMarksCountEverySidewayPlanMarksOnlyBlockingOnes)
{
    VDataSet ds;
    FillCoordinates(ds, 100);
    ds.sideways.AddItem(VSideway{10, 20, 3});
    EXPECT_FALSE(ds.IsFreeForLevelMark(15, 22));
    EXPECT_TRUE(ds.IsFreeForPlanMark(15, 22));
    EXPECT_TRUE(ds.IsFreeForLevelMark(10, 22)); // the ends are not inside
    ds.sideways.AddItem(VSideway{30, 40, 1});
    EXPECT_FALSE(ds.IsFreeForPlanMark(35, 22));
}

TEST(DataSetMarks, MarksOfTheCurrentCurveStayBetweenItsNeighbours)
{
    VDataSet ds;
    FillCoordinates(ds, 100);
    ds.curveMarks.AddItem(Curve(10, 20));
    ds.curveMarks.AddItem(Curve(40, 50));
    ds.curveMarks.AddItem(Curve(70, 80));
    // The answers below depend on this index: curve 40..50 is the one being edited, and the other
    // two act as its neighbours.
    ds.curveMarks.SetCurrentIndex(1);
    EXPECT_FALSE(ds.IsFreeForLevelMark(15, 22)); // another curve's level span
    EXPECT_TRUE(ds.IsFreeForLevelMark(45, 22));
    EXPECT_TRUE(ds.IsFreeForLevelMark(25, 22));
    EXPECT_FALSE(ds.IsFreeForPlanMark(75, 22)); // another curve's plan span
    EXPECT_TRUE(ds.IsFreeForPlanMark(60, 22));
    EXPECT_TRUE(ds.IsFreeForPlanMark(45, 22)); // its own span does not count
    // The line mark at 55 separates the current curve, which ends at 50, from frame 60. Frame 30
    // is on the curve's other side with no line mark between, so it stays free.
    ds.lineMarks.AddItem(VLineMark{55});
    EXPECT_FALSE(ds.IsFreeForPlanMark(60, 22));
    EXPECT_TRUE(ds.IsFreeForPlanMark(30, 22));
}

TEST(DataSetMarks, FreeOfLineMarks)
{
    VDataSet ds;
    const VCurve curve = Curve(40, 50, false);
    EXPECT_TRUE(ds.IsFreeOfLineMarks(30, curve)); // no line marks
    EXPECT_TRUE(ds.IsFreeOfLineMarks(30, VCurve()));
    ds.lineMarks.AddItem(VLineMark{35});
    const struct
    {
        uint64_t frame;
        // With a line mark at 35 and the curve at 40..50, frames 20 and 30 would have to cross the
        // mark to reach the curve, and 35 is the mark itself. Frame 36 is the first free one.
        bool free;
    } cases[] = {{30, false}, {35, false}, {36, true}, {60, true}, {20, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ds.IsFreeOfLineMarks(c.frame, curve), c.free) << c.frame;
}

class DataSetIncompleteCurves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VSingleton<VCalcOptions>::Instance().SetInitialized(true);
        FillCoordinates(ds, 100);
        // A turn of 0.1 rad at both ends of the ride.
        VParameter& course = ds.GetParameter(113);
        // Zero everywhere first; the loops then overwrite frames 0..9 and 90..99, leaving the
        // middle straight.
        course.Create(100, 0, 0.f);
        for (uint64_t i = 0; i < 10; ++i)
            course.GetItem(i) = -0.1f;
        for (uint64_t i = 90; i < 100; ++i)
            course.GetItem(i) = 0.1f;
    }
    VDataSet ds;
};

TEST_F(DataSetIncompleteCurves, AFirstFrameAtTheFrameCountChangesNothing)
{
    ds.sideways.AddItem(VSideway{50, 60, 2});
    // The ride has 100 frames, so 100 is one past the last. The call stops before touching
    // anything, and even the old kind 2 record survives.
    ds.MarkIncompleteCurves(100, 99);
    EXPECT_EQ(ds.sideways.GetCount(), 1u);
    EXPECT_FALSE(ds.IsChanged(20));
}

TEST_F(DataSetIncompleteCurves, TurnsAtBothEndsAddKind2Records)
{
    ds.sideways.AddItem(VSideway{50, 60, 2});
    ds.sideways.AddItem(VSideway{30, 35, 3});
    // The old kind 2 record is dropped and the kind 3 one kept, then 0..20 and 80..99 are
    // appended: 1 + 2 = 3 records.
    ds.MarkIncompleteCurves(20, 80);
    ASSERT_EQ(ds.sideways.GetCount(), 3u);
    EXPECT_EQ(ds.sideways.GetItem(0).kind, 3);
    EXPECT_EQ(ds.sideways.GetItem(1).first, 0u);
    EXPECT_EQ(ds.sideways.GetItem(1).last, 20u);
    EXPECT_EQ(ds.sideways.GetItem(1).kind, 2);
    EXPECT_EQ(ds.sideways.GetItem(2).first, 80u);
    EXPECT_EQ(ds.sideways.GetItem(2).last, 99u);
    EXPECT_TRUE(ds.IsChanged(20));
}

TEST_F(DataSetIncompleteCurves, AFailedAdditionIsLoggedAndTheOtherGoesOn)
{
    // A curve at the start blocks the first record.
    ds.curveMarks.AddItem(Curve(5, 15));
    // The log is shared with other tests, so only growth over this count is meaningful.
    const size_t before = VLog::Instance().GetRecordCount();
    // The first record would span 0..20 and hit the curve at 5..15; the second, 80..99, is still
    // added.
    ds.MarkIncompleteCurves(20, 80);
    ASSERT_EQ(ds.sideways.GetCount(), 1u);
    EXPECT_EQ(ds.sideways.GetItem(0).first, 80u);
    EXPECT_GT(VLog::Instance().GetRecordCount(), before);
}
