// libFuzzer target: arbitrary bytes as a recorded frame file (".INM"):
// summarised by the scanner the start-ride dialog uses, then replayed over
// the range the summary gives by a receiver, as a fast file ride does. A
// damaged file must give a summary or false and a replay that ends, never
// crash or hang.
#include "fuzz/fuzz_kit.h"
#include "rt/net/frame_receiver.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace
{
std::string inmReplayPath;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (inmReplayPath.empty())
        inmReplayPath = lavesta_fuzz::MakeScratchFile("fuzz_inm", ".INM");
    lavesta_fuzz::WriteScratchFile(inmReplayPath, data, size);
    VRtStartRideData start;
    start.dataSource = SOURCE_INM_FAST;
    start.inmFile.fileName = VFileName(std::filesystem::path(inmReplayPath).wstring());
    if (!start.inmFile.ReadHeader())
        return 0;
    VRtReceiverASIO receiver;
    if (!receiver.Start(start, L""))
        return 0;
    // A replay of a few frames ends at once; ten seconds mean it hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!receiver.endOfFile.is_set())
    {
        {
            std::lock_guard<std::mutex> lock(receiver.queueMutex);
            receiver.queue.clear();
        }
        if (std::chrono::steady_clock::now() > until)
            __builtin_trap();
        std::this_thread::yield();
    }
    receiver.Stop();
    return 0;
}
