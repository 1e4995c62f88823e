/*
 * Exercises the object that holds a ride's data: which member each numeric type code reaches, what
 * an ill-fitting code raises, how options and the speed sign choose a source, and how its file,
 * history and file names behave. Most cases ask a fresh VDataSet directly; a few first write or
 * attach a file in a temporary directory. The detection options are one shared instance, so the
 * cases that change values end with SetDefaults to keep later cases independent. Accessors take
 * type codes while records are saved under block types, and GetDataTypeBlockType connects the two.
 */
#include "baselib/exception.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/dataset/parameter_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace
{
// Sets the initialized flag by hand, with no options file involved. The reference is to the
// singleton itself, so a value set through it is seen by the code under test and stays until
// something resets it.
VDetectOptions& InitializedDetectOptions()
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetInitialized(true);
    return options;
}

// The message and details of the VSimpleException that f raises.
std::pair<std::wstring, std::wstring> Raised(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const VSimpleException& e)
    {
        return {e.GetMessage(), e.GetDetails()};
    }
    // Reached only when f returns normally. The failure is recorded without leaving the caller,
    // which then compares against two empty strings. An exception of an unrelated type is not
    // caught here and passes through.
    ADD_FAILURE() << "nothing raised";
    return {};
}

} // namespace

TEST(DataSet, ANewDataSetHoldsNothing)
{
    VDataSet ds;
    // Codes 1 to 265 are all the registry's codes except 0, the unknown type.
    for (int32_t code = 1; code <= 265; ++code)
        EXPECT_FALSE(ds.IsLoaded(code)) << code;
    EXPECT_EQ(ds.message, dsfix::NotLoaded);
    // The generic parameters exist from construction, before anything is loaded, so looking one up
    // in the map does not depend on a file.
    EXPECT_EQ(ds.parameters.size(), 84u);
    EXPECT_FALSE(ds.file.IsOpen());
    // The header has a usable default even though no file has been opened.
    EXPECT_EQ(ds.header[DATA_SET_HEADER_WAY_RANGE], 20);
    EXPECT_EQ(ds.GetSpeedSign(), 0);
    // Asking for a parameter that was not loaded raises nothing: the caller gets an empty object
    // and must look at IsLoaded or the status to tell.
    const VParameter& kurs = ds.GetParameter(26);
    EXPECT_FALSE(kurs.IsLoaded());
    EXPECT_EQ(kurs.GetCount(), 0u);
    EXPECT_EQ(kurs.GetStatus(), dsfix::NotLoaded);
}

