#include "calclib/live/km_record.h"

#include "calclib/live/parameter.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/tests/live/test_kit.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace
{
// Set speeds 120/80/70 with the given restriction.
VBasicOverstepPtr Restricting(uint32_t type, const VSpeeds& restriction)
{
    auto o = std::make_shared<VBasicOverstep>(type, 1200);
    o->spdPrk = VSpeeds(120, 80, 70);
    o->spdRestriction = restriction;
    return o;
}

class KmQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rtkit::Detect();
        rtkit::Situation();
    }

    // Km 5 of the synthetic way, opened at 1000: division ПЧ-12 up to 1500.
    VRTKmData Km5() const { return VRTKmData(5, 1000, VSingleton<VSituation>::Instance()); }
};
} // namespace

TEST_F(KmQueries, RestrictionsInTypeSets)
{
    VRTKmData km = Km5();
    km.oversteps = {Restricting(1, VSpeeds(60, 80, 70)), Restricting(2, VSpeeds(100, 50)),
                    Restricting(1, VSpeeds(120, 80, 70)), Restricting(9, VSpeeds(40, 40))};
    km.oversteps.back()->Exclude(L"исключено");

    EXPECT_FALSE(km.HasGrkFailure());
    EXPECT_FALSE(km.HasMissingSetSpeeds());
    EXPECT_TRUE(km.HasRestrictionInTypes({1, 2}));
    EXPECT_TRUE(km.HasRestrictionInTypes({2}));
    // Excluded or of another type.
    EXPECT_FALSE(km.HasRestrictionInTypes({9}));
    EXPECT_FALSE(km.HasRestrictionInTypes({5, 0x1000001}));

    // Per category the lowest; a category unset in one restriction takes the
    // other's speed.
    EXPECT_EQ(km.GetRestrictionSpeedsInTypes({1, 2}), VSpeeds(60, 50, 70));
    EXPECT_EQ(km.GetRestrictionSpeedsInTypes({1}), VSpeeds(60, 80, 70));
    EXPECT_TRUE(km.GetRestrictionSpeedsInTypes({9}).IsEmpty());

    // A service overstep, even excluded, withdraws every restriction.
    for (uint32_t service : {OVERSTEP_KM_NO_SPEEDS, OVERSTEP_KM_CORRUPT})
    {
        VRTKmData marked = km;
        marked.oversteps.push_back(std::make_shared<VBasicOverstep>(service, 1100));
        marked.oversteps.back()->Exclude(L"исключено");
        EXPECT_EQ(marked.HasMissingSetSpeeds(), service == OVERSTEP_KM_NO_SPEEDS);
        EXPECT_EQ(marked.HasGrkFailure(), service == OVERSTEP_KM_CORRUPT);
        EXPECT_FALSE(marked.HasRestrictionInTypes({1, 2, 9}));
        EXPECT_TRUE(marked.GetRestrictionSpeedsInTypes({1, 2, 9}).IsEmpty());
    }
}

TEST_F(KmQueries, OwnFrameRangeLeavesTheNeighboursOut)
{
    const VSituation& s = VSingleton<VSituation>::Instance();
    VRTKmData km = Km5();
    ASSERT_NE(s.GetKmAndDivisionIndex(1499), s.GetKmAndDivisionIndex(1500));
    // Km 4, own frames (one of another division in between), the next division.
    for (double x : {990.0, 995.0, 1000.0, 1200.0, 1600.0, 1499.0, 1500.0, 1700.0})
        km.frames.push_back(rtkit::Bare(x));
    EXPECT_EQ(km.GetOwnFrameRange(s), std::make_pair(size_t{2}, size_t{6}));

    km.frames.erase(km.frames.begin(), km.frames.begin() + 2);
    EXPECT_EQ(km.GetOwnFrameRange(s), std::make_pair(size_t{0}, size_t{4}));

    VRTKmData none = Km5();
    for (double x : {990.0, 1600.0})
        none.frames.push_back(rtkit::Bare(x));
    EXPECT_EQ(none.GetOwnFrameRange(s), std::make_pair(size_t{2}, size_t{2}));
    none.frames.clear();
    EXPECT_EQ(none.GetOwnFrameRange(s), std::make_pair(size_t{0}, size_t{0}));
}

TEST_F(KmQueries, FrameSpanAndTexts)
{
    VRTKmData km = Km5();
    EXPECT_EQ(km.GetFrameSpan(), 0);
    for (double passed : {105.0, 120.0, 102.5})
    {
        km.frames.push_back(rtkit::Bare(1000 + passed));
        km.frames.back()->wayPassed = passed;
        if (km.frames.size() == 1)
        {
            EXPECT_EQ(km.GetFrameSpan(), 0);
        }
    }
    // The last against the first, not the widest spread.
    EXPECT_EQ(km.GetFrameSpan(), 2.5);

    EXPECT_EQ(km.GetPchNum(), L"12");
    EXPECT_EQ(km.GetPchuNum(), L"3");
    EXPECT_EQ(km.GetAdminSectionPostfix(),
              VSingleton<VSituation>::Instance().GetAdminSectionPostfix(1000));
}
