#include "rt/ride/ride_processor.h"

#include "baselib/file_name.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/calc/rich_calculator.h"
#include "calclib/dataset/data_set.h"
#include "calclib/detection/detector_sets.h"
#include "calclib/detection/km_rater.h"
#include "calclib/live/coord_corrector.h"
#include "calclib/live/curve_detector.h"
#include "calclib/live/filters.h"
#include "calclib/live/frame_pool.h"
#include "calclib/live/joint_calculator.h"
#include "calclib/live/marker_detector.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/ppr_source.h"
#include "calclib/live/profile_calculator.h"
#include "calclib/live/sideway_detector.h"
#include "calclib/live/sideway_handler.h"
#include "calclib/live/switch_detector.h"
#include "calclib/live/zazor_calculators.h"
#include "calclib/live/zero_line_creator.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "reports/overstep_report_xlsx.h"
#include "rt/ride/folders.h"
#include "rt/ride/start_ride_data.h"

#include <boost/make_shared.hpp>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace
{
// Frames a flushed stage hands on at a time at a section's end: a quarter
// of a km.
constexpr size_t SECTION_END_PIECE = 1000;

using VRideStage = boost::shared_ptr<VDataProcessor<VRtParameterPtr, VRtParameterPtr>>;

// One row of a stage table: the stage's name, whether the options switch it
// on, and how it is made.
struct VRideStageRow
{
    const wchar_t* name;
    std::function<bool()> wanted;
    std::function<VRideStage()> make;
};

bool RideOptionIs(const wchar_t* key, bool yes)
{
    const VOptionPtr option = CheckedDetectOptions().GetOption(key);
    return yes ? option->IsYes() : option->IsNo();
}

bool RideOptionYes(const wchar_t* key)
{
    return RideOptionIs(key, true);
}

template <class T, class... Args> VRideStageRow RideStage(const wchar_t* name,
                                                          std::function<bool()> wanted,
                                                          Args... args)
{
    return {name, std::move(wanted), [=] { return VRideStage(boost::make_shared<T>(args...)); }};
}

std::wstring RideOptionText(const wchar_t* key)
{
    return CheckedDetectOptions().GetOption(key)->GetValue();
}

std::wstring JoinRidePath(const std::wstring& folder, const std::wstring& name)
{
    return folder + GetPathSeparator() + name;
}
} // namespace

VRtRideProcessor::VRtRideProcessor(const std::wstring& root, const std::wstring& source,
                                   VNoticeInterface* notices)
    : rootFolder(root), sourceName(source), outputFolder(root),
      expressDetector(std::make_unique<VRTExpressDetector>()), notices(notices),
      storeFailures(notices),
      pointErrorLog(1, L"Ошибка обработки точки", 10, VLogRepeat::DEFAULT_INTERVAL, {},
                    [this](int level, const std::wstring& text)
                    {
                        VLogMessage(level) << text;
                        if (this->notices != nullptr)
                            this->notices->Notify(VNoticeKind::Error, L"Ошибка", text);
                    })
{
}

VRtRideProcessor::~VRtRideProcessor() = default;

VDateTime VRtRideProcessor::Build(const VAprinfo& sectionAprinfo, const VRtStartRideData& ride,
                                  uint64_t section)
{
    return Build(std::make_shared<const VAprinfo>(sectionAprinfo), ride, section);
}

