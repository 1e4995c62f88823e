#include "rt/ride/ride_processor.h"
#include "rt/ride/convert.h"
#include "rt/ride/start_ride_data.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <cctype>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <tuple>

namespace fs = std::filesystem;

namespace
{
// The test profile is made before anything reads the user's folders (the
// fixture's members do, before SetUp): the temporary folder the fixture
// empties must be this process's, never the user's.
const fs::path& rideProcessorProfile = testprofile::Profile();

class VRecordedRideNotices : public VNoticeInterface
{
public:
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override
    {
        notices.emplace_back(kind, caption, text);
    }
    // The notices of the ride store; the rest are of the outputs (workbooks,
    // tapes, pages), which a full disk fails as well.
    std::vector<std::wstring> StoreTexts() const
    {
        std::vector<std::wstring> texts;
        for (const auto& [kind, caption, text] : notices)
            if (text.starts_with(L"Нет места на диске") ||
                text.starts_with(L"Не удалось записать данные поездки"))
                texts.push_back(text);
        return texts;
    }
    // Every notice so far, one a line, for a failure's message.
    std::string Listing() const
    {
        std::string out;
        for (const auto& [kind, caption, text] : notices)
            out += ToUtf8(caption + L": " + text) + "\n";
        return out;
    }
    std::vector<std::tuple<VNoticeKind, std::wstring, std::wstring>> notices;
};

// A detector that records what reaches it in a shared event list and makes
// an overstep of each frame; its output stays held back (Ready false) until
// Flush when holdBack is set. Throws at the chosen Put.
class VFakeRideDetector : public VFrameDetector
{
public:
    VFakeRideDetector(std::string name, std::vector<std::string>& events, bool holdBack = false)
        : name(std::move(name)), events(events), released(!holdBack)
    {
    }
    void Put(const VRtParameterPtr& frame) override
    {
        events.push_back(name);
        seen.push_back(frame->absCoord);
        ++puts;
        if (puts == throwAt)
            throw std::runtime_error("сбой детектора");
        if (puts == throwOtherAt)
            throw 42;
        output.push_back(rtkit::Overstep(5, frame->absCoord));
    }
    bool Ready() const override { return released && !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VBasicOverstepPtr& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }
    void Flush() override
    {
        events.push_back(name + ".flush");
        released = true;
    }
    void Finish() override { events.push_back(name + ".finish"); }

    std::string name;
    std::vector<std::string>& events;
    bool released;
    int puts = 0;
    int throwAt = -1;
    int throwOtherAt = -1;
    // The coordinates of the frames put, those that raised included.
    std::vector<double> seen;
    std::deque<VBasicOverstepPtr> output;
};

// Passes km records on, counting them.
class VFakeKmRater : public VQueuedProcessor<VRTKmDataPtr, VRTKmDataPtr>
{
public:
    explicit VFakeKmRater(int& count) : count(count) {}
    void Put(const VRTKmDataPtr& km) override
    {
        ++count;
        output.push_back(km);
    }
    int& count;
};

// A route of one section of the synthetic way.
VRtStartRideData RideOf(size_t sections = 1)
{
    VRtStartRideData ride;
    ride.route.resize(sections);
    ride.rideType = 2;
    ride.shiftChief = L"Иванов";
    return ride;
}

// The frame at x with the frame number i, on straight and level track (no
// curve or level run holds frames back).
VRtParameter RideFrame(uint32_t i, double x)
{
    VRtParameter f = *rtkit::Frame(x);
    f.frameNumber = i;
    f.correctedCoord = x;
    rtkit::Valid(f.curv, 0);
    rtkit::Valid(f.level, 0);
    return f;
}

std::string ReadRideText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Options under which a frame passes the input chain at once and the main
// chain after a short delay (the mean window): for the tests of the flow.
const rtkit::Settings FLOW_SETTINGS = {
    {L"JOINT_CALCULATOR", L"Нет"},       {L"USE_ZAZOR_LEFT", L"Нет"},
    {L"USE_ZAZOR_RIGHT", L"Нет"},        {L"ENABLE_COORDINATES_CORRECTION", L"Нет"},
    {L"USE_TRASH_FILTER", L"Нет"},       {L"GPS_TIME_INTERPOLATION", L"Нет"},
    {L"VERIFY_TIME", L"Нет"},            {L"USE_GRADIENT", L"Нет"},
    {L"SHOW_INVALID_COORD", L"Да"},
};

class RideProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testprofile::Profile();
        ridetest::ClearTempRoot();
        rtkit::Calc();
        rtkit::Detect();
        aprinfo = sitfix::MakeAprinfo();
    }

    std::unique_ptr<VRtRideProcessor> Make()
    {
        return std::make_unique<VRtRideProcessor>(root.Wide(), L"сеть", &notices);
    }

    TempFolder root;
    VAprinfo aprinfo;
    VRecordedRideNotices notices;
    std::vector<std::string> events;
};

using RideStageNames = std::vector<std::wstring>;

const RideStageNames DEFAULT_MAIN_STAGES = {L"VParameterWriter",       L"VTrashFilter",
                            L"VGPSTimeInterpolation",  L"VVerifyTime",
                            L"VProfileCalculator",     L"VMeanCalculatorExperiment",
                            L"VMarkerDetector",        L"VCurveDetector",
                            L"VCurveDetector",         L"VCoordCorrector",
                            L"VCorrectionVerificator", L"VCurveDetector",
                            L"VCurveDetector",         L"VLevelWeightCalculator",
                            L"VLevelWeightCalculator", L"VZeroLineCreator",
                            L"VSwitchDetector",        L"VJointDetector",
                            L"VInvalidCoordFilter"};

RideStageNames WithoutStage(RideStageNames names, const std::wstring& name)
{
    names.erase(std::find(names.begin(), names.end(), name));
    return names;
}
} // namespace

