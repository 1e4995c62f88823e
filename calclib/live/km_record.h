// VRTKmData: the record of one km of a live ride, made by the km processor
// when the first frame of a new km (or division) arrives: the a-priori km,
// the speeds and texts of the km taken once at creation, and the frames and
// oversteps the processor adds to it later. Always held by VRTKmDataPtr; a
// copy shares the frame and overstep pointers. Ride thread only.
#pragma once

#include "calclib/aprinfo/km_record.h"
#include "calclib/dataset/parameter_vocabulary.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/aprinfo/speeds.h"

#include "baselib/date_time.h"
#include "baselib/interval.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

class VSituation;

// The overstep kinds that make up the three penalty scores of a km ("Осн",
// "Крив", "Доп"), matched by base type, and the pits on insulated joints
// (matched by full type code) whose degree 2 earns the main score a bonus.
extern const VOverstepTypeSet MainScoreTypes;
extern const VOverstepTypeSet CurveScoreTypes;
extern const VOverstepTypeSet ExtraScoreTypes;
extern const VOverstepTypeSet PitOnStructureTypes;

// The reason given to the oversteps of a km that is not rated.
extern const wchar_t* const KM_EXCLUDED_REASON; // "Км исключен из оценки"

class VRTKmData
{
public:
    VAprinfoKmRecord km;
    std::deque<VRtParameterPtr> frames;
    std::deque<VBasicOverstepPtr> oversteps;
    // At the km's base; over base..end the lowest, the highest and the
    // lowest temporary speeds.
    VSpeeds speeds;
    VSpeeds minSpeeds;
    VSpeeds maxSpeeds;
    VSpeeds minTempSpeeds;
    uint32_t instruction = 0;
    // Smallest line class above 0 over base..end; 0 when none.
    int32_t lineClass = 0;
    // Smallest line specialisation above 0 over base..end; 0 when none. A
    // km of specialisation 7 is rated with the milder grade limits.
    int32_t lineSpec = 0;
    bool isFirstKm = false;
    bool isLastKm = false;
    bool hasDirType = false;
    // absCoord of the frame that opened the record.
    double startCoord = 0.0;
    // Packed km and division index at startCoord; all bits set when missing.
    uint64_t kmIndex = static_cast<uint64_t>(-1);
    std::wstring roadName;
    std::wstring stationInfo;
    std::wstring pchNum;
    std::wstring pchuNum;
    std::wstring distantionType;
    std::wstring adminSection;
    std::wstring adminSectionPostfix;
    // Set once a straight-track frame (curveSide 0) was added.
    bool hasStraightTrack = false;

    // The record of km number kmNumber opened at x, from the situation and
    // the detection option INSTRUCTION (which must be loaded).
    VRTKmData(int32_t kmNumber, double x, const VSituation& situation);

    void AddFrame(const VRtParameterPtr& frame);
    // Appends the overstep; excludes it with KM_EXCLUDED_REASON when the km
    // holds a service overstep of a corrupt km or of a km without speeds.
    void AddOverstep(const VBasicOverstepPtr& overstep);

    // --- Rating (calclib/detection/km_rater.cpp)
    // Excludes the oversteps of groups 1, 2 and 7 with KM_EXCLUDED_REASON.
    void ExcludeFromRating();

    uint64_t GetOverstepCount() const { return oversteps.size(); }
    // std::out_of_range at or past the count.
    const VBasicOverstepPtr& GetOverstep(uint64_t index) const { return oversteps.at(index); }

