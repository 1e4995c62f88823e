/*
 * Checks a whole situation built from MakeAprinfo: found frogs and insulated joints are reported
 * to it, and its queries must then answer from the corrected places. A report is attached to a
 * switch or dropped according to its distance, and the threshold comes from the options, so these
 * are set up before the situation is used. Later tests cover the switch table written to disk, and
 * what copies and references handed out earlier show after further corrections or a new load.
 */
#include "calclib/situation/situation.h"

#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

using namespace sitfix;

namespace
{
// Returns a reference into the situation's own list, so a test that keeps it sees later
// corrections of that situation. An index beyond the list throws.
const VSituationSwitch& Sw(const VSituation& s, size_t i)
{
    return s.GetSwitchList().items.at(i);
}

VSwitchCorrection Frog(double coord, int32_t side = 0)
{
    return {2, coord, side, nullptr};
}
} // namespace

TEST(SituationSwitches, AFrogFound12MetresOffIsAttached)
{
    Options();
    VSituation s(MakeAprinfo());
    const VSituationSwitch& first = Sw(s, 0);
    // Kept by value, because the interval of first moves as soon as the correction is attached.
    VInterval before = first.GetInterval();
    optest::LogMark log;
    s.CorrectSwitch(Frog(first.x + 12));
    ASSERT_EQ(first.corrections.size(), 1u);
    EXPECT_EQ(first.GetCorrection(), 12);
    EXPECT_DOUBLE_EQ(first.GetInterval().begin, before.begin + 12);
    EXPECT_DOUBLE_EQ(first.GetInterval().end, before.end + 12);
    // The frog stands at 328.05 by the information, and 12 m more gives the logged 340.05.
    EXPECT_TRUE(log.Holds(L"340.05 - Положение стрелки 1", 4));
    // The interval now starts at the old begin + 12, so + 13 lies 1 m inside it and + 5 lies
    // before it, although + 5 was within the switch before.
    EXPECT_TRUE(s.FindSwitchAt(before.begin + 13).found);
    EXPECT_FALSE(s.FindSwitchAt(before.begin + 13).uncorrected);
    EXPECT_FALSE(s.FindSwitchAt(before.begin + 5).found);
}

TEST(SituationSwitches, AFrogFound40MetresOffIsLoggedAndDropped)
{
    Options();
    VSituation s(MakeAprinfo());
    optest::LogMark log;
    // 40 m is over the threshold these options give, while the 12 m of the previous test was
    // within it.
    s.CorrectSwitch(Frog(Sw(s, 0).x + 40));
    for (const auto& sw : s.GetSwitchList().items)
        EXPECT_TRUE(sw.corrections.empty());
    EXPECT_TRUE(log.Holds(L"368.05 - Положение стрелки (не найдена в БПД) x", 4));
    // Far beyond every switch, and for a NaN, the same.
    s.CorrectSwitch(Frog(1e7));
    // A NaN distance compares false with any limit, so a nearest-switch search must not end up
    // accepting it.
    s.CorrectSwitch(Frog(std::numeric_limits<double>::quiet_NaN()));
    for (const auto& sw : s.GetSwitchList().items)
        EXPECT_TRUE(sw.corrections.empty());
}

