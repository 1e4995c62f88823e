/*
 * Checks the life of a situation: its answers before any load, what a load takes from the a-priori
 * information, what a second load keeps or drops, and the initialised mark of the process-wide
 * instance. Further tests cover the cached lookups, whose answer at a shared boundary depends on
 * the query before, the administrative section texts and the marker log. Loading needs the
 * detection options, which are shared by the whole process, so tests that load successfully call
 * Options() first and do not rely on the state left by another test.
 */
#include "calclib/situation/situation.h"

#include "baselib/text.h"
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sitfix;

namespace
{
// All 64 bits set: the answer of GetKmAndDivisionIndex when it has no valid index to give.
const uint64_t NONE = static_cast<uint64_t>(-1);
const double NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(Situation, DefaultSituationAnswersEmptyRecordsAndMinusOne)
{
    VSituation s;
    EXPECT_FALSE(s.IsInitialized());
    EXPECT_EQ(s.GetKmNum(500), 0);
    EXPECT_EQ(s.GetKmIndex(500), BAD_INDEX);
    EXPECT_EQ(s.GetDivisionIndex(500), BAD_INDEX);
    EXPECT_EQ(s.GetPchNum(500), L"");
    EXPECT_EQ(s.GetDistantionType(500), L"");
    EXPECT_TRUE(s.GetSpeeds(500).IsEmpty());
    EXPECT_EQ(s.GetKmAndDivisionIndex(500), NONE);
    // Without a km the number is 0, still padded to four digits, and no division part follows.
    EXPECT_EQ(s.GetAdminSectionPostfix(500), L"Км-0000");
    EXPECT_EQ(s.GetNearestKm(500).km, 0);
    EXPECT_TRUE(s.GetNearestKm(500).pk.empty());
    EXPECT_EQ(s.GetKmByGnss(GNSS_LAT_DEG * DEG, GNSS_LON_DEG * DEG).km, 0);
    EXPECT_EQ(s.GetNormWidth(500), 1520);
    EXPECT_EQ(s.GetWearNorm(500), 0);
    EXPECT_EQ(s.GetPassportRadius(500), 50000);
    EXPECT_EQ(s.GetRideKind(), -1);
    EXPECT_EQ(s.GetVps(), L"");
    EXPECT_FALSE(s.FindSwitchAt(500).found);
}

TEST(Situation, LoadTakesTheSectionAndLeavesAZeroLengthKmOut)
{
    Options();
    VSituation s(MakeAprinfo());
    std::vector<int32_t> kms;
    for (const auto& km : s.GetSectionKms())
        kms.push_back(km.km);
    EXPECT_EQ(kms, (std::vector<int32_t>{4, 5, 7}));
    EXPECT_EQ(s.GetKmNum(2000), 7);
    // Index 2 is the place in the section's own list, after the empty km 6 has gone. In the
    // a-priori list km 7 has index 3.
    EXPECT_EQ(s.GetKmIndex(2000), 2u);
    EXPECT_EQ(s.GetSwitchList().items.size(), 5u);
    EXPECT_EQ(s.GetInsulatedJointLabels().size(), 2u);
    EXPECT_EQ(s.GetDirCode(), L"10801");
    EXPECT_EQ(s.GetWayName(), L"2");
    EXPECT_FALSE(s.HasHighSpeedTrains());
    EXPECT_EQ(s.GetPassportRadius(600), 600);
    // The wear norm between (400, 4) and (650, 6), at the curve's peak point 500.
    EXPECT_EQ(s.GetWearNorm(500), 5);
}

TEST(Situation, WithoutWidthRecordsGaugeNormIs1520AndWearNorm0)
{
    Options();
    VSituation s(MakeAprinfo(false));
    // The points cover both sides of the section, the curve with its ends, and straight track
    // short of 1200, where the straight norm rises to 1524.
    for (double x : {-100.0, 0.0, 500.0, 650.0, 900.0, 1100.0, 5000.0})
    {
        EXPECT_EQ(s.GetNormWidth(x), 1520) << x;
        EXPECT_EQ(s.GetMinNormWidth(x), 1520) << x;
        EXPECT_EQ(s.GetWearNorm(x), 0) << x;
        EXPECT_EQ(s.GetWidthNormElementKind(x), 0) << x;
    }
    // The straight-track norm still counts where it is wider.
    EXPECT_EQ(s.GetNormWidth(2000), 1524);
}

TEST(Situation, SecondLoadKeepsTheRideStateAndDropsThePicketSpeeds)
{
    Options();
    VSituation s(MakeAprinfo());
    s.SetVps(L"ВПС-1");
    s.SetMoveDirection(-1);
    s.SetCarOrientation(1);
    s.SetStartClock(12.5);
    s.CorrectInsulatedJoint(1103, 1);
    // Fills the picket cache, so that the load below has a stored speed to drop.
    EXPECT_EQ(s.GetSpeedsAtPk(50).GetSpeed(0), 120);
    ASSERT_EQ(s.GetPkSpeedsCount(), 1u);

    VAprinfo other = MakeAprinfo();
    other.speedList.begin()->spd = VSpeeds(100, 60, 40);
    other.kmList.begin()->km = 40;
    s.Load(other);
    EXPECT_EQ(s.GetVps(), L"ВПС-1");
    EXPECT_EQ(s.GetMoveDirection(), -1);
    EXPECT_EQ(s.GetCarOrientation(), 1);
    EXPECT_EQ(s.GetStartClock(), 12.5);
    // The one point is the mark left by the joint correction above; it outlives the load, unlike
    // the shifted label.
    EXPECT_EQ(s.GetPointCount(), 1u);
    EXPECT_EQ(s.GetKmNum(50), 40);
    // Kept picket speeds would still answer 120 here.
    EXPECT_EQ(s.GetPkSpeedsCount(), 0u);
    EXPECT_EQ(s.GetSpeedsAtPk(50).GetSpeed(0), 100);
    // The joint label is the a-priori one again, and the correction is kept
    // as a mark only.
    EXPECT_DOUBLE_EQ(s.GetInsulatedJointLabels()[0].coord, 1100);
}

TEST(Situation, CheckInitializedThrowsUntilTheFirstRideAndPassesAfterLaterOnes)
{
    Options();
    // This instance lives as long as the process, so the first check below holds only if nothing
    // has called SetInitialized on it earlier in the same run.
    VSituation& current = VSingleton<VSituation>::Instance();
    try
    {
        VSingleton<VSituation>::CheckInitialized(current);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        std::string what = e.what();
        EXPECT_NE(what.find("Object class VSituation is not initialaized."), std::string::npos)
            << what;
        EXPECT_NE(what.find("singleton"), std::string::npos) << what;
    }
    current = VSituation(MakeAprinfo());
    // Assigning a loaded situation does not make the instance initialised; that takes the explicit
    // call below.
    EXPECT_THROW(VSingleton<VSituation>::CheckInitialized(current), std::runtime_error);
    current.SetInitialized();
    EXPECT_EQ(&VSingleton<VSituation>::CheckInitialized(current), &current);
    // The assigned temporary was never marked, yet the check still passes: assignment replaces the
    // data and leaves the instance's own mark alone.
    current = VSituation(MakeAprinfo(false));
    EXPECT_NO_THROW(VSingleton<VSituation>::CheckInitialized(current));
    EXPECT_EQ(current.GetKmNum(1500), 5);
}

TEST(Situation, CachedLookupsTable)
{
    Options();
    struct Case
    {
        double x;
        int32_t km;
        size_t kmIndex;
        size_t division;
    };
    // Kms and divisions are half-open, so a boundary belongs to the later record: 1000 is km 5 and
    // 1500 is division 1. From 2500 the km continues without a division, and at 3000 both end.
    const Case cases[] = {
        {0, 4, 0, 0},
        {999.9, 4, 0, 0},
        {1000, 5, 1, 0},
        {1500, 5, 1, 1},
        {2000, 7, 2, 1},
        {2499.9, 7, 2, 1},
        {2500, 7, 2, BAD_INDEX},
        {3000, 0, BAD_INDEX, BAD_INDEX},
        {-0.1, 0, BAD_INDEX, BAD_INDEX},
        {NaN, 0, BAD_INDEX, BAD_INDEX},
    };
    // One situation serves all rows, so a lookup may start from the hit of the row before, and
    // rows on either side of a boundary show that a stale hit is not returned.
    VSituation s(MakeAprinfo());
    for (const Case& c : cases)
    {
        EXPECT_EQ(s.GetKmNum(c.x), c.km) << c.x;
        EXPECT_EQ(s.GetKmIndex(c.x), c.kmIndex) << c.x;
        EXPECT_EQ(s.GetDivisionIndex(c.x), c.division) << c.x;
    }
    EXPECT_EQ(s.GetPchNum(1600), L"14");
    EXPECT_EQ(s.GetPchuNum(1600), L"1");
    EXPECT_EQ(s.GetDistantionType(1600), L"ПЧ");
    // The speed range is closed: its end beyond the last km still answers.
    EXPECT_EQ(s.GetSpeeds(3000).GetSpeed(0), 60);
    EXPECT_TRUE(s.GetSpeeds(3000.5).IsEmpty());
    EXPECT_TRUE(s.GetSpeeds(NaN).IsEmpty());
}

TEST(Situation, SpeedAtASharedBoundaryIsTheLastHitOrElseTheFirstInListOrder)
{
    Options();
    // The queries below must keep their order, since each one sets or clears the last hit that the
    // next one starts from.
    VSituation s(MakeAprinfo());
    EXPECT_EQ(s.GetSpeeds(1000).GetSpeed(0), 120); // no last hit: list order
    EXPECT_EQ(s.GetSpeeds(1500).GetSpeed(0), 160);
    EXPECT_EQ(s.GetSpeeds(1000).GetSpeed(0), 160); // the last hit accepts it
    EXPECT_EQ(s.GetSpeeds(500).GetSpeed(0), 120);
    EXPECT_EQ(s.GetSpeeds(1000).GetSpeed(0), 120);
    EXPECT_TRUE(s.GetSpeeds(-5).IsEmpty()); // a miss forgets the last hit
    // With the last hit forgotten, the list order decides: the 160 record ending at 2000 comes
    // before the 60 record starting there.
    EXPECT_EQ(s.GetSpeeds(2000).GetSpeed(0), 160);
}

TEST(Situation, KmAndDivisionIndexWithAndWithoutSpeedStatus4)
{
    Options();
    VAprinfo a = MakeAprinfo();
    VSituation s(a);
    // The km index is in the low 32 bits and the division index in the high ones. At 1600 both are
    // 1, which gives 1 + 4294967296.
    EXPECT_EQ(s.GetKmAndDivisionIndex(1600), 1u + (1ull << 32));
    // Km 7 covers 2600 but no division does, and without speed status 4 a missing division makes
    // the whole answer NONE.
    EXPECT_EQ(s.GetKmAndDivisionIndex(2600), NONE);
    EXPECT_FALSE(s.CheckSpeedStatus());
    a.speedStatus = 4;
    s.Load(a);
    EXPECT_TRUE(s.CheckSpeedStatus());
    // With status 4 the division is left out altogether: 2600 now answers its bare km index, and
    // 1600 below loses its high part.
    EXPECT_EQ(s.GetKmAndDivisionIndex(2600), 2u);
    EXPECT_EQ(s.GetKmAndDivisionIndex(1600), 1u);
    EXPECT_EQ(s.GetKmAndDivisionIndex(3100), NONE);
}

TEST(Situation, AdminSectionTexts)
{
    Options();
    VSituation s(MakeAprinfo());
    // An empty ПД code still leaves its label in the text, while an empty ПДБ code drops its part
    // entirely.
    EXPECT_EQ(s.GetAdminSectionPostfix(1200), L"Км-0005_ПЧ-12_ПЧУ-3_ПД-");
    EXPECT_EQ(s.GetAdminSectionPostfix(1600), L"Км-0005_ПЧ-14_ПЧУ-1_ПД-2_ПДБ-7");
    EXPECT_EQ(s.GetAdminSectionPostfix(2700), L"Км-0007");
    EXPECT_EQ(s.GetAdminSectionString(2700), L"Км: 7Выход за пределы направления");
    // The slash after ПЧУ stays even when no ПД part follows it.
    EXPECT_EQ(s.GetAdminSectionString(1200), L"Км: 5ПЧ-12/ПЧУ-3/");
    EXPECT_EQ(s.GetAdminSectionString(1600), L"Км: 5ПЧ-14/ПЧУ-1/ПД-2/ПДБ-7");

    // A division that is not present keeps only its distance; a long km
    // number is not cut.
    VAprinfoKmRecord km;
    km.km = 5;
    VAprinfoDivisionRecord d;
    d.distType = L"ПЧ";
    d.pchCode = L"12";
    d.pchuCode = L"3";
    EXPECT_EQ(MakeAdminSectionPostfix(km, d), L"Км-0005_ПЧ-12");
    km.km = 12345;
    EXPECT_EQ(MakeAdminSectionPostfix(km, VAprinfoDivisionRecord()), L"Км-12345");
}

TEST(Situation, LoadWithoutDetectionOptionsRaisesTheirError)
{
    // The options stay unloaded after this test, so a later one that loads a situation has to call
    // Options() again.
    UnloadOptions();
    try
    {
        VSituation s(MakeAprinfo());
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("VDetectOptions"), std::string::npos) << e.what();
    }
}

