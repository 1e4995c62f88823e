// Control records from a channel window of a control section, and the
// control records of a canting or inclination buffer.
#include "baselib/tests/log_capture.h"
#include "baselib/way_texts.h"
#include "calclib/oversteps/control_section.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/tests/detection/kind_construction_kit.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Feeds hand-built data to the makers of control records and checks the records that come back.
// Two window builders supply gauge and level points for ControlSectionHelper, which turns a window
// into a mean record and, where allowed, a deviation record after it. The forced-deviation case
// runs as a parent that writes a settings file and a child test that reads it in a new process.
// The last test skips windows and passes a point buffer straight to the canting and inclination
// makers. The tests share this fixture, whose base supplies the situation and the options.
class ControlSectionHelperTest : public kindfix::KindConstructionTest
{
};

// Gauge (31) over the section [600, 700]: mean 1520.2, deviation 2. The
// first `valid` of `count` points are clean, the others corrupt.
VControlSectionWindow ControlGaugeWindow(int valid, int count, double value)
{
    VControlSectionWindow w;
    w.dataType = 31;
    w.meanType = 29;
    w.deviationType = 44;
    // Valid points alternate 2 above and 2 below `value`, so an odd `valid` leaves one extra +2:
    // 11 points around 1521 average 1521 + 2/11, about 1521.18.
    for (int i = 0; i < count; ++i)
        w.values.emplace_back(610 + i, i < valid ? value + (i % 2 == 0 ? 2 : -2) : 9999,
                              i >= valid);
    return w;
}

TEST_F(ControlSectionHelperTest, MostlyValidWindowsGiveMeanAndDeviationRecords)
{
    // The limit lies between 10/41 (24.4 %) and 11/41 (26.8 %), far below a half; an empty window
    // fails too.
    EXPECT_TRUE(IsMostlyValid(ControlGaugeWindow(11, 41, 1521)));
    EXPECT_FALSE(IsMostlyValid(ControlGaugeWindow(10, 41, 1521)));
    EXPECT_FALSE(IsMostlyValid(VControlSectionWindow()));

    SetDetectOption(L"SHOW_CONTROL_SECTION_VALUES", L"Нет");
    const VControlSectionWindow window = ControlGaugeWindow(11, 41, 1521);
    VLogCapture log(VLogCapture::EveryLevel{});
    const auto records = ControlSectionHelper(window, Situation());
    // An ASSERT, because the lines below index both records.
    ASSERT_EQ(records.size(), 2u);
    // The corrupt points count for neither statistic.
    EXPECT_EQ(records[0]->GetBaseType(), 29u);
    // 1521.18 comes out rounded to one decimal; a single 9999 let in would shift it by hundreds.
    EXPECT_NEAR(records[0]->GetValue(), 1521.2, 1e-9);
    EXPECT_EQ(records[1]->GetBaseType(), 44u);
    EXPECT_NEAR(records[1]->GetValue(), 2, 0.05);
    EXPECT_EQ(records[0]->start, 610);
    // The range runs to the last point, 650, although the valid ones stop at 620.
    EXPECT_EQ(records[0]->end, 650);
    // The window is left as it was.
    EXPECT_EQ(window.values.size(), 41u);

    const std::wstring place = WayCoordToString(records[0]->GetWayCoord());
    // Each line gives the measured value, then the norm; a deviation equal to its norm still
    // counts as within it.
    EXPECT_EQ(log.At(4), (std::vector<std::wstring>{
                             place + L" МО шаблон в норме! 1521.20/1520.20",
                             place + L" СКО шаблон в норме! 2.00/2.00"}));
}

// Level (29) over the section: its deviation norm is 0.
VControlSectionWindow ControlLevelWindow()
{
    VControlSectionWindow w;
    w.dataType = 29;
    w.meanType = 30;
    w.deviationType = 45;
    // Alternating 10 and 11 give a deviation of 0.5, so a dropped record is due to the zero norm
    // and not to a zero deviation.
    for (int i = 0; i < 20; ++i)
        w.values.emplace_back(610 + i, 10 + (i % 2), false);
    return w;
}

