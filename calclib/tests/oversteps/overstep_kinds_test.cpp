// The overstep kinds' own rules: amounts, penalties, nearness, groups and
// visibility, the reason-code test and the kinds' texts.
#include "calclib/oversteps/curve_oversteps.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/level_oversteps.h"
#include "calclib/oversteps/overstep_functions.h"
#include "calclib/oversteps/overstep_kind_rules.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/oversteps/ride_quality_oversteps.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/oversteps/wave_oversteps.h"

#include "baselib/log.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/oversteps/km_score.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Gives each test freshly loaded options, detection tables and a current situation, all held in
// global objects. TearDown loads the options again, because tests here change INSTRUCTION and the
// display options or unload everything.
class OverstepKinds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Options come first, since a situation can be made only with the detection options
        // loaded.
        sitfix::Options();
        LoadDetectTables();
        VSituation& current = VSingleton<VSituation>::Instance();
        current = VSituation(sitfix::MakeAprinfo());
        current.SetInitialized();
    }
    void TearDown() override { sitfix::Options(); }
};

// Fills slot 0 with the passenger speed and slot 1 with the freight speed. Without the second
// argument the freight slot stays unset, which is not the same as 0.
VSpeeds KindsSpeeds(int32_t top, int32_t freight = UNSET_SPEED)
{
    VSpeeds speeds;
    speeds.SetSpeed(0, top);
    if (freight != UNSET_SPEED)
        speeds.SetSpeed(1, freight);
    return speeds;
}

// A record of the kind at 1012 m (km 5, 12 m) with the set speeds, degree,
// value and length given and no restriction.
template <class Kind>
std::shared_ptr<Kind> KindRecord(uint32_t type, const VSpeeds& set, uint64_t degree, double value,
                                 double length)
{
    auto o = std::make_shared<Kind>(type, 1012.0);
    o->start = 1010;
    o->end = 1010 + length;
    o->wayCoord = VWayCoord(5, 12.0f);
    o->spdPrk = set;
    // Equal set and restriction speeds mean the record is not restricted; KindsRestrict changes
    // that afterwards.
    o->spdRestriction = set;
    o->SetDegree(degree);
    o->value = value;
    o->length = length;
    o->bpd_radius = 50000;
    return o;
}

// Starts from a copy of the set speeds and changes slot 0 alone, so the freight speed stays equal.
// The new speed has to be below the set one to act as a restriction.
void KindsRestrict(VBasicOverstep& o, int32_t passenger)
{
    VSpeeds r = o.spdPrk;
    r.SetSpeed(0, passenger);
    o.spdRestriction = r;
}

// Returns the log texts added after the mark, which is the record count taken before the call
// under test. It works as long as the log is not cleared in between.
std::vector<std::wstring> KindsLogSince(size_t mark)
{
    std::vector<std::wstring> lines;
    for (size_t i = mark; i < VLog::Instance().GetRecordCount(); ++i)
        lines.push_back(VLog::Instance().GetRecord(i).GetText());
    return lines;
}
} // namespace

