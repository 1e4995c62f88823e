/*
 * Builds the constant tables that classify oversteps and answers two kinds of question from them.
 * One maps a type code to its group by stripping the flags and testing set membership. The other
 * picks a speed band from the passenger and freight speeds, then a value interval from that band
 * by overstep kind. Some sets are computed from others, and constants here are initialised from
 * top to bottom, so a derived set must stay below its sources.
 */
#include "calclib/dataset/parameter_vocabulary.h"

namespace
{
constexpr int32_t M = OVERSTEP_FLAG_M;
constexpr int32_t IS = OVERSTEP_FLAG_IS;
constexpr int32_t GR = OVERSTEP_FLAG_GR;

// Takes pointers so that the source sets are not copied into the list; each must already be
// initialised when this runs.
VOverstepTypeSet Union(std::initializer_list<const VOverstepTypeSet*> sets,
                       std::initializer_list<int32_t> extra = {})
{
    VOverstepTypeSet result(extra);
    for (const VOverstepTypeSet* set : sets)
        result.insert(set->begin(), set->end());
    return result;
}

// Not a plain union of the three sets: kinds 94, 10083, 97 and 83 stay out, and 10012 belongs to
// none of them. A kind added to a source set may need a decision here too.
VOverstepTypeSet MakeReported()
{
    VOverstepTypeSet result = GeometryOverstepTypes;
    for (int32_t excluded : {7, 8, 53, 54, 55, 81})
        result.erase(excluded);
    result.insert({4, 21, 22, 56, 57, 58, 59, 76, 90, 20100, 20101, 10012});
    return result;
}
} // namespace

// Flagged codes are entries of their own, so a lookup with the full code finds only listed
// combinations: M | 5 is present, M | 1 is not.
const VOverstepTypeSet GeometryOverstepTypes = {
    1,       2,           3,      5,      6,          7,          8,      9,      11,    12,
    13,      14,          17,     101,    102,        103,        104,    18,     37,    38,
    74,      77,          84,     85,     86,         87,         92,     93,     96,    10011,
    M | 5,   M | 6,       IS | 5, IS | 6, M | IS | 5, M | IS | 6, M | 13, M | 14, M | 9, M | 11,
    GR | 11, GR | M | 11, 53,     54,     55,         81};

const VOverstepTypeSet AnpOverstepTypes = {56, 57, 58, 59, 94, 76, 10083};

const VOverstepTypeSet ExtraOverstepTypes = {21, 22, 4, 97, 90, 20101, 20100, 83};

const VOverstepTypeSet ReportedOverstepTypes = MakeReported();

const VOverstepTypeSet MeanControlOverstepTypes = {29,    30,    10036, 10016, 10017, 10018, 10043,
                                                   10044, 10055, 10056, 10057, 10058, 10047, 10048,
                                                   10051, 10052, 10066, 10067, 10074};

const VOverstepTypeSet DeviationControlOverstepTypes = {
    44,    45,    10037, 10019, 10020, 10021, 10045, 10046, 10070, 10071,
    10072, 10073, 10049, 10050, 10053, 10054, 10068, 10069, 10075};

const VOverstepTypeSet ControlOverstepTypes =
    Union({&MeanControlOverstepTypes, &DeviationControlOverstepTypes}, {10038});

const VOverstepTypeSet CantStarOverstepTypes = {10039, 10040, 10041, 10042};
const VOverstepTypeSet NpkStarOverstepTypes = {10076, 10077, 10078, 10079};
const VOverstepTypeSet TwistOverstepTypes = {11, M | 11, GR | 11, GR | M | 11};
const VOverstepTypeSet LevelOverstepTypes = {9, M | 9};
const VOverstepTypeSet LeftPitOverstepTypes = {5, M | 5, IS | 5, M | IS | 5};
const VOverstepTypeSet RightPitOverstepTypes = {6, M | 6, IS | 6, M | IS | 6};
const VOverstepTypeSet PitOverstepTypes = Union({&LeftPitOverstepTypes, &RightPitOverstepTypes});
const VOverstepTypeSet StructurePitOverstepTypes = {IS | 5, IS | 6, M | IS | 5, M | IS | 6};
const VOverstepTypeSet AlignmentOverstepTypes = {13, 14, M | 13, M | 14, 92};
const VOverstepTypeSet WidthOverstepTypes = {1, 2};

const std::unordered_set<int32_t> KmExclusionOverstepGroups = {1, 2, 7};