TEST(DataSet, EveryAccessorCodeGivesItsMember)
{
    VDataSet ds;
    // These two arrays hold pointers that start out empty. A slot has to be filled before its
    // accessor can return a reference; with an empty slot the same call raises, as the error test
    // below checks.
    ds.anpReal[3] = std::make_shared<VAnpReal>();
    ds.psiReal[0] = std::make_shared<VPsiReal>();
    // Addresses are compared, not values, so the test proves that the accessor returns the member
    // itself and not an equal copy. The cast to const void* lets members of differing classes
    // share a table; it relies on the VParameter part starting at the member's own address.
    const std::vector<std::pair<int32_t, const void*>> parameters = {
        {7, &ds.speed},
        {78, &ds.midLevel},
        {79, &ds.midCurv},
        {80, &ds.midWidth},
        {81, &ds.midRichLeft},
        {82, &ds.midRichRight},
        {83, &ds.profile},
        {84, &ds.uniWear},
        {85, &ds.uniWearUnloaded},
        {86, &ds.sumWear},
        {87, &ds.widthCorrectionWear},
        {88, &ds.reducedWearLeft},
        {89, &ds.reducedWearRight},
        {94, &ds.diffProfile},
        {96, &ds.planOffset},
        {100, &ds.jaggyAccelerationHorizontal},
        {101, &ds.jaggyAccelerationVertical},
        {102, &ds.jaggyProfile},
        {103, &ds.levelZLine},
        {109, &ds.modelPlanOffset},
        {111, &ds.jaggyPlan},
        {112, &ds.aproxProfile},
        {113, &ds.course},
        {114, &ds.courseLeft},
        {115, &ds.courseRight},
        {116, &ds.idealCourse},
        {117, &ds.curvFromKurs},
        {118, &ds.midCurvFromKurs},
        {119, &ds.awmaCurv},
        {120, &ds.awmaLevel},
        {121, &ds.awmaCurvLow},
        {122, &ds.awmaLevelLow},
        {123, &ds.diffLevel},
        {124, &ds.diffLevelModel},
        {130, &ds.diffWidth},
        {131, &ds.nshabSdmi},
        {132, &ds.zshpSdmi},
        {133, &ds.krivLSdmi},
        {134, &ds.krivRSdmi},
        {135, &ds.krivLFSdmi},
        {136, &ds.krivRFSdmi},
        {137, &ds.ballastDepthPercent},
        {138, &ds.curveSections},
        {139, &ds.levelWeight},
        {140, &ds.weightedLevel},
        {145, &ds.climbingSpeed},
        {178, &ds.timestamp},
        {179, &ds.tilt},
        {180, &ds.uskSummary},
        {182, &ds.uskIntegral},
        {183, &ds.comfortIndicatorDiscrete},
        {197, &ds.uskBuksSumLeft},
        {198, &ds.uskBuksSumRight},
        {239, &ds.activeWidth}};
    for (const auto& [code, member] : parameters)
        EXPECT_EQ(static_cast<const void*>(&ds.GetParameter(code)), member) << code;
    // The second argument selects the array slot, so code 98 with 3 must reach anpReal[3].
    EXPECT_EQ(&ds.GetParameter(98, 3), ds.anpReal[3].get());
    EXPECT_EQ(&ds.GetParameter(146, 0), ds.psiReal[0].get());
    // Generic codes have no named member and live in the map under their own code. at() throws if
    // construction left one out, instead of quietly adding an empty entry.
    for (int32_t code : GenericFloatTypes)
        EXPECT_EQ(&ds.GetParameter(code), ds.parameters.at(code).get()) << code;
    EXPECT_EQ(&ds.GetParameter(243), ds.parameters.at(243).get());

    const std::vector<std::pair<int32_t, const void*>> doubles = {
        {57, &ds.gpsTime}, {58, &ds.gpsLatitude}, {59, &ds.gpsLongitude}, {60, &ds.gpsAltitude}};
    for (const auto& [code, member] : doubles)
        EXPECT_EQ(static_cast<const void*>(&ds.GetDoubleParameter(code)), member) << code;
    const std::vector<std::pair<int32_t, const void*>> ulongs = {
        {10, &ds.dpp},           {167, &ds.pprFileCode},   {168, &ds.pprKadrCode},
        {169, &ds.pprDpp},       {219, &ds.lsfNameLeft},   {220, &ds.lsfIndexLeft},
        {221, &ds.lsfNameRight}, {222, &ds.lsfIndexRight}, {240, &ds.zvSystemCoord},
        {244, &ds.localTime},    {245, &ds.rideTime}};
    for (const auto& [code, member] : ulongs)
        EXPECT_EQ(static_cast<const void*>(&ds.GetUlongParameter(code)), member) << code;
    const std::vector<std::pair<int32_t, const void*>> gaps = {
        {42, &ds.zazorLeft},     {43, &ds.zazorRight},     {44, &ds.magZazorLeft},
        {45, &ds.magZazorRight}, {171, &ds.railLenLeft},   {172, &ds.railLenRight},
        {241, &ds.pprZazorLeft}, {242, &ds.pprZazorRight}, {256, &ds.zvZazorLeft},
        {257, &ds.zvZazorRight}};
    for (const auto& [code, member] : gaps)
        EXPECT_EQ(static_cast<const void*>(&ds.GetZazorList(code)), member) << code;
    EXPECT_EQ(&ds.GetPictureList(165), &ds.pictures);
    EXPECT_EQ(&ds.GetPictureList(166), &ds.pprGraph);
    EXPECT_EQ(&ds.GetPictureList(260), &ds.zvPictures);
    EXPECT_EQ(&ds.GetZeroLine(223), &ds.zerolinePlan);
    EXPECT_EQ(&ds.GetZeroLine(224), &ds.zerolineLevel);
    EXPECT_EQ(&ds.GetZeroLine(225), &ds.zerolineRichLeft);
    EXPECT_EQ(&ds.GetZeroLine(226), &ds.zerolineRichRight);
    EXPECT_EQ(&ds.GetCurveList(22), &ds.curveMarks);
    EXPECT_EQ(&ds.GetCurveList(23), &ds.modelCurves);
    EXPECT_EQ(&ds.GetPlanElemList(93), &ds.planElemList);
    EXPECT_EQ(&ds.GetPlanElemList(97), &ds.modelPlanElemList);
    // Codes 93 and 97 each lead to two members, and only the accessor's name decides between the
    // plain list and the whole one. Codes 92 and 95 work the same way for the ideal plans.
    EXPECT_EQ(&ds.GetPlanElemListWhole(93), &ds.planElemListWhole);
    EXPECT_EQ(&ds.GetPlanElemListWhole(97), &ds.modelPlanElemListWhole);
    EXPECT_EQ(&ds.GetIdealPlan(92), &ds.idealPlan);
    EXPECT_EQ(&ds.GetIdealPlan(95), &ds.modelIdealPlan);
    EXPECT_EQ(&ds.GetIdealPlanWhole(92), &ds.idealPlanWhole);
    EXPECT_EQ(&ds.GetIdealPlanWhole(95), &ds.modelIdealPlanWhole);
    // Codes 96 and 109 are also answered by GetParameter in the table above, and both accessors
    // must give the same object.
    EXPECT_EQ(&ds.GetPlanOffset(96), &ds.planOffset);
    EXPECT_EQ(&ds.GetPlanOffset(109), &ds.modelPlanOffset);
}

