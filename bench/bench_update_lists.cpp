// The display timer's drain of the ride's list events into the main
// window's lists (VRtMainFrame::UpdateLists): 1,000 queued events (oversteps
// of every listed group, kms, rail gaps, a-priori objects) against moving the
// same events from the queue into a vector, in the same run; the ratio is
// printed. Targets: at most 25 ms per 100 events (a busy tick), and the ride
// thread, handing events over all the while, waits at most 1 ms for the
// queue's lock. The frame is a real window: without a display the program
// runs itself again under xvfb-run.
#include "rt/shell/list_ctrl.h"
#include "rt/shell/main_frame.h"
#include "rt/shell/ovrs_dialog.h"

#include "baselib/singleton.h"
#include "calclib/live/km_record.h"
#include "calclib/situation/situation.h"
#include "rt/ride/ride_messages.h"
#include "rt/rt_config.h"

#include "broadcast_sink.h"
#include "gui_display.h"
#include "ms_reporter.h"
#include "row_overstep.h"
#include "temp_home.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int EVENTS = 1000;

VRtMainFrame* drainFrame = nullptr;

// A list row's overstep of a given group, so that it lands in that group's
// list.
struct VDrainOverstep : public VBenchRowOverstep
{
    VDrainOverstep(int n, int32_t groupValue) : VBenchRowOverstep(n), group(groupValue) {}
    int32_t GetGroup() const override { return group; }
    int32_t group;
};

// One busy tick's events, in a fixed mix: oversteps of groups 1 to 6 and 8,
// kms, gaps and a-priori objects.
std::deque<VRtMessageData> MakeEvents()
{
    static const int32_t groups[] = {1, 2, 3, 4, 5, 6, 8};
    std::deque<VRtMessageData> events;
    for (int n = 0; n < EVENTS; ++n)
    {
        switch (n % 10)
        {
        case 7:
        {
            VRtMessageData m(MESSAGE_KM);
            m.km = boost::make_shared<VRTKmData>(n / 10, n * 100.0,
                                                 VSingleton<VSituation>::Instance());
            events.push_back(std::move(m));
            break;
        }
        case 8:
        {
            VRtMessageData m(MESSAGE_ZAZOR);
            m.zazor.side = n % 20 ? 1 : -1;
            m.zazor.zazor = 12.5f;
            m.zazor.coord = n * 25.0;
            m.zazor.wayCoord = VWayCoord{n / 40, 25.0f * (n % 40)};
            events.push_back(std::move(m));
            break;
        }
        case 9:
        {
            VRtMessageData m(MESSAGE_APRINFO_EVENT, L"Мост");
            m.coord = VWayCoord{n / 40, 25.0f * (n % 40)};
            events.push_back(std::move(m));
            break;
        }
        default:
        {
            VRtMessageData m(MESSAGE_OVERSTEP);
            m.overstep = std::make_shared<VDrainOverstep>(n, groups[n % 7]);
            events.push_back(std::move(m));
        }
        }
    }
    return events;
}

void Queue(VRtRideControl& control, const std::deque<VRtMessageData>& events)
{
    std::lock_guard<std::mutex> guard(control.MessagesMutex);
    control.Messages.insert(control.Messages.end(), events.begin(), events.end());
}

// The lists as a ride start leaves them, so every iteration fills the same.
void ClearLists(VRtMainFrame& frame)
{
    const VRtPanes& panes = frame.GetPanes();
    for (VRtOvrList* list : {panes.ovrMain, panes.ovrAdd, panes.ovrExpress, panes.ovrExpressAdd})
        if (list)
            list->Clear();
    for (VRtOvrsDialog* dialog : {frame.GetOverstepDialog(), frame.GetExpressDialog()})
    {
        dialog->GetLeftList()->Clear();
        dialog->GetRightList()->Clear();
    }
    if (panes.kmList)
        panes.kmList->Clear();
    if (panes.zazorList)
        panes.zazorList->Clear();
    if (panes.ctrlAreas)
        panes.ctrlAreas->Clear();
}

