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
    int32_t GetGroup() const override { return 1; }
    // 100 while restricted.
    int32_t GetPenalty() const override;

    VExcessPtr run;
};

class VLevel75Overstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    // 100, 0 only when excluded.
    int32_t GetPenalty() const override;
};

class VLevelOnStraightOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
};

class VPassportLevelOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
};

class VReverseLevelOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    // 100 while restricted.
    int32_t GetPenalty() const override;
};