TEST(DataSet, AccessorErrorsCarryTheirTexts)
{
    InitializedDetectOptions();
    VDataSet ds;
    const std::wstring prefix = L"Параметр ";
    const std::wstring as = L" не может быть возвращен как ";
    const std::wstring bad = L"Некорректный код параметра";
    // Two kinds of error are expected. A code of the wrong class puts its registry key between
    // prefix and as, with empty details; code 0 has an empty key, which leaves two spaces in a
    // row. A bad code or an unfilled slot gives the fixed text in bad, and the details then carry
    // either a readable name or the code in parentheses, such as (24).
    const struct
    {
        std::function<void()> call;
        std::wstring message;
        std::wstring details;
    } cases[] = {
        {[&] { ds.GetParameter(5); }, prefix + L"WAY_COORD" + as + L"VParameter", L""},
        {[&] { ds.GetParameter(98, 3); }, bad, L"Фактическое Анп для скорости ср взв"},
        {[&] { ds.GetParameter(146, 1); }, bad, L"Скорость нарастания Анп для скорости груз"},
        {[&] { ds.GetDoubleParameter(10); }, prefix + L"DPP" + as + L"VDoubleParameter", L""},
        {[&] { ds.GetUlongParameter(57); }, prefix + L"GPS_TIME" + as + L"VUlongParameter", L""},
        {[&] { ds.GetPictureList(208); }, prefix + L"TRACKMEASURE" + as + L"VPictureList", L""},
        {[&] { ds.GetZazorList(0); }, L"Параметр  не может быть возвращен как VZazorList", L""},
        {[&] { ds.GetZeroLine(7); }, prefix + L"SPEED" + as + L"VZeroLine", L""},
        {[&] { ds.GetCurveList(24); }, bad, L"(24)"},
        {[&] { ds.GetPlanElemList(92); }, bad, L"(92)"},
        {[&] { ds.GetIdealPlanWhole(93); }, bad, L"(93)"},
        {[&] { ds.GetPlanOffset(0); }, bad, L"(0)"},
    };
    for (const auto& c : cases)
    {
        const auto [message, details] = Raised(c.call);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(details, c.details);
    }
}

