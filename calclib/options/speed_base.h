// Base lengths (metres) over which speed-dependent track-geometry quantities
// are evaluated: unbalanced lateral acceleration (ANP), its rate of change
// (PSI), the cant ramp (LEVEL_OTVOD), the jaggedness of plan and profile
// (JAGGY) and its ramp (JAGGY_OTVOD).
//
// The speed is a permitted speed in km/h, -1 when no speed is set. These are
// fixed rules with no option behind them; callers build an instance where
// they need one.
#pragma once

#include <cstdint>

class SPEED_DEPENDED_BASE
{
public:
    virtual ~SPEED_DEPENDED_BASE() = default;
    virtual double GetBase(std::int32_t speed) const = 0;
};

class ANP_BASE : public SPEED_DEPENDED_BASE
{
public:
    double GetBase(std::int32_t speed) const override;
};

class PSI_BASE : public SPEED_DEPENDED_BASE
{
public:
    double GetBase(std::int32_t speed) const override;
    static double GetFixedBase() { return 35; }
};

class LEVEL_OTVOD_BASE : public SPEED_DEPENDED_BASE
{
public:
    double GetBase(std::int32_t speed) const override;
    static double GetFixedBase() { return 30; }
};

class JAGGY_BASE : public SPEED_DEPENDED_BASE
{
public:
    double GetBase(std::int32_t speed) const override;
};

class JAGGY_OTVOD_BASE : public SPEED_DEPENDED_BASE
{
public:
    double GetBase(std::int32_t speed) const override;
};
