/*
 * Checks how the penalty of a rated overstep is worked out, from table lookup through escalation
 * by length, raising comments and verification to the floor for restricted oversteps. A small test
 * kind sends GetPenalty to one of six table functions, and the helpers build oversteps that start
 * unrestricted and are then restricted or given another degree. The loaded tables, the INSTRUCTION
 * option and the log are shared between tests, so the fixture sets the instruction and reloads the
 * tables around each of its tests. Log checks take a mark first, call GetPenalty, then read the
 * records added since.
 */
#include "calclib/norms/penalty_frame.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Failure messages print the kind as a number counted from 0, so Pit shows as 3; reordering the
// enumerators changes those labels.
enum class RatedKind
{
    Widen,
    Narrow,
    Distortion,
    Pit,
    Level,
    Rich
};

// A small rated kind: its penalty is the frame's, by the rule of its kind.
class VRatedTestKind : public VBasicOverstep
{
public:
    VRatedTestKind(RatedKind kind, double x) : VBasicOverstep(1, x), kind(kind) {}

    int32_t GetPenalty() const override
    {
        switch (kind)
        {
        case RatedKind::Widen:
            return WidenTablePenalty(*this, wearNorm);
        case RatedKind::Narrow:
            return NarrowTablePenalty(*this, norm1520);
        case RatedKind::Distortion:
            return DistortionTablePenalty(*this);
        case RatedKind::Pit:
            return PitTablePenalty(*this);
        case RatedKind::Level:
            return LevelTablePenalty(*this);
        case RatedKind::Rich:
            return RichTablePenalty(*this);
        }
        // Reached only when kind holds no listed enumerator. The value differs from 0, which is a
        // valid result for an excluded overstep or one found in no table.
        return -1;
    }

    RatedKind kind;
    // Read for Widen alone, as norm1520 is for Narrow; setting either on another kind does not
    // change its penalty.
    double wearNorm = 0.0;
    bool norm1520 = false;
};

// Builds an overstep of degree 2 that counts as unrestricted. The default radius of 50000 stands
// for straight track.
VRatedTestKind Rated(RatedKind kind, const VSpeeds& set, double norm, double value,
                     double length, double radius = 50000.0)
{
    VRatedTestKind o(kind, 1012);
    o.wayCoord = VWayCoord(5, 12.0f);
    o.spdPrk = set;
    // The same speeds as the set ones mean no restriction, so the table result comes back without
    // the floor of 100. Tests that need the floor call RestrictPassenger afterwards.
    o.spdRestriction = set;
    o.norma = norm;
    o.value = value;
    o.length = length;
    o.bpd_radius = radius;
    o.SetDegree(2);
    return o;
}

// Index 0 takes the passenger speed and index 1 the freight speed. Without a freight argument,
// index 1 is left as VSpeeds constructs it.
VSpeeds SetSpeeds(int32_t top, int32_t freight = UNSET_SPEED)
{
    VSpeeds speeds;
    speeds.SetSpeed(0, top);
    if (freight != UNSET_SPEED)
        speeds.SetSpeed(1, freight);
    return speeds;
}

// Lowers the passenger speed below the set one.
void RestrictPassenger(VBasicOverstep& o, int32_t speed)
{
    // Starts from the set speeds, so the freight speed stays equal to its set value and an earlier
    // restriction is replaced. The speed is not compared with the set one; the caller must pass a
    // lower value.
    VSpeeds restriction = o.spdPrk;
    restriction.SetSpeed(0, speed);
    o.spdRestriction = restriction;
}

// Call this before the GetPenalty under test. The log is one shared instance, so the returned
// count separates older records from those the call adds.
size_t PenaltyLogMark()
{
    VLog::Instance().SetLevel(4);
    return VLog::Instance().GetRecordCount();
}

// Returns the text of every record added since the mark, whatever wrote it, so nothing else that
// logs should run between the mark and this call.
std::vector<std::wstring> PenaltyLogSince(size_t mark)
{
    std::vector<std::wstring> lines;
    for (size_t i = mark; i < VLog::Instance().GetRecordCount(); ++i)
        lines.push_back(VLog::Instance().GetRecord(i).GetText());
    return lines;
}

const std::wstring VERIFY_LINE_HEAD = L"Penalty table verification warning: ";

