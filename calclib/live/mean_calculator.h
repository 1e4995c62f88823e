// The mean calculators of the live chain: they give every processed frame
// its mean lines, sliding arithmetic means over a stretch of absCoord centred
// on the frame, written into the frame's output channels with a mark each:
//
//   midCurv, midLevel, midRichLeft, midRichRight  over DEFAULT_MEAN_BASE (30 m)
//   anpCurv, anpLevel, anpRichLeft, anpRichRight  over the unbalanced-
//       acceleration base of the main speed (VSituation::GetAnpBaseMainSpeed)
//   anpCurvHs, ... anpRichRightHs  over that of the highest speed
//       (VSituation::GetAnpBase); computed only when the situation has
//       high-speed trains, else they keep the raw readings
//   midProfile  over MEAN_PROFILE_BASE (60 m)
//   midWidth, midWidthFront, midWidthBack, midPprWidth  over 10 m
//   midWearLeft, midWearRight, midPprWearLeft, midPprWearRight  never
//       computed: always the raw readings
//
// Both classes share the flow (VMeanCalculatorBase):
// Put(f)   appends f, seeds its 21 output channels with copies of their
//          source channels (value, previous, repeat count and both marks),
//          finds the centre (the oldest held frame not yet computed) and
//          computes it when f lies more than 80 m from it (equal is not
//          enough; at most one centre per Put). Then every held frame more
//          than 80 m from that centre is released, oldest first. A frame
//          therefore leaves about 160 m of travel after it came, the same
//          object, in arrival order.
// Flush()  computes every held frame again, oldest first, also those
//          computed before, then releases them all.
// Finish() does nothing. Ready/Empty/Front/Pop work on the output queue.
//
// Windows are runs of held frames whose absCoord lies in [x - h, x + h],
// bounds included, found by binary search along the direction of increasing
// absCoord (given by the oldest and the newest held frame). Each frame counts
// once in a mean whatever the spacing; a mark is set when any frame of the
// window has the source's handCorrupt flag. Non-finite readings pass into the
// means as they are.
//
// VMeanCalculator sums each window afresh. Near the ends of the held frames
// its windows are cut and marked (the profile and gauge means then take the
// centre's own reading, marked), and a corrupt mark of richLeft or richRight
// spreads into the handCorrupt flag of every frame within CORRUPT_EXPAND / 2.
//
// VMeanCalculatorExperiment keeps compensated running sums per output and
// narrows windows symmetrically to the nearer end of the held frames; the
// unbalanced-acceleration means are also marked when their window had to be
// narrowed below half its nominal half-width.
//
// Computing a centre requires the current situation (VSingleton<VSituation>)
// to be initialised; otherwise the singleton's error leaves Put or Flush and
// the frames stay held. Ride thread only; nothing is locked; nothing is
// logged, also not when frames are left at destruction.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

class VSituation;

class VMeanCalculatorBase : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // Span of travel that the calculator holds; half of it decides when a
    // frame is computed and when it is released.
    static constexpr double BUFFER_LENGTH = 160.0;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    // Frames held and not yet released.
    size_t GetHeldCount() const { return input.size(); }

    // Copies every source channel into its output channel (not the type).
    static void Seed(VRtParameter& frame);

