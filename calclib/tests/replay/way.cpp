/*
 * Assembles a synthetic way and installs it as the process-wide situation. The builder's methods
 * add records to one VAprinfo, which Build hands out; kms are laid end to end, while the other
 * objects take absolute coordinates. The argument-free UseReplayWay makes the standard way,
 * installs it and only then fits the zero lines of its curve, because they are built in the
 * installed situation, from frames synthesised for the same curve.
 */
#include "calclib/tests/replay/way.h"

#include "baselib/singleton.h"
#include "calclib/live/parameter.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/situation/fixture.h"

#include <cmath>

#include <deque>

namespace replaykit
{
VWayBuilder::VWayBuilder() : aprinfo(1)
{
    aprinfo.isLoaded = true;
    aprinfo.dirCode = L"10801";
    aprinfo.dirName = L"Москва - Рязань";
    aprinfo.wayName = L"1";
    aprinfo.absCoordBase = 0;
    aprinfo.absCoordEnd = 0;
}

// Each km starts where the one before ended, so the order of the calls sets the coordinates. After
// lengths of 1000, 1000 and 600 the fourth km starts at 2600.
VWayBuilder& VWayBuilder::Km(int32_t number, double length)
{
    aprinfo.kmList.Add(sitfix::Km(number, end, end + length));
    end += length;
    aprinfo.absCoordEnd = end;
    return *this;
}

// The same extent goes into the list of divisions and the list of pch, so the two agree at every
// coordinate. The parameter end hides the member of that name.
VWayBuilder& VWayBuilder::Division(double base, double end, const std::wstring& pch,
                                   const std::wstring& pchu)
{
    aprinfo.divisionList.Add(sitfix::Division(base, end, pch, pchu));
    auto dist = sitfix::Range<VAprinfoDistRecord>(base, end);
    dist.pchCode = pch;
    aprinfo.pchList.Add(dist);
    return *this;
}

VWayBuilder& VWayBuilder::Speeds(double base, double end, const VSpeeds& speeds)
{
    aprinfo.speedList.Add(sitfix::Speed(base, end, speeds));
    return *this;
}

VWayBuilder& VWayBuilder::TempSpeeds(double base, double end, const VSpeeds& speeds, int32_t reason)
{
    auto r = sitfix::Range<VAprinfoTempSpeedRecord>(base, end);
    r.spd = speeds;
    r.reason_id = reason;
    aprinfo.speedTmpList.Add(r);
    return *this;
}

VWayBuilder& VWayBuilder::Curve(double base, double circularBase, double circularEnd, double end,
                                double radius, float level)
{
    // Plan and cant share one trapezium: 0 at the outer ends and the full value at both ends of
    // the circular part.
    const auto labels = [&](float value)
    {
        return std::vector<VAprinfoCrvLabel>{VAprinfoCrvLabel(base, 0), VAprinfoCrvLabel(circularBase, value),
                                             VAprinfoCrvLabel(circularEnd, value), VAprinfoCrvLabel(end, 0)};
    };
    auto plan = sitfix::Range<VAprinfoPlanCurve>(base, end);
    plan.isThere = true;
    // The label holds the curvature as 50000 / radius, so a radius of 800 gives 62.5. The radius
    // itself is stored beside it and must match.
    plan.label = labels(static_cast<float>(50000.0 / radius));
    plan.radius.resize(1);
    plan.radius[0].radius = static_cast<float>(radius);
    aprinfo.crvPassport.curvePlanList.Add(plan);
    auto cant = sitfix::Range<VAprinfoLevelCurve>(base, end);
    cant.isThere = true;
    cant.label = labels(level);
    cant.radius.resize(1);
    cant.radius[0].level = level;
    aprinfo.crvPassport.curveLevelList.Add(cant);
    aprinfo.crvPassport.dataSource = L"паспорт";
    return *this;
}

VWayBuilder& VWayBuilder::Switch(double coord, const std::wstring& mark, int32_t dir, int32_t side)
{
    // Switches are numbered from 1 in the order they are added, so putting a new one in between
    // renumbers those after it.
    ++switches;
    aprinfo.switchList.Add(sitfix::Switch(dir, side, coord, std::to_wstring(switches), mark));
    return *this;
}

VWayBuilder& VWayBuilder::Bridge(double base, double end)
{
    aprinfo.bridgeList.Add(sitfix::Index(base, end, 1));
    return *this;
}

VWayBuilder& VWayBuilder::ChamferedJoint(double base, double end)
{
    auto r = sitfix::Range<VAprinfoChamJointRecord>(base, end);
    r.value = 1;
    aprinfo.chamJointList.Add(r);
    return *this;
}

VWayBuilder& VWayBuilder::InsulatedJoint(double coord)
{
    aprinfo.insJointList.Add(sitfix::Label(coord));
    return *this;
}

VWayBuilder& VWayBuilder::ControlSection(int32_t type, double base, double end)
{
    auto r = sitfix::Range<VAprinfoControlAreaRecord>(base, end);
    r.isThere = true;
    aprinfo.checkSections[type].Add(r);
    aprinfo.checkSectionTypes.insert(type);
    return *this;
}

VWayBuilder& VWayBuilder::SideRails(int32_t side, double base, double end)
{
    auto r = sitfix::Range<VAprinfoWobRecord>(base, end);
    // A negative side goes to the left list; 0 and positive values go to the right one.
    r.isThere = true;
    (side < 0 ? aprinfo.wobLeftList : aprinfo.wobRightList).Add(r);
    return *this;
}

VWayBuilder& VWayBuilder::Subgrade(double base, double end)
{
    auto r = sitfix::Range<VAprinfoObjectDescrRecord>(base, end);
    r.isThere = true;
    aprinfo.subgradeList.Add(r);
    return *this;
}

// Hands out a copy, so the builder can go on adding without changing a way already built.
VAprinfo VWayBuilder::Build() const
{
    return aprinfo;
}

VAprinfo MakeReplayWay()
{
    VWayBuilder way;
    // The third km is only 600 m long, so from 2600 on a km's start no longer follows from its
    // number. The way ends at 5600.
    way.Km(1, 1000).Km(2, 1000).Km(3, 600).Km(4, 1000).Km(5, 1000).Km(6, 1000);
    // The divisions meet at 1500, in the middle of the second km, so a ride passes a division
    // change that is not also a km change.
    way.Division(0, 1500, L"12", L"3").Division(1500, 5600, L"14", L"1");
    // There is no set speed from 3600 to 4600, the whole fifth km. Three of the temporary speeds
    // below lie in that stretch.
    way.Speeds(0, 2000, VSpeeds(140, 90, 90))
        .Speeds(2000, 2600, VSpeeds(60, 60, 60))
        .Speeds(2600, 3600, VSpeeds(160, 90, 90))
        .Speeds(4600, 5600, VSpeeds(140, 90, 90));
    way.Curve(1100, 1250, 1550, 1700, 800, 100);
    way.Switch(300, L"1/11", 1, -1).Switch(2800, L"1/22", 1, 1).Switch(4800, L"1/18п", -1, 1);
    way.Bridge(2700, 2760);
    way.ChamferedJoint(3000, 3001).InsulatedJoint(3100);
    way.ControlSection(1, 3200, 3300).ControlSection(0, 3200, 3300);
    way.SideRails(-1, 3400, 3500).SideRails(1, 4000, 4100);
    way.TempSpeeds(500, 600, VSpeeds(100, 80, 80), 2)
        .TempSpeeds(3700, 3750, VSpeeds(60, 60, 60), 9)
        .TempSpeeds(3800, 3850, VSpeeds(60, 60, 60), 10)
        .TempSpeeds(3900, 3950, VSpeeds(60, 60, 60), 11)
        .TempSpeeds(4700, 4750, VSpeeds(80, 60, 60), 12);
    way.Subgrade(5000, 5100);
    return way.Build();
}

VSituation& UseReplayWay(const VAprinfo& way)
{
    VSituation& current = VSingleton<VSituation>::Instance();
    // The new way is assigned into the existing object, so references to the instance stay valid
    // and see the new way. It is marked initialised afterwards, since the frame synthesiser reads
    // the situation only then.
    current = VSituation(way);
    current.SetInitialized();
    return current;
}

VSituation& UseReplayWay()
{
    VSituation& situation = UseReplayWay(MakeReplayWay());
    // These numbers repeat the curve in MakeReplayWay and must change together with it; otherwise
    // the zero lines would describe another curve than the passport.
    FitCurveZeroLines(situation, 1100, 1250, 1550, 1700, 800, 100);
    return situation;
}

std::deque<VRtParameterPtr> CurveFitFrames(double base, double circularBase, double circularEnd,
                                           double end, double radius, float level)
{
    // The alignment that a curve of this curvature gives on the measuring
    // chords.
    constexpr double kRichPerCurvature = 1.4017381553125878;
    const float curvature = static_cast<float>(50000.0 / radius);
    // One frame a metre with both ends included, so 1100 to 1700 gives 601 frames.
    VFrameSynth synth(base, end, 1.0);
    // Rises from 0 to the height, holds it and falls back: with a height of 100 the frame at 1175,
    // halfway from 1100 to 1250, gets 50. The ranges are closed and the shapes add up, so the flat
    // part starts and ends one representable number inside the ramps. Without that the frames at
    // 1250 and 1550 would get the height twice.
    const auto trapezium = [&](VFrameChannel channel, float height)
    {
        synth.Base(channel, 0)
            .Ramp(channel, base, circularBase, 0, height)
            .Run(channel, std::nextafter(circularBase, end), std::nextafter(circularEnd, base), height)
            .Ramp(channel, circularEnd, end, height, 0);
    };
    trapezium(&VRtParameter::level, level);
    trapezium(&VRtParameter::curv, curvature);
    trapezium(&VRtParameter::midCurv, curvature);
    // For a radius of 800 both rails get 62.5 / 1.4017, about 44.6, at full height.
    trapezium(&VRtParameter::richLeft, static_cast<float>(curvature / kRichPerCurvature));
    trapezium(&VRtParameter::richRight, static_cast<float>(curvature / kRichPerCurvature));
    // The weights get a base and no shape, so every frame of the curve has the same weight of 1.
    for (VFrameChannel weight : {&VRtParameter::levelWeight, &VRtParameter::levelWeightLeft,
                                 &VRtParameter::levelWeightRight})
        synth.Base(weight, 1);
    std::deque<VRtParameterPtr> frames;
    for (size_t i = 0; i < synth.GetCount(); ++i)
    {
        VRtParameterPtr frame = synth.Frame(i);
        // Replaces the side that Frame may have read from the zero line, since that line is yet to
        // be built from these frames.
        frame->curveSide = 1;
        frame->dpp = 5000 + static_cast<int32_t>(i);
        frames.push_back(frame);
    }
    return frames;
}

void FitCurveZeroLines(VSituation& situation, double base, double circularBase, double circularEnd,
                       double end, double radius, float level)
{
    // Both zero lines are built from the same frames, so level and plan change at the same
    // coordinates. The frames read the process-wide situation, while the lines go into the one
    // passed; UseReplayWay passes that same object.
    const std::deque<VRtParameterPtr> frames =
        CurveFitFrames(base, circularBase, circularEnd, end, radius, level);
    situation.BuildLevelZeroLine(frames, 1, false);
    situation.BuildPlanZeroLine(frames, 1, false);
}
} // namespace replaykit
