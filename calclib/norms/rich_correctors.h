// Alignment correctors: the amplitude of an alignment wave is scaled before
// it is judged against the degree bands, by a factor of the wave length (and
// under "ЦП-617" of the degree and the speeds). Correct changes nothing, so a
// corrector may be shared.
#pragma once

#include "calclib/aprinfo/speed_range.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>
#include <optional>
#include <vector>

class VRichCorrector
{
public:
    // Corrected amplitude (mm) of a wave of the amplitude (mm) and length
    // (m): the factor times the amplitude, brought to a whole number by
    // RoundOverstepValue.
    double Correct(int64_t degree, const VSpeeds& speeds, double amplitude, double length) const;
    // What the amplitude is multiplied by; a NaN where no correction applies.
    // It does not depend on the amplitude, so a checker may keep it for the
    // speeds and length of many waves.
    virtual double Factor(int64_t degree, const VSpeeds& speeds, double length) const = 0;
    virtual ~VRichCorrector() = default;
};

// The amplitude unscaled.
class VRichCorrectorDefault : public VRichCorrector
{
public:
    double Factor(int64_t degree, const VSpeeds& speeds, double length) const override;
};

// A coefficient of |length|, linear between knots: 1/1.3 up to 8 m, 1/0.7
// from 30 m. A NaN length scales by 0.
class VRichCorrectionTable : public VRichCorrector
{
public:
    double Factor(int64_t degree, const VSpeeds& speeds, double length) const override;
    // The coefficient alone, before rounding.
    static double Coefficient(double length);
};

// One bound of a degree as a function of the wave length: y10 on (0, 10],
// then straight to y20 at 20 m and to y40 at 40 m; the unbounded curve is
// the largest double on (0, 40].
struct VRichPaletCurve
{
    double y10 = 0;
    double y20 = 0;
    double y40 = 0;
    bool unbounded = false;

    bool Contains(double length) const { return length > 0 && length <= 40; }
    double Value(double length) const;
};

struct VRichPaletEntry
{
    int64_t degree = 0;
    SpeedRange speeds;
    VRichPaletCurve upper;
    VRichPaletCurve lower;
};

// Maps an amplitude on the palette curve of its degree onto the lower end of
// the "ЦП-617" degree band; where no entry or curve applies the answer is a
// NaN, which lies in no band, so no degree holds.
class VRichPalet : public VRichCorrector
{
public:
    // The instruction in force read at every correction.
    VRichPalet();
    // With the instruction ("ЦП-617" or not) read once by the caller.
    explicit VRichPalet(bool instruction617);
    double Factor(int64_t degree, const VSpeeds& speeds, double length) const override;
    const std::vector<VRichPaletEntry>& GetPalette() const { return palette; }

private:
    std::vector<VRichPaletEntry> palette;
    std::optional<bool> instruction617;
};
