// VZeroLine: a piecewise-linear function of the absolute coordinate, given by
// points in ascending coordinate order, with the queries that the rest of the
// system asks of it: the value at a coordinate, the side of the curve there,
// the kind of element (straight, transition, circular part), its extent and
// its peak value.
//
// One class serves the zero lines of plan and level (the idealised shape of
// each curve, refitted curve by curve during a ride), the a-priori passport
// functions of plan and level, the gauge and wear norms along a section, and
// the repositories of candidate lines from which the marking of a curve may
// take its line.
//
// Sentinels. Most lines carry (-largest double, 0) as their first point and
// (+largest double, 0) as their last: every finite coordinate then lies
// inside the line, and the line is 0 before its first real point when that
// point is 0. Lines from width records or from a point sequence have none.
//
// The element around x: when first <= x <= last, r is the first point not
// below x and l the point before it (r itself when r is the first point).
// The element is complete when l is directly before r, and proper when it is
// complete and its two points differ. A coordinate equal to a point's thus
// belongs to the element that ends at that point, and two points at the same
// coordinate form an element that no query selects.
//
// Queries never fail: outside the line (and for the value queries at its
// first coordinate) they answer the default value or their no-element form.
// Each is a binary search followed by constant work, without allocation.
// A line is a value; queries may run from several threads at once while no
// thread changes the line.
#pragma once

#include "baselib/geometry.h"
#include "baselib/interval.h"
#include "baselib/points.h"
#include "calclib/aprinfo/curves.h"
#include "calclib/aprinfo/parameter.h"
#include "calclib/aprinfo/section_records.h"
#include "calclib/calc/zero_line_traits.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class VDataSet;
class VSpeeds;

// One candidate line of a curve and its score (the fit's objective value).
struct VZeroLineCandidate
{
    std::vector<point_t> nodes;
    double score = 0;
};

// Candidates by source: 1 automatic marking, 2 main repository, 3
// additional repository.
using VZeroLineCandidates = std::map<int32_t, VZeroLineCandidate>;

class VZeroLine
{
public:
    using VPointSequence = std::vector<point_t>;

    // No points but the sentinels, default 0, the neutral traits.
    VZeroLine();
    // The points as given, in their order; no sentinels, no traits.
    explicit VZeroLine(const VPointSequence& points);
    // Present level curves, their labels as (coord, value). With direct the
    // labels become the line's points (sorted by coordinate); without, each
    // curve's labels go to the main repository as a candidate line.
    VZeroLine(const VAprinfoParameter<VAprinfoLevelCurve>& curves, bool direct);
    // The same for plan curves, each value converted from the 20 m chord
    // versine to the car's chord (times 17.4 * 4.1 / 100).
    VZeroLine(const VAprinfoParameter<VAprinfoPlanCurve>& curves, bool direct);
    // Present plan curves to the main repository, values divided by
    // 1.4017381553125878; the given traits.
    VZeroLine(const VAprinfoParameter<VAprinfoPlanCurve>& curves,
              std::shared_ptr<VZeroLineTraits> traits);
    // Present level curves to the main repository as stored, present plan
    // curves to the additional one divided by 1.4017381553125878.
    VZeroLine(const VAprinfoParameter<VAprinfoLevelCurve>& levelCurves,
              const VAprinfoParameter<VAprinfoPlanCurve>& planCurves,
              std::shared_ptr<VZeroLineTraits> traits);
    // One point (base, begin field) per record in record order, then (end,
    // end field) of the last record; no sentinels; the given default value
    // outside. The end fields of all records but the last are not read.
    VZeroLine(const VAprinfoParameter<VAprinfoWidthRecord>& records, double defaultValue,
              float VAprinfoWidthRecord::*beginField, float VAprinfoWidthRecord::*endField);

    // --- Value queries: a proper element around x, else the default.

    // On the straight line through the element's points.
    double GetValue(double x) const;
    double GetMaxAbsValue(double x) const;
    double GetMinAbsValue(double x) const;
    // The end point with the larger absolute value (the left one on a tie);
    // (x, default) without an element.
    point_t GetPeakPoint(double x) const;
    // The line through the element's points; horizontal at the default.
    VLine GetElementLine(double x) const;

