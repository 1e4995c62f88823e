// VDetectOptions: the detection and station option group (instruction,
// rating switches, passport, tapes, data sources, one switch per measuring
// channel, chainage binding, express thresholds, measurements, the car and
// its crew, experiments), kept in ".detectoptions". The data set holds a
// group of its own, filled from the options block of its measurement file.
#pragma once

#include "calclib/options/options.h"

#include <string>

class VDetectOptions : public VOptions
{
public:
    // Registers the 144 options at their defaults.
    VDetectOptions();
    // The same, then binds the group to the file and loads it.
    explicit VDetectOptions(const std::wstring& path);

    static std::string ClassName() { return "VDetectOptions"; }

    bool IsInstruction436p() const;
    bool IsInstruction617() const;
    // PASSPORT is anything but "нет".
    bool UsePassport() const;
    bool IsPassportAuto() const;
    bool IsPassportOrtex5() const;
    bool IsPassportForsat() const;
    bool IsPassportDi() const;
    // PASSPORT names a source of passport curves: "кривые ОРТЕКС-5",
    // "кривые ДИ", "кривые ФОРСАТ" or "автоматический выбор".
    bool IsPassportCurveSource() const;
    bool UseCoordinatesCorrectionGps() const;
    bool UseCoordinatesCorrectionRfid() const;
    // The gauge channel that WIDTH_SOURCE chooses is switched on; "авто"
    // needs both the front and the back channel.
    bool UseWidth() const;
    // The wear channel that WEAR_SOURCE chooses is switched on.
    bool UseWearLeft() const;
    bool UseWearRight() const;
    bool UseCurv() const;
    bool UseLevel() const;
    bool UsePitLeft() const;
    bool UsePitRight() const;
    bool UseRichLeft() const;
    bool UseRichRight() const;
    bool UseZazorLeft() const;
    bool UseZazorRight() const;
    bool UseMagZazorLeft() const;
    bool UseMagZazorRight() const;
    bool UseTempLeft() const;
    bool UseTempRight() const;
    bool UseButtStrapLeft() const;
    bool UseButtStrapRight() const;

    // The express thresholds as numbers; throw when a value is no number.
    float GetExpressWidenThreshold() const;
    float GetExpressNarrowThreshold() const;
    float GetExpressWearThreshold() const;
    float GetExpressZazorThreshold() const;
};

// Vertical scales of the tapes from SCALE: of the given group, or of the
// process-wide one (which throws until it is initialised).
// The process's detection options; throws when they were never loaded.
VDetectOptions& CheckedDetectOptions();

double GetGraphScale();
double GetGraphScaleExtra();
double GetGraphScaleMain();
double GetGraphScale(const VDetectOptions& options);
double GetGraphScaleExtra(const VDetectOptions& options);
double GetGraphScaleMain(const VDetectOptions& options);