TEST_F(RideProcessorTest, StagesFollowTheOptions)
{
    const RideStageNames gaps = {L"VZazorCalculatorLeft",     L"VZazorCalculatorRight",
                        L"VRailCalculatorLeft",      L"VRailCalculatorRight",
                        L"VButtstrapCalculatorLeft", L"VButtstrapCalculatorRight",
                        L"VZazorValidator",          L"VZazorValidator"};
    RideStageNames corrected = WithoutStage(DEFAULT_MAIN_STAGES, L"VParameterWriter");
    corrected.insert(corrected.end() - 1, L"VParameterWriter");
    RideStageNames plainMean = DEFAULT_MAIN_STAGES;
    plainMean[5] = L"VMeanCalculator";
    struct Case
    {
        rtkit::Settings settings;
        RideStageNames input;
        RideStageNames main;
    };
    const std::vector<Case> cases = {
        {{}, {L"VJointCalculator", L"VJointValidator"}, DEFAULT_MAIN_STAGES},
        {{{L"ZAZOR_CORRUPT_DETECTION", L"Нет"}}, {L"VJointCalculator"}, DEFAULT_MAIN_STAGES},
        {{{L"JOINT_CALCULATOR", L"Нет"}}, gaps, DEFAULT_MAIN_STAGES},
        // The left validator stays, after the butt-strap calculators.
        {{{L"JOINT_CALCULATOR", L"Нет"}, {L"USE_MAG_ZAZOR_LEFT", L"Нет"}},
         WithoutStage(gaps, L"VZazorCalculatorLeft"),
         DEFAULT_MAIN_STAGES},
        {{{L"JOINT_CALCULATOR", L"Нет"}, {L"USE_ZAZOR_LEFT", L"Нет"}, {L"USE_ZAZOR_RIGHT", L"Нет"}},
         {},
         DEFAULT_MAIN_STAGES},
        {{{L"SAVE_CORRECTED_COORDINATE", L"Да"}}, {L"VJointCalculator", L"VJointValidator"}, corrected},
        {{{L"MEAN_CALC_EXPERIMENT", L"Нет"}}, {L"VJointCalculator", L"VJointValidator"}, plainMean},
        {{{L"REQUEST_PPR_DATA", L"Да"}},
         {L"VParameterSourcePPR", L"VJointCalculator", L"VJointValidator"},
         DEFAULT_MAIN_STAGES},
        // The zero-line creator needs one of its four channels.
        {{{L"USE_RICH_LEFT", L"Нет"}, {L"USE_RICH_RIGHT", L"Нет"}, {L"USE_LEVEL", L"Нет"}},
         {L"VJointCalculator", L"VJointValidator"},
         DEFAULT_MAIN_STAGES},
        {{{L"USE_RICH_LEFT", L"Нет"},
          {L"USE_RICH_RIGHT", L"Нет"},
          {L"USE_LEVEL", L"Нет"},
          {L"USE_CURV", L"Нет"}},
         {L"VJointCalculator", L"VJointValidator"},
         WithoutStage(DEFAULT_MAIN_STAGES, L"VZeroLineCreator")},
        {{{L"ENABLE_COORDINATES_CORRECTION", L"Нет"}, {L"SHOW_INVALID_COORD", L"Да"}},
         {L"VJointCalculator", L"VJointValidator"},
         WithoutStage(WithoutStage(WithoutStage(DEFAULT_MAIN_STAGES, L"VCoordCorrector"), L"VCorrectionVerificator"),
                 L"VInvalidCoordFilter")},
    };
    for (size_t k = 0; k < cases.size(); ++k)
    {
        rtkit::Detect(cases[k].settings);
        auto processor = Make();
        processor->Build(aprinfo, RideOf(), 0);
        EXPECT_EQ(processor->GetInputStageNames(), cases[k].input) << k;
        EXPECT_EQ(processor->GetMainStageNames(), cases[k].main) << k;
        processor->FinishSection();
        processor->FinalizeStore();
    }
}

// DETECT_SIDEWAYS and SYMMETRIC_RICH are read once per process: a child with
// a ".debug" of its own.
TEST_F(RideProcessorTest, DISABLED_SidewayStagesLeadTheMainChain)
{
    testprofile::WriteFile(testprofile::Profile() / ".debug",
                           "DETECT_SIDEWAYS=1\nSYMMETRIC_RICH=1\n");
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    RideStageNames main = {L"VSidewayDetector", L"VSidewayHandler"};
    main.insert(main.end(), DEFAULT_MAIN_STAGES.begin(), DEFAULT_MAIN_STAGES.end());
    // The alignment recalculation right after the time check.
    main.insert(std::find(main.begin(), main.end(), L"VVerifyTime") + 1, L"VRichCalculator");
    EXPECT_EQ(processor->GetMainStageNames(), main);
    processor->FinishSection();
    processor->FinalizeStore();
    testprofile::MarkChildRan();
}

TEST_F(RideProcessorTest, SidewayStagesInAProcessOfTheirOwn)
{
    const auto profile = testprofile::MakeTempFolder("rideproc_profile");
    testprofile::WriteFile(profile / "Kolvet3" / "config" / ".debug",
                           "DETECT_SIDEWAYS=1\nSYMMETRIC_RICH=1\n");
    EXPECT_EQ(testprofile::RunChildTest(
                  "RideProcessorTest.DISABLED_SidewayStagesLeadTheMainChain", profile),
              0);
    fs::remove_all(profile);
}

