#include "calclib/tests/live/test_kit.h"

#include "calclib/live/km_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace rtkit;

namespace
{
// A 5-km way: kms 1..5 of 1000 m on [0, 5000); the division changes inside
// km 3 at 2500; speeds 140/90/80 on km 3 up to 2600 and 60/60/50 after it,
// a temporary 40 on [2200, 2300]; line classes 3 on [1500, 2100], 2 on
// [2050, 2200], 0 on [0, 500]; direction type 3.
VAprinfo FiveKmWay()
{
    using sitfix::Km;
    using sitfix::Range;
    VAprinfo a(1);
    a.isLoaded = true;
    a.dirCode = L"10801";
    a.wayName = L"1";
    a.dirType = 3;
    a.absCoordBase = 0;
    a.absCoordEnd = 5000;
    for (int k = 1; k <= 5; ++k)
        a.kmList.Add(Km(k, (k - 1) * 1000.0, k * 1000.0));
    auto pch = Range<VAprinfoDistRecord>(0, 5000);
    pch.pchCode = L"12";
    a.pchList.Add(pch);
    a.divisionList.Add(sitfix::Division(0, 2500, L"12", L"3"));
    a.divisionList.Add(sitfix::Division(2500, 5000, L"14", L"1"));
    a.speedList.Add(sitfix::Speed(0, 1000, VSpeeds(120, 80, 70)));
    a.speedList.Add(sitfix::Speed(1000, 2000, VSpeeds(100, 80, 60)));
    a.speedList.Add(sitfix::Speed(2000, 2600, VSpeeds(140, 90, 80)));
    a.speedList.Add(sitfix::Speed(2600, 3000, VSpeeds(60, 60, 50)));
    a.speedList.Add(sitfix::Speed(3000, 5000, VSpeeds(100, 90, 80)));
    auto temp = Range<VAprinfoTempSpeedRecord>(2200, 2300);
    temp.spd = VSpeeds(40, 40, 40);
    a.speedTmpList.Add(temp);
    for (auto [base, end, cls] :
         {std::tuple{0.0, 500.0, 0}, std::tuple{1500.0, 2100.0, 3}, std::tuple{2050.0, 2200.0, 2}})
    {
        auto r = Range<VAprinfoLineClassRecord>(base, end);
        r.value_line_class = cls;
        a.lineClassList.Add(r);
    }
    return a;
}

VSituation& FiveKmSituation()
{
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(FiveKmWay());
    current.SetInitialized();
    return current;
}

// A curve on [3300, 3600].
int32_t CurveSideAt(double x)
{
    return x >= 3300 && x <= 3600 ? 1 : 0;
}

VRtParameterPtr CurveFrameAt(double x)
{
    VRtParameterPtr f = Frame(x);
    f->curveSide = CurveSideAt(x);
    return f;
}

std::vector<VRTKmDataPtr> DrainAll(VRTKmProcessor& p)
{
    std::vector<VRTKmDataPtr> out;
    while (!p.Empty())
    {
        out.push_back(p.Front());
        p.Pop();
    }
    return out;
}

// Frames every metre over [from, to).
void Ride(VRTKmProcessor& p, double from, double to)
{
    for (double x = from; x < to; x += 1)
        p.Put(CurveFrameAt(x));
}

// The five-km way made twelve kms long, the kms past 5 of one division.
void TwelveKmSituation()
{
    VAprinfo way = FiveKmWay();
    way.absCoordEnd = 12000;
    for (int k = 6; k <= 12; ++k)
        way.kmList.Add(sitfix::Km(k, (k - 1) * 1000.0, k * 1000.0));
    auto pch = sitfix::Range<VAprinfoDistRecord>(5000, 12000);
    pch.pchCode = L"12";
    way.pchList.Add(pch);
    way.divisionList.Add(sitfix::Division(5000, 12000, L"14", L"1"));
    way.speedList.Add(sitfix::Speed(5000, 12000, VSpeeds(100, 90, 80)));
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation = VSituation(way);
    situation.SetInitialized();
}
} // namespace

class RtKmProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Detect();
        Calc();
        FiveKmSituation();
    }
};

