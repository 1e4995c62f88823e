#include "rt/ride/measure_collector.h"

#include "baselib/log.h"
#include "calclib/options/rt_debug_values.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <utility>

namespace
{
// Marks the first and last coordinate as not yet set.
constexpr double NOT_SET = -10000000.0;
// Only the low 24 bits of the counter take part in the checks.
constexpr uint32_t DPP_MASK = 0xFFFFFF;
// Steps towards the start that stay this close to the first coordinate are
// not taken for roll-backs.
constexpr double BACKWARD_TOLERANCE = 10.0;
// Steps up to this length take no rate test: the counter may not have moved.
constexpr double MIN_RATE_STEP = 0.1;
// Pulses per metre beyond which the counter is taken to have jumped.
constexpr double MAX_DPP_RATE = 2000.0;
// Rises or falls that decide the direction of travel.
constexpr int DIRECTION_STEPS = 50;
// Path the held frames must span before any leaves, metres.
constexpr double MIN_HELD_PATH = 50.0;
// Beyond this many held frames they leave whatever their span: the ride
// thread stops reading a file at 500.
constexpr size_t MAX_HELD_FRAMES = 500;
// Frames released per call, so that the ride loop stays responsive.
constexpr size_t MAX_RELEASE = 100;

// A line composed as VLogMessage composes one (numbers fixed, two
// decimals), for a summarised kind of line.
class VCollectorLine : public std::wostringstream
{
public:
    VCollectorLine()
    {
        imbue(std::locale::classic());
        setf(std::ios::fixed, std::ios::floatfield);
        precision(2);
    }
};

// Streams the whole part of x (as an integer when it has one).
void PutWholePart(VLogMessage& message, double x)
{
    const double whole = std::trunc(x);
    if (std::isfinite(whole) && std::fabs(whole) < 9.0e18)
        message << static_cast<int64_t>(whole);
    else
        message << whole;
}
} // namespace

int32_t DppDifference(uint32_t a, uint32_t b)
{
    const uint32_t diff = (a - b) & DPP_MASK;
    return diff > (DPP_MASK >> 1) ? static_cast<int32_t>(diff) - static_cast<int32_t>(DPP_MASK + 1)
                                  : static_cast<int32_t>(diff);
}

VMeasureCollector::VMeasureCollector(bool fileMode, Clock clock)
    : fileMode(fileMode),
      clock(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })),
      lastCoord(NOT_SET), firstCoord(NOT_SET)
{
}

VMeasureCollector::~VMeasureCollector()
{
    try
    {
        LogBackwardSkips();
        LogDuplicateSkips();
        LogInvalidSkips();
    }
    catch (...)
    {
        // A log line is not worth a terminate.
    }
}

void VMeasureCollector::LogBackwardSkips()
{
    if (backwardSkips == 0)
        return;
    VCollectorLine line;
    line << L"Откат в точке " << lastCoord << L": пропущено " << backwardSkips
         << L" измерений с обратным шагом координаты";
    backwardLog.Write(line.str());
    backwardSkips = 0;
}

void VMeasureCollector::LogDuplicateSkips()
{
    if (duplicateSkips == 0)
        return;
    VCollectorLine line;
    line << L"Дублирующаяся абс.координата в точке " << lastCoord << L": пропущено "
         << duplicateSkips << L" измерений";
    duplicateLog.Write(line.str());
    duplicateSkips = 0;
}

void VMeasureCollector::LogInvalidSkips()
{
    if (invalidSkips == 0)
        return;
    invalidLog.Write(L"Абс.координата не число: пропущено " + std::to_wstring(invalidSkips) +
                     L" измерений");
    invalidSkips = 0;
}

void VMeasureCollector::Put(const VRtImportedParameter& frame)
{
    // A frame without a place can be neither bound nor sorted into the
    // measurement file.
    if (!std::isfinite(frame.rawAbsCoord))
    {
        speedSign = frame.speed > 0 ? 1 : -1;
        ++invalidSkips;
        plausibility.Skip();
        return;
    }
    LogInvalidSkips();
    plausibility.Offer(frame);
    // Each frame is checked where the plausibility stage keeps it: Accept
    // makes the one copy that the collector holds.
    while (plausibility.HasReady())
    {
        Accept(plausibility.Oldest());
        plausibility.Pop();
    }
}

