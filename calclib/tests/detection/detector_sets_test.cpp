// The detector sets: which frames reach their members, when they flush,
// the arranger and the directions, the time base, and which members the
// options give.
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/framework_kit.h"

#include "baselib/tests/log_capture.h"
#include "calclib/detection/alignment_detectors.h"
#include "calclib/detection/canting_detectors.h"
#include "calclib/detection/curve_summary_detectors.h"
#include "calclib/detection/detector_sets.h"
#include "calclib/detection/frame_detectors.h"
#include "calclib/detection/gauge_detectors.h"
#include "calclib/detection/level_checks.h"
#include "calclib/detection/level_detectors.h"
#include "calclib/detection/pit_detectors.h"
#include "calclib/detection/pk_corrupt_detector.h"
#include "calclib/detection/profile_detectors.h"
#include "calclib/detection/service_detectors.h"
#include "calclib/detection/twist_detectors.h"
#include "calclib/detection/wear_detectors.h"
#include "calclib/detection/zazor_detectors.h"
#include "calclib/oversteps/service_oversteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
// The base SetUp puts the default options and the standard way into process-wide singletons. The
// sets pick their members in their constructors, so a test has to set its options and its way
// before it builds a set; changing an option afterwards would not alter the members the tests
// count.
class DetectorSetsTest : public setkit::DetectorSetTest
{
};

// The spy goes in behind the members the options gave. The group and the test share it, so its
// counters can be read while the set is running and its emit and offset can still be changed after
// it was added.
boost::shared_ptr<setkit::VSpyDetector> AddSpy(VFrameDetectorGroup& group)
{
    auto spy = boost::make_shared<setkit::VSpyDetector>();
    group.Add(spy);
    return spy;
}
} // namespace

TEST_F(DetectorSetsTest, ArrangerAndDirectionsComeWithTheFirstMove)
{
    // With the detectors disabled the spy is the only member, so the counts of children and
    // records below are exact.
    SetDetectOption(L"DISABLE_ALL_DETECTORS", L"Да");
    VGeometryOverstepDetector set;
    auto spy = AddSpy(set.GetMainGroup());
    spy->emit = true;
    spy->offset = -1000; // far behind: the arranger would release it at once

    // Two frames at one coordinate show no direction yet. Their clocks differ so that the test can
    // tell whose time became the base: the start must be 5000 and 77, from the first frame, not
    // 6000 and 78.
    auto first = setkit::FrameAt(100);
    first->gpsTime.value = 5000;
    first->rideTime = 77;
    auto second = setkit::FrameAt(100);
    second->gpsTime.value = 6000;
    second->rideTime = 78;
    set.Put(first);
    set.Put(second);
    EXPECT_EQ(set.GetArranger(), nullptr) << "standing frames make no arranger";
    EXPECT_EQ(spy->puts, 2) << "standing frames still reach the members";
    EXPECT_EQ(Situation().GetStartClock(), 5000);
    EXPECT_EQ(Situation().GetStartTime(), 77u);

    // The capture starts after the standing frames and before the first move, so that it sees the
    // line about orientation and direction, which must come exactly once.
    VLogCapture log(VLogCapture::EveryLevel{});
    // The step from 100 to 100.25 is the first difference between two coordinates. It settles the
    // direction, creates the arranger and fills in the situation.
    set.Put(setkit::FrameAt(100.25));
    ASSERT_NE(set.GetArranger(), nullptr);
    EXPECT_TRUE(set.IsAscending());
    EXPECT_EQ(Situation().GetMoveDirection(), 1);
    EXPECT_EQ(Situation().GetCarOrientation(), 1);
    EXPECT_EQ(log.At(4), std::vector<std::wstring>{
                             L"Ориентация вагона: вперед // Направление движения: на нарастание"});
    EXPECT_TRUE(set.Empty()) << "nothing is drained on the frame that makes the arranger";
    EXPECT_EQ(set.GetMainGroup().GetChildCount(), 1u);
    EXPECT_TRUE(set.GetMainGroup().Ready());

    // The next frame moves the waiting records through the arranger. Four come out, one for each
    // Put so far (100, 100, 100.25 and 100.5, each less 1000). The two records made while standing
    // are among them, and no Flush is needed because all lie far behind the frame.
    set.Put(setkit::FrameAt(100.5));
    EXPECT_TRUE(set.Ready());
    EXPECT_EQ(framekit::DrainAll<VBasicOverstepPtr>(set).size(), 4u);
    EXPECT_EQ(Situation().GetStartClock(), 5000) << "the time base is taken once";
}

