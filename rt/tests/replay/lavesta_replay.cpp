// lavesta-replay: replays a recorded frame file through the ride controller
// and converts the ride into a measurement file (a test and benchmark
// driver, not installed).
//
//   lavesta-replay --trackdb FILE --direction CODE --way NAME --date YYYY-MM-DD
//                  --inm FILE --target FOLDER [--paced] [--times]
//                  [--detect KEY=VALUE]... [--log FILE]
//
// The way's a-priori information is loaded from the track database file;
// the whole INM file is replayed fast (paced with --paced) with every option
// and setting at its default, but for the detection options that --detect
// sets (each KEY=VALUE as the option file would have it), the ride's
// messages taken as the main window takes them and dropped, the program log
// appended to FILE with --log; each ride folder is converted with WriteFile
// into FOLDER, whose measurement files are printed one a line. --times
// prints the seconds of each step to the standard error stream (loading the
// way, Start to the end of decoding, Stop with the controller's end, the
// conversion). SIGTERM or SIGINT during the ride stops it as the operator's
// stop does and ends the driver without converting. Exit status 0 on
// success, 1 when a step failed, 2 for bad arguments, 3 when a signal ended
// the ride (a second signal ends the driver at once, with status 3).
#include "rt/tests/replay/replay_kit.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/platform/allocator.h"
#include "baselib/text.h"

#include <chrono>
#include <csignal>
#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The Firebird engine leaves allocations behind at exit, which an
// AddressSanitizer build would report as leaks of this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{
volatile std::sig_atomic_t replayInterrupted = 0;

// The first signal stops the ride; a second one ends the driver at once.
void OnReplaySignal(int)
{
    if (replayInterrupted)
        _exit(3);
    replayInterrupted = 1;
}

// The database client takes SIGTERM and SIGINT over at its first use and
// only notes them; from the ride on they are the driver's again.
void CatchReplaySignals()
{
    struct sigaction action = {};
    action.sa_handler = &OnReplaySignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int ReplayUsage()
{
    std::cerr << "usage: lavesta-replay --trackdb FILE --direction CODE --way NAME "
                 "--date YYYY-MM-DD --inm FILE --target FOLDER [--paced] [--times] "
                 "[--detect KEY=VALUE]... [--log FILE]\n";
    return 2;
}

// "YYYY-MM-DD" as local midnight; false for another form.
bool ParseReplayDate(const std::string& text, VDateTime& date)
{
    std::tm t{};
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d", &t.tm_year, &t.tm_mon,
                                         &t.tm_mday) != 3)
        return false;
    if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31)
        return false;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    date = VDateTime(t);
    return true;
}

double ReplaySecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int RunReplay(const std::map<std::string, std::string>& args,
              const std::vector<std::pair<std::wstring, std::wstring>>& detect, bool paced,
              bool times)
{
    const auto loading = std::chrono::steady_clock::now();
    std::wstring error;
    VDateTime date;
    if (!ParseReplayDate(args.at("--date"), date))
    {
        std::cerr << "lavesta-replay: --date takes YYYY-MM-DD\n";
        return 2;
    }
    const std::string inm = args.at("--inm");
    if (!std::filesystem::is_regular_file(inm))
    {
        std::cerr << "lavesta-replay: no INM file " << inm << "\n";
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(args.at("--target"), ec);
    if (ec)
    {
        std::cerr << "lavesta-replay: cannot make " << args.at("--target") << ": " << ec.message()
                  << "\n";
        return 1;
    }

    if (args.count("--log"))
        VLog::Instance().Open(ToWide(args.at("--log")), 4);
    replaykit::UseDefaultOptions();
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    // An unknown key raises the registry's error, which main reports.
    for (const auto& [key, value] : detect)
        options.SetValue(key, value);

    auto aprinfo = replaykit::LoadWay(args.at("--trackdb"), ToWide(args.at("--direction")),
                                      ToWide(args.at("--way")), date, error);
    if (!aprinfo)
    {
        std::cerr << "lavesta-replay: " << ToUtf8(error) << "\n";
        return 1;
    }
    const std::wstring target = ToWide(std::filesystem::absolute(args.at("--target")).string());
    auto data = replaykit::MakeReplayData(paced ? SOURCE_INM_SIMULATE : SOURCE_INM_FAST,
                                          ToWide(std::filesystem::absolute(inm).string()), aprinfo);
    const size_t sections = data->route.size();
    const double loadSeconds = ReplaySecondsSince(loading);
    replaykit::ReplayRun run;
    double endSeconds = 0;
    {
        std::optional<VRtRideControl> control(std::in_place, target);
        CatchReplaySignals();
        run = replaykit::Replay(*control, std::move(data), std::chrono::hours(24), true,
                                &replayInterrupted);
        // The controller's end belongs to the stop.
        const auto ending = std::chrono::steady_clock::now();
        control.reset();
        endSeconds = run.stopSeconds + ReplaySecondsSince(ending);
    }
    if (replayInterrupted)
    {
        std::cerr << "lavesta-replay: interrupted by a signal, the ride was stopped\n";
        return 3;
    }
    if (!run.started || !run.finished)
    {
        std::cerr << "lavesta-replay: the ride " << (run.started ? "did not finish" : "did not start")
                  << "\n";
        return 1;
    }
    const auto converting = std::chrono::steady_clock::now();
    for (size_t i = 0; i < sections; ++i)
    {
        std::wstring path, message;
        if (!replaykit::ConvertRide(i, target, path, message))
        {
            std::cerr << "lavesta-replay: ride folder " << i << " not converted: " << ToUtf8(message)
                      << "\n";
            return 1;
        }
        std::cout << ToUtf8(path) << "\n";
    }
    if (times)
        std::fprintf(stderr,
                     "lavesta-replay: load %.3f s, decode %.3f s, stop %.3f s, convert %.3f s\n",
                     loadSeconds, run.decodeSeconds, endSeconds, ReplaySecondsSince(converting));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // As the program does.
    LimitAllocatorArenas();
    std::map<std::string, std::string> args;
    std::vector<std::pair<std::wstring, std::wstring>> detect;
    bool paced = false;
    bool times = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--paced")
            paced = true;
        else if (arg == "--times")
            times = true;
        else if (arg == "--detect" && i + 1 < argc &&
                 std::string(argv[i + 1]).find('=') != std::string::npos)
        {
            const std::wstring setting = ToWide(argv[++i]);
            const size_t eq = setting.find(L'=');
            detect.emplace_back(setting.substr(0, eq), setting.substr(eq + 1));
        }
        else if ((arg == "--trackdb" || arg == "--direction" || arg == "--way" || arg == "--date" ||
                  arg == "--inm" || arg == "--target" || arg == "--log") &&
                 i + 1 < argc && !args.count(arg))
            args[arg] = argv[++i];
        else
            return ReplayUsage();
    }
    if (args.size() != 6 + args.count("--log"))
        return ReplayUsage();
    try
    {
        return RunReplay(args, detect, paced, times);
    }
    catch (const VException& e)
    {
        std::cerr << "lavesta-replay: " << ToUtf8(e.GetFullText()) << "\n";
    }
    catch (const std::exception& e)
    {
        std::cerr << "lavesta-replay: " << e.what() << "\n";
    }
    return 1;
}
