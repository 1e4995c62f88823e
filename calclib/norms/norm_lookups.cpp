#include "calclib/norms/norm_lookups.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/norms/norm_rows.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/fnv1a_hash.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace
{
constexpr uint64_t LST_ANP_NORMA_KEY = Fnv1aHash(L"LST_ANP_NORMA");
constexpr uint64_t LST_ANP_NORMA_07 = Fnv1aHash(L"0.7");
constexpr uint64_t LST_ANP_NORMA_09 = Fnv1aHash(L"0.9");

bool NormInstruction617()
{
    return CheckedDetectOptions().IsInstruction617();
}

// The option allows "0.7" and "0.9"; those two are known by their hash so
// that the per-point lookups never parse text.
double LstAnpNorma()
{
    const VOptionPtr option = CheckedDetectOptions().GetOption(LST_ANP_NORMA_KEY);
    if (option->Is(LST_ANP_NORMA_07))
        return 0.7;
    if (option->Is(LST_ANP_NORMA_09))
        return 0.9;
    return option->GetDouble();
}

// The highest and the freight speed that the rows' bands are matched with.
struct VNormSpeeds
{
    int32_t top;
    int32_t freight;
};

VNormSpeeds NormSpeedsOf(const VSpeeds& speeds)
{
    return {GetNormMaxSpeed(speeds), speeds.GetSpeed(1)};
}

// First row of a table sorted by its top bands' low speeds (non-increasing)
// whose band does not start above the highest speed. An unset highest speed
// lies below every set low speed, so it skips the whole table.
template <class Row> std::span<const Row> SkipFasterRows(std::span<const Row> table, int32_t top)
{
    auto start =
        std::partition_point(table.begin(), table.end(),
                             [top](const Row& row) { return IsSpeedHigher(row.top.low, top); });
    return table.subspan(static_cast<size_t>(start - table.begin()));
}

template <class Row> bool BandsHold(const Row& row, VNormSpeeds speeds)
{
    return row.top.Contains(speeds.top) || row.freight.Contains(speeds.freight);
}

// The first row of the degree whose bands hold the speeds and that passes
// the kind's own test; null when none does.
template <class Row, class Test>
const Row* FindDegreeRow(std::span<const Row> rows, int64_t degree, VNormSpeeds speeds, Test&& test)
{
    for (const Row& row : rows)
        if (row.degree == degree && BandsHold(row, speeds) && test(row))
            return &row;
    return nullptr;
}

bool AnyRow(const auto&)
{
    return true;
}

// The asked gauge equals the row's within one representable step.
bool SameGauge(double asked, double row)
{
    return IsEqual(row, asked);
}

const VGeometryNormRow* FindGeometryRow(int64_t degree, const VSpeeds& speeds, bool instruction617)
{
    const auto table = GeometryNormTable(instruction617);
    const VNormSpeeds s = NormSpeedsOf(speeds);
    return FindDegreeRow(SkipFasterRows(table, s.top), degree, s, AnyRow<VGeometryNormRow>);
}

const VSpeedNormRow* FindSpeedRow(std::span<const VSpeedNormRow> table, const VSpeeds& speeds)
{
    const int32_t top = GetNormMaxSpeed(speeds);
    for (const VSpeedNormRow& row : table)
        if (row.top.Contains(top))
            return &row;
    return nullptr;
}

template <double VLimitNormRow::*Column> int32_t FindLimit(double value)
{
    for (const VLimitNormRow& row : LimitNormTable())
        if (value > row.*Column)
            return row.speed;
    return UNSET_SPEED;
}

const VAnpNormRow* FindAnpRow(VTrainCategory category, double radius)
{
    for (const VAnpNormRow& row : AnpNormTable())
        if (row.category == category && row.radius.Contains(radius))
            return &row;
    return nullptr;
}

bool UsesLstAnpNorma(VTrainCategory category, double radius)
{
    return category == 6 && radius > 400;
}
} // namespace