TEST_F(DetectorSetsTest, FallingCoordinatesGiveADescendingArranger)
{
    VGeometryOverstepDetector set;
    // Speed 0 keeps the two directions apart: the move direction comes from the coordinates, 200
    // to 199.75, and the orientation from the speed, where anything not above zero gives -1 here.
    set.Put(setkit::FrameAt(200, 0));
    set.Put(setkit::FrameAt(199.75, 0));
    ASSERT_NE(set.GetArranger(), nullptr);
    EXPECT_FALSE(set.IsAscending());
    EXPECT_EQ(Situation().GetMoveDirection(), -1);
    EXPECT_EQ(Situation().GetCarOrientation(), -1) << "speed 0 is not forward";

    // The other sets make their arranger the same way and leave the
    // situation alone.
    Situation().SetMoveDirection(0);
    // The direction in the situation was cleared just before, so a write by one of these two sets
    // would show as a value other than 0.
    VExtraOverstepDetector extra;
    VServiceOverstepDetector service;
    // These frames have the default speed of 60 while the coordinate falls. Both sets must still
    // come out descending, since the sign of the speed has no say in the order of the records.
    for (double x : {300.0, 299.75})
    {
        extra.Put(setkit::FrameAt(x));
        service.Put(setkit::FrameAt(x));
    }
    EXPECT_FALSE(extra.IsAscending() || service.IsAscending());
    EXPECT_NE(extra.GetArranger(), nullptr);
    EXPECT_EQ(Situation().GetMoveDirection(), 0);
}

TEST_F(DetectorSetsTest, KmAndDivisionChangesFlushTheSet)
{
    SetDetectOption(L"DISABLE_ALL_DETECTORS", L"Да");
    // km 2 and a new division begin together at 1000.
    replaykit::UseReplayWay(replaykit::VWayBuilder()
                                .Km(1, 1000)
                                .Km(2, 1000)
                                .Division(0, 1000, L"12", L"3")
                                .Division(1000, 2000, L"14", L"1")
                                .Build());
    VGeometryOverstepDetector geometry;
    VExtraOverstepDetector extra;
    VServiceOverstepDetector service;
    // One spy in each set, the geometry one in the corruption group, shows that the flush reaches
    // the different groups of the sets and not just a main group.
    auto g = AddSpy(geometry.GetCorruptionGroup());
    auto e = AddSpy(extra.GetMainGroup());
    auto s = AddSpy(service.GetGroup());
    const auto put = [&](double x)
    {
        geometry.Put(setkit::FrameAt(x));
        extra.Put(setkit::FrameAt(x));
        service.Put(setkit::FrameAt(x));
    };
    // Steps of 0.25 are exact in binary, so the loop gives the four frames 999, 999.25, 999.5 and
    // 999.75 and stops right before 1000. The first km the set sees is not a change, so no flush
    // has happened by then.
    for (double x = 999; x < 1000; x += 0.25)
        put(x);
    EXPECT_EQ(g->flushes, 0);
    put(1000);
    EXPECT_EQ(g->flushes, 1) << "the km change flushes at its first frame";
    put(1000.25);
    EXPECT_EQ(g->flushes, 2) << "the division window sees the change one frame later";
    put(1000.5);
    EXPECT_EQ(g->flushes, 2);
    // All three spies saw the same seven frames and must agree: one flush for the km, one for the
    // division, none for the frame after.
    EXPECT_EQ(e->flushes, 2);
    EXPECT_EQ(s->flushes, 2);

    // Outside the direction every frame flushes the groups and reaches no
    // member.
    const int puts = g->puts;
    // The way ends at 2000, so both frames lie outside it. Each flushes at least once, which takes
    // the count from 2 to 4 or more, while the number of puts stays where it was.
    put(2000.25);
    put(2000.5);
    EXPECT_EQ(g->puts, puts);
    EXPECT_GE(g->flushes, 4);
    EXPECT_EQ(e->puts, puts);
    EXPECT_EQ(s->puts, puts);
}

TEST_F(DetectorSetsTest, FlushBeforeTheArrangerMovesNothing)
{
    SetDetectOption(L"DISABLE_ALL_DETECTORS", L"Да");
    VGeometryOverstepDetector set;
    auto spy = AddSpy(set.GetMainGroup());
    spy->emit = true;
    // One frame gives no direction and so no arranger. A record made now can go no further than
    // its group.
    set.Put(setkit::FrameAt(100));
    // Without an arranger the set has nowhere to put the records in order, so the flush must not
    // even reach the members. Passing it on would close what they have open while their records
    // cannot leave yet.
    set.Flush();
    EXPECT_EQ(spy->flushes, 0);
    EXPECT_TRUE(set.Empty());
    EXPECT_TRUE(set.GetMainGroup().Ready()) << "the record stays in its group";

    // Once moving, the record leaves by the end of the data.
    set.Put(setkit::FrameAt(100.25));
    // Three records exist by now, at 100, 100.25 and 100.5.
    set.Put(setkit::FrameAt(100.5));
    // Finish comes first so that the members hand over their last records; the Flush after it then
    // empties the arranger. The tests of the arranged sets that run to the end of the data keep
    // this order.
    set.Finish();
    set.Flush();
    // The coordinates compare in whole metres: 100.25 comes out as 100 and 100.5 as 101. The first
    // 100 is the record that the early flush left in its group.
    EXPECT_EQ(framekit::Coords(framekit::DrainAll<VBasicOverstepPtr>(set)),
              (std::vector<double>{100, 100, 101}));
    EXPECT_EQ(spy->finishes, 1);
}