// M | 5 is reduced to 5, a geometry kind, and gives 1; 22 is an extra kind and gives 2. The extra
// kinds are tested first, so they would win if a kind were ever put in both sets.
int32_t GetOverstepGroup(int32_t type)
{
    const int32_t base = OverstepBaseKind(type);
    if (ExtraOverstepTypes.contains(base))
        return 2;
    if (GeometryOverstepTypes.contains(base) || AnpOverstepTypes.contains(base))
        return 1;
    return 0;
}

const std::set<int32_t> CurvePlanElementKinds = {3, 6, 7};
const std::set<int32_t> IncompleteOrSidewayPlanElementKinds = {4, 5};
const std::set<int32_t> BlockingSidewayKinds = {1, 2};

// Codes 6, 7 and 8 share one name, so a name cannot be turned back into its code.
const std::map<int32_t, std::wstring> MarkSourceNames = {{0, L""},     {1, L"Км"},   {2, L"НК"},
                                                         {3, L"КК"},   {4, L"Стр"},  {5, L"RFID"},
                                                         {6, L"ГНСС"}, {7, L"ГНСС"}, {8, L"ГНСС"}};

// Each row lists the five value intervals, then the freight range, then the passenger range, in
// the field order of the struct. Rows go from the fastest band to the slowest, and the search
// depends on that order.
const std::vector<VNearLimitRow> NearLimitIntervals = {
    {{VInterval(24, 25), VInterval(15, 15), VInterval(15, 15), VInterval(12, 12),
      VInterval(15, 16)},
     VOptionalIntRange(),
     VOptionalIntRange(121, 140)},
    {{VInterval(33, 35), VInterval(24, 25), VInterval(19, 20), VInterval(15, 16),
      VInterval(19, 20)},
     VOptionalIntRange(61, 90),
     VOptionalIntRange(61, 120)},
    {{VInterval(37, 40), VInterval(33, 35), VInterval(24, 25), VInterval(19, 20),
      VInterval(24, 25)},
     VOptionalIntRange(41, 60),
     VOptionalIntRange(41, 60)},
    {{VInterval(46, 50), VInterval(37, 40), VInterval(28, 30), VInterval(24, 25),
      VInterval(28, 30)},
     VOptionalIntRange(16, 40),
     VOptionalIntRange(15, 40)},
};

bool RangeContainsSpeed(const VOptionalIntRange& range, int32_t speed)
{
    // A bound that is set includes itself. The flag affects only equality; the strict comparison
    // with the stored number applies either way.
    const bool aboveFirst = speed > range.first || (speed == range.first && range.firstSet);
    const bool belowSecond = speed < range.second || (speed == range.second && range.secondSet);
    return aboveFirst && belowSecond;
}

int FindNearLimitRow(const VSpeeds& speeds)
{
    const int32_t passenger = speeds.GetSpeed(0);
    const int32_t freight = speeds.GetSpeed(1);
    for (size_t row = 0; row < NearLimitIntervals.size(); ++row)
    {
        const VNearLimitRow& r = NearLimitIntervals[row];
        // Both ranges are tested before moving to the next row, so the faster band wins: passenger
        // 50 with freight 80 stops at row 1 on the freight range, although row 2 holds the
        // passenger speed.
        if (RangeContainsSpeed(r.passengerSpeeds, passenger) ||
            RangeContainsSpeed(r.freightSpeeds, freight))
            return static_cast<int>(row);
    }
    return -1;
}

// Speeds outside all bands give false. With passenger speed 100 the second row applies, and a pit
// of 19.5 lies in its 19 to 20 interval, giving true.
bool IsCloseToUpper(VNearLimitKind kind, double value, double length, const VSpeeds& speeds)
{
    const int row = FindNearLimitRow(speeds);
    if (row < 0)
        return false;
    size_t interval = 0;
    switch (kind)
    {
    case VNearLimitKind::Alignment:
        // A length of exactly 20 takes the short column; the other kinds ignore length.
        interval = length > 20 ? 0 : 1;
        break;
    case VNearLimitKind::Pit:
        interval = 2;
        break;
    case VNearLimitKind::Twist:
        interval = 3;
        break;
    case VNearLimitKind::Level:
        interval = 4;
        break;
    }
    return NearLimitIntervals[row].intervals[interval].Contains(value);
}

const std::wstring DefaultRailType = L"р65";
const std::wstring DefaultClassText = L"К2";
const std::wstring DefaultDivisionCode = L"ПЧ";
const std::wstring UnknownDivisionName = L"ПЧ-0";
const std::wstring DefaultScaleText = L"100";
const std::wstring DefaultScaleStep = L"1";
const std::wstring DefaultScaleRange = L"0.1/100/0.1";
