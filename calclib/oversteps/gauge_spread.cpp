#include "calclib/oversteps/gauge_spread.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/search.h"
#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/options/calc_options.h"
#include "calclib/oversteps/gauge_oversteps.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double SPREAD_HALF_WINDOW = 5.0;

const VCalcOptions& SpreadCalcOptions()
{
    return VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
}

// A channel as the window walk reads it: its arrays taken once; the first
// fault bit at or after the window's start, looked up again only once the
// window has passed it; the non-zero span.
class VSpreadChannel
{
public:
    static constexpr uint64_t NoFault = ~uint64_t(0);

    // frames: the frames of the ride. An unloaded channel covers no frame. A
    // channel that is summed and shorter than the ride is read from a copy
    // padded with zeros, so that every channel can be summed over the same
    // frames; its window means past its end are never used.
    void Attach(VParameter& p, uint64_t frames, bool summed)
    {
        n = p.IsLoaded() ? p.GetCount() : 0;
        values = p.GetValues().data();
        if (summed && n < frames)
        {
            padded.assign(frames, 0.0f);
            std::copy_n(p.GetValues().data(), n, padded.data());
            values = padded.data();
        }
        const VParameterCorrupt& bits = *p.GetCorrupt();
        faultWords = bits.GetWords().data();
        // No bit has been set while the words are empty.
        bitCount = bits.GetWords().empty() ? 0 : std::min<uint64_t>(bits.GetSize(), n);
        nextFault = NextFault(0);
        if (n > 0)
        {
            first = p.GetFirstNonZero();
            last = p.GetLastNonZero();
        }
    }

    const float* Values() const { return values; }

    // A fault bit within the window [a, b] as far as the channel reaches.
    // Windows never move back.
    bool IsFaulty(uint64_t a, uint64_t b)
    {
        const uint64_t end = std::min(b + 1, n);
        const uint64_t start = std::min(a, end);
        if (nextFault < start)
            nextFault = NextFault(start);
        return nextFault < end;
    }

    // Loaded, covering the window and without a fault bit in it.
    bool IsUsable(uint64_t a, uint64_t b) { return b < n && !IsFaulty(a, b); }

    // VParameter::GetMean(a, b) of the window [a, b], given its sum divided
    // by its length: 0 for a >= b, a range outside the data or one reaching
    // outside the non-zero span.
    double Mean(uint64_t a, uint64_t b, double quotient) const
    {
        return a >= b || b >= n || first >= n || a < first || b > last ? 0.0 : quotient;
    }

private:
    // The first fault bit at or after frame i within the channel; NoFault
    // when there is none. Kept out of line: the window passes a fault seldom,
    // and the checks that call it stay small enough to inline.
    [[gnu::noinline]] uint64_t NextFault(uint64_t i) const
    {
        if (i >= bitCount)
            return NoFault;
        uint64_t w = i >> 5;
        uint32_t word = faultWords[w] & (~0u << (i & 31));
        const uint64_t lastWord = (bitCount - 1) >> 5;
        while (word == 0)
        {
            if (++w > lastWord)
                return NoFault;
            word = faultWords[w];
        }
        const uint64_t found = (w << 5) + static_cast<uint64_t>(__builtin_ctz(word));
        return found < bitCount ? found : NoFault;
    }

    const float* values = nullptr;
    std::vector<float> padded;
    const uint32_t* faultWords = nullptr;
    uint64_t n = 0;
    // Fault bits looked at: none while no bit is set, never past the values.
    uint64_t bitCount = 0;
    uint64_t nextFault = NoFault;
    uint64_t first = VParameter::NoFrame;
    uint64_t last = VParameter::NoFrame;
};

// The gauge channels in the order their means are collected; the count.
size_t AttachSpreadChannels(VDataSet& ds, VSpreadChannel (&channels)[4])
{
    const uint64_t frames = ds.absCoord.GetCount();
    size_t count = 0;
    for (int32_t type : {31, 32, 33})
        channels[count++].Attach(ds.GetParameter(type), frames, true);
    if (SpreadCalcOptions().GetOption(L"DIFF_WIDTH_USE_PPR")->IsYes())
        channels[count++].Attach(ds.GetParameter(65), frames, true);
    return count;
}