void BM_MoveIntoVector(benchmark::State& state)
{
    VRtRideControl& control = drainFrame->GetRideControl();
    const std::deque<VRtMessageData> events = MakeEvents();
    for (auto _ : state)
    {
        state.PauseTiming();
        Queue(control, events);
        state.ResumeTiming();
        std::vector<VRtMessageData> taken;
        {
            std::lock_guard<std::mutex> guard(control.MessagesMutex);
            taken.reserve(control.Messages.size());
            for (VRtMessageData& m : control.Messages)
                taken.push_back(std::move(m));
            control.Messages.clear();
        }
        benchmark::DoNotOptimize(taken.data());
    }
    state.SetItemsProcessed(state.iterations() * EVENTS);
}
BENCHMARK(BM_MoveIntoVector)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_UpdateLists(benchmark::State& state)
{
    VRtRideControl& control = drainFrame->GetRideControl();
    const std::deque<VRtMessageData> events = MakeEvents();
    // The ride thread's hand-overs, each timed from asking for the lock to
    // holding it, while the drains run.
    std::atomic<bool> stop{false};
    // Only waits that fall inside a drain count: the benchmark's own
    // queueing of the next batch holds the lock too.
    std::atomic<bool> draining{false};
    std::atomic<int64_t> longestWait{0};
    std::atomic<int64_t> handovers{0};
    std::thread ride(
        [&]
        {
            while (!stop.load())
            {
                const bool inDrain = draining.load();
                const auto asked = Clock::now();
                {
                    std::lock_guard<std::mutex> guard(control.MessagesMutex);
                    const int64_t waited =
                        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - asked)
                            .count();
                    if (inDrain && draining.load() && waited > longestWait.load())
                        longestWait = waited;
                    // An event of no list, as a hand-over of nothing new.
                    control.Messages.push_back(VRtMessageData(0));
                }
                ++handovers;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    for (auto _ : state)
    {
        state.PauseTiming();
        ClearLists(*drainFrame);
        Queue(control, events);
        state.ResumeTiming();
        draining = true;
        drainFrame->UpdateLists();
        draining = false;
    }
    stop = true;
    ride.join();
    state.SetItemsProcessed(state.iterations() * EVENTS);
    state.counters["longest_lock_wait_ms"] = static_cast<double>(longestWait.load()) / 1e6;
    state.counters["handovers"] = static_cast<double>(handovers.load());
}
BENCHMARK(BM_UpdateLists)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    // After the display: a run handed to xvfb-run leaves no folder behind.
    const VTempHome home("lavesta-drain");
    if (!home.ok)
        return 2;
    benchmark::Initialize(&argc, argv);
    {
        VBenchGui gui(argc, argv);
        if (!gui.ok)
        {
            std::fprintf(stderr, "cannot start the toolkit\n");
            return 2;
        }
        drainFrame = new VRtMainFrame(nullptr, wxID_ANY, L"Лавеста", wxDefaultPosition,
                                      wxDefaultSize, wxDEFAULT_FRAME_STYLE, LoopbackFrameSetup());
        drainFrame->Show();
        drainFrame->SetBell([] {});
        // The km records hold the ride's situation; a bare one serves here.
        VSingleton<VSituation>::Instance().SetInitialized();
        VMsPerRunReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double drain = reporter.ms["BM_UpdateLists"];
        const double move = reporter.ms["BM_MoveIntoVector"];
        if (drain > 0 && move > 0)
        {
            const double per100 = drain * 100 / EVENTS;
            const double wait = reporter.ms["BM_UpdateLists:longest_lock_wait_ms"];
            std::printf("UpdateLists: %.3f ms per %d events, %.3f ms per 100 (target <= 25): %s\n",
                        drain, EVENTS, per100, per100 <= 25 ? "met" : "MISSED");
            std::printf("moving into a vector: %.4f ms per %d events; ratio %.0fx\n", move, EVENTS,
                        drain / move);
            std::printf("longest wait of the ride thread for the queue lock: %.3f ms "
                        "(target <= 1): %s\n",
                        wait, wait <= 1 ? "met" : "MISSED");
        }
        DestroyAndWait(drainFrame);
    }
    benchmark::Shutdown();
    return 0;
}