VDateTime VRtRideProcessor::Build(std::shared_ptr<const VAprinfo> sharedAprinfo,
                                  const VRtStartRideData& ride, uint64_t section)
{
    if (!sharedAprinfo)
        sharedAprinfo = std::make_shared<const VAprinfo>();
    const VAprinfo& sectionAprinfo = *sharedAprinfo;
    ++sectionNumber;

    // The folder name is made valid: a direction code or way name never
    // steers the path.
    outputFolder =
        JoinRidePath(rootFolder, MakeTimeStampedWayName(sectionAprinfo.dirCode, sectionAprinfo.wayName));
    // A folder that cannot be made (a full disk, a file in its place) fails
    // the section's output files, each told once below and by its writer;
    // the ride and its raw recording go on.
    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(outputFolder), folderError);

    if (section >= ride.route.size())
        throw std::out_of_range("invalid vector subscript");
    const VRtRouteSection& route = ride.route[section];

    aprinfo = std::move(sharedAprinfo);

    const std::wstring road = route.way ? route.way->siteId : std::wstring();
    const VDateTime opened = store.OpenSection(*aprinfo, sourceName, ride.shiftChief, road,
                                               ride.routeFile, ride.rideDate, ride.rideType,
                                               route.rideId);
    VLogMessage(4) << L"Для временных файлов используется папка " << store.GetLastFolder();
    // A conversion after a crash writes the ride where this section's
    // database keeps its rides.
    SaveRideTargetFolder(store.GetLastFolder(), route.database.ridesFolder);

    const std::wstring dataFileName = GetDataFileName(static_cast<uint64_t>(sectionNumber));
    // The previous section's tapes are drawn to their end and write their
    // ride PDFs before the situation they were drawn from is replaced and
    // the new ones start.
    tapeProcessor.reset();
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation = VSituation(*aprinfo);
    situation.SetInitialized();
    situation.SetVps(RideOptionText(L"VPS"));
    situation.SetVpsVendor(RideOptionText(L"VPS_VENDOR"));
    situation.SetVpsModel(RideOptionText(L"VPS_MODEL"));
    situation.SetRideKind(ride.rideType);
    situation.SetOutputFolder(outputFolder);
    situation.SetDataFileName(dataFileName);

    parameterWriter = boost::make_shared<VParameterWriter>(store, &storeFailures);
    kmCollector = boost::make_shared<VKmDataAggregator>();
    // The section's output files that cannot be written are told with the
    // folder that keeps its raw ride.
    outputNotices = std::make_shared<VOutputNotices>(notices, store.GetLastFolder());
    // Replacing the report writes the previous section's workbooks.
    xlsxReport = boost::make_shared<VOverstepReportXLSX>(outputFolder, dataFileName, outputNotices);
    // The sets of the previous section were finished and emptied by its end;
    // the new ones read the new situation.
    geometryDetector = boost::make_shared<VGeometryOverstepDetector>();
    extraDetector = boost::make_shared<VExtraOverstepDetector>();
    serviceDetector = boost::make_shared<VServiceOverstepDetector>();
    holdersFound = false;
    zazorExtractor = boost::make_shared<VRtZazorExtractor>();
    // One rater for the whole ride, made by the first build (a test may have
    // set its own).
    if (!kmRater)
        kmRater = std::make_unique<VKmRater>();

    if (folderError)
    {
        VLogMessage(1) << L"RideProcessor: Не удалось создать папку " << outputFolder << L": "
                       << ToWide(folderError.message());
        outputNotices->Failed(L"папка участка", L"файлы в папку участка", outputFolder,
                              folderError.value());
    }
    // The section's record of its markers and options: a file that cannot
    // be written is told, never a reason to stop the ride (at a change of
    // way it would end a ride that is being recorded).
    const std::wstring markersPath = JoinRidePath(outputFolder, dataFileName + L"_apr_markers.log");
    if (!situation.WriteMarkers(markersPath))
        TellSectionFileFailure(markersPath, errno, std::wstring());
    const std::wstring optionsPath = JoinRidePath(outputFolder, dataFileName + L"_options.log");
    try
    {
        CheckedDetectOptions().Save(optionsPath);
    }
    catch (const std::exception& e)
    {
        TellSectionFileFailure(optionsPath, 0, ToWide(e.what()));
    }

    if (!printQueue)
        printQueue = printSink ? std::make_unique<VPrintQueue>(L"Путеизмерительная лента", printSink)
                               : std::make_unique<VPrintQueue>(L"Путеизмерительная лента");
    // The pages are made here, on the ride thread; the worker draws them.
    auto tapes = std::make_unique<VRTGraphProcessor>(
        outputFolder, store.GetLastFolder(), dataFileName, &ride.rideDate,
        ride.GetSourceDescription(true), aprinfo->dateComp.RuDateW(),
        RideTypeToShortString(ride.rideType), situation.GetVps(), situation.GetVpsVendor(),
        situation.GetVpsModel(), tapePageMakers);
    tapes->SetOutputNotices(outputNotices);
    tapeProcessor = boost::make_shared<VRTTapeWorker>(std::move(tapes));

    AppendStages();
    return opened;
}