// A correction can move a switch below where the list's order puts it: every
// query still meets it at its corrected place, the last switch of the list
// included, and a query given its ends the other way round as well.
TEST(SituationSwitches, ASwitchMovedDownIsFoundByEveryQuery)
{
    Options();
    VSituation s(MakeAprinfo());
    const VSituationSwitch& last = Sw(s, 4); // "Гл.пер.2/9", dir -1, side 1
    // Negative, so the switch moves towards lower coordinates, against the ascending order a
    // search might rely on to stop early.
    const double shift = -25;
    const double front = last.frontEnd + shift;
    const double centre = last.o + shift;
    const double frog = last.x + shift;
    // Captures by reference and reads the interval when called, so the queries aim at the
    // corrected place as long as it is called after CorrectSwitch.
    auto answers = [&]
    {
        const VInterval low(last.GetInterval().begin, last.GetInterval().begin + 1);
        return std::vector<bool>{
            s.FindSwitchInRange(low).found,
            s.FindSwitchInRange(VInterval(low.end, low.begin)).found,
            s.FindSwitch(low, 1, true).found,
            s.GetSwitchSideCorrection(low, -1, true).found,
            s.IsSwitchFrontInRange(VInterval(front, front)),
            s.IsOnSwitchPoints(VInterval(centre, centre)),
            s.IsSwitchOnSide(VInterval(frog - 1, frog + 1), 1),
            !s.IsOutsideFrogZone(frog),
        };
    };
    // Before the correction nothing lies there.
    const double lowBefore = last.GetInterval().begin;
    // These checks prove that the later hits come from the correction and not from another switch
    // that happens to lie there.
    EXPECT_FALSE(s.FindSwitchInRange(VInterval(lowBefore + shift, lowBefore + shift + 1)).found);
    EXPECT_FALSE(s.IsSwitchFrontInRange(VInterval(front, front)));
    EXPECT_TRUE(s.IsOutsideFrogZone(frog));
    s.CorrectSwitch(Frog(last.x + shift));
    ASSERT_EQ(last.GetCorrection(), shift);
    EXPECT_DOUBLE_EQ(last.GetInterval().begin, lowBefore + shift);
    const std::vector<bool> found = answers();
    // The number in the message is the position in the list that answers returns, which tells
    // which query failed.
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_TRUE(found[i]) << "query " << i;
}

TEST(SituationSwitches, TwoReportsGiveTheNearerOne)
{
    Options();
    VSituation s(MakeAprinfo());
    s.CorrectSwitch(Frog(Sw(s, 1).x + 3));
    s.CorrectSwitch(Frog(Sw(s, 1).x + 1));
    // Both reports are kept and the choice is made on reading: of 3 and 1 the smaller shift
    // counts.
    EXPECT_EQ(Sw(s, 1).corrections.size(), 2u);
    EXPECT_EQ(Sw(s, 1).GetCorrection(), 1);
}

TEST(SituationSwitches, ThresholdThatIsNoNumberRaisesTheOptionsError)
{
    Options();
    VSituation s(MakeAprinfo());
    SetOption(L"MAX_SWITCH_CORRECTION_DISTANCE", L"тридцать");
    // The frog is exactly in place, yet the call raises: the threshold is read even when the
    // distance is 0.
    EXPECT_THROW(s.CorrectSwitch(Frog(Sw(s, 0).x)), std::runtime_error);
    SetOption(L"MAX_SWITCH_CORRECTION_DISTANCE", L"50");
    s.CorrectSwitch(Frog(Sw(s, 0).x + 40));
    // The threshold is read anew at the call, so 40 m, dropped under the default options, passes
    // under 50.
    EXPECT_EQ(Sw(s, 0).GetCorrection(), 40);
}

TEST(SituationSwitches, DirectionOfASwitchWithoutOneFromItsFoundPoints)
{
    Options();
    VSituation s(MakeAprinfo());
    // Switch 4 ("1/22", o = 1700) has no direction in the information.
    const VSituationSwitch& sw = Sw(s, 3);
    // The centre is reported exactly at o. A direction needs both points, since it comes from
    // which of the two has the larger coordinate.
    s.CorrectSwitch({1, 1700, 0, nullptr});
    s.CorrectSwitch(Frog(sw.x + 2, 1)); // beyond the centre, growing coordinates
    ASSERT_EQ(sw.corrections.size(), 2u);
    EXPECT_EQ(sw.GetDirection(), -1);
    // With direction -1 and found side 1 the side is -(-1 * 1) = 1.
    EXPECT_EQ(sw.GetSide(), 1);
    EXPECT_TRUE(s.FindSwitch1to22(VInterval(1700, 1700)).found);
    // The switch around 300 has the mark "1/11", so being on a switch is not enough for this
    // query.
    EXPECT_FALSE(s.FindSwitch1to22(VInterval(300, 300)).found);
}

