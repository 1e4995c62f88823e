/*
 * Each Load here turns channels of the data set into one derived series: it loads its inputs,
 * leaves through WearRefused when a required one fails, creates a zeroed output and fills it in
 * one pass over the frames. The two curve-dependent wears ask VWearOrientation which channel of a
 * pair a frame reads and put the reading through VWornValue. The reduced wear and the gauge use
 * neither and take their length from a source channel instead of the coordinate. Channels are read
 * through WearChannelAt, which lets them be shorter than the output.
 */
#include "calclib/calc/wear.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"

#include <utility>
#include <vector>

namespace
{
// Option values select channels by comparison with these texts, so a changed spelling here changes
// which branch a Load takes.
const wchar_t* const WEAR_SOURCE_PPR = L"ППР";
const wchar_t* const WEAR_SOURCE_WORKING_FACE = L"ППР по рабочей грани";

void WearLog(const std::wstring& text, int level)
{
    VLog::Instance().Write(VLogRecord(text, level));
}

// Returns false so that a Load can drop its data, set the status and leave in one statement.
bool WearRefused(VParameter& p)
{
    p.Unload();
    p.SetStatus(STATUS_PARAMETER_NOT_LOADED);
    return false;
}

// The curve orientation of every frame: the curve marks when they load,
// else the passport curves (see wear.h). Logs the missing curve marks.
class VWearOrientation
{
public:
    // Type 22 is requested once, here, so one source of orientation serves the whole pass and the
    // log line appears at most once per object.
    explicit VWearOrientation(VDataSet& dataSet)
        : dataSet(dataSet), curves(dataSet.Load(22))
    {
        if (!curves)
            WearLog(L"Объединенный износ: кривые на загружены", 2);
    }

    int32_t At(uint64_t i) const
    {
        // Only the sign of the side matters: 3 becomes 1 and -2 becomes -1. The index is not
        // checked, so i must be below the frame count of the coordinate.
        const int32_t side = curves ? dataSet.curveMarks.GetSide(i)
                                    : dataSet.aprinfo.GetCurveOrientation(X(i));
        return side < 0 ? -1 : (side > 0 ? 1 : 0);
    }

    double X(uint64_t i) const { return dataSet.absCoord.GetValues()[i]; }

private:
    VDataSet& dataSet;
    bool curves;
};

// The worn value of a frame from a channel value (see wear.h).
class VWornValue
{
public:
    // Both switches are read once and hold for the whole pass. The a-priori data is kept by
    // reference and must outlive this object.
    explicit VWornValue(const VAprinfo& aprinfo)
        : aprinfo(aprinfo),
          p50(VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
                  .GetOption(L"USE_P50_CORRECTION")
                  ->IsYes()),
          overZero(WEAR_FORCE_OVER_ZERO::Instance().value)
    {
    }

    float operator()(float channelValue, double x) const
    {
        double value = channelValue;
        if (p50)
            value -= aprinfo.GetP50Correction(x).first;
        // The floor comes after the correction: a reading of 1.0 with a correction of 1.5 gives
        // -0.5, then 0. Written as a negated comparison, it also turns NaN into 0, which value < 0
        // would let through.
        if (overZero && !(value > 0))
            value = 0;
        return static_cast<float>(value);
    }

private:
    const VAprinfo& aprinfo;
    bool p50;
    bool overZero;
};

const VOption& WearSourceOption()
{
    return *VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
                .GetOption(L"WEAR_SOURCE");
}

// Frame i of a channel that may be shorter than the ride: false past its end.
bool WearChannelAt(const VParameter& channel, uint64_t i, float& value, bool& fault)
{
    // On false, value and fault stay as the caller set them, so the caller's initial values decide
    // what a frame past the end gets.
    if (i >= channel.GetCount())
        return false;
    value = channel.GetValues()[i];
    // The fault bits may be fewer than the values; a frame without a bit counts as not faulty.
    fault = i < channel.GetCorrupt()->GetSize() && channel.IsCorrupt(i);
    return true;
}
} // namespace

bool VWear::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    if (!dataSet.Load(4) || !dataSet.Load(6))
        return WearRefused(*this);
    const VWearOrientation orientation(dataSet);

    // With total set, the option is not consulted at all.
    const bool ppr = total || WearSourceOption().Is(WEAR_SOURCE_PPR);
    const bool onLoaded = role == VWearRole::Loaded;
    std::pair<int32_t, int32_t> pair;
    // The first code serves orientation -1, the second +1. The unloaded role swaps the same two
    // codes, so on any curve frame the two roles read different channels.
    if (ppr)
        pair = onLoaded ? std::pair{71, 70} : std::pair{70, 71};
    else
        pair = onLoaded ? std::pair{75, 74} : std::pair{74, 75};
    const std::wstring rail = onLoaded ? L"Износ по нагруженной нити" : L"Износ по ненагруженной нити";
    WearLog(rail + (ppr ? L": используются данные ППР суммарного износа"
                        : L": используются данные ППР износа внутренней грани"),
            4);

    bool have[2] = {false, false};
    const int32_t codes[2] = {pair.first, pair.second};
    // A missing channel does not refuse the load: both are tried, each failure is logged, and the
    // other channel still fills its frames.
    for (int k = 0; k < 2; ++k)
    {
        have[k] = dataSet.Load(codes[k]);
        if (!have[k])
            WearLog(L"Не загружен износ: " + GetDataTypeName(codes[k]), 2);
    }

    const VWornValue worn(dataSet.aprinfo);
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    for (uint64_t i = 0; i < n; ++i)
    {
        const int32_t o = orientation.At(i);
        if (o == 0)
            continue;
        const int k = o < 0 ? 0 : 1;
        float value = 0;
        // Starting as faulty marks the frame when its channel did not load or ends before it; a
        // successful read replaces this with the channel's own bit.
        bool fault = true;
        if (have[k] && WearChannelAt(dataSet.GetParameter(codes[k]), i, value, fault))
            values[i] = worn(value, orientation.X(i));
        corrupt->Set(i, fault);
    }
    SetStatus(STATUS_OK);
    return true;
}