TEST_F(DetectorSetsTest, CoordinatesSteppingBackKeepTheOrderAndLoseNothing)
{
    SetDetectOption(L"DISABLE_ALL_DETECTORS", L"Да");
    VExtraOverstepDetector set;
    auto spy = AddSpy(set.GetMainGroup());
    spy->emit = true;
    // The first step, 100 to 100.25, settles the direction for good; the fall from 600 to 300 does
    // not turn the set round. For 300 and 350 to come out before 400, the arranger must still hold
    // 400 and 600 when they arrive, so it has to keep records back over a distance of at least 300
    // m.
    for (double x : {100.0, 100.25, 400.0, 600.0, 300.0, 350.0, 900.0})
        set.Put(setkit::FrameAt(x));
    EXPECT_TRUE(set.IsAscending());
    // No Finish here: the Flush alone must let out what the arranger still holds, up to the record
    // of the last frame at 900.
    set.Flush();
    const auto records = framekit::DrainAll<VBasicOverstepPtr>(set);
    EXPECT_EQ(framekit::Coords(records),
              (std::vector<double>{100, 100, 300, 350, 400, 600, 900}));
}

TEST_F(DetectorSetsTest, FallbackNoticesMarkEachLaterKmOfASwitchedOffChannel)
{
    // Every source of the gauge and of the wear too.
    for (const wchar_t* name :
         {L"USE_WIDTH", L"USE_WIDTH_FRONT", L"USE_WIDTH_BACK", L"USE_WIDTH_PPR", L"USE_PIT_LEFT",
          L"USE_PIT_RIGHT", L"USE_LEVEL", L"USE_RICH_LEFT", L"USE_RICH_RIGHT", L"USE_WEAR_LEFT",
          L"USE_WEAR_INT_LEFT_PPR", L"USE_WEAR_LEFT_PPR", L"USE_WEAR_RIGHT", L"USE_WEAR_INT_RIGHT_PPR",
          L"USE_WEAR_RIGHT_PPR", L"USE_ZAZOR_LEFT", L"USE_ZAZOR_RIGHT", L"USE_MAG_ZAZOR_LEFT",
          L"USE_MAG_ZAZOR_RIGHT"})
        SetDetectOption(name, L"Нет");

    {
        // The ride from 100 to 900 crosses no km boundary. A notice is made at a change of km, so
        // the first km of a ride gets none, however many channels are off.
        VGeometryOverstepDetector inside;
        PutAll(inside, replaykit::VFrameSynth(100, 900).Frames());
        inside.Finish();
        inside.Flush();
        EXPECT_TRUE(framekit::DrainAll<VBasicOverstepPtr>(inside).empty())
            << "a ride inside one km gives no notice";
    }

    // The ride from 500 to 2500 enters a new km at 1000 and at 2000, so each channel that is off
    // gives two notices. Both sets get the same frames, and each reports its own channels.
    VGeometryOverstepDetector geometry;
    VExtraOverstepDetector extra;
    for (const auto& frame : replaykit::VFrameSynth(500, 2500).Frames())
    {
        geometry.Put(frame);
        extra.Put(frame);
    }
    // The casts bring the sets to their common base, because the elements of a braced list in a
    // range-for must have one type.
    for (VArrangedDetectorSet* set : {static_cast<VArrangedDetectorSet*>(&geometry),
                                      static_cast<VArrangedDetectorSet*>(&extra)})
    {
        set->Finish();
        set->Flush();
    }
    const auto check = [](const std::vector<VBasicOverstepPtr>& records,
                          const std::vector<uint32_t>& kinds, int32_t group)
    {
        // Two km with one notice for each kind: six kinds make 12 records. A failed ASSERT leaves
        // just this lambda, before the loop below indexes past the end of the records; the check
        // of the other set still runs.
        ASSERT_EQ(records.size(), 2 * kinds.size());
        // The arranger keeps no order among records of one coordinate.
        std::vector<uint32_t> expected = kinds;
        std::sort(expected.begin(), expected.end());
        // The set is ascending, so the first half of the records belongs to 1000 and the second
        // half to 2000. With six kinds that is indices 0 to 5 and 6 to 11. Inside a half the kinds
        // are sorted before they are compared.
        for (size_t km = 0; km < 2; ++km)
        {
            const double x = km == 0 ? 1000 : 2000;
            std::vector<uint32_t> found;
            for (size_t i = km * kinds.size(); i < (km + 1) * kinds.size(); ++i)
            {
                const auto* notice = dynamic_cast<const VFallbackOverstep*>(records[i].get());
                ASSERT_NE(notice, nullptr);
                found.push_back(notice->GetType());
                EXPECT_EQ(notice->GetGroup(), group);
                // A notice marks a point: start, end and coordinate are all the boundary where the
                // new km begins, and its degree is 0.
                EXPECT_EQ(notice->start, x);
                EXPECT_EQ(notice->end, x);
                EXPECT_EQ(notice->absCoord, x);
                EXPECT_EQ(notice->GetDegree(), 0u);
            }
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected) << x;
        }
    };
    // Kinds 62 to 67 belong to the geometry set and 68 to 73 to the extra set, and each set stamps
    // its own group number on them. The order written here does not matter, as check sorts the
    // list.
    check(framekit::DrainAll<VBasicOverstepPtr>(geometry), {62, 63, 64, 67, 65, 66}, 3);
    check(framekit::DrainAll<VBasicOverstepPtr>(extra), {68, 69, 70, 71, 72, 73}, 4);
}