TEST_F(RideProcessorTest, BuildWritesTheSectionFilesAndSetsTheSituation)
{
    rtkit::Detect({{L"VPS", L"ВПС-7"}, {L"VPS_VENDOR", L"ЗИВЕРТОН"}, {L"VPS_MODEL", L"ЛУРС"}});
    rttest::LogMark log;
    auto processor = Make();
    EXPECT_EQ(processor->GetSectionNumber(), -1);
    EXPECT_EQ(processor->GetOutputFolder(), root.Wide());
    aprinfo.wayName = L"12/3:4";
    const VDateTime opened = processor->Build(aprinfo, RideOf(), 0);
    EXPECT_EQ(processor->GetSectionNumber(), 0);
    EXPECT_EQ(processor->GetSectionStartTime(0), opened.GetTime());

    const fs::path folder(processor->GetOutputFolder());
    EXPECT_EQ(folder.parent_path(), root.path);
    // "YYYY.MM.DD hh.mm.ss 10801-12_3_4"
    const std::string folderName = folder.filename().string();
    ASSERT_EQ(folderName.size(), 32u) << folderName;
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(folderName[k]))) << folderName;
    EXPECT_EQ(folderName.substr(19), " 10801-12_3_4");
    const std::wstring name = processor->GetDataFileName(0);
    const std::string narrow = ToNarrow(name);
    const std::string options = ReadRideText(folder / (narrow + "_options.log"));
    std::string text = CheckedDetectOptions().GetText();
    std::string unix;
    for (char c : options)
        if (c != '\r')
            unix += c;
    EXPECT_EQ(unix, text);
    EXPECT_TRUE(fs::exists(folder / (narrow + "_apr_markers.log")));

    EXPECT_EQ(processor->GetStore().GetSectionCount(), 1u);
    EXPECT_TRUE(log.Holds(L"Для временных файлов используется папка " +
                              processor->GetStore().GetLastFolder(),
                          4));

    const VSituation& situation = CheckedSituation();
    EXPECT_EQ(situation.GetWayName(), L"12/3:4");
    EXPECT_EQ(situation.GetVps(), L"ВПС-7");
    EXPECT_EQ(situation.GetVpsVendor(), L"ЗИВЕРТОН");
    EXPECT_EQ(situation.GetVpsModel(), L"ЛУРС");
    EXPECT_EQ(situation.GetRideKind(), 2);
    EXPECT_EQ(situation.GetOutputFolder(), processor->GetOutputFolder());
    EXPECT_EQ(situation.GetDataFileName(), name);

    // A second section: new folder, store section, sinks and stages, while
    // the aggregators keep what they hold.
    processor->FinishSection();
    processor->TakeOversteps();
    processor->FinalizeStore();
    const auto writer = processor->GetParameterWriter();
    VAprinfo next = sitfix::MakeAprinfo();
    next.wayName = L"3";
    VRtStartRideData ride = RideOf(2);
    processor->Build(next, ride, 1);
    EXPECT_EQ(processor->GetSectionNumber(), 1);
    EXPECT_NE(processor->GetOutputFolder(), folder.wstring());
    EXPECT_TRUE(fs::is_directory(fs::path(processor->GetOutputFolder())));
    EXPECT_EQ(processor->GetStore().GetSectionCount(), 2u);
    EXPECT_NE(processor->GetParameterWriter(), writer);
    EXPECT_EQ(processor->GetMainStageNames(), DEFAULT_MAIN_STAGES);
    EXPECT_EQ(CheckedSituation().GetWayName(), L"3");
    processor->FinishSection();
    processor->FinalizeStore();
}

TEST_F(RideProcessorTest, AggregatorsAndKmProcessorKeepTheirItemsAcrossSections)
{
    rtkit::Detect(FLOW_SETTINGS);
    auto processor = Make();
    processor->Build(aprinfo, RideOf(2), 0);
    std::vector<std::string> events;
    processor->SetDetectors(boost::make_shared<VFakeRideDetector>("g", events), nullptr, nullptr);
    for (uint32_t i = 0; i < 10; ++i)
        processor->ProcessPoint(RideFrame(i, 100 + i));
    processor->FinishSection();
    const uint64_t pending = processor->GetKmProcessor().GetPendingOverstepCount();
    processor->FinalizeStore();
    processor->Build(aprinfo, RideOf(2), 1);
    EXPECT_EQ(processor->TakeOversteps().size(), 10u);
    EXPECT_EQ(processor->GetKmProcessor().GetPendingOverstepCount(), pending);
    processor->FinishSection();
    processor->FinalizeStore();
}

// Each build makes the section's detector sets: with the level and both
// rail-gap channels off, the notices of the geometry set (67) and of the
// extra set (70, 71) reach the list at the first frame of each later km, in
// travel order; at the section end the service set reports the PPR gauge
// channel (10028), whose zero lies 16 mm off the gauge in these frames, at
// the last coordinate. Every record is placed in its km. The next section's
// sets start over: again no notice for the first km.
TEST_F(RideProcessorTest, EachBuildMakesTheDetectorSetsOfItsSection)
{
    rtkit::Settings settings = FLOW_SETTINGS;
    settings.emplace_back(L"USE_LEVEL", L"Нет");
    // The flat rail profile of these frames would make canting and
    // inclination records: their detectors stay out of this flow.
    for (const wchar_t* key :
         {L"USE_CANTING_LEFT_PPR", L"USE_CANTING_RIGHT_PPR", L"USE_NPK_LEFT_PPR", L"USE_NPK_RIGHT_PPR"})
        settings.emplace_back(key, L"Нет");
    rtkit::Detect(settings);
    auto processor = Make();
    using Notice = std::tuple<uint32_t, int32_t, double>;
    const std::vector<Notice> expected = {{67, 3, 1000}, {70, 4, 1000}, {71, 4, 1000},
                                          {67, 3, 2000}, {70, 4, 2000}, {71, 4, 2000},
                                          {10028, 3, 2899}};
    for (uint64_t section = 0; section < 2; ++section)
    {
        processor->Build(aprinfo, RideOf(2), section);
        std::vector<Notice> notices;
        size_t narrowings = 0;
        const auto take = [&]
        {
            for (const VBasicOverstepPtr& o : processor->TakeOversteps())
            {
                // The gauge of these frames is narrow: the geometry set's
                // gauge detectors grade it apart from the notices followed here.
                if (o->GetType() == 2)
                    ++narrowings;
                else
                    notices.emplace_back(o->GetType(), o->GetGroup(), o->GetExactAbsCoord());
            }
            processor->ClearResults();
        };
        for (uint32_t i = 0; i < 2800; ++i)
        {
            processor->ProcessPoint(RideFrame(i, 100 + i));
            take();
        }
        processor->FinishSection();
        take();
        EXPECT_EQ(notices, expected) << section;
        EXPECT_GT(narrowings, 0u) << section;
        EXPECT_EQ(processor->GetKmProcessor().GetPendingOverstepCount(), 0u) << section;
        processor->FinalizeStore();
    }
}

