#include "rt/ride/ride_control.h"

#include "baselib/date_time.h"
#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/log_repeat.h"
#include "baselib/output_notices.h"
#include "baselib/platform/allocator.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/options/detect_options.h"
#include "reports/aprinfo_report.h"
#include "reports/ride_report.h"
#include "rt/ride/announce.h"
#include "rt/ride/coord_binder.h"
#include "rt/ride/dpp_pair_builder.h"
#include "rt/ride/measure_collector.h"
#include "rt/ride/ride_processor.h"
#include "rt/tuning_texts.h"

#include <boost/format.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace
{
// The drain stops once this many frames wait in the collector, so that
// neither a replay nor a network sender outruns decoding: the frames stay
// in the receiver's queue, whose bound then holds the reading (a network
// sender waits on its connection) and no frame is lost.
constexpr size_t RIDE_DRAIN_LIMIT = 500;
// Below this many waiting frames the ride thread sleeps 1 ms per pass.
constexpr size_t RIDE_RELEASE_THRESHOLD = 100;
// GPS positions reach the published track in batches of this size.
constexpr size_t RIDE_GPS_BATCH = 10;

const wchar_t* const RIDE_STATE_TEXTS[] = {
    L"Ожидание точки старта",       L"Расшифровка", L"Пауза", L"Ожидание смены направления",
    L"Смена направления",           L"Перезапуск регистрации",
    L"Завершение расшифровки",      L"Останов",
};

// The route section of that index; a missing one fails as the section
// list's index check does.
VRtRouteSection& RideSectionAt(VRtStartRideData& data, size_t index)
{
    if (index >= data.route.size())
        throw std::out_of_range("invalid vector subscript");
    return data.route[index];
}

double RideWayPointAbs(const VAprinfo& aprinfo, const std::shared_ptr<VWayPoint>& point)
{
    return point ? aprinfo.GetAbsCoord(point->coord) : 0.0;
}

// The tapes print as the live settings say, from the next km record on.
void SetRideTapePrinting(VRtRideProcessor& processor, const VRtConfig& settings)
{
    processor.SetTapePrinting(settings.PrintingGeometry.Get(), settings.PrintingExtra.Get(),
                              settings.PrintingExtra2330.Get());
}
} // namespace

// The ride thread's objects and locals of one ride. Declared in the reverse
// order of their release: the collector goes first, the receiver last.
class VRtRideThread
{
public:
    explicit VRtRideThread(VRtRideControl& control) : control(control) {}

    // The start of a ride; false (with the failed event raised) when the
    // receiver cannot start.
    bool StartUp();
    // The main loop; returns when the ride has finished.
    void Loop();

private:
    void DrainReceiver();
    // The replay has ended and every frame it read is in the collector.
    bool ReplayTakenWhole() const;
    void CheckDateChange();
    // p is the position analyser's next frame (NextFrame) when it comes from
    // the binder: from step 8 on it is then the analyser's current frame.
    void ProcessPoint(VRtParameter& p);
    // The second at which the current section opened (its files are named
    // after it); the clock when the store has no section.
    uint64_t SectionOpeningSecond() const;
    void Finish();
    void MergeGpsBatch();
    // The route steps of a point: the warning mark, an extraordinary
    // request and a cancellation (before the chain), and a restart and a
    // switch-over (after it).
    void CheckChrouteRequests(bool crossedMark, const VRtParameter& a);
    void CheckRouteChange(const VRtParameter& p, bool crossedMark, bool chrouteButton);
    void CloseSection();
    void OpenSection();
    void RestartRegistration(const VRtParameter& p);
    void SwitchOver(const VRtParameter& p);
    // The new section takes the coordinate on from the current point.
    void ContinueCoordinate(const VRtParameter& p);
    void DropSectionsAfterCurrent();
    void LogRide(bool withSource) const;
    // Hands the queued messages over, each written to its page of the
    // current section first.
    void HandOverMessages();
    // The chain's results since the last look become messages, handed over.
    void TakeChainResults();
    // Finishes the processor's section, its results handed over piece by
    // piece as the last stretch is flushed, then the rest.
    void FinishSection();
    // Writes the pending gap and side-wear notification now.
    void SaveNotifications();
    void WriteAprinfoWarning() const;
    void WriteAprinfoReport() const;
    // Logs the file not written and tells the section's output notices.
    void TellWriteFailure(const std::wstring& what, const std::wstring& path, int error) const;
    std::wstring MeasurementFilePath() const;

    VRtRideControl& control;

    std::unique_ptr<VRtReceiverASIO> receiver;
    VRtGpsTrack::Batch gpsBatch;
    std::shared_ptr<VRtStartRideData> data;
    std::unique_ptr<VRtRideReport> report;
    std::unique_ptr<VRtRideAnnouncer> announcer;
    std::unique_ptr<VRtRideProcessor> processor;
    std::wstring imageServer;
    VRtDppPairBuilder tracker;
    std::wstring o5fPath;
    std::unique_ptr<VPositionAnalyser> analyser;
    VRtCoordPacketSender packets;
    // The section's a-priori information, shared with the binder, the report
    // and the coordinate server rather than copied to each (megabytes on a
    // long way); nobody changes it once the section is handed over.
    std::shared_ptr<const VAprinfo> sharedAprinfo = std::make_shared<const VAprinfo>();
    std::unique_ptr<VRtCoordBinder> binder;
    VRtRideId ids{L"", L"", L""};
    std::unique_ptr<VMeasureCollector> collector;

