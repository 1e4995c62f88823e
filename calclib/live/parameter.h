// The two records that carry one measuring step through the live
// application.
//
// VRtImportedParameter is what the receiver makes of one raw frame: header
// values, the measured channels and the rail-profile (PPR) block. The
// measurement collector checks it and the coordinate binder turns it into a
// VRtParameter, which keeps the whole received part and adds the frame's
// position along the track, its button flags, its marks, the a-priori values
// at its coordinate and the channels that the live calculators derive.
// Processed records travel through the chain as shared pointers.
//
// Field names are those of the ride folder's files, so a few misspellings
// ("hadrware", "usrHor") are kept on purpose.
//
// Received records are values owned by one thread at a time (the receiver
// until queued, then the ride thread); processed records live on the ride
// thread only.
#pragma once

#include "calclib/live/button_flags.h"
#include "calclib/live/channel.h"
#include "calclib/aprinfo/speeds.h"

#include "baselib/way_coord.h"

#include <cstdint>
#include <map>

struct VRtRawFrame;

// The rail-profile channels. Copy construction copies the codes; assignment
// keeps the destination's codes.
class VRtPprBlock
{
public:
    VRtFloatChannel pprWidth{1520, 65};
    VRtFloatChannel pprWearLeft{0, 70};
    VRtFloatChannel pprWearRight{0, 71};
    VRtFloatChannel pprPodLeft{5, 68};
    VRtFloatChannel pprPodRight{5, 69};
    VRtFloatChannel pprNakLeft{5, 66};
    VRtFloatChannel pprNakRight{5, 67};
    VRtFloatChannel pprWearIntLeft{0, 74};
    VRtFloatChannel pprWearIntRight{0, 75};
    VRtFloatChannel pprWearExtLeft{0, 72};
    VRtFloatChannel pprWearExtRight{0, 73};
    VRtFloatChannel pprImpulseLeft{0, 0};
    VRtFloatChannel pprImpulseRight{0, 0};
    VRtFloatChannel pprStepVertLeft{-1, 0};
    VRtFloatChannel pprStepVertRight{-1, 0};
    VRtFloatChannel pprStepHorLeft{-1, 0};
    VRtFloatChannel pprStepHorRight{-1, 0};
    VRtIntChannel pprIntLeft1{0, 0};
    VRtIntChannel pprIntRight1{0, 0};
    VRtIntChannel pprIntLeft2{0, 0};
    VRtIntChannel pprIntRight2{0, 0};
    VRtFloatChannel pprBallastArmLeft{600, 0};
    VRtFloatChannel pprBallastArmRight{600, 0};
    VRtFloatChannel pprSleeperBoxLeft{250, 0};
    VRtFloatChannel pprSleeperBoxRight{250, 0};
    VRtFloatChannel pprZazorLeft{-1, 0};
    VRtFloatChannel pprZazorRight{-1, 0};
    VRtFloatChannel pprTempLeft{0, 0};
    VRtFloatChannel pprTempRight{0, 0};
    VRtFloatChannel pprEquivCon{0, 0};

    // Calls f(name, channel) for every channel, in declared order.
    template <class Self, class F> static void ForEach(Self& self, F&& f)
    {
#define V_PPR(name) f(#name, self.name)
        V_PPR(pprWidth);
        V_PPR(pprWearLeft);
        V_PPR(pprWearRight);
        V_PPR(pprPodLeft);
        V_PPR(pprPodRight);
        V_PPR(pprNakLeft);
        V_PPR(pprNakRight);
        V_PPR(pprWearIntLeft);
        V_PPR(pprWearIntRight);
        V_PPR(pprWearExtLeft);
        V_PPR(pprWearExtRight);
        V_PPR(pprImpulseLeft);
        V_PPR(pprImpulseRight);
        V_PPR(pprStepVertLeft);
        V_PPR(pprStepVertRight);
        V_PPR(pprStepHorLeft);
        V_PPR(pprStepHorRight);
        V_PPR(pprIntLeft1);
        V_PPR(pprIntRight1);
        V_PPR(pprIntLeft2);
        V_PPR(pprIntRight2);
        V_PPR(pprBallastArmLeft);
        V_PPR(pprBallastArmRight);
        V_PPR(pprSleeperBoxLeft);
        V_PPR(pprSleeperBoxRight);
        V_PPR(pprZazorLeft);
        V_PPR(pprZazorRight);
        V_PPR(pprTempLeft);
        V_PPR(pprTempRight);
        V_PPR(pprEquivCon);
#undef V_PPR
    }
};

