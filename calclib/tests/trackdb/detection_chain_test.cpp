// The whole detection chain over a way of the synthetic track database:
// frames of the replay kit through the four detector sets and the km
// processor, ended as a ride ends, in either direction of travel.
#include "calclib/tests/trackdb/fixture.h"

#include "calclib/tests/replay/frames.h"
#include "calclib/tests/replay/way.h"

#include "baselib/singleton.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/detection/detector_sets.h"
#include "calclib/live/km_processor.h"
#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/curve_oversteps.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/situation/situation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace trackdb
{
namespace
{
// The four sets and the km processor, fed and drained as the ride thread
// does after every frame.
class VDetectionChainRun
{
public:
    void Put(const VRtParameterPtr& frame)
    {
        km.Put(frame);
        for (size_t i = 0; i < SETS; ++i)
        {
            Set(i).Put(frame);
            Take(i, false);
        }
        while (km.Ready())
        {
            kms.push_back(km.Front());
            km.Pop();
        }
    }

    // The end of the data: Finish of geometry, extra and service, then each
    // set flushed and drained, then the km processor.
    void End()
    {
        geometry.Finish();
        extra.Finish();
        service.Finish();
        for (size_t i = 0; i < SETS; ++i)
        {
            Set(i).Flush();
            Take(i, true);
        }
        km.Flush();
        while (!km.Empty())
        {
            kms.push_back(km.Front());
            km.Pop();
        }
    }

    static constexpr size_t SETS = 4;
    static constexpr size_t EXPRESS = 3;
    VGeometryOverstepDetector geometry;
    VExtraOverstepDetector extra;
    VServiceOverstepDetector service;
    VRTExpressDetector express;
    VRTKmProcessor km;
    std::array<std::vector<VBasicOverstepPtr>, SETS> records;
    std::vector<VRTKmDataPtr> kms;
    // Where km 5 of the way begins.
    double km5 = 0;
    // Where the bend over a pit in km 6 begins.
    double pair = 0;

private:
    VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>& Set(size_t i)
    {
        switch (i)
        {
        case 0:
            return geometry;
        case 1:
            return extra;
        case 2:
            return service;
        default:
            return express;
        }
    }
    void Take(size_t i, bool all)
    {
        auto& set = Set(i);
        while (all ? !set.Empty() : set.Ready())
        {
            records[i].push_back(set.Front());
            // Express estimates go to the operator's list only, not to a km.
            if (i != EXPRESS)
                km.Put(set.Front());
            set.Pop();
        }
    }
};

// A right-hand curve of the ride, from base to end, radius 600 m and cant
// 100 mm: its plan zero line circular over [planCircular], its level zero
// line over [levelCircular] (the two apart where they differ), both fitted
// before the ride and measured by the ride's frames as fitted.
struct VChainCurve
{
    double base;
    VInterval planCircular;
    VInterval levelCircular;
    double end;
    static constexpr double RADIUS = 600;
    static constexpr float LEVEL = 100;

    void Fit(VSituation& situation) const
    {
        situation.BuildPlanZeroLine(replaykit::CurveFitFrames(base, planCircular.begin,
                                                              planCircular.end, end, RADIUS, LEVEL),
                                    1, false);
        situation.BuildLevelZeroLine(replaykit::CurveFitFrames(base, levelCircular.begin,
                                                               levelCircular.end, end, RADIUS,
                                                               LEVEL),
                                     1, false);
    }
    // Adds the curve's trapezium to the channel.
    void Shape(replaykit::VFrameSynth& synth, replaykit::VFrameChannel channel,
               const VInterval& circular, float height) const
    {
        synth.Ramp(channel, base, circular.begin, 0, height)
            .Run(channel, std::nextafter(circular.begin, end), std::nextafter(circular.end, base),
                 height)
            .Ramp(channel, circular.end, end, height, 0);
    }
    void Measure(replaykit::VFrameSynth& synth) const
    {
        // The alignment that the curvature gives on the measuring chords.
        constexpr double kRichPerCurvature = 1.4017381553125878;
        const float curvature = static_cast<float>(50000.0 / RADIUS);
        for (replaykit::VFrameChannel channel : std::initializer_list<replaykit::VFrameChannel>{
                 &VRtParameter::curv, &VRtParameter::midCurv, &VRtParameter::anpCurv,
                 &VRtParameter::anpCurvHs})
            Shape(synth.Base(channel, 0), channel, planCircular, curvature);
        // The rails' alignment already carries the ride's shapes.
        for (replaykit::VFrameChannel channel : {&VRtParameter::richLeft, &VRtParameter::richRight})
            Shape(synth, channel, planCircular, static_cast<float>(curvature / kRichPerCurvature));
        for (replaykit::VFrameChannel channel :
             {&VRtParameter::anpLevel, &VRtParameter::anpLevelHs, &VRtParameter::midLevel})
            Shape(synth.Base(channel, 0), channel, levelCircular, LEVEL);
        Shape(synth, &VRtParameter::level, levelCircular, LEVEL);
    }
    bool Inside(const VBasicOverstepPtr& r, double a, double b) const
    {
        return r->GetStart() >= a - 1 && r->GetEnd() <= b + 1 && r->GetAbsCoord() >= a - 1 &&
               r->GetAbsCoord() <= b + 1;
    }
};

class DetectionChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
        detect.SetDefaults();
        SetInstruction(L"ЦДИ-436/р");
        // Switched-off channels give a notice at every new km.
        detect.SetValue(L"USE_LEVEL", L"Нет");
        detect.SetValue(L"USE_WEAR_LEFT", L"Нет");
        detect.SetValue(L"USE_WEAR_INT_LEFT_PPR", L"Нет");
        detect.SetValue(L"USE_WEAR_LEFT_PPR", L"Нет");
        detect.SetValue(L"SHOW_PK_CORRUPT", L"Да");
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(true);
    }
    void TearDown() override
    {
        VSingleton<VDetectOptions>::Instance().SetDefaults();
        VSingleton<VCalcOptions>::Instance().SetInitialized(false);
    }

    // From metre 300 of km 4 to metre 300 of km 7 of the way, up or down,
    // through a whole chain; with a curve, its frames carry it and
    // CheckCurve looks at its records.
    void Ride(const VAprinfo& apr, bool ascending, const VChainCurve* curve = nullptr)
    {
        const double from = apr.kmList.GetItem(apr.FindKmIndex(4)).base + 300;
        const double to = apr.kmList.GetItem(apr.FindKmIndex(7)).base + 300;
        replaykit::VFrameSynth synth(ascending ? from : to, ascending ? to : from, 0.25,
                                     ascending ? 60.0f : -60.0f);
        synth.Base(&VRtParameter::width, 1520)
            .Base(&VRtParameter::widthFront, 1520)
            .Base(&VRtParameter::widthBack, 1520)
            .Base(&VRtParameter::level, 0);
        // A pit of each rail and a bend of each rail in km 5, deep enough
        // for a record at any speed, on a slow rise over the ride with
        // ripples of 1 mm every 20 m elsewhere: a signal that stays level
        // is no measurement (its plateaus make no extrema), and the wave
        // filter passes a wave on once a later wave arrives.
        const double km5 = apr.kmList.GetItem(apr.FindKmIndex(5)).base;
        // In km 6 a short right bend with a right pit inside it: one
        // alignment-and-pit combination.
        const double pair = apr.kmList.GetItem(apr.FindKmIndex(6)).base + 300;
        for (const auto& [channel, at, amplitude] :
             {std::tuple{&VRtParameter::pitLeft, km5 + 200, -40.0f},
              std::tuple{&VRtParameter::pitRight, km5 + 400, -40.0f},
              std::tuple{&VRtParameter::richLeft, km5 + 600, 60.0f},
              std::tuple{&VRtParameter::richRight, km5 + 800, 60.0f}})
        {
            const bool pit =
                channel == &VRtParameter::pitLeft || channel == &VRtParameter::pitRight;
            const bool right =
                channel == &VRtParameter::pitRight || channel == &VRtParameter::richRight;
            synth.Base(channel, 0)
                .Ramp(channel, std::min(from, to), std::max(from, to), 0, 30)
                .HalfWave(channel, at, at + (pit ? 8 : 30), amplitude);
            if (right)
                synth.HalfWave(channel, pit ? pair + 4 : pair, pair + 12, amplitude);
            for (double a = std::min(from, to) + 10; a + 10 < std::max(from, to); a += 20)
                if ((a + 6 < at - 10 || a > at + 40) &&
                    (!right || a + 6 < pair - 10 || a > pair + 40))
                    synth.HalfWave(channel, a, a + 6, 1.0f);
        }
        // A widening beyond 1548 mm: a degree-4 record of the geometry set
        // and an express estimate, whichever width channel the source picks.
        for (auto channel :
             {&VRtParameter::width, &VRtParameter::widthFront, &VRtParameter::widthBack})
            synth.Run(channel, from + 100, from + 103, 30);
        // The left rail: no joint (-1) but a gap of 40 mm at metre 600 of the
        // ride and four fused joints 12.5 m apart from metre 1000.
        synth.Base(&VRtParameter::zazorLeft, -1).Run(&VRtParameter::zazorLeft, from + 600, from + 600, 41);
        for (double x : {1000.0, 1012.5, 1025.0, 1037.5})
            synth.Run(&VRtParameter::zazorLeft, from + x, from + x, 1);
        // A profile difference of 70 over 10 m from metre 2000.
        synth.Base(&VRtParameter::profile, 0)
            .Base(&VRtParameter::midProfile, 0)
            .Run(&VRtParameter::profile, from + 2000, from + 2010, 7);
        const int32_t top = VSingleton<VSituation>::Instance().GetSpeeds(from + 2005).GetMaxSpeed();
        ASSERT_TRUE(top >= 61 && top <= 250) << "the profile needs 61 to 250 km/h, not " << top;
        if (curve)
            curve->Measure(synth);

        LogLines log;
        {
            VDetectionChainRun run;
            run.km5 = km5;
            run.pair = pair;
            for (size_t i = 0; i < synth.GetCount(); ++i)
            {
                // Channels the synthesiser does not reach: right wear of 20 mm
                // over 10 m from metre 1500 (an express run), the left pit
                // hand-marked corrupt from metre 2500 to 2700 (whole pickets).
                const VRtParameterPtr f = synth.Frame(i);
                const double d = f->absCoord - from;
                f->ppr.pprWearIntRight.value = d >= 1500 && d <= 1510 ? 20.0f : 0.0f;
                f->ppr.pprWearIntRight.corrupt = f->ppr.pprWearIntRight.handCorrupt = false;
                f->pitLeft.handCorrupt = d >= 2500 && d <= 2700;
                run.Put(f);
            }
            run.End();
            if (curve)
                CheckCurve(run, ascending, *curve);
            else
                Check(run, ascending, from);
        }
        for (const std::wstring& line : log.Level(1))
            EXPECT_EQ(line.find(L"Необработанные данные"), std::wstring::npos) << line;
    }

    static void Check(VDetectionChainRun& run, bool ascending, double from)
    {
        const auto kinds = [](const std::vector<VBasicOverstepPtr>& records, uint32_t type)
        { return std::count_if(records.begin(), records.end(), [type](const auto& r) { return r->GetType() == type; }); };
        // Kms 5, 6 and 7 (up) or 6, 5 and 4 (down) begin during the ride.
        EXPECT_EQ(kinds(run.records[0], 67), 3);
        EXPECT_EQ(kinds(run.records[1], 68), 3);
        EXPECT_GE(kinds(run.records[2], 29), 1) << "the gauge control section of the way";
        // One record of each injected wave, at its place: pits of the left
        // (5) and right (6) rail, alignment of either rail (13 or 14 by the
        // alignment rail of the place, 92 at a switch).
        const auto at = [&](int32_t side, bool pit, double a, double b)
        {
            return std::count_if(run.records[0].begin(), run.records[0].end(),
                                 [&](const VBasicOverstepPtr& r)
                                 {
                                     const uint16_t t = r->GetBaseType();
                                     const bool kind =
                                         pit ? (t == 5 || t == 6) : (t == 13 || t == 14 || t == 92);
                                     return kind && r->GetSide() == side && r->GetAbsCoord() >= a &&
                                            r->GetAbsCoord() <= b;
                                 });
        };
        const double km5 = run.km5;
        EXPECT_EQ(at(-1, true, km5 + 199, km5 + 209), 1);
        EXPECT_EQ(at(1, true, km5 + 399, km5 + 409), 1);
        EXPECT_EQ(at(-1, false, km5 + 599, km5 + 631), 1);
        EXPECT_EQ(at(1, false, km5 + 799, km5 + 831), 1);
        // The bend over the pit in km 6 pairs (ranges overlapping, above
        // 60 km/h): pit 40 above 30 and bend above 40 cut the speeds to 15.
        // The waves of km 5 lie 200 m apart and the level is off: no group
        // and no other combination.
        for (uint32_t group : {12u, 18u, 37u, 38u, 74u, 86u, 87u, 10011u})
            EXPECT_EQ(kinds(run.records[0], group), 0) << group;
        EXPECT_EQ(kinds(run.records[0], 17) + kinds(run.records[0], 10012), 1);
        for (const auto& r : run.records[0])
            if (r->GetBaseType() == 17 || r->GetType() == 10012)
            {
                EXPECT_EQ(r->GetRestrictionSpeeds().GetMaxSpeed(), 15);
                EXPECT_TRUE(r->GetAbsCoord() > run.pair && r->GetAbsCoord() < run.pair + 12)
                    << r->GetAbsCoord();
            }
        const auto widening = [](const std::vector<VBasicOverstepPtr>& records, uint64_t degree)
        {
            return std::count_if(records.begin(), records.end(),
                                 [degree](const auto& r) {
                                     return r->GetType() == 1 && r->GetDegree() == degree &&
                                            r->value == 1550;
                                 });
        };
        EXPECT_EQ(widening(run.records[0], 4), 1);
        EXPECT_EQ(widening(run.records[3], 0), 1);
        // The gap above 35 mm breaks the norm at any speed and the express
        // threshold; the fused joints make one series.
        EXPECT_EQ(kinds(run.records[1], 21), 1);
        EXPECT_EQ(kinds(run.records[VDetectionChainRun::EXPRESS], 21), 1);
        EXPECT_EQ(kinds(run.records[1], 39), 1);
        EXPECT_EQ(kinds(run.records[VDetectionChainRun::EXPRESS], 34), 1) << "right express wear";
        EXPECT_EQ(kinds(run.records[1], 90), 1) << "profile";
        EXPECT_GE(kinds(run.records[0], 24), 2) << "pickets of a corrupt left pit";
        for (uint32_t other : {23u, 25u, 26u, 27u})
            EXPECT_EQ(kinds(run.records[0], other), 0) << other;
        for (const auto& r : run.records[0])
            if (r->GetType() == 24)
                EXPECT_TRUE(r->GetAbsCoord() > from + 2400 && r->GetAbsCoord() < from + 2800)
                    << r->GetAbsCoord();
        for (const auto& r : run.records[1])
            if (r->GetType() == 39)
                EXPECT_EQ(r->GetValue(), 4);

        CheckOrderAndKms(run, ascending);
    }

    // The records of the sets from the first one on leave in travel order,
    // and every one not of the express set reaches a km.
    static void CheckOrderAndKms(VDetectionChainRun& run, bool ascending, size_t first = 0)
    {
        for (size_t i = first; i < VDetectionChainRun::SETS - 1; ++i)
        {
            const auto& records = run.records[i];
            const auto inOrder = [ascending](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
            { return ascending ? a->GetAbsCoord() < b->GetAbsCoord() : a->GetAbsCoord() > b->GetAbsCoord(); };
            EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), inOrder)) << "set " << i;
        }

        EXPECT_EQ(run.km.GetPendingOverstepCount(), 0u);
        for (size_t i = 0; i < VDetectionChainRun::EXPRESS; ++i)
            for (const auto& r : run.records[i])
            {
                bool placed = false;
                for (const auto& km : run.kms)
                    placed = placed || std::find(km->oversteps.begin(), km->oversteps.end(), r) !=
                                           km->oversteps.end();
                EXPECT_TRUE(placed) << r->GetType() << " at " << r->GetAbsCoord();
            }
    }

    // The curve's records: under "ЦДИ-436/р" the curve pass once the car
    // has left it, under "ЦП-617" the zones where its zero lines disagree.
    static void CheckCurve(VDetectionChainRun& run, bool ascending, const VChainCurve& curve)
    {
        const auto& records = run.records[0];
        const auto ofType = [&records](uint32_t type)
        {
            std::vector<VBasicOverstepPtr> found;
            std::copy_if(records.begin(), records.end(), std::back_inserter(found),
                         [type](const VBasicOverstepPtr& r) { return r->GetType() == type; });
            return found;
        };
        // The level is on: no notice of it switched off.
        EXPECT_TRUE(ofType(67).empty());
        const VInterval& plan = curve.planCircular;
        const VInterval& level = curve.levelCircular;
        if (VSingleton<VDetectOptions>::Instance().IsInstruction617())
        {
            // Zones of the plan's circular part facing a level transition,
            // 60 and 50 m long: the measured acceleration there is far above
            // the norm at the way's speed.
            const auto zones = ofType(19);
            EXPECT_FALSE(zones.empty());
            for (const VBasicOverstepPtr& r : zones)
            {
                EXPECT_TRUE(r->HasRestriction());
                EXPECT_TRUE(curve.Inside(r, plan.begin, level.begin) ||
                            curve.Inside(r, level.end, plan.end))
                    << r->GetStart() << " - " << r->GetEnd();
            }
            for (uint32_t summary : {56u, 59u, 76u, 94u, 95u})
                EXPECT_TRUE(ofType(summary).empty()) << summary;
        }
        else
        {
            // One line of the actual curve on its circular part, its cant
            // the fitted 100 mm.
            const auto lines = ofType(95);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(curve.Inside(lines[0], plan.begin, plan.end));
            EXPECT_NEAR(static_cast<const VCurveInfoOverstep&>(*lines[0]).level, VChainCurve::LEVEL,
                        1);
            // Unbalanced acceleration on the circular part and steep tapers
            // (100 mm over 40 m), each restricting; the passport knows no
            // curve here, so the cant itself is a passport-level record
            // (restricting nothing, not excluded: status 3).
            const auto anp = ofType(56);
            const auto tapers = ofType(59);
            const auto passport = ofType(76);
            EXPECT_FALSE(anp.empty());
            EXPECT_FALSE(tapers.empty());
            EXPECT_FALSE(passport.empty());
            for (const VBasicOverstepPtr& r : anp)
                EXPECT_TRUE(r->HasRestriction() && curve.Inside(r, plan.begin, plan.end))
                    << r->GetStart() << " - " << r->GetEnd();
            for (const VBasicOverstepPtr& r : tapers)
                EXPECT_TRUE(r->HasRestriction() && (curve.Inside(r, curve.base, level.begin) ||
                                                    curve.Inside(r, level.end, curve.end)))
                    << r->GetStart() << " - " << r->GetEnd();
            for (const VBasicOverstepPtr& r : passport)
            {
                EXPECT_TRUE(curve.Inside(r, level.begin, level.end))
                    << r->GetStart() << " - " << r->GetEnd();
                EXPECT_EQ(r->GetStatusLevel(), 3);
            }
            // The summaries (one per km division) hold every restricting
            // record, the passport-level ones of status 3 and the group of
            // the accelerations, which is not output on its own.
            EXPECT_TRUE(ofType(105).empty());
            std::vector<VBasicOverstepPtr> members;
            for (const VBasicOverstepPtr& s : ofType(94))
                for (const VBasicOverstepPtr& m :
                     static_cast<const VSummaryCurveOverstep&>(*s).members)
                {
                    EXPECT_TRUE(curve.Inside(m, curve.base, curve.end)) << m->GetType();
                    members.push_back(m);
                }
            for (const auto* kind : {&anp, &tapers, &passport})
                for (const VBasicOverstepPtr& r : *kind)
                    EXPECT_EQ(std::count(members.begin(), members.end(), r), 1) << r->GetType();
            EXPECT_EQ(std::count_if(members.begin(), members.end(),
                                    [](const VBasicOverstepPtr& m) { return m->GetType() == 105; }),
                      1);
        }
        // The curve's records come once the car has left the curve, and
        // those at its start lie further behind than the geometry set holds
        // its records back: the geometry set's order is not looked at. They
        // must still reach their kms.
        CheckOrderAndKms(run, ascending, 1);
    }
};
} // namespace