    bool fileSource = false;
    std::wstring vps;
    std::wstring vpsForsat;
    size_t section = 0;
    bool firstPoint = true;
    double sectionBegin = 0;
    time_t sectionStartTime = 0;
    int64_t lastPublishedTime = 0;
    // The frame time whose date was compared last.
    uint32_t lastDateChecked = 0;
    bool newFragment = true;
    bool lastSideway = false;
    std::wstring sectionFolder;
    std::wstring dataFileName;
    bool stopUnderWay = false;
    // Frames left in the receiver's queue after the last drain.
    size_t receiverQueueLeft = 0;
    // Frames handed from the collector to the binder.
    uint64_t framesProcessed = 0;
    // Passes of the loop, for the stall watch.
    uint64_t passes = 0;
    // A point's events or chain may fail at every point: past ten lines in
    // ten seconds, further failures are counted and summed up in one.
    VLogRepeat eventsErrorLog{1, L"RideControl: (CollectEvents)", 10};
    VLogRepeat chainErrorLog{1, L"RideControl: (dec->Add())", 10};
    int32_t directionProduct = 0;
    VRtCurrentValues currentValues;
    // The situation last published: the texts change only every few metres,
    // and an unchanged one is not copied out again.
    std::optional<VRtSituationInfo> publishedSituation;
};

bool VRtRideThread::StartUp()
{
    // 1. The receiver; the thread's copy of the start data.
    receiver = std::make_unique<VRtReceiverASIO>(control.ports.receiver);
    receiver->SetQueueLimit(control.ports.receiverQueue);
    control.ChroutePending.reset();
    control.ExtraChroute.reset();
    control.SettingsChanged.reset();
    data = control.StartData.Get();
    if (!data)
        throw std::invalid_argument("no start data");
    fileSource = data->dataSource != SOURCE_NETWORK;

    // The car's identifiers of the answers; the option group must be loaded.
    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    vps = options.GetOption(L"VPS")->GetValue();
    vpsForsat = options.GetOption(L"VPS_FORSAT")->GetValue();

    // 2. The ride report, the processing object and the position analyser.
    report = std::make_unique<VRtRideReport>(data->rideDate);
    processor = std::make_unique<VRtRideProcessor>(
        control.SpoolerPath, fileSource ? data->inmFile.fileName.GetFullPath() : std::wstring(),
        control.notices);
    if (control.processorSetup)
        control.processorSetup(*processor);
    imageServer = GetImageServerAddress();
    const auto port = control.ports.broadcast;
    const auto address = control.ports.broadcastAddress;
    announcer = std::make_unique<VRtRideAnnouncer>(
        data->protocol,
        [port, address](const std::wstring& text) { SendBroadcast(port, text, address); });
    analyser = std::make_unique<VPositionAnalyser>();

    // 3. A receiver that cannot start ends the ride at once: Start answers
    // false and no thread stays behind.
    if (!receiver->Start(*data, data->settings.Sensor.Get()))
    {
        VLogMessage(1) << L"RideControl: Не удалось запустить приемник данных";
        control.failed.set();
        return false;
    }

    // 4. Coordinate packets, network only (receivers parsed and logged).
    if (!fileSource)
        packets.Start(data->settings.GetReceivers(), data->settings.PacketFormat.Get(),
                      control.ports.coordPacket);

    // 5. The ride's working copy of the a-priori information.
    VRtRouteSection& first = RideSectionAt(*data, 0);
    sharedAprinfo = first.aprinfo ? std::shared_ptr<const VAprinfo>(first.aprinfo)
                                  : std::make_shared<const VAprinfo>();
    control.CoordServer.SetAprinfo(sharedAprinfo);
    control.StartPointCoord = data->startPoint;
    control.StartPointAbs = sharedAprinfo->GetAbsCoord(data->startPoint);
    control.startPointAprinfo.Set(sharedAprinfo);

    // 6. The binder and the identifiers.
    binder = std::make_unique<VRtCoordBinder>(
        data->settings, control.StartPointQuery, control.StartPointAccepted,
        control.StartPointRejected, control.stop_requested,
        VRtCoordBinder::StartPoint{control.StartPointDistance, control.StartPointAbs,
                                   control.StartPointCoord, control.StartPointKind});
    ids = first.rideId;
    if (!fileSource)
    {
        control.CoordServer.SetAnswer(VRtCoordServer::GetStatusText(0, false, false));
        control.CoordServer.SetAnswerX(VRtCoordServer::GetStatusTextX(0, false, false));
        control.CoordServer.SetRideId(ids);
    }

    // 7. The collector and section 0 of the binder.
    collector = std::make_unique<VMeasureCollector>(fileSource);
    const VRtConfig& settings = data->settings;
    if (settings.SensorCoord.Get())
        binder->StartFromSensor(sharedAprinfo, 0, settings.ConfirmCoord.Get());
    else
    {
        const int32_t direction =
            data->kmDirection != 0 ? data->kmDirection : first.GetKmDirection();
        const bool fromButton = settings.StartFromButton.Get();
        binder->StartSection(sharedAprinfo, 0, RideWayPointAbs(*sharedAprinfo, first.start),
                             RideWayPointAbs(*sharedAprinfo, first.end), direction, fromButton,
                             fromButton);
    }

    // 8. The chain of section 0.
    processor->Build(sharedAprinfo, *data, 0);
    sectionFolder = processor->GetOutputFolder();
    dataFileName = processor->GetDataFileName(0);
    receiver->SetDumpFolder(sectionFolder);
    report->SetContext(sectionFolder, dataFileName, sharedAprinfo, processor->GetOutputNotices());
    analyser->QueueMessage(VRtMessageData(MESSAGE_FOLDER, sectionFolder));

    // 9. A ride started by a control message names its measurement file.
    if (!data->protocol.empty())
    {
        o5fPath = MeasurementFilePath();
        announcer->AnnounceRegistration(o5fPath);
    }

    // 10, 11.
    WriteAprinfoReport();
    WriteAprinfoWarning();
    LogRide(true);

    // 12. The state is set before started, so that a true Start finds it.
    sectionStartTime = time(nullptr);
    firstPoint = true;
    control.State.Set(RIDE_WAIT_START_POINT);
    control.QueueSize.Set(0);
    control.RideTime.Reset();
    control.RideChanged.Set(false);
    control.started.set();
    return true;
}