bool VWidthCorrectionWear::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    if (!dataSet.Load(4) || !dataSet.Load(6))
        return WearRefused(*this);
    const VWearOrientation orientation(dataSet);

    const VOption& source =
        *VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance())
             .GetOption(L"WIDTH_CORRECTION_WEAR_SOURCE");
    // A difference is only logged; the correction's own option still decides the source below.
    if (source.GetValueHash() != WearSourceOption().GetValueHash())
        WearLog(L"Настройка источника износа для вычисления поправки к ШК отличается от "
                L"основной настройки.",
                2);

    std::pair<int32_t, int32_t> pair;
    // A failed load in either of the first two branches falls through to 47 and 46, as does an
    // option value matching neither text. Channels 72 and 73 must load too, although the pass
    // reads just 74 and 75.
    if (source.Is(WEAR_SOURCE_PPR) && dataSet.Load(70) && dataSet.Load(71))
        pair = {71, 70};
    else if (source.Is(WEAR_SOURCE_WORKING_FACE) && dataSet.Load(72) && dataSet.Load(73) &&
             dataSet.Load(74) && dataSet.Load(75))
        pair = {75, 74};
    else if (dataSet.Load(46) && dataSet.Load(47))
        pair = {47, 46};
    else
        return WearRefused(*this);

    const VWornValue worn(dataSet.aprinfo);
    const VParameter& first = dataSet.GetParameter(pair.first);
    const VParameter& second = dataSet.GetParameter(pair.second);
    const uint64_t n = dataSet.absCoord.GetCount();
    Create(n, 0, 0.0f);
    for (uint64_t i = 0; i < n; ++i)
    {
        const int32_t o = orientation.At(i);
        if (o == 0)
            continue;
        float value = 0;
        bool fault = false;
        // A frame past the channel's end keeps 0; the correction has no
        // wear there to use.
        if (!WearChannelAt(o < 0 ? first : second, i, value, fault))
            continue;
        values[i] = worn(value, orientation.X(i));
        if (fault)
            corrupt->Set(i);
    }
    SetStatus(STATUS_OK);
    return true;
}

bool VReducedWear::Load(VDataSet& dataSet)
{
    const int32_t vertical = side < 0 ? 76 : 77;
    const int32_t total = side < 0 ? 70 : 71;
    if (!dataSet.Load(6) || !dataSet.Load(vertical) || !dataSet.Load(total))
        return WearRefused(*this);
    const VParameter& v = dataSet.GetParameter(vertical);
    const VParameter& t = dataSet.GetParameter(total);
    const uint64_t n = t.GetCount();
    Create(n, 0, 0.0f);
    for (uint64_t i = 0; i < n; ++i)
    {
        float totalValue = 0, verticalValue = 0;
        // The loop runs over the total channel's own length, so its read succeeds on every frame
        // and the false start is harmless.
        bool totalFault = false, verticalFault = true;
        WearChannelAt(t, i, totalValue, totalFault);
        // A vertical channel shorter than the total one counts as faulty.
        WearChannelAt(v, i, verticalValue, verticalFault);
        // Vertical 2 and total 3 give 3.5. Neither the P50 correction nor the floor at 0 is
        // applied here.
        values[i] = static_cast<float>(verticalValue + totalValue * 0.5);
        corrupt->Set(i, totalFault || verticalFault);
    }
    SetStatus(STATUS_OK);
    // Never marked loaded: every request computes it again.
    loaded = false;
    return true;
}

bool VWidth::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    if (!dataSet.Load(4) || !dataSet.Load(6))
        return WearRefused(*this);
    const int32_t channel = dataSet.GetWidthType();
    WearLog(L"Активный канал ШК: " + GetDataTypeName(channel), 4);
    if (!dataSet.Load(channel))
        return WearRefused(*this);
    const VParameter& source = dataSet.GetParameter(channel);
    const uint64_t n = source.GetCount();
    Create(n, 0, 0.0f);
    for (uint64_t i = 0; i < n; ++i)
    {
        bool fault = false;
        // The channel value is written straight into the output; i stays below the channel's
        // count, so every frame receives one.
        WearChannelAt(source, i, values[i], fault);
        if (fault)
            corrupt->Set(i);
    }
    SetStatus(STATUS_OK);
    return true;
}