    // --- Queries over the oversteps and frames (calclib/oversteps/km_queries.cpp)
    // Some overstep, excluded or not, is the service overstep of a km with
    // too many corrupt frames (HasGrkFailure) or without set speeds.
    bool HasGrkFailure() const;
    bool HasMissingSetSpeeds() const;
    // Neither service overstep, and some overstep that is not excluded has a
    // restriction and a base type of the set.
    bool HasRestrictionInTypes(const VOverstepTypeSet& types) const;
    // Per category the lowest restriction speed of those oversteps (an unset
    // speed counting as no limit); empty with a service overstep or none.
    VSpeeds GetRestrictionSpeedsInTypes(const VOverstepTypeSet& types) const;
    // The positions [first, last) in frames of the run from the first to the
    // last frame whose km and division index at its absolute coordinate is
    // the record's own (kmIndex): the frames of the neighbouring kms at both
    // ends are left out. Without an own frame both are frames.size().
    std::pair<size_t, size_t> GetOwnFrameRange(const VSituation& situation) const;
    // |wayPassed of the last frame - wayPassed of the first|; 0 without frames.
    double GetFrameSpan() const;
    std::wstring GetPchNum() const { return pchNum; }
    std::wstring GetPchuNum() const { return pchuNum; }
    std::wstring GetAdminSectionPostfix() const { return adminSectionPostfix; }

    // --- Plain queries (calclib/oversteps/km_queries.cpp)
    int32_t GetKmNumber() const { return km.km; }
    double GetBegin() const { return km.base; }
    double GetEnd() const { return km.end; }
    double GetLength() const { return km.end - km.base; }
    double GetStartMetre() const { return km.start_m; }
    int32_t GetInstruction() const { return static_cast<int32_t>(instruction); }
    uint64_t GetFrameCount() const { return frames.size(); }
    // std::out_of_range at or past the count.
    const VRtParameterPtr& GetFrame(uint64_t index) const { return frames.at(index); }
    // The hardware flag of the first frame; false without frames.
    bool GetFirstFrameValue() const;
    // The time of the first frame by DATE_TIME_SOURCE; std::out_of_range
    // without frames, as GetLowestFrameCoord.
    VDateTime GetFirstFrameTime() const;
    // The smaller absolute coordinate of the first and the last frame.
    double GetLowestFrameCoord() const;
    // +1 when the last frame lies above the first, -1 below, else 0.
    int32_t GetDirection() const;
    // Mean signed speed of the frames rounded half away from zero; 0
    // without frames. Negative when the car ran backwards.
    double GetMeanSpeed() const;
    // -1 for a negative mean speed, else +1.
    int32_t GetDirectionSign() const;
    std::wstring GetTitle() const { return stationInfo; }
    std::wstring GetSubtitle() const { return roadName; }

    // --- Sums and counts over the oversteps (calclib/oversteps/km_queries.cpp)
    // Sum of amounts of the oversteps that are not excluded, of a base type
    // of the set and of the degree; 0 while the rating is stopped.
    uint64_t SumAmountOfTypes(const VOverstepTypeSet& types, uint64_t degree) const;
    // The same over IsOfType(type), whatever the rating.
    uint64_t SumAmount(uint32_t type, uint64_t degree) const;
    uint64_t SumAmountInGroup(int32_t group) const;
    uint64_t SumAmountInGroupOfDegree(int32_t group, uint64_t degree) const;
    // Counts excluded oversteps too.
    uint64_t CountInGroupOfDegree(int32_t group, uint64_t degree) const;
    // Restricting oversteps of the group, excluded ones included.
    uint64_t CountRestrictionsInGroup(int32_t group) const;
    bool HasRestrictionsInGroup(int32_t group) const { return CountRestrictionsInGroup(group) != 0; }
    // Oversteps of the group restricted for the category; excluded ones are
    // never restricted for a category.
    uint64_t CountRestrictedForCategory(int32_t group, VTrainCategory category) const;
    // Restricting oversteps, excluded ones included.
    uint64_t CountRestrictions() const;
    // Per category the lowest restriction speed of the restricting oversteps
    // that are not excluded, of the group or of the whole km.
    VSpeeds GetRestrictionSpeedsInGroup(int32_t group) const;
    VSpeeds GetRestrictionSpeeds() const;