void VRtRideThread::LogRide(bool withSource) const
{
    VLogMessage(3) << L"RideControl: Поездка " << sharedAprinfo->GetWayDescription();
    if (withSource)
        VLogMessage(3) << L"RideControl: Источник данных: " << data->GetSourceDescription(true);
    VLogMessage(3) << L"RideControl: Дата корректировки паспортных данных: "
                   << sharedAprinfo->dateComp.RuDateTimeW(2);
}

// The report of the track data the section is judged against. A flaw in the
// data that stops the report must not stop the ride: it is logged and the
// ride goes on without the report.
void VRtRideThread::WriteAprinfoReport() const
{
    const std::wstring path =
        VFileName(sectionFolder, dataFileName + L"_aprinfo.html").GetFullPath();
    try
    {
        VUtf8Writer report = WriteAprinfoHtml(*sharedAprinfo, true, true);
        if (!report.SaveToFile(path))
            TellWriteFailure(L"отчет об априорных данных", path, errno);
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"RideControl: Отчет об априорных данных не записан ("
                       << sharedAprinfo->GetWayDescription() << L"): " << ToWide(e.what());
    }
}

void VRtRideThread::WriteAprinfoWarning() const
{
    if (sharedAprinfo->message.empty())
        return;
    const std::wstring path =
        VFileName(sectionFolder, dataFileName + L"_aprinfo_warning.log").GetFullPath();
    std::ofstream out(ToNarrow(path), std::ios::binary | std::ios::trunc);
    out << ToUtf8(sharedAprinfo->message);
    out.close();
    if (!out)
        TellWriteFailure(L"предупреждение об априорных данных", path, errno);
}

void VRtRideThread::TellWriteFailure(const std::wstring& what, const std::wstring& path,
                                     int error) const
{
    VLogMessage(1) << L"RideControl: Не удалось записать файл " << path;
    if (const std::shared_ptr<VOutputNotices>& notices = processor->GetOutputNotices())
        notices->Failed(L"априорные данные", what, path, error);
}

std::wstring VRtRideThread::MeasurementFilePath() const
{
    return VFileName(control.SpoolerPath, dataFileName + L".o5f").GetFullPath();
}

void VRtRideThread::DrainReceiver()
{
    // A network ride once took every frame the receiver had: a sender
    // faster than the ride piled up frames (and memory) without bound and
    // the receiver's own bound, which holds the reading, was never reached.
    std::lock_guard<std::mutex> guard(receiver->queueMutex);
    auto& queue = receiver->queue;
    while (!queue.empty() && collector->GetQueueSize() <= RIDE_DRAIN_LIMIT)
    {
        collector->Put(queue.front());
        queue.pop_front();
    }
    receiverQueueLeft = queue.size();
}

bool VRtRideThread::ReplayTakenWhole() const
{
    // The end of the file is taken for the end of the input only once the
    // receiver's queue is empty: the stop releases the collector's frames
    // without its order checks, and a replay reads up to two chunks ahead
    // of decoding, so an earlier stop would leave those checks, and the
    // published state, to the race between the two threads. The queue is
    // read after the event: the replay queues its last chunk before it
    // raises the event.
    if (!receiver->endOfFile.is_set())
        return false;
    std::lock_guard<std::mutex> guard(receiver->queueMutex);
    return receiver->queue.empty();
}

void VRtRideThread::CheckDateChange()
{
    // Released frames leave the collector in the same pass: the oldest
    // frame still held stands for them.
    const VRtImportedParameter* oldest = collector->GetOldest();
    if (!oldest)
        return;
    // A frame without a time (0) says nothing about the date.
    const uint32_t t = oldest->rideTime;
    // The conversion to local time is the costly part (a third of a
    // replay's work when done for every frame): a time already looked at is
    // not converted again.
    if (t == 0 || t == lastDateChecked)
        return;
    lastDateChecked = t;
    const VDateTime frameDate(static_cast<int64_t>(t));
    // The ride's date-time follows the frames' clock to the minute: a
    // recorded clock ticks every second, and a correction each second would
    // flood the log and the lists with date changes.
    const VDateTime& rideDate = data->rideDate;
    if (frameDate.year == rideDate.year && frameDate.month == rideDate.month &&
        frameDate.day == rideDate.day && frameDate.hour == rideDate.hour &&
        frameDate.minute == rideDate.minute)
        return;
    VLogMessage(3) << L"Обновлено время поездки: " << data->rideDate.RuDateTimeW() << L" --> "
                   << frameDate.RuDateTimeW();
    {
        std::lock_guard<std::mutex> guard(control.RouteMutex);
        data->rideDate = frameDate;
    }
    report->SetDate(frameDate);
    VRtMessageData m(MESSAGE_DATE);
    m.time = frameDate;
    analyser->QueueMessage(std::move(m));
}

