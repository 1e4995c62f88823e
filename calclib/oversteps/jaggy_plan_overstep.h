// A plan irregularity half-wave beyond its norm (type 10013), rated over a
// loaded ride. Degree code 1 is rated "В", 2 "П"; the base degree stays 0.
#pragma once

#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <string>

class VAprinfo;

class VJaggyPlanOverstep : public VBasicOverstep
{
public:
    // Start and end of the half-wave, the position and signed value of its
    // rated extreme (mm), its largest |slope| and the degree code. A bridge,
    // switch or station at the rounded start, position or end adds the
    // comments "[мост]", "[стрелка]" and "[станция]" in that order.
    VJaggyPlanOverstep(double start, double end, double position, double value,
                       double largestSlope, int32_t degreeCode, const VAprinfo& aprinfo);
    ~VJaggyPlanOverstep() override = default;

    // "%s %s": the degree text and the comments.
    std::wstring GetDescription() const override;
    // "В" for degree code 1, "П" for 2, empty otherwise.
    std::wstring GetDegreeText() const override;

    int32_t GetDegreeCode() const { return degreeCode; }
    double GetLargestSlope() const { return largestSlope; }
    bool IsOnBridge() const { return onBridge; }
    bool IsOnSwitch() const { return onSwitch; }
    bool IsAtStation() const { return atStation; }

    // The shared texts of the irregularity records.
    static std::wstring JaggyDegreeText(int32_t degreeCode);
    static std::wstring JaggyDescription(int32_t degreeCode, const std::wstring& comments);
    // The fields of an irregularity record, with its place flags and comments.
    static void FillJaggy(VBasicOverstep& record, double start, double end, double value,
                          const VAprinfo& aprinfo, bool& onBridge, bool& onSwitch,
                          bool& atStation);

private:
    int32_t degreeCode;
    double largestSlope;
    bool onBridge = false;
    bool onSwitch = false;
    bool atStation = false;
};

// A profile irregularity half-wave beyond its norm (type 10022), with the
// fields and texts of the plan's record.
class VJaggyProfileOverstep : public VBasicOverstep
{
public:
    VJaggyProfileOverstep(double start, double end, double position, double value,
                          double largestSlope, int32_t degreeCode, const VAprinfo& aprinfo);
    ~VJaggyProfileOverstep() override = default;

    std::wstring GetDescription() const override;
    std::wstring GetDegreeText() const override;

    int32_t GetDegreeCode() const { return degreeCode; }
    double GetLargestSlope() const { return largestSlope; }
    bool IsOnBridge() const { return onBridge; }
    bool IsOnSwitch() const { return onSwitch; }
    bool IsAtStation() const { return atStation; }

private:
    int32_t degreeCode;
    double largestSlope;
    bool onBridge = false;
    bool onSwitch = false;
    bool atStation = false;
};