TEST_F(RtKmProcessor, RecordsAreCutAtEveryKmAndDivisionChangeAndEveryFrameLiesInOne)
{
    Detect({{L"EXPAND_VISIBLE_RANGE", L"Нет"}});
    VRTKmProcessor p;
    Ride(p, 0, 5200);
    p.Flush();
    const auto kms = DrainAll(p);
    EXPECT_TRUE(p.Empty());
    ASSERT_EQ(kms.size(), 7u);
    const int32_t numbers[] = {1, 2, 3, 3, 4, 5};
    const double starts[] = {0, 1000, 2000, 2500, 3000, 4000, 5000};
    size_t total = 0;
    for (size_t i = 0; i < kms.size(); ++i)
    {
        SCOPED_TRACE(i);
        if (i < 6)
        {
            EXPECT_EQ(kms[i]->km.km, numbers[i]);
        }
        EXPECT_EQ(kms[i]->startCoord, starts[i]);
        EXPECT_EQ(kms[i]->frames.front()->absCoord, starts[i]);
        const double end = i + 1 < kms.size() ? starts[i + 1] : 5200;
        EXPECT_EQ(kms[i]->frames.back()->absCoord, end - 1);
        EXPECT_EQ(kms[i]->frames.size(), size_t(end - starts[i]));
        total += kms[i]->frames.size();
    }
    EXPECT_EQ(total, 5200u);
    EXPECT_NE(kms[2]->kmIndex, kms[3]->kmIndex);
    // Outside the km list: one record.
    EXPECT_EQ(kms[6]->kmIndex, static_cast<uint64_t>(-1));
}

TEST_F(RtKmProcessor, RecordsGiveBackTheirFramesAsPlaced)
{
    // Kept packed while queued: a record shown by Front takes later frames
    // as copies, one drained at the end unpacks them all. Either way no
    // frame of a record is the one put, which the chain goes on holding.
    VRTKmProcessor p;
    std::vector<VRtParameterPtr> put;
    for (double x = 0; x < 3500; x += 1)
    {
        put.push_back(CurveFrameAt(x));
        VRtParameter& f = *put.back();
        f.frameIndex = static_cast<uint64_t>(x);
        f.pitLeft.Set(static_cast<float>(x) / 7, static_cast<int>(x) % 3 == 0);
        f.ppr.pprWidth.repeatCount = static_cast<uint64_t>(x);
        f.midLevel.value = std::nanf("");
        f.sideway = static_cast<int>(x) % 5 == 0;
        p.Put(put.back());
        if (x == 500)
            ASSERT_EQ(p.Front()->frames.size(), 501u);
    }
    p.Flush();
    size_t checked = 0;
    for (const VRTKmDataPtr& km : DrainAll(p))
        for (const VRtParameterPtr& f : km->frames)
        {
            const VRtParameter& want = *put.at(f->frameIndex);
            ASSERT_NE(f.get(), &want);
            ASSERT_EQ(f->absCoord, want.absCoord);
            EXPECT_EQ(f->pitLeft.value, want.pitLeft.value);
            EXPECT_EQ(f->pitLeft.previous, want.pitLeft.previous);
            EXPECT_EQ(f->pitLeft.handCorrupt, want.pitLeft.handCorrupt);
            EXPECT_EQ(f->ppr.pprWidth.repeatCount, want.ppr.pprWidth.repeatCount);
            EXPECT_TRUE(std::isnan(f->midLevel.value));
            EXPECT_EQ(f->curveSide, want.curveSide);
            EXPECT_EQ(f->sideway, want.sideway);
            ++checked;
        }
    // 3500 frames and the overlaps of the records opened at 1000, 2000, 2500
    // and 3000.
    EXPECT_EQ(checked, 3500u + 4 * (16 + 14));
}

TEST_F(RtKmProcessor, ExpandedRecordsOverlapTheirNeighbours)
{
    VRTKmProcessor p;
    Ride(p, 0, 3000);
    p.Flush();
    const auto kms = DrainAll(p);
    ASSERT_EQ(kms.size(), 4u);
    // The 15 m window before the change (984..999) opens the new record; the
    // previous one takes the new frames while the new record spans less than
    // 30 m, that window included (1000..1013).
    EXPECT_EQ(kms[1]->frames.front()->absCoord, 984);
    EXPECT_EQ(kms[1]->frames.size(), 16u + 1000u + 14u);
    EXPECT_EQ(kms[0]->frames.front()->absCoord, 0);
    EXPECT_EQ(kms[0]->frames.back()->absCoord, 1013);
    EXPECT_EQ(kms[0]->frames.size(), 1014u);
    // The division change inside km 3 overlaps the same way.
    EXPECT_EQ(kms[3]->frames.front()->absCoord, 2484);
    EXPECT_EQ(kms[2]->frames.back()->absCoord, 2513);
    EXPECT_EQ(kms[3]->frames.back()->absCoord, 2999);
}