void VRtRideThread::Loop()
{
    for (;;)
    {
        // 1. Stop, end of file, pause.
        if (!stopUnderWay)
        {
            if (control.stop_requested.is_set())
            {
                stopUnderWay = true;
                control.State.Set(RIDE_FINISHING);
                receiver->Stop();
            }
            else if (ReplayTakenWhole())
            {
                VLogMessage(4) << L"RideControl: Приемник сообщил о конце файла";
                stopUnderWay = true;
                control.State.Set(RIDE_FINISHING);
            }
            else if (control.PauseToggle.is_set())
            {
                VLogMessage(4) << L"RideControl: Пауза";
                control.PauseToggle.reset();
                control.State.Set(RIDE_PAUSE);
                control.RideTime.Stop();
                receiver->SetPaused(true);
                if (threads::wait_any(control.PauseToggle, control.stop_requested) == 0)
                {
                    VLogMessage(4) << L"RideControl: Продолжение поездки";
                    control.State.Set(RIDE_DECODING);
                    control.PauseToggle.reset();
                    receiver->SetPaused(false);
                    control.RideTime.Run();
                }
                else
                {
                    stopUnderWay = true;
                    control.State.Set(RIDE_FINISHING);
                    receiver->Stop();
                }
            }
        }

        control.RidePasses.Set(++passes);
        // 2. Received frames into the collector.
        DrainReceiver();

        // 3. The direction product for the coordinate server.
        const int32_t product = collector->GetDirection() * collector->GetSpeedSign();
        if (product != directionProduct)
        {
            directionProduct = product;
            if (!fileSource)
                control.CoordServer.SetRideDirection(product);
        }

        // 4, 5, 6.
        CheckDateChange();
        if (control.SaveNotifications.is_set())
        {
            control.SaveNotifications.reset();
            SaveNotifications();
        }
        control.ReceiverOrigin.Set(receiver->GetStatus());
        control.ReceiverHeld.Set(receiver->IsHeld());
        control.QueueSize.Set(static_cast<int32_t>(collector->GetQueueSize()));
        control.FramesWaiting.Set(static_cast<int64_t>(collector->GetQueueSize() + receiverQueueLeft));
        control.FramesUntaken.Set(static_cast<int64_t>(receiverQueueLeft));

        // 7. Finished.
        if (stopUnderWay && collector->GetQueueSize() == 0 && binder->GetOutputSize() == 0)
        {
            Finish();
            return;
        }
        // 8.
        if (!stopUnderWay && collector->GetQueueSize() < RIDE_RELEASE_THRESHOLD)
        {
            threads::sleep(1);
            continue;
        }
        // 9, 10.
        collector->CheckFrameOrder(stopUnderWay);
        if (collector->Empty())
        {
            // Frames are held (the direction is being decided, the held
            // path is short): a pause, not a spin at full load.
            threads::sleep(1);
            continue;
        }
        while (!collector->Empty())
        {
            ++framesProcessed;
            // The binder reads the frame where the collector keeps it (the
            // binder never touches the collector); it leaves the queue after.
            const VRtImportedParameter& frame = collector->Front();
            // A start binding still pending is forced at the ride's last
            // frame: earlier frames may still carry the start button.
            if (stopUnderWay && collector->GetOutputSize() == 1 &&
                collector->GetQueueSize() == 0 && receiverQueueLeft == 0)
                binder->SetForcedBinding(true);
            binder->Process(frame);
            collector->Pop();
        }
        // Waiting before processed: a reader that takes processed first
        // and waiting second never counts a frame twice.
        control.FramesWaiting.Set(static_cast<int64_t>(collector->GetQueueSize() + receiverQueueLeft));
        control.FramesProcessed.Set(framesProcessed);
        // 11.
        const double distance = binder->GetDistance();
        control.Distance.Set(distance);
        if (fileSource)
        {
            const double length = std::fabs(data->inmFile.endCoord - data->inmFile.beginCoord);
            control.Progress.Set(length > 0 ? static_cast<float>(distance * 100 / length) : 0.0f);
        }
        control.RideTime.Run();
        // 12. Each point is taken into the position analyser's storage for
        // its next frame, which its step 8 then makes the current one.
        while (binder->TakeNext(analyser->NextFrame()))
            ProcessPoint(analyser->NextFrame());
    }
}

uint64_t VRtRideThread::SectionOpeningSecond() const
{
    const time_t opened = processor->GetSectionStartTime(section);
    return static_cast<uint64_t>(opened > 0 ? opened : time(nullptr));
}