TEST_F(DetectorSetsTest, DisabledDetectorsLeaveTheSetsEmptyButWorking)
{
    // A gauge that is off would normally put a fallback notice in the corruption group. Here it
    // shows that disabling all detectors takes the notices away as well.
    SetDetectOption(L"USE_WIDTH", L"Нет");
    SetDetectOption(L"DISABLE_ALL_DETECTORS", L"Да");
    VGeometryOverstepDetector geometry;
    VExtraOverstepDetector extra;
    VServiceOverstepDetector service;
    // The counts cannot be negative, so a sum of 0 proves that every one of the groups is empty.
    EXPECT_EQ(geometry.GetCorruptionGroup().GetChildCount() + geometry.GetMainGroup().GetChildCount() +
                  geometry.GetCombinationGroup().GetChildCount() +
                  extra.GetFallbackGroup().GetChildCount() + extra.GetMainGroup().GetChildCount() +
                  service.GetGroup().GetChildCount(),
              0u);
    // The frames pass 1000 and 2000, so the flushes at a km change run through empty groups too.
    for (const auto& frame : replaykit::VFrameSynth(900, 2100, 1).Frames())
    {
        geometry.Put(frame);
        extra.Put(frame);
        service.Put(frame);
    }
    for (VArrangedDetectorSet* set : {static_cast<VArrangedDetectorSet*>(&geometry),
                                      static_cast<VArrangedDetectorSet*>(&extra),
                                      static_cast<VArrangedDetectorSet*>(&service)})
    {
        // The arranger comes from the movement of the frames, not from the members, so a set
        // without detectors has one as well.
        EXPECT_NE(set->GetArranger(), nullptr);
        set->Finish();
        set->Flush();
        EXPECT_TRUE(set->Empty());
    }
}

namespace
{
// Turns the members of a group into short names, in group order, so that a whole group can be
// compared with a list. Detectors of one rail carry their side, -1 for left and 1 for right;
// notices and picket checks carry their kind or type code. The first matching branch names the
// member, so a class derived from another one listed here would need its branch before that of its
// base.
template <class Group> std::vector<std::string> MemberClasses(const Group& group)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < group.GetChildCount(); ++i)
    {
        const auto& child = *group.GetChild(i);
        // The start value is the type name as the compiler gives it. A member that no branch knows
        // keeps it, so it still takes a place in the list and makes the comparison fail instead of
        // dropping out.
        std::string name = typeid(child).name();
        if (const auto* fallback = dynamic_cast<const VFallbackOverstepDetector*>(&child))
            name = "fallback " + std::to_string(fallback->GetKind());
        else if (dynamic_cast<const VWheelDiameterDetector*>(&child))
            name = "wheel";
        else if (dynamic_cast<const VWidthZeroDetector*>(&child))
            name = "zero";
        else if (dynamic_cast<const VCorrelationVerificator*>(&child))
            name = "correlation";
        else if (dynamic_cast<const VControlSectionDetector*>(&child))
            name = "control";
        else if (const auto* gap = dynamic_cast<const VZazorOverstepDetector*>(&child))
            name = "gap " + std::to_string(gap->GetSide());
        else if (const auto* zero = dynamic_cast<const VZeroZazorOverstepDetector*>(&child))
            name = "zero gap " + std::to_string(zero->GetSide());
        else if (const auto* gapExpress = dynamic_cast<const VZazorExpressDetector*>(&child))
            name = "express gap " + std::to_string(gapExpress->GetSide());
        else if (dynamic_cast<const VWearOverstepDetector*>(&child))
            name = "wear";
        else if (const auto* wearExpress = dynamic_cast<const VWearExpressDetector*>(&child))
            name = "express wear " + std::to_string(wearExpress->GetSide());
        else if (const auto* canting = dynamic_cast<const VCantingOverstepDetector*>(&child))
            name = "canting " + std::to_string(canting->GetSide());
        else if (const auto* npk = dynamic_cast<const VNPKOverstepDetector*>(&child))
            name = "npk " + std::to_string(npk->GetSide());
        else if (dynamic_cast<const VProfileOverstepDetector*>(&child))
            name = "profile";
        else if (dynamic_cast<const VAccelerationOverstepDetector*>(&child))
            name = "acceleration";
        else if (const auto* w = dynamic_cast<const VPkCorruptDetector<VWidthExtractor>*>(&child))
            name = "pk " + std::to_string(w->GetTypeCode());
        else if (const auto* p = dynamic_cast<const VPkCorruptDetector<VPitExtractor>*>(&child))
            name = "pk " + std::to_string(p->GetTypeCode()) + " " + std::to_string(p->GetSide());
        else if (const auto* l = dynamic_cast<const VPkCorruptDetector<VLevelExtractor>*>(&child))
            name = "pk " + std::to_string(l->GetTypeCode());
        else if (const auto* r = dynamic_cast<const VPkCorruptDetector<VRichExtractor>*>(&child))
            name = "pk " + std::to_string(r->GetTypeCode()) + " " + std::to_string(r->GetSide());
        names.push_back(name);
    }
    return names;
}