int32_t GetNormMaxSpeed(const VSpeeds& speeds)
{
    // Only the set speeds of the known categories count; a norm lookup
    // asks this for every degree of every candidate, so the walk visits the
    // set entries alone.
    bool first = true;
    int32_t best = UNSET_SPEED;
    speeds.ForEach(
        [&](VTrainCategory c, const VSpeedValue& value)
        {
            if (c >= TRAIN_CATEGORY_COUNT)
                return;
            const int32_t speed = value;
            if (first || SpeedLess(best, speed))
                best = speed;
            first = false;
        });
    return best;
}

const VInterval& FindGeometryNorm(int64_t degree, const VSpeeds& speeds, double length)
{
    if (!(length > 0 && length <= 20))
        return EmptyNorm();
    return FindGeometryNorm(degree, speeds, length, NormInstruction617());
}

const VInterval& FindGeometryNorm(int64_t degree, const VSpeeds& speeds, double length,
                                  bool instruction617)
{
    if (!(length > 0 && length <= 20))
        return EmptyNorm();
    const VGeometryNormRow* row = FindGeometryRow(degree, speeds, instruction617);
    return row ? row->distortion : EmptyNorm();
}

const VInterval& FindPitNorm(int64_t degree, const VSpeeds& speeds, double length)
{
    if (!(length >= 0 && length <= 6))
        return EmptyNorm();
    return FindPitNorm(degree, speeds, length, NormInstruction617());
}

const VInterval& FindPitNorm(int64_t degree, const VSpeeds& speeds, double length,
                             bool instruction617)
{
    if (!(length >= 0 && length <= 6))
        return EmptyNorm();
    const VGeometryNormRow* row = FindGeometryRow(degree, speeds, instruction617);
    return row ? row->pit : EmptyNorm();
}

const VInterval& FindLevelNorm(int64_t degree, const VSpeeds& speeds)
{
    return FindLevelNorm(degree, speeds, NormInstruction617());
}

const VInterval& FindLevelNorm(int64_t degree, const VSpeeds& speeds, bool instruction617)
{
    const VGeometryNormRow* row = FindGeometryRow(degree, speeds, instruction617);
    return row ? row->level : EmptyNorm();
}

const VInterval& FindJointPitNorm(int64_t degree, const VSpeeds& speeds)
{
    const VJointPitNormRow* row =
        FindDegreeRow(JointPitNormTable(), degree, NormSpeedsOf(speeds), AnyRow<VJointPitNormRow>);
    return row ? row->pit : EmptyNorm();
}

const VInterval& FindNarrowNorm(int64_t degree, const VSpeeds& speeds, double gauge)
{
    const auto table = NarrowNormTable(NormInstruction617());
    const VNarrowNormRow* row =
        FindDegreeRow(table, degree, NormSpeedsOf(speeds),
                      [gauge](const VNarrowNormRow& r) { return SameGauge(gauge, r.gauge); });
    return row ? row->narrow : EmptyNorm();
}

const VInterval& FindWidenNorm(int64_t degree, const VSpeeds& speeds, double gauge, double radius)
{
    const auto table = WidenNormTable(NormInstruction617());
    const VNormSpeeds s = NormSpeedsOf(speeds);
    const VWidenNormRow* row =
        FindDegreeRow(SkipFasterRows(table, s.top), degree, s,
                      [gauge, radius](const VWidenNormRow& r)
                      { return SameGauge(gauge, r.gauge) && r.radius.Contains(radius); });
    return row ? row->widen : EmptyNorm();
}

const VInterval& FindRichNorm(int64_t degree, const VSpeeds& speeds, double length)
{
    return FindRichNorm(degree, speeds, length, NormInstruction617());
}

const VInterval& FindRichNorm(int64_t degree, const VSpeeds& speeds, double length,
                              bool instruction617)
{
    const auto table = RichNormTable(instruction617);
    VNormSpeeds s = NormSpeedsOf(speeds);
    // The general table has no freight alternative: its rows are matched by
    // their top band alone.
    if (!instruction617)
        s.freight = UNSET_SPEED;
    const auto rows = SkipFasterRows(table, s.top);
    for (const VRichNormRow& row : rows)
    {
        if (row.degree != degree || !row.length.Contains(length))
            continue;
        if (row.top.Contains(s.top) || (instruction617 && row.freight.Contains(s.freight)))
            return row.rich;
    }
    return EmptyNorm();
}