    // --- Element queries: x within the line (the element may be one point).

    // Closed, from the smaller to the larger coordinate; (0, 0) with both
    // ends open without an element.
    VInterval GetElementRange(double x) const;
    double GetElementLength(double x) const;
    // 1 when the left or else the right value is positive, -1 when one is
    // negative, else 0.
    int32_t GetSide(double x) const;
    // 1 straight, 2 transition from or to straight, 3 circular part, 4
    // transition between two circular parts, 0 outside. Values within +-1
    // count as zero; the two end values are compared exactly.
    int32_t GetElementKind(double x) const;

    // --- Points

    // A point in the interval (its end flags honoured) whose value has the
    // sign side (-1, 0, 1).
    bool HasPointOfSide(const VInterval& interval, int32_t side) const;
    size_t CountPoints(const VInterval& interval) const;
    // More points than the two sentinels.
    bool IsBuilt() const { return points.size() > 2; }
    // The mark stored for the coordinate of the point at index; 0 when none.
    // An index beyond the points raises std::out_of_range.
    int32_t GetMark(size_t index) const;

    // Pushes the two sentinels to the front and the back.
    void AddSentinels();
    // Append a copy, without the points equal to the one before them.
    void AddToMainRepository(const VPointSequence& sequence);
    void AddToAdditionalRepository(const VPointSequence& sequence);

    // --- Building the line curve by curve

    // Inserts the line of one curve (4 points or more; fewer change
    // nothing): a curve that begins inside the end of the line, or ends
    // inside its beginning, is pulled towards the joint together with the
    // line's end point; then the points are merged in coordinate order
    // between fresh sentinels.
    void MergeCurve(const VPointSequence& curve);
    // MergeCurve, then marks each given point's coordinate with the value
    // (truncated) of the mark-source entry nearest to it, the earlier one on
    // a tie; an empty source marks nothing.
    void SetCurve(const VPointSequence& curve, const VPointSequence& markSource);
    // The line without its sentinels, cut at the first element of each run
    // of zero points: each piece runs from a zero point over one curve to
    // the first zero point after it.
    std::vector<VPointSequence> SplitIntoCurves() const;

    // --- Marking a curve from its measured profiles
    //
    // Up to three candidate lines are fitted, each on a thread of its own:
    // from nodes detected in the start profile (always), and from the
    // line's main and additional repositories (with mainRepository; the
    // additional one only without skipRadius). The candidate of the
    // smallest score is set into the line with the marks of markSource and
    // copied to output; without any, output is empty and the line unchanged.
    // Every thread is joined before this returns or throws; a task that
    // fails is logged at level 1 and gives no candidate. The detection
    // options must be loaded.
    void MarkCurve(VPointSequence& output, const VPointSequence& startProfile,
                   const VPointSequence& fitProfile, const VPointSequence& sideProfile,
                   const VPointSequence& markSource, const VPointSequence& curvatureProfile,
                   double minTransitionLength, double minCircularLength, const VSpeeds& speeds,
                   bool skipRadius, bool mainRepository);
    // The tasks of MarkCurve, run and joined; candidates without nodes left
    // out.
    VZeroLineCandidates RunCandidateTasks(const VPointSequence& startProfile,
                                          const VPointSequence& fitProfile,
                                          const VPointSequence& sideProfile,
                                          const VPointSequence& curvatureProfile,
                                          double minTransitionLength, double minCircularLength,
                                          const VSpeeds& speeds, bool skipRadius,
                                          bool mainRepository) const;
    VZeroLineCandidate BuildAutoCandidate(const VPointSequence& startProfile,
                                          const VPointSequence& fitProfile,
                                          const VPointSequence& sideProfile,
                                          const VPointSequence& curvatureProfile,
                                          double minTransitionLength, double minCircularLength,
                                          const VSpeeds& speeds, bool skipRadius) const;
    VZeroLineCandidate BuildRepositoryCandidate(const VPointSequence& startProfile,
                                                const VPointSequence& fitProfile,
                                                const VPointSequence& sideProfile,
                                                const VPointSequence& curvatureProfile,
                                                const VSpeeds& speeds, bool skipRadius,
                                                bool additional) const;
    // The repository points of the side whose sequences lie in the start
    // profile's range, sorted; empty (with a debug line) unless at least 4
    // that start and end at 0.
    VPointSequence SelectRepositoryPoints(const VPointSequence& startProfile, int32_t side,
                                          bool additional) const;
    // The closed range between the profile's first and last coordinates.
    static VInterval GetWorkRange(const VPointSequence& fitProfile);
    // Moves sorted repository nodes onto the start profile: kept when
    // inside its range, shifted by the smaller end difference when shorter,
    // mapped linearly onto it when longer (kept when all share one
    // coordinate).
    static void AlignToProfile(VPointSequence& nodes, const VPointSequence& startProfile);
    // Detected nodes, those of the opposite side cleared.
    static VPointSequence MakeStartNodes(const VPointSequence& startProfile, int32_t side);
    // Applies the passport priority, logs the candidates and sets the best.
    void ChooseCandidate(VPointSequence& output, VZeroLineCandidates candidates,
                         const VPointSequence& markSource, bool skipRadius);
    // PASSPORT_PRIORITY as the factor on the repository candidate's score.
    static double GetPassportPriorityFactor();
    // "aвторазметка", "основной репозиторий", "дополнительный репозиторий".
    static const std::wstring& GetCandidateName(int32_t key);