TEST_F(RideProcessorTest, SectionIndexBeyondTheRouteFails)
{
    auto processor = Make();
    try
    {
        processor->Build(aprinfo, RideOf(1), 1);
        FAIL() << "no error";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    EXPECT_EQ(processor->GetSectionNumber(), 0);
    EXPECT_TRUE(fs::is_directory(fs::path(processor->GetOutputFolder())));
    EXPECT_NE(processor->GetOutputFolder(), root.Wide());
    EXPECT_EQ(processor->GetStore().GetSectionCount(), 0u);
    EXPECT_TRUE(processor->GetMainStageNames().empty());
    EXPECT_TRUE(processor->GetParameterWriter() == nullptr);
}

TEST_F(RideProcessorTest, SectionFilesThatCannotBeWrittenAreToldAndTheSectionOpens)
{
    // The section's own files are a record of its options and markers: a
    // name too long to be a file, or an output folder that cannot be made
    // (a full disk, a file in its place), is told in the window and the
    // section opens all the same, its raw ride recorded: at a change of way
    // an error here would end a ride being recorded.
    struct Case
    {
        const char* name;
        std::function<void(TempFolder&)> spoil;
        std::wstring wayName;
        std::wstring vps;
        std::vector<std::wstring> told;
    };
    const std::vector<Case> cases = {
        {"long name", [](TempFolder&) {}, std::wstring(150, L'w'), std::wstring(120, L'v'),
         {L"Не удалось записать файл участка", L"_apr_markers.log"}},
        {"folder blocked",
         [](TempFolder& root)
         {
             // The rides folder is a file: no section folder can be made.
             fs::remove_all(root.path);
             std::ofstream(root.path) << "x";
         },
         L"1", L"ВПС", {L"Не удалось записать файлы в папку участка"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rtkit::Detect({{L"VPS", c.vps}, {L"APPEND_VPS_TO_FILENAME", L"Да"}});
        aprinfo = sitfix::MakeAprinfo();
        aprinfo.wayName = c.wayName;
        notices.notices.clear();
        rttest::LogMark log;
        auto processor = Make();
        c.spoil(root);
        ASSERT_NO_THROW(processor->Build(aprinfo, RideOf(), 0));
        EXPECT_EQ(processor->GetSectionNumber(), 0);
        EXPECT_EQ(processor->GetStore().GetSectionCount(), 1u);
        EXPECT_FALSE(processor->GetMainStageNames().empty());
        bool told = false;
        for (const auto& [kind, caption, text] : notices.notices)
        {
            bool all = true;
            for (const std::wstring& part : c.told)
                all = all && text.find(part) != std::wstring::npos;
            // The raw ride's folder is named: the operator knows what is safe.
            told = told || (all && text.find(processor->GetStore().GetLastFolder()) !=
                                       std::wstring::npos);
        }
        EXPECT_TRUE(told);
        EXPECT_TRUE(log.Holds(L"RideProcessor: Не удалось", 1));
        // Each file is in the journal; the window is told once a section.
        if (c.wayName.size() > 100)
            EXPECT_TRUE(log.Holds(L"_options.log: Не удалось записать файл конфигурации", 1));
        processor->FinalizeStore();
        fs::remove_all(root.path);
        fs::create_directories(root.path);
    }
    rtkit::Detect();
}

TEST_F(RideProcessorTest, BuildErrorsReachTheCaller)
{
    {
        aprinfo = sitfix::MakeAprinfo();
        rtkit::Detect();
        // The processor itself is made while the options are there (its
        // express set reads them); the section's sets then find them gone.
        auto processor = Make();
        VSingleton<VDetectOptions>::Instance().Release();
        try
        {
            processor->Build(aprinfo, RideOf(), 0);
            FAIL() << "no error";
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find("отсутствует в списке."), std::string::npos)
                << e.what();
        }
        processor->FinalizeStore();
        // The group registers its options again.
        VSingleton<VDetectOptions>::Instance() = VDetectOptions();
        rtkit::Detect();
    }
}

TEST_F(RideProcessorTest, FramesFanOutToTheDetectorsInOrderAndTheExpressDetectorFirst)
{
    rtkit::Detect(FLOW_SETTINGS);
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    processor->SetDetectors(boost::make_shared<VFakeRideDetector>("geometry", events),
                            boost::make_shared<VFakeRideDetector>("extra", events),
                            boost::make_shared<VFakeRideDetector>("service", events));
    auto express = std::make_unique<VFakeRideDetector>("express", events);
    processor->SetExpressDetector(std::move(express));

    // The express chain has no stages: its detector sees the first frame at
    // once, while the main chain's means hold it back.
    processor->ProcessPoint(RideFrame(0, 100));
    EXPECT_EQ(events, (std::vector<std::string>{"express"}));
    EXPECT_EQ(processor->TakeExpressOversteps().size(), 1u);
    size_t zazors = 0;
    for (uint32_t i = 1; i < 500; ++i)
    {
        processor->ProcessPoint(RideFrame(i, 100 + 2.0 * i));
        zazors += processor->TakeZazors().size();
    }
    std::vector<std::string> detectors;
    for (const std::string& e : events)
        if (e != "express")
            detectors.push_back(e);
    ASSERT_FALSE(detectors.empty());
    ASSERT_EQ(detectors.size() % 3, 0u);
    for (size_t k = 0; k < detectors.size(); k += 3)
        ASSERT_EQ((std::vector<std::string>(detectors.begin() + k, detectors.begin() + k + 3)),
                  (std::vector<std::string>{"geometry", "extra", "service"}))
            << k;
    // The rail-gap extractor is fed too: every test frame has both gaps.
    EXPECT_EQ(zazors, 2 * detectors.size() / 3);
    processor->FinishSection();
    processor->ClearResults();
    processor->FinalizeStore();
}

TEST_F(RideProcessorTest, DrainMovesReadyOutputAndSectionEndFlushesAllButTheExpressDetector)
{
    rtkit::Detect(FLOW_SETTINGS);
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    auto geometry = boost::make_shared<VFakeRideDetector>("geometry", events, true);
    auto extra = boost::make_shared<VFakeRideDetector>("extra", events, true);
    processor->SetDetectors(geometry, extra, nullptr);
    auto expressOwned = std::make_unique<VFakeRideDetector>("express", events, true);
    VFakeRideDetector* express = expressOwned.get();
    processor->SetExpressDetector(std::move(expressOwned));
    for (uint32_t i = 0; i < 100; ++i)
    {
        processor->ProcessPoint(RideFrame(i, 100 + i));
        // Held back: not Ready, so nothing moves without a flush.
        EXPECT_TRUE(processor->TakeOversteps().empty());
        EXPECT_TRUE(processor->TakeExpressOversteps().empty());
    }
    const int seen = geometry->puts;
    events.clear();
    processor->FinishSection();
    std::vector<std::string> calls;
    for (const std::string& e : events)
        if (e.find('.') != std::string::npos)
            calls.push_back(e);
    // Finish first, then the drain flushes each set in turn.
    EXPECT_EQ(calls, (std::vector<std::string>{"geometry.finish", "extra.finish", "geometry.flush",
                                               "extra.flush"}));
    EXPECT_EQ(geometry->puts, 100);
    EXPECT_GT(geometry->puts, seen);
    // The express detector got every frame but was neither flushed nor
    // finished: its oversteps stay in it.
    EXPECT_EQ(express->puts, 100);
    EXPECT_EQ(express->output.size(), 100u);
    const auto& oversteps = processor->TakeOversteps();
    ASSERT_EQ(oversteps.size(), 200u);
    // Geometry's oversteps, oldest first, then extra's.
    for (size_t k = 0; k < 100; ++k)
    {
        EXPECT_EQ(oversteps[k]->GetExactAbsCoord(), 100.0 + k);
        EXPECT_EQ(oversteps[100 + k]->GetExactAbsCoord(), 100.0 + k);
    }
    EXPECT_TRUE(processor->GetMainStageNames().empty());
    processor->FinalizeStore();
}

TEST_F(RideProcessorTest, TakeListsKeepTheirItemsUntilTheNextPoint)
{
    rtkit::Detect(FLOW_SETTINGS);
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    auto geometry = boost::make_shared<VFakeRideDetector>("geometry", events);
    processor->SetDetectors(geometry, nullptr, nullptr);
    uint32_t i = 0;
    while (geometry->puts < 2)
    {
        processor->ProcessPoint(RideFrame(i, 100 + i));
        ++i;
    }
    const auto& first = processor->TakeOversteps();
    const size_t count = first.size();
    ASSERT_GE(count, 1u);
    // Taking again adds nothing and keeps the list.
    EXPECT_EQ(processor->TakeOversteps().size(), count);
    processor->ProcessPoint(RideFrame(i, 100 + i));
    const auto& next = processor->TakeOversteps();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]->GetExactAbsCoord(), 100.0 + geometry->puts - 1);
    processor->ClearResults();
    EXPECT_TRUE(processor->TakeOversteps().empty());
    processor->FinishSection();
    processor->ClearResults();
    processor->FinalizeStore();
}