class PenaltyFrame : public ::testing::Test
{
protected:
    // Verification is off under this instruction, so tests see plain table results unless they
    // choose another one. Setting it here also undoes a change left by the previous test.
    void SetUp() override
    {
        sitfix::Options();
        sitfix::SetOption(L"INSTRUCTION", L"ЦП-617");
        LoadDetectTables();
    }
    // The tables outlive a test, and one test marks them as not initialized. Reloading here, which
    // also runs after a failed assertion, keeps that state from reaching later tests.
    void TearDown() override { LoadDetectTables(); }
};
} // namespace

TEST_F(PenaltyFrame, TablesMustBeLoadedUnlessExcluded)
{
    VDetectTables::Instance().SetInitialized(false); // no detector chain built yet
    VRatedTestKind o = Rated(RatedKind::Widen, SetSpeeds(120), 1520, 1540, 3);
    // Caught by hand so the message can be checked as well as the type. ADD_FAILURE records the
    // missing exception without ending the test.
    try
    {
        o.GetPenalty();
        ADD_FAILURE() << "a penalty before the tables were loaded";
    }
    catch (const std::runtime_error& e)
    {
        // Searched for as a substring: text around it may vary, but these words must match letter
        // for letter.
        EXPECT_NE(std::string(e.what()).find("Object class VDetectTables is not initialaized."),
                  std::string::npos)
            << e.what();
    }

    // An excluded overstep scores 0 at once, restricted or not, loaded or not.
    for (RatedKind kind : {RatedKind::Widen, RatedKind::Narrow, RatedKind::Distortion,
                           RatedKind::Pit, RatedKind::Level, RatedKind::Rich})
    {
        // The tables are still marked as not initialized here, so a result of 0 shows that
        // exclusion is tested before the table check, which would throw.
        VRatedTestKind x = Rated(kind, SetSpeeds(120), 1520, 1540, 3);
        RestrictPassenger(x, 40);
        x.Exclude(L"причина");
        EXPECT_EQ(x.GetPenalty(), 0) << static_cast<int>(kind);
    }

    LoadDetectTables();
    // The same object scores after loading: the earlier throw left nothing in it that blocks a
    // later call.
    EXPECT_EQ(o.GetPenalty(), 18);
}