TEST_F(RtKmProcessor, ReadyOnlyWithThreeRecordsOpenedMoreThan2000MApart)
{
    {
        VRTKmProcessor p;
        // Records open at 0, 1000 and 2000: exactly 2000 m apart.
        for (double x = 0; x < 2500; x += 1)
        {
            p.Put(CurveFrameAt(x));
            ASSERT_FALSE(p.Ready()) << x;
        }
        p.Put(CurveFrameAt(2500));
        EXPECT_TRUE(p.Ready());
        EXPECT_EQ(p.Front()->startCoord, 0);
        p.Pop();
        // 1000 .. 2500 now.
        EXPECT_FALSE(p.Ready());
    }
    {
        VRTKmProcessor p;
        // Three records opened at 0, 1000 and 2000.5.
        p.Put(CurveFrameAt(0));
        p.Put(CurveFrameAt(1000));
        EXPECT_FALSE(p.Ready());
        p.Put(CurveFrameAt(2000.5));
        EXPECT_TRUE(p.Ready());
    }
    {
        VRTKmProcessor p;
        // Two records 4000 m apart.
        Ride(p, 0, 100);
        Ride(p, 4000, 4100);
        EXPECT_FALSE(p.Ready());
        p.Flush();
        EXPECT_EQ(DrainAll(p).size(), 2u);
    }
}

TEST_F(RtKmProcessor, ARecordThatADetectorStillHoldsKeepsTheOldestRecord)
{
    // A twist cluster once stayed open for kms while the records of those
    // kms left: its twists found no km and were lost.
    auto held = [](double a, double b)
    {
        VHeldRange h;
        h.Add(a);
        h.Add(b);
        return h;
    };
    struct Case
    {
        bool falling;
        VHeldRange held;
        bool ready;
    };
    // Rising: records open at 0, 1000, 2000 and 2500; the next after the
    // oldest opens at 1000. Falling: at 4999, 3999, 2999 and 2499; the next
    // opens at 3999.
    const Case cases[] = {
        {false, VHeldRange(), true},        {false, held(500, 2400), false},
        {false, held(1001, 2400), false},   {false, held(1002, 2400), true},
        {true, VHeldRange(), true},         {true, held(3998, 4500), false},
        {true, held(2600, 3997), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.falling << " " << c.held.min << " " << c.held.max);
        VRTKmProcessor p;
        if (c.falling)
            for (double x = 4999; x >= 2490; x -= 1)
                p.Put(CurveFrameAt(x));
        else
            Ride(p, 0, 2510);
        p.SetHeldRange(c.held);
        EXPECT_EQ(p.Ready(), c.ready);
        p.SetHeldRange(VHeldRange());
        EXPECT_TRUE(p.Ready());
        p.Flush();
        DrainAll(p);
    }
}

TEST_F(RtKmProcessor, AHeldRecordKeepsTheOldestHoweverFarTheRideHasGone)
{
    // The oldest record once left 10 km on however long a detector held one
    // of its records, which then found no km and was only logged.
    TwelveKmSituation();
    VHeldRange held;
    held.Add(500);
    held.Add(600);
    VRTKmProcessor p;
    Ride(p, 0, 11010);
    p.SetHeldRange(held);
    EXPECT_FALSE(p.Ready());
    // The held record comes at last: it finds its km, which may go now.
    const VBasicOverstepPtr late = Overstep(5, 550);
    p.Put(late);
    p.SetHeldRange(VHeldRange());
    EXPECT_EQ(p.GetPendingOverstepCount(), 0u);
    ASSERT_TRUE(p.Ready());
    ASSERT_EQ(p.Front()->GetOverstepCount(), 1u);
    EXPECT_EQ(p.Front()->GetOverstep(0), late);
    p.Flush();
    DrainAll(p);
}

TEST_F(RtKmProcessor, CurveFramesArePlacedWhenTheFirstStraightFrameArrives)
{
    VRTKmProcessor p;
    Ride(p, 3200, 3300);
    ASSERT_FALSE(p.Empty());
    const VRTKmDataPtr record = p.Front();
    EXPECT_EQ(record->frames.back()->absCoord, 3299);
    Ride(p, 3300, 3601);
    EXPECT_EQ(record->frames.back()->absCoord, 3299);
    EXPECT_TRUE(record->hasStraightTrack);
    p.Put(CurveFrameAt(3601));
    EXPECT_EQ(record->frames.back()->absCoord, 3601);
    EXPECT_EQ(record->frames.size(), 402u);
    // A section ending inside a curve: placed at Flush.
    for (double x = 3602; x < 3650; x += 1)
    {
        VRtParameterPtr f = CurveFrameAt(x);
        f->curveSide = -1;
        p.Put(f);
    }
    EXPECT_EQ(record->frames.back()->absCoord, 3601);
    p.Flush();
    EXPECT_EQ(record->frames.back()->absCoord, 3649);
    EXPECT_EQ(DrainAll(p).size(), 1u);
    EXPECT_TRUE(p.Empty());
}

