// Wear by rail role, width-correction wear, reduced wear and the active
// gauge of a ride written to a measurement file.
#include "calclib/calc/wear.h"

#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t WEAR_FRAMES = 30;

// A ride of 30 frames (coordinates 100..129) whose wear channels hold the
// value code / 10 on every frame, for the codes given.
struct WearRide
{
    // Codes decide what is written: an entry of special whose code is not in codes is ignored,
    // because the loop goes over codes alone.
    explicit WearRide(const std::vector<int32_t>& codes,
                      const std::map<int32_t, std::vector<float>>& special = {})
        : file(WEAR_FRAMES, 60.0f,
               [&](VBaseDataFile& f)
               {
                   for (int32_t code : codes)
                   {
                       // The value identifies its channel: code 71 gives 7.1 on all 30 frames, so
                       // a test can tell from a result which channel it was taken from.
                       std::vector<float> v(WEAR_FRAMES, static_cast<float>(code) / 10);
                       // A special vector replaces the whole channel, not single frames, so its
                       // length sets how many values are written for that code.
                       if (special.contains(code))
                           v = special.at(code);
                       EXPECT_TRUE(dsfix::SaveType<float>(f, code, v));
                   }
               })
    {
    }

    dsfix::RideFile file;
};

// Curve marks: frames 5..14 curve to the right (+1), 20..27 to the left.
void WearCurveMarks(VDataSet& ds)
{
    // The marks 0, 100, 100, 0 form a trapezoid. The tests sample frame 10 inside the right-hand
    // curve and frame 23 inside the left-hand one, while frames 2 and 17 lie on the straight
    // parts.
    VCurveList& curves = ds.GetCurveList(22);
    VCurve right(false);
    for (uint64_t f : {5, 7, 12, 14})
        right.AddPlanMark(f, f == 5 || f == 14 ? 0 : 100);
    VCurve left(false);
    for (uint64_t f : {20, 22, 25, 27})
        left.AddPlanMark(f, f == 20 || f == 27 ? 0 : -100);
    curves.AddItem(right);
    curves.AddItem(left);
    // The list is filled by hand here, so it also has to be marked as loaded by hand; without
    // curves the orientation comes from the passport instead.
    curves.SetLoaded(true);
}

// A-priori information: a passport curve to the left over [110, 120) and
// the rail type over the whole ride.
VAprinfo WearAprinfo(int32_t railType)
{
    VAprinfo a(1);
    a.isLoaded = true;
    a.absCoordBase = 0;
    a.absCoordEnd = 1000;
    // Coordinate 100 is frame 0, so this half-open range covers frames 10..19. It overlaps the
    // right-hand curve marks on frames 10..14 with the opposite sign, and a test that expects the
    // right-hand value on frame 10 thereby also shows that the marks win over the passport.
    auto plan = sitfix::Range<VAprinfoPlanCurve>(110, 120);
    plan.isThere = true;
    plan.orientation = -1;
    a.crvPassport.curvePlanList.Add(plan);
    auto rail = sitfix::Range<VAprinfoRailRecord>(0, 1000);
    rail.value = railType;
    a.railsType.Add(rail);
    return a;
}

// Sets up an open data set without loading a parameter. The a-priori information is assigned after
// the opening, with rail type 0, and a test that needs another rail type overwrites it afterwards.
// A failed ASSERT here leaves only this function, not the calling test.
void WearOpen(VDataSet& ds, const WearRide& ride, bool curves)
{
    // False without stored a-priori information; the file is open.
    ds.OpenFile(ride.file.Name(), 1);
    ASSERT_TRUE(ds.file.IsOpen());
    ds.aprinfo = WearAprinfo(0);
    if (curves)
        WearCurveMarks(ds);
}

// One detection option changed, the others as they are.
void WearOption(const std::wstring& name, const std::wstring& value)
{
    // The options are one shared instance, so a change outlives the data set it was made for and
    // has to be set again by a test that needs another value.
    VSingleton<VDetectOptions>::Instance().SetValue(name, value);
}

const std::vector<int32_t> ALL_WEAR = {46, 47, 70, 71, 72, 73, 74, 75, 76, 77};
} // namespace