TEST(SituationSwitches, FrogZones)
{
    Options();
    VSituation s(MakeAprinfo());
    const double shortFrog = Sw(s, 1).x; // "1/18п": half-width 2.5 m
    const double plainFrog = Sw(s, 0).x; // "1/11": 7.5 m
    EXPECT_TRUE(s.IsOutsideFrogZone(shortFrog + 5));
    // The edge belongs to the zone: exactly 2.5 m away is still inside, while 5 m is outside here
    // but inside the wider zone of a "1/11".
    EXPECT_FALSE(s.IsOutsideFrogZone(shortFrog + 2.5));
    EXPECT_FALSE(s.IsOutsideFrogZone(plainFrog + 5));
    EXPECT_TRUE(s.IsOutsideFrogZone(plainFrog + 7.6));
    // The whole interval of a double crossover is a frog zone.
    const VSituationSwitch& cross = Sw(s, 2);
    EXPECT_FALSE(s.IsOutsideFrogZone(cross.GetInterval().begin + 0.5));
    EXPECT_TRUE(s.IsOutsideFrogZone(cross.GetInterval().begin - 0.5));
    // The zone begins at plainFrog - 7.5, so an interval ending at - 7 overlaps it by half a
    // metre, which is enough.
    EXPECT_FALSE(s.IsOutsideFrogZone(VInterval(plainFrog - 20, plainFrog - 7)));
    // A NaN lies in no zone and therefore counts as outside.
    EXPECT_TRUE(s.IsOutsideFrogZone(std::numeric_limits<double>::quiet_NaN()));
}

TEST(SituationSwitches, QueriesOverIntervals)
{
    Options();
    VSituation s(MakeAprinfo());
    const VSituationSwitch& first = Sw(s, 0); // "1/11", dir 1, side -1
    VInterval extent = first.GetInterval();
    // The search starts 60 m before the interval: the search interval of a
    // switch reaches 10 m beyond its rear.
    EXPECT_TRUE(s.FindSwitch(VInterval(extent.end + 5, extent.end + 5), 1, true).found);
    // The uncorrected flag is set because no report has been attached to this switch.
    EXPECT_TRUE(s.FindSwitch(VInterval(extent.end + 5, extent.end + 5), 1, true).uncorrected);
    // For a switch with dir 1 and side -1 the value 1 hits and -1 misses. GetSwitchSideCorrection
    // takes the opposite sign for the same switch.
    EXPECT_FALSE(s.FindSwitch(VInterval(extent.end + 5, extent.end + 5), -1, true).found);
    // With false as the last argument, an interval that starts 1 m before the switch is refused,
    // while one starting 1 m inside it is accepted.
    EXPECT_FALSE(s.FindSwitch(VInterval(extent.begin - 1, extent.end), 1, false).found);
    EXPECT_TRUE(s.FindSwitch(VInterval(extent.begin + 1, extent.end), 1, false).found);
    EXPECT_TRUE(s.GetSwitchSideCorrection(VInterval(300, 300), -1, true).found);
    EXPECT_FALSE(s.GetSwitchSideCorrection(VInterval(300, 300), 1, true).found);
    EXPECT_TRUE(s.IsSwitchOnSide(VInterval(first.x - 1, first.x + 1), 1));
    EXPECT_FALSE(s.IsSwitchOnSide(VInterval(first.x - 1, first.x + 1), -1));
    EXPECT_TRUE(s.IsSwitchFrontInRange(VInterval(first.frontEnd, first.frontEnd)));
    EXPECT_TRUE(s.IsSwitchRearInRange(VInterval(first.rearEnd, first.rearEnd), 0));
    EXPECT_FALSE(s.IsSwitchRearInRange(VInterval(first.rearEnd, first.rearEnd), -1));
    EXPECT_TRUE(s.IsOnSwitchPoints(VInterval(first.o, first.o)));
    EXPECT_FALSE(s.IsOnSwitchPoints(VInterval(first.o + 1, first.o + 1)));
    EXPECT_EQ(s.GetSwitches(VInterval(0, 3000)).size(), 5u);
    // The range starts exactly on the end of the first switch and stops well short of the one at
    // 1700, so the count of 3 includes a switch touched at a single point.
    EXPECT_EQ(s.GetSwitches(VInterval(extent.end, 1300)).size(), 3u);
    EXPECT_TRUE(s.GetSwitches(VInterval(2500, 3000)).empty());
    EXPECT_FALSE(s.IsNearSwitchPointMark(300).first);
}