// The pit and alignment detectors of the group with their sides, in order.
template <class Group> std::vector<std::string> WaveMembers(const Group& group)
{
    // Members of other classes are skipped, unlike in MemberClasses, so the gauge, twist and level
    // detectors of the same main group do not disturb the comparison.
    std::vector<std::string> names;
    for (size_t i = 0; i < group.GetChildCount(); ++i)
    {
        const auto& child = *group.GetChild(i);
        if (const auto* pit = dynamic_cast<const VPitOverstepDetector*>(&child))
            names.push_back("pit " + std::to_string(pit->GetSide()));
        else if (const auto* rich = dynamic_cast<const VRichOverstepDetector*>(&child))
            names.push_back("rich " + std::to_string(rich->GetSide()));
    }
    return names;
}

// The wave and level members of a group, in their order.
template <class Group> std::vector<std::string> LevelMembers(const Group& group)
{
    // The sides are left out here, so two pit detectors give "pit" twice; WaveMembers checks which
    // rail they belong to. Gauge members of the same group are skipped.
    std::vector<std::string> names;
    for (size_t i = 0; i < group.GetChildCount(); ++i)
    {
        const auto* child = group.GetChild(i).get();
        if (dynamic_cast<const VPitOverstepDetector*>(child))
            names.push_back("pit");
        else if (dynamic_cast<const VRichOverstepDetector*>(child))
            names.push_back("rich");
        else if (dynamic_cast<const VDistortionOverstepDetector*>(child))
            names.push_back("twist");
        else if (dynamic_cast<const VLevelOverstepDetector436*>(child))
            names.push_back("level 436");
        else if (dynamic_cast<const VLevelAnalyser*>(child))
            names.push_back("analyser");
        else if (dynamic_cast<const VLevel75OverstepDetector*>(child))
            names.push_back("level 75");
        else if (dynamic_cast<const VLevelOnStraightOverstepDetector*>(child))
            names.push_back("on straight");
        else if (dynamic_cast<const VSummaryCurveOverstepDetector*>(child))
            names.push_back("curve summary");
        else if (dynamic_cast<const VAnpOverstepDetectorOld*>(child))
            names.push_back("anp old");
    }
    return names;
}

// The gauge members of a group, in their order.
template <class Group> std::vector<std::string> GaugeMembers(const Group& group)
{
    // Both families of gauge classes have names of their own, so a set that took the detectors of
    // the wrong instruction fails although the number and order of members would agree.
    std::vector<std::string> names;
    for (size_t i = 0; i < group.GetChildCount(); ++i)
    {
        const auto* child = group.GetChild(i).get();
        if (dynamic_cast<const VWidenOverstepDetector*>(child))
            names.push_back("widen");
        else if (dynamic_cast<const VNarrowOverstepDetector*>(child))
            names.push_back("narrow");
        else if (dynamic_cast<const VOtvodWidthOverstepDetector*>(child))
            names.push_back("taper");
        else if (dynamic_cast<const VWidenOverstepDetector436*>(child))
            names.push_back("widen 436");
        else if (dynamic_cast<const VNarrowOverstepDetector436*>(child))
            names.push_back("narrow 436");
        else if (dynamic_cast<const VOtvodWidthOverstepDetector436*>(child))
            names.push_back("taper 436");
        else if (dynamic_cast<const VWidenExpressDetector*>(child))
            names.push_back("widen express");
        else if (dynamic_cast<const VNarrowExpressDetector*>(child))
            names.push_back("narrow express");
    }
    return names;
}
} // namespace

