// VCheckRich: the alignment checker of one rail. It grades each alignment
// half-wave of its rail and gives at most one alignment record for it:
//
// - A wave longer than 30 m (rounded) is dropped; so is a wave that spans two
//   or more points of the plan zero line, and under "ЦДИ-436/р" a wave whose
//   values within 4 m of its middle span less than 3 mm.
// - Under "ЦДИ-436/р" a valid wave longer than 20 m whose ends lie within
//   its points is cut into a head and a tail of 20 m, both graded and
//   marked "*"; any other wave is graded whole.
// - Grading measures the wave against the plan zero line, corrects the
//   amplitude for the length of the full wave (twice the half-wave) with the
//   corrector chosen at construction, and tries the degrees 4 down to 1;
//   the first degree whose norm holds, on a wave without corrupt points, and
//   whose record IsAccepted gives the record.
// - Of what a wave gives only the most severe record leaves.
//
// Before an alignment record is kept the checker asks whether it belongs to
// its rail here (IsAccepted): the alignment rail of the place, the plan zero
// line's curve, switches of the checker's side and the radius of the plan
// zero line decide.
//
// The checker reads the ride's situation and the detection options at each
// wave (their singletons' errors while they are not initialised). Flush and
// Finish do nothing.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/wave.h"
#include "calclib/detection/speeds_memo.h"
#include "calclib/norms/rich_correctors.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <memory>
#include <vector>

class VBasicOverstep;

class VCheckRich : public VQueuedProcessor<VWavePtr, VBasicOverstepPtr>
{
public:
    // side: -1 the left rail, 1 the right rail. The corrector is chosen once:
    // the plain one with the tuning flag SYMMETRIC_RICH, else the palette
    // under "ЦП-617", else the length table (the options' error while they
    // are not loaded). The instruction in force is read once here too: it is
    // fixed for the ride.
    explicit VCheckRich(int32_t side);
    ~VCheckRich() override;

    void Put(const VWavePtr& wave) override;

    // Grades one wave (or part of one) and appends at most one record, with
    // the comment "*" when marked. Nothing for a full wave longer than 60 m
    // under "ЦДИ-436/р" (40 m otherwise) or spanning two zero-line points.
    // inside: the zero line's points within the wave's coordinate range.
    void CheckWave(const VWavePtr& wave, bool mark, std::vector<VBasicOverstepPtr>& results,
                   size_t inside) const;

    int32_t GetSide() const { return side; }
    const VRichCorrector& GetCorrector() const { return *corrector; }

    // Base rule: accepted on the alignment rail of the place; elsewhere
    // rejected on a curve of the plan zero line, else accepted only when
    // the overstep restricts the speed. "ЦП-617" decides by the base rule
    // alone. Under any other instruction a switch of the checker's side on
    // the overstep admits it only with ENABLE_RST_BOTH_SIDES_DETECTION and a
    // zero-line radius above the limit; a side-corrected switch there
    // admits it when the radius is above the limit; else the base rule. The
    // limit is 0 with ENABLE_RST_SIDEWAY_DETECTION, else 1500 m where a
    // "1/22" or "1/22п" switch lies on the overstep, else 1000 m.
    bool IsAccepted(const VBasicOverstep& overstep) const;

private:
    // What grading a degree needs besides the amplitude: the corrector's
    // factor and the degree's norm (null without a main speed).
    struct VRichRule
    {
        double factor = 0;
        const VInterval* norm = nullptr;
    };

    int32_t side;
    std::shared_ptr<const VRichCorrector> corrector;
    bool instruction436p;
    bool instruction617;
    // The rules of degrees 1-4 (by degree) for the whole bases of 1 to 60 m.
    mutable VSpeedsMemo<VRichRule, 61, 5> rules;
};