// Which table each kind reads and with which arguments, without the
// verification (not under "ЦП-617") and without a restriction.
TEST_F(PenaltyFrame, TableRulesOfTheSixKinds)
{
    struct Case
    {
        const char* name;
        RatedKind kind;
        VSpeeds set;
        // Rows are filled by position and these four are all doubles, so swapped numbers compile
        // without complaint. The order is norm, value, length, radius.
        double norm, value, length, radius;
        bool norm1520;
        int32_t expected;
    };
    const double straight = 50000;
    // Neighbouring rows mostly change one input, so a failure points to one rule. For example, a
    // distortion of 15 at 100 with freight 80 gives 22 at 9.9 m but 19 at 10 m, and freight 91
    // gives 19 again.
    const Case cases[] = {
        // A value at a band's upper bound falls into the next band.
        {"widen 1540 at 120", RatedKind::Widen, SetSpeeds(120), 1520, 1540.0, 3, straight, false, 18},
        {"widen 1539.9 at 120", RatedKind::Widen, SetSpeeds(120), 1520, 1539.9, 3, straight, false, 5},
        // The norm is truncated toward zero before the lookup.
        {"widen norm 1520.9", RatedKind::Widen, SetSpeeds(120), 1520.9, 1540.0, 3, straight, false, 18},
        // The curve rows take a passport radius of 3000, not 3001 or straight track.
        {"widen curve 3000", RatedKind::Widen, SetSpeeds(180), 1520, 1533.0, 3, 3000, false, 3},
        {"widen radius 3001", RatedKind::Widen, SetSpeeds(180), 1520, 1533.0, 3, 3001, false, 18},
        {"widen straight", RatedKind::Widen, SetSpeeds(180), 1520, 1533.0, 3, straight, false, 18},
        {"widen above 250", RatedKind::Widen, SetSpeeds(251), 1520, 1540.0, 3, straight, false, 0},
        {"widen no set speed", RatedKind::Widen, VSpeeds(), 1520, 1540.0, 3, straight, false, 0},
        // Escalated by length: 18 at 6 m takes the next entry of its row.
        {"widen escalated", RatedKind::Widen, SetSpeeds(120), 1520, 1540.0, 6, straight, false, 20},
        // The 1520 mm table needs the flag, a norm of exactly 1520.0 and at
        // most 200 km/h.
        {"narrow 1520 table", RatedKind::Narrow, SetSpeeds(200), 1520, 1514.5, 3, straight, true, 1},
        {"narrow without flag", RatedKind::Narrow, SetSpeeds(200), 1520, 1514.5, 3, straight, false, 2},
        {"narrow norm 1520.5", RatedKind::Narrow, SetSpeeds(200), 1520.5, 1514.5, 3, straight, true, 2},
        {"narrow at 201", RatedKind::Narrow, SetSpeeds(201), 1520, 1514.5, 3, straight, true, 18},
        {"narrow escalated", RatedKind::Narrow, SetSpeeds(201), 1520, 1514.5, 10, straight, true, 22},
        // Short distortions at medium speeds with a medium freight speed.
        {"distortion 9.9 m", RatedKind::Distortion, SetSpeeds(100, 80), 0, 15, 9.9, straight, false, 22},
        {"distortion 10 m", RatedKind::Distortion, SetSpeeds(100, 80), 0, 15, 10, straight, false, 19},
        {"distortion no freight", RatedKind::Distortion, SetSpeeds(100), 0, 15, 9.9, straight, false, 19},
        {"distortion freight 91", RatedKind::Distortion, SetSpeeds(100, 91), 0, 15, 9.9, straight, false, 19},
        {"distortion in no table", RatedKind::Distortion, SetSpeeds(100, 80), 0, 10.5, 9.9, straight, false, 0},
        {"distortion at 210", RatedKind::Distortion, SetSpeeds(210), 0, 10.5, 9.9, straight, false, 2},
        {"pit at 210", RatedKind::Pit, SetSpeeds(210), 0, 12, 5, straight, false, 5},
        // Level escalates from 30 m on.
        {"level 30 m", RatedKind::Level, SetSpeeds(100), 0, 21, 30, straight, false, 18},
        {"level 35 m", RatedKind::Level, SetSpeeds(100), 0, 21, 35, straight, false, 20},
        {"rich at 210", RatedKind::Rich, SetSpeeds(210), 0, 15, 10, straight, false, 20},
        {"rich NaN value", RatedKind::Rich, SetSpeeds(210), 0, std::nan(""), 10, straight, false, 0},
    };
    for (const Case& c : cases)
    {
        VRatedTestKind o = Rated(c.kind, c.set, c.norm, c.value, c.length, c.radius);
        o.norm1520 = c.norm1520;
        EXPECT_EQ(o.GetPenalty(), c.expected) << c.name;
    }

    // A widening of degree 0 scores 0 before any lookup, even when restricted.
    VRatedTestKind none = Rated(RatedKind::Widen, SetSpeeds(120), 1520, 1540, 3);
    RestrictPassenger(none, 60);
    none.SetDegree(0);
    EXPECT_EQ(none.GetPenalty(), 0);
}

// A restricted overstep scores the larger of its found penalty and 100: 18 becomes 100, a 0 from a
// speed above every band also becomes 100, and 120 stays 120.
TEST_F(PenaltyFrame, RestrictionFloor)
{
    struct Case
    {
        const char* name;
        RatedKind kind;
        int32_t top;
        double value, length;
        int32_t expected;
    };
    const Case cases[] = {
        {"widen 18 raised", RatedKind::Widen, 120, 1540, 3, 100},
        {"widen above every band", RatedKind::Widen, 260, 1540, 3, 100},
        {"level 20 raised", RatedKind::Level, 100, 21, 35, 100},
        // 100 escalated to 120 at 45 m: the floor is a lower bound only.
        {"level above the floor", RatedKind::Level, 100, 26, 45, 120},
    };
    for (const Case& c : cases)
    {
        VRatedTestKind o = Rated(c.kind, SetSpeeds(c.top), 1520, c.value, c.length);
        RestrictPassenger(o, 25);
        EXPECT_EQ(o.GetPenalty(), c.expected) << c.name;
    }
}