void VRtRideProcessor::TellSectionFileFailure(const std::wstring& path, int error,
                                              const std::wstring& what) const
{
    VLogMessage(1) << L"RideProcessor: Не удалось записать файл " << path
                   << (what.empty() ? std::wstring() : L": " + what);
    outputNotices->Failed(L"файлы участка", L"файл участка", path, error, what);
}

void VRtRideProcessor::AppendStages()
{
    inputStageNames.clear();
    mainStageNames.clear();

    auto yes = [](const wchar_t* key) { return [key] { return RideOptionYes(key); }; };
    auto no = [](const wchar_t* key) { return [key] { return RideOptionIs(key, false); }; };
    auto always = [] { return true; };
    // The gap stages stand in for the joint calculator only when it is off.
    auto gap = [](std::initializer_list<const wchar_t*> keys)
    {
        std::vector<const wchar_t*> all(keys);
        return [all]
        {
            if (RideOptionYes(L"JOINT_CALCULATOR"))
                return false;
            for (const wchar_t* key : all)
                if (!RideOptionYes(key))
                    return false;
            return true;
        };
    };
    auto validator = [](const wchar_t* zazor, const wchar_t* mag, const wchar_t* strap)
    {
        return [=]
        {
            return !RideOptionYes(L"JOINT_CALCULATOR") && RideOptionYes(zazor) &&
                   (RideOptionYes(mag) || RideOptionYes(strap));
        };
    };
    auto sideways = [] { return DETECT_SIDEWAYS::Instance().value; };

    const std::vector<VRideStageRow> input = {
        RideStage<VParameterSourcePPR>(L"VParameterSourcePPR", yes(L"REQUEST_PPR_DATA")),
        RideStage<VJointCalculator>(L"VJointCalculator", yes(L"JOINT_CALCULATOR")),
        RideStage<VJointValidator>(L"VJointValidator",
                                   [] {
                                       return RideOptionYes(L"JOINT_CALCULATOR") &&
                                              RideOptionYes(L"ZAZOR_CORRUPT_DETECTION");
                                   }),
        RideStage<VZazorCalculatorLeft>(L"VZazorCalculatorLeft",
                                        gap({L"USE_ZAZOR_LEFT", L"USE_MAG_ZAZOR_LEFT"})),
        RideStage<VZazorCalculatorRight>(L"VZazorCalculatorRight",
                                         gap({L"USE_ZAZOR_RIGHT", L"USE_MAG_ZAZOR_RIGHT"})),
        RideStage<VRailCalculatorLeft>(L"VRailCalculatorLeft",
                                       gap({L"USE_ZAZOR_LEFT", L"USE_RAIL_LENGTH_LEFT"})),
        RideStage<VRailCalculatorRight>(L"VRailCalculatorRight",
                                        gap({L"USE_ZAZOR_RIGHT", L"USE_RAIL_LENGTH_RIGHT"})),
        RideStage<VButtstrapCalculatorLeft>(L"VButtstrapCalculatorLeft",
                                            gap({L"USE_ZAZOR_LEFT", L"USE_BUTT_STRAP_LEFT"})),
        RideStage<VButtstrapCalculatorRight>(L"VButtstrapCalculatorRight",
                                             gap({L"USE_ZAZOR_RIGHT", L"USE_BUTT_STRAP_RIGHT"})),
        RideStage<VZazorValidator>(
            L"VZazorValidator", validator(L"USE_ZAZOR_LEFT", L"USE_MAG_ZAZOR_LEFT", L"USE_BUTT_STRAP_LEFT"),
            -1),
        RideStage<VZazorValidator>(
            L"VZazorValidator",
            validator(L"USE_ZAZOR_RIGHT", L"USE_MAG_ZAZOR_RIGHT", L"USE_BUTT_STRAP_RIGHT"), 1),
    };

    // The ride-store element stands in one of two places, never both.
    const VRideStage writer = parameterWriter;
    auto store = [writer] { return writer; };
    VNoticeInterface* const sink = notices;
    const std::vector<VRideStageRow> main = {
        RideStage<VSidewayDetector>(L"VSidewayDetector", sideways),
        {L"VSidewayHandler", sideways,
         [sink] {
             return VRideStage(boost::make_shared<VSidewayHandler<VDefaultSidewayHandler>>(
                 VDefaultSidewayHandler(sink)));
         }},
        {L"VParameterWriter", no(L"SAVE_CORRECTED_COORDINATE"), store},
        RideStage<VTrashFilter>(L"VTrashFilter", yes(L"USE_TRASH_FILTER")),
        RideStage<VGPSTimeInterpolation>(L"VGPSTimeInterpolation", yes(L"GPS_TIME_INTERPOLATION")),
        RideStage<VVerifyTime>(L"VVerifyTime", yes(L"VERIFY_TIME")),
        // The car's asymmetric alignment chord recalculated to a symmetric
        // one before anything reads the alignment.
        RideStage<VRichCalculator>(L"VRichCalculator",
                                   [] { return SYMMETRIC_RICH::Instance().value; }),
        RideStage<VProfileCalculator>(L"VProfileCalculator", yes(L"USE_GRADIENT")),
        RideStage<VMeanCalculatorExperiment>(L"VMeanCalculatorExperiment",
                                             yes(L"MEAN_CALC_EXPERIMENT")),
        // Always one of the two mean calculators.
        RideStage<VMeanCalculator>(L"VMeanCalculator",
                                   [] { return !RideOptionYes(L"MEAN_CALC_EXPERIMENT"); }),
        RideStage<VMarkerDetector>(L"VMarkerDetector", always),
        // Each side twice: before the correction, whose curve-end marks the
        // first pair sets, and after it with the passport test for what the
        // first pair left.
        RideStage<VCurveDetector>(L"VCurveDetector", always, -1, false),
        RideStage<VCurveDetector>(L"VCurveDetector", always, 1, false),
        RideStage<VCoordCorrector>(L"VCoordCorrector", yes(L"ENABLE_COORDINATES_CORRECTION")),
        RideStage<VCorrectionVerificator>(L"VCorrectionVerificator",
                                          yes(L"ENABLE_COORDINATES_CORRECTION")),
        RideStage<VCurveDetector>(L"VCurveDetector", always, -1, true),
        RideStage<VCurveDetector>(L"VCurveDetector", always, 1, true),
        RideStage<VLevelWeightCalculator>(L"VLevelWeightCalculator", always, -1),
        RideStage<VLevelWeightCalculator>(L"VLevelWeightCalculator", always, 1),
        RideStage<VZeroLineCreator>(L"VZeroLineCreator",
                                    [] {
                                        return RideOptionYes(L"USE_RICH_LEFT") ||
                                               RideOptionYes(L"USE_RICH_RIGHT") ||
                                               RideOptionYes(L"USE_LEVEL") ||
                                               RideOptionYes(L"USE_CURV");
                                    }),
        RideStage<VSwitchDetector>(L"VSwitchDetector", always),
        RideStage<VJointDetector>(L"VJointDetector", always),
        {L"VParameterWriter", yes(L"SAVE_CORRECTED_COORDINATE"), store},
        RideStage<VInvalidCoordFilter>(L"VInvalidCoordFilter", no(L"SHOW_INVALID_COORD")),
    };

    for (const VRideStageRow& row : input)
        if (row.wanted())
        {
            inputChain.Add(row.make());
            inputStageNames.push_back(row.name);
        }
    for (const VRideStageRow& row : main)
        if (row.wanted())
        {
            mainChain.Add(row.make());
            mainStageNames.push_back(row.name);
        }
}