TEST(Situation, MarkerLogHoldsBothListsPassportFirst)
{
    Options();
    VAprinfo a = MakeAprinfo();
    VSituation s(a);
    optest::TempDir dir;
    EXPECT_TRUE(s.WriteMarkers(dir.WFile("ride_apr_markers.log")));
    std::string bytes = optest::ReadAll(dir.File("ride_apr_markers.log"));
    // A fatal check, because substr(3) further down throws on a string shorter than three bytes.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Built with the same text functions as the markers themselves, so the comparison checks order
    // and separators; the wording is checked apart, by the search for the km post text.
    auto line = [](const VCoordMarker& m)
    { return ToNarrow(m.GetText() + L" " + m.timestamp.RuDateTimeW(2)); };
    std::string text = bytes.substr(3);
    // Readers accept LF and CR LF alike.
    std::string lf;
    for (char c : text)
        if (c != '\r')
            lf += c;
    // An empty line closes each list: the passport list has one marker here and the other has two.
    std::string expected = line(a.markers_passport.markers[0]) + "\n\n" +
                           line(a.markers.markers[0]) + "\n" + line(a.markers.markers[1]) + "\n\n";
    EXPECT_EQ(lf, expected);
    EXPECT_NE(lf.find("км столб 0x1f"), std::string::npos);

    // The folder does not exist: the write reports failure and must not create it.
    EXPECT_FALSE(s.WriteMarkers(dir.WFile("missing/folder/x.log")));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "missing"));
}
