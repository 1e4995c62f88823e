// What the replay driver, the end-to-end replay test and the controller
// benchmark share: a way's a-priori information loaded from a track
// database file, the start data of a one-section replay of a frame file,
// a whole replay through the controller, and the conversion of its ride
// folders into measurement files.
#pragma once

#include "rt/ride/convert.h"
#include "rt/ride/ride_control.h"
#include "rt/ride/start_ride_data.h"
#include "rt/ride/store.h"

#include "baselib/date_time.h"
#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "baselib/singleton.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace replaykit
{
// The detection and calculation options at their defaults, loaded, and the
// temporary folder of the ride folders made.
inline void UseDefaultOptions()
{
    for (VOptions* group : std::initializer_list<VOptions*>{
             &VSingleton<VDetectOptions>::Instance(), &VSingleton<VCalcOptions>::Instance()})
    {
        group->SetDefaults();
        group->SetInitialized(true);
    }
    std::error_code ec;
    std::filesystem::create_directories(
        platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath()), ec);
}

// The a-priori information of the way on that date, from the database file
// (embedded engine, the station's login). Null with the reason in error
// when the file cannot be attached or the way is not loaded.
inline std::shared_ptr<VAprinfo> LoadWay(const std::string& database, const std::wstring& dirCode,
                                         const std::wstring& wayCode, const VDateTime& date,
                                         std::wstring& error)
{
    VIBDatabase db;
    const VIBSettings& s = GetIBSettings();
    db.Attach("", database.c_str(), s.stationLogin.c_str(), s.stationPassword.c_str(),
              VIBDatabase::SV_3, true);
    if (!db.IsConnected())
    {
        error = L"the track database cannot be attached";
        return nullptr;
    }
    auto aprinfo = std::make_shared<VAprinfo>();
    // The load takes the whole way that overlaps the section.
    const bool loaded = aprinfo->LoadFromDatabase(db, dirCode, wayCode,
                                                  VWaySection({0, 0}, {100000, 0}), date);
    db.Disconnect();
    if (!loaded || !aprinfo->isLoaded)
    {
        error = aprinfo->message.empty() ? L"the way is not loaded" : aprinfo->message;
        return nullptr;
    }
    return aprinfo;
}

// A one-section ride of the whole frame file from the source (1 fast, 2
// paced) on that a-priori information, every setting at its default
// (SensorCoord on), the ride's date the recording's, identifiers made from
// the frames.
inline std::shared_ptr<VRtStartRideData> MakeReplayData(int32_t source, const std::wstring& inm,
                                                        std::shared_ptr<VAprinfo> aprinfo)
{
    auto data = std::make_shared<VRtStartRideData>();
    data->dataSource = source;
    data->inmFile.fileName = VFileName(inm);
    // As the start-ride dialog does for a file: the ride's date is the
    // recording's.
    if (data->inmFile.ReadHeader())
        data->rideDate = data->inmFile.recordDate;
    std::error_code ec;
    const auto size = std::filesystem::file_size(platform::ToNativePath(inm), ec);
    data->inmFile.firstIndex = 0;
    data->inmFile.lastIndex = ec ? -1 : static_cast<int64_t>(size / 512) - 1;
    data->route.resize(1);
    data->route[0].aprinfo = std::move(aprinfo);
    data->route[0].rideId = VRtRideId(L"", L"", L"");
    return data;
}

// What one replay did.
struct ReplayRun
{
    bool started = false;
    bool finished = false;
    // The states seen from Start to the end of decoding, each change once,
    // then the state after Stop.
    std::vector<int32_t> states;
    // Seconds from Start to the end of decoding (or the timeout), and of
    // Stop.
    double decodeSeconds = 0;
    double stopSeconds = 0;
};

// Starts the ride, polls its state every millisecond until decoding has
// finished (at most timeout), stops it. With takeMessages the ride's
// messages are taken at each poll and dropped, as the main window's display
// takes them (which keeps no km record); otherwise they wait for the caller.
// Each poll watches for a stall, as the main window's timer does. Once
// 'interrupted' turns true (a signal's flag) the ride is asked to stop and
// finishes as a stopped ride does.
inline ReplayRun Replay(VRtRideControl& control, std::shared_ptr<VRtStartRideData> data,
                        std::chrono::seconds timeout, bool takeMessages = false,
                        const volatile std::sig_atomic_t* interrupted = nullptr)
{
    using Clock = std::chrono::steady_clock;
    ReplayRun run;
    const auto started = Clock::now();
    auto see = [&run](int32_t state)
    {
        if (run.states.empty() || run.states.back() != state)
            run.states.push_back(state);
    };
    run.started = control.Start(std::move(data));
    if (run.started)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        bool stopAsked = false;
        for (;;)
        {
            if (interrupted && *interrupted && !stopAsked)
            {
                stopAsked = true;
                control.RequestStop();
            }
            control.WatchStall();
            see(control.State.Get());
            if (takeMessages)
                control.TakeMessages();
            if (control.DecodingFinished.is_set())
            {
                run.finished = true;
                see(control.State.Get());
                break;
            }
            if (std::chrono::steady_clock::now() > until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const auto stopping = Clock::now();
    run.decodeSeconds = std::chrono::duration<double>(stopping - started).count();
    control.Stop();
    if (takeMessages)
        control.TakeMessages();
    run.stopSeconds = std::chrono::duration<double>(Clock::now() - stopping).count();
    see(control.State.Get());
    return run;
}

// Converts ride folder 'index' of this process into a measurement file in
// target; on success the folder goes, and path holds the file.
inline bool ConvertRide(uint64_t index, const std::wstring& target, std::wstring& path,
                        std::wstring& message)
{
    VFileName file;
    uint32_t frames = 0;
    if (!WriteFile(index, file, target, target, frames, message, nullptr))
        return false;
    path = file.GetFullPath();
    std::error_code ec;
    std::filesystem::remove_all(platform::ToNativePath(GetRideFolderPath(index)), ec);
    return true;
}
} // namespace replaykit