std::wstring VRtRideProcessor::GetDataFileName(uint64_t section) const
{
    return SafeFileName(MakeDataFileName(*aprinfo, GetSectionStartTime(section)));
}

time_t VRtRideProcessor::GetSectionStartTime(uint64_t section) const
{
    return static_cast<time_t>(store.GetSectionStartTime(section).GetTime());
}

void VRtRideProcessor::SaveRideId(const VRtRideId& rideId)
{
    store.SaveRideId(rideId);
}

void VRtRideProcessor::FinalizeStore()
{
    store.FinalizeAll();
    storeFailures.Check(store);
}

std::vector<VDataIn<VRtParameterPtr>*> VRtRideProcessor::ChainFanOut()
{
    // Made for every frame: the room is taken once.
    std::vector<VDataIn<VRtParameterPtr>*> inputs;
    inputs.reserve(2);
    inputs.push_back(&mainChain);
    // Without an express detector nothing would read the express chain.
    if (expressDetector)
        inputs.push_back(&expressChain);
    return inputs;
}

std::vector<VDataIn<VRtParameterPtr>*> VRtRideProcessor::FrameFanOut()
{
    std::vector<VDataIn<VRtParameterPtr>*> inputs;
    inputs.reserve(5);
    for (const auto& detector : {geometryDetector, extraDetector, serviceDetector})
        if (detector)
            inputs.push_back(detector.get());
    inputs.push_back(zazorExtractor.get());
    inputs.push_back(static_cast<VDataIn<VRtParameterPtr>*>(&kmProcessor));
    return inputs;
}