// Type 84 takes the first channel of a pair on a right-hand curve and the second on a left-hand
// one, and 85 does the reverse. The source picks the pair, 70/71 or 74/75. Type 86 follows the
// sides of 84 but stays with 70/71 even when the source asks for the working face.
TEST(RoleWear, ChannelPairsFollowTheSourceAndTheTotalFlag)
{
    dsfix::ProgramOptions();
    WearOption(L"USE_P50_CORRECTION", L"Нет");
    struct Case
    {
        int32_t type;
        const wchar_t* source;
        float right; // the channel value on a right-hand curve (+1)
        float left;  // on a left-hand curve (-1)
        const wchar_t* line;
    } cases[] = {
        {84, L"ППР", 7.0f, 7.1f,
         L"Износ по нагруженной нити: используются данные ППР суммарного износа"},
        {85, L"ППР", 7.1f, 7.0f,
         L"Износ по ненагруженной нити: используются данные ППР суммарного износа"},
        {84, L"ППР по рабочей грани", 7.4f, 7.5f,
         L"Износ по нагруженной нити: используются данные ППР износа внутренней грани"},
        {85, L"ППР по рабочей грани", 7.5f, 7.4f,
         L"Износ по ненагруженной нити: используются данные ППР износа внутренней грани"},
        {86, L"ППР по рабочей грани", 7.0f, 7.1f,
         L"Износ по нагруженной нити: используются данные ППР суммарного износа"},
    };
    WearRide ride(ALL_WEAR);
    for (const Case& c : cases)
    {
        WearOption(L"WEAR_SOURCE", c.source);
        // A fresh data set for each case, so that the parameter is computed under the source just
        // set and not taken from an earlier load.
        VDataSet ds;
        WearOpen(ds, ride, true);
        // The capture starts after the file is open, so the exact comparison below sees what the
        // load itself logs.
        VLogCapture log(VLogCapture::EveryLevel{});
        ASSERT_TRUE(ds.Load(c.type)) << ds.message;
        EXPECT_EQ(log.At(4), std::vector<std::wstring>{c.line}) << c.type;
        const VParameter& p = ds.GetParameter(c.type);
        ASSERT_EQ(p.GetCount(), WEAR_FRAMES);
        EXPECT_EQ(p.GetStatus(), L"");
        EXPECT_FLOAT_EQ(p.GetValues()[10], c.right) << c.type << " " << c.source;
        EXPECT_FLOAT_EQ(p.GetValues()[23], c.left) << c.type << " " << c.source;
        EXPECT_EQ(p.GetValues()[2], 0.0f);
        EXPECT_EQ(p.GetValues()[17], 0.0f);
    }
}

TEST(RoleWear, StraightTrackGivesZeroAndLeavesTheFaultBitAlone)
{
    dsfix::ProgramOptions();
    WearRide ride(ALL_WEAR);
    VDataSet ds;
    WearOpen(ds, ride, true);
    for (int32_t code : {70, 71})
    {
        ASSERT_TRUE(ds.Load(code));
        // The bits go on after the channels are loaded and before the role wear is computed from
        // them: frame 2 lies on straight track, frame 10 on the right-hand curve.
        ds.GetParameter(code).GetCorrupt()->Set(2);
        ds.GetParameter(code).GetCorrupt()->Set(10);
    }
    for (int32_t type : {84, 85, 86})
    {
        ASSERT_TRUE(ds.Load(type)) << ds.message;
        const VParameter& p = ds.GetParameter(type);
        // With no curve there is no chosen channel, so the value is zero and the fault set on
        // frame 2 of both channels is not taken over.
        EXPECT_EQ(p.GetValues()[2], 0.0f);
        EXPECT_FALSE(p.IsCorrupt(2)) << type;
    }
    // On the curve the chosen channel's bit is taken over (the left rail,
    // outer on a right-hand curve).
    EXPECT_TRUE(ds.GetParameter(86).IsCorrupt(10));
    EXPECT_FALSE(ds.GetParameter(86).IsCorrupt(11));
}