    // --- Files

    // Writes (mark, value) of every point, sentinels included, as two
    // little-endian doubles each, no header. A file that cannot be opened
    // is logged at level 2 and nothing is written.
    void Dump(const std::wstring& fileName) const;
    // A built line answers true at once. Otherwise reads the block of the
    // data type (262 to 265) from the data set's file: records of 16 bytes,
    // (coordinate, value) as doubles; the block's channel becomes the
    // line's. False, with the line unchanged, when there is no open file, no
    // block, another record size, no record or fewer bytes than records.
    bool Load(VDataSet& dataSet, int32_t dataType);
    // Writes the points (sentinels included) as that block, with the line's
    // channel; the block write's answer.
    bool Save(VDataSet& dataSet, int32_t dataType) const;

    const std::deque<point_t>& GetPoints() const { return points; }
    const std::deque<VPointSequence>& GetMainRepository() const { return mainRepository; }
    const std::deque<VPointSequence>& GetAdditionalRepository() const
    {
        return additionalRepository;
    }
    double GetDefaultValue() const { return defaultValue; }
    const std::shared_ptr<VZeroLineTraits>& GetTraits() const { return traits; }
    uint32_t GetChannel() const { return channel; }

private:
    template <class Curves, class Convert>
    void BuildFromPresentCurves(const Curves& curves, bool direct, Convert convert);

    // The element around x: found, and the positions of l and r.
    struct VElement
    {
        bool found = false;
        size_t l = 0;
        size_t r = 0;
    };
    VElement FindElement(double x) const;
    bool IsProper(const VElement& e) const;
    // Every change of the points ends here: notes whether they run in
    // non-decreasing coordinate order, which the search hint relies on, and
    // which elements are proper (the queries of every frame asked it again
    // and again of the same few elements).
    void NotePoints();

    // The position r of the element found last. The ride asks about
    // coordinates that move little from one query to the next, so the next
    // element is mostly the same one or a neighbour, found without a binary
    // search over the points (a deque). Only a start: every use checks it
    // against the points. Atomic, since the queries are const and may come
    // from more than one thread.
    struct VSearchHint
    {
        mutable std::atomic<size_t> r{0};
        VSearchHint() = default;
        VSearchHint(const VSearchHint& other) : r(other.r.load(std::memory_order_relaxed)) {}
        VSearchHint& operator=(const VSearchHint& other)
        {
            r.store(other.r.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
    };

    uint32_t channel = 2;
    std::deque<VPointSequence> mainRepository;
    std::deque<VPointSequence> additionalRepository;
    std::deque<point_t> points;
    bool ordered = false;
    // Per position r: r > 0 and the points at r - 1 and r differ.
    std::vector<uint8_t> properTo;
    VSearchHint hint;
    std::unordered_map<double, int32_t> marks;
    double defaultValue = 0.0;
    std::shared_ptr<VZeroLineTraits> traits;
};