std::vector<VDataIn<VRTKmDataPtr>*> VRtRideProcessor::KmFanOut()
{
    std::vector<VDataIn<VRTKmDataPtr>*> inputs;
    inputs.reserve(4);
    if (xlsxReport)
        inputs.push_back(xlsxReport.get());
    inputs.push_back(kmCollector.get());
    if (tapeProcessor)
        inputs.push_back(tapeProcessor.get());
    // An empty slot when there is no ride-store element: the fan-out raises
    // its null-pointer error when a record reaches it.
    inputs.push_back(parameterWriter ? static_cast<VDataIn<VRTKmDataPtr>*>(parameterWriter.get())
                                     : nullptr);
    return inputs;
}

void VRtRideProcessor::ReportPointError(const std::wstring& text)
{
    pointErrorLog.Write(text);
}

void VRtRideProcessor::ProcessPoint(const VRtParameter& frame)
{
    ClearResults();
    try
    {
        const VRtParameterPtr copy = MakeFrame(frame);
        inputChain.Put(copy);
        {
            VMultipleIn<VRtParameterPtr> fanOut(ChainFanOut(), &chainProgress);
            while (inputChain.Ready())
            {
                fanOut.Put(inputChain.Front());
                inputChain.Pop();
            }
        }
        {
            VMultipleIn<VRtParameterPtr> fanOut(FrameFanOut(), &frameProgress);
            while (mainChain.Ready())
            {
                fanOut.Put(mainChain.Front());
                mainChain.Pop();
            }
        }
        if (expressDetector)
            while (expressChain.Ready())
            {
                expressDetector->Put(expressChain.Front());
                expressChain.Pop();
            }
        DrainOutputs(false);
    }
    catch (const VException& e)
    {
        ReportPointError(e.GetText());
    }
    catch (const std::exception& e)
    {
        ReportPointError(ToWide(e.what()));
    }
}

void VRtRideProcessor::DrainOutputs(bool flush)
{
    Drain(flush, flush);
}

