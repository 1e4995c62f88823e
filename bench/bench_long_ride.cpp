// Long rides through the replay driver: rides of 10 and 100 km (the demo
// ride's bumps repeated every 5 km, 4,000 frames a km) made with the INM
// writer, the demo-like ride and the rough one (level noise that breaks the
// twist norm every 8 m, no km-post presses), each replayed by lavesta-replay
// on a synthetic way of lavesta-trackdb in a child process, against the
// frame receiver's replay of the same file (read, decode, queue, drained) in
// a child process of its own, both children pinned to one core. Prints for
// each ride the frames per second, the seconds of each step, the CPU time
// of the replay (user and system, all its threads), the peak resident size
// (the child's ru_maxrss) and the oversteps logged as unprocessed, then the
// ratios. Targets, each checked (exit status 1 when one is not met): the
// longest ride within 1.1 times the shortest one's time per frame (for the
// demo-like ride step by step), its stop within 5 s, its peak within 1.2
// times the shortest one's; 1,000 km replayed with every output (tapes,
// workbooks, reports, measurement file) in at most 60 s of CPU time, by the
// longest ride's CPU time per km (measured whole with --km 1000); every
// replay within 60 times the receiver's, and no overstep unprocessed.
//
//   bench_long_ride [--km A,B,...] [--replay FILE] [--trackdb FILE]
//                   [--detect KEY=VALUE]...
//
// --km takes the ride lengths in whole km (10,100 by default; 200 and more
// take minutes); --replay and --trackdb name other builds of the two
// programs (a comparison with an older build); --detect goes to every
// replay.
#include "rt/demo_home.h"
#include "rt/net/frame_receiver.h"
#include "rt/ride/inm_writer.h"
#include "rt/ride/start_ride_data.h"

#include "long_ride_kit.h"
#include "temp_home.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What one child process did.
struct LongRideChild
{
    int status = -1;
    double seconds = 0;
    // User and system time of the child and its threads.
    double cpuSeconds = 0;
    double peakMb = 0;
    std::string errors;
};

// Waits for a benchmark child and notes its time since start, exit status
// and peak memory; false when the child could not be waited for.
bool WaitLongRideChild(pid_t pid, Clock::time_point start, LongRideChild& child)
{
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    child.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    child.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    child.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return true;
}

// The core the children run on: the last one this process may use, so that
// a replay's CPU time and wall time tell the same one-core figure.
int LongRideCore()
{
    static const int core = []
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return -1;
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET(c, &set))
                return c;
        return -1;
    }();
    return core;
}