TEST_F(RideProcessorTest, KmRecordsPassTheRaterOnTheirWayToTheLists)
{
    rtkit::Detect(FLOW_SETTINGS);
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    int rated = 0;
    processor->SetKmRater(std::make_unique<VFakeKmRater>(rated));
    size_t kms = 0;
    for (uint32_t i = 0; i < 1200; ++i)
    {
        processor->ProcessPoint(RideFrame(i, 2.5 * i));
        kms += processor->TakeKmRecords().size();
        processor->ClearResults();
    }
    processor->FinishSection();
    kms += processor->TakeKmRecords().size();
    EXPECT_GT(kms, 1u);
    EXPECT_EQ(static_cast<size_t>(rated), kms);
    processor->FinalizeStore();
}

// A km stage that calls the probe with each km record before passing it on.
class VProbeKmRater : public VQueuedProcessor<VRTKmDataPtr, VRTKmDataPtr>
{
public:
    explicit VProbeKmRater(std::function<void(const VRTKmDataPtr&)> probe) : probe(std::move(probe))
    {
    }
    void Put(const VRTKmDataPtr& km) override
    {
        probe(km);
        output.push_back(km);
    }
    std::function<void(const VRTKmDataPtr&)> probe;
};

TEST_F(RideProcessorTest, AStretchHeldToTheSectionEndReachesTheKmsAPieceAtATime)
{
    // 10 km without a km post: the coordinate corrector holds every frame
    // until the section ends. Its frames then reach the detectors and the
    // kms in pieces, and the km records leave while the rest of the stretch
    // is still on its way; an error of a km's way on is told and the
    // section still goes through whole.
    rtkit::Settings settings = FLOW_SETTINGS;
    for (auto& [key, value] : settings)
        if (key == L"ENABLE_COORDINATES_CORRECTION")
            value = L"Да";
    constexpr uint32_t FRAMES = 4000;
    // The synthetic way lengthened by kms 8 to 17, so that the stretch
    // (10 km at 2.5 m a frame) lies in kms of its own.
    VAprinfo way = aprinfo;
    way.absCoordEnd = 13000;
    for (int32_t km = 8; km <= 17; ++km)
        way.kmList.Add(sitfix::Km(km, 1000.0 * (km - 5), 1000.0 * (km - 4)));
    way.speedList.Add(sitfix::Speed(3000, 13000, VSpeeds(120, 80, 70)));
    way.divisionList.Add(sitfix::Division(3000, 13000, L"14", L"2"));
    std::map<bool, size_t> kmCounts;
    for (const bool failOnce : {false, true})
    {
        SCOPED_TRACE(failOnce ? "the first km fails once" : "no error");
        rtkit::Detect(settings);
        notices.notices.clear();
        auto processor = Make();
        processor->Build(way, RideOf(), 0);
        auto geometry = boost::make_shared<VFakeRideDetector>("geometry", events);
        processor->SetDetectors(geometry, nullptr, nullptr);
        // How many frames the detector had when each km record came.
        std::vector<int> seenAtKm;
        bool failed = false;
        processor->SetKmRater(std::make_unique<VProbeKmRater>(
            [&](const VRTKmDataPtr&)
            {
                if (failOnce && !failed)
                {
                    failed = true;
                    throw std::runtime_error("сбой км");
                }
                seenAtKm.push_back(geometry->puts);
            }));
        size_t kms = 0;
        for (uint32_t i = 0; i < FRAMES; ++i)
        {
            processor->ProcessPoint(RideFrame(i, 2.5 * i));
            kms += processor->TakeKmRecords().size();
            processor->ClearResults();
        }
        ASSERT_EQ(geometry->puts, 0) << "the corrector let frames through";
        ASSERT_EQ(kms, 0u);
        // How many frames the detector had when the ride thread took each
        // km record between the pieces.
        std::vector<int> takenAt;
        processor->FinishSection(
            [&]
            {
                for (size_t n = processor->TakeKmRecords().size(); n > 0; --n)
                    takenAt.push_back(geometry->puts);
                processor->ClearResults();
            });
        kms += takenAt.size() + processor->TakeKmRecords().size();
        EXPECT_EQ(geometry->puts, static_cast<int>(FRAMES));
        EXPECT_EQ(kms, seenAtKm.size());
        ASSERT_GE(kms, 8u);
        // All but the kms within the km stage's reach of the end leave, and
        // are taken, before the stretch has all passed.
        ASSERT_GE(takenAt.size() + 3, kms);
        for (size_t k = 0; k + 3 < kms; ++k)
        {
            EXPECT_LT(seenAtKm[k], static_cast<int>(FRAMES)) << "km record " << k;
            EXPECT_LT(takenAt[k], static_cast<int>(FRAMES)) << "km record " << k;
        }
        kmCounts[failOnce] = kms;
        if (failOnce)
        {
            ASSERT_EQ(notices.notices.size(), 1u);
            EXPECT_EQ(notices.notices[0],
                      std::make_tuple(VNoticeKind::Error, std::wstring(L"Ошибка"),
                                      std::wstring(L"сбой км")));
        }
        else
            EXPECT_TRUE(notices.notices.empty());
        processor->ClearResults();
        processor->FinalizeStore();
    }
    EXPECT_EQ(kmCounts[true], kmCounts[false]);
}