TEST_F(DetectorSetsTest, OptionsChooseTheMembersInOrder)
{
    // One row of the table: options laid over the defaults and the members they must give. No
    // frame is put, since the choice is made in the constructors. An empty list demands that there
    // are no such members, while a missing optional means that the row does not compare them.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> options;
        std::vector<std::string> corruption;
        std::vector<std::string> extraFallbacks;
        std::vector<std::string> service;
        // The gauge members of the geometry set's main group and of the
        // express set.
        std::vector<std::string> gauge;
        std::vector<std::string> express;
        // Compared where given: the extra set's detectors of rail gaps, wear,
        // profile and accelerations, and the express set's wear and gaps.
        std::optional<std::vector<std::string>> extraRail = std::nullopt;
        std::optional<std::vector<std::string>> expressRail = std::nullopt;
    };
    // The defaults give the 436 classes; the option INSTRUCTION set to ЦП-617 gives the others.
    // The express set has the same two gauge members under both.
    const std::vector<std::string> gauge436 = {"widen 436", "narrow 436", "taper 436"};
    const std::vector<std::string> gauge617 = {"widen", "narrow", "taper"};
    const std::vector<std::string> express = {"widen express", "narrow express"};
    // Left rail before right, and on each rail the gap detector before the one for zero gaps.
    const std::vector<std::string> allGaps{"gap -1", "zero gap -1", "gap 1", "zero gap 1"};
    // Canting and inclination of both rails, on by default, after the wear.
    const std::vector<std::string> slopes{"canting -1", "canting 1", "npk -1", "npk 1"};
    const auto join = [](std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Some dependencies the rows pin down: without the gauge the service set loses "zero" and
    // "correlation", and without the level "control" as well. One wear detector serves both rails
    // and goes when both are off. A zero gap detector needs both gap channels of its rail: with
    // USE_MAG_ZAZOR_RIGHT off "gap 1" stays and "zero gap 1" goes. Disabling all detectors leaves
    // the wear and gap members of the express set in place.
    const Case cases[] = {
        {"defaults", {}, {}, {}, {"wheel", "zero", "correlation", "control"}, gauge436, express},
        {"ЦП-617",
         {{L"INSTRUCTION", L"ЦП-617"}},
         {},
         {},
         {"wheel", "zero", "correlation", "control"},
         gauge617,
         express},
        {"ЦП-617, gauge off",
         {{L"INSTRUCTION", L"ЦП-617"}, {L"WIDTH_SOURCE", L"стандарт"}, {L"USE_WIDTH", L"Нет"}},
         {"fallback 62"},
         {},
         {"wheel", "control"},
         {},
         {}},
        {"gauge off",
         {{L"WIDTH_SOURCE", L"стандарт"}, {L"USE_WIDTH", L"Нет"}},
         {"fallback 62"},
         {},
         {"wheel", "control"},
         {},
         {}},
        {"gauge by an absent source",
         {{L"WIDTH_SOURCE", L"ППР"}, {L"USE_WIDTH_PPR", L"Нет"}},
         {"fallback 62"},
         {},
         {"wheel", "control"},
         {},
         {}},
        {"gauge and level off",
         {{L"WIDTH_SOURCE", L"стандарт"}, {L"USE_WIDTH", L"Нет"}, {L"USE_LEVEL", L"Нет"}},
         {"fallback 62", "fallback 67"},
         {},
         {"wheel"},
         {},
         {}},
        {"right rail off",
         {{L"USE_PIT_RIGHT", L"Нет"}, {L"USE_RICH_RIGHT", L"Нет"}, {L"USE_WEAR_INT_RIGHT_PPR", L"Нет"},
          {L"USE_ZAZOR_RIGHT", L"Нет"}, {L"USE_MAG_ZAZOR_RIGHT", L"Нет"}},
         {"fallback 64", "fallback 66"},
         {"fallback 69", "fallback 71", "fallback 73"},
         {"wheel", "zero", "correlation", "control"},
         gauge436,
         express},
        {"left gaps off",
         {{L"USE_ZAZOR_LEFT", L"Нет"}, {L"USE_MAG_ZAZOR_LEFT", L"Нет"}},
         {},
         {"fallback 70", "fallback 72"},
         {"wheel", "zero", "correlation", "control"},
         gauge436,
         express},
        {"disabled",
         {{L"WIDTH_SOURCE", L"стандарт"}, {L"USE_WIDTH", L"Нет"}, {L"DISABLE_ALL_DETECTORS", L"Да"}},
         {},
         {},
         {},
         {},
         {},
         std::vector<std::string>{},
         std::vector<std::string>{"express wear -1", "express wear 1", "express gap -1",
                                  "express gap 1"}},
        {"rail detectors under 436p",
         {},
         {},
         {},
         {"wheel", "zero", "correlation", "control"},
         gauge436,
         express,
         join({allGaps, slopes, {"profile"}}),
         std::vector<std::string>{"express wear -1", "express wear 1", "express gap -1",
                                  "express gap 1"}},
        {"rail detectors under 617 with the plan-profile option",
         {{L"INSTRUCTION", L"ЦП-617"}, {L"APPLY_PLAN_PROFILE_OVERSTEPS", L"Да"}},
         {},
         {},
         {"wheel", "zero", "correlation", "control"},
         gauge617,
         express,
         join({allGaps, {"wear"}, slopes})},
        {"436p: no gradient, plan-profile on, no fused joints",
         {{L"USE_GRADIENT", L"Нет"}, {L"APPLY_PLAN_PROFILE_OVERSTEPS", L"Да"},
          {L"DETECT_ZERO_ZAZOR", L"Нет"}},
         {},
         {},
         {"wheel", "zero", "correlation", "control"},
         gauge436,
         express,
         join({{"gap -1", "gap 1"}, slopes, {"acceleration"}})},
        {"617: left wear and gaps off, right magnetic gap off",
         {{L"INSTRUCTION", L"ЦП-617"}, {L"USE_WEAR_INT_LEFT_PPR", L"Нет"}, {L"USE_ZAZOR_LEFT", L"Нет"},
          {L"USE_MAG_ZAZOR_RIGHT", L"Нет"}},
         {},
         {"fallback 68", "fallback 70", "fallback 73"},
         {"wheel", "zero", "correlation", "control"},
         gauge617,
         express,
         join({{"gap 1", "wear"}, slopes}),
         std::vector<std::string>{"express wear 1", "express gap 1"}},
        {"617: no wear",
         {{L"INSTRUCTION", L"ЦП-617"}, {L"USE_WEAR_INT_LEFT_PPR", L"Нет"},
          {L"USE_WEAR_INT_RIGHT_PPR", L"Нет"}},
         {},
         {"fallback 68", "fallback 69"},
         {"wheel", "zero", "correlation", "control"},
         gauge617,
         express,
         join({allGaps, slopes}),
         std::vector<std::string>{"express gap -1", "express gap 1"}},
        {"canting and inclination, each rail by its option",
         {{L"USE_CANTING_LEFT_PPR", L"Нет"}, {L"USE_NPK_RIGHT_PPR", L"Нет"}},
         {},
         {},
         {"wheel", "zero", "correlation", "control"},
         gauge436,
         express,
         join({allGaps, {"canting 1", "npk -1", "profile"}})},
        {"canting and inclination, the other rails off",
         {{L"INSTRUCTION", L"ЦП-617"}, {L"USE_CANTING_RIGHT_PPR", L"Нет"},
          {L"USE_NPK_LEFT_PPR", L"Нет"}},
         {},
         {},
         {"wheel", "zero", "correlation", "control"},
         gauge617,
         express,
         join({allGaps, {"wear", "canting -1", "npk 1"}})},
        {"picket corruption of the channels that are on",
         {{L"SHOW_PK_CORRUPT", L"Да"}, {L"USE_PIT_RIGHT", L"Нет"}, {L"USE_RICH_LEFT", L"Нет"}},
         {"pk 23", "pk 24 -1", "pk 28", "pk 27 1", "fallback 64", "fallback 65"},
         {},
         {"wheel", "zero", "correlation", "control"},
         gauge436,
         express},
    };
    for (const Case& c : cases)
    {
        // The options live in a singleton and outlast a row. Without this reset the instruction or
        // a switched-off channel of one row would leak into the next.
        VSingleton<VDetectOptions>::Instance().SetDefaults();
        for (const auto& [name, value] : c.options)
            SetDetectOption(name, value);
        // The sets are built after the options are in place and anew for each row, because they
        // choose their members at construction.
        VGeometryOverstepDetector geometry;
        VExtraOverstepDetector extra;
        VServiceOverstepDetector service;
        VRTExpressDetector quick;
        EXPECT_EQ(MemberClasses(geometry.GetCorruptionGroup()), c.corruption) << c.name;
        EXPECT_EQ(MemberClasses(extra.GetFallbackGroup()), c.extraFallbacks) << c.name;
        EXPECT_EQ(MemberClasses(service.GetGroup()), c.service) << c.name;
        EXPECT_EQ(GaugeMembers(geometry.GetMainGroup()), c.gauge) << c.name;
        EXPECT_EQ(GaugeMembers(quick.GetGroup()), c.express) << c.name;
        if (c.extraRail)
            EXPECT_EQ(MemberClasses(extra.GetMainGroup()), *c.extraRail) << c.name;
        if (c.expressRail)
        {
            // The rail members of the express set, after its gauge members.
            std::vector<std::string> rail = MemberClasses(quick.GetGroup());
            // MemberClasses has no short names for the express gauge detectors, so they are cut
            // off by number: they stand first, as many as c.express lists. In the "disabled" row
            // that is 0 and nothing is cut.
            rail.erase(rail.begin(), rail.begin() + static_cast<std::ptrdiff_t>(c.express.size()));
            EXPECT_EQ(rail, *c.expressRail) << c.name;
        }
    }

    // Twist and level between the pits and the alignment; level 75 under
    // "ЦДИ-436/р" and the level on straight track after the alignment.
    struct LevelCase
    {
        const char* name;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> options;
        std::vector<std::string> members;
    };
    // What the rows pin down: switching the level off removes twist, level and curve summary
    // members and also overrules DETECT_LEVEL_ON_STRAIGHT. Under 436 the curve summary needs the
    // alignment of both rails, while "level 75" stays with one. Under 617 "analyser" stands in
    // place of "twist" and "level 436", and "anp old" goes when the left alignment is off.
    const LevelCase levelCases[] = {
        {"436",
         {},
         {"pit", "pit", "twist", "level 436", "rich", "rich", "curve summary", "level 75"}},
        {"436, on straight",
         {{L"DETECT_LEVEL_ON_STRAIGHT", L"Да"}},
         {"pit", "pit", "twist", "level 436", "rich", "rich", "curve summary", "level 75",
          "on straight"}},
        {"436, level off",
         {{L"USE_LEVEL", L"Нет"}, {L"DETECT_LEVEL_ON_STRAIGHT", L"Да"}},
         {"pit", "pit", "rich", "rich"}},
        {"436, right alignment off",
         {{L"USE_RICH_RIGHT", L"Нет"}},
         {"pit", "pit", "twist", "level 436", "rich", "level 75"}},
        {"617",
         {{L"INSTRUCTION", L"ЦП-617"}},
         {"pit", "pit", "analyser", "rich", "rich", "anp old"}},
        {"617, on straight",
         {{L"INSTRUCTION", L"ЦП-617"}, {L"DETECT_LEVEL_ON_STRAIGHT", L"Да"}},
         {"pit", "pit", "analyser", "rich", "rich", "anp old", "on straight"}},
        {"617, level off",
         {{L"INSTRUCTION", L"ЦП-617"}, {L"USE_LEVEL", L"Нет"}},
         {"pit", "pit", "rich", "rich"}},
        {"617, left alignment off",
         {{L"INSTRUCTION", L"ЦП-617"}, {L"USE_RICH_LEFT", L"Нет"}},
         {"pit", "pit", "analyser", "rich"}},
    };
    for (const LevelCase& c : levelCases)
    {
        // Starts each row from the defaults again, as in the loop above.
        VSingleton<VDetectOptions>::Instance().SetDefaults();
        for (const auto& [name, value] : c.options)
            SetDetectOption(name, value);
        VGeometryOverstepDetector geometry;
        EXPECT_EQ(LevelMembers(geometry.GetMainGroup()), c.members) << c.name;
    }

    // Pits and alignment of every combination of switched-on sides: the
    // detectors of the sides that are on, pits before alignment and left
    // before right; a notice for each side that is off.
    const wchar_t* const channels[] = {L"USE_PIT_LEFT", L"USE_PIT_RIGHT", L"USE_RICH_LEFT",
                                       L"USE_RICH_RIGHT"};
    // The three arrays share one index: entry k names the option, the detector and the notice of
    // the same channel, so they must be kept in the same order.
    const char* const members[] = {"pit -1", "pit 1", "rich -1", "rich 1"};
    const char* const notices[] = {"fallback 63", "fallback 64", "fallback 65", "fallback 66"};
    // Bit k of the number says whether channel k is on, which covers all 16 combinations. For on =
    // 5, binary 0101, the left pit and the left alignment are on: the detectors are "pit -1" and
    // "rich -1", the notices "fallback 64" and "fallback 66".
    for (int on = 0; on < 16; ++on)
    {
        VSingleton<VDetectOptions>::Instance().SetDefaults();
        std::vector<std::string> waves;
        std::vector<std::string> corruption;
        for (int k = 0; k < 4; ++k)
        {
            const bool used = (on >> k) & 1;
            // The option is written in both cases, so the result does not lean on its default.
            SetDetectOption(channels[k], used ? L"Да" : L"Нет");
            if (used)
                waves.push_back(members[k]);
        }
        // The notices leave in the order left pit, right pit, left, right
        // alignment.
        for (int k = 0; k < 4; ++k)
            if (!((on >> k) & 1))
                corruption.push_back(notices[k]);
        VGeometryOverstepDetector geometry;
        EXPECT_EQ(WaveMembers(geometry.GetMainGroup()), waves) << on;
        // Gauge and level stay on and the picket checks are off by default, so the corruption
        // group holds just the notices of these four channels.
        EXPECT_EQ(MemberClasses(geometry.GetCorruptionGroup()), corruption) << on;
    }
}