class VRtImportedParameter
{
public:
    bool valid = false;
    double wayPassed = 0;
    double rawAbsCoord = 0;
    uint32_t corrupt = 0;
    uint16_t buttons = 0;
    float speed = 0;
    // Time of the measuring computer; 0 before frame version 4.
    uint32_t rideTime = 0;
    // Bit 15 of the frame's version word.
    bool hadrware = false;
    // Set by the collector; 0 at decoding.
    uint32_t frameNumber = 0;
    uint32_t version = 0;
    // Calendar time of decoding, seconds since 1970.
    uint32_t localTime = 0;
    uint32_t ortex5Time = 0;

    VRtFloatChannel pitLeft{0, 34};
    VRtFloatChannel pitRight{0, 35};
    VRtFloatChannel richLeft{0, 38};
    VRtFloatChannel richRight{0, 39};
    VRtFloatChannel width{0, 31};
    VRtFloatChannel wear{0, 84};
    VRtFloatChannel widthFront{0, 32};
    VRtFloatChannel widthBack{0, 33};
    VRtFloatChannel wearLeft{0, 46};
    VRtFloatChannel wearRight{0, 47};
    VRtFloatChannel tempLeft{0, 40};
    VRtFloatChannel tempRight{0, 41};
    // The rail-gap unit's channels: nothing fills them.
    VRtFloatChannel zvTempLeft{0, 0};
    VRtFloatChannel zvTempRight{0, 0};
    VRtFloatChannel level{0, 29};
    VRtFloatChannel gradient{0, 28};
    VRtFloatChannel uskVert{0, 49};
    VRtFloatChannel usrHor{0, 50};
    VRtFloatChannel uskLinear{0, 51};
    VRtFloatChannel gyroLat{0, 52}; // radians
    VRtFloatChannel gyroLong{0, 53};
    VRtFloatChannel curv{0, 30};
    VRtFloatChannel kurs{0, 26};
    VRtFloatChannel kren{0, 185};
    VRtFloatChannel tangage{0, 186};
    uint16_t gpsStatus = 65535;
    VRtDoubleChannel gpsTime{0, 57};
    VRtDoubleChannel gpsLat{0, 58}; // radians
    VRtDoubleChannel gpsLong{0, 59};
    VRtDoubleChannel gpsAlt{0, 60};
    VRtFloatChannel zazorLeft{0, 42};
    VRtFloatChannel zazorRight{0, 43};
    VRtFloatChannel zvZazorLeft{0, 0};
    VRtFloatChannel zvZazorRight{0, 0};
    VRtFloatChannel magZazorLeft{0, 44};
    VRtFloatChannel magZazorRight{0, 45};
    VRtFloatChannel shnLeft02{0, 159};
    VRtFloatChannel shnRight02{0, 160};
    VRtFloatChannel shnLeft07{0, 161};
    VRtFloatChannel shnRight07{0, 162};
    VRtFloatChannel shnLeft15{0, 163};
    VRtFloatChannel shnRight15{0, 164};
    VRtFloatChannel railLenLeft{0, 171}; // metres
    VRtFloatChannel railLenRight{0, 172};
    int32_t dpp = 0;
    // wayPassed / step length.
    int32_t stepCount = 0;
    // System coordinate of the rail-gap unit.
    uint32_t zvSysCoord = 0;
    VRtFloatChannel pprWearVertRight{0, 77};
    VRtFloatChannel pprWearVertLeft{0, 76};
    VRtIntChannel pprDPP{0, 169};
    VRtIntChannel pprFileCode{0, 167};
    VRtIntChannel pprKadrCode{-1, 168};
    VRtPprBlock ppr;
    VRtFloatChannel uskBuksXLeft{0, 191};
    VRtFloatChannel uskBuksYLeft{0, 192};
    VRtFloatChannel uskBuksZLeft{0, 193};
    VRtFloatChannel uskBuksXRight{0, 194};
    VRtFloatChannel uskBuksYRight{0, 195};
    VRtFloatChannel uskBuksZRight{0, 196};
    VRtFloatChannel rkvLeft{0, 232};
    VRtFloatChannel rkvRight{0, 233};
    VRtFloatChannel bkLeft{0, 234};
    VRtFloatChannel bkRight{0, 235};
    // Code of the track label read at this frame; 0 when none.
    uint32_t rfid = 0;
    // Set by the side-track detector of the chain.
    bool sideway = false;