TEST(RoleWear, OrientationFromThePassportWithoutCurveMarks)
{
    dsfix::ProgramOptions();
    WearOption(L"WEAR_SOURCE", L"ППР");
    WearOption(L"USE_P50_CORRECTION", L"Нет");
    WearRide ride(ALL_WEAR);
    VDataSet ds;
    WearOpen(ds, ride, false);
    VLogCapture log(VLogCapture::EveryLevel{});
    ASSERT_TRUE(ds.Load(84)) << ds.message;
    // Missing curve marks are logged at level 2 but do not fail the load.
    EXPECT_TRUE(log.Holds(L"Объединенный износ: кривые на загружены", 2));
    const std::vector<float>& v = ds.GetParameter(84).GetValues();
    // The passport curve to the left covers coordinates 110..119.
    EXPECT_EQ(v[9], 0.0f);
    // Left-hand orientation selects channel 71, hence 7.1 on frames 10 and 19; the neighbours 9
    // and 20 check both edges of the half-open range.
    EXPECT_FLOAT_EQ(v[10], 7.1f);
    EXPECT_FLOAT_EQ(v[19], 7.1f);
    EXPECT_EQ(v[20], 0.0f);
}

TEST(RoleWear, MissingChannelLogsAndGivesZeroWithTheFaultBit)
{
    dsfix::ProgramOptions();
    WearOption(L"WEAR_SOURCE", L"ППР");
    WearOption(L"USE_P50_CORRECTION", L"Нет");
    // Channel 70 is there and 71 is not, so one side of the pair can still be answered.
    WearRide ride({70, 76, 77});
    VDataSet ds;
    WearOpen(ds, ride, true);
    VLogCapture log(VLogCapture::EveryLevel{});
    ASSERT_TRUE(ds.Load(84)) << ds.message;
    EXPECT_EQ(log.At(2), std::vector<std::wstring>{L"Не загружен износ: " + GetDataTypeName(71)});
    const VParameter& p = ds.GetParameter(84);
    // The zero alone would look like straight track; the fault bit is what tells the two apart, as
    // the clean frame 2 below shows.
    EXPECT_EQ(p.GetValues()[23], 0.0f);
    EXPECT_TRUE(p.IsCorrupt(23)) << "the left-hand curve needs the missing 71";
    EXPECT_FLOAT_EQ(p.GetValues()[10], 7.0f);
    EXPECT_FALSE(p.IsCorrupt(10));
    EXPECT_FALSE(p.IsCorrupt(2));
}

TEST(RoleWear, P50CorrectionHeldAtZero)
{
    dsfix::ProgramOptions();
    WearOption(L"WEAR_SOURCE", L"ППР");
    WearRide ride({70, 71});
    VDataSet ds;
    WearOpen(ds, ride, true);
    // Replaces the rail type 0 given by WearOpen. The correction option is not switched off here,
    // unlike in the tests above.
    ds.aprinfo = WearAprinfo(5);
    ASSERT_TRUE(ds.Load(84)) << ds.message;
    // 7.1 less the 5 mm of rail type 5 on the left-hand curve.
    EXPECT_NEAR(ds.GetParameter(84).GetValues()[23], 2.1f, 1e-5);
}

// Tuning values are read once per process: WEAR_FORCE_OVER_ZERO in a child.
TEST(RoleWear, P50CorrectionBelowZeroWithoutTheTuningFlag)
{
    // The flag has to be in the profile before the process starts, so the test body runs in a
    // child process with this folder as its root.
    const auto root = testprofile::MakeTempFolder("profile");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "WEAR_FORCE_OVER_ZERO=0\n");
    // A non-fatal check, so the folder is removed even when the child fails.
    EXPECT_EQ(testprofile::RunChildTest("RoleWearChild.DISABLED_P50BelowZero", root), 0);
    std::filesystem::remove_all(root);
}

namespace
{
// 3 mm of wear on rail type 5: 3 - 5.
float WearP50OnThree()
{
    dsfix::ProgramOptions();
    WearOption(L"WEAR_SOURCE", L"ППР");
    // Only channel 71 is lowered to 3, because frame 23 lies on the left-hand curve and type 84
    // reads 71 there.
    WearRide ride({70, 71}, {{71, std::vector<float>(WEAR_FRAMES, 3.0f)}});
    VDataSet ds;
    ds.OpenFile(ride.file.Name(), 1);
    WearCurveMarks(ds);
    ds.aprinfo = WearAprinfo(5);
    EXPECT_TRUE(ds.Load(84)) << ds.message;
    // at() throws if the load left fewer than 24 values, where plain indexing would read past the
    // end.
    return ds.GetParameter(84).GetValues().at(23);
}
} // namespace