TEST(OverstepKindAmounts, ByLengthDegreeAndInstruction)
{
    // The instruction is passed in as a number, so these functions are tested without loading
    // options or a situation.
    const int32_t cp617 = INSTRUCTION_INDEX_617;
    const int32_t cdi436 = INSTRUCTION_INDEX_436P;
    const int32_t other = INSTRUCTION_INDEX_515;
    struct Case
    {
        const char* name;
        uint64_t amount;
        uint64_t expected;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Degree 4 gives 1 at any length. The gauge rows agree with units of 4 m: 9 m is 2.25 units,
    // which ЦП-617 raises to 3 and the others round to 2, and 1 m gives 1 or 0. Widening has no
    // such difference: 10 m is 2.5 units and gives 3. For level, ЦДИ-436/р is the odd one out,
    // with 1 for 25 m where the others give 3.
    const Case cases[] = {
        {"narrow degree 4, long", NarrowAmount(90, 4, cp617), 1},
        {"narrow 9 m ЦП-617", NarrowAmount(9, 3, cp617), 3},
        {"narrow 9 m ЦДИ-436/р", NarrowAmount(9, 3, cdi436), 2},
        {"narrow 9 m other", NarrowAmount(9, 3, other), 2},
        {"narrow 1 m ЦП-617", NarrowAmount(1, 2, cp617), 1},
        {"narrow 1 m other", NarrowAmount(1, 2, cdi436), 0},
        {"widen degree 4", WidenAmount(90, 4), 1},
        {"widen 10 m", WidenAmount(10, 2), 3},
        {"widen 1 m", WidenAmount(1, 2), 0},
        {"level degree 4", LevelAmount(250, 4, cdi436), 1},
        {"level 25 m ЦП-617", LevelAmount(25, 2, cp617), 3},
        {"level 25 m ЦДИ-436/р", LevelAmount(25, 2, cdi436), 1},
        {"level 25 m other", LevelAmount(25, 2, other), 3},
        {"canting 10 m", CantingAmount(10), 3},
        {"canting 1 m", CantingAmount(1), 0},
        // A length that is no number counts nothing.
        {"narrow NaN", NarrowAmount(nan, 2, cp617), 0},
        {"level infinite", LevelAmount(inf, 2, other), 0},
        {"widen negative", WidenAmount(-12, 2), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.amount, c.expected) << c.name;
}

TEST_F(OverstepKinds, AmountsFollowTheInstructionAtEachCall)
{
    // Each record is made once and asked under both instructions, so a kind that stored its amount
    // when made would fail the second half.
    auto narrow = KindRecord<VNarrowOverstep>(2, KindsSpeeds(120), 3, 1510, 9);
    auto level = KindRecord<VLevelOverstep>(9, KindsSpeeds(120), 2, 20, 25);
    auto canting = KindRecord<VCantingOverstep>(10006, KindsSpeeds(120), 2, 5, 10);
    auto level150 = KindRecord<VLevel150Overstep>(84, KindsSpeeds(120), 2, 150, 80);
    auto narrow1 = KindRecord<VNarrowOverstep>(2, KindsSpeeds(120), 2, 1510, 1);
    auto widen1 = KindRecord<VWidenOverstep>(1, KindsSpeeds(120), 2, 1540, 1);

    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    EXPECT_EQ(narrow->GetAmount(), 2u);
    EXPECT_EQ(level->GetAmount(), 1u);
    EXPECT_EQ(canting->GetAmount(), 3u);
    EXPECT_EQ(level150->GetAmount(), 1u);
    // A zero amount is printed as "0" for a narrowing but as an empty text for a widening.
    EXPECT_EQ(narrow1->GetAmountText(), L"0");
    EXPECT_EQ(widen1->GetAmount(), 0u);
    EXPECT_EQ(widen1->GetAmountText(), L"");
    EXPECT_EQ(level->GetAmountText(), L"1");

    // The same 9 m narrowing rises from 2 to 3, the 25 m level from 1 to 3 and the 1 m narrowing
    // from 0 to 1. The widening has no instruction rule and stays empty.
    sitfix::SetOption(L"INSTRUCTION", L"ЦП-617");
    EXPECT_EQ(narrow->GetAmount(), 3u);
    EXPECT_EQ(level->GetAmount(), 3u);
    EXPECT_EQ(narrow1->GetAmountText(), L"1");
    EXPECT_EQ(widen1->GetAmountText(), L"");
}

TEST_F(OverstepKinds, TablePenaltiesOfTheKinds)
{
    sitfix::SetOption(L"INSTRUCTION", L"ЦП-617");
    struct Case
    {
        const char* name;
        VBasicOverstepPtr record;
        int32_t expected;
    };
    // Sets the norm, the nominal gauge and the 1520 flag together, so the speed alone decides
    // between the two tables.
    auto narrow1520 = [](int32_t top)
    {
        auto o = KindRecord<VNarrowOverstep>(2, KindsSpeeds(top), 2, 1514.5, 3);
        o->norma = 1520;
        o->nominalGauge = 1520;
        o->is1520 = true;
        return o;
    };
    // The limits of the short-distortion rule are strict for length and inclusive for speed. With
    // value 17, 5 m scores 40 but 10 m scores 26, as do freight speeds of 91 and 60, just outside
    // 61 to 90. The row at 121 km/h uses value 16, so its 55 is not comparable with the others.
    // One km/h above 200 takes the narrowing from 1 to 18.
    const Case cases[] = {
        // Short distortions: below 10 m at 61-120 km/h with freight at 61-90.
        {"distortion 5 m", KindRecord<VDistortionOverstep>(11, KindsSpeeds(100, 80), 3, 17, 5), 40},
        {"distortion 10 m", KindRecord<VDistortionOverstep>(11, KindsSpeeds(100, 80), 3, 17, 10), 26},
        {"distortion at 121", KindRecord<VDistortionOverstep>(11, KindsSpeeds(121, 80), 3, 16, 5), 55},
        {"distortion freight 91", KindRecord<VDistortionOverstep>(11, KindsSpeeds(100, 91), 3, 17, 5), 26},
        {"distortion freight 60", KindRecord<VDistortionOverstep>(11, KindsSpeeds(100, 60), 3, 17, 5), 26},
        // The 1520 mm table up to 200 km/h only.
        {"narrow 1520 at 200", narrow1520(200), 1},
        {"narrow 1520 at 201", narrow1520(201), 18},
        {"widen", KindRecord<VWidenOverstep>(1, KindsSpeeds(120), 2, 1540, 3), 0},
        {"pit", KindRecord<VPitOverstep>(5, KindsSpeeds(210), 2, 12, 5), 5},
        {"level", KindRecord<VLevelOverstep>(9, KindsSpeeds(100), 2, 21, 35), 20},
        {"rich", KindRecord<VRichOverstep>(13, KindsSpeeds(210), 2, 15, 10), 20},
        {"level 75", KindRecord<VLevel75Overstep>(85, KindsSpeeds(100), 0, 80, 10), 100},
        {"transition width", KindRecord<VTransitionWidthOverstep>(101, KindsSpeeds(100), 0, 3, 10), 20},
        {"level 150 unrestricted", KindRecord<VLevel150Overstep>(84, KindsSpeeds(100), 2, 150, 10), 0},
        // The norm 0 finds no widening row.
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.record->GetPenalty(), c.expected) << c.name;
}

TEST_F(OverstepKinds, RestrictedAndExcludedPenalties)
{
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    // A restricted distortion whose row gives 40 ends at 100, with "м", without
    // it and with a comment that only begins like it; "м" raises it before the
    // verification, so only the others leave a warning.
    VLog::Instance().SetLevel(4);
    // Only the exact comment "м" counts: it leaves no log record, while an empty comment and
    // "мост" leave one each. The penalty is 100 for all three.
    for (const wchar_t* comment : {L"м", L"", L"мост"})
    {
        auto o = KindRecord<VDistortionOverstep>(11, KindsSpeeds(100, 80), 3, 17, 5);
        // Lowers the passenger speed from 100 to 60 and leaves freight at 80.
        KindsRestrict(*o, 60);
        if (*comment)
            o->AddComment(comment);
        // Taken right before the call, so that records from making the overstep are not counted.
        const size_t mark = VLog::Instance().GetRecordCount();
        EXPECT_EQ(o->GetPenalty(), 100);
        EXPECT_EQ(KindsLogSince(mark).size(), std::wstring(comment) == L"м" ? 0u : 1u) << comment;
    }

    // A widening of degree 0 scores nothing even when restricted.
    auto widen0 = KindRecord<VWidenOverstep>(1, KindsSpeeds(120), 0, 1540, 3);
    // With norm 0 no table row is found and the score would be 0 anyway; a real norm makes degree
    // 0 the reason.
    widen0->norma = 1520;
    KindsRestrict(*widen0, 60);
    EXPECT_EQ(widen0->GetPenalty(), 0);

    // Every kind scores 0 when excluded, restricted or not.
    auto restrictedMember = KindRecord<VBasicOverstep>(59, KindsSpeeds(120), 2, 1, 1);
    KindsRestrict(*restrictedMember, 60);
    auto summary = KindRecord<VSummaryCurveOverstep>(94, KindsSpeeds(120), 0, 0, 100);
    summary->members = {restrictedMember};
    auto anpGroup = KindRecord<VAnpAverageGroupOverstep>(105, KindsSpeeds(120), 0, 0, 100);
    auto anpMember = KindRecord<VBasicOverstep>(56, KindsSpeeds(120), 0, 0.8, 100);
    // This group looks for a restricted member of type 56, which makes it restricted whatever its
    // own speeds are.
    KindsRestrict(*anpMember, 60);
    anpGroup->members = {anpMember};
    auto wear = KindRecord<VSummaryWearOverstep>(97, KindsSpeeds(120), 0, 0, 100);
    wear->members = {restrictedMember};
    // One record of each kind under test. Those with degree 0 and value 0 have nothing to look up
    // in a table, so their penalty has to come from the restriction set in the loop.
    std::vector<VBasicOverstepPtr> kinds = {
        KindRecord<VWidenOverstep>(1, KindsSpeeds(120), 2, 1540, 3),
        KindRecord<VNarrowOverstep>(2, KindsSpeeds(120), 2, 1512, 3),
        KindRecord<VLevelOverstep>(9, KindsSpeeds(100), 2, 21, 35),
        KindRecord<VDistortionOverstep>(11, KindsSpeeds(100, 80), 3, 17, 5),
        KindRecord<VPitOverstep>(5, KindsSpeeds(210), 2, 12, 5),
        KindRecord<VRichOverstep>(13, KindsSpeeds(210), 2, 15, 10),
        KindRecord<V8PitGroupOverstep>(87, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VDistortionGroupOverstep>(12, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VLevel150Overstep>(84, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VOtvodWidthOverstep>(3, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VPitGroupOverstep>(74, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VReverseLevelOverstep>(93, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VRichAndDistortionCombination>(18, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VRichAndPitCombination>(17, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VRichGroupOverstep>(37, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VRichOrDistortionGroupOverstep>(86, KindsSpeeds(120), 0, 0, 100),
        anpGroup,
        KindRecord<VLevel75Overstep>(85, KindsSpeeds(120), 0, 0, 100),
        KindRecord<VTransitionWidthOverstep>(101, KindsSpeeds(120), 0, 0, 100),
        wear,
        summary,
    };
    for (const VBasicOverstepPtr& o : kinds)
    {
        // The Anp group is left out because its own speeds have no effect on its restriction.
        if (o.get() != anpGroup.get())
            KindsRestrict(*o, 40);
        // A penalty of at least 20 before the exclusion proves that the 0 after it comes from the
        // exclusion.
        EXPECT_GE(o->GetPenalty(), 20) << typeid(*o).name();
        o->Exclude(L"Сбой аппаратуры");
        EXPECT_EQ(o->GetPenalty(), 0) << typeid(*o).name();
    }
}

TEST_F(OverstepKinds, GroupPenaltiesCountTheirMembers)
{
    // Members are plain base records that differ in type and restriction. At degree 2 an
    // unrestricted one has status 3, which the type-76 case relies on.
    auto member = [](uint32_t type, bool restricted)
    {
        auto m = KindRecord<VBasicOverstep>(type, KindsSpeeds(120), 2, 1, 1);
        if (restricted)
            KindsRestrict(*m, 60);
        return m;
    };
    auto summary = KindRecord<VSummaryCurveOverstep>(94, KindsSpeeds(120), 0, 0, 300);
    // Four restricted members of two types and one without restriction score 150. Fifty for each
    // restricted one would be 200, so repeated types do not all count separately.
    summary->members = {member(59, true), member(59, true), member(57, true), member(57, true),
                        member(105, false)};
    EXPECT_EQ(summary->GetPenalty(), 150);
    // A type-58 member counts once restricted, a type-76 member at status 3.
    auto status76 = member(76, false);
    // The list is extended in place and the same group asked again: the two new members add 100
    // together, from 150 to 250.
    summary->members.push_back(status76);
    summary->members.push_back(member(58, true));
    EXPECT_EQ(summary->GetPenalty(), 250);

    // The Anp group follows its own restriction rule, not its speeds.
    auto anp = KindRecord<VAnpAverageGroupOverstep>(105, KindsSpeeds(120), 0, 0, 300);
    EXPECT_FALSE(anp->HasRestriction());
    EXPECT_EQ(anp->GetPenalty(), 0);
    KindsRestrict(*anp, 40);
    EXPECT_FALSE(anp->HasRestriction()) << "a group's own speeds do not restrict it";
    // The type-57 member is restricted and the type-56 one is not, so the group stays
    // unrestricted: the type matters, not just that some member is restricted.
    anp->members = {member(57, true), member(56, false)};
    EXPECT_FALSE(anp->HasRestriction());
    anp->members.push_back(member(56, true));
    EXPECT_TRUE(anp->HasRestriction());
    // The penalty follows HasRestriction: it was 0 before the restricted type-56 member was added
    // and is 50 with it.
    EXPECT_EQ(anp->GetPenalty(), 50);

    auto wear = KindRecord<VSummaryWearOverstep>(97, KindsSpeeds(120), 0, 0, 300);
    // An unrestricted member brings nothing; the restricted one added below brings 50.
    wear->members = {member(4, false)};
    EXPECT_EQ(wear->GetPenalty(), 0);
    wear->members.push_back(member(33, true));
    EXPECT_EQ(wear->GetPenalty(), 50);
}

TEST_F(OverstepKinds, VerificationLineCarriesTheKindsNormRadiusAndWear)
{
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    VLog::Instance().SetLevel(4);
    // 1538 mm at 120 km/h finds 2 points, which degree 1 may not have.
    auto widen = KindRecord<VWidenOverstep>(1, KindsSpeeds(120), 1, 1538, 3);
    // The fractions show that the line cuts the numbers and does not round them: 1520.7 appears as
    // 1520, 650.9 as 650 and 3.8 as 3.
    widen->norma = 1520.7;
    widen->nominalGauge = 1520.7;
    widen->bpd_radius = 650.9;
    widen->wearNorm = 3.8;
    size_t mark = VLog::Instance().GetRecordCount();
    // The call returns 0 for degree 1, while the log line still names the 2 points found in the
    // table.
    EXPECT_EQ(widen->GetPenalty(), 0);
    std::vector<std::wstring> lines = KindsLogSince(mark);
    // ASSERT rather than EXPECT, because lines[0] below must exist.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L" Норма 1520 R 650 Изн 3 Балл 2"), std::wstring::npos) << lines[0];

    // The narrowing passes its norm only.
    auto narrow = KindRecord<VNarrowOverstep>(2, KindsSpeeds(201), 1, 1514.5, 3);
    narrow->norma = 1520;
    // The radius is set on purpose: the expected text goes straight from the norm to the points,
    // so a radius printed for a narrowing would break the match.
    narrow->bpd_radius = 650.9;
    mark = VLog::Instance().GetRecordCount();
    EXPECT_EQ(narrow->GetPenalty(), 0);
    lines = KindsLogSince(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L" Норма 1520 Балл 18"), std::wstring::npos) << lines[0];
}

TEST_F(OverstepKinds, HalfWavesAreNearByTheirSlopes)
{
    // Takes any record that has a slope and returns the same pointer, so the concrete kind is kept
    // for the caller.
    auto halfWave = [](auto record, double start, double end, double slope)
    {
        record->start = start;
        record->end = end;
        record->slope = slope;
        return record;
    };
    auto pit = [&](double start, double end, double slope)
    {
        return halfWave(KindRecord<VPitOverstep>(5, KindsSpeeds(120), 2, 10, 4), start, end, slope);
    };
    struct Case
    {
        const char* name;
        VBasicOverstepPtr a;
        VBasicOverstepPtr b;
        double distance;
        bool near;
    };
    auto rich = halfWave(KindRecord<VRichOverstep>(13, KindsSpeeds(120), 2, 10, 4), 100, 110, 0.2);
    auto distortion = [&](double start, double end, double slope)
    {
        return halfWave(KindRecord<VDistortionOverstep>(11, KindsSpeeds(120), 2, 10, 4), start,
                        end, slope);
    };
    // The gap runs from the end of one record to the start of the next: 104 to 107 is 3 m.
    // Opposite slopes are near up to the given distance, so 3 of 5 passes and 6 fails. With equal
    // slopes a gap of 3 fails although it is below 5, while 1 m or an overlap passes. Different
    // kinds are not near even when they overlap and the distance is 50.
    const Case cases[] = {
        {"opposite slopes, gap 3", pit(100, 104, 0.2), pit(107, 110, -0.1), 5, true},
        {"opposite slopes, gap 6", pit(100, 104, 0.2), pit(110, 112, -0.1), 5, false},
        {"same slopes, gap 3", pit(100, 104, 0.2), pit(107, 110, 0.1), 5, false},
        {"same slopes, gap 1", pit(100, 104, 0.2), pit(105, 110, 0.1), 5, true},
        // A flat half counts as rising.
        {"flat and rising, gap 3", pit(100, 104, 0), pit(107, 110, 0.1), 5, false},
        {"overlapping, distance 0", pit(100, 104, 0.2), pit(103, 110, 0.1), 0, true},
        {"pit and rich overlapping", pit(100, 104, 0.2), rich, 50, false},
        {"rich and pit overlapping", rich, pit(100, 104, -0.2), 50, false},
        {"distortions, opposite", distortion(100, 104, -0.3), distortion(107, 110, 0.3), 5, true},
        {"distortions, same", distortion(100, 104, -0.3), distortion(107, 110, -0.3), 5, false},
        {"rich, opposite", rich, halfWave(KindRecord<VRichOverstep>(13, KindsSpeeds(120), 2, 1, 1),
                                          113, 120, -0.2), 5, true},
    };
    // Near is asked of the first record about the second; the pit and rich pair is listed in both
    // orders because different classes answer.
    for (const Case& c : cases)
        EXPECT_EQ(c.a->IsNear(*c.b, c.distance), c.near) << c.name;
}

TEST_F(OverstepKinds, GroupsExtraValuesStatusAndVisibility)
{
    using Maker = std::function<VBasicOverstepPtr()>;
    // Expected results of one kind: group, extra value, status level, then whether it is displayed
    // and whether it is reported.
    struct Case
    {
        const char* name;
        Maker make;
        int32_t group;
        double extra;
        int32_t status;
        bool displayed;
        bool reported;
    };
    // Degree 2, not restricted: status 3 and shown by the base rules.
    auto rec = [](auto tag, uint32_t type) -> Maker
    {
        using Kind = typename decltype(tag)::type;
        // The kind comes in through the type of the tag, as a plain argument; the lambda returned
        // keeps only the type number.
        return [type] { return KindRecord<Kind>(type, KindsSpeeds(120), 2, 5, 4); };
    };
    auto withExtra = [](auto tag, uint32_t type) -> Maker
    {
        using Kind = typename decltype(tag)::type;
        return [type]
        {
            auto o = KindRecord<Kind>(type, KindsSpeeds(120), 2, 5, 4);
            // A value other than 0 proves that GetExtraValue returns this field; the rows made by
            // rec expect 0.
            o->extraValue = 7.5;
            return o;
        };
    };
    auto fallback = [](int32_t group) -> Maker
    {
        return [group]
        {
            auto o = KindRecord<VFallbackOverstep>(62, KindsSpeeds(120), 2, 0, 0);
            // This kind answers with the group stored in the record, so the same class is tested
            // with groups 3 and 7.
            o->group = group;
            return o;
        };
    };
    auto profile = [](double value, bool excluded) -> Maker
    {
        // The set speed is 80 km/h, which fixes the limits of 50 and 60 used by the profile rows.
        // The degree is 0, so the status has to come from the value.
        return [value, excluded]
        {
            auto o = KindRecord<VProfileOverstep>(90, KindsSpeeds(80), 0, value, 12);
            if (excluded)
                o->Exclude(L"Близкое к предельному");
            return o;
        };
    };
    // Kept apart from pitDegree because the same maker is used again after the table, to test the
    // display option.
    auto pit1 = []
    { return KindRecord<VPitOverstep>(5, KindsSpeeds(120), 1, 12, 4); };
    auto pitDegree = [](uint64_t degree) -> Maker
    { return [degree] { return KindRecord<VPitOverstep>(6, KindsSpeeds(120), degree, 12, 4); }; };
// Turns a class into a tag object that can be passed as an argument. It is undefined again right
// after the table.
#define KIND(K) std::type_identity<K>()
    // Columns are group, extra value, status, displayed, reported. Most records have degree 2
    // without restriction, which gives status 3, so a different number marks a rule of the kind
    // itself. Pits of degree 0, 1 and 5 are hidden and not reported, while degree 4 is shown with
    // status 4. Fallback records are reported but not displayed. For the profile the limits are
    // strict: 50 gives 0, 55 gives 3 and 61 gives 4, and exclusion brings 61 down to 0.
    const Case cases[] = {
        {"8 pits", rec(KIND(V8PitGroupOverstep), 87), 1, 0, 3, true, true},
        {"Anp average group", rec(KIND(VAnpAverageGroupOverstep), 105), 1, 0, 3, true, true},
        {"Anp average", rec(KIND(VAnpAverageOverstep), 57), 1, 0, 3, true, true},
        {"Anp horizontal", rec(KIND(VAnpHorizontalOverstep), 56), 1, 0, 3, true, true},
        {"Anp old", rec(KIND(VAnpOverstepOld), 56), 1, 0, 3, true, true},
        {"Anp Talgo", rec(KIND(VAnpOverstepTalgo), 56), 1, 0, 3, true, true},
        {"curve info", rec(KIND(VCurveInfoOverstep), 57), 1, 0, 3, true, true},
        {"D3", rec(KIND(VD3Overstep), 81), 1, 0, 3, true, true},
        {"distortion group", rec(KIND(VDistortionGroupOverstep), 12), 1, 0, 3, true, true},
        {"distortion", rec(KIND(VDistortionOverstep), 11), 1, 0, 3, true, true},
        {"K100", rec(KIND(VK100Overstep), 54), 1, 0, 3, true, true},
        {"K60", rec(KIND(VK60Overstep), 55), 1, 0, 3, true, true},
        {"level 150", rec(KIND(VLevel150Overstep), 84), 1, 0, 3, true, true},
        {"level 75", rec(KIND(VLevel75Overstep), 85), 1, 0, 3, true, true},
        {"level on straight", rec(KIND(VLevelOnStraightOverstep), 10009), 1, 0, 3, true, true},
        {"level", rec(KIND(VLevelOverstep), 9), 1, 0, 3, true, true},
        {"narrow", rec(KIND(VNarrowOverstep), 2), 1, 0, 3, true, true},
        {"gauge taper", rec(KIND(VOtvodWidthOverstep), 3), 1, 0, 3, true, true},
        {"passport level", rec(KIND(VPassportLevelOverstep), 10010), 1, 0, 3, true, true},
        {"pit express", rec(KIND(VPitExpressOverstep), 5), 1, 0, 3, true, true},
        {"pit group", rec(KIND(VPitGroupOverstep), 74), 1, 0, 3, true, true},
        {"pit", rec(KIND(VPitOverstep), 5), 1, 0, 3, true, true},
        {"Psi", rec(KIND(VPsiOverstep), 58), 1, 0, 3, true, true},
        {"Psi old", rec(KIND(VPsiOverstepOld), 58), 1, 0, 3, true, true},
        {"Psi Talgo", rec(KIND(VPsiOverstepTalgo), 58), 1, 0, 3, true, true},
        {"reverse level", rec(KIND(VReverseLevelOverstep), 93), 1, 0, 3, true, true},
        {"rich and distortion", rec(KIND(VRichAndDistortionCombination), 18), 1, 0, 3, true, true},
        {"rich and pit", rec(KIND(VRichAndPitCombination), 17), 1, 0, 3, true, true},
        {"rich group", rec(KIND(VRichGroupOverstep), 37), 1, 0, 3, true, true},
        {"rich or distortion", rec(KIND(VRichOrDistortionGroupOverstep), 86), 1, 0, 3, true, true},
        {"rich", rec(KIND(VRichOverstep), 13), 1, 0, 3, true, true},
        {"summary curve", rec(KIND(VSummaryCurveOverstep), 94), 1, 0, 3, true, true},
        {"tap mismatch", rec(KIND(VTapMismatchOverstep), 10083), 1, 0, 3, true, true},
        {"tap", rec(KIND(VTapOverstep), 59), 1, 0, 3, true, true},
        {"transition width", rec(KIND(VTransitionWidthOverstep), 101), 1, 0, 3, true, true},
        {"W10", rec(KIND(VW10Overstep), 53), 1, 0, 3, true, true},
        {"widen", rec(KIND(VWidenOverstep), 1), 1, 0, 3, true, true},
        {"acceleration horizontal", rec(KIND(VAccelerationHorizontalOverstep), 20100), 2, 0, 3, true, true},
        {"acceleration vertical", rec(KIND(VAccelerationVerticalOverstep), 20101), 2, 0, 3, true, true},
        {"canting", withExtra(KIND(VCantingOverstep), 10006), 2, 7.5, 0, true, true},
        {"comfort", rec(KIND(VComfortIndicatorDiscreteOverstep), 10020), 2, 0, 3, true, true},
        {"width difference", rec(KIND(VDiffWidthOverstep), 10021), 2, 0, 3, true, true},
        {"conicity", rec(KIND(VEquivalentConicityOverstep), 10022), 2, 0, 3, true, true},
        {"impulse", rec(KIND(VImpulseOverstep), 10023), 2, 0, 3, true, true},
        {"NPK", withExtra(KIND(VNPKOverstep), 108), 2, 7.5, 0, false, false},
        {"profile", rec(KIND(VProfileOverstep), 90), 2, 0, 0, true, true},
        {"summary acceleration", rec(KIND(VSummaryAccelerationOverstep), 10024), 2, 0, 3, true, true},
        {"summary canting", rec(KIND(VSummaryCantingOverstep), 10025), 2, 0, 4, true, true},
        {"summary NPK", rec(KIND(VSummaryNPKOverstep), 10026), 2, 0, 0, true, true},
        {"summary wear", rec(KIND(VSummaryWearOverstep), 97), 2, 0, 3, true, true},
        {"wear", rec(KIND(VWearOverstep), 4), 2, 0, 3, true, true},
        {"rail gap", rec(KIND(VZazorOverstep), 21), 2, 0, 3, true, true},
        {"zero rail gap", rec(KIND(VZeroZazorOverstep), 22), 2, 0, 3, true, true},
        {"picket corrupt", rec(KIND(VPkCorruptOverstep<3>), 5), 3, 0, 3, true, true},
        {"km corrupt", rec(KIND(VKmCorruptOverstep), 10035), 3, 0, 3, true, true},
        {"km without speeds", rec(KIND(VKmNoSpeedsOverstep), 10080), 3, 0, 3, true, true},
        {"wheel diameter", rec(KIND(VWheelDiameterOverstep), 10027), 3, 0, 3, false, false},
        {"width correlation", rec(KIND(VWidthCorrelationOverstep), 10028), 3, 0, 3, false, false},
        {"width zero", rec(KIND(VWidthZeroOverstep), 10029), 3, 0, 3, false, false},
        {"control canting", rec(KIND(VControlCantingOverstep), 10039), 4, 0, 3, true, true},
        {"control NPK", rec(KIND(VControlNPKOverstep), 10076), 4, 0, 3, true, true},
        {"narrow express", rec(KIND(VNarrowExpress), 2), 5, 0, 3, true, true},
        {"widen express", rec(KIND(VWidenExpress), 1), 5, 0, 3, true, true},
        {"wear express", rec(KIND(VWearExpress), 4), 6, 0, 3, true, true},
        {"rail gap express", rec(KIND(VZazorExpress), 21), 6, 0, 3, true, true},
        {"control section", rec(KIND(VControlSectionOverstep), 10030), 8, 0, 3, false, false},
        {"external wear", withExtra(KIND(VExtWearOverstep), 10014), 0, 7.5, 3, true, true},
        {"fallback of group 3", fallback(3), 3, 0, 3, false, true},
        {"fallback of group 7", fallback(7), 7, 0, 3, false, true},
        {"pit of degree 1", pit1, 1, 0, 3, false, false},
        {"pit of degree 0", pitDegree(0), 1, 0, 3, false, false},
        {"pit of degree 4", pitDegree(4), 1, 0, 4, true, true},
        {"pit of degree 5", pitDegree(5), 1, 0, 4, false, false},
        // Profile at 80 km/h: above 60 is the upper class, above 50 the lower.
        {"profile 61", profile(61, false), 2, 0, 4, true, true},
        {"profile 55", profile(55, false), 2, 0, 3, true, true},
        {"profile 50", profile(50, false), 2, 0, 0, true, true},
        {"profile 61 excluded", profile(61, true), 2, 0, 0, true, true},
    };
#undef KIND
    for (const Case& c : cases)
    {
        // A new record for each row, so no row sees changes made by another.
        const VBasicOverstepPtr o = c.make();
        EXPECT_EQ(o->GetGroup(), c.group) << c.name;
        EXPECT_EQ(o->GetExtraValue(), c.extra) << c.name;
        EXPECT_EQ(o->GetStatusLevel(), c.status) << c.name;
        EXPECT_EQ(o->IsDisplayed(), c.displayed) << c.name;
        EXPECT_EQ(o->IsReported(), c.reported) << c.name;
    }

    // The two options switch what they name, read at each call.
    auto pit = pit1();
    auto notice = fallback(3)();
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    // Switches on both display and reporting for the degree 1 pit, which the table above expects
    // hidden.
    options.SetValue(L"SHOW_DEGREE1_GEOMETRY", L"Да");
    // Changes display alone for the fallback record, since it was already reported without the
    // option.
    options.SetValue(L"SHOW_FALLBACK_OVERSTEPS", L"Да");
    EXPECT_TRUE(pit->IsDisplayed());
    EXPECT_TRUE(pit->IsReported());
    EXPECT_TRUE(notice->IsDisplayed());
}

TEST_F(OverstepKinds, OptionsReadAtEachCallMustBeLoaded)
{
    auto narrow = KindRecord<VNarrowOverstep>(2, KindsSpeeds(120), 3, 1510, 9);
    auto pit = KindRecord<VPitOverstep>(5, KindsSpeeds(120), 1, 10, 4);
    // The records are made first and the options removed afterwards, so the errors below come from
    // the two calls themselves and not from making the records. TearDown loads the options again.
    sitfix::UnloadOptions();
    EXPECT_THROW(narrow->GetAmount(), std::runtime_error);
    // Degree 1 is chosen because its display depends on an option.
    EXPECT_THROW(pit->IsDisplayed(), std::runtime_error);
}

TEST(OverstepKindReasons, StaticSetLacksTwoAndEight)
{
    // Runs one past each end: 0 and 13 must be outside, which leaves 1, 3 to 7 and 9 to 12 as
    // members.
    for (int32_t code = 0; code <= 13; ++code)
    {
        const bool member = code != 0 && code != 2 && code != 8 && code != 13;
        EXPECT_EQ(IsKindInStaticSet(code), member) << code;
    }
}

TEST_F(OverstepKinds, TextsOfTheKinds)
{
    // Set before the table, because the texts are composed while it is filled; amounts and speed
    // texts depend on the instruction.
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    // The value is shown as a slope of one in 100 / value: 5 gives 1/20 and -2 gives -1/50. The
    // value 0.5 is shown as "0" and not as 1/200.
    auto canting = [](double value)
    { return KindRecord<VCantingOverstep>(10006, KindsSpeeds(120), 2, value, 4)->GetValueText(); };

    auto picket = KindRecord<VPkCorruptOverstep<3>>(5, KindsSpeeds(120), 0, 40, 100);
    // The picket comes from this coordinate and not from wayCoord, whose metre 12 would lie in the
    // first one: 650 / 100 is 6 whole pickets, so the text is the seventh.
    picket->absCoord = 650;

    auto d3 = KindRecord<VD3Overstep>(81, KindsSpeeds(120), 0, 0, 100);
    // Three members give the text "4", so it is no plain count of members. The 9 m narrowing alone
    // has amount 2 under ЦДИ-436/р.
    d3->members = {KindRecord<VNarrowOverstep>(2, KindsSpeeds(120), 3, 1510, 9),
                   KindRecord<VLevelOverstep>(9, KindsSpeeds(120), 2, 20, 25),
                   KindRecord<VPitOverstep>(5, KindsSpeeds(120), 3, 20, 4)};
    // Left without members on purpose: the amount text must then be "0" and not empty.
    auto k60 = KindRecord<VK60Overstep>(55, KindsSpeeds(120), 0, 0, 100);

    auto acceleration = KindRecord<VAccelerationHorizontalOverstep>(20100, KindsSpeeds(160), 2, 0.35, 3);
    // The expected description ends in spaces, without this comment and without the degree, so the
    // kind has to leave both out.
    acceleration->AddComment(L"к");
    // Looked up and not written out, so the row checks the layout around the name rather than the
    // name.
    const std::wstring accelerationName = GetOverstepShortName(20100);

    auto diff = KindRecord<VDiffWidthOverstep>(10021, KindsSpeeds(120, 80), 2, 7, 3);
    auto diffRestricted = KindRecord<VDiffWidthOverstep>(10021, KindsSpeeds(120, 80), 2, 7, 3);
    // Passenger speed falls to 60 while freight stays at 80. The restricted text ends with the
    // restriction speeds; the unrestricted one ends with the space after the value.
    KindsRestrict(*diffRestricted, 60);
    const std::wstring diffName = diff->GetShortName();

    // Returns the list comment of a rail gap with the given comments. A comment that is nothing
    // but a temperature is dropped, with or without spaces around its parts, while "около -5 °C"
    // stays because text comes before the number. Each comment kept has a space in front, and if
    // none is left the result is empty.
    auto gap = [](std::initializer_list<const wchar_t*> comments)
    {
        auto o = KindRecord<VZazorOverstep>(21, KindsSpeeds(120), 2, 30, 1);
        for (const wchar_t* c : comments)
            o->AddComment(c);
        return o->GetListComment();
    };

    auto info = KindRecord<VCurveInfoOverstep>(57, KindsSpeeds(120), 0, 0, 0);
    // A metre with a fraction replaces the default 12, since this kind prints it unrounded as
    // "12.5" and puts the comment after it.
    info->wayCoord = VWayCoord(5, 12.5f);
    info->AddComment(L"R=600");

    auto zero = KindRecord<VWidthZeroOverstep>(10029, KindsSpeeds(120), 0, 0, 0);
    // The value text of this kind comes from share, printed with two decimals as 12.35, and not
    // from value, which is 0 here.
    zero->share = 12.345;

    struct Case
    {
        const char* name;
        std::wstring text;
        std::wstring expected;
    };
    // The other rows fix how numbers are cut: a rich length of 12.5 prints as 12, the value 0.756
    // as 0.76 and 0.5 as 0.50. Empty expectations mark columns that a kind leaves blank although
    // the record has data, such as the degree 2 of the Anp average.
    const Case cases[] = {
        {"canting 0.5", canting(0.5), L"0"},
        {"canting 5", canting(5), L"1/20"},
        {"canting -2", canting(-2), L"-1/50"},
        {"summary NPK", KindRecord<VSummaryNPKOverstep>(1, KindsSpeeds(120), 2, 5, 4)->GetValueText(), L"1/20"},
        {"picket", picket->GetMetreText(), L"ПК7"},
        {"picket value", picket->GetValueText(), L""},
        {"D3 amount", d3->GetAmountText(), L"4"},
        {"D3 metre", d3->GetMetreText(), L""},
        {"K60 amount, no members", k60->GetAmountText(), L"0"},
        {"acceleration", acceleration->GetDescription(),
         L"5 км 12 м " + accelerationName + L"  0.35 3   "},
        {"width difference", diff->GetDescription(), diffName + L" 7.0 "},
        {"width difference restricted", diffRestricted->GetDescription(),
         diffName + L" 7.0 " + SpeedsToText(diffRestricted->GetRestrictionSpeeds())},
        {"rail gap", gap({L"-5 °C", L"шт"}), L" шт"},
        {"rail gap, spaced temperature", gap({L" - 12 °C ", L"шт"}), L" шт"},
        {"rail gap, text before", gap({L"около -5 °C", L"шт"}), L" около -5 °C шт"},
        {"rail gap, temperature only", gap({L"-5 °C"}), L""},
        {"curve info", info->GetMetreText(), L"12.5 Аг R=600"},
        {"curve info name", info->GetShortName(), L""},
        {"rich length", KindRecord<VRichOverstep>(13, KindsSpeeds(120), 2, 10, 12.5)->GetLengthText(), L"12"},
        {"Anp value", KindRecord<VAnpAverageOverstep>(57, KindsSpeeds(120), 2, 0.756, 4)->GetValueText(), L"0.76"},
        {"Anp degree", KindRecord<VAnpAverageOverstep>(57, KindsSpeeds(120), 2, 0.756, 4)->GetDegreeText(), L""},
        {"width zero", zero->GetValueText(), L"12.35"},
        {"width correlation", KindRecord<VWidthCorrelationOverstep>(10028, KindsSpeeds(120), 0, 0.5, 4)->GetValueText(), L"0.50"},
        {"profile penalty", KindRecord<VProfileOverstep>(90, KindsSpeeds(120), 2, 60, 4)->GetPenaltyText(), L""},
        {"control canting comment", [] {
             auto o = KindRecord<VControlCantingOverstep>(10039, KindsSpeeds(120), 0, 5, 4);
             // A comment is really stored here, so the empty text expected shows that the kind
             // hides it.
             o->AddComment(L"норма");
             return o->GetCommentText(); }(), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
}