// Frames per block of the window walk.
constexpr size_t SPREAD_BLOCK = 256;

// The one window loop of the spread parameters. The window of frame i holds
// the frames [a, b] within the half window around it; both bounds only
// advance. The first Summed channels are summed over the window together,
// each frame added once and removed once; then onFrame(a, b, quotients,
// fault), given each sum divided by the window's length, gives the frame's
// value and whether it is faulty. Without clamping a window reaching past
// either end of the ride is invalid: its frame gets 0 with the fault bit and
// the sums stay as they were.
//
// Frames go in blocks: the windows and quotients of a block first, then its
// values. The value of a frame is a chain of divisions and roots that waits
// for its window; kept apart from the window loop, the chains of many frames
// run side by side.
template <size_t Summed, class OnFrame>
void WalkSpreadWindows(VParameter& out, const std::vector<double>& coords, bool clamp,
                       const VSpreadChannel* channels, OnFrame&& onFrame)
{
    const uint64_t n = coords.size();
    out.Create(n, 0, 0.0f);
    float* result = out.GetValues().data();
    VParameterCorrupt& resultBits = *out.GetCorrupt();
    const double* x = coords.data();
    const float* v[Summed];
    for (size_t c = 0; c < Summed; ++c)
        v[c] = channels[c].Values();
    double sums[Summed] = {};
    // The frames [lo, hi) are in the sums.
    uint64_t lo = 0, hi = 0;
    uint64_t a = 0, b = 0;
    uint64_t from[SPREAD_BLOCK], to[SPREAD_BLOCK];
    bool valid[SPREAD_BLOCK];
    double quotients[SPREAD_BLOCK][Summed];
    for (uint64_t first = 0; first < n; first += SPREAD_BLOCK)
    {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(SPREAD_BLOCK, n - first));
        for (size_t k = 0; k < size; ++k)
        {
            const double low = x[first + k] - SPREAD_HALF_WINDOW;
            const double high = x[first + k] + SPREAD_HALF_WINDOW;
            valid[k] = clamp || (low >= x[0] && high <= x[n - 1]);
            if (!valid[k])
                continue;
            while (a < n && x[a] < low)
                ++a;
            if (b < a)
                b = a;
            while (b + 1 < n && x[b + 1] <= high)
                ++b;
            if (a >= hi)
            {
                lo = hi = a;
                for (double& sum : sums)
                    sum = 0;
            }
            for (; hi <= b; ++hi)
                for (size_t c = 0; c < Summed; ++c)
                    sums[c] += v[c][hi];
            for (; lo < a; ++lo)
                for (size_t c = 0; c < Summed; ++c)
                    sums[c] -= v[c][lo];
            from[k] = a;
            to[k] = b;
            // One length for all channels: the compiler can vectorise the
            // divisions.
            const double length = static_cast<double>(b - a + 1);
            for (size_t c = 0; c < Summed; ++c)
                quotients[k][c] = sums[c] / length;
        }
        for (size_t k = 0; k < size; ++k)
        {
            bool fault = true;
            if (valid[k])
                result[first + k] =
                    static_cast<float>(onFrame(from[k], to[k], quotients[k], fault));
            // The bits start cleared; most frames never touch them.
            if (fault)
                resultBits.Set(first + k);
        }
    }
    out.ResetCache();
    out.SetStatus(std::wstring());
}