TEST(RoleWear, P50CorrectionOfThreeOnRailType5)
{
    // 3 - 5 = -2 is raised to 0 under the default tuning.
    EXPECT_EQ(WearP50OnThree(), 0.0f);
}

// The DISABLED_ prefix keeps this out of a normal run, where the default tuning would give 0 and
// not -2; the parent test above starts it by name.
TEST(RoleWearChild, DISABLED_P50BelowZero)
{
    EXPECT_EQ(WearP50OnThree(), -2.0f);
    testprofile::MarkChildRan();
}

TEST(WidthCorrectionWear, SourcesAndFallbackToTheStandardSensors)
{
    dsfix::ProgramOptions();
    WearOption(L"USE_P50_CORRECTION", L"Нет");
    // The width-correction source lives in a different options object from WEAR_SOURCE, so the two
    // can disagree.
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    struct Case
    {
        std::vector<int32_t> codes;
        const wchar_t* source;
        float right, left;
    } cases[] = {
        {ALL_WEAR, L"ППР", 7.0f, 7.1f},
        {ALL_WEAR, L"ППР по рабочей грани", 7.4f, 7.5f},
        // An outer-face channel missing: the standard sensors 47 and 46.
        {{46, 47, 70, 71, 73, 74, 75}, L"ППР по рабочей грани", 4.6f, 4.7f},
        {{46, 47, 71}, L"ППР", 4.6f, 4.7f},
    };
    // The fallback switches both sides together. In the last case 71 is present, yet the left-hand
    // value is 4.7 and not 7.1, because its partner 70 is missing.
    for (const Case& c : cases)
    {
        calc.SetValue(L"WIDTH_CORRECTION_WEAR_SOURCE", c.source);
        // Both sources are set alike, since a difference is logged at level 2 and the check below
        // expects nothing there.
        WearOption(L"WEAR_SOURCE", c.source);
        WearRide ride(c.codes);
        VDataSet ds;
        WearOpen(ds, ride, true);
        VLogCapture log(VLogCapture::EveryLevel{});
        ASSERT_TRUE(ds.Load(87)) << ds.message;
        EXPECT_TRUE(log.At(2).empty());
        const std::vector<float>& v = ds.GetParameter(87).GetValues();
        EXPECT_FLOAT_EQ(v[10], c.right) << c.source;
        EXPECT_FLOAT_EQ(v[23], c.left) << c.source;
        EXPECT_EQ(v[2], 0.0f);
    }

    // A source that differs from WEAR_SOURCE is warned about; the fault bit
    // is only ever set.
    calc.SetValue(L"WIDTH_CORRECTION_WEAR_SOURCE", L"ППР");
    WearOption(L"WEAR_SOURCE", L"ППР по рабочей грани");
    WearRide ride(ALL_WEAR);
    VDataSet ds;
    WearOpen(ds, ride, true);
    ASSERT_TRUE(ds.Load(70));
    // Frame 11 is on the right-hand curve, where channel 70 is the chosen one, so its fault must
    // reach type 87.
    ds.GetParameter(70).GetCorrupt()->Set(11);
    VLogCapture log(VLogCapture::EveryLevel{});
    ASSERT_TRUE(ds.Load(87)) << ds.message;
    EXPECT_EQ(log.At(2), std::vector<std::wstring>{L"Настройка источника износа для вычисления "
                                                   L"поправки к ШК отличается от основной "
                                                   L"настройки."});
    EXPECT_TRUE(ds.GetParameter(87).IsCorrupt(11));
    EXPECT_FALSE(ds.GetParameter(87).IsCorrupt(10));

    // Nothing to take it from.
    WearRide none({70, 72});
    VDataSet empty;
    // Channel 70 lacks its partner 71, and the standard sensors 46 and 47 are absent too, so the
    // fallback also fails.
    WearOpen(empty, none, true);
    EXPECT_FALSE(empty.Load(87));
    EXPECT_FALSE(empty.GetParameter(87).IsLoaded());
    EXPECT_EQ(empty.GetParameter(87).GetStatus(), L"Необходимый параметр не загружен");
    // The options are shared by the whole process, so the changed source is put back for later
    // tests.
    calc.SetDefaults();
}