TEST(DataSet, NotLoadedMessageNamesTheType)
{
    // An empty reason leaves out the parentheses altogether; a non-empty one is appended after a
    // space.
    EXPECT_EQ(VDataSet::MakeNotLoadedMessage(26, L""),
              L"Не загружен параметр: " + GetDataTypeName(26));
    EXPECT_EQ(VDataSet::MakeNotLoadedMessage(26, dsfix::NotLoaded),
              L"Не загружен параметр: " + GetDataTypeName(26) + L" (" + dsfix::NotLoaded + L")");
}

TEST(DataSet, WidthChoiceFollowsTheOptionAndTheSpeedSign)
{
    VDetectOptions& options = InitializedDetectOptions();
    VDataSet ds;
    options.SetValue(L"WIDTH_SOURCE", L"авто");
    // Under the automatic setting a positive sign gives 33, the same code as the fixed rear
    // choice, a negative sign gives 32, the front one, and zero falls back to the standard 31.
    const std::pair<int, int32_t> automatic[] = {{1, 33}, {-1, 32}, {0, 31}};
    for (const auto& [sign, code] : automatic)
    {
        ds.SetSpeedSign(sign);
        EXPECT_EQ(ds.GetWidthType(), code) << sign;
    }
    // The loop above leaves the speed sign at 0, where the automatic choice would be 31. Getting
    // 65, 32 and 33 here shows that a fixed option overrides the sign.
    const std::pair<const wchar_t*, int32_t> fixed[] = {
        {L"ППР", 65}, {L"спереди", 32}, {L"сзади", 33}, {L"стандарт", 31}};
    for (const auto& [value, code] : fixed)
    {
        options.SetValue(L"WIDTH_SOURCE", value);
        EXPECT_EQ(ds.GetWidthType(), code) << value;
    }
    // A failed EXPECT does not end the test, so this reset is still reached after a mismatch.
    options.SetDefaults();
}

TEST(DataSet, GapAndPictureChoices)
{
    VDetectOptions& options = InitializedDetectOptions();
    VDataSet ds;
    const struct
    {
        const wchar_t* value;
        int32_t left;
        int32_t right;
        const void* leftList;
    } gaps[] = {{L"стандарт", 42, 43, &ds.zazorLeft},
                {L"ППР", 241, 242, &ds.pprZazorLeft},
                {L"Зивертон", 256, 257, &ds.zvZazorLeft}};
    for (const auto& g : gaps)
    {
        options.SetValue(L"ZAZOR_SOURCE", g.value);
        // A negative side means left; zero counts as right. The function is free-standing and
        // takes its source from the shared options, not from the data set.
        EXPECT_EQ(GetZazorType(-1), g.left);
        EXPECT_EQ(GetZazorType(1), g.right);
        EXPECT_EQ(GetZazorType(0), g.right);
        EXPECT_EQ(static_cast<const void*>(&ds.GetZazorListLeft()), g.leftList);
        // Code 261 has no fixed list: it resolves to whichever left list ZAZOR_SOURCE currently
        // selects.
        EXPECT_EQ(&ds.GetZazorList(261), &ds.GetZazorListLeft());
    }
    options.SetValue(L"PICTURE_SOURCE", L"Зивертон");
    EXPECT_EQ(ds.GetPictureType(), 260);
    options.SetValue(L"PICTURE_SOURCE", L"стандарт");
    EXPECT_EQ(ds.GetPictureType(), 165);
    options.SetDefaults();
}

TEST(DataSet, AvailableWidthIsTheFirstStoredGauge)
{
    VDataSet ds;
    EXPECT_EQ(ds.GetAvailableWidthType(), 0); // no file
    optest::TempDir dir;
    // Mode 3 is used where the file is yet to be created; the next test reopens an existing one
    // with mode 2. An open file without records still offers no width, hence 0.
    ds.file.Open(dir.WFile("w.o5f"), 3);
    EXPECT_EQ(ds.GetAvailableWidthType(), 0);
    // The records go in under the block type of code 31, which is 104, while HasBlock below is
    // asked by type code. A failed save would make the remaining checks meaningless, so it stops
    // the test.
    ASSERT_TRUE(paramtest::SaveRecords<float>(ds.file, GetDataTypeBlockType(31), {1.f, 2.f}, 4));
    EXPECT_TRUE(ds.HasBlock(31));
    EXPECT_FALSE(ds.HasBlock(32));
    EXPECT_FALSE(ds.HasBlock(5)); // not stored in files
    EXPECT_EQ(ds.GetAvailableWidthType(), 31);
}