    // Every field at its initial state.
    VRtImportedParameter() = default;
    // Initial state, then decoding: reduced when the tuning value PPR_ONLY
    // is above 0 (read once per process), else full.
    explicit VRtImportedParameter(const VRtRawFrame& frame);
    VRtImportedParameter(const VRtImportedParameter&) = default;
    // Every field; channels keep the destination's codes.
    VRtImportedParameter& operator=(const VRtImportedParameter&) = default;

    void DecodeFull(const VRtRawFrame& frame);
    // The rail-profile data and the satellite position only.
    void DecodeReduced(const VRtRawFrame& frame);

    // Calls f(name, channel) for every channel of the received part, the
    // PPR block's included, in declared order.
    template <class F> void ForEachChannel(F&& f) { ForEach(*this, f); }
    template <class F> void ForEachChannel(F&& f) const { ForEach(*this, f); }

private:
    template <class Self, class F> static void ForEach(Self& self, F&& f)
    {
#define V_CH(name) f(#name, self.name)
        V_CH(pitLeft);
        V_CH(pitRight);
        V_CH(richLeft);
        V_CH(richRight);
        V_CH(width);
        V_CH(wear);
        V_CH(widthFront);
        V_CH(widthBack);
        V_CH(wearLeft);
        V_CH(wearRight);
        V_CH(tempLeft);
        V_CH(tempRight);
        V_CH(zvTempLeft);
        V_CH(zvTempRight);
        V_CH(level);
        V_CH(gradient);
        V_CH(uskVert);
        V_CH(usrHor);
        V_CH(uskLinear);
        V_CH(gyroLat);
        V_CH(gyroLong);
        V_CH(curv);
        V_CH(kurs);
        V_CH(kren);
        V_CH(tangage);
        V_CH(gpsTime);
        V_CH(gpsLat);
        V_CH(gpsLong);
        V_CH(gpsAlt);
        V_CH(zazorLeft);
        V_CH(zazorRight);
        V_CH(zvZazorLeft);
        V_CH(zvZazorRight);
        V_CH(magZazorLeft);
        V_CH(magZazorRight);
        V_CH(shnLeft02);
        V_CH(shnRight02);
        V_CH(shnLeft07);
        V_CH(shnRight07);
        V_CH(shnLeft15);
        V_CH(shnRight15);
        V_CH(railLenLeft);
        V_CH(railLenRight);
        V_CH(pprWearVertRight);
        V_CH(pprWearVertLeft);
        V_CH(pprDPP);
        V_CH(pprFileCode);
        V_CH(pprKadrCode);
        VRtPprBlock::ForEach(self.ppr, f);
        V_CH(uskBuksXLeft);
        V_CH(uskBuksYLeft);
        V_CH(uskBuksZLeft);
        V_CH(uskBuksXRight);
        V_CH(uskBuksYRight);
        V_CH(uskBuksZRight);
        V_CH(rkvLeft);
        V_CH(rkvRight);
        V_CH(bkLeft);
        V_CH(bkRight);
#undef V_CH
    }
};