void VRtRideProcessor::Drain(bool flush, bool waitForTapes)
{
    // The express detector is never flushed or finished here: what it holds
    // carries over into the next section.
    if (expressDetector)
        while (expressDetector->Ready())
        {
            expressAggregator.Put(expressDetector->Front());
            expressDetector->Pop();
        }

    VMultipleIn<VBasicOverstepPtr> overstepFanIn(
        {&detectorAggregator, static_cast<VDataIn<VBasicOverstepPtr>*>(&kmProcessor)},
        &overstepProgress);
    for (const auto& detector : {geometryDetector, extraDetector, serviceDetector})
    {
        if (!detector)
            continue;
        if (flush)
            detector->Flush();
        while (flush ? !detector->Empty() : detector->Ready())
        {
            overstepFanIn.Put(detector->Front());
            detector->Pop();
        }
    }

    // A km stays while a detector holds back a record that may be one of
    // its own.
    if (!holdersFound)
    {
        holders.clear();
        for (const auto& detector : {geometryDetector, extraDetector, serviceDetector})
            if (const auto* holder = dynamic_cast<const VOverstepHolder*>(detector.get()))
                holders.push_back(holder);
        holdersFound = true;
    }
    VHeldRange held;
    for (const VOverstepHolder* holder : holders)
        held.Add(holder->GetHeldRange());
    kmProcessor.SetHeldRange(held);

    VMultipleIn<VRTKmDataPtr> kmFanOut(KmFanOut(), &kmProgress);
    auto passRated = [&](bool all)
    {
        if (!kmRater)
            return;
        if (all)
            kmRater->Flush();
        while (all ? !kmRater->Empty() : kmRater->Ready())
        {
            kmFanOut.Put(kmRater->Front());
            kmRater->Pop();
        }
    };
    // Without a rater the km processor's records go to the fan-out as they
    // are.
    VDataIn<VRTKmDataPtr>& next = kmRater ? static_cast<VDataIn<VRTKmDataPtr>&>(*kmRater)
                                          : static_cast<VDataIn<VRTKmDataPtr>&>(kmFanOut);
    // A km the rater kept after an error of the fan-out goes on first.
    passRated(false);
    if (flush)
        kmProcessor.Flush();
    // A km is unpacked as it leaves the km processor, and the tapes are its
    // slowest receiver: while the tape worker holds one back for want of
    // room, the next waits in the km processor, packed, rather than pile up
    // whole behind it (several kms at once when a held stretch lets go).
    // During the ride it waits for a later point; at a section's end the
    // ride thread waits for room.
    while (flush ? !kmProcessor.Empty() : kmProcessor.Ready())
    {
        if (tapeProcessor && tapeProcessor->GetHeldBackCount() > 0)
        {
            if (!waitForTapes)
                break;
            tapeProcessor->WaitForRoom();
        }
        next.Put(kmProcessor.Front());
        kmProcessor.Pop();
        passRated(false);
    }
    passRated(flush);
    PrintTapePages(flush);
}

void VRtRideProcessor::PassFlushedPiece(VDataIn<VRtParameterPtr>& fanOut,
                                        const std::function<void()>& takeResults)
{
    while (mainChain.Ready())
    {
        fanOut.Put(mainChain.Front());
        mainChain.Pop();
    }
    // What the kms and the tapes raise is told as during the ride, and the
    // rest of the section still goes through.
    try
    {
        // The kms released wait for the tape worker here rather than pile
        // up, each with its own copy of the situation.
        Drain(false, true);
        if (tapeProcessor)
            tapeProcessor->WaitForRoom();
    }
    catch (const VException& e)
    {
        ReportPointError(e.GetText());
    }
    catch (const std::exception& e)
    {
        ReportPointError(ToWide(e.what()));
    }
    // The piece's kms go on to the ride thread's consumers now rather than
    // wait, each with its frames, for the whole stretch to be flushed.
    if (takeResults)
        takeResults();
}

void VRtRideProcessor::PrintTapePages(bool flush)
{
    if (!tapeProcessor || !printQueue)
        return;
    if (flush)
        tapeProcessor->Flush();
    else
        tapeProcessor->Pump();
    while (flush ? !tapeProcessor->Empty() : tapeProcessor->Ready())
    {
        printQueue->Put(tapeProcessor->Front());
        tapeProcessor->Pop();
    }
}

void VRtRideProcessor::SetTapePrinting(bool geometry, bool extra, bool extra2230)
{
    if (!tapeProcessor)
        return;
    tapeProcessor->SetPrintingGeometry(geometry);
    tapeProcessor->SetPrintingExtra(extra);
    tapeProcessor->SetPrintingExtra2230(extra2230);
}

void VRtRideProcessor::SetTapeOutput(const VRTPageMakers& makers, std::shared_ptr<VPrintSink> sink)
{
    tapePageMakers = makers;
    printSink = std::move(sink);
    printQueue.reset();
}

