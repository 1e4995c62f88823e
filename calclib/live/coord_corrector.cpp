#include "calclib/live/coord_corrector.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/live/coord_correction.h"
#include "calclib/options/debug_values.h"
#include "calclib/live/getters.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <cmath>

namespace
{
// Held frames are packed from this depth on, as soon as the corrector alone
// holds them: a frame packed while it is still in the processor's caches
// costs less than one read back from memory.
constexpr size_t EARLY_PACK_FRAMES = 64;
// Past this depth a frame that another element of the chain still holds (in
// a window of recent frames) is passed over and stays whole.
constexpr size_t WHOLE_HELD_FRAMES = 1024;
// How many frames freed by packing are kept for the unpacking of released
// frames: while frames are held, each new one packs one and releases one.
constexpr size_t SPARE_FRAMES = 4;

void Log(int level, const boost::wformat& text)
{
    VLogMessage(level) << text.str();
}
} // namespace

VCoordCorrector::VCoordCorrector() : maxHeld(MAX_COORD_CORRECTOR_FRAMES::Instance().value)
{
    const VAprinfo& aprinfo = CheckedSituation().GetAprinfo();
    std::lock_guard lock(VCoordCorrection::Mutex());
    VCoordCorrection::Instance().Reset(aprinfo, MIN_MARKER_COUNT::Instance().value,
                                       MAX_MARKER_COUNT::Instance().value);
}

VCoordCorrector::~VCoordCorrector()
{
    {
        std::lock_guard lock(VCoordCorrection::Mutex());
        const VCoordCorrection& model = VCoordCorrection::Instance();
        if (model.HasBindings())
        {
            Log(3, boost::wformat(L"Ошибка координаты: %f м/км") % model.GetCoordError());
            Log(3, boost::wformat(L"Ошибка старта: %f") % -model.Correct(0));
            Log(3, boost::wformat(L"Коэффициент поправки диаметра колеса: %f") %
                       model.GetDiameterFactor());
        }
    }
    // Frames still held never got their coordinate either.
    if (!output.empty() || !input.empty())
        VLogMessage(1) << L"VCoordCorrector: Необработанные данные...";
    std::lock_guard lock(VCoordCorrection::Mutex());
    VCoordCorrection::Instance().Clear();
}

const VRtParameterPtr& VCoordCorrector::Front()
{
    Held& front = output.front();
    if (!front.whole)
    {
        if (spare.empty())
            front.whole = front.packed->Unpack();
        else
        {
            front.whole = std::move(spare.back());
            spare.pop_back();
            front.packed->UnpackInto(*front.whole);
        }
        front.whole->absCoord = front.coord;
        front.packed.reset();
        // The next one to unpack, next in the output or, while frames are
        // held, the oldest held one that the next frame releases: its
        // bytes, packed long ago, are fetched while this frame passes the
        // chain.
        const Held* const next =
            output.size() > 1 ? &output[1] : input.empty() ? nullptr : &input.front();
        if (next && next->packed)
            next->packed->Prefetch();
    }
    return front.whole;
}

size_t VCoordCorrector::GetPackedCount() const
{
    size_t n = 0;
    for (const Held& held : input)
        n += held.packed.has_value();
    return n;
}

void VCoordCorrector::Release(bool correct)
{
    Held& held = input.front();
    if (correct)
    {
        const VCoordCorrection& model = VCoordCorrection::Instance();
        if (held.whole)
            held.whole->absCoord = model.Correct(held.whole->absCoord);
        else
            held.coord = model.Correct(held.coord);
    }
    output.push_back(std::move(held));
    input.pop_front();
    if (packNext > 0)
        --packNext;
}

void VCoordCorrector::Put(const VRtParameterPtr& frame)
{
    input.push_back({frame, std::nullopt, 0});
    for (; packNext + EARLY_PACK_FRAMES < input.size(); ++packNext)
    {
        Held& held = input[packNext];
        if (held.whole.use_count() != 1)
        {
            if (packNext + WHOLE_HELD_FRAMES < input.size())
                continue;
            // Still in a window: looked at again at the next frame.
            break;
        }
        held.coord = held.whole->absCoord;
        held.packed.emplace(*held.whole);
        if (spare.size() < SPARE_FRAMES)
            spare.push_back(std::move(held.whole));
        else
            held.whole.reset();
    }
    bool hasLine;
    {
        // Reading the clock costs a local-time conversion: only frames with
        // marks need it.
        VDateTime now;
        if (!frame->marks.empty())
            now.SetCurrentTime();
        std::lock_guard lock(VCoordCorrection::Mutex());
        VCoordCorrection& model = VCoordCorrection::Instance();
        // std::map: ascending kind order.
        for (const auto& [kind, value] : frame->marks)
            model.Bind(VCoordMarker(-1, frame->absCoord, static_cast<int64_t>(value), kind,
                                    frame->gpsLat.value, frame->gpsLong.value, now, L"измерения"));
        hasLine = model.HasBindings();
    }
    if (hasLine)
    {
        Flush();
        return;
    }
    while (input.size() > maxHeld)
    {
        if (!warnedUncorrected)
        {
            VLogMessage(2) << L"Нет привязки координат на протяжении " << maxHeld
                           << L" кадров: кадры передаются без коррекции";
            warnedUncorrected = true;
        }
        Release(false);
    }
}

void VCoordCorrector::Flush()
{
    std::lock_guard lock(VCoordCorrection::Mutex());
    const bool correct = VCoordCorrection::Instance().HasBindings();
    while (!input.empty())
        Release(correct);
}

VCorrectionVerificator::VCorrectionVerificator(std::optional<uint32_t> seed)
    : random(seed ? *seed : std::random_device{}())
{
}

VCorrectionVerificator::~VCorrectionVerificator()
{
    Log(4, boost::wformat(L"Оценка качества привязки координат."));
    // A value that the frames did not define (no pairs, no spread, no step)
    // is left out rather than written as a number it is not.
    const double r = correlation.GetCorrelation();
    if (std::isfinite(r))
        Log(4, boost::wformat(L"Корреляция: %f") % r);
    if (stepCount > 0)
    {
        Log(4, boost::wformat(L"Максимальный шаг координаты: %f") % largestStep);
        Log(4, boost::wformat(L"Минимальный шаг координаты: %f") % smallestStep);
        Log(4, boost::wformat(L"Средний шаг координаты: %f") % GetMeanStep());
    }
    if (!output.empty())
        VLogMessage(1) << L"VCorrectionVerificator: Необработанные данные...";
}

void VCorrectionVerificator::Put(const VRtParameterPtr& frame)
{
    output.push_back(frame);
    const double x = frame->absCoord;
    const double expected = noise(random) + 1.4017381553125878 * CheckedSituation().GetPassportPlan(x);
    const double measured = GetFrameMidCurvature()(*frame).value;
    correlation.Put(measured, expected);

    if (!window.empty())
    {
        const double step = x - window.back();
        largestStep = std::max(largestStep, step);
        smallestStep = std::min(smallestStep, step);
        ++stepCount;
        stepSum += step;
    }
    window.push_back(x);
    if (window.size() == 3)
    {
        const double a = window[0], m = window[1], b = window[2];
        const bool between = (a < m && m < b) || (a > m && m > b);
        if (!between)
            Log(1, boost::wformat(L"Нарушен порядок кадров в точке с координатой %f м") % m);
        window.pop_front();
    }
}