TEST_F(RideProcessorTest, AStageErrorEndsOnlyItsPoint)
{
    rtkit::Detect(FLOW_SETTINGS);
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    auto geometry = boost::make_shared<VFakeRideDetector>("geometry", events);
    processor->SetDetectors(geometry, nullptr, nullptr);
    uint32_t i = 0;
    while (geometry->puts < 3)
    {
        if (geometry->puts == 2)
            geometry->throwAt = 3;
        processor->ProcessPoint(RideFrame(i, 100 + i));
        ++i;
    }
    rttest::LogMark log;
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0], std::make_tuple(VNoticeKind::Error, std::wstring(L"Ошибка"),
                                                  std::wstring(L"сбой детектора")));
    const int before = geometry->puts;
    processor->ProcessPoint(RideFrame(i, 100 + i));
    ++i;
    EXPECT_GT(geometry->puts, before);
    EXPECT_EQ(notices.notices.size(), 1u);

    geometry->throwOtherAt = geometry->puts + 1;
    EXPECT_THROW(
        {
            while (geometry->puts < geometry->throwOtherAt)
            {
                processor->ProcessPoint(RideFrame(i, 100 + i));
                ++i;
            }
        },
        int);
    EXPECT_EQ(notices.notices.size(), 1u);
    processor->FinishSection();
    processor->ClearResults();
    processor->FinalizeStore();
}

// A detector that raises keeps its frame at the end of the chain, offered
// again with the next point; the detectors before it, which had the frame
// already, do not get it a second time.
TEST_F(RideProcessorTest, AFrameOfferedAgainAfterADetectorErrorReachesEachDetectorOnce)
{
    rtkit::Detect(FLOW_SETTINGS);
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    auto geometry = boost::make_shared<VFakeRideDetector>("geometry", events);
    auto extra = boost::make_shared<VFakeRideDetector>("extra", events);
    extra->throwAt = 3;
    processor->SetDetectors(geometry, extra, nullptr);
    // The chain holds some frames back: the points go on until the
    // detectors have had a few after the error, the rest come at the end.
    uint32_t frames = 0;
    while (extra->puts < 6 && frames < 10000)
    {
        processor->ProcessPoint(RideFrame(frames, 100 + frames));
        ++frames;
    }
    processor->FinishSection();
    ASSERT_EQ(notices.notices.size(), 1u);
    ASSERT_EQ(geometry->seen.size(), frames);
    for (uint32_t i = 0; i < frames; ++i)
        EXPECT_EQ(geometry->seen[i], 100 + i) << "frame " << i;
    // The extra detector had its third frame twice: the try that raised
    // and the one after.
    std::vector<double> expected = geometry->seen;
    expected.insert(expected.begin() + 3, expected[2]);
    EXPECT_EQ(extra->seen, expected);
    processor->ClearResults();
    processor->FinalizeStore();
}

TEST_F(RideProcessorTest, AStageErrorIsLoggedOnce)
{
    rtkit::Detect(FLOW_SETTINGS);
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    auto geometry = boost::make_shared<VFakeRideDetector>("geometry", events);
    geometry->throwAt = 1;
    processor->SetDetectors(geometry, nullptr, nullptr);
    rttest::LogMark log;
    uint32_t i = 0;
    while (geometry->puts < 1)
    {
        processor->ProcessPoint(RideFrame(i, 100 + i));
        ++i;
    }
    EXPECT_EQ(log.At(1), std::vector<std::wstring>{L"сбой детектора"});
    processor->FinishSection();
    processor->ClearResults();
    processor->FinalizeStore();
}

