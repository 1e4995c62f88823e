// VBasicOverstep: the record of one overstep, a run of measurement points
// whose values break a norm: where it lies (coordinates, frame counters,
// satellite position and time), what was measured (value, length, norm,
// side), how grave it is (degree, closeness to the next degree or to the
// unsafe limit), which speeds apply and which restriction it imposes,
// comments and prefixes, an exclusion mark, and the a-priori attributes of
// the place copied from the ride's situation.
//
// Every overstep kind derives from it and overrides the few operations that
// differ (description, group, amount, penalty, texts, visibility); the rest
// of the system sees an overstep only through these virtual operations and
// always holds it by VBasicOverstepPtr (overstep_lists.h).
//
// Life of a record: a kind's constructor fills the measured fields and the
// type, sets the speeds (spdRestriction starts as a copy of spdPrk), calls
// AttachSituation, then the degree, comments and prefixes; later stages of
// the detection chain may still set the degree, the restriction, comments
// and the exclusion. Afterwards it is only read. No lock: it is built and
// changed on the thread that runs the detection chain.
//
// Texts are composed with typed formats; "%0.0f" rounds halves to even (12.5
// prints 12), "%1%" prints a double with six significant digits. The
// description is hashed into stored files, so its bytes matter.
#pragma once

#include "baselib/interval.h"
#include "baselib/way_coord.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/oversteps/overstep_types.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class VSituation;

// Base type of the service overstep of a km with too many corrupt frames.
constexpr uint32_t OVERSTEP_KM_CORRUPT = 10035;
// Base type of the service overstep of a km without set speeds.
constexpr uint32_t OVERSTEP_KM_NO_SPEEDS = 10080;

// The packed km and division index of a place the situation does not know.
constexpr uint64_t NO_KM_DIVISION_INDEX = static_cast<uint64_t>(-1);

class VBasicOverstep
{
public:
    // Every number 0, every flag false, texts, lists and speed sets empty;
    // the km and division index is missing until a situation is attached.
    VBasicOverstep() = default;
    // The type code and the absolute coordinate of the overstep's point.
    VBasicOverstep(uint32_t typeCode, double absCoord);
    // Copies every field; the record owns all of them by value.
    VBasicOverstep(const VBasicOverstep&) = default;
    VBasicOverstep& operator=(const VBasicOverstep&) = default;
    virtual ~VBasicOverstep() = default;

    // Copies the a-priori attributes of the place from the situation; every
    // lookup at a coordinate takes GetAbsCoord.
    virtual void AttachSituation(const VSituation& situation);

    // --- Position
    // Rounded half up to whole metres.
    virtual double GetStart() const;
    virtual double GetEnd() const;
    // From the smaller to the larger rounded end, both included.
    virtual VInterval GetRange() const;
    virtual int32_t GetDpp() const { return dpp; }
    virtual int32_t GetStartDpp() const { return start_dpp; }
    virtual int32_t GetEndDpp() const { return end_dpp; }
    virtual int32_t GetIntAttr1() const { return pprCode1; }
    virtual int32_t GetIntAttr2() const { return pprCode2; }
    virtual double GetLatitude() const { return latitude; }
    virtual double GetLongitude() const { return longitude; }
    virtual double GetAltitude() const { return altitude; }
    virtual double GetTime() const { return time; }
    virtual double GetStartLatitude() const { return start_latitude; }
    virtual double GetStartLongitude() const { return start_longitude; }
    virtual double GetStartAltitude() const { return start_altitude; }
    virtual double GetEndLatitude() const { return end_latitude; }
    virtual double GetEndLongitude() const { return end_longitude; }
    virtual double GetEndAltitude() const { return end_altitude; }
    virtual int32_t GetSide() const { return side; }
    virtual double GetRealAttr1() const { return maxValue; }
    virtual double GetRealAttr2() const { return minValue; }
    // A second measured value; 0 unless the kind has one.
    virtual double GetExtraValue() const { return 0.0; }
    // Rounded half up to whole metres: the ordering key of every list.
    virtual double GetAbsCoord() const;
    virtual double GetExactAbsCoord() const { return absCoord; }
    virtual const VWayCoord& GetWayCoord() const { return wayCoord; }

    // --- Measurement and grade
    virtual double GetValue() const { return value; }
    virtual double GetLength() const { return length; }
    virtual double GetNorma() const { return norma; }
    virtual void SetDegree(uint64_t value) { degree = value; }
    virtual uint64_t GetDegree() const { return degree; }
    // 0 excluded; 4 restricting, degree 3 or more, or degree 2 close to the
    // upper bound; else 3.
    virtual int32_t GetStatusLevel() const;
    virtual bool IsCloseToUpper() const { return closeToUpper; }
    virtual bool IsCloseToUnsafe() const { return close_to_unsafe; }
    // "%d км %0.0f м (%0.2f) %s %s %s %s %s %s %s": km, metre, rounded
    // coordinate, short name, degree, value, length, amount, restriction and
    // list comment; empty parts keep their blanks.
    virtual std::wstring GetDescription() const;

