/*
 * Answers where a switch lies, which way it points and on which side it is, from its recorded
 * values and the corrections attached to it during the ride. Corrections are picked by distance
 * from the recorded coordinate of their point. Direction comes first: the side falls back on it,
 * and the intervals use it to choose between corrected and recorded ends. The
 * SWITCH_SIDE_CORRECTION option, read anew whenever it is needed, decides whether found points may
 * fill in a missing direction or side.
 */
#include "calclib/situation/switch.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/fnv1a_hash.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
// Hashed once: alignment records ask a switch its side for every candidate.
constexpr uint64_t SWITCH_SIDE_CORRECTION_HASH = Fnv1aHash(L"SWITCH_SIDE_CORRECTION");

// The reference is to what holder points at, so the caller must keep holder until it has read the
// answer.
const VOption& SideCorrectionOption(VOptionPtr& holder)
{
    holder = CheckedDetectOptions().GetOption(SWITCH_SIDE_CORRECTION_HASH);
    return *holder;
}

bool SideCorrectionIsYes()
{
    VOptionPtr holder;
    return SideCorrectionOption(holder).IsYes();
}

bool SideCorrectionIsNo()
{
    VOptionPtr holder;
    return SideCorrectionOption(holder).IsNo();
}

bool InGroup(const std::set<std::wstring>& group, const std::wstring& mark)
{
    return group.count(mark) != 0;
}
} // namespace

bool IsDoubleCrossoverMark(const std::wstring& crossMark)
{
    static const std::set<std::wstring> group = {L"Дв.перекр."};
    return InGroup(group, crossMark);
}

bool IsMainTrackCrossoverMark(const std::wstring& crossMark)
{
    static const std::set<std::wstring> group = {L"Гл.пер.2/6", L"Гл.пер.2/9", L"Гл.пер.2/11"};
    return InGroup(group, crossMark);
}

bool IsShortFrogMark(const std::wstring& crossMark)
{
    static const std::set<std::wstring> group = {L"1/18п", L"1/11п", L"1/22п"};
    return InGroup(group, crossMark);
}

// Marks match by exact text; 1/22п belongs to this group and to the short-frog one.
bool Is1to22Mark(const std::wstring& crossMark)
{
    static const std::set<std::wstring> group = {L"1/22", L"1/22п"};
    return InGroup(group, crossMark);
}

double VSituationSwitch::GetOwnCoord(int32_t point) const
{
    switch (point)
    {
    case 1:
        return o;
    case 2:
        return x;
    default:
        return base;
    }
}

// Signed shift of the correction closest to its own point's recorded coordinate, whichever point
// that is; 0 without corrections. With shifts of +3.4 and -1.2 the second is taken, then rounded.
double VSituationSwitch::GetCorrection() const
{
    const VSwitchCorrection* nearest = nullptr;
    double best = 0;
    for (const VSwitchCorrection& c : corrections)
    {
        double d = std::fabs(c.coord - GetOwnCoord(c.point));
        if (!nearest || d < best)
        {
            nearest = &c;
            best = d;
        }
    }
    if (!nearest)
        return 0;
    return Round(nearest->coord - GetOwnCoord(nearest->point), 0);
}

// On equal distances the earlier correction in the list stays.
std::optional<VSwitchCorrection> VSituationSwitch::FindCorrection(int32_t point) const
{
    std::optional<VSwitchCorrection> found;
    double best = 0;
    const double own = GetOwnCoord(point);
    for (const VSwitchCorrection& c : corrections)
    {
        if (c.point != point)
            continue;
        double d = std::fabs(c.coord - own);
        if (!found || d < best)
        {
            found = c;
            best = d;
        }
    }
    return found;
}

// A recorded direction wins. Otherwise both frog and centre must have been found, or the result
// stays 0: frog at 1030 and centre at 1010 give -1.
int32_t VSituationSwitch::GetDirection() const
{
    if (dir != 0)
        return dir;
    if (!SideCorrectionIsYes())
        return dir;
    auto frog = FindCorrection(2);
    auto centre = FindCorrection(1);
    if (!frog || !centre)
        return dir;
    // Opposite to the sign by which dir places the frog from the centre.
    return frog->coord > centre->coord ? -1 : 1;
}

int32_t VSituationSwitch::GetSide() const
{
    // Crossovers keep their recorded side whatever the option says.
    if (IsDoubleCrossoverMark(cross_mark) || IsMainTrackCrossoverMark(cross_mark))
        return side;
    if (SideCorrectionIsNo())
        return side;
    if (side != 0)
        return side;
    auto frog = FindCorrection(2);
    if (!frog)
        return side;
    // With the option neither yes nor no, this is nonzero only for a recorded direction, so a
    // missing side stays 0 without one.
    int32_t direction = GetDirection();
    if (direction == -1)
        return frog->foundSide;
    if (direction == 1)
        return OppositeSide(frog->foundSide);
    return side;
}

// A switch of unknown side matches either side. Otherwise side 1 with direction -1 matches s = 1,
// and with direction 1 it matches s = -1.
bool VSituationSwitch::IsOnSide(int32_t s) const
{
    int32_t sideNow = GetSide();
    return sideNow == 0 || sideNow * GetDirection() == -s;
}

VInterval VSituationSwitch::GetInterval() const
{
    if (GetDirection() != 0)
    {
        double front = GetCorrectedFront();
        double rear = GetCorrectedRear();
        return VInterval(std::min(front, rear), std::max(front, rear));
    }
    // Without a direction the corrections are ignored and the recorded ends are used.
    return VInterval(std::min(base, end), std::max(base, end));
}

VInterval VSituationSwitch::GetSearchInterval() const
{
    if (GetDirection() == 0)
        return GetInterval();
    double front = GetCorrectedFront();
    double rear = GetCorrectedRear();
    // Lengthens the rear end away from the front: front 1000 and rear 1030 give 1000 to 1040,
    // front 1030 and rear 1000 give 990 to 1030.
    rear += rear >= front ? 10.0 : -10.0;
    return VInterval(std::min(front, rear), std::max(front, rear));
}

VInterval VSituationSwitch::GetMarkSpan() const
{
    const double front = GetCorrectedFront();
    const double frog = GetCorrectedCoord(2);
    return VInterval(std::min(front, frog), std::max(front, frog));
}

// Unlike GetMarkSpan, stops at the centre instead of reaching the frog; min and max keep the ends
// ordered for either direction.
VInterval VSituationSwitch::GetPointsInterval() const
{
    double front = GetCorrectedFront();
    double centre = GetCorrectedCoord(1);
    return VInterval(std::min(front, centre), std::max(front, centre));
}