TEST_F(RideProcessorTest, AWholeSectionReachesTheStoreAndTheSectionFiles)
{
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    constexpr uint32_t FRAMES = 5000;
    size_t kms = 0;
    for (uint32_t i = 0; i < FRAMES; ++i)
    {
        processor->ProcessPoint(RideFrame(i, 0.5 * i));
        processor->TakeOversteps();
        kms += processor->TakeKmRecords().size();
        processor->TakeZazors();
        processor->ClearResults();
    }
    processor->FinishSection();
    kms += processor->TakeKmRecords().size();
    EXPECT_GT(kms, 0u);
    EXPECT_TRUE(processor->GetInputStageNames().empty());
    EXPECT_TRUE(processor->GetMainStageNames().empty());
    processor->FinalizeStore();
    EXPECT_TRUE(notices.notices.empty());

    const fs::path section = ridetest::Folder(0);
    for (const std::wstring& wide : GetRideOutputNames())
    {
        const std::string name = ToNarrow(wide);
        if (name == "rfid" || name == "oversteps")
            continue;
        const uintmax_t size = fs::file_size(section / (name + ".tmp"));
        EXPECT_TRUE(size > 0 && size % FRAMES == 0) << name << " " << size;
    }
    EXPECT_EQ(fs::file_size(section / "absCoord.tmp"), FRAMES * sizeof(double));

    const fs::path switches(processor->GetOutputFolder() + L"/" + processor->GetDataFileName(0) +
                            L"_switches.csv");
    const std::string header = "Номер, Тип, Координата по БПД (км:м), Координата (км:м), "
                               "Коррекция (м)";
    EXPECT_EQ(ReadRideText(switches).find(header), ReadRideText(switches).rfind(header));
    EXPECT_NE(ReadRideText(switches).find(header), std::string::npos);
    std::string text = ReadRideText(switches);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    EXPECT_TRUE(text.starts_with(header)) << text.substr(0, 80);
}

// The ride's workbooks appear when the chain is torn down, one km row per
// finished km record.
TEST_F(RideProcessorTest, TheWorkbooksAreWrittenWhenTheProcessorGoes)
{
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    size_t kms = 0;
    for (uint32_t i = 0; i < 3000; ++i)
    {
        processor->ProcessPoint(RideFrame(i, 0.5 * i));
        kms += processor->TakeKmRecords().size();
        processor->ClearResults();
    }
    processor->FinishSection();
    kms += processor->TakeKmRecords().size();
    processor->FinalizeStore();
    const std::wstring base = processor->GetOutputFolder() + L"/" + processor->GetDataFileName(0);
    EXPECT_FALSE(fs::exists(ToUtf8(base + L"_km.xlsx")));
    processor.reset();
    ASSERT_GT(kms, 0u);
    for (const wchar_t* suffix : {L"_oversteps.xlsx", L"_control.xlsx", L"_km.xlsx"})
        EXPECT_TRUE(fs::is_regular_file(ToUtf8(base + suffix))) << ToUtf8(suffix);
    FILE* pipe = popen(("/usr/bin/python3 " SOURCE_ROOT "/reports/tests/data/xlsx_dump.py '" +
                        ToUtf8(base + L"_km.xlsx") + "'")
                           .c_str(),
                       "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    EXPECT_TRUE(out.starts_with("ZIP\tok\n")) << out;
    size_t kmRows = 0;
    for (size_t at = out.find("\t0\tn\t"); at != std::string::npos; at = out.find("\t0\tn\t", at + 1))
        ++kmRows;
    EXPECT_EQ(kmRows, kms) << out;
}

TEST_F(RideProcessorTest, ACurveOfTheRideReachesTheZeroLineFilesAndTheConversion)
{
    auto processor = Make();
    processor->Build(aprinfo, RideOf(), 0);
    // A right curve on [1100, 1700]: 100 m in, 400 m at 600 m radius, 100 m
    // out; the alignment, the cant (up to 100 mm) and the course follow the
    // curvature.
    const double full = 50000.0 / 600;
    uint32_t frames = 0;
    double course = 0;
    for (double x = 1000; x <= 1800; x += 0.5)
    {
        const double t = x - 1100;
        const double c = t < 0 || t > 600
                             ? 0
                             : (t < 100 ? full * t / 100 : (t <= 500 ? full : full * (600 - t) / 100));
        course += c * 0.5 / 50000;
        VRtParameter f = RideFrame(frames++, x);
        rtkit::Valid(f.curv, static_cast<float>(c));
        rtkit::Valid(f.richLeft, static_cast<float>(c / 1.4017381553125878));
        rtkit::Valid(f.richRight, static_cast<float>(c / 1.4017381553125878));
        rtkit::Valid(f.level, static_cast<float>(c * 1.2));
        rtkit::Valid(f.kurs, static_cast<float>(course));
        processor->ProcessPoint(f);
        processor->ClearResults();
    }
    processor->FinishSection();
    processor->ClearResults();
    processor->FinalizeStore();
    EXPECT_TRUE(notices.notices.empty());

    // Read by an independent reader: pairs of doubles, and the largest value.
    auto pairs = [](const fs::path& file)
    {
        const std::string cmd =
            "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
            "v=[p[1] for p in struct.iter_unpack('<dd', d)]; "
            "print(len(d) % 16, len(v), round(max(map(abs, v), default=0)))\" '" +
            file.string() + "' 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r"))
        {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    };
    // Both lines start empty (their two sentinels) and get the curve of the
    // ride: the plan fitted to the alignment (83.3 / 1.4017 = 59), the level
    // to the cant.
    std::istringstream plan(pairs(ridetest::RideFile(0, "zeroLinePlan")));
    int rest = -1, count = 0, largest = 0;
    plan >> rest >> count >> largest;
    EXPECT_EQ(rest, 0) << plan.str();
    EXPECT_GE(count, 6);
    EXPECT_NEAR(largest, 59, 5) << plan.str();
    std::istringstream level(pairs(ridetest::RideFile(0, "zeroLineLevel")));
    level >> rest >> count >> largest;
    EXPECT_EQ(rest, 0) << level.str();
    EXPECT_GE(count, 6);
    EXPECT_NEAR(largest, 100, 10) << level.str();

    const auto target = testprofile::MakeTempFolder("rideproc_target");
    VFileName file;
    uint32_t frameCount = 0;
    std::wstring message;
    EXPECT_TRUE(WriteFile(0, file, ToWide(target.string()), ToWide(target.string()), frameCount,
                          message, nullptr))
        << ToUtf8(message);
    EXPECT_EQ(frameCount, frames);
    fs::remove_all(target);
}

