// Ride-comfort quantities of a loaded ride, per frame: the bogie tilt, the
// comfort indicator for discrete events, and the window statistics it is
// built from.
#pragma once

#include "calclib/dataset/parameter.h"

#include <cstdint>
#include <memory>
#include <vector>

class VAbsCoordData;

// asin(level / width) in radians. A frame whose width is 0, whose
// |level / width| exceeds 1 or whose level or width is faulty gets 0 and
// the fault bit: no angle can be taken there. The output holds as many
// frames as it was created with; frames past a shorter source are faulty.
void CalcTilt(const VParameter& level, const VParameter& width, VParameter& output);

// Mean and largest-minus-smallest value of one parameter over frame ranges,
// answered from running sums and per-block extremes, so that a query costs
// a constant plus the number of blocks it spans. Mean(a, b) and Range(a, b)
// answer exactly what VParameter::GetMean(a, b) and VParameter::GetRange(a,
// b) answer for the same values (the mean over [a, b] inside the non-zero
// span, the range over [a, b)); NoFrame bounds answer 0.
class VRangeStatistics
{
public:
    explicit VRangeStatistics(VParameter& source);

    double Mean(uint64_t a, uint64_t b) const;
    double Range(uint64_t a, uint64_t b) const;

private:
    static constexpr uint64_t Block = 64;

    // What a query reads at one end, side by side: the sum of the values of
    // the frames before the frame, and the extremes of the frame's block
    // from the block start up to the frame and from the frame down to the
    // block end.
    struct Entry
    {
        double sum;
        float prefixMax, prefixMin, suffixMax, suffixMin;
    };

    const std::vector<float>& values;
    uint64_t first;
    uint64_t last;
    // n + 1 entries (the last one holds only the whole sum); left
    // uninitialised before they are written.
    std::unique_ptr<Entry[]> entries;
    std::vector<float> blockMax, blockMin;
};

// 100 × max(0, 0.0846 × r + 0.1305 × |m|) per frame, m and r the mean and
// range of the integral body acceleration over the distance covered in 2 s
// at the frame's speed, centred on the frame (bounds found without
// clamping). The output must hold the coordinates' frame count.
void CalcComfortIndicator(VParameter& uskIntegral, const VParameter& speed,
                          const VAbsCoordData& coords, VParameter& output);