// One step of the mean and population variance of the usable window means,
// taken one mean at a time; K means came before. K is a constant so that the
// divisions by powers of two become exact multiplications; the two divisions
// by k + 1 go in one instruction.
template <int K> void AddSpreadMean(double y, double& m, double& v)
{
    constexpr double k = K;
    if constexpr (K == 0)
    {
        m = (k * m + y) / (k + 1);
        v = 0;
    }
    else
    {
        using VSpreadPair = double __attribute__((vector_size(16)));
        const VSpreadPair q = VSpreadPair{k * m + y, k * v} / (k + 1);
        const double next = q[0];
        v = q[1] + (y - next) * (y - next) / k;
        m = next;
    }
}

void SpreadLog(const std::wstring& text, int level)
{
    VLog::Instance().Write(VLogRecord(text, level));
}

// The gauge-channel parameters: combine(means, count) gives a frame's value
// from the usable window means, in channel order; fewer than two make the
// frame 0 and faulty.
template <size_t Count, class Combine>
bool LoadFromSpreadMeans(VParameter& out, VDataSet& ds, bool clamp, VSpreadChannel* channels,
                         Combine&& combine)
{
    WalkSpreadWindows<Count>(out, ds.absCoord.GetValues(), clamp, channels,
                             [&](uint64_t a, uint64_t b, const double* quotients, bool& fault)
                             {
                                 double y[Count];
                                 int usable = 0;
                                 for (size_t c = 0; c < Count; ++c)
                                     if (channels[c].IsUsable(a, b))
                                         y[usable++] = channels[c].Mean(a, b, quotients[c]);
                                 fault = usable < 2;
                                 return fault ? 0.0 : combine(y, usable);
                             });
    return true;
}

// Largest minus smallest of the usable means, windows clamped to the ride.
template <size_t Count> bool LoadDiffWidth(VParameter& out, VDataSet& ds, VSpreadChannel* channels)
{
    return LoadFromSpreadMeans<Count>(out, ds, true, channels,
                                      [](const double* y, int usable)
                                      {
                                          double low = y[0], high = y[0];
                                          for (int k = 1; k < usable; ++k)
                                          {
                                              low = std::min(low, y[k]);
                                              high = std::max(high, y[k]);
                                          }
                                          return high - low;
                                      });
}

// The population standard deviation of the usable means, windows not
// clamped.
template <size_t Count> bool LoadNshabSdmi(VParameter& out, VDataSet& ds, VSpreadChannel* channels)
{
    return LoadFromSpreadMeans<Count>(out, ds, false, channels,
                                      [](const double* y, int usable)
                                      {
                                          double m = 0, v = 0;
                                          AddSpreadMean<0>(y[0], m, v);
                                          AddSpreadMean<1>(y[1], m, v);
                                          if (usable > 2)
                                              AddSpreadMean<2>(y[2], m, v);
                                          if constexpr (Count > 3)
                                              if (usable > 3)
                                                  AddSpreadMean<3>(y[3], m, v);
                                          return std::sqrt(v);
                                      });
}
} // namespace

bool VDiffWidth::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    VSpreadChannel channels[4];
    return AttachSpreadChannels(ds, channels) == 4 ? LoadDiffWidth<4>(*this, ds, channels)
                                                   : LoadDiffWidth<3>(*this, ds, channels);
}

bool VNshabSDMI::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    VSpreadChannel channels[4];
    return AttachSpreadChannels(ds, channels) == 4 ? LoadNshabSdmi<4>(*this, ds, channels)
                                                   : LoadNshabSdmi<3>(*this, ds, channels);
}