    // --- Checked length (calclib/oversteps/km_queries.cpp)
    // The closed coordinate ranges covered by runs of own frames (see
    // GetOwnFrameRange) on a side track, in frame order.
    std::deque<VInterval> GetSidewayIntervals(const VSituation& situation) const;
    // The span of the own frames less the side-track ranges, rounded up and
    // at most the km's length.
    double GetCheckedLength(const VSituation& situation) const;

    // --- Scores and grades (calclib/oversteps/km_grades.cpp)
    // A service overstep (HasGrkFailure, HasMissingSetSpeeds) stops the
    // rating of the km: every score 0, grade 0.
    bool IsRatingStopped() const { return HasGrkFailure() || HasMissingSetSpeeds(); }
    // A km is rated strictly unless its line specialisation is 7 or its
    // highest set speed is 60 or less (or unset).
    bool IsStrictlyRated() const;
    // Sum of penalties of the oversteps of the set that are not excluded,
    // plus each bonus at most once: 50 for a degree-2 unrestricted pit on an
    // insulated joint, 50 for a profile irregularity commented "П", 50 for
    // a restricting rail gap (else 20 for any rail gap), 50 for a horizontal
    // acceleration, 50 for an additional unbalanced acceleration.
    int32_t GetGroupScore(const VOverstepTypeSet& types) const;
    int32_t GetMainScore() const { return GetGroupScore(MainScoreTypes); }
    int32_t GetCurveScore() const { return GetGroupScore(CurveScoreTypes); }
    int32_t GetExtraScore() const { return GetGroupScore(ExtraScoreTypes); }
    // The curve or extra score under "ЦДИ-436/р" (the record's code), else 0.
    int32_t GetCurveScore436() const;
    int32_t GetExtraScore436() const;
    int32_t GetMainCurveScore() const { return GetMainScore() + GetCurveScore(); }
    int32_t GetTotalScore() const { return GetMainCurveScore() + GetExtraScore(); }
    // Under "ЦДИ-436/р" the main score alone; otherwise the score of a
    // VKmScore fed with every overstep.
    int32_t GetScore() const;
    // 0 when the rating is stopped, 2 for a restriction by an overstep of the
    // three sets, else by the sum of the three scores against the limits.
    int32_t GetGrade436() const;
    // GetGrade436 under "ЦДИ-436/р", else the grade of a VKmScore.
    int32_t GetGrade() const;
    // "Неуд.", "Уд.", "Хор.", "Отл." for 2 to 5; "-" for any other grade.
    std::wstring GetGradeText() const;

    // --- Texts of the tapes, the live km list and the km reports
    // (calclib/oversteps/km_texts.cpp). Numbers print in the stream's default
    // format; INSTRUCTION is read at each call. Speed sets print as
    // SpeedsToText does.
    // Direction, way, then the repair and its planned speeds when the speeds
    // come from a repair project, else the way class, the administrative
    // section, the set speeds and the temporary passenger or freight ones.
    std::wstring FormatHeader(const VSituation& situation) const;
    // The rating line of a tape page: kind 1 the main geometry tape, 2 the
    // additional one (also the overstep group counted). Reads the current
    // situation for the "[факт]"/"[паспорт]" mark under "ЦП-617", where a
    // score of 0 is logged at level 1 and leaves no score in the line.
    std::wstring FormatRating(int32_t kind) const;
    // Restricting oversteps of the group: per category ("сапс/стр/...",
    // passenger, fast passenger, freight) under the record's "ЦДИ-436/р",
    // else their number.
    std::wstring FormatRestrictionCounts(int32_t group) const;
    // The reductions of the set speeds by the restricting oversteps of the
    // group, or of the whole km.
    std::wstring FormatGroupRestriction(int32_t group) const;
    std::wstring FormatRestriction() const;
    // The km number; empty without frames.
    std::wstring GetKmText() const;
    // The oversteps of the kinds in the set, picket by picket and then by
    // kind, as the km reports print them.
    std::wstring FormatOverstepSummary(const VOverstepTypeSet& types) const;
};

using VRTKmDataPtr = boost::shared_ptr<VRTKmData>;
