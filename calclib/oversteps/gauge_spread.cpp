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

// The frames [from, to] within the half window around each frame, advanced
// with the frames. Without clamping a window reaching past either end of the
// ride is invalid.
class VSpreadWindow
{
public:
    VSpreadWindow(const std::vector<double>& coords, bool clamp) : coords(coords), clamp(clamp) {}

    // Frames must be visited in ascending order.
    bool At(uint64_t i)
    {
        const uint64_t n = coords.size();
        const double x = coords[i];
        const double low = x - SPREAD_HALF_WINDOW;
        const double high = x + SPREAD_HALF_WINDOW;
        if (!clamp && (!(low >= coords.front()) || !(high <= coords.back())))
            return false;
        while (from < n && coords[from] < low)
            ++from;
        if (to < from)
            to = from;
        while (to + 1 < n && coords[to + 1] <= high)
            ++to;
        return true;
    }

    uint64_t from = 0;
    uint64_t to = 0;

private:
    const std::vector<double>& coords;
    bool clamp;
};

// A channel's sum and fault count over the current window, kept up to date
// as the window moves on: each frame is added once and removed once.
class VSpreadChannel
{
public:
    explicit VSpreadChannel(VParameter& p)
        : p(p), loaded(p.IsLoaded()), n(p.IsLoaded() ? p.GetCount() : 0),
          bitCount(p.GetCorrupt()->GetSize())
    {
        if (!loaded)
            return;
        first = p.GetFirstNonZero();
        last = p.GetLastNonZero();
    }

    // The window [a, b]; both ends never move back.
    void MoveTo(uint64_t a, uint64_t b)
    {
        const uint64_t end = std::min(b + 1, n);
        const uint64_t start = std::min(a, end);
        if (start >= hi)
        {
            lo = hi = start;
            sum = 0;
            faults = 0;
        }
        for (; hi < end; ++hi)
        {
            sum += p.GetValues()[hi];
            faults += Fault(hi);
        }
        for (; lo < start; ++lo)
        {
            sum -= p.GetValues()[lo];
            faults -= Fault(lo);
        }
    }

    // Loaded, covering the window and without a fault bit in it.
    bool IsUsable(uint64_t b) const { return loaded && b < n && faults == 0; }
    // Fault bits within the window (as far as the channel reaches).
    uint64_t CountFaults() const { return faults; }

    // VParameter::GetMean(a, b) of the window [a, b]: 0 for a >= b, a range
    // outside the data or one reaching outside the non-zero span.
    double Mean(uint64_t a, uint64_t b) const
    {
        if (a >= b || b >= n || first >= n || a < first || b > last)
            return 0;
        return sum / static_cast<double>(b - a + 1);
    }

private:
    uint64_t Fault(uint64_t i) const { return i < bitCount && p.IsCorrupt(i) ? 1 : 0; }

    VParameter& p;
    bool loaded;
    uint64_t n;
    uint64_t bitCount;
    uint64_t first = VParameter::NoFrame;
    uint64_t last = VParameter::NoFrame;
    uint64_t lo = 0;
    uint64_t hi = 0;
    double sum = 0;
    uint64_t faults = 0;
};

// The gauge channels in the order their means are collected.
std::vector<std::unique_ptr<VSpreadChannel>> SpreadChannels(VDataSet& ds)
{
    std::vector<std::unique_ptr<VSpreadChannel>> channels;
    for (int32_t type : {31, 32, 33})
        channels.push_back(std::make_unique<VSpreadChannel>(ds.GetParameter(type)));
    if (SpreadCalcOptions().GetOption(L"DIFF_WIDTH_USE_PPR")->IsYes())
        channels.push_back(std::make_unique<VSpreadChannel>(ds.GetParameter(65)));
    return channels;
}

void SpreadSetFrame(VParameter& p, uint64_t i, double value, bool fault)
{
    p.GetValues()[i] = static_cast<float>(value);
    // The bits start cleared; most frames never touch them.
    if (fault)
        p.GetCorrupt()->Set(i);
}