// In a child: to the one core.
void PinLongRideChild()
{
    const int core = LongRideCore();
    if (core < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Runs argv with the standard output thrown away and the standard error
// kept, waits for it, and takes its wall time and peak resident size.
LongRideChild RunLongRideChild(const std::vector<std::string>& args, const fs::path& errorFile)
{
    LongRideChild child;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        PinLongRideChild();
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
            dup2(out, 1);
        if (err >= 0)
            dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0 || !WaitLongRideChild(pid, start, child))
        return child;
    std::ifstream in(errorFile);
    std::stringstream text;
    text << in.rdbuf();
    child.errors = text.str();
    return child;
}

// The receiver's replay of the whole file in a child process: the queue
// taken as the ride thread takes it, the whole of it at a time.
LongRideChild RunReceiverChild(const fs::path& inm, int64_t frames)
{
    LongRideChild child;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        PinLongRideChild();
        VRtStartRideData data;
        data.dataSource = SOURCE_INM_FAST;
        data.inmFile.fileName = VFileName(inm.wstring());
        data.inmFile.ReadHeader();
        data.inmFile.firstIndex = 0;
        data.inmFile.lastIndex = frames - 1;
        VRtReceiverASIO receiver;
        if (!receiver.Start(data, L""))
            _exit(1);
        std::deque<VRtImportedParameter> taken;
        int64_t got = 0;
        while (got < frames)
        {
            {
                std::lock_guard<std::mutex> lock(receiver.queueMutex);
                taken.swap(receiver.queue);
            }
            const auto now = static_cast<int64_t>(taken.size());
            got += now;
            taken.clear();
            if (got < frames && now == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        receiver.Stop();
        _exit(0);
    }
    if (pid < 0 || !WaitLongRideChild(pid, start, child))
        return child;
    return child;
}

struct LongRideResult
{
    int km = 0;
    int unprocessed = 0;
    double frames = 0;
    LongRideChild replay;
    LongRideChild receiver;
    // load, decode, stop, convert
    double steps[4] = {0, 0, 0, 0};
};

bool ParseLongRideSteps(const std::string& errors, double (&steps)[4])
{
    const size_t at = errors.find("lavesta-replay: load ");
    if (at == std::string::npos)
        return false;
    return std::sscanf(errors.c_str() + at,
                       "lavesta-replay: load %lf s, decode %lf s, stop %lf s, convert %lf s",
                       &steps[0], &steps[1], &steps[2], &steps[3]) == 4;
}

// The lines of the replay's log that name an overstep no km took.
int CountUnprocessed(const fs::path& log)
{
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find("Не обработано отступление") != std::string::npos ? 1 : 0;
    return count;
}

int LongRideUsage()
{
    std::fprintf(stderr,
                 "usage: bench_long_ride [--km A,B,...] [--replay FILE] [--trackdb FILE] "
                 "[--detect KEY=VALUE]...\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<int> kms{10, 100};
    std::string replay = LAVESTA_REPLAY;
    std::string trackdb = LAVESTA_TRACKDB;
    std::vector<std::string> detect;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--km" && i + 1 < argc)
            kms = ParseLongRideKms(argv[++i]);
        else if (arg == "--replay" && i + 1 < argc)
            replay = argv[++i];
        else if (arg == "--trackdb" && i + 1 < argc)
            trackdb = argv[++i];
        else if (arg == "--detect" && i + 1 < argc)
        {
            detect.push_back(arg);
            detect.push_back(argv[++i]);
        }
        else if (arg.rfind("--benchmark", 0) == 0)
            continue; // scripts/bench hands every program the same arguments
        else
            return LongRideUsage();
    }
    if (kms.empty())
        return LongRideUsage();
    const VTempHome home("long-ride");
    if (!home.ok)
        return 2;
    const fs::path folder = getenv("HOME");
    const fs::path errors = folder / "errors.txt";

    // The way from km 0 to 5 km past the longest ride's end.
    const fs::path database = folder / "road.fdb";
    const LongRideChild made = RunLongRideChild(
        {trackdb, "--km", std::to_string(std::max(20, kms.back() + 5)), database.string()}, errors);
    if (made.status != 0)
    {
        std::fprintf(stderr, "lavesta-trackdb failed: %s\n", made.errors.c_str());
        return 2;
    }

    std::printf("replays and receivers on core %d alone\n", LongRideCore());
    bool met = true;
    for (const bool rough : {false, true})
    {
        const char* const ride = rough ? "rough" : "demo-like";
        std::vector<LongRideResult> results;
        for (int km : kms)
        {
            LongRideResult r;
            r.km = km;
            const VRtInmSpec spec = rough ? RoughLongRideSpec(km) : LongRideSpec(km);
            r.frames = static_cast<double>(spec.frames);
            const fs::path inm = folder / ("ride" + std::to_string(km) + ".INM");
            WriteRideInm(inm, spec);
            r.receiver = RunReceiverChild(inm, static_cast<int64_t>(spec.frames));
            const fs::path target = folder / ("target" + std::to_string(km));
            const fs::path log = folder / "replay.log";
            std::vector<std::string> args{replay,         "--trackdb", database.string(),
                                          "--direction",  "12001",     "--way",
                                          "1",            "--date",    "2024-03-05",
                                          "--inm",        inm.string(), "--target",
                                          target.string(), "--times",  "--log",
                                          log.string()};
            args.insert(args.end(), detect.begin(), detect.end());
            r.replay = RunLongRideChild(args, errors);
            r.unprocessed = CountUnprocessed(log);
            std::error_code ignored;
            fs::remove(inm, ignored);
            fs::remove(log, ignored);
            fs::remove_all(target, ignored);
            if (r.replay.status != 0 || r.receiver.status != 0 ||
                !ParseLongRideSteps(r.replay.errors, r.steps))
            {
                std::fprintf(stderr, "%s %d km: replay status %d, receiver status %d: %s\n",
                             ride, km, r.replay.status, r.receiver.status,
                             r.replay.errors.c_str());
                return 2;
            }
            std::printf("%s %4d km, %7.0f frames: replay %8.2f s (CPU %.2f s), %9.0f frames/s (load %.2f s, "
                        "decode %.2f s, stop %.2f s, convert %.2f s), peak %7.1f MB, %d "
                        "unprocessed; receiver %6.2f s, %9.0f frames/s, peak %5.1f MB; replay "
                        "%.1f times the receiver\n",
                        ride, km, r.frames, r.replay.seconds, r.replay.cpuSeconds,
                        r.frames / r.replay.seconds,
                        r.steps[0], r.steps[1], r.steps[2], r.steps[3], r.replay.peakMb,
                        r.unprocessed, r.receiver.seconds, r.frames / r.receiver.seconds,
                        r.receiver.peakMb, r.replay.seconds / r.receiver.seconds);
            std::fflush(stdout);
            results.push_back(r);
        }

        for (const LongRideResult& r : results)
            met = met && r.replay.seconds <= 60 * r.receiver.seconds && r.unprocessed == 0;
        {
            const LongRideResult& b = results.back();
            const double cpu1000 = b.replay.cpuSeconds / b.km * 1000;
            std::printf("%s: 1,000 km %s: %.1f s of CPU time (target at most 60), %.1f s "
                        "wall time; stop %.2f s (target at most 5)\n",
                        ride,
                        b.km == 1000 ? "measured" : "by the longest ride's CPU time per km",
                        cpu1000, b.replay.seconds / b.km * 1000, b.steps[2]);
            met = met && cpu1000 <= 60 && b.steps[2] <= 5;
        }
        if (results.size() >= 2)
        {
            const LongRideResult& a = results.front();
            const LongRideResult& b = results.back();
            const double length = b.frames / a.frames;
            // Time per frame of the longest ride against the shortest one's.
            auto perFrame = [&](double shortest, double longest)
            { return shortest > 0 ? longest / shortest / length : 0; };
            const double whole = perFrame(a.replay.seconds, b.replay.seconds);
            const double decode = perFrame(a.steps[1], b.steps[1]);
            const double convert = perFrame(a.steps[3], b.steps[3]);
            const double peak = b.replay.peakMb / a.replay.peakMb;
            std::printf("%s: %d km against %d km (%.0f times the frames): time %.2f times "
                        "(decode %.2f, stop %.2f, convert %.2f), time per frame %.2f times "
                        "(target at most 1.1%s), peak %.2f times (target at most 1.2)\n",
                        ride, b.km, a.km, length, b.replay.seconds / a.replay.seconds,
                        b.steps[1] / a.steps[1], b.steps[2] / std::max(a.steps[2], 1e-3),
                        b.steps[3] / a.steps[3], whole,
                        rough ? "" : ", for decode and convert too", peak);
            met = met && whole <= 1.1 && peak <= 1.2;
            // The steps of the rough ride follow its twists, not its length.
            if (!rough)
                met = met && decode <= 1.1 && convert <= 1.1;
        }
    }
    std::printf("long rides: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