class VRtParameter : public VRtImportedParameter
{
public:
    // Frames the binder accepted in the current section before this one.
    uint64_t frameIndex = 0;
    // Absolute coordinate (m) every processor works with.
    double absCoord = 0;
    // absCoord corrected by track markers; equal to it while no correction
    // applies.
    double correctedCoord = 0;
    VWayCoord wayCoord{0, 0.0f};
    bool corrected = false;
    VButtonFlags buttonFlags;
    // Side of the curve the frame lies on; 0 outside curves.
    int32_t curveSide = 0;
    // Marks found at this frame, one value per kind (AddMark).
    std::map<int32_t, int32_t> marks;
    VSpeeds speeds;
    VSpeeds tempSpeeds;
    VSpeeds testrunSpeeds;
    // Passport zero-line kinds (zlType) of plan and level at correctedCoord;
    // 0 where no record covers it.
    int32_t zlPlanType = 0;
    int32_t zlLevelType = 0;
    int32_t sectionNumber = 0;
    // Track label accepted for this frame; 0 when none.
    uint32_t rfidLabel = 0;
    // A-priori values at correctedCoord.
    float levelNorm = 0;    // level norm on straight track
    float widthNorm = 1520; // track width norm
    // On a passport level curve: zlLevelType is 2, 3 or 4.
    bool onLevelCurve = false;
    int32_t threadStraight = 1; // reference thread on straight track
    int32_t chroute = 0;        // switch-over mark code
    int32_t sleeperType = 0;
    // Bridge and tunnel at correctedCoord: value (-1 before the first
    // lookup) and, when the value is 1, the length in whole metres.
    int32_t bridge = -1;
    int32_t bridgeLength = 0;
    int32_t tunnel = -1;
    int32_t tunnelLength = 0;
    // Set by the position analyser: direction of rawAbsCoord and of absCoord
    // from the previous frame (+1 or -1), and the sign of speed (+1, -1, 0).
    int32_t frameDirection = 0;
    int32_t kmDirection = 0;
    int32_t moveDirection = 0;

    VRtFloatChannel accelHorizontalExtra{0, 0};
    VRtFloatChannel accelVerticalExtra{0, 0};
    VRtFloatChannel accelHorizontal{0, 0};
    VRtFloatChannel accelVertical{0, 0};
    VRtFloatChannel midCurv{0, 0};
    VRtFloatChannel midRichLeft{0, 0};
    VRtFloatChannel midRichRight{0, 0};
    VRtFloatChannel midLevel{0, 0};
    VRtFloatChannel midWidth{0, 0};
    VRtFloatChannel midWidthFront{0, 0};
    VRtFloatChannel midWidthBack{0, 0};
    VRtFloatChannel midPprWidth{0, 0};
    VRtFloatChannel profile{0, 0};
    VRtFloatChannel midProfile{0, 0};
    VRtFloatChannel anpCurv{0, 0};
    VRtFloatChannel anpLevel{0, 0};
    VRtFloatChannel anpRichLeft{0, 0};
    VRtFloatChannel anpRichRight{0, 0};
    VRtFloatChannel anpCurvHs{0, 0};
    VRtFloatChannel anpLevelHs{0, 0};
    VRtFloatChannel anpRichLeftHs{0, 0};
    VRtFloatChannel anpRichRightHs{0, 0};
    VRtFloatChannel midWearLeft{0, 0};
    VRtFloatChannel midWearRight{0, 0};
    VRtFloatChannel midPprWearLeft{0, 0};
    VRtFloatChannel midPprWearRight{0, 0};
    bool meansDone = false;
    VRtFloatChannel levelWeight{0, 0};      // side 0
    VRtFloatChannel levelWeightLeft{0, 0};  // side -1
    VRtFloatChannel levelWeightRight{0, 0}; // side +1
    bool levelWeightDone = false;
    bool levelWeightLeftDone = false;
    bool levelWeightRightDone = false;

    // The received part as a processed record starts it.
    VRtParameter();
    // Takes over every header field, scalar and channel of the received
    // record (keeping this record's codes), except the rail-gap unit's four
    // channels, which keep their initial state.
    explicit VRtParameter(const VRtImportedParameter& received);
    VRtParameter(const VRtParameter&) = default;
    VRtParameter& operator=(const VRtParameter&) = default;

    // The received part at its initial state for a processed record: gauges
    // 1520, gaps and rail lengths -1, rail lengths untyped.
    void InitFrame();

    // Stores the mark when the kind is one that coordinate correction takes
    // (IsMarkerTypeEnabled) and no mark of that kind is there yet.
    void AddMark(int32_t kind, int32_t value);
    bool HasMarks() const { return !marks.empty(); }
};