    // --- Comments and prefixes
    // Appended unless an equal comment is held.
    virtual void AddComment(const std::wstring& text);
    // Joined by one blank.
    virtual std::wstring GetCommentText() const;
    // Appended even when an equal prefix is held.
    virtual void AddPrefix(const std::wstring& text);
    // Concatenated without separator.
    virtual std::wstring GetPrefixText() const;
    virtual std::wstring JoinComments(const std::wstring& separator) const;
    // Joined by one tab: the stored form.
    virtual std::wstring GetComment() const;
    // Without the pattern flag a comment must equal the text; with it the
    // text, an ECMAScript regular expression, must match a whole comment.
    // An invalid expression raises a run-time error naming it.
    virtual bool HasComment(const std::wstring& text, bool asPattern = false) const;
    // The first comment the expression matches whole; empty when none.
    virtual std::wstring FindComment(const std::wstring& pattern) const;

    // --- Relations to another record (on the unrounded ends)
    virtual bool Overlaps(const VBasicOverstep& other) const;
    virtual bool IsNear(const VBasicOverstep& other, double distance) const;
    // GetGap at most the tuning value WAVE_SELECTOR_DISTANCE.
    virtual bool IsWithinMergeDistance(const VBasicOverstep& other) const;
    // 0 when overlapping, else the distance of the rounded coordinates.
    virtual double GetCoordDistance(const VBasicOverstep& other) const;
    // 0 when overlapping, else the smallest (GetSpan: largest) distance
    // between an end of one and an end of the other.
    virtual double GetGap(const VBasicOverstep& other) const;
    virtual double GetSpan(const VBasicOverstep& other) const;

    // --- Type
    // The base type equals code; a code carrying modifier bits never does.
    virtual bool IsOfType(uint32_t code) const { return GetBaseType() == code; }
    virtual uint16_t GetBaseType() const { return GetOverstepBaseType(GetType()); }
    virtual uint32_t GetType() const { return type; }
    // 2, 1 or 0 by base type.
    virtual int32_t GetGroup() const;

    // --- Speeds and restriction
    virtual const VSpeeds& GetSetSpeeds() const { return spdPrk; }
    virtual const VSpeeds& GetTempSpeeds() const { return spdTemp; }
    virtual const VSpeeds& GetRestrictionSpeeds() const { return spdRestriction; }
    virtual void SetRestrictionSpeeds(const VSpeeds& speeds) { spdRestriction = speeds; }
    virtual bool IsRestrictedFor(VTrainCategory category) const;
    // The restriction is lower than the set speeds in some category; the
    // exclusion plays no part.
    virtual bool HasRestriction() const;
    virtual bool IsRestrictionBelowTemp() const;
    // A passenger or freight temporary speed is set.
    virtual bool HasTempSpeeds() const;
    virtual uint64_t GetAmount() const { return 1; }
    virtual int32_t GetPenalty() const { return 0; }

    // --- Exclusion
    virtual void Exclude(const std::wstring& reason);
    virtual bool IsExcluded() const { return isExcluded; }
    virtual void Include();
    virtual const std::wstring& GetExclusionReason() const { return exclReason; }
    // Marks the record close to the unsafe limit with the comment "?", and
    // excludes it with "Близкое к предельному" when asked.
    virtual void MarkCloseToUnsafe(bool exclude);

    // --- Consistency of a computed penalty with the degree. A positive
    // penalty at degree 0 or 1 is reset to 0; the checks fail for it, for a
    // zero penalty at degree 2 or more, and for a restriction with a penalty
    // below 100. Failures are logged at debug level.
    virtual bool CheckScoreError(int32_t& score) const;
    // Under "ЦДИ-436/р" only: the same check with a line that also names the
    // set speeds, the norm, the radius (when 1..49999 or negative) and the
    // wear; under other instructions false with the score untouched.
    virtual bool VerifyPenalty(int32_t& score, int32_t norm, int32_t radius, int32_t wear) const;

    // --- A-priori attributes
    virtual int32_t GetAprinfoNumber() const { return wayClass; }
    virtual double GetPassportRadius() const { return bpd_radius; }
    virtual double GetPassportLevel() const { return bpd_level; }
    virtual bool IsOnSwitch() const { return on_switch; }
    virtual uint64_t GetKmDivisionIndex() const { return kmDivisionIndex; }