TEST_F(DetectionChain, RecordsLeaveInTravelOrderAndReachTheirKms)
{
    TestDb track;
    VAprinfo apr;
    ASSERT_TRUE(apr.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({1, 0}, {30, 500}), Date2024))
        << apr.message;
    replaykit::UseReplayWay(apr);
    Ride(apr, true);
    replaykit::UseReplayWay(apr);
    Ride(apr, false);
}

TEST_F(DetectionChain, WithTheLevelOnACurveIsJudgedOnceLeftOrByItsZones)
{
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetValue(L"USE_LEVEL", L"Да");
    TestDb track;
    VAprinfo apr;
    ASSERT_TRUE(
        apr.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({1, 0}, {30, 500}), Date2024))
        << apr.message;
    // In km 6, clear of the bend over the pit at its metre 300 and of any
    // passport curve: transitions of 40 m into a circular part of 360 m;
    // under "ЦП-617" the level's circular part is 50 to 60 m shorter.
    const double km6 = apr.kmList.GetItem(apr.FindKmIndex(6)).base;
    for (const bool i617 : {false, true})
    {
        SetInstruction(i617 ? L"ЦП-617" : L"ЦДИ-436/р");
        detect.SetValue(L"USE_LEVEL", L"Да");
        const VInterval plan(km6 + 490, km6 + 850);
        const VChainCurve curve{km6 + 450, plan, i617 ? VInterval(km6 + 540, km6 + 800) : plan,
                                km6 + 890};
        for (const bool ascending : {true, false})
        {
            SCOPED_TRACE(std::string(i617 ? "ЦП-617" : "ЦДИ-436/р") +
                         (ascending ? " up" : " down"));
            curve.Fit(replaykit::UseReplayWay(apr));
            Ride(apr, ascending, &curve);
        }
    }
}
} // namespace trackdb