TEST(DataSet, DestroyingADataSetClosesItsFileUnchanged)
{
    optest::TempDir dir;
    const std::string path = dir.File("ride.o5f");
    {
        VBaseDataFile f;
        f.Open(dir.WFile("ride.o5f"), 3);
        ASSERT_TRUE(paramtest::SaveRecords<double>(f, 11, {0.0, 1.0}, 5));
        // A ride without a direction code names its way by the second
        // identification.
        f.GetHeaderRecord()[MAIN_FILE_SECOND_ID - 68] = 1;
        // The file is closed before its bytes are read, so the snapshot is of the finished file.
        f.Close();
    }
    const std::string before = optest::ReadAll(path);
    {
        // The inner scope ends the data set's life before the comparison. The history entry leaves
        // it with an unsaved change at that moment, and destruction must drop the change, not
        // write it.
        auto ds = std::make_shared<VDataSet>();
        ds->file.Open(dir.WFile("ride.o5f"), 2);
        ds->AddHistory(L"changed in memory only");
        EXPECT_TRUE(ds->file.IsOpen());
    }
    EXPECT_EQ(optest::ReadAll(path), before);
}

TEST(DataSet, AddHistoryMarksTheTypeChanged)
{
    VDataSet ds;
    ds.AddHistory(L"a");
    ds.AddHistory(5, L"b");
    // Code 21 is the history itself. Adding an entry marks that type both loaded and changed,
    // whatever code the entry carries.
    EXPECT_TRUE(ds.IsChanged(21));
    EXPECT_TRUE(ds.IsLoaded(21));
    EXPECT_TRUE(ds.loadedTypes.at(21));
    ASSERT_EQ(ds.history.GetCount(), 2u);
    // An entry added without a code is stored with code 0.
    EXPECT_EQ(ds.history.GetItem(0).code, 0);
    EXPECT_EQ(ds.history.GetItem(1).code, 5);
    EXPECT_EQ(ds.history.GetItem(1).text, L"b");
}

TEST(DataSet, DataFileNames)
{
    VDetectOptions& options = InitializedDetectOptions();
    VAprinfo aprinfo;
    aprinfo.dirCode = L"D";
    aprinfo.wayName = L"1";
    options.SetValue(L"APPEND_VPS_TO_FILENAME", L"Да");
    options.SetValue(L"VPS", L"T");
    // The number is written in base 36 with lower-case digits: 100 = 2 * 36 + 28, and 28 is s,
    // giving 2s.
    EXPECT_EQ(MakeDataFileName(aprinfo, 100), L"T_D_1_2s");
    // An empty VPS drops its underscore too, so the name does not begin with a separator.
    options.SetValue(L"VPS", L"");
    EXPECT_EQ(MakeDataFileName(aprinfo, 100), L"D_1_2s");
    // Zero and negative numbers produce no digits, but the underscore before them stays.
    EXPECT_EQ(MakeDataFileName(aprinfo, 0), L"D_1_");
    EXPECT_EQ(MakeDataFileName(aprinfo, -5), L"D_1_");
    // 36 * 36 is the first number that needs three digits.
    EXPECT_EQ(MakeDataFileName(aprinfo, 36 * 36), L"D_1_100");
    options.SetValue(L"VPS", L"T");
    // With appending switched off the prefix is left out although VPS is set.
    options.SetValue(L"APPEND_VPS_TO_FILENAME", L"Нет");
    EXPECT_EQ(MakeDataFileName(aprinfo, 35), L"D_1_z");

    // The colon in the way name becomes an underscore in the path, so 1:2 contributes 1_2. The
    // prefix option is still off, and the .o5f extension is added here.
    aprinfo.wayName = L"1:2";
    const VFileName path = MakeDataFilePath(L"/data/rides", aprinfo, 100);
    EXPECT_EQ(path.GetName(), L"D_1_2_2s.o5f");
    options.SetDefaults();
}