void VMeasureCollector::Accept(const VRtImportedParameter& frame)
{
    speedSign = frame.speed > 0 ? 1 : -1;
    const double c = frame.rawAbsCoord;
    const uint32_t d = static_cast<uint32_t>(frame.dpp) & DPP_MASK;

    double step = 0;
    if (firstCoord == NOT_SET)
    {
        firstCoord = c;
    }
    else
    {
        step = c - lastCoord;
        const double fromFirst = c - firstCoord;
        if (std::fabs(fromFirst) > BACKWARD_TOLERANCE && fromFirst * step < 0)
        {
            ++backwardSkips;
            return;
        }
        LogBackwardSkips();
    }

    if (lastCoord > NOT_SET && c == lastCoord)
    {
        ++duplicateSkips;
        return;
    }
    LogDuplicateSkips();

    bool substituted = false;
    uint32_t substitute = 0;
    if (lastDpp != 0)
    {
        if (d == lastDpp)
            dppRepeatLog.Write(L"Дублирующийся кадр измерений дпп#" + std::to_wstring(lastDpp));
        const double length = std::fabs(step);
        if (length > MIN_RATE_STEP)
        {
            // Modulo 2^24, so that a counter crossing its top is no jump.
            const double rate = DppDifference(d, lastDpp) / length;
            if (std::fabs(rate) > MAX_DPP_RATE)
            {
                VCollectorLine jump;
                jump << L"Некорректный ДПП: скачок " << lastDpp << L" -> " << d << L" (abs "
                     << length << L" / dpp " << rate << L")" << L" в точке " << c << L" ("
                     << c - firstCoord << L")";
                dppLog.Write(jump.str());
                // A jump needs |step| below 2^23 / 2000 m, so the
                // conversion cannot overflow.
                const uint32_t whole = static_cast<uint32_t>(std::floor(length));
                substitute = (lastDpp + (whole == 0 ? 1 : whole)) & DPP_MASK;
                VCollectorLine replaced;
                replaced << L"Подмена ДПП " << frame.dpp << L" -> " << substitute << L" в точке "
                         << c << L" (" << c - firstCoord << L")";
                dppSubstituteLog.Write(replaced.str());
                ++correctedCount;
                substituted = true;
            }
        }
    }

    if (frameCount == 0)
    {
        startTime = clock();
        firstPath = frame.wayPassed;
    }

    frames.push_back(frame);
    VRtImportedParameter& copy = frames.back();
    if (substituted)
    {
        copy.dpp = static_cast<int32_t>(substitute);
        lastDpp = substitute;
    }
    else
    {
        lastDpp = d;
    }
    copy.frameNumber = static_cast<uint32_t>(frameCount);
    ++frameCount;

    lastCoord = c;
    lastPath = frame.wayPassed;
}

bool VMeasureCollector::DetermineDirection()
{
    int rises = 0;
    int falls = 0;
    for (size_t i = 1; i < Held(); ++i)
    {
        const double diff = HeldAt(i).rawAbsCoord - HeldAt(i - 1).rawAbsCoord;
        if (diff > 0)
            ++rises;
        else if (diff < 0)
            ++falls;
        if (rises != falls && (rises >= DIRECTION_STEPS || falls >= DIRECTION_STEPS))
        {
            direction = rises > falls ? 1 : -1;
            return rises >= DIRECTION_STEPS && falls >= DIRECTION_STEPS;
        }
    }
    return false;
}

bool VMeasureCollector::RemoveRollbacks()
{
    if (ROLLBACK_IGNORE::Instance().value)
        return true;
    size_t i = 1;
    while (i < Held())
    {
        const double before = HeldAt(i - 1).rawAbsCoord;
        const double after = HeldAt(i).rawAbsCoord;
        if ((after - before) * direction < 0)
        {
            VCollectorLine line;
            line << L"Нарушен порядок кадров между точками " << before << L" и " << after
                 << L" - измерение пропущено";
            orderLog.Write(line.str());
            frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(released + i - 1));
            if (Held() < 2)
                return false;
            // The pairs before the removed frame were in order and still
            // are; only the new pair at i - 1 needs a look.
            i = i > 1 ? i - 1 : 1;
            continue;
        }
        ++i;
    }
    return true;
}

bool VMeasureCollector::CheckFrameOrder(bool finish)
{
    if (!finish)
    {
        if (direction == 0 && !DetermineDirection())
            return false;
        if (Held() < 2)
            return false;
        if (!RemoveRollbacks())
            return false;
        if (Held() == 0 ||
            (frames.back().wayPassed - HeldAt(0).wayPassed < MIN_HELD_PATH &&
             Held() <= MAX_HELD_FRAMES))
            return false;
    }
    released += std::min(MAX_RELEASE, Held());
    return true;
}

void VMeasureCollector::LogStatistics() const
{
    const time_t s = clock() - startTime;
    if (startTime <= 0)
    {
        VLogMessage(3) << L"Поездка не производилась";
    }
    else
    {
        VLogMessage(3) << L"Время поездки: " << s / 3600 << L":" << (s % 3600) / 60 << L":"
                       << s % 60;
        VLogMessage(3) << L"Пройденный путь: " << lastPath - firstPath << L" м";
    }
    if (frameCount > 0)
    {
        if (s > 0)
        {
            VLogMessage speedLine(3);
            speedLine << L"Скорость расшифровки: ";
            PutWholePart(speedLine, (lastPath - firstPath) / static_cast<double>(s));
            speedLine << L" м/сек (" << frameCount / static_cast<uint64_t>(s) << L" кадр/сек)";
        }
        VLogMessage(3) << L"Измерения: " << frameCount << L" кадров, " << correctedCount
                       << L" скорректировано";
    }
}