void VRtRideThread::ProcessPoint(VRtParameter& p)
{
    // 1.
    if (firstPoint)
    {
        sectionBegin = p.absCoord;
        firstPoint = false;
    }
    // 2. A point without a time takes the section's or the recording's.
    if (p.rideTime == 0)
        p.rideTime = static_cast<uint32_t>(fileSource ? data->inmFile.recordDate.GetTime()
                                                      : static_cast<int64_t>(sectionStartTime));
    if (p.rideTime != lastPublishedTime)
    {
        lastPublishedTime = p.rideTime;
        control.CoordServer.SetRideTime(lastPublishedTime);
        control.FrameTime.Set(p.rideTime);
    }
    // 3. Identifiers. A fragment made here is named after the second its
    // section opened, as the section's files are: the files, the window, the
    // log and the measurement file then show one identifier (the clock at
    // the first point, seconds later in a paced replay, gave the files
    // another).
    if (ids.fragmentId.empty() && ids.MakeMissing(p.rideTime, SectionOpeningSecond()))
    {
        processor->SaveRideId(ids);
        std::lock_guard<std::mutex> guard(control.RouteMutex);
        RideSectionAt(*data, section).rideId = ids;
        newFragment = true;
    }
    if (newFragment && !ids.fragmentId.empty() && !ids.guid.empty())
    {
        newFragment = false;
        VLogMessage(3) << L"ID участка поездки: " << ids.ToString();
        analyser->SetRideId(ids);
        control.CoordServer.SetRideId(ids);
        control.RideIdentity.Set(ids);
        const VRtRouteSection& s = RideSectionAt(*data, section);
        announcer->AnnounceFragment(ids, o5fPath, s.way ? *s.way : VRtWayRecord(), *sharedAprinfo,
                                    sectionBegin);
    }
    // 4. The DPP pair.
    if (!fileSource && tracker.AddPoint(p.absCoord, static_cast<uint32_t>(p.dpp)))
        control.CoordServer.SetPointPair(tracker.GetPair());
    // 5. GPS positions, by whole metre.
    if (p.gpsLat.value != 0 && p.gpsLong.value != 0 && p.absCoord > -2147483649.0 &&
        p.absCoord < 2147483648.0)
    {
        gpsBatch[static_cast<int32_t>(p.absCoord)] = VRtGpsPoint{
            p.gpsLat.value, p.gpsLong.value, p.gpsAlt.value, true, true, true};
        if (gpsBatch.size() >= RIDE_GPS_BATCH)
            MergeGpsBatch();
    }
    // 6.
    if (p.frameIndex == 0)
        control.State.Set(RIDE_DECODING);
    // 7. Joint-plate image requests.
    if (p.buttonFlags.Get(13))
        LogOverlayImageRequest(imageServer, static_cast<int32_t>(p.zvSysCoord), -1);
    if (p.buttonFlags.Get(14))
        LogOverlayImageRequest(imageServer, static_cast<int32_t>(p.zvSysCoord), 1);
    // 8. The position analyser; from here on the point is its current one.
    if (&p == &analyser->NextFrame())
        analyser->Advance();
    else
    {
        analyser->SaveCurrentFrame();
        analyser->SetCurrentFrame(p);
    }
    analyser->SetRideId(ids);
    analyser->UpdateDirections();
    analyser->Update(*sharedAprinfo);
    const VRtParameter& a = analyser->GetCurrentFrame();
    // 9. Coordinate packets.
    if (!fileSource && packets.IsActive())
        packets.Send(analyser->BuildExchange(a.rideTime));
    // 10. The answers of the coordinate server.
    if (!fileSource)
    {
        control.CoordServer.SetAnswer(
            analyser->BuildCxAnswer(a.rideTime, directionProduct, a.speed));
        control.CoordServer.SetAnswerX(analyser->BuildCxAnswerX(
            a.rideTime, directionProduct, a.speed, vps, vpsForsat, a.pprFileCode.value,
            a.pprKadrCode.value, *sharedAprinfo));
    }
    // 11.
    if (control.SettingsChanged.is_set())
    {
        control.SettingsChanged.reset();
        std::lock_guard<std::mutex> guard(control.RouteMutex);
        data->settings =
            VSingleton<VRtConfig>::CheckInitialized(VSingleton<VRtConfig>::Instance());
    }
    // 12, 13, 14. The crossed mark is noted once: the steps after the chain
    // decide on the same answer.
    const bool crossedMark = analyser->IsSituationChanged();
    CheckChrouteRequests(crossedMark, a);
    // 15. The a-priori events and operator marks of the point; like the
    // chain below, a point whose events fail is logged and the ride goes on.
    try
    {
        analyser->CollectEvents(*sharedAprinfo, data->settings.IndicateOptSwitches.Get());
    }
    catch (const VException& e)
    {
        eventsErrorLog.Write(L"RideControl: (CollectEvents) " + e.GetFullText());
    }
    catch (const std::exception& e)
    {
        eventsErrorLog.Write(L"RideControl: (CollectEvents) " + ToWide(e.what()));
    }
    // 16. Publish.
    control.KmDirection.Set(a.kmDirection);
    control.MovementDirection.Set(a.moveDirection);
    currentValues.CopyFrom(a);
    control.CurrentValues.Set(currentValues);
    if (!publishedSituation || !(*publishedSituation == analyser->GetSituation()))
    {
        publishedSituation = analyser->GetSituation();
        control.Situation.Set(*publishedSituation);
    }
    // 17. Side way.
    if (a.sideway != lastSideway)
    {
        VLogMessage(3) << (a.sideway ? L"RideControl: Начало бокового пути в точке "
                                     : L"RideControl: Конец бокового пути в точке ")
                       << WayCoordToString(a.wayCoord);
        lastSideway = a.sideway;
    }
    // 18. The chain; a failed point is logged and the ride goes on.
    SetRideTapePrinting(*processor, data->settings);
    try
    {
        processor->ProcessPoint(a);
    }
    catch (const VException& e)
    {
        chainErrorLog.Write(L"RideControl: (dec->Add()) " + e.GetFullText());
    }
    catch (const std::exception& e)
    {
        chainErrorLog.Write(L"RideControl: (dec->Add()) " + ToWide(e.what()));
    }
    // 19. Messages.
    TakeChainResults();
    // 20, 21, 22.
    CheckRouteChange(p, crossedMark, IsStartButton(a, data->settings.ChrouteButton.Get()));
}

void VRtRideThread::CheckChrouteRequests(bool crossedMark, const VRtParameter& a)
{
    const VRtConfig& settings = data->settings;
    // 12. The warning mark; a second one while pending changes nothing.
    if (!control.ChroutePending.is_set() && crossedMark)
    {
        VRtMessageData m(MESSAGE_APRINFO_EVENT, L"RideControl: 1000 м до смены направления");
        m.coord = a.wayCoord;
        analyser->QueueMessage(std::move(m));
        control.State.Set(RIDE_WAIT_CHROUTE);
        control.ChroutePending.set();
        control.ExtraChroute.reset();
        if (settings.ImmediateChroute.Get())
            control.ChrouteNow.set();
    }
    // 13. An extraordinary request replaces the rest of the route.
    if (control.ExtraChrouteRequest.is_set())
    {
        const std::wstring text =
            settings.ExtraChrouteKeepGoing.Get()
                ? L"RideControl: Подготовка к внеочередной смене направления-пути (Продолжение "
                  L"координаты)"
                : L"RideControl: Подготовка к внеочередной смене направления-пути (Привязка к "
                  L"точке)";
        VLogMessage(3) << text;
        {
            std::lock_guard<std::mutex> guard(control.RouteMutex);
            DropSectionsAfterCurrent();
            data->route.push_back(control.PendingChroute.Get());
        }
        VRtMessageData m(MESSAGE_APRINFO_EVENT, text);
        m.coord = a.wayCoord;
        analyser->QueueMessage(std::move(m));
        control.State.Set(RIDE_WAIT_CHROUTE);
        control.ExtraChroute.set();
        control.ChroutePending.set();
        control.ExtraChrouteRequest.reset();
        if (settings.ImmediateChroute.Get())
        {
            VLogMessage(3) << L"Немедленный съезд";
            control.ChrouteNow.set();
        }
    }
    // 14. The cancellation comes before the switch-over of the same point.
    if (control.ChroutePending.is_set() && control.UndoChroute.is_set())
    {
        {
            std::lock_guard<std::mutex> guard(control.RouteMutex);
            DropSectionsAfterCurrent();
        }
        control.ExtraChroute.reset();
        control.ChroutePending.reset();
        control.ExtraChrouteRequest.reset();
        VLogMessage(3) << L"RideControl: Произведена отмена съезда";
        control.State.Set(RIDE_DECODING);
        control.UndoChroute.reset();
    }
}

