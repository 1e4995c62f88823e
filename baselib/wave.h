// Wave search and the wave filter: pairing extrema into half-waves and
// dropping waves that merely frame a stronger wave of the opposite direction.
// Processors of the chain framework (see data_chain.h for the contract).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/search.h"
#include "baselib/search_records.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <deque>
#include <vector>

using VWavePtr = boost::shared_ptr<VWave>;

// Pairs each new extremum with the earlier ones within the maximum length.
// Flush does nothing; Finish releases the queued extrema.
class VFindWave : public VQueuedProcessor<VExtremumPtr, VWavePtr>
{
public:
    // Bit 0 of 'check': every extremum between the two ends of a wave must lie
    // within the range of their values.
    static constexpr int32_t CheckInRange = 1;

    VFindWave(double maxLength, double minHeight, int32_t check)
        : maxLength(maxLength), minHeight(minHeight), check(check)
    {
    }
    ~VFindWave() override;

    void Put(const VExtremumPtr& e) override { Put(VExtremumPtr(e)); }
    void Put(VExtremumPtr&& e);
    void Finish() override { extrema.clear(); }

private:
    // The least and greatest value of the extrema after a candidate partner
    // up to the new one, and whether one of them is NaN.
    struct Between
    {
        double low;
        double high;
        bool nan;
    };
    bool Pairs(size_t earlier, size_t later, const Between& between) const;

    std::deque<VExtremumPtr> extrema;
    double maxLength;
    double minHeight;
    int32_t check;
};

// Mode 0 passes waves through. Otherwise overlapping waves form a group; when
// the group closes, a wave is dropped when a significant wave of the opposite
// direction received within the last 100 m lies strictly inside it.
class VWaveFilter : public VQueuedProcessor<VWavePtr, VWavePtr>
{
public:
    VWaveFilter(int32_t mode, double significantHeight, double significantLength)
        : mode(mode), significantHeight(significantHeight), significantLength(significantLength)
    {
    }
    ~VWaveFilter() override;

    void Put(const VWavePtr& w) override { Put(VWavePtr(w)); }
    void Put(VWavePtr&& w);
    // Closes the open group.
    void Finish() override { CloseGroup(); }

private:
    // What the filter asks of a wave, taken once when it arrives: a group
    // closes against every recent wave, so these are read many times.
    struct Seen
    {
        VWavePtr wave;
        VInterval open;  // the coordinate range without its ends
        double middle;
        uint64_t arrival;
        int direction;
        bool significant;
    };

    void CloseGroup();
    bool IsSignificant(const VWave& w) const;

    int32_t mode;
    // Kept with its capacity: a group closes every few waves.
    std::vector<Seen> group;
    // The middles and arrivals of the waves of the last 100 m in their order
    // of arrival, and the significant ones among them by direction (rising,
    // falling): only those can frame out a wave of the group.
    struct Arrival
    {
        double middle;
        uint64_t arrival;
    };
    std::deque<Arrival> history;
    // The significant waves of one direction, of each only what a closing
    // group compares, kept small so that the list scans quickly.
    class SpanList
    {
    public:
        struct Span
        {
            double begin;
            double end;
            uint64_t arrival;
        };

        void Push(const Span& span);
        // Drops the spans that arrived before the oldest arrival kept.
        void DropBefore(uint64_t oldest);
        // Whether a span lies strictly inside the open range.
        bool AnyStrictlyInside(const VInterval& open) const;

    private:
        // Blocks of this many spans: a push costs a fixed amount (the
        // greatest lower end of the block so far, and once a block is full
        // its suffix maxima and a level of the table over whole blocks per
        // BLOCK pushes at most).
        static constexpr size_t BLOCK = 16;
        // The greatest lower end of a run of spans (NaN passed over).
        double GreatestBegin(size_t from, size_t to) const;

        // The spans from 'first' on are the list; the ones before were
        // dropped and are erased in bulk, whole blocks at a time.
        std::vector<Span> spans;
        size_t first = 0;
        // blockPrefix[j], blockSuffix[j]: the greatest lower end from the
        // start of j's block up to j, and from j to the end of its block
        // (only for full blocks).
        std::vector<double> blockPrefix;
        std::vector<double> blockSuffix;
        // greatestBlock[k][b]: the greatest lower end of the 2^k full blocks
        // from block b on.
        std::vector<std::vector<double>> greatestBlock;
        // Whether the ends never fall in the list's order (so on a ride):
        // then the spans inside a range are those whose end lies inside it
        // and whose lower end lies above the range's, found by halving and
        // the greatest lower end of their run.
        bool endsRise = true;
    };
    SpanList significant[2];
    uint64_t arrivals = 0;
    double significantHeight;
    double significantLength;
};