TEST_F(RtKmProcessor, ACurveThatNeverEndsIsPlacedInRunsOfTenKm)
{
    // Before, a curve side that never returned to straight track held every
    // frame of the ride until its end.
    Detect({{L"EXPAND_VISIBLE_RANGE", L"Нет"}});
    TwelveKmSituation();
    VRTKmProcessor p;
    auto put = [&p](double from, double to)
    {
        for (double x = from; x < to; x += 1)
        {
            VRtParameterPtr f = Frame(x);
            f->curveSide = 1;
            p.Put(f);
        }
    };
    auto placed = [&p]
    {
        size_t n = 0;
        for (const VRTKmDataPtr& km : DrainAll(p))
            n += km->frames.size();
        return n;
    };
    put(0, 10001);
    EXPECT_TRUE(p.Empty());
    put(10001, 10002);
    EXPECT_EQ(placed(), 10002u);
    // Held again from there on, to the next limit or a straight frame.
    put(10002, 11000);
    EXPECT_EQ(placed(), 0u);
    p.Put(Frame(11000));
    EXPECT_EQ(placed(), 999u);
}

TEST_F(RtKmProcessor, CurveSideComesFromThePassportWithoutTheCurvatureChannel)
{
    Detect({{L"USE_CURV", L"Нет"}});
    // No passport curves on this way: every frame is on straight track.
    VRTKmProcessor p;
    Ride(p, 3290, 3310);
    EXPECT_EQ(p.Front()->frames.size(), 20u);
}

TEST_F(RtKmProcessor, OverstepsWaitForARecordOfTheirKmSpanningMoreThan0M)
{
    Detect({{L"EXPAND_VISIBLE_RANGE", L"Нет"}});
    VRTKmProcessor p;
    const VBasicOverstepPtr early = Overstep(5, 1500);
    p.Put(early);
    EXPECT_EQ(p.GetPendingOverstepCount(), 1u);
    Ride(p, 0, 1000);
    EXPECT_EQ(p.GetPendingOverstepCount(), 1u);
    p.Put(CurveFrameAt(1000));
    // One frame of km 2: no span yet.
    EXPECT_EQ(p.GetPendingOverstepCount(), 1u);
    p.Put(CurveFrameAt(1001));
    EXPECT_EQ(p.GetPendingOverstepCount(), 0u);
    // A late overstep of the older record goes there by its index.
    const VBasicOverstepPtr late = Overstep(7, 500);
    p.Put(late);
    EXPECT_EQ(p.GetPendingOverstepCount(), 0u);
    p.Flush();
    const auto kms = DrainAll(p);
    ASSERT_EQ(kms.size(), 2u);
    ASSERT_EQ(kms[0]->GetOverstepCount(), 1u);
    EXPECT_EQ(kms[0]->GetOverstep(0), late);
    ASSERT_EQ(kms[1]->GetOverstepCount(), 1u);
    EXPECT_EQ(kms[1]->GetOverstep(0), early);
    EXPECT_FALSE(early->IsExcluded());
    EXPECT_THROW(kms[1]->GetOverstep(1), std::out_of_range);
}

TEST_F(RtKmProcessor, OverstepsAfterAServiceOverstepOfTheKmAreExcluded)
{
    for (uint32_t service : {OVERSTEP_KM_CORRUPT, OVERSTEP_KM_NO_SPEEDS})
    {
        SCOPED_TRACE(service);
        VRTKmProcessor p;
        Ride(p, 3000, 3100);
        const VBasicOverstepPtr before = Overstep(5, 3010);
        p.Put(before);
        p.Put(Overstep(service, 3020));
        const VBasicOverstepPtr after = Overstep(5, 3030);
        p.Put(after);
        EXPECT_FALSE(before->IsExcluded());
        EXPECT_TRUE(after->IsExcluded());
        EXPECT_EQ(after->GetExclusionReason(), L"Км исключен из оценки");
        p.Flush();
        DrainAll(p);
    }
}