void VRtRideThread::CheckRouteChange(const VRtParameter& p, bool crossedMark, bool chrouteButton)
{
    // 20. What decides is noted before anything changes.
    const bool immediate = data->settings.ImmediateChroute.Get();
    const bool now = control.ChrouteNow.is_set();
    // 21.
    if (control.RestartRegistration.is_set())
        RestartRegistration(p);
    // 22. Pending is asked again: a restart has cleared it.
    if ((immediate && crossedMark) || (control.ChroutePending.is_set() && (chrouteButton || now)))
        SwitchOver(p);
}

void VRtRideThread::DropSectionsAfterCurrent()
{
    if (data->route.size() > section + 1)
        data->route.erase(data->route.begin() + static_cast<std::ptrdiff_t>(section + 1),
                          data->route.end());
}

void VRtRideThread::CloseSection()
{
    SetRideTapePrinting(*processor, data->settings);
    FinishSection();
    VRtRideReport::WriteHtmlSet(sectionFolder, dataFileName);
    processor->FinalizeStore();
    {
        std::lock_guard<std::mutex> guard(control.MessagesMutex);
        control.Messages.push_back(VRtMessageData(MESSAGE_SECTION_END));
    }
    // The finished fragment can be converted while the ride goes on.
    control.SaveRequest.Set(true);
    firstPoint = true;
}

void VRtRideThread::OpenSection()
{
    const VRtRouteSection& s = RideSectionAt(*data, section);
    sharedAprinfo = s.aprinfo ? std::shared_ptr<const VAprinfo>(s.aprinfo)
                              : std::make_shared<const VAprinfo>();
    processor->Build(sharedAprinfo, *data, section);
    ids = s.rideId;
    newFragment = true;
    sectionFolder = processor->GetOutputFolder();
    dataFileName = processor->GetDataFileName(section);
    receiver->SetDumpFolder(sectionFolder);
    lastPublishedTime = processor->GetSectionStartTime(section);
    sectionStartTime = time(nullptr);
    o5fPath = MeasurementFilePath();
    if (data->protocol == L"xml")
        announcer->AnnounceRegistration(o5fPath);
    // A ride started by hand makes a new fragment at its next point.
    if (data->protocol.empty())
        ids.fragmentId.clear();
}

void VRtRideThread::ContinueCoordinate(const VRtParameter& p)
{
    const VRtParameter& a = analyser->GetCurrentFrame();
    const double start = sharedAprinfo->GetAbsCoord(a.wayCoord);
    VLogMessage(3) << L"Продолжение координаты: " << WayCoordToString(a.wayCoord) << L" ("
                   << (boost::wformat(L"%.2f") % start).str() << L"); "
                   << KmDirectionToString(a.kmDirection);
    const VRtRouteSection& s = RideSectionAt(*data, section);
    const double end = RideWayPointAbs(*sharedAprinfo, a.kmDirection == 1 ? s.end : s.start);
    binder->SetBindingPath(p.wayPassed);
    binder->StartSection(sharedAprinfo, section, start, end, a.kmDirection, false, false);
    control.State.Set(RIDE_DECODING);
}

void VRtRideThread::RestartRegistration(const VRtParameter& p)
{
    VLogMessage(3) << L"RideControl: Перезапуск регистрации";
    control.State.Set(RIDE_RESTART);
    control.RestartRegistration.reset();
    CloseSection();
    // The copy goes right after the current section, so that a restart
    // opens the same way again even when later sections are planned.
    {
        const VRtRouteSection copy = RideSectionAt(*data, section);
        std::lock_guard<std::mutex> guard(control.RouteMutex);
        data->route.insert(data->route.begin() + static_cast<std::ptrdiff_t>(section + 1), copy);
    }
    ++section;
    OpenSection();
    ContinueCoordinate(p);
    analyser->ClearSituation();
    LogRide(false);
    control.ChroutePending.reset();
    control.RideChanged.Set(true);
}