TEST_F(RideProcessorTest, CodesFromMessagesNeverLeaveTheOutputFolder)
{
    const fs::path base = root.path / "rides";
    fs::create_directories(base);
    aprinfo.dirCode = L"../../x";
    aprinfo.wayName = L"a/b";
    VRtRideProcessor processor(base.wstring(), L"сеть", &notices);
    processor.Build(aprinfo, RideOf(), 0);
    for (uint32_t i = 0; i < 50; ++i)
        processor.ProcessPoint(RideFrame(i, 100 + i));
    processor.FinishSection();
    processor.FinalizeStore();
    // One folder under the root, every file inside it.
    std::vector<fs::path> top;
    for (const auto& entry : fs::directory_iterator(base))
        top.push_back(entry.path());
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0], fs::path(processor.GetOutputFolder()));
    std::vector<fs::path> outside;
    for (const auto& entry : fs::directory_iterator(root.path))
        if (entry.path() != base)
            outside.push_back(entry.path());
    EXPECT_TRUE(outside.empty());
    // The ride's three files, and the tapes' PDFs (the ride PDFs and the km
    // PDFs in their "Графики" folder).
    size_t files = 0, tapeFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(top[0]))
    {
        if (entry.is_directory() && entry.path().filename() == "Графики")
            continue;
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        const std::string name = entry.path().filename().string();
        if (name.find("_ГРК") != std::string::npos || name.find("_ДОП_") != std::string::npos)
            ++tapeFiles;
        else
            ++files;
    }
    EXPECT_EQ(files, 3u);
    EXPECT_GE(tapeFiles, 1u);
    EXPECT_EQ(processor.GetDataFileName(0).find(L'/'), std::wstring::npos);
}

// Files may not grow past 2000 bytes in the child: the store finds no room
// once a section holds about 250 frames; the operator gets one notice per
// section saying what is not recorded and where the ride is kept, and
// frames keep flowing.
TEST_F(RideProcessorTest, DISABLED_StoreFailuresReachTheOperatorOncePerSection)
{
    signal(SIGXFSZ, SIG_IGN);
    rtkit::Detect(FLOW_SETTINGS);
    // The section files of the build are written without the limit.
    auto limitFiles = [](bool on)
    {
        const rlimit limit{on ? 2000 : RLIM_INFINITY, RLIM_INFINITY};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    auto processor = Make();
    processor->Build(aprinfo, RideOf(2), 0);
    ASSERT_TRUE(limitFiles(true));
    size_t zazors = 0;
    // The writer drops a round that finds no room and tries the next one;
    // a writer that lagged behind writes several hand-overs in one round,
    // and a smaller round after it may fit under the limit: recording
    // resumes and stalls again, a second notice. Each hand-over waits for
    // the writer, so that every round is one hand-over and the section
    // stalls once.
    auto feed = [&](const VRtRideSection& section, uint32_t first, uint32_t from, uint32_t to)
    {
        for (uint32_t i = from; i < to; ++i)
        {
            processor->ProcessPoint(RideFrame(first + i, 100 + first + i));
            zazors += processor->TakeZazors().size();
            processor->ClearResults();
            if ((i + 1) % RIDE_FLUSH_FRAMES == 0)
                ASSERT_TRUE(ridectl::WaitUntil([&] { return section.GetWrittenFrames() == i + 1; }))
                    << "frame " << i << ", written " << section.GetWrittenFrames();
        }
    };
    const VRtRideSection& section = processor->GetStore().GetSection(0);
    feed(section, 0, 0, 500);
    // The writes fail on the section's writer thread; the next hand-over
    // after the writer noted the failure reports it, while the ride goes on.
    ASSERT_TRUE(section.GetRoom().stalled);
    feed(section, 0, 500, 600);
    EXPECT_EQ(notices.StoreTexts().size(), 1u) << notices.Listing();
    processor->FinishSection();
    zazors += processor->TakeZazors().size();
    EXPECT_EQ(zazors, 1200u);
    processor->FinalizeStore();
    const std::vector<std::wstring> store = notices.StoreTexts();
    ASSERT_EQ(store.size(), 1u) << notices.Listing();
    EXPECT_TRUE(store[0].starts_with(L"Нет места на диске (")) << ToUtf8(store[0]);
    EXPECT_NE(store[0].find(L" сохранены в папке " + GetRideFolderPath(0) + L"."),
              std::wstring::npos)
        << ToUtf8(store[0]);
    // The outputs the limit failed too, each kind once, with the folder
    // that keeps the raw ride.
    std::set<std::wstring> outputs;
    for (const auto& [kind, caption, text] : notices.notices)
    {
        EXPECT_EQ(kind, VNoticeKind::Error);
        EXPECT_EQ(caption, L"Ошибка");
        if (text.starts_with(L"Нет места на диске"))
            continue;
        EXPECT_TRUE(text.starts_with(L"Не удалось записать ")) << ToUtf8(text);
        EXPECT_TRUE(text.ends_with(L"Данные поездки по-прежнему записываются в папку " +
                                   GetRideFolderPath(0) + L"."))
            << ToUtf8(text);
        EXPECT_TRUE(outputs.insert(text.substr(0, text.find(L' ', 20))).second) << ToUtf8(text);
    }

    // A second section fails again: a notice of its own, given at latest
    // when the store is finalised.
    ASSERT_TRUE(limitFiles(false));
    processor->Build(aprinfo, RideOf(2), 1);
    ASSERT_TRUE(limitFiles(true));
    feed(processor->GetStore().GetSection(1), 600, 0, 600);
    processor->FinishSection();
    processor->FinalizeStore();
    EXPECT_EQ(notices.StoreTexts().size(), 2u) << notices.Listing();
    testprofile::MarkChildRan();
}

TEST_F(RideProcessorTest, StoreFailuresInAChildWithAFileSizeLimit)
{
    const auto profile = testprofile::MakeTempFolder("rideproc_profile");
    EXPECT_EQ(testprofile::RunChildTest(
                  "RideProcessorTest.DISABLED_StoreFailuresReachTheOperatorOncePerSection",
                  profile),
              0);
    fs::remove_all(profile);
}
