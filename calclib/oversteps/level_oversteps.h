// Overstep kinds of the cross level: the level deviation and its 150 mm and
// 75 mm checks, the level on straight track, against the passport and
// reversed in a curve.
#pragma once

#include "baselib/search.h"
#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <string>

class VLevelOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VLevelOverstep() = default;
    // Keeps the run, takes the degree the detector settled, then Calculate.
    VLevelOverstep(const VExcessPtr& run, uint64_t degree, const VSituation& situation);

    // Fills the record from its run as a fresh one would be filled (position,
    // value, length, speeds, restriction, closeness, comments); called again
    // when another run was merged into the record's run. Type, degree and run
    // stay.
    void Calculate(const VSituation& situation);

    // Degree 4 counts 1; otherwise length / 10 rounded up under "ЦП-617",
    // length / 20 to nearest under "ЦДИ-436/р", length / 10 to nearest else.
    uint64_t GetAmount() const override;
    // The level table, the length escalation and the floor of 100 while
    // restricted.
    int32_t GetPenalty() const override;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetAmountText() const override;

    VExcessPtr run;
};

class VLevel150Overstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VLevel150Overstep() = default;
    // Keeps the run, then Calculate.
    VLevel150Overstep(const VExcessPtr& run, const VSituation& situation);
    // Fills the record from its run (position, value, length, speeds); above
    // 150 mm every speed is restricted to 0, else the record is close to
    // unsafe and excluded. Called again after a merge grew the run.
    void Calculate(const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // 100 while restricted.
    int32_t GetPenalty() const override;

    VExcessPtr run;
};

class VLevel75Overstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VLevel75Overstep() = default;
    // A level beyond 75 mm over the run: the track is closed (every set speed
    // restricted to 0).
    VLevel75Overstep(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // 100, 0 only when excluded.
    int32_t GetPenalty() const override;
};

class VLevelOnStraightOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VLevelOnStraightOverstep() = default;
    // An elevation on straight track over the run: close to unsafe and
    // excluded.
    VLevelOnStraightOverstep(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
};

class VPassportLevelOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VPassportLevelOverstep() = default;
    // A deviation from the passport level of a curve over the run; excluded
    // when shorter than 20 m or outside the passport-level band.
    VPassportLevelOverstep(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
};

class VReverseLevelOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VReverseLevelOverstep() = default;
    // A level against the curve over the run: restricted to 0 above 40 mm
    // and to 15 above 20 mm when longer than 5 m, else marked "?".
    VReverseLevelOverstep(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // 100 while restricted.
    int32_t GetPenalty() const override;
};