// A raising comment lifts the found penalty to 100 before the
// verification, so a restricting overstep with it raises no warning.
TEST_F(PenaltyFrame, RaisingCommentsMatchExactly)
{
    // Switches the verification on; under the fixture's instruction no row would log a warning.
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    struct Case
    {
        RatedKind kind;
        const wchar_t* comment;
        bool raises;
    };
    const Case cases[] = {
        {RatedKind::Distortion, L"м", true},   {RatedKind::Distortion, L"мост", false},
        {RatedKind::Distortion, L"ис", false}, {RatedKind::Pit, L"м", true},
        {RatedKind::Pit, L"ис", true},         {RatedKind::Pit, L"з", true},
        {RatedKind::Pit, L"и", false},         {RatedKind::Rich, L"м", true},
        {RatedKind::Rich, L"з", false},        {RatedKind::Level, L"м", false},
    };
    for (const Case& c : cases)
    {
        // Each finds a penalty between 1 and 99 at degree 3.
        double value = 0;
        // Pit and Rich keep this speed, the others replace it. The variable found is the table
        // penalty before any raising, which the warning is expected to quote.
        int32_t top = 210;
        int32_t found = 0;
        switch (c.kind)
        {
        case RatedKind::Distortion:
            value = 17, top = 100, found = 26;
            break;
        case RatedKind::Pit:
            value = 12, found = 5;
            break;
        case RatedKind::Rich:
            value = 15, found = 20;
            break;
        // Serves Level. A row of any other kind not listed above would also land here and be
        // checked against Level's numbers.
        default:
            value = 21, top = 100, found = 18;
            break;
        }
        VRatedTestKind o = Rated(c.kind, SetSpeeds(top), 0, value, 12);
        o.SetDegree(3);
        RestrictPassenger(o, 25);
        o.AddComment(c.comment);
        const std::string where = std::to_string(static_cast<int>(c.kind)) + " " +
                                  ToNarrow(std::wstring(c.comment));
        const size_t mark = PenaltyLogMark();
        // Every row gives 100, either from the comment or from the restriction floor, so the
        // result cannot tell them apart. Only the log shows which one acted.
        EXPECT_EQ(o.GetPenalty(), 100) << where;
        const std::vector<std::wstring> lines = PenaltyLogSince(mark);
        if (c.raises)
            EXPECT_TRUE(lines.empty()) << where;
        else
        {
            // Stops this test if no line was logged, since the checks below read lines[0].
            ASSERT_EQ(lines.size(), 1u) << where;
            // A search limited to position 0 is a starts-with test, and the substr below compares
            // the end. The middle of the line is left unchecked here.
            EXPECT_EQ(lines[0].rfind(VERIFY_LINE_HEAD, 0), 0u) << where;
            const std::wstring tail = L"Балл " + std::to_wstring(found);
            EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << where;
        }
    }
}

// Scores one overstep under two instructions. With verification, 2 points at degree 1 log a
// warning and are reset to 0; without it the 2 points stand.
TEST_F(PenaltyFrame, VerificationUnderEachInstruction)
{
    // Widening at 120 km/h: 1538 finds 2 points, at degree 1.
    VRatedTestKind o = Rated(RatedKind::Widen, SetSpeeds(120), 1520, 1538.0, 3, 650.9);
    o.SetDegree(1);
    o.wearNorm = 3.8;

    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    size_t mark = PenaltyLogMark();
    EXPECT_EQ(o.GetPenalty(), 0);
    std::vector<std::wstring> lines = PenaltyLogSince(mark);
    ASSERT_EQ(lines.size(), 1u);
    // The line quotes the 2 points found before the reset, and prints radius 650.9 as 650 and wear
    // 3.8 as 3, both truncated rather than rounded.
    EXPECT_EQ(lines[0], VERIFY_LINE_HEAD + o.GetDescription() + L"  Прк " +
                            o.GetSetSpeeds().ToShortString() + L" Норма 1520 R 650 Изн 3 Балл 2");

    // Restricted, the reset 0 is raised to the floor.
    VRatedTestKind restricted = o;
    RestrictPassenger(restricted, 60);
    EXPECT_EQ(restricted.GetPenalty(), 100);

    // The instruction is read at every call.
    sitfix::SetOption(L"INSTRUCTION", L"ЦП-617");
    mark = PenaltyLogMark();
    // The found 2 comes back from the same object, so the earlier reset to 0 was not stored in it.
    EXPECT_EQ(o.GetPenalty(), 2);
    EXPECT_TRUE(PenaltyLogSince(mark).empty());
}

// Needs neither tables nor options, hence no fixture. NaN gives 0 and values beyond the int32_t
// range stop at its limits; a plain cast of such values would be undefined behaviour.
TEST(PenaltyFrameArguments, TruncatedTowardZero)
{
    EXPECT_EQ(TruncatePenaltyArgument(650.9), 650);
    EXPECT_EQ(TruncatePenaltyArgument(-5.9), -5);
    EXPECT_EQ(TruncatePenaltyArgument(std::nan("")), 0);
    EXPECT_EQ(TruncatePenaltyArgument(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TruncatePenaltyArgument(-std::numeric_limits<double>::infinity()),
              std::numeric_limits<int32_t>::min());
}