TEST_F(ControlSectionHelperTest, DeviationWithoutANormIsDropped)
{
    const auto records = ControlSectionHelper(ControlLevelWindow(), Situation());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->GetBaseType(), 30u);
}

// Runs in a process of its own: FORCE_CONTROL_SECTION_SKO is read once.
TEST_F(ControlSectionHelperTest, DISABLED_ForcedDeviationChild)
{
    const auto records = ControlSectionHelper(ControlLevelWindow(), Situation());
    ASSERT_EQ(records.size(), 2u);
    const VBasicOverstep& deviation = *records[1];
    EXPECT_EQ(deviation.GetBaseType(), 45u);
    EXPECT_EQ(deviation.GetNorma(), 0);
    // Dividing by the zero norm would give infinity or NaN, and this rejects both.
    EXPECT_TRUE(std::isfinite(deviation.GetValue()));
    EXPECT_TRUE(deviation.HasComment(L"не в норме!"));
    testprofile::MarkChildRan();
}

TEST(ControlSectionHelper, ForcedDeviationIsKeptOutOfNorm)
{
    const auto root = testprofile::MakeTempFolder("control_sko");
    // The file must exist before the child starts, since the child reads the setting once.
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "FORCE_CONTROL_SECTION_SKO=1\n");
    EXPECT_EQ(testprofile::RunChildTest("ControlSectionHelperTest.DISABLED_ForcedDeviationChild",
                                        root),
              0);
    std::filesystem::remove_all(root);
}

TEST_F(ControlSectionHelperTest, CantingAndNpkControlRecordsFromABuffer)
{
    situation->SetCarOrientation(-1);
    situation->SetMoveDirection(1);
    // 501 points over [1000, 1125]: 345.4 but for a few wild values.
    std::deque<VPoint> buffer;
    // Six points are wild, three at 0 and three at 900, so the median stays 345.4 while the mean
    // would be about 346.65 and give 3.47.
    for (int i = 0; i <= 500; ++i)
        buffer.emplace_back(1000 + 0.25 * i, i % 97 == 5 ? (i % 2 ? 0.0 : 900.0) : 345.4);
    struct Case
    {
        bool npk;
        int32_t side;
        uint32_t type;
    };
    for (const Case& c : {Case{false, -1, 10001}, Case{false, 1, 10002}, Case{true, -1, 10003},
                          Case{true, 1, 10004}})
    {
        const VBasicOverstepPtr r = c.npk ? MakeControlNPKOverstep(buffer, c.side, Situation())
                                          : MakeControlCantingOverstep(buffer, c.side, Situation());
        EXPECT_EQ(r->type, c.type);
        EXPECT_EQ(r->side, c.side);
        EXPECT_EQ(r->start, 1000);
        EXPECT_EQ(r->end, 1125);
        EXPECT_EQ(r->absCoord, 1124);
        EXPECT_EQ(r->length, 125);
        EXPECT_EQ(r->wayCoord.km, 2);
        EXPECT_EQ(r->wayCoord.m, 124);
        // The median / 100 to two decimals.
        EXPECT_DOUBLE_EQ(r->value, 3.45);
        EXPECT_EQ(r->GetGroup(), 4);
        EXPECT_EQ(r->carOrientation, -1);
        EXPECT_EQ(r->moveDirection, 1);
        // No a-priori attributes.
        EXPECT_EQ(r->GetKmDivisionIndex(), NO_KM_DIVISION_INDEX);
        EXPECT_TRUE(r->roadName.empty());
        EXPECT_EQ(c.npk, std::dynamic_pointer_cast<VControlNPKOverstep>(r) != nullptr);
    }
    // A falling ride: the larger end less 1 m.
    std::deque<VPoint> falling(buffer.rbegin(), buffer.rend());
    EXPECT_EQ(MakeControlCantingOverstep(falling, 1, Situation())->absCoord, 1124);
    // An empty buffer throws instead of returning a null record.
    EXPECT_THROW(MakeControlCantingOverstep({}, 1, Situation()), std::out_of_range);
}
} // namespace
