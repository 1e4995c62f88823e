// VDataSet: everything known in memory about one recorded ride: the open
// measurement file, the copy of its header information, the ride's a-priori
// information and one typed member for every data type a ride can hold
// (per-frame parameters, index lists, marks, curves, sideways, gaps,
// pictures, zero lines, plan elements, overstep collections).
//
// Every member exists from construction on and starts empty and not loaded;
// only the entries of the generic float map (made by the constructor) and of
// the three per-category maps (made by the load) live apart, each under
// shared ownership. The accessors never load: the caller loads first. A code
// an accessor does not serve raises VSimpleException in one of two forms:
//   (a) "Параметр <key> не может быть возвращен как <class word>", no
//       details, no location;
//   (b) "Некорректный код параметра" with the details "(<code>)" and the
//       location of the check.
//
// A data set has no lock: one thread at a time uses it. Destruction closes
// an open file without writing anything.
#pragma once

#include "baselib/file_name.h"
#include "baselib/points.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/coord_correction.h"
#include "calclib/dataset/corrupt_set.h"
#include "calclib/calc/complex_joints.h"
#include "calclib/calc/course.h"
#include "calclib/calc/curves.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/options/detect_options.h"
#include "calclib/dataset/history.h"
#include "calclib/dataset/index_list.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/options/multi_data.h"
#include "calclib/oversteps/ballast_lists.h"
#include "calclib/oversteps/gauge_spread.h"
#include "calclib/oversteps/impulse_lists.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/oversteps/rail_movement.h"
#include "calclib/oversteps/rail_profile_lists.h"
#include "calclib/oversteps/ride_comfort_lists.h"
#include "calclib/oversteps/track_object_lists.h"
#include "calclib/dataset/picture_list.h"
#include "calclib/calc/plan.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/calc/rail_cant_areas.h"
#include "calclib/calc/wear.h"
#include "calclib/dataset/ride_statistics.h"
#include "calclib/dataset/series_data.h"
#include "calclib/situation/situation.h"
#include "calclib/calc/zero_line.h"
#include "o5flib/header_addon.h"
#include "o5flib/main_file.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class VProgressInterface;

// Size of the data set's copy of the information part of the file header.
constexpr size_t DATA_SET_HEADER_SIZE = 1020;
// Where the way-coordinate range record starts inside that copy.
constexpr size_t DATA_SET_HEADER_WAY_RANGE = 929 - 68;

// The measured float channels that need no computation, in the order the
// save writes them; each has an entry of VDataSet::parameters.
extern const std::vector<int32_t> GenericFloatTypes;

class VDataSet
{
public:
    VDataSet();
    ~VDataSet();
    VDataSet(const VDataSet&) = delete;
    VDataSet& operator=(const VDataSet&) = delete;

    // --- Typed access by data type (never loads)
    VParameter& GetParameter(int32_t code, uint16_t category = 0);
    VTemplateParameter<double>& GetDoubleParameter(int32_t code);
    VTemplateParameter<uint32_t>& GetUlongParameter(int32_t code);
    VZazorList& GetZazorList(int32_t code);
    VPictureList& GetPictureList(int32_t code);
    VZeroLine& GetZeroLine(int32_t code);
    VCurveList& GetCurveList(int32_t code);
    VPlanElemList& GetPlanElemList(int32_t code);
    VPlanElemList& GetPlanElemListWhole(int32_t code);
    VIdealPlan& GetIdealPlan(int32_t code);
    VIdealPlan& GetIdealPlanWhole(int32_t code);
    VPlanOffset& GetPlanOffset(int32_t code);

    // --- Queries
    bool IsLoaded(int32_t code) const { return loadedTypes.contains(code); }
    bool IsChanged(int32_t code) const { return changedTypes.contains(code); }
    // The file is open and holds a block of the code's registered type.
    bool HasBlock(int32_t code);
    VPoint GetFramePoint(int32_t code, uint64_t i);
    int GetSpeedSign() const { return speedSign; }
    void SetSpeedSign(int sign) { speedSign = sign; }
    std::wstring GetVps() const;
    std::wstring GetVpsForsat() const;
    // The file's vendor, else the program's detection option VPS_VENDOR.
    std::wstring GetVpsVendor() const;
    int32_t GetWidthType() const;
    int32_t GetAvailableWidthType();
    VZazorList& GetZazorListLeft();
    VZazorList& GetZazorListRight();
    int32_t GetPictureType() const;
    static std::wstring MakeNotLoadedMessage(int32_t code, const std::wstring& status);

    // --- Changes
    void AddHistory(const std::wstring& text) { AddHistory(0, text); }
    void AddHistory(int32_t code, const std::wstring& text);
    // Marks the type as produced in memory and changed.
    void MarkChanged(int32_t code);

