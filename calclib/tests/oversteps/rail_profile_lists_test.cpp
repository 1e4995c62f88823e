// Cant oversteps with the check at switches, equivalent conicity and
// external wear oversteps over rides written to a measurement file.
#include "calclib/oversteps/rail_profile_lists.h"

#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/tests/oversteps/computed_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The synthetic way with a passport elevation of 100 mm over [280, 320],
// around the switch at 300 m.
VAprinfo CantAprinfo()
{
    VAprinfo a = sitfix::MakeAprinfo();
    auto elevation = sitfix::Range<VAprinfoZLRecord>(280, 320);
    elevation.value_base = 100;
    elevation.value_end = 100;
    a.crvPassport.zlLevelList.Add(elevation);
    return a;
}

std::vector<double> CantRunStarts(const VCantingOverstepList& list)
{
    std::vector<double> starts;
    for (const auto& r : list.GetRecords())
    {
        EXPECT_NE(dynamic_cast<const VCantingOverstep*>(r.get()), nullptr);
        starts.push_back(r->start);
    }
    return starts;
}
} // namespace

TEST(CantOversteps, RunsLongerThanFourMetresAwayFromSwitches)
{
    // Cant 5 (1/20) is in the norm; 10 is above 100/11. Runs of 4 m (frames
    // 10..14), 5 m (20..25) and, on a side track, 30..40; the last run
    // reaches the end of the ride.
    std::vector<float> cant = compfix::Values(60, 5.0f);
    for (uint64_t i : {10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25})
        cant[i] = 10;
    for (uint64_t i = 30; i <= 40; ++i)
        cant[i] = 10;
    for (uint64_t i = 52; i < 60; ++i)
        cant[i] = 10;
    compfix::Ride ride(60, {{68, cant}});
    VDataSet ds;
    compfix::Open(ds, ride, CantAprinfo());
    ds.sideways.AddItem({29, 41, 1});
    ds.sideways.SetLoaded(true);
    VLogCapture log(VLogCapture::EveryLevel{});
    ASSERT_TRUE(ds.Load(141)) << ds.message;
    EXPECT_EQ(CantRunStarts(ds.cantingLeftOversteps), (std::vector<double>{120, 152}));
    EXPECT_TRUE(ds.cantingLeftOversteps.GetSwitchPoints().empty());
    EXPECT_TRUE(compfix::HasLine(log, 4, L"Подуклонка на стрелках [левая0] в норме"));
    EXPECT_TRUE(log.At(2).empty());
}

TEST(CantOversteps, ARunOverASwitchFeedsTheSwitchCheck)
{
    // Cant 2.5 (1/40) is below 100/31 where the elevation exceeds 85 mm:
    // a run over frames 190..210 (290..310 m), around the switch at 300 m.
    std::vector<float> cant = compfix::Values(230, 5.0f);
    for (uint64_t i = 190; i <= 210; ++i)
        cant[i] = 2.5f;
    compfix::Ride ride(230, {{69, cant}});
    VDataSet ds;
    compfix::Open(ds, ride, CantAprinfo());
    VLogCapture log(VLogCapture::EveryLevel{});
    ASSERT_TRUE(ds.Load(142)) << ds.message;
    EXPECT_TRUE(ds.cantingRightOversteps.GetRecords().empty());
    EXPECT_EQ(ds.cantingRightOversteps.GetSwitchPoints().size(), 21u);
    EXPECT_EQ(log.At(2),
              std::vector<std::wstring>{L"Подуклонка на стрелках [правая1/40] требуется проверка"});
}