    // --- Texts ("-" stands for no value where a column needs one)
    virtual std::wstring GetMetreText() const;
    // Prefix text and the short name of the base type.
    virtual std::wstring GetShortName() const;
    // Short name of the full type code, a blank, the modifier words.
    virtual std::wstring GetTypeName() const;
    // Empty at degree 0 or when excluded.
    virtual std::wstring GetDegreeText() const;
    virtual std::wstring GetValueText() const;
    virtual std::wstring GetLengthText() const;
    virtual std::wstring GetAmountText() const { return std::wstring(); }
    // Empty at penalty 0 or when excluded.
    virtual std::wstring GetPenaltyText() const;
    virtual std::wstring GetSetSpeedText(VTrainCategory category) const;
    // Short form under "ЦДИ-436/р", full form otherwise; read at each call.
    virtual std::wstring GetSetSpeedsText() const;
    virtual std::wstring GetRestrictionSpeedText(VTrainCategory category) const;
    // The reduced speeds; empty without restriction or when excluded.
    virtual std::wstring GetRestrictionText() const;
    virtual std::wstring GetListComment() const { return GetCommentText(); }
    virtual std::wstring GetPrefix() const { return GetPrefixText(); }
    // Local "dd.mm.yyyy hh:mm:ss:mmm"; zeros when the time cannot be
    // converted; the milliseconds may print 1000.
    virtual std::wstring GetTimeText() const;
    virtual std::wstring GetAdminSectionString() const { return roadName; }
    virtual std::wstring GetAdminSectionPostfix() const { return roadCode; }
    virtual std::wstring GetAprinfoText1() const { return dirCode; }
    virtual std::wstring GetExtraText() const { return std::wstring(); }
    virtual std::wstring GetAprinfoNumberText() const;
    virtual std::wstring GetAprinfoText2() const { return carNumber; }
    virtual std::wstring GetAprinfoText3() const { return wayName; }
    virtual std::wstring GetPchNum() const { return pchNum; }
    // The km alone; callers print the metre beside it.
    virtual std::wstring GetWayCoordText() const;
    virtual std::wstring GetCoordMetreText() const;
    // "-" unless 1 <= radius < 50000.
    virtual std::wstring GetPassportRadiusText() const;
    // "-" for level 0.
    virtual std::wstring GetPassportLevelText() const;
    virtual std::wstring GetOnSwitchText() const;

    // --- Visibility: a degree-1 record only while SHOW_DEGREE1_GEOMETRY is
    // "Да", read at each call; any other degree always.
    virtual bool IsDisplayed() const;
    virtual bool IsReported() const;

    int32_t GetCarOrientation() const { return carOrientation; }
    int32_t GetMoveDirection() const { return moveDirection; }

    // The fields, in the order of the record. start > end when the ride runs
    // towards decreasing coordinates.
    double start = 0.0;
    double end = 0.0;
    double absCoord = 0.0;
    VWayCoord wayCoord{0, 0.0f};
    int32_t dpp = 0;
    int32_t start_dpp = 0;
    int32_t end_dpp = 0;
    int32_t pprCode1 = 0;
    int32_t pprCode2 = 0;
    double start_latitude = 0.0;
    double start_longitude = 0.0;
    double start_altitude = 0.0;
    double end_latitude = 0.0;
    double end_longitude = 0.0;
    double end_altitude = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    // Seconds since 1970-01-01; the fraction gives the milliseconds.
    double time = 0.0;
    double maxValue = 0.0;
    double minValue = 0.0;
    double value = 0.0;
    double length = 0.0;
    int32_t side = 0;
    uint32_t type = 0;
    uint64_t degree = 0;
    bool closeToUpper = false;
    bool close_to_unsafe = false;
    VSpeeds spdPrk;
    VSpeeds spdTemp;
    VSpeeds spdRestriction;
    // Vectors: an empty deque still takes about 600 bytes, and a long
    // cluster of candidates holds thousands of records.
    std::vector<std::wstring> comments;
    std::vector<std::wstring> prefixes;
    bool isExcluded = false;
    std::wstring exclReason;
    std::wstring carNumber;
    std::wstring roadName;
    std::wstring roadCode;
    std::wstring dirCode;
    std::wstring wayName;
    std::wstring pchNum;
    bool onBridgeOrTunnel = false;
    // -1 once a situation without a way-class record here was attached.
    int32_t wayClass = 0;
    double norma = 0.0;
    double bpd_radius = 0.0;
    double bpd_level = 0.0;
    bool prjRestrictedCurve = false;
    bool on_switch = false;
    bool nearChamJoint = false;
    bool nearInsJoint = false;
    // Set by the pit kind only.
    bool atSwitchPoint1 = false;
    bool atSwitchPoint2 = false;
    bool onSubgrade = false;
    int32_t carOrientation = 0;
    int32_t moveDirection = 0;
    // 1..4 for the temporary-restriction reasons 9..12, else 0.
    int32_t testrunKind = 0;
    int32_t tempSpeedReason = 0;
    // Km index in the low 32 bits, division index in the high ones.
    uint64_t kmDivisionIndex = NO_KM_DIVISION_INDEX;
};