    // --- Sideway and mark checks (frame indices)
    bool IsFreeForSideway(uint64_t b, uint64_t c, int32_t curveListCode, int32_t kind);
    // Raises std::runtime_error, sideways unchanged, when the range is taken.
    void AddSideway(double begin, double end, int32_t kind);
    bool IsFreeForLevelMark(uint64_t i, int32_t curveListCode);
    bool IsFreeForPlanMark(uint64_t i, int32_t curveListCode);
    bool IsFreeOfLineMarks(uint64_t i, const VCurve& curve) const;
    void MarkIncompleteCurves(uint64_t first, uint64_t last);

    // --- Header copy and file creation (data_set_header.cpp). The setters
    // change only the copy; the file gets it at the next save. Texts are
    // stored as UTF-8, cut at a character boundary to the field's width less
    // one byte and NUL-terminated.
    void SetMoveDirection(int8_t direction);
    void SetRideDate(const VDateTime& time);
    void SetVps(const std::wstring& text);
    void SetSource(const std::wstring& text);
    // False, with nothing changed, when the direction code or the way name
    // is empty; empty direction name and stretch leave their fields alone.
    bool SetWayInfo(const std::wstring& dirCode, const std::wstring& wayName,
                    const std::wstring& dirName, const std::wstring& stretch);
    void SetRoadCode(const std::wstring& text);
    void SetDirType(int8_t value);
    void SetTrailType(int8_t value);
    void SetWayCoordRange(const VWaySection& range);
    void SetCarInfo(const std::wstring& vps, const std::wstring& vpsNumber,
                    const std::wstring& vpsForsat, const std::wstring& vpsVendor,
                    const std::wstring& vpsModel, const std::wstring& chief,
                    const std::wstring& accompanied);
    void SetProgVersion();
    void SetIds(const std::wstring& machineId, const std::wstring& sessionId,
                const std::wstring& rideId);
    void SetDfxPath(const std::wstring& path);
    // Finds the start position of the ride in the GNSS or gyroscope
    // coordinates and writes it into the header; false, header unchanged,
    // when latitude or longitude is missing. text says which.
    bool CheckStartGeoPosition(std::wstring& text);
    int GetMoveDirection() const;
    // Radians; the double field unless it is 0, else the float field.
    double GetStartLongitude() const;
    VDateTime GetRideDate() const;
    // The mode the open file was opened in: 1 read-only, 2 read and write,
    // 3 created; 0 without a file.
    int GetOpenMode() const { return file.IsOpen() ? file.GetMode() : 0; }
    // Creates the file (mode 3) and stamps the creation time in the copy;
    // fileName is left alone. Errors of the container pass through.
    bool CreateFile(const VFileName& name);

    // --- Load (data_set_load.cpp)
    // Opens the file and reads its header, speed sign, file information and
    // stored a-priori information; true at once when a file is open.
    bool OpenFile(const VFileName& name, int mode);
    // Brings the type into memory, reading or computing it (dependencies
    // first); false with the reason in message.
    bool Load(int32_t type, uint16_t category = 0);
    uint64_t GetFrameCount();
    // Way coordinates of the first and last frames; the zero range when the
    // coordinate is missing or implausible.
    VWaySection GetWayCoordRange();

    // --- Save (data_set_save.cpp)
    // Writes every changed type into the file (a new file at the path when
    // none is open) and reopens it read-only; false, with the types left in
    // message, when a type could not be written. An error raised on the way
    // reaches the caller after the file was reopened read-only.
    bool Save(const std::wstring& path);
    void ClearChanged(int32_t type);
    // When set, a save calls it with each row's type just before that row
    // is written (it may make the row and mark it changed), and a per-frame
    // row, once written, leaves memory (a later load reads it from the
    // file): a ride's rows are then written one at a time instead of all
    // being held at once.
    std::function<void(int32_t type)> provideRow;

    // --- Curve marking (data_set_curves.cpp). listType and code: 22 the
    // curve marks, 23 the model curves. rebuild: what is computed from the
    // list for display (the plan, the model's ANP, the level deviation) is
    // computed again; a data set that only goes on to save the list spares
    // those whole-ride rows.
    void MarkCurvesByZeroLines(const std::shared_ptr<VProgressInterface>& progress,
                               int32_t listType, bool rebuild = true);
    // First and last frame of the ride that lie outside a curve.
    std::pair<uint64_t, uint64_t> GetCurveSearchRange();
    void RebuildPlan(bool model);
    bool CalcLevelDeviation(bool model);
    void ReloadModelAnp();
    // Replaces the list by a copy of the other one.
    void CopyCurves(int32_t code, bool rebuild = true);

