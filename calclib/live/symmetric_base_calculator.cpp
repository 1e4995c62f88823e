/*
 * Builds the two base calculators with their window lengths; the absolute-minimum one reads the
 * detection options only when it is made, so a later change of INSTRUCTION does not reach it.
 */
#include "calclib/live/symmetric_base_calculator.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"

double GetAbsMinCalculatorBase()
{
    return VSingleton<VDetectOptions>::Instance().IsInstruction436p() ? 2.0 : 0.0;
}

VAbsMinBaseCalculator MakeAbsMinBaseCalculator()
{
    const double base = GetAbsMinCalculatorBase();
    return VAbsMinBaseCalculator(base, base);
}

VOtvodBaseCalculator MakeOtvodBaseCalculator()
{
    return VOtvodBaseCalculator(2.0, 2.0);
}