std::vector<VBasicOverstepPtr>& VRtRideProcessor::TakeOversteps()
{
    while (!detectorAggregator.Empty())
    {
        oversteps.push_back(detectorAggregator.Front());
        detectorAggregator.Pop();
    }
    return oversteps;
}

std::vector<VBasicOverstepPtr>& VRtRideProcessor::TakeExpressOversteps()
{
    while (!expressAggregator.Empty())
    {
        expressOversteps.push_back(expressAggregator.Front());
        expressAggregator.Pop();
    }
    return expressOversteps;
}

std::vector<VRTKmDataPtr>& VRtRideProcessor::TakeKmRecords()
{
    if (kmCollector)
        while (!kmCollector->Empty())
        {
            kms.push_back(kmCollector->Front());
            kmCollector->Pop();
        }
    return kms;
}

std::vector<VRtZazorInfo>& VRtRideProcessor::TakeZazors()
{
    if (zazorExtractor)
    {
        auto& records = zazorExtractor->Records();
        zazors.insert(zazors.end(), records.begin(), records.end());
        records.clear();
    }
    return zazors;
}

void VRtRideProcessor::ClearResults()
{
    oversteps.clear();
    expressOversteps.clear();
    kms.clear();
    zazors.clear();
}

void VRtRideProcessor::FinishSection(const std::function<void()>& takeResults)
{
    {
        VMultipleIn<VRtParameterPtr> fanOut(ChainFanOut(), &chainProgress);
        inputChain.Flush();
        while (!inputChain.Empty())
        {
            fanOut.Put(inputChain.Front());
            inputChain.Pop();
        }
    }
    {
        // A stage may hold a long stretch of frames until now (the coordinate
        // corrector a whole stretch without a correction line): what the
        // stages release goes on a piece at a time, the detectors, the km
        // stage and the tapes taking each piece as during the ride, so that
        // the kms of the stretch never all wait at once.
        VMultipleIn<VRtParameterPtr> fanOut(FrameFanOut(), &frameProgress);
        mainChain.Flush(SECTION_END_PIECE, [&] { PassFlushedPiece(fanOut, takeResults); });
        while (!mainChain.Empty())
        {
            fanOut.Put(mainChain.Front());
            mainChain.Pop();
        }
    }
    if (expressDetector)
    {
        expressChain.Flush();
        while (!expressChain.Empty())
        {
            expressDetector->Put(expressChain.Front());
            expressChain.Pop();
        }
    }
    for (const auto& detector : {geometryDetector, extraDetector, serviceDetector})
        if (detector)
            detector->Finish();
    DrainOutputs(true);

    inputChain.Clear();
    mainChain.Clear();
    expressChain.Clear();
    inputStageNames.clear();
    mainStageNames.clear();
    geometryDetector.reset();
    extraDetector.reset();
    serviceDetector.reset();
    holdersFound = false;
    chainProgress = {};
    frameProgress = {};
    overstepProgress = {};
    // The section's tapes drawn to their end and its ride PDFs.
    tapeProcessor.reset();

    const VSituation& situation = CheckedSituation();
    situation.SaveZeroLinePlan(JoinRidePath(store.GetLastFolder(), L"zeroLinePlan.tmp"));
    situation.SaveZeroLineLevel(JoinRidePath(store.GetLastFolder(), L"zeroLineLevel.tmp"));
    situation.WriteSwitches(JoinRidePath(
        outputFolder, GetDataFileName(static_cast<uint64_t>(sectionNumber)) + L"_switches.csv"));
}

void VRtRideProcessor::SetDetectors(boost::shared_ptr<VFrameDetector> geometry,
                                    boost::shared_ptr<VFrameDetector> extra,
                                    boost::shared_ptr<VFrameDetector> service)
{
    geometryDetector = std::move(geometry);
    extraDetector = std::move(extra);
    serviceDetector = std::move(service);
    holdersFound = false;
}

void VRtRideProcessor::SetExpressDetector(std::unique_ptr<VFrameDetector> detector)
{
    expressDetector = std::move(detector);
}

void VRtRideProcessor::SetKmRater(std::unique_ptr<VKmStage> rater)
{
    kmRater = std::move(rater);
}
