/*
 * Groups frames by recording file and fills their PPR channels from series fetched through the
 * client. Put collects frames in pending; a frame with a different file code, or Flush, makes
 * FillGroup fetch the series, write them into the frames and move the group to output. Tables of
 * codes and member pointers drive the requests. The last group has no successor to push it out, so
 * the chain must be flushed at its end.
 */
#include "calclib/live/ppr_source.h"

#include "baselib/log.h"

#include <cmath>
#include <exception>

namespace
{
// One row of series: the codes of the left and the right channel, and what
// a value 0 means.
struct Row
{
    uint16_t leftCode;
    uint16_t rightCode; // 0: one series only
    VRtFloatChannel VRtPprBlock::*left;
    // Null in a row with one series; FillGroup tests this pointer, not the code 0, to tell the two
    // cases apart.
    VRtFloatChannel VRtPprBlock::*right;
    bool zeroIsNone;
    bool rounded;
};

const Row FLOAT_ROWS_BEFORE_INT[] = {
    {1027, 1024, &VRtPprBlock::pprImpulseLeft, &VRtPprBlock::pprImpulseRight, false, false},
    {1028, 1025, &VRtPprBlock::pprStepVertLeft, &VRtPprBlock::pprStepVertRight, true, false},
    {1029, 1026, &VRtPprBlock::pprStepHorLeft, &VRtPprBlock::pprStepHorRight, true, false},
};

struct IntRow
{
    uint16_t leftCode;
    uint16_t rightCode;
    VRtIntChannel VRtPprBlock::*left;
    VRtIntChannel VRtPprBlock::*right;
};

const IntRow INT_ROWS[] = {
    {1032, 1030, &VRtPprBlock::pprIntLeft1, &VRtPprBlock::pprIntRight1},
    {1033, 1031, &VRtPprBlock::pprIntLeft2, &VRtPprBlock::pprIntRight2},
};

const Row FLOAT_ROWS_AFTER_INT[] = {
    {1036, 1034, &VRtPprBlock::pprBallastArmLeft, &VRtPprBlock::pprBallastArmRight, false, false},
    {1037, 1035, &VRtPprBlock::pprSleeperBoxLeft, &VRtPprBlock::pprSleeperBoxRight, false, false},
    {1051, 1050, &VRtPprBlock::pprZazorLeft, &VRtPprBlock::pprZazorRight, true, true},
    {1054, 1053, &VRtPprBlock::pprTempLeft, &VRtPprBlock::pprTempRight, false, false},
    {1052, 0, &VRtPprBlock::pprEquivCon, nullptr, false, false},
};

// The series of one channel.
template <class T, class Channel> struct Series
{
    Channel VRtPprBlock::*channel;
    std::deque<T> values;
    bool rounded = false;
};

// The series value at the frame's index, when the series reaches it.
template <class T> bool At(const std::deque<T>& values, int32_t index, T& value)
{
    // A series of 3 values serves indices 0 to 2; for -1 or 3 the caller's value stays untouched.
    if (index < 0 || static_cast<uint64_t>(index) >= values.size())
        return false;
    value = values[static_cast<size_t>(index)];
    return true;
}
} // namespace

VParameterSourcePPR::VParameterSourcePPR()
{
    try
    {
        client.Connect();
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << e.what();
    }
}

VParameterSourcePPR::~VParameterSourcePPR()
{
    if (!pending.empty() || !output.empty())
        VLogMessage(1) << L"VParameterSourcePPR: Необработанные данные...";
}

void VParameterSourcePPR::Put(const VRtParameterPtr& frame)
{
    if (client.IsConnected())
    {
        // The test must come before the push, or the new frame would be filled from the old file.
        // With codes 7, 7, 8 the third frame releases the first two and starts its own group.
        if (!pending.empty() && frame->pprFileCode.value != pending.back()->pprFileCode.value)
            FillGroup();
        pending.push_back(frame);
        return;
    }
    // Frames gathered while the connection still stood go out first, unfilled, which keeps the
    // order.
    for (const VRtParameterPtr& p : pending)
        output.push_back(p);
    pending.clear();
    output.push_back(frame);
}

void VParameterSourcePPR::Flush()
{
    if (!pending.empty())
        FillGroup();
}

bool VParameterSourcePPR::SidesSwapped(const VRtParameter& oldest, const VRtParameter& newest)
{
    // Going from 180 to 100 with speed 20 gives -1 against 1, so the sides swap; with speed -20
    // they do not. Equal coordinates count as decreasing and speed 0 as positive.
    const int coordDirection = newest.absCoord > oldest.absCoord ? 1 : -1;
    const int speedSign = newest.speed < 0 ? -1 : 1;
    return coordDirection != speedSign;
}

void VParameterSourcePPR::FillGroup()
{
    if (pending.empty())
        return;
    try
    {
        const VRtParameter& oldest = *pending.front();
        const VRtParameter& newest = *pending.back();
        const uint32_t fileCode = static_cast<uint32_t>(newest.pprFileCode.value);
        const bool swapped = SidesSwapped(oldest, newest);

        // All series are fetched before a frame is touched, so a request that throws leaves no
        // group half filled.
        std::deque<Series<float, VRtFloatChannel>> floats;
        std::deque<Series<int32_t, VRtIntChannel>> ints;
        auto requestFloats = [&](const Row& row)
        {
            // When swapped, the row 1027/1024 puts series 1024 into the left channel and 1027 into
            // the right one. A row without a right channel keeps its left code, since its right
            // code 0 names no series.
            const uint16_t leftCode = swapped && row.right ? row.rightCode : row.leftCode;
            const uint16_t rightCode = swapped ? row.leftCode : row.rightCode;
            floats.push_back(
                {row.left, client.RequestFloatSeries(leftCode, fileCode), row.rounded});
            if (row.right)
                floats.push_back(
                    {row.right, client.RequestFloatSeries(rightCode, fileCode), row.rounded});
            // This precedes the rounding at the write: a gap of 0 becomes -1, while 0.3 rounds to
            // 0 and stays 0.
            if (row.zeroIsNone)
            {
                // The series of this row are the last one or two in floats.
                const size_t n = row.right ? 2 : 1;
                for (size_t i = floats.size() - n; i < floats.size(); ++i)
                    for (float& v : floats[i].values)
                        if (v == 0.0f)
                            v = -1.0f;
            }
        };
        for (const Row& row : FLOAT_ROWS_BEFORE_INT)
            requestFloats(row);
        for (const IntRow& row : INT_ROWS)
        {
            ints.push_back({row.left, client.RequestIntSeries(
                                          swapped ? row.rightCode : row.leftCode, fileCode)});
            ints.push_back({row.right, client.RequestIntSeries(
                                           swapped ? row.leftCode : row.rightCode, fileCode)});
        }
        for (const Row& row : FLOAT_ROWS_AFTER_INT)
            requestFloats(row);

        for (const VRtParameterPtr& p : pending)
        {
            const int32_t index = p->pprKadrCode.value;
            float f = 0;
            for (const auto& s : floats)
                if (At(s.values, index, f))
                    (p->ppr.*s.channel).Set(s.rounded ? std::round(f) : f, false);
            int32_t i = 0;
            for (const auto& s : ints)
                if (At(s.values, index, i))
                    (p->ppr.*s.channel).Set(i, false);
        }
    }
    catch (const std::exception& e)
    {
        // The frames go on with their PPR channels as they were.
        VLogMessage(1) << e.what();
    }
    // Outside the try block, so the group is also released after a failed request.
    for (const VRtParameterPtr& p : pending)
        output.push_back(p);
    pending.clear();
}
