// Lookups by coordinate of the ride situation.
#include "calclib/situation/situation.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "baselib/statistics.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/speed_base.h"

#include <cmath>
#include <limits>

namespace
{
bool OptionIsYes(const wchar_t* name)
{
    return CheckedDetectOptions().GetOption(name)->IsYes();
}

// The wear getters ask for every frame: the answer is kept by each thread
// under the group's stamp read before the lookup, and looked up again after
// any change of the group.
bool UseP50Correction()
{
    const VDetectOptions& options = CheckedDetectOptions();
    thread_local uint64_t seen = 0;
    thread_local bool yes = false;
    // If the group changes between this read and the lookup, the older stamp is kept, and the next
    // call looks the option up again.
    const uint64_t stamp = options.GetStamp();
    if (stamp != seen)
    {
        yes = options.GetOption(L"USE_P50_CORRECTION")->IsYes();
        seen = stamp;
    }
    return yes;
}

// Radius of a passport curvature (20 m chord versine on the car's chord).
double PassportRadius(double c)
{
    return CurvatureToRadius(PercentOf(c, 17.4, 4.1));
}

// The curvature is scaled before the conversion, by the same function that GetZeroLinePlanScaled
// applies.
double ZeroLineRadius(double c)
{
    return CurvatureToRadius(ScaleUp1_4017(c));
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
double RoundHalfUp(double v)
{
    return std::floor(v + 0.5);
}

// The GNSS labels hold degrees, while GetKmByGnss compares in radians.
constexpr double DEG_TO_RAD = 3.14159265358979323846 / 180.0;
} // namespace

// --- Cached lookups

size_t VSituation::GetKmIndex(double x) const
{
    // BAD_INDEX when no km is found for x; GetKmAndDivisionIndex tests for it.
    return kmCache.FindIndex(x, false);
}

int32_t VSituation::GetKmNum(double x) const
{
    return kmCache.Find(x, false).km;
}

size_t VSituation::GetDivisionIndex(double x) const
{
    return divisionCache.FindIndex(x, false);
}

std::wstring VSituation::GetDistantionType(double x) const
{
    return divisionCache.Find(x, false).distType;
}

std::wstring VSituation::GetPchNum(double x) const
{
    return divisionCache.Find(x, false).pchCode;
}

std::wstring VSituation::GetPchuNum(double x) const
{
    return divisionCache.Find(x, false).pchuCode;
}

VSpeeds VSituation::GetSpeeds(double x) const
{
    // An override replaces the set speeds at every coordinate. The temporary speeds further down
    // do not look at it.
    if (speedOverride)
        return *speedOverride;
    return speedCache.Find(x, true).spd;
}

// Packs both indexes into one key, the km in the low 32 bits and the division in the high 32. Km 5
// in division 2 gives 2 * 4294967296 + 5 = 8589934597. With speed status 4 the division is left
// out and the key is the km index alone. All bits set means that a needed index was not found.
uint64_t VSituation::GetKmAndDivisionIndex(double x) const
{
    const uint64_t none = static_cast<uint64_t>(-1);
    if (Info().speedStatus == 4)
    {
        size_t k = GetKmIndex(x);
        return k == BAD_INDEX ? none : static_cast<uint64_t>(k);
    }
    size_t d = GetDivisionIndex(x);
    size_t k = GetKmIndex(x);
    if (d == BAD_INDEX || k == BAD_INDEX)
        return none;
    return static_cast<uint64_t>(k) + (static_cast<uint64_t>(d) << 32);
}

std::wstring VSituation::GetAdminSectionPostfix(double x) const
{
    return MakeAdminSectionPostfix(kmCache.Find(x, false), divisionCache.Find(x, false));
}

std::wstring VSituation::GetAdminSectionString(double x) const
{
    const VAprinfoDivisionRecord& division = divisionCache.Find(x, false);
    std::wstring text = L"Км: " + std::to_wstring(GetKmNum(x));
    // An empty pchCode is taken as a place outside the direction, and the fixed text then stands
    // in for the division. The km number is written in both cases.
    if (!division.pchCode.empty())
        return text + division.GetAdminSectionText(L"/");
    return text + L"Выход за пределы направления";
}

// --- Speeds

VSpeeds VSituation::GetMaxSpeedsOnRange(double a, double b) const
{
    return speedOverride ? *speedOverride : Info().GetMaxSpeeds(a, b);
}

VSpeeds VSituation::GetMaxSpeedsOnSection() const
{
    return GetMaxSpeedsOnRange(Info().absCoordBase, Info().absCoordEnd);
}

VSpeeds VSituation::GetMinSpeedsOnRange(double a, double b) const
{
    return speedOverride ? *speedOverride : Info().GetMinSpeeds(a, b);
}

// Answers the maximum speeds over the whole picket that holds x, not the speeds at x itself, so
// every coordinate of one picket gets the same answer.
VSpeeds VSituation::GetSpeedsAtPk(double x) const
{
    // Tested before the cache, so that overridden speeds are never stored under a picket and
    // cannot outlive the override.
    if (speedOverride)
        return *speedOverride;
    VPkInfo pk = Info().GetPk(x);
    auto key = std::make_pair(pk.km, pk.pk);
    auto found = pkSpeeds.speeds.find(key);
    if (found != pkSpeeds.speeds.end())
        return found->second;
    VSpeeds speeds = Info().GetMaxSpeeds(pk.absStart, pk.absEnd);
    // Kept under the km and picket numbers until Load clears the map. The method is const but
    // fills this cache.
    pkSpeeds.speeds.emplace(key, speeds);
    return speeds;
}

int32_t VSituation::GetSmoothedSpeed(double x, VTrainCategory category) const
{
    if (speedOverride)
        return speedOverride->GetSpeed(category);
    return Info().GetSmoothedSpeed(category, x);
}

// Passenger categories come before freight ones in the result. A speed of -1 marks a category
// without a speed, which is left out.
std::vector<VTrainCategory> VSituation::GetTrainCategoriesOnRange(double a, double b) const
{
    VSpeeds s = speedOverride ? *speedOverride : Info().GetMaxSpeeds(a, b);
    std::vector<VTrainCategory> result;
    for (const VTrainCategorySet* set : {&PassengerCategories, &FreightCategories})
        for (VTrainCategory c : *set)
            if (s.GetSpeed(c) != -1)
                result.push_back(c);
    return result;
}

bool VSituation::IsHighSpeedSection(const VInterval& interval) const
{
    VSpeeds s = speedOverride ? *speedOverride : Info().GetMaxSpeeds(interval.begin, interval.end);
    return IsSpeedHigher(s.GetMaxSpeed(), 140);
}

// The lowest temporary speeds of the range, whereas the set speeds are asked for by their maximum
// in GetMaxSpeedsOnRange.
VSpeeds VSituation::GetTempSpeedsOnRange(double a, double b) const
{
    return Info().GetMinTempSpeeds(a, b);
}

VSpeeds VSituation::GetTempSpeeds(double x) const
{
    return Info().GetTempSpeeds(x);
}

bool VSituation::CheckSpeedStatus() const
{
    return Info().speedStatus == 4;
}

// --- Norms, radius, level, ANP base

double VSituation::GetPassportPlan(double x) const
{
    return loaded->passportPlan.GetValue(x);
}

namespace
{
// The straight-track norm n where the line's value is v: 0 when they lie on
// opposite sides.
double StraightLevelOf(double n, double v)
{
    // A norm of 0 counts as positive, and a line value of 0 lies on neither side. So n = 6 gives 0
    // at v = -20, but stays 6 at v = 20 and at v = 0.
    bool nPositive = n >= 0;
    if (v != 0 && (v > 0) != nPositive)
        return 0;
    return n;
}
} // namespace

double VSituation::StraightLevel(double y, const VZeroLine& f) const
{
    return StraightLevelOf(Info().GetNormLevelStraight(y), f.GetValue(y));
}

// Combines the straight-track norm with the value of the line f: the norm is first smoothed near a
// change, then used as the least level on its side. GetPassportLevel and GetZeroLineLevel differ
// only in the line they pass.
double VSituation::SmoothedLevel(double x, const VZeroLine& f) const
{
    const double v = f.GetValue(x);
    double level = StraightLevelOf(Info().GetNormLevelStraight(x), v);
    if (StraightLevel(x - 10, f) != StraightLevel(x + 10, f))
    {
        // The norm ramps linearly to the other side's within 10 m of a change.
        const double own = level;
        // Takes 40 samples, every 0.5 m up to 10 m on both sides, each counted as own or as its
        // opposite. With own = 6 and a change 5.2 m ahead, 30 samples keep 6 and 10 count as -6: 6
        // * (30 - 10) / 40 = 3. At the change itself the halves cancel to 0.
        double sum = 0;
        for (int i = 1; i <= 20; ++i)
        {
            double d = 0.5 * i;
            sum += StraightLevel(x + d, f) == own ? own : -own;
            sum += StraightLevel(x - d, f) == own ? own : -own;
        }
        level = sum / 40;
    }
    // The norm replaces a line value lying between 0 and it, both included; a value beyond it or
    // on the other side stands. With a level of 6, v = 4 gives 6, v = 20 gives 20 and v = -3 gives
    // -3.
    if (std::min(level, 0.0) <= v && v <= std::max(level, 0.0))
        return level;
    return v;
}

double VSituation::GetPassportLevel(double x) const
{
    return SmoothedLevel(x, loaded->passportLevel);
}

double VSituation::GetZeroLinePlan(double x) const
{
    return zeroLinePlan->GetValue(x);
}

double VSituation::GetZeroLinePlanScaled(double x) const
{
    return ScaleUp1_4017(zeroLinePlan->GetValue(x));
}

double VSituation::GetZeroLineLevel(double x) const
{
    return SmoothedLevel(x, *zeroLineLevel);
}

// The bare value of the line, without the straight-track norm that GetZeroLineLevel mixes in.
double VSituation::GetZeroLineLevelValue(double x) const
{
    return zeroLineLevel->GetValue(x);
}

// Inside a zero-line section the measured zero line decides, elsewhere the passport plan.
// GetCircularLevel chooses its source in the same way, so radius and level at one place come from
// the same kind of line.
double VSituation::GetPassportRadius(double x) const
{
    return InZeroLineSections(x) ? GetZeroLineRadius(x) : GetPassportPlanRadius(x);
}

double VSituation::GetPassportPlanRadius(double x) const
{
    // The sign of a passport curvature only tells the side of the curve, so it is dropped before
    // rounding.
    return RoundHalfUp(std::fabs(PassportRadius(loaded->passportPlan.GetMaxAbsValue(x))));
}

double VSituation::GetZeroLineRadius(double x) const
{
    return RoundHalfUp(ZeroLineRadius(zeroLinePlan->GetMaxAbsValue(x)));
}

double VSituation::GetCircularLevel(double x) const
{
    return InZeroLineSections(x) ? GetZeroLineCircularLevel(x) : GetPassportCircularLevel(x);
}

double VSituation::GetPassportCircularLevel(double x) const
{
    return RoundHalfUp(loaded->passportLevel.GetMaxAbsValue(x));
}

double VSituation::GetZeroLineCircularLevel(double x) const
{
    return RoundHalfUp(zeroLineLevel->GetMaxAbsValue(x));
}

// The norm is read at the peak point that the passport plan gives for x, not at x, so it does not
// follow the local value on the way into a curve.
double VSituation::GetWearNorm(double x) const
{
    return RoundHalfUp(loaded->wearNorm.GetValue(loaded->passportPlan.GetPeakPoint(x).x));
}

// The straight-track width is the lower bound: a smaller value from the width line never gets
// through. GetMaxNormWidth and GetNormWidth keep the same bound.
double VSituation::GetMinNormWidth(double x) const
{
    return std::max(loaded->widthNorm.GetMinAbsValue(x),
                    static_cast<double>(Info().GetNormWidthStraight(x)));
}

double VSituation::GetMaxNormWidth(double x) const
{
    return std::max(loaded->widthNorm.GetMaxAbsValue(x),
                    static_cast<double>(Info().GetNormWidthStraight(x)));
}

double VSituation::GetNormWidth(double x) const
{
    double g = Info().GetNormWidthStraight(x);
    // The straight norm jumps where it changes, so within about 5 m of a change it is averaged
    // over 11 points 1 m apart. If it goes from 1520 to 1524 just after x, six points give 1520
    // and five 1524, a mean of about 1521.8. The comparison sees only the two ends, so most calls
    // skip the loop.
    if (Info().GetNormWidthStraight(x - 5) != Info().GetNormWidthStraight(x + 5))
    {
        double sum = 0;
        for (int d = -5; d <= 5; ++d)
            sum += Info().GetNormWidthStraight(x + d);
        g = sum / 11;
    }
    // Applied after the averaging, so a wider curve norm wins over the smoothed straight one.
    return std::max(g, loaded->widthNorm.GetValue(x));
}

// Gives -1 outside the direction. Type 3 is told apart only under instruction 617 and is otherwise
// reported as 0, so callers must not expect 3 without that option.
int32_t VSituation::SleeperType(double x) const
{
    if (!Info().IsInsideDirection(x))
        return -1;
    int32_t type = Info().GetSpalaType(x);
    if (type == 3 && !CheckedDetectOptions().IsInstruction617())
        return 0;
    return type;
}

// Type 3 counts only under instruction 617, as in SleeperType. The exact comparison with 1520
// works because that is the base given to the width line when it is built, not a computed figure.
bool VSituation::IsNormWidth1520(double x) const
{
    int32_t type = Info().GetSpalaType(x);
    bool sleepers = type == 1 || (type == 3 && CheckedDetectOptions().IsInstruction617());
    return sleepers && loaded->widthNorm.GetValue(x) == 1520;
}

int32_t VSituation::GetSpalaType(double x) const
{
    return SleeperType(x);
}

// True for a tight curve where the speed of category 2 is higher than 60. The limit depends on the
// sleeper type: a radius of 700 qualifies with type 2 (up to 850) but not with the others (up to
// 650). The rule is off under instruction 436p or when ENABLE_PRJ is set to no.
bool VSituation::IsPrjRestrictedCurve(double x) const
{
    const VDetectOptions& options = CheckedDetectOptions();
    if (options.IsInstruction436p() || options.GetOption(L"ENABLE_PRJ")->IsNo())
        return false;
    double radius = GetPassportRadius(x);
    int32_t type = SleeperType(x);
    if (!IsSpeedHigher(GetSpeeds(x).GetSpeed(2), 60))
        return false;
    return radius <= (type == 2 ? 850 : 650);
}

// Half of the base that belongs to the speed at x, eased over the 10 m on either side of a change
// of speed. The flag selects the main maximum speed instead of the overall one.
double VSituation::AnpBase(double x, bool mainSpeed) const
{
    ANP_BASE base;
    auto s = [&](double y)
    {
        VSpeeds speeds = GetSpeeds(y);
        return base.GetBase(mainSpeed ? speeds.GetMaxMainSpeed() : speeds.GetMaxSpeed());
    };
    // With equal bases at both ends the base at x is used directly. Otherwise 21 points 1 m apart
    // are averaged: 11 bases of 100 and 10 of 80 give a mean of about 90.5, so the result is about
    // 45.2.
    if (s(x - 10) == s(x + 10))
        return 0.5 * s(x);
    VMovingAverage mean;
    for (int d = -10; d <= 10; ++d)
        mean.Put(s(x + d));
    return 0.5 * mean.GetMean();
}

double VSituation::GetAnpBase(double x) const
{
    return AnpBase(x, false);
}

double VSituation::GetAnpBaseMainSpeed(double x) const
{
    return AnpBase(x, true);
}

// With the option off the correction is a pair of zeros, so callers can add it without asking.
std::pair<double, double> VSituation::GetP50Correction(double x) const
{
    if (UseP50Correction())
        return Info().GetP50Correction(x);
    return {0.0, 0.0};
}

// The sign of the zero line decides in a curve: a positive plan gives -1, a negative one 1. Where
// the plan is exactly 0 the side recorded for straight track is used. Outside the direction the
// answer is 0.
int32_t VSituation::GetRichSide(double x) const
{
    if (!Info().IsInsideDirection(x))
        return 0;
    double v = zeroLinePlan->GetValue(x);
    if (v > 0)
        return -1;
    if (v < 0)
        return 1;
    return Info().GetThreadStraight(x);
}

// --- Curve shape

int32_t VSituation::GetPassportCurveSide(double x) const
{
    return loaded->passportPlan.GetSide(x);
}

bool VSituation::HasPassportCurveOnSide(const VInterval& interval, int32_t side) const
{
    return loaded->passportPlan.HasPointOfSide(interval, side);
}

int32_t VSituation::GetElementKind(double x) const
{
    return loaded->passportLevel.GetElementKind(x);
}

double VSituation::GetPassportLevelElementLength(double x) const
{
    return loaded->passportLevel.GetElementLength(x);
}

int32_t VSituation::GetWidthNormElementKind(double x) const
{
    return loaded->widthNorm.GetElementKind(x);
}

int32_t VSituation::GetZeroLineCurveSide(double x) const
{
    return zeroLinePlan->GetSide(x);
}

// Side 0 stands for no curve.
bool VSituation::IsOnZeroLineCurve(double x) const
{
    return zeroLinePlan->GetSide(x) != 0;
}

int32_t VSituation::GetZeroLinePlanElement(double x) const
{
    return zeroLinePlan->GetElementKind(x);
}

VInterval VSituation::GetZeroLinePlanElementRange(double x) const
{
    return zeroLinePlan->GetElementRange(x);
}

VLine VSituation::GetZeroLinePlanSegment(double x) const
{
    return zeroLinePlan->GetElementLine(x);
}

size_t VSituation::CountZeroLinePlanPoints(const VInterval& interval) const
{
    return zeroLinePlan->CountPoints(interval);
}

int32_t VSituation::GetZeroLineLevelSide(double x) const
{
    return zeroLineLevel->GetSide(x);
}

int32_t VSituation::GetZeroLineLevelElement(double x) const
{
    return zeroLineLevel->GetElementKind(x);
}

double VSituation::GetZeroLineLevelElementLength(double x) const
{
    return zeroLineLevel->GetElementLength(x);
}

VLine VSituation::GetZeroLineLevelSegment(double x) const
{
    return zeroLineLevel->GetElementLine(x);
}

size_t VSituation::CountZeroLineLevelPoints(const VInterval& interval) const
{
    return zeroLineLevel->CountPoints(interval);
}

// --- Kms, coordinates and labels

VWayCoord VSituation::GetRealCoord(double x) const
{
    return Info().GetRealCoord(x);
}

// The range test is a negated less-than because any comparison with a NaN is false, which sends it
// to the empty record. It also keeps the cast defined: 12.9 becomes 12 and -0.5 becomes 0.
VAprinfoKmRecord VSituation::GetKm(double km) const
{
    // Truncated toward zero; a number beyond the 32-bit range or a NaN
    // has no km.
    if (!(std::fabs(km) < 2147483648.0))
        return VAprinfoKmRecord();
    return Info().GetKm(static_cast<int32_t>(km));
}

// Compares x with the base of each km, not with its extent. For bases 1000 and 2000, x = 1900
// gives the second km, although x lies before its base. Of two equally near the earlier in the
// list wins, and an empty list gives a default record.
VAprinfoKmRecord VSituation::GetNearestKm(double x) const
{
    const VAprinfoKmRecord* nearest = nullptr;
    double best = 0;
    for (const VAprinfoKmRecord& km : loaded->sectionKms)
    {
        double d = std::fabs(km.base - x);
        if (!nearest || d < best)
        {
            nearest = &km;
            best = d;
        }
    }
    return nearest ? *nearest : VAprinfoKmRecord();
}

// Latitude and longitude are expected in radians. The nearest label is found first by plain angle
// differences, then its true ground distance decides whether it counts, and its coordinate leads
// to the km.
VAprinfoKmRecord VSituation::GetKmByGnss(double latitude, double longitude) const
{
    const VAprinfoGNSSLabel* nearest = nullptr;
    double best = 0;
    for (const VAprinfoGNSSLabel& label : loaded->gnssLabels)
    {
        double dLat = label.latitude * DEG_TO_RAD - latitude;
        double dLon = label.longitude * DEG_TO_RAD - longitude;
        double d = std::sqrt(dLat * dLat + dLon * dLon);
        if (!nearest || d < best)
        {
            nearest = &label;
            best = d;
        }
    }
    if (!nearest)
        return VAprinfoKmRecord();
    double ground = GeoDistance(latitude, longitude, nearest->latitude * DEG_TO_RAD,
                                nearest->longitude * DEG_TO_RAD);
    // A label 100 or more away is no match, and the caller gets a default record, the same as with
    // no labels at all.
    if (ground < 100)
        return GetNearestKm(nearest->coord);
    return VAprinfoKmRecord();
}

VPkInfo VSituation::GetPk(double x) const
{
    return Info().GetPk(x);
}

bool VSituation::IsInsideDirection(double x) const
{
    return Info().IsInsideDirection(x);
}

std::vector<VAprinfoBasicLabel> VSituation::GetInsulatedJoints(const VInterval& interval) const
{
    std::vector<VAprinfoBasicLabel> result;
    for (const VAprinfoBasicLabel& label : joints->labels)
        if (interval.Contains(label.coord))
            result.push_back(label);
    return result;
}

bool VSituation::IsNearInsulatedJoint(const VInterval& interval) const
{
    // Widened by 6 at each end with the closedness kept: 100 to 110 is searched as 94 to 116.
    VInterval widened(interval.begin - 6, interval.end + 6, interval.beginClosed,
                      interval.endClosed);
    for (const VAprinfoBasicLabel& label : joints->labels)
        if (widened.Contains(label.coord))
            return true;
    return false;
}

bool VSituation::IsNearChamferedJoint(const VInterval& interval) const
{
    VInterval widened(interval.begin - 10, interval.end + 10, interval.beginClosed,
                      interval.endClosed);
    for (const VAprinfoChamJointRecord& joint : loaded->chamJoints)
    {
        // A record may run against the coordinate, with base above end, so the ends are put in
        // order first. The joint is a stretch, not a point, hence Intersects instead of Contains.
        VInterval range(std::min(joint.base, joint.end), std::max(joint.base, joint.end));
        if (range.Intersects(widened))
            return true;
    }
    return false;
}

// --- Forwarders

int32_t VSituation::GetTempSpeedReasonClass(double x) const
{
    // Only reasons 9 to 12 have a class, numbered 1 to 4 in order; every other reason falls into
    // class 0.
    switch (GetTempSpeedReason(x))
    {
    case 9:
        return 1;
    case 10:
        return 2;
    case 11:
        return 3;
    case 12:
        return 4;
    default:
        return 0;
    }
}

bool VSituation::IsOnLongBridgeOrTunnel(double x) const
{
    // A value of 0 means that there is no such object at x. Length counts from 25 inclusive, for
    // bridge and tunnel separately.
    return (Info().GetBridgeValue(x) != 0 && Info().GetBridgeLength(x) >= 25) ||
           (Info().GetTunnelValue(x) != 0 && Info().GetTunnelLength(x) >= 25);
}

// A side other than -1 and 1 is never on a wob. GetWobs differs: there every side but -1 reads the
// right-hand list.
bool VSituation::IsOnWob(double x, int32_t side) const
{
    if (side == -1)
        return Info().IsWobLeft(x);
    if (side == 1)
        return Info().IsWobRight(x);
    return false;
}

std::wstring VSituation::GetAprinfoVersionText() const
{
    std::wstring version = Info().GetForsatVersion();
    // Without a version the date stands in for it, so the text still identifies the information.
    return version.empty() ? Info().dateComp.RuDateW() : version;
}

// --- Range queries

VAprinfoParameter<VAprinfoDivisionRecord> VSituation::GetDivisions(double a, double b) const
{
    return Info().GetDivisions(a, b, false);
}

VAprinfoParameter<VAprinfoPlanCurve> VSituation::GetPassportCurves(double a, double b) const
{
    return Info().GetPassportPlanCurves(a, b);
}

VAprinfoParameter<VAprinfoObjectDescrRecord> VSituation::GetSubgrades(double a, double b) const
{
    return Info().GetSubgrades(a, b);
}

VAprinfoParameter<VAprinfoPntRecord> VSituation::GetStations(double a, double b) const
{
    return Info().GetStations(a, b);
}

VAprinfoParameter<VAprinfoRailRecord> VSituation::GetRailTypes(double a, double b) const
{
    return Info().GetRailTypes(a, b, true);
}

VAprinfoParameter<VAprinfoRepairRecord> VSituation::GetRepairs(double a, double b) const
{
    return Info().GetRepairs(a, b, true);
}

VAprinfoParameter<VAprinfoSpeedRecord> VSituation::GetSpeedRecords(double a, double b) const
{
    return Info().GetSpeedRecords(a, b, false);
}

VAprinfoParameter<VAprinfoTestrunRecord> VSituation::GetTestruns(double a, double b) const
{
    return Info().GetTestruns(a, b);
}

VAprinfoParameter<VAprinfoTempSpeedRecord> VSituation::GetTempSpeedRecords(double a, double b) const
{
    return Info().GetTempSpeedRecords(a, b, false);
}

VAprinfoParameter<VAprinfoWobRecord> VSituation::GetWobs(double a, double b, int32_t side) const
{
    return side == -1 ? Info().GetWobLeft(a, b) : Info().GetWobRight(a, b);
}

// --- Zero-line sections

bool VSituation::InZeroLineSections(double x) const
{
    for (const VInterval& section : zeroLineSections)
        if (section.Contains(x))
            return true;
    return false;
}

// The index has meaning only when the flag is true, because 0 is also the index of the first
// section. Where sections overlap, the first in the list wins.
std::pair<bool, size_t> VSituation::FindZeroLineSection(double x) const
{
    for (size_t i = 0; i < zeroLineSections.size(); ++i)
        if (zeroLineSections[i].Contains(x))
            return {true, i};
    return {false, 0};
}

bool VSituation::IsOutsideZeroLineSections(double x) const
{
    return !InZeroLineSections(x);
}