TEST(ConicityOversteps, LengthAboveTheOptionInsideTheDirectionOnly)
{
    // 0.5 is above the threshold 0.4. Frames 0..9 lie before the direction;
    // 20..25 is a run of exactly 5 m, 30..36 of 6 m, 50..59 reaches the end.
    std::vector<float> conicity = compfix::Values(60, 0.1f);
    for (uint64_t i = 0; i < 10; ++i)
        conicity[i] = 0.5f;
    for (uint64_t i = 20; i <= 25; ++i)
        conicity[i] = 0.5f;
    for (uint64_t i = 30; i <= 36; ++i)
        conicity[i] = 0.5f;
    for (uint64_t i = 50; i < 60; ++i)
        conicity[i] = 0.6f;
    compfix::Ride ride(60, {{243, conicity}});
    VAprinfo a = sitfix::MakeAprinfo();
    a.pchList.GetItem(0).base = 110;
    VDataSet ds;
    compfix::Open(ds, ride, a);
    ASSERT_TRUE(ds.Load(143)) << ds.message;
    std::vector<std::pair<double, double>> runs;
    for (const auto& r : ds.equivalentConicityOversteps.GetRecords())
    {
        EXPECT_NE(dynamic_cast<const VEquivalentConicityOverstep*>(r.get()), nullptr);
        runs.emplace_back(r->start, r->end);
    }
    EXPECT_EQ(runs, (std::vector<std::pair<double, double>>{{130, 136}, {150, 159}}));
}

TEST(ExtWearOversteps, OneRecordPerRunFaultyFramesPassedOver)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> wear = compfix::Values(60, 10.0f);
    const float run[] = {14.9f, 15.0f, 16.3f, 15.2f, 14.0f};
    for (uint64_t k = 0; k < 5; ++k)
        wear[10 + k] = run[k];
    for (uint64_t i = 20; i <= 24; ++i)
        wear[i] = i == 22 ? 99.0f : 16.0f;
    for (uint64_t i = 30; i <= 34; ++i)
        wear[i] = nan;
    for (uint64_t i = 57; i < 60; ++i)
        wear[i] = 20.0f;
    compfix::Ride ride(60, {{72, wear}, {73, wear}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(72));
    ds.GetParameter(72).GetCorrupt()->Set(22);
    ASSERT_TRUE(ds.Load(149)) << ds.message;
    ASSERT_TRUE(ds.Load(150)) << ds.message;

    const auto& left = ds.extWearLeftOversteps.GetRecords();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0]->start, 111);
    EXPECT_EQ(left[0]->end, 113);
    EXPECT_EQ(left[0]->length, 2);
    EXPECT_FLOAT_EQ(left[0]->value, 16.3f);
    EXPECT_FLOAT_EQ(left[0]->maxValue, 16.3f);
    EXPECT_EQ(left[0]->minValue, 15);
    EXPECT_NEAR(left[0]->GetExtraValue(), 15.5, 1e-6);
    EXPECT_EQ(left[0]->type, 10014u);
    EXPECT_EQ(left[0]->GetDescription(), L"10014 / 16.3");
    // The faulty frame 22 neither splits the run nor counts.
    EXPECT_EQ(left[1]->start, 120);
    EXPECT_EQ(left[1]->end, 124);
    EXPECT_FLOAT_EQ(left[1]->value, 16.0f);
    // The run at the end of the ride.
    EXPECT_EQ(left[2]->start, 157);
    EXPECT_EQ(left[2]->end, 159);

    const auto& right = ds.extWearRightOversteps.GetRecords();
    ASSERT_EQ(right.size(), 3u);
    EXPECT_EQ(right[0]->type, 10015u);
    EXPECT_FLOAT_EQ(right[1]->value, 99.0f) << "the right channel has no fault there";
}

TEST(ExtWearOversteps, AMissingOptionPassesOutOfTheLoad)
{
    compfix::Ride ride(20, {{72, compfix::Values(20, 20.0f)}});
    VDataSet ds;
    compfix::Open(ds, ride);
    VSingleton<VCalcOptions>::Instance().SetInitialized(false);
    EXPECT_THROW(ds.Load(149), std::runtime_error);
    dsfix::ProgramOptions();
    EXPECT_FALSE(ds.extWearLeftOversteps.IsLoaded());
    ASSERT_TRUE(ds.Load(149)) << ds.message;
    EXPECT_EQ(ds.extWearLeftOversteps.GetRecords().size(), 1u);
}