    // --- Unload (data_set_unload.cpp)
    // Returns the type (266: every unloadable type) to the not-loaded state;
    // the codes unloaded.
    std::set<int32_t> Unload(int32_t type);
    // Drops the category's entry of ANP_REAL, ANP_MODEL_PSP or PSI_REAL.
    std::set<int32_t> UnloadCategory(int32_t type, uint16_t category);

    // --- Members, in construction order
    VMainFile file;
    VFileName fileName;
    std::array<uint8_t, DATA_SET_HEADER_SIZE> header{};
    int32_t speedSign = 0;
    VHeaderAddon fileInfo;
    VAbsCoordData absCoord;
    VCorruptSet corruption;
    VTemplateParameter<uint32_t> corruptBlock;
    VTemplateParameter<uint32_t> handCorruptBlock;
    VTemplateParameter<uint32_t> corruptExtBlock;
    VTemplateParameter<uint32_t> handCorruptExtBlock;
    VSpeedData speed;
    VAprinfo aprinfo;
    VAprinfo storedAprinfo;
    VSituation situation;
    VTextData comment;
    VOverstepList ovrs3;
    VOpMarkList opMarks;
    VMagZazorList magZazor;
    VZazorList zazorLeft, zazorRight;
    VZazorList pprZazorLeft, pprZazorRight;
    VZazorList magZazorLeft, magZazorRight;
    VZazorList zvZazorLeft, zvZazorRight;
    VZazorList railLenLeft, railLenRight;
    VRailList railsLeft{-1}, railsRight{1};
    VJointAssessment complexJoints;
    VJointDefects jointDefects;
    VUgonList ugonLeft, ugonRight;
    VSpalaMarkerList rfid;
    VUgonList beaconsLeft, beaconsRight, sleepers;
    VSleeperList sleeperList;
    VRailMovementList railMovement;
    std::map<int32_t, std::shared_ptr<VParameter>> parameters;
    VParameter midLevel, midCurv, midWidth, midRichLeft, midRichRight;
    VCourse course;
    VCourseRich courseLeft{-1}, courseRight{1};
    VIdealCourse idealCourse{true};
    VCurvFromKurs curvFromKurs;
    VParameter midCurvFromKurs, awmaCurv, awmaLevel, awmaCurvLow, awmaLevelLow;
    VTemplateParameter<double> gpsTime, gpsLatitude, gpsLongitude, gpsAltitude;
    VTemplateParameter<uint16_t> gpsStatus;
    VDPPData dpp;
    VDPPData zvSystemCoord;
    VCurveList curveMarks;
    VCurveList modelCurves;
    VLineList lines;
    VLineMarkList lineMarks;
    VProfileMarkList profMarks;
    VSidewayList sideways;
    VControlAreaList controlArea;
    VHistory history;
    VTextData optionsText;
    VDetectOptions options;
    VProfile profile;
    VDiffProfile diffProfile;
    VAproxProfile aproxProfile;
    VJaggyProfile jaggyProfile;
    VSlopeList profileSlopeElement{104}, profileSlopeKm{105}, profileSlopePk{106},
        profileSlopeHpk{107}, profileSlopeFiction{108};
    VWidth activeWidth;
    VWear uniWear{VWearRole::Loaded, false}, uniWearUnloaded{VWearRole::Unloaded, false},
        sumWear{VWearRole::Loaded, true};
    VWidthCorrectionWear widthCorrectionWear;
    VReducedWear reducedWearLeft{-1}, reducedWearRight{1};
    VStatistics statistics;
    VPlan plan;
    VIdealPlanReal idealPlan;
    VIdealPlanModel modelIdealPlan;
    VPlanElemList planElemList, modelPlanElemList;
    VIdealPlanReal idealPlanWhole;
    VIdealPlanModel modelIdealPlanWhole;
    VPlanElemList planElemListWhole, modelPlanElemListWhole;
    VPlanOffsetReal planOffset;
    VPlanOffsetModel modelPlanOffset;
    VJaggyPlan jaggyPlan;
    VZLine levelZLine;
    VClimbingSpeed climbingSpeed;
    std::map<uint16_t, std::shared_ptr<VAnpReal>> anpReal;
    std::map<uint16_t, std::shared_ptr<VAnpModel>> anpModelPsp;
    std::map<uint16_t, std::shared_ptr<VPsiReal>> psiReal;
    VAccelerationHorizontal jaggyAccelerationHorizontal;
    VAccelerationVertical jaggyAccelerationVertical;
    VDiffLevel diffLevel{false}, diffLevelModel{true};
    VDiffWidth diffWidth;
    VNshabSDMI nshabSdmi;
    VZshpSDMI zshpSdmi;
    VKrivSDMI krivRSdmi{1}, krivLSdmi{-1};
    VKrivFSDMI krivRFSdmi{1}, krivLFSdmi{-1};
    VBallastDepthPercent ballastDepthPercent;
    VCurveSections curveSections;
    VLevelWeight levelWeight;
    VWeightedLevel weightedLevel;
    VOverstepList jaggyProfileOversteps, jaggyPlanOversteps;
    VOverstepList accelerationHorizontalOversteps, accelerationVerticalOversteps;
    VDiffWidthOverstepList diffWidthOversteps;
    VCantingOverstepList cantingLeftOversteps{-1}, cantingRightOversteps{1};
    VEquivalentConicityOverstepList equivalentConicityOversteps;
    VImpulseOverstepList impulseLeftOversteps02{-1, 2}, impulseRightOversteps02{1, 2};
    VImpulseOverstepList impulseLeftOversteps07{-1, 7}, impulseRightOversteps07{1, 7};
    VImpulseOverstepList impulseLeftOversteps10{-1, 10}, impulseRightOversteps10{1, 10};
    VImpulseOverstepList impulseLeftOversteps15{-1, 15}, impulseRightOversteps15{1, 15};
    VRailJaggyKmList railJaggyKmList;
    VExtWearOverstepList extWearLeftOversteps{-1}, extWearRightOversteps{1};
    VBallastArmOverstepList ballastArmLeftOversteps{-1}, ballastArmRightOversteps{1};
    VBallastDepthOverstepList ballastDepthOversteps;
    VOverstepList controlSectionOversteps;
    VPrNgrAreas prNgrAreas;
    VWayMarkerList wayMarkers;
    VPictureList pictures, zvPictures, pprGraph, trackMeasure;
    VTimestampData timestamp;
    VTilt tilt;
    VSummaryAcceleration uskSummary;
    VSummaryAccelerationOverstepList summaryAccelerationOversteps;
    VIntegralAcceleration uskIntegral;
    VComfortIndicatorDiscrete comfortIndicatorDiscrete;
    VComfortOverstepList comfortIndicatorDiscreteOversteps;
    VRailSwitchList railSwitches;
    VTemplateParameter<uint32_t> pprFileCode, pprKadrCode;
    VDPPData pprDpp;
    VTemplateParameter<uint32_t> lsfNameLeft, lsfIndexLeft, lsfNameRight, lsfIndexRight;
    VParameter uskBuksSumLeft, uskBuksSumRight;
    VZeroLine zerolinePlan, zerolineRichLeft, zerolineRichRight, zerolineLevel;
    VMultiData repairEstimation;
    VTemplateParameter<uint32_t> localTime, rideTime;
    VCoordCorrection coordCorrection;
    VZvRailgapList zvRailgap;
    std::map<int32_t, bool> loadedTypes;
    std::set<int32_t> changedTypes;
    std::wstring message;

private:
    // Load steps (data_set_load.cpp).
    bool LoadRow(int32_t type, uint16_t category);
    bool LoadComputed(int32_t type, uint16_t category, bool& handled);
    bool LoadStatistics();
    bool LoadMovingMean(int32_t type);
    bool LoadBuksSum(int32_t type);
    bool Fail(int32_t type, const std::wstring& reason);
    bool Needs(std::initializer_list<int32_t> types);
    void Uses(std::initializer_list<int32_t> types);
    bool IsFreeForSidewayIn(uint64_t b, uint64_t c, VCurveList& curves, int32_t kind) const;
    // Save steps (data_set_save.cpp).
    bool WriteChanged();
    // Drops the values of a written per-frame row (see provideRow).
    void ReleaseFrameRow(int32_t type);
    void WriteHeader();
    std::wstring UnwrittenMessage() const;
    VFileName NameOfOpenFile() const;
    // Curve-marking steps (data_set_curves.cpp).
    int64_t FrameOfAbscissa(double x, int32_t kind) const;
};

using VDataSetPtr = std::shared_ptr<VDataSet>;

// The gap channel that the program's ZAZOR_SOURCE chooses for a side (-1 the
// left rail, anything else the right); 0 for an unknown source.
int32_t GetZazorType(int side);

// The value of the parameter's last item; std::out_of_range when empty.
double GetLastValue(const VTemplateParameter<double>& parameter);

// The ride's measurement file name without extension:
// [VPS "_"] direction code "_" way name "_" start time in base 36.
std::wstring MakeDataFileName(const VAprinfo& aprinfo, time_t startTime);
// The name as one file name, never a path: texts of the track data and of
// control messages end up in it, so every "/", "\\" and NUL becomes "_".
std::wstring SafeFileName(std::wstring name);
VFileName MakeDataFilePath(const std::wstring& folder, const VAprinfo& aprinfo, time_t startTime);