void SpreadLog(const std::wstring& text, int level)
{
    VLog::Instance().Write(VLogRecord(text, level));
}
} // namespace

bool VDiffWidth::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    const std::vector<double>& coords = ds.absCoord.GetValues();
    const uint64_t n = coords.size();
    const auto channels = SpreadChannels(ds);
    Create(n, 0, 0.0f);
    VSpreadWindow window(coords, true);
    for (uint64_t i = 0; i < n; ++i)
    {
        window.At(i);
        double low = 0, high = 0;
        int count = 0;
        for (const auto& c : channels)
        {
            c->MoveTo(window.from, window.to);
            if (!c->IsUsable(window.to))
                continue;
            const double mean = c->Mean(window.from, window.to);
            low = count == 0 ? mean : std::min(low, mean);
            high = count == 0 ? mean : std::max(high, mean);
            ++count;
        }
        SpreadSetFrame(*this, i, count < 2 ? 0.0 : high - low, count < 2);
    }
    ResetCache();
    SetStatus(std::wstring());
    return true;
}

bool VNshabSDMI::Load(VDataSet& ds)
{
    if (loaded)
        return true;
    const std::vector<double>& coords = ds.absCoord.GetValues();
    const uint64_t n = coords.size();
    const auto channels = SpreadChannels(ds);
    Create(n, 0, 0.0f);
    VSpreadWindow window(coords, false);
    for (uint64_t i = 0; i < n; ++i)
    {
        if (!window.At(i))
        {
            SpreadSetFrame(*this, i, 0.0, true);
            continue;
        }
        // Mean and population variance, one mean at a time.
        double m = 0, v = 0;
        int count = 0;
        for (const auto& c : channels)
        {
            c->MoveTo(window.from, window.to);
            if (!c->IsUsable(window.to))
                continue;
            const double y = c->Mean(window.from, window.to);
            const double k = count;
            const double next = (k * m + y) / (k + 1);
            v = count == 0 ? 0.0 : k * v / (k + 1) + (y - next) * (y - next) / k;
            m = next;
            ++count;
        }
        SpreadSetFrame(*this, i, count < 2 ? 0.0 : std::sqrt(v), count < 2);
    }
    ResetCache();
    SetStatus(std::wstring());
    return true;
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
    VSpreadChannel rkvLeft(ds.GetParameter(232)), rkvRight(ds.GetParameter(233));
    VSpreadChannel bkLeft(ds.GetParameter(234)), bkRight(ds.GetParameter(235));
    VSpreadChannel faultChannels[] = {
        VSpreadChannel(ds.GetParameter(38)), VSpreadChannel(ds.GetParameter(39)),
        VSpreadChannel(ds.GetParameter(34)), VSpreadChannel(ds.GetParameter(35))};

    const std::vector<double>& coords = ds.absCoord.GetValues();
    const uint64_t n = coords.size();
    Create(n, 0, 0.0f);
    VSpreadWindow window(coords, true);
    for (uint64_t i = 0; i < n; ++i)
    {
        window.At(i);
        const uint64_t f = window.from, t = window.to;
        for (VSpreadChannel* c : {&rkvLeft, &rkvRight, &bkLeft, &bkRight})
            c->MoveTo(f, t);
        const double value = 0.5 * ((rkvLeft.Mean(f, t) - a) + (rkvRight.Mean(f, t) - b) -
                                    (bkLeft.Mean(f, t) + c) - (bkRight.Mean(f, t) + d));
        bool fault = false;
        // Every channel moves with the window, so none stops at the first fault.
        for (VSpreadChannel& channel : faultChannels)
        {
            channel.MoveTo(f, t);
            fault = fault || channel.CountFaults() > 0;
        }
        SpreadSetFrame(*this, i, value, fault);
    }
    // Centred on the mean over the non-zero span.
    ResetCache();
    const double e = GetMean();
    for (float& v : values)
        v = static_cast<float>(v - e);
    ResetCache();
    SetStatus(std::wstring());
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
