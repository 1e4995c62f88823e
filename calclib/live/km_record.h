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

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

class VSituation;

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
};

using VRTKmDataPtr = boost::shared_ptr<VRTKmData>;