TEST(SituationSwitches, InsulatedJointCorrections)
{
    Options();
    VSituation s(MakeAprinfo());
    // The label stands at 1100. Reports 0.5 m and 7 m away and a NaN leave it there and add no
    // point; the 3 m report below moves it.
    s.CorrectInsulatedJoint(1100.5, 1);
    s.CorrectInsulatedJoint(1107, -1);
    s.CorrectInsulatedJoint(std::numeric_limits<double>::quiet_NaN(), 1);
    EXPECT_EQ(s.GetPointCount(), 0u);
    EXPECT_DOUBLE_EQ(s.GetInsulatedJointLabels()[0].coord, 1100);

    s.CorrectInsulatedJoint(1103, 1);
    ASSERT_EQ(s.GetPointCount(), 1u);
    EXPECT_DOUBLE_EQ(s.GetInsulatedJointLabels()[0].coord, 1103);
    EXPECT_EQ(s.GetPoint(0), (std::pair<double, std::wstring>(1103, L"Положение изостыка (3 м)")));
    // 1109 is 6 m from the moved label but 9 m from its old place.
    EXPECT_TRUE(s.IsNearInsulatedJoint(VInterval(1109, 1109)));

    // The moved label is not corrected again.
    s.CorrectInsulatedJoint(1103, 1);
    // 1106 is again 3 m from the label, the distance that moved it the first time, so it is the
    // earlier correction that holds it at 1103.
    s.CorrectInsulatedJoint(1106, 1);
    EXPECT_EQ(s.GetPointCount(), 1u);
    EXPECT_DOUBLE_EQ(s.GetInsulatedJointLabels()[0].coord, 1103);
    EXPECT_THROW(s.GetPoint(1), std::out_of_range);
}