TEST_F(DetectorSetsTest, UnloadedOptionsRaiseTheSingletonsError)
{
    // Each set reads the options while it is being built, so each constructor must throw on its
    // own; a set with members chosen from unloaded options must not come into being.
    UnloadOptions();
    EXPECT_THROW(VGeometryOverstepDetector(), std::exception);
    EXPECT_THROW(VExtraOverstepDetector(), std::exception);
    EXPECT_THROW(VServiceOverstepDetector(), std::exception);
    EXPECT_THROW(VRTExpressDetector(), std::exception);
}

TEST_F(DetectorSetsTest, ExpressSetPassesEveryFrameAndKeepsArrivalOrder)
{
    // Built at the defaults, the set has its gauge, wear and gap members besides the spy. These
    // four plain frames give no record from them, so the list at the end is the spy's alone.
    VRTExpressDetector set;
    auto spy = AddSpy(set.GetGroup());
    spy->emit = true;
    // A repeated coordinate, a step back and a jump far past the way: each would matter to an
    // arranged set, through its direction, its order or its check of the way. Here each frame must
    // simply reach the members.
    for (double x : {100.0, 100.0, 50.0, 9000.0})
        set.Put(setkit::FrameAt(x));
    EXPECT_EQ(spy->puts, 4) << "outside the direction too";
    set.Finish();
    set.Flush();
    // Neither Finish nor Flush of the set is passed on to the members. Both counters only grow
    // from 0, so a sum of 0 means that neither was called.
    EXPECT_EQ(spy->flushes + spy->finishes, 0);
    // There is no arranger in between: 50 stays behind the two records at 100, and all four can be
    // drained as they came.
    EXPECT_EQ(framekit::Coords(framekit::DrainAll<VBasicOverstepPtr>(set)),
              (std::vector<double>{100, 100, 50, 9000}));
}