const VInterval& FindOtvodWidthNorm(const VSpeeds& speeds)
{
    const VSpeedNormRow* row = FindSpeedRow(OtvodWidthNormTable(NormInstruction617()), speeds);
    return row ? row->norm : EmptyNorm();
}

const VInterval& FindPassportLevelNorm(const VSpeeds& speeds)
{
    const VSpeedNormRow* row = FindSpeedRow(PassportLevelNormTable(), speeds);
    return row ? row->norm : EmptyNorm();
}

double FindWearNorm(const VSpeeds& speeds, double radius)
{
    const int32_t top = GetNormMaxSpeed(speeds);
    const auto table = WearNormTable();
    // From the last row back: within each radius block the top bands do not
    // overlap, so the walk meets at most one candidate per block.
    for (auto row = table.rbegin(); row != table.rend(); ++row)
        if (row->top.Contains(top) && row->radius.Contains(radius))
            return row->norm;
    return NORM_MAX;
}

double FindTapNorm(VTrainCategory category, int32_t speed)
{
    int32_t VTapNormRow::*column = &VTapNormRow::speedOther;
    if (IsTapPassengerCategory(category))
        column = &VTapNormRow::speedPassenger;
    else if (category == 11)
        column = &VTapNormRow::speedCategory11;
    else if (category == 12)
        column = &VTapNormRow::speedCategory12;
    if (!IsSpeedSet(speed))
        return 0;
    // The columns are non-increasing: the rows fast enough for the speed
    // form a leading run; its last row answers, so equal speeds resolve to
    // the last row that carries them.
    const auto table = TapNormTable();
    auto end = std::partition_point(table.begin(), table.end(),
                                    [column, speed](const VTapNormRow& row)
                                    { return row.*column >= speed; });
    if (end == table.begin())
        return 0;
    return (end - 1)->norm;
}

int32_t FindLimitNorm(double distortion)
{
    return FindLimit<&VLimitNormRow::distortion>(distortion);
}

int32_t FindLevelLimitNorm(double level)
{
    return FindLimit<&VLimitNormRow::level>(level);
}

int32_t FindPitLimitNorm(double pit)
{
    return FindLimit<&VLimitNormRow::pit>(pit);
}

int32_t FindRichLimitNorm(double rich)
{
    return FindLimit<&VLimitNormRow::richLong>(rich);
}

int32_t FindRichShortLimitNorm(double rich)
{
    return FindLimit<&VLimitNormRow::richShort>(rich);
}

double FindAnpNorm(VTrainCategory category, double radius)
{
    if (UsesLstAnpNorma(category, radius))
        return LstAnpNorma();
    const VAnpNormRow* row = FindAnpRow(category, radius);
    return row ? row->anp : 0.7;
}

double FindAnpCloseToUnsafeNorm(VTrainCategory category, double radius)
{
    if (UsesLstAnpNorma(category, radius))
        return LstAnpNorma() - 0.03;
    const VAnpNormRow* row = FindAnpRow(category, radius);
    return row ? row->closeToUnsafe : 0.65;
}

double FindAnpHorizontalNorm(VTrainCategory category, double radius)
{
    if (UsesLstAnpNorma(category, radius))
        return LstAnpNorma() + 0.2;
    const VAnpNormRow* row = FindAnpRow(category, radius);
    return row ? row->horizontal : 0.9;
}

double GetPsiNorm(VTrainCategory category)
{
    return category == 8 ? 0.9 : 0.6;
}

double GetZazorNorm(const VSpeeds& speeds)
{
    const int32_t top = GetNormMaxSpeed(speeds);
    if (IsSpeedHigher(top, 100))
        return 25;
    if (IsSpeedHigher(top, 60))
        return 27;
    if (IsSpeedHigher(top, 25))
        return 31;
    return 36;
}