void VRtRideThread::SwitchOver(const VRtParameter& p)
{
    control.ChrouteNow.reset();
    // Without a next section the ride keeps its section: ending the ride
    // here would lose what the chain still holds.
    if (section + 1 >= data->route.size())
    {
        VLogMessage(1) << L"RideControl: Смена направления-пути невозможна: нет следующего "
                          L"участка маршрута";
        control.ChroutePending.reset();
        control.ExtraChroute.reset();
        control.ExtraChrouteRequest.reset();
        control.State.Set(RIDE_DECODING);
        return;
    }
    VLogMessage(3) << L"RideControl: Выполняется смена направления-пути";
    control.State.Set(RIDE_CHROUTE);
    CloseSection();
    ++section;
    OpenSection();
    if (!fileSource)
    {
        control.CoordServer.SetAprinfo(sharedAprinfo);
        control.CoordServer.SetPointPair(VRtDppPair());
        control.CoordServer.SetRideTime(lastPublishedTime);
    }
    // The pending notification belongs to the old section's folder.
    SaveNotifications();
    report->SetContext(sectionFolder, dataFileName, sharedAprinfo, processor->GetOutputNotices());
    WriteAprinfoReport();
    WriteAprinfoWarning();
    const bool extra = control.ExtraChroute.is_set();
    if (extra && data->settings.ExtraChrouteKeepGoing.Get())
        ContinueCoordinate(p);
    else
    {
        // The binder looks for the new section's start point.
        const VRtRouteSection& s = RideSectionAt(*data, section);
        const int32_t direction = s.GetKmDirection();
        const VWayCoord startCoord = s.start ? s.start->coord : VWayCoord();
        VLogMessage(3) << (extra ? L"Чрезвычайный съезд на точку: " : L"Съезд на точку: ")
                       << (boost::wformat(L"%1% км %2% м") % startCoord.km %
                           static_cast<int64_t>(std::lround(startCoord.m)))
                              .str()
                       << L" (" << KmDirectionToString(direction) << L")";
        const double start = RideWayPointAbs(*sharedAprinfo, s.start);
        binder->StartSection(sharedAprinfo, section, start, RideWayPointAbs(*sharedAprinfo, s.end), direction,
                             extra, true);
        control.State.Set(RIDE_WAIT_START_POINT);
        control.StartPointAbs = start;
        control.StartPointCoord = startCoord;
        control.startPointAprinfo.Set(sharedAprinfo);
    }
    analyser->ClearSituation();
    LogRide(false);
    control.ChroutePending.reset();
    control.RideChanged.Set(true);
}

void VRtRideThread::SaveNotifications()
{
    // The report is written under the message lock, as the hand-over does.
    std::lock_guard<std::mutex> guard(control.MessagesMutex);
    try
    {
        if (report)
            report->FlushNotification();
    }
    catch (const VException& e)
    {
        VLogMessage(1) << L"RideControl: Уведомление не записано: " << e.GetFullText();
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"RideControl: Уведомление не записано: " << ToWide(e.what());
    }
}

void VRtRideThread::HandOverMessages()
{
    // Asked at every point, which mostly brings no message: the target's
    // texts are copied only for one that does.
    if (analyser->GetMessageCount() == 0)
        return;
    const VRtReportTarget target{sectionFolder, dataFileName, report.get()};
    analyser->HandOverMessages(false, control.Messages, control.MessagesMutex, &target);
}

void VRtRideThread::TakeChainResults()
{
    analyser->CollectChainResults(*processor);
    HandOverMessages();
}

void VRtRideThread::FinishSection()
{
    processor->FinishSection([this] { TakeChainResults(); });
    TakeChainResults();
}

void VRtRideThread::MergeGpsBatch()
{
    if (gpsBatch.empty())
        return;
    control.GpsTrack.Merge(gpsBatch);
    gpsBatch.clear();
}

void VRtRideThread::Finish()
{
    VLogMessage(3) << L"RideControl: Завершение расшифровки";
    control.DecodingFinished.set();
    control.State.Set(RIDE_FINISHING);
    control.RideTime.Stop();
    // The free memory that the ride's threads leave in their arenas, among
    // blocks still held, goes back to the system before the section close
    // unpacks the held kms, draws the last pages and corrects the last
    // stretch: otherwise all that comes on top of it, at the ride's peak.
    ReturnFreeMemory();

    // The section close: whatever the chain still holds becomes messages.
    SetRideTapePrinting(*processor, data->settings);
    FinishSection();
    VRtRideReport::WriteHtmlSet(sectionFolder, dataFileName);
    processor->FinalizeStore();
    // The positions of the last batch would otherwise be lost.
    MergeGpsBatch();

    // Frames held as a possible jump that nothing confirmed are spikes.
    collector->FlushPlausibility();
    collector->LogStatistics();
    control.CoordServer.ResetPublished();
}

VRtRideControl::VRtRideControl(const std::wstring& spoolerPath, VNoticeInterface* notices,
                               VRtRideControlPorts ports)
    : SpoolerPath(spoolerPath), CoordServer(ports.coordServer), notices(notices),
      ports(std::move(ports))
{
}

VRtRideControl::~VRtRideControl()
{
    // The members must not go under a running ride thread.
    Stop();
}

bool VRtRideControl::Start(std::shared_ptr<VRtStartRideData> data)
{
    // A thread left by a ride that failed and was never stopped is joined
    // first: two ride threads never run at once.
    basic_thread::stop();
    StartData.Set(std::move(data));
    Progress.Set(0);
    Distance.Set(0);
    SaveRequest.Exchange(false);
    ReceiverOrigin.Set(0);
    KmDirection.Set(0);
    MovementDirection.Set(0);
    FramesWaiting.Set(0);
    FramesUntaken.Set(0);
    FramesProcessed.Set(0);
    RidePasses.Set(0);
    stallWatch = StallWatch{};
    if (start([this](basic_thread&) { Run(); }))
        return true;
    // The thread has given up: join it now, keeping the failed event for
    // whoever looks.
    basic_thread::stop();
    failed.set();
    return false;
}