bool VZshpSDMI::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    for (int32_t type : {234, 235, 232, 233, 38, 39, 34, 35})
        if (!ds.GetParameter(type).IsLoaded())
        {
            // The type's name says enough: no reason of its own.
            SetStatus(std::wstring());
            return false;
        }
    const double a = ds.GetParameter(232).GetMean();
    const double b = ds.GetParameter(233).GetMean();
    const double c = ds.GetParameter(234).GetMean();
    const double d = ds.GetParameter(235).GetMean();
    // The four vertical sensor channels give means; the alignment and pit
    // channels after them mark the frame with their faults.
    const uint64_t frames = ds.absCoord.GetCount();
    VSpreadChannel channels[8];
    const int32_t types[] = {232, 233, 234, 235, 38, 39, 34, 35};
    for (size_t k = 0; k < 8; ++k)
        channels[k].Attach(ds.GetParameter(types[k]), frames, k < 4);
    WalkSpreadWindows<4>(*this, ds.absCoord.GetValues(), true, channels,
                         [&](uint64_t f, uint64_t t, const double* sums, bool& fault)
                         {
                             // Every channel looks at the window, so none stops at the first fault.
                             bool faulty = false;
                             for (size_t k = 4; k < 8; ++k)
                                 faulty = channels[k].IsFaulty(f, t) || faulty;
                             fault = faulty;
                             return 0.5 * ((channels[0].Mean(f, t, sums[0]) - a) +
                                           (channels[1].Mean(f, t, sums[1]) - b) -
                                           (channels[2].Mean(f, t, sums[2]) + c) -
                                           (channels[3].Mean(f, t, sums[3]) + d));
                         });
    // Centred on the mean over the non-zero span.
    const double e = GetMean();
    for (float& v : values)
        v = static_cast<float>(v - e);
    ResetCache();
    return true;
}

bool VDiffWidthOverstepList::Load(VDataSet& ds)
{
    if (IsLoaded())
        return true;
    Calculate(ds);
    SetLoaded(true);
    SetStatus(std::wstring());
    return true;
}

void VDiffWidthOverstepList::Calculate(VDataSet& ds)
{
    const VOptionPtr limit = SpreadCalcOptions().GetOption(L"MAX_DIFF_WIDTH");
    const bool byInstruction = limit->Is(L"-") || limit->Is(L"ЦДИ-436/р");
    const double radiusLimit = byInstruction ? 650.0 : 50000.0;
    const double minLength = byInstruction ? 5.0 : 0.0;
    const VDiffWidthCondition condition(false);

    GetRecords().clear();
    VFindExcess finder;
    const VParameter& diff = ds.GetParameter(130);
    const std::vector<double>& coords = ds.absCoord.GetValues();
    const uint64_t n = std::min<uint64_t>(coords.size(), diff.GetCount());
    const VCurveList& curves = ds.GetCurveList(22);

    auto takeRuns = [&]
    {
        for (; finder.Ready(); finder.Pop())
        {
            const VExcessPtr& run = finder.Front();
            if (run->GetLength() > minLength && !run->HasCorrupt())
                GetRecords().push_back(std::make_shared<VDiffWidthOverstep>(run, ds.situation));
        }
    };

    double sum = 0;
    uint64_t count = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        const double x = coords[i];
        const double r = curves.GetRadius(i, ds.absCoord);
        const bool fault = diff.IsCorrupt(i);
        const VPoint point(x, diff.GetValues()[i], fault);
        const bool curve = IsRadiusInRange(r);
        if (ds.aprinfo.IsInsideDirection(x) && curve && std::fabs(r) < radiusLimit)
        {
            finder.Put(point, condition);
            takeRuns();
        }
        // A frame without a width difference says nothing of the equipment.
        if (!curve && !fault)
        {
            sum += point.value;
            ++count;
        }
    }
    // A difference that lasts to the end of the recording is judged too.
    finder.Flush();
    takeRuns();
    RebuildShown();

    if (count == 0)
    {
        withinNorm = false;
        message = L"Средние отжатия на прямых участках не определены: нет кадров на прямых";
        SpreadLog(message, 2);
        return;
    }
    const double mean = sum / static_cast<double>(count);
    if (mean > 2.0)
    {
        withinNorm = false;
        message = (boost::wformat(L"Средние отжатия на прямых участках больше порога. Требуется "
                                  L"проверка аппаратуры. [%0.1f мм]") %
                   mean)
                      .str();
        SpreadLog(message, 2);
    }
    else
    {
        withinNorm = true;
        SpreadLog((boost::wformat(L"Средние отжатия на прямых участках [%0.1f мм]") % mean).str(),
                  4);
    }
}