protected:
    // With keepSources the source readings of every held frame are copied
    // beside it as it comes (see HeldSources).
    explicit VMeanCalculatorBase(bool keepSources = false) : keepSources(keepSources) {}

    // The readings of the nine source channels (by rtmeans::VSourceId) of a
    // held frame as it was put, with one handCorrupt bit per source. A
    // calculator that reads its windows again and again reads them here: the
    // frames at the window ends lie far apart in memory and mostly out of
    // the cache, and loading them was the most of the running sums' time.
    struct VHeldSources
    {
        std::array<float, 9> value{};
        uint16_t handCorrupt = 0;
    };
    static VHeldSources SourcesOf(const VRtParameter& f);
    // A run of held frames as search positions [first, last): position 0 is
    // the held frame of least absCoord (the oldest when the coordinate
    // rises, the newest when it falls).
    struct VWindow
    {
        size_t first = 0;
        size_t last = 0;
        size_t Count() const { return last - first; }
    };

    // Computes the frame at input index i as a centre and sets meansDone.
    virtual void ComputeAt(size_t i) = 0;

    // Whether search positions follow the input queue's order.
    bool Ascending() const { return keys.front().coord <= keys.back().coord; }
    size_t IndexOf(size_t p, bool ascending) const
    {
        return ascending ? p : input.size() - 1 - p;
    }
    const VRtParameter& AtPosition(size_t p, bool ascending) const
    {
        return *input[IndexOf(p, ascending)];
    }
    // Only with keepSources; input index i.
    const VHeldSources& HeldSources(size_t i) const { return sources[i]; }
    // The frames within [x - h, x + h].
    VWindow FindWindow(double x, double h, bool ascending) const;

    // Where a window of earlier frames ended, kept across puts and releases:
    // each bound as the number of frames put before the held frame that
    // follows it in arrival order.
    struct VWindowHint
    {
        bool set = false;
        uint64_t first = 0;
        uint64_t last = 0;
    };
    // The same window as FindWindow; while the held coordinates run in
    // order along the search direction its bounds are walked from the hint's
    // (windows move a frame or two from one centre to the next), else
    // searched afresh. The hint is set to the window found.
    VWindow FindWindow(double x, double h, bool ascending, VWindowHint& hint) const;
    // The window holds the oldest or the newest held frame.
    bool ReachesEnd(const VWindow& w) const { return w.first == 0 || w.last == input.size(); }

    static VSituation& CurrentSituation();
    // absCoord of the held frame at input index i.
    double HeldCoord(size_t i) const { return keys[i].coord; }

    std::deque<VRtParameterPtr> input;

private:
    // What the searches read of each held frame, kept beside it (same
    // index) so that a search does not touch the frames themselves: a frame
    // is some 3 KB, and the searches over some 640 of them ran into cache
    // misses at every step.
    struct VHeldKey
    {
        double coord = 0;
        bool done = false;
    };
    std::deque<VHeldKey> keys;
    // Frames put and released in all, and the adjacent pairs of held
    // coordinates that do not rise (a NaN included) and that do not fall.
    uint64_t putCount = 0;
    uint64_t releasedCount = 0;
    size_t notRising = 0;
    size_t notFalling = 0;
    void NotePair(double a, double b, size_t change);
    bool keepSources;
    std::deque<VHeldSources> sources;
};

class VMeanCalculator : public VMeanCalculatorBase
{
public:
    // Reads CORRUPT_EXPAND, DEFAULT_MEAN_BASE and MEAN_PROFILE_BASE.
    VMeanCalculator();

protected:
    void ComputeAt(size_t i) override;

private:
    double corruptHalfWidth;
    double baseHalfWidth;
    double profileHalfWidth;
};

class VMeanCalculatorExperiment : public VMeanCalculatorBase
{
public:
    // Reads DEFAULT_MEAN_BASE and MEAN_PROFILE_BASE; a half-width that is
    // not a number from 0 up to (excluding) 80 m raises std::runtime_error
    // naming the key and the value: the running sums need every frame of
    // the previous window still held.
    VMeanCalculatorExperiment();

    // The window kinds, in the order they are computed.
    enum Kind
    {
        BASE,
        MAIN_SPEED,
        HIGHEST_SPEED,
        PROFILE,
        GAUGE,
        KIND_COUNT
    };

protected:
    void ComputeAt(size_t i) override;

private:
    // One output's running totals over the kind's current window.
    struct VAccumulator
    {
        double sum = 0;
        double compensation = 0;
        int32_t marked = 0;
        // Non-finite readings of the window, kept out of the sum.
        int32_t nan = 0;
        int32_t plusInf = 0;
        int32_t minusInf = 0;
    };
    struct VKindState
    {
        bool started = false;
        double centre = 0;
        double halfWidth = 0;
        // Frames of the window, to tell that none of them has gone since.
        size_t count = 0;
        VWindowHint hint;
    };

    void ComputeKind(Kind kind, double x, double nominal, bool ascending, VRtParameter& centre);

    double baseHalfWidth;
    double profileHalfWidth;
    std::array<VKindState, KIND_COUNT> kinds{};
    // midCurv ... midPprWidth, in the order of the outputs above.
    std::array<VAccumulator, 17> sums{};
};