TEST_F(RtKmProcessor, PendingOverstepsCarryOverAndAreLoggedAtDestruction)
{
    optest::LogMark mark;
    {
        VRTKmProcessor p;
        p.Put(Overstep(5, 4500, L"Пр.л 4 км 500 м"));
        Ride(p, 0, 200);
        p.Flush();
        DrainAll(p);
        // The next section: still pending.
        EXPECT_EQ(p.GetPendingOverstepCount(), 1u);
        Ride(p, 200, 300);
        EXPECT_EQ(p.GetPendingOverstepCount(), 1u);
        p.Put(Overstep(5, 4600, L"второе"));
    }
    EXPECT_TRUE(mark.Holds(L"Не обработано отступление: Пр.л 4 км 500 м", 1));
    EXPECT_TRUE(mark.Holds(L"Не обработано отступление: второе", 1));
}

TEST_F(RtKmProcessor, KmRecordFields)
{
    const VSituation& s = VSingleton<VSituation>::Instance();
    VRTKmProcessor p;
    Ride(p, 1990, 2510);
    p.Flush();
    const auto kms = DrainAll(p);
    ASSERT_EQ(kms.size(), 3u);
    const VRTKmData& km3 = *kms[1];
    EXPECT_EQ(km3.km.km, 3);
    EXPECT_EQ(km3.km.base, 2000);
    EXPECT_EQ(km3.km.end, 3000);
    EXPECT_EQ(km3.speeds, s.GetSpeeds(2000));
    EXPECT_EQ(km3.minSpeeds, VSpeeds(60, 60, 50));
    EXPECT_EQ(km3.maxSpeeds, VSpeeds(140, 90, 80));
    EXPECT_EQ(km3.minTempSpeeds, s.GetTempSpeedsOnRange(2000, 3000));
    EXPECT_EQ(km3.minTempSpeeds, VSpeeds(40, 40, 40));
    EXPECT_EQ(km3.instruction, 2u); // "ЦДИ-436/р", the default
    EXPECT_EQ(km3.lineClass, 2);
    EXPECT_EQ(kms[0]->lineClass, 3);
    EXPECT_FALSE(km3.isFirstKm);
    EXPECT_FALSE(km3.isLastKm);
    EXPECT_TRUE(km3.hasDirType);
    EXPECT_EQ(km3.startCoord, 2000);
    EXPECT_EQ(km3.kmIndex, s.GetKmAndDivisionIndex(2000));
    EXPECT_EQ(km3.roadName, s.GetRoadName(2000));
    EXPECT_EQ(km3.stationInfo, s.GetStationInfo(2000));
    EXPECT_EQ(km3.pchNum, L"12");
    EXPECT_EQ(kms[2]->pchNum, L"14");
    EXPECT_EQ(km3.pchuNum, L"3");
    EXPECT_EQ(km3.distantionType, L"ПЧ");
    EXPECT_EQ(km3.adminSection, s.GetAdminSectionString(2000));
    EXPECT_EQ(km3.adminSectionPostfix, s.GetAdminSectionPostfix(2000));
    EXPECT_TRUE(km3.hasStraightTrack);

    Detect({{L"INSTRUCTION", L"ЦП-617"}});
    const VRTKmData first(1, 10, s);
    EXPECT_EQ(first.instruction, 3u);
    EXPECT_TRUE(first.isFirstKm);
    EXPECT_FALSE(first.isLastKm);
    EXPECT_EQ(first.lineClass, 0);
    EXPECT_TRUE(VRTKmData(5, 4000, s).isLastKm);
}

TEST_F(RtKmProcessor, StraightTrackMarkIsSetByAStraightFrameOnly)
{
    VRTKmData record(4, 3400, VSingleton<VSituation>::Instance());
    record.AddFrame(CurveFrameAt(3400));
    EXPECT_FALSE(record.hasStraightTrack);
    record.AddFrame(CurveFrameAt(3700));
    EXPECT_TRUE(record.hasStraightTrack);
    record.AddFrame(CurveFrameAt(3500));
    EXPECT_TRUE(record.hasStraightTrack);
}

TEST_F(RtKmProcessor, NanCoordinatesDoNotHoldFramesBack)
{
    VRTKmProcessor p;
    Ride(p, 0, 20);
    p.Put(CurveFrameAt(std::nan("")));
    Ride(p, 20, 40);
    p.Flush();
    // A frame of two records' overlap is in each of them.
    std::set<double> placed;
    bool placedNan = false;
    for (const auto& km : DrainAll(p))
        for (const auto& f : km->frames)
        {
            if (std::isnan(f->absCoord))
                placedNan = true;
            else
                placed.insert(f->absCoord);
        }
    EXPECT_EQ(placed.size(), 40u);
    EXPECT_TRUE(placedNan);
}