TEST(ReducedWear, VerticalPlusHalfTheTotal)
{
    dsfix::ProgramOptions();
    std::vector<float> vertical(WEAR_FRAMES, 1.0f);
    vertical[3] = 2.0f;
    WearRide ride({70, 71, 76, 77}, {{76, vertical}});
    VDataSet ds;
    WearOpen(ds, ride, false);
    ASSERT_TRUE(ds.Load(76));
    ASSERT_TRUE(ds.Load(70));
    // One fault in each of the two inputs, on different frames: either is enough to mark the
    // result.
    ds.GetParameter(76).GetCorrupt()->Set(4);
    ds.GetParameter(70).GetCorrupt()->Set(5);
    ASSERT_TRUE(ds.Load(88)) << ds.message;
    const VParameter& left = ds.GetParameter(88);
    ASSERT_EQ(left.GetCount(), WEAR_FRAMES);
    // Type 88 combines channels 76 and 70, so 1 + 3.5 = 4.5 here and 5.5 on frame 3. Type 89 below
    // does the same with 77 and 71: 7.7 + 3.55 = 11.25.
    EXPECT_FLOAT_EQ(left.GetValues()[0], 1.0f + 7.0f * 0.5f);
    EXPECT_FLOAT_EQ(left.GetValues()[3], 2.0f + 7.0f * 0.5f);
    EXPECT_TRUE(left.IsCorrupt(4));
    EXPECT_TRUE(left.IsCorrupt(5));
    EXPECT_FALSE(left.IsCorrupt(6));
    EXPECT_FALSE(left.IsLoaded()) << "the reduced wear never marks itself loaded";
    ASSERT_TRUE(ds.Load(89)) << ds.message;
    EXPECT_FLOAT_EQ(ds.GetParameter(89).GetValues()[0], 7.7f + 7.1f * 0.5f);

    WearRide partial({70});
    VDataSet missing;
    WearOpen(missing, partial, false);
    EXPECT_FALSE(missing.Load(88));
    EXPECT_EQ(missing.GetParameter(88).GetStatus(), L"Необходимый параметр не загружен");
}

// A named source ignores the direction: sign 1 with the front source gives 32, although the
// automatic source picks 33 for the same sign. Only the automatic source follows the sign: -1
// gives 32, 0 gives 31 and 1 gives 33.
TEST(ActiveWidth, ChannelBySourceAndMovementDirection)
{
    dsfix::ProgramOptions();
    struct Case
    {
        const wchar_t* source;
        int sign;
        int32_t channel;
    } cases[] = {
        {L"ППР", 0, 65},      {L"спереди", 1, 32},  {L"сзади", -1, 33}, {L"стандарт", 1, 31},
        {L"авто", -1, 32},    {L"авто", 0, 31},     {L"авто", 1, 33},
    };
    WearRide ride({31, 32, 33, 65});
    for (const Case& c : cases)
    {
        WearOption(L"WIDTH_SOURCE", c.source);
        VDataSet ds;
        WearOpen(ds, ride, false);
        // The direction has to be set before the load, which is when the channel is chosen.
        ds.SetSpeedSign(c.sign);
        VLogCapture log(VLogCapture::EveryLevel{});
        ASSERT_TRUE(ds.Load(239)) << ds.message;
        EXPECT_EQ(log.At(4), std::vector<std::wstring>{L"Активный канал ШК: " +
                                                       GetDataTypeName(c.channel)});
        EXPECT_FLOAT_EQ(ds.GetParameter(239).GetValues()[0], c.channel / 10.0f) << c.source;
    }
    // The channel missing.
    WearOption(L"WIDTH_SOURCE", L"стандарт");
    WearRide front({32});
    VDataSet ds;
    WearOpen(ds, front, false);
    // Channel 32 is present but is not used as a substitute for the missing 31.
    EXPECT_FALSE(ds.Load(239));
    EXPECT_EQ(ds.GetParameter(239).GetStatus(), L"Необходимый параметр не загружен");
    sitfix::Options().SetDefaults();
}