TEST(SituationSwitches, SwitchTableListsTheCorrectedSwitches)
{
    Options();
    VSituation s(MakeAprinfo());
    s.CorrectSwitch(Frog(Sw(s, 0).x + 12));
    optest::TempDir dir;
    s.WriteSwitches(dir.WFile("ride_switches.csv"));
    std::string text = optest::ReadAll(dir.File("ride_switches.csv"));
    // Switches without a correction get no row. The corrected metre is 300 + 12 = 312, and the
    // table closes with an empty line.
    EXPECT_EQ(text, "Номер, Тип, Координата по БПД (км:м), Координата (км:м), Коррекция (м)\r\n"
                    "1, 1/11, 4:300, 4:312, 12.00\r\n"
                    "\r\n");

    // A missing folder is neither created nor reported by an exception.
    s.WriteSwitches(dir.WFile("no/such/folder/ride_switches.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "no"));
}

TEST(SituationSwitches, ACopyAnswersTheCorrectionsAsTheyWereWhenItWasTaken)
{
    Options();
    VSituation s(MakeAprinfo());
    const VInterval first = Sw(s, 0).GetInterval();
    // Copies are taken before, between and after corrections, so state shared by mistake would
    // show up in one of them.
    const VSituation before(s);
    s.CorrectSwitch(Frog(Sw(s, 0).x + 12));
    s.CorrectInsulatedJoint(1103, 1);
    const VSituation after(s);
    s.CorrectSwitch(Frog(Sw(s, 1).x + 3));

    EXPECT_TRUE(Sw(before, 0).corrections.empty());
    EXPECT_TRUE(before.FindSwitchAt(first.begin + 5).uncorrected);
    EXPECT_EQ(before.GetPointCount(), 0u);
    EXPECT_DOUBLE_EQ(before.GetInsulatedJointLabels()[0].coord, 1100);

    EXPECT_EQ(Sw(after, 0).corrections.size(), 1u);
    // In this copy the switch has moved 12 m up, so the place 5 m past its old begin is free,
    // while the earlier copy still finds it there.
    EXPECT_FALSE(after.FindSwitchAt(first.begin + 5).found);
    EXPECT_TRUE(Sw(after, 1).corrections.empty());
    EXPECT_EQ(after.GetPointCount(), 1u);
    EXPECT_DOUBLE_EQ(after.GetInsulatedJointLabels()[0].coord, 1103);
    EXPECT_EQ(Sw(s, 1).corrections.size(), 1u);

    // A copy changed in its turn leaves the situation it came from alone.
    VSituation copy(after);
    // The second label stands at 2100 and moves 4 m, which adds a second point to this copy alone.
    copy.CorrectInsulatedJoint(2104, 1);
    EXPECT_EQ(copy.GetPointCount(), 2u);
    EXPECT_EQ(after.GetPointCount(), 1u);
    EXPECT_EQ(s.GetPointCount(), 1u);
    EXPECT_DOUBLE_EQ(s.GetInsulatedJointLabels()[1].coord, 2100);

    // A new load leaves the copies with the information they were taken of.
    VAprinfo other = MakeAprinfo();
    // Changes the local information before loading, so km 40 against 4 tells which load a
    // situation answers from.
    other.kmList.begin()->km = 40;
    s.Load(other);
    EXPECT_EQ(s.GetKmNum(50), 40);
    EXPECT_EQ(before.GetKmNum(50), 4);
    EXPECT_EQ(Sw(after, 0).corrections.size(), 1u);
}

TEST(SituationSwitches, WhatASituationHandedOutStaysValidAcrossCopiesAndChanges)
{
    Options();
    // Built, and assigned as the ride's situation is at ride start.
    for (bool assigned : {false, true})
    {
        VSituation s;
        if (assigned)
            s = VSituation(MakeAprinfo());
        else
            s.Load(MakeAprinfo());
        // The references are taken before any copy exists, so they must outlive both the copying
        // and the corrections that follow.
        const VSituationSwitchList& list = s.GetSwitchList();
        const VSituationSwitch& first = Sw(s, 0);
        const std::vector<VAprinfoBasicLabel>& labels = s.GetInsulatedJointLabels();
        // Saved as a number, so that the expected coordinate does not depend on the reference
        // under test.
        const double x = first.x;

        const VSituation copy(s);
        s.CorrectSwitch(Frog(x + 12));
        s.CorrectInsulatedJoint(1103, 1);
        const VSituation later(s);
        s.CorrectSwitch(Frog(Sw(s, 1).x + 3));

        // The situation changes what it handed out in place.
        EXPECT_EQ(&list, &s.GetSwitchList()) << assigned;
        ASSERT_EQ(first.corrections.size(), 1u) << assigned;
        EXPECT_EQ(first.corrections[0].coord, x + 12) << assigned;
        EXPECT_EQ(list.items.at(1).corrections.size(), 1u) << assigned;
        EXPECT_DOUBLE_EQ(labels.at(0).coord, 1103) << assigned;
        // The copies answer as the situation did when they were taken.
        EXPECT_TRUE(Sw(copy, 0).corrections.empty()) << assigned;
        EXPECT_DOUBLE_EQ(copy.GetInsulatedJointLabels().at(0).coord, 1100) << assigned;
        EXPECT_EQ(Sw(later, 0).corrections.size(), 1u) << assigned;
        EXPECT_TRUE(Sw(later, 1).corrections.empty()) << assigned;

        // A copy changed in its turn keeps what it handed out before.
        VSituation changed(later);
        // The rule differs from the one for s: references taken from a changed copy keep showing
        // the old content. To see the correction the caller has to ask the copy again, as the
        // checks further down do.
        const VSituationSwitch& held = Sw(changed, 1);
        const std::vector<VAprinfoBasicLabel>& heldLabels = changed.GetInsulatedJointLabels();
        changed.CorrectSwitch(Frog(Sw(changed, 1).x + 3));
        changed.CorrectInsulatedJoint(2104, 1);
        EXPECT_TRUE(held.corrections.empty()) << assigned;
        EXPECT_DOUBLE_EQ(heldLabels.at(1).coord, 2100) << assigned;
        EXPECT_EQ(Sw(changed, 1).corrections.size(), 1u) << assigned;
        EXPECT_DOUBLE_EQ(changed.GetInsulatedJointLabels().at(1).coord, 2104) << assigned;
        EXPECT_TRUE(Sw(later, 1).corrections.empty()) << assigned;
        EXPECT_DOUBLE_EQ(s.GetInsulatedJointLabels().at(1).coord, 2100) << assigned;
    }
}