int64_t VRtRideControl::WatchStall()
{
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    StallWatch& w = stallWatch;
    const uint64_t processed = FramesProcessed.Get();
    const uint64_t passes = RidePasses.Get();
    if (passes != w.passes || w.passSince == Clock::time_point{})
    {
        w.passes = passes;
        w.passSince = now;
    }
    // Frames wait when the ride thread has enough of them to work on; a
    // paused ride, a stopped one and one whose start point is put to the
    // operator wait by intent.
    const int32_t state = State.Get();
    const bool waiting = FramesWaiting.Get() >= static_cast<int64_t>(RIDE_RELEASE_THRESHOLD) &&
                         state != RIDE_PAUSE && state != RIDE_STOPPED &&
                         !DecodingFinished.is_set() && !StartPointQuery.is_set();
    if (processed != w.processed || !waiting || w.since == Clock::time_point{})
    {
        const auto after =
            std::chrono::duration_cast<std::chrono::seconds>(now - w.since).count();
        if (w.reported)
            VLogMessage(3) << L"RideControl: Обработка кадров возобновлена после " << after
                           << L" сек";
        else if (w.standing)
            VLogMessage(3) << L"RideControl: Движение после стоянки " << after << L" сек";
        w.processed = processed;
        w.since = now;
        w.reported = false;
        w.standing = false;
        w.standingSeconds = 0;
        return 0;
    }
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now - w.since).count();
    if (seconds < RIDE_STALL_SECONDS)
        return 0;
    // The collector holds the last 50 m of frames until the car has gone
    // further: a car that stands sends no frames (or the stream has ended),
    // and those frames wait by intent while the ride thread goes round its
    // loop. A stall is a thread that has stopped going round, or one that
    // leaves the receiver's frames untaken.
    const bool stuck = now - w.passSince >= std::chrono::seconds(RIDE_STALL_SECONDS);
    if (!stuck && FramesUntaken.Get() == 0 && !w.reported)
    {
        if (!w.standing)
        {
            w.standing = true;
            VLogMessage(3) << L"RideControl: Стоянка: новых кадров к обработке нет " << seconds
                           << L" сек, " << FramesWaiting.Get()
                           << L" кадров ждут продвижения вагона";
        }
        w.standingSeconds = seconds;
        return 0;
    }
    w.standingSeconds = 0;
    if (!w.reported)
    {
        w.reported = true;
        VLogMessage(1) << L"RideControl: Обработка кадров остановилась: " << FramesWaiting.Get()
                       << L" кадров ожидают, ни один не обработан за " << seconds << L" сек";
    }
    return seconds;
}

std::wstring VRtRideControl::GetStatusText()
{
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    const int32_t state = State.Get();
    if (state != stallWatch.state || stallWatch.stateSince == Clock::time_point{})
    {
        stallWatch.state = state;
        stallWatch.stateSince = now;
    }
    std::wstring text = GetStateText(state);
    if (state == RIDE_WAIT_START_POINT)
        text += L": " +
                DurationToString(
                    std::chrono::duration_cast<std::chrono::seconds>(now - stallWatch.stateSince)
                        .count());
    const int64_t stall = WatchStall();
    if (stall > 0)
        text += L"; обработка кадров остановилась " + DurationToString(stall) + L" назад (" +
                std::to_wstring(FramesWaiting.Get()) + L" кадров ожидают)";
    else if (stallWatch.standingSeconds > 0)
        text += L"; стоянка " + DurationToString(stallWatch.standingSeconds);
    return text;
}

void VRtRideControl::Stop()
{
    stop_requested.set();
    basic_thread::stop();
    DecodingFinished.reset();
    PauseToggle.reset();
    ExtraChrouteRequest.reset();
    RestartRegistration.reset();
    ChrouteNow.reset();
    UndoChroute.reset();
    SaveNotifications.reset();
    StartPointQuery.reset();
    StartPointAccepted.reset();
    StartPointRejected.reset();
    ChroutePending.reset();
    ExtraChroute.reset();
    SettingsChanged.reset();
    stop_requested.reset();
    State.Set(RIDE_STOPPED);
}

void VRtRideControl::EmergencyChroute(const VRtRouteSection& section)
{
    VLogMessage(3) << L"Чрезвычайный съезд: " << (section.way ? section.way->GetName() : L"");
    PendingChroute.Set(section);
    ExtraChrouteRequest.set();
}

void VRtRideControl::ConfirmStartPoint(const StartPointDialog& dialog)
{
    if (!StartPointQuery.is_set())
        return;
    StartPointQuery.reset();
    const std::shared_ptr<const VAprinfo> info = startPointAprinfo.Get();
    const VAprinfo empty;
    const VAprinfo& apr = info ? *info : empty;
    VLogMessage(3) << L"Привязка координаты для направления " << apr.GetWayDescription();
    VWayCoord answer = apr.GetRealCoord(StartPointAbs);
    if (dialog && dialog(StartPointDistance, StartPointAbs, answer, StartPointKind, answer))
    {
        StartPointAbs = apr.GetAbsCoord(answer);
        StartPointAccepted.set();
    }
    else
        StartPointRejected.set();
    // The ride thread waited for the operator, which is no stall.
    stallWatch.since = std::chrono::steady_clock::time_point{};
}

std::wstring VRtRideControl::GetStateText(int32_t state)
{
    if (state < 0 || state > RIDE_STOPPED)
        return std::wstring();
    return RIDE_STATE_TEXTS[state];
}

std::deque<VRtMessageData> VRtRideControl::TakeMessages()
{
    std::lock_guard<std::mutex> guard(MessagesMutex);
    std::deque<VRtMessageData> out;
    out.swap(Messages);
    return out;
}

void VRtRideControl::Run()
{
    try
    {
        VRtRideThread ride(*this);
        if (!ride.StartUp())
            return;
        ride.Loop();
    }
    catch (const VException& e)
    {
        VLogMessage(1) << L"RideControl: " << e.GetFullText();
        failed.set();
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"RideControl: " << ToWide(e.what());
        failed.set();
    }
    catch (...)
    {
        VLogMessage(1) << L"RideControl: Неизвестное исключение";
        failed.set();
    }
}
