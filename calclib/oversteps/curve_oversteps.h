// Overstep kinds of curves: unbalanced acceleration (on the average, on the
// horizontal plane, and by the older and the tilting-train rules), its rate
// of change, the tap and its mismatch, and the curve information line.
// Their numbers are accelerations, shown with two decimals and no degree or
// penalty text.
#pragma once

#include "calclib/oversteps/basic_overstep.h"

#include <string>

class VAnpAverageOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VAnpHorizontalOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VAnpOverstepOld : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VAnpOverstepTalgo : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VPsiOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
    std::wstring GetListComment() const override { return std::wstring(); }
};

class VPsiOverstepOld : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VPsiOverstepTalgo : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VTapMismatchOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VTapOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

// A line of information on a curve, shown in the metre column.
class VCurveInfoOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 1; }
    // "%1% %2% %3%": the metres of the way coordinate, the short name of the
    // base type and the comment text.
    std::wstring GetMetreText() const override;
    std::wstring GetShortName() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetListComment() const override { return std::wstring(); }
};
