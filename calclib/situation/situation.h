// VSituation: the a-priori situation of one ride. It holds its own copy of
// the a-priori information of the way being measured and what the live
// processing asks of it at every frame: the kms, divisions and speeds of the
// loaded section behind cached lookups, the switches with the positions at
// which the ride found them, six functions of the coordinate (passport plan
// and level, gauge and wear norms, plan and level zero lines), the
// insulated-joint, chamfered-joint and GNSS labels, the marker lists, and the
// identity and direction of the ride.
//
// One process-wide instance (VSingleton<VSituation>) is the current
// situation of the running ride: the ride control assigns it from a
// situation built of the loaded information at ride start, before the first
// frame, and marks it initialised; readers take it through
// VSingleton<VSituation>::CheckInitialized. A data set keeps a situation of
// its own.
//
// Copies are cheap: what a load derives from the information is held once
// and shared by every copy, and of what the ride changes (the switch and
// joint corrections, the two zero lines) copies share a snapshot made once
// per change, while the situation changes its own in place. A copy thus
// keeps answering as the situation did when it was taken, whatever the
// original goes through, and a reference into the switch list or the joint
// labels stays valid across changes and copies. References into what a load
// derives (GetAprinfo, GetSectionKms) hold until the next load or
// assignment.
//
// Threads: the three lookup caches serialise their searches on locks of
// their own and may be asked from any thread. Everything else is read and
// changed on the thread that owns the situation (the switch and joint
// corrections, the ride state, pkSpeeds, which GetSpeedsAtPk fills on demand)
// and expects the situation not to be reloaded or assigned meanwhile;
// copies of it are taken there too (a copy makes the snapshots of what
// changed since the last one), and another thread may own a copy. A copy
// that was never changed may be copied on any thread.
//
// Operations by concern: situation.cpp (members, loading, the marker log),
// situation_lookups.cpp (lookups by coordinate), situation_switches.cpp
// (switches, joint corrections, the switch table).
#pragma once

#include "baselib/interval.h"
#include "baselib/way_coord.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/aprinfo/record_cache.h"
#include "calclib/situation/switch.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/calc/zero_line.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// A correction made during the ride, drawn on the graph tapes.
struct VCorrectionMark
{
    double coord = 0.0;
    std::wstring text;
};

// A switch query's answer: found, and whether the switch found has no
// corrections (its position is the a-priori one).
struct VSwitchAnswer
{
    bool found = false;
    bool uncorrected = false;
};

// "Км-0005_ПЧ-12_ПЧУ-3_ПД-": the km padded to 4 digits, then, for a division
// with a distance code, the distance and, for a present division, the
// section, master and (when given) brigade codes.
std::wstring MakeAdminSectionPostfix(const VAprinfoKmRecord& km,
                                     const VAprinfoDivisionRecord& division);

// A part of a situation that the ride changes and that its copies share.
// The situation changes its own value in place, so a reference it handed out
// stays valid however many copies are taken meanwhile. A copy reads a
// snapshot of the value as it was when the copy was taken: made once per
// change, shared by every copy taken until the next change, and never
// written. A copy changed in its turn makes a value of its own and keeps the
// snapshot alive, so what it handed out before stays readable too.
//
// Threads: taking a copy of a value changed since the last copy makes the
// snapshot, on the thread that changes the value (the copy reads it). A
// copy that was never changed writes nothing when copied, so copies of it
// may be taken on any threads at once; the snapshots' reference counts are
// atomic.
template <class T> class VSnapshotPart
{
public:
    VSnapshotPart() : own(std::make_shared<T>()), view(own) {}
    VSnapshotPart(const VSnapshotPart& other) : view(other.Snapshot()) {}
    // Copies the value into this one's own, as a change does.
    VSnapshotPart& operator=(const VSnapshotPart& other)
    {
        if (this != &other)
            Set(T(*other.view));
        return *this;
    }

    const T& operator*() const { return *view; }
    const T* operator->() const { return view.get(); }
    void Set(T v)
    {
        if (own)
            *own = std::move(v);
        else
            MakeOwn(std::make_shared<T>(std::move(v)));
        snapshot.reset();
    }
    // The value for a change.
    T& Write()
    {
        if (!own)
            MakeOwn(std::make_shared<T>(*view));
        snapshot.reset();
        return *own;
    }

private:
    void MakeOwn(std::shared_ptr<T> value)
    {
        kept = std::move(view);
        own = std::move(value);
        view = own;
    }
    std::shared_ptr<const T> Snapshot() const
    {
        if (!own)
            return view;
        std::shared_ptr<const T> s = snapshot.lock();
        if (!s)
        {
            // Not make_shared: a snapshot that the last copy drops is freed
            // whole, though the weak pointer outlives it.
            s = std::shared_ptr<const T>(new T(*own));
            snapshot = s;
        }
        return s;
    }

    // Null in a copy not changed since it was taken.
    std::shared_ptr<T> own;
    // What is read: own, or the snapshot a copy was taken with. Never null.
    std::shared_ptr<const T> view;
    // The snapshot a changed copy read before, for what it handed out.
    std::shared_ptr<const T> kept;
    // The snapshot of own since its last change, while copies hold it.
    mutable std::weak_ptr<const T> snapshot;
};

class VSituation
{
public:
    VSituation();
    explicit VSituation(const VAprinfo& aprinfo);
    // A copy starts not initialised; assignment keeps the target's flag.
    // The caches get their own locks and forget their last hits, the picket
    // speeds start empty; the speed override is shared. These three are the
    // ones the compiler makes, defined once in situation.cpp: inline, every
    // unit that copies or destroys a situation would compile them again.
    VSituation(const VSituation&);
    VSituation& operator=(const VSituation&);
    ~VSituation();

    static std::string ClassName() { return "VSituation"; }
    bool IsInitialized() const { return initialised.value; }
    // Once set, stays set for the life of the instance.
    void SetInitialized() { initialised.value = true; }

    // Rebuilds everything derived from the a-priori information; keeps the
    // ride identity and state, the zero-line sections, the corrected joints
    // and the correction marks. Raises the detection options' error when
    // they are not loaded.
    void Load(const VAprinfo& aprinfo);
    // The marker lists, passport first, one line per marker and an empty
    // line after each list, as UTF-8 with a byte-order mark; a path that
    // cannot be written is skipped without a message.
    // False when the file could not be written (errno tells why).
    bool WriteMarkers(const std::wstring& path) const;

    // --- Ride identity and state
    void SetVps(const std::wstring& v) { vps = v; }
    void SetVpsVendor(const std::wstring& v) { vpsVendor = v; }
    void SetVpsModel(const std::wstring& v) { vpsModel = v; }
    const std::wstring& GetVps() const { return vps; }
    const std::wstring& GetVpsVendor() const { return vpsVendor; }
    const std::wstring& GetVpsModel() const { return vpsModel; }
    std::wstring GetDirCode() const { return Info().dirCode; }
    std::wstring GetDirName() const { return Info().dirName; }
    std::wstring GetWayName() const { return Info().wayName; }
    void SetRideKind(int32_t kind) { rideKind = kind; }
    int32_t GetRideKind() const { return rideKind; }
    void SetOutputFolder(const std::wstring& folder) { outputFolder = folder; }
    const std::wstring& GetOutputFolder() const { return outputFolder; }
    void SetDataFileName(const std::wstring& name) { dataFileName = name; }
    const std::wstring& GetDataFileName() const { return dataFileName; }
    void SetCarOrientation(int32_t v) { carOrientation = v; }
    int32_t GetCarOrientation() const { return carOrientation; }
    void SetMoveDirection(int32_t v) { moveDirection = v; }
    int32_t GetMoveDirection() const { return moveDirection; }
    void SetStartClock(double v) { startClock = v; }
    double GetStartClock() const { return startClock; }
    void SetStartTime(uint32_t v) { startTime = v; }
    uint32_t GetStartTime() const { return startTime; }
    const VAprinfo& GetAprinfo() const { return Info(); }
    bool HasHighSpeedTrains() const { return loaded->highSpeedTrains; }

    // --- Cached lookups (any thread)
    size_t GetKmIndex(double x) const;
    int32_t GetKmNum(double x) const;
    size_t GetDivisionIndex(double x) const;
    std::wstring GetDistantionType(double x) const;
    std::wstring GetPchNum(double x) const;
    std::wstring GetPchuNum(double x) const;
    VSpeeds GetSpeeds(double x) const;
    // The km index in the low 32 bits, the division index in the high ones;
    // with speedStatus 4 the km index alone; -1 when one is missing.
    uint64_t GetKmAndDivisionIndex(double x) const;
    std::wstring GetAdminSectionPostfix(double x) const;
    // "Км: 5ПЧ-12/ПЧУ-3/ПД-1", or "Выход за пределы направления" after the
    // km outside every division.
    std::wstring GetAdminSectionString(double x) const;

    // --- Speeds (the override answers every one of them when held)
    VSpeeds GetMaxSpeedsOnRange(double a, double b) const;
    VSpeeds GetMaxSpeedsOnSection() const;
    VSpeeds GetMinSpeedsOnRange(double a, double b) const;
    // Computed once per (km, picket) and kept (ride thread only).
    VSpeeds GetSpeedsAtPk(double x) const;
    int32_t GetSmoothedSpeed(double x, VTrainCategory category) const;
    // Passenger, then freight categories with a speed over [a, b].
    std::vector<VTrainCategory> GetTrainCategoriesOnRange(double a, double b) const;
    bool IsHighSpeedSection(const VInterval& interval) const;
    VSpeeds GetTempSpeedsOnRange(double a, double b) const;
    VSpeeds GetTempSpeeds(double x) const;
    bool CheckSpeedStatus() const;

    // --- Norms, radius, level, ANP base
    double GetPassportPlan(double x) const;
    // The passport level with the straight-track norm ramped within 10 m of
    // its changes.
    double GetPassportLevel(double x) const;
    double GetZeroLinePlan(double x) const;
    double GetZeroLinePlanScaled(double x) const;
    double GetZeroLineLevel(double x) const;
    double GetZeroLineLevelValue(double x) const;
    double GetPassportRadius(double x) const;
    double GetPassportPlanRadius(double x) const;
    double GetZeroLineRadius(double x) const;
    double GetCircularLevel(double x) const;
    double GetPassportCircularLevel(double x) const;
    double GetZeroLineCircularLevel(double x) const;
    double GetWearNorm(double x) const;
    double GetMinNormWidth(double x) const;
    double GetMaxNormWidth(double x) const;
    // The larger of the gauge norm and the straight-track norm smoothed
    // within 5 m of its changes.
    double GetNormWidth(double x) const;
    bool IsNormWidth1520(double x) const;
    int32_t GetSpalaType(double x) const;
    bool IsPrjRestrictedCurve(double x) const;
    double GetAnpBase(double x) const;
    double GetAnpBaseMainSpeed(double x) const;
    std::pair<double, double> GetP50Correction(double x) const;
    int32_t GetRichSide(double x) const;

    // --- Curve shape of the six functions
    int32_t GetPassportCurveSide(double x) const;
    bool HasPassportCurveOnSide(const VInterval& interval, int32_t side) const;
    int32_t GetElementKind(double x) const;
    double GetPassportLevelElementLength(double x) const;
    int32_t GetWidthNormElementKind(double x) const;
    int32_t GetZeroLineCurveSide(double x) const;
    bool IsOnZeroLineCurve(double x) const;
    int32_t GetZeroLinePlanElement(double x) const;
    VInterval GetZeroLinePlanElementRange(double x) const;
    VLine GetZeroLinePlanSegment(double x) const;
    size_t CountZeroLinePlanPoints(const VInterval& interval) const;
    int32_t GetZeroLineLevelSide(double x) const;
    int32_t GetZeroLineLevelElement(double x) const;
    double GetZeroLineLevelElementLength(double x) const;
    VLine GetZeroLineLevelSegment(double x) const;
    size_t CountZeroLineLevelPoints(const VInterval& interval) const;

    // --- Kms, coordinates and labels
    VWayCoord GetRealCoord(double x) const;
    VAprinfoKmRecord GetKm(double km) const;
    VAprinfoKmRecord GetNearestKm(double x) const;
    // Latitude and longitude in radians; the km of the nearest GNSS label
    // when it lies within 100 m, else the empty km record.
    VAprinfoKmRecord GetKmByGnss(double latitude, double longitude) const;
    VPkInfo GetPk(double x) const;
    bool IsInsideDirection(double x) const;
    std::vector<VAprinfoBasicLabel> GetInsulatedJoints(const VInterval& interval) const;
    bool IsNearInsulatedJoint(const VInterval& interval) const;
    bool IsNearChamferedJoint(const VInterval& interval) const;

    // --- Forwarders to the a-priori information
    int32_t GetRailType(double x) const { return Info().GetRailType(x); }
    std::wstring GetRoadCode(double x) const { return Info().GetRoadCode(x); }
    std::wstring GetRoadName(double x) const { return Info().GetRoadName(x); }
    bool GetCheckSectionFlag(int32_t type, double x) const
    {
        return Info().GetCheckSectionFlag(type, x);
    }
    float GetCheckSectionMO(int32_t type, double x) const
    {
        return Info().GetCheckSectionMO(type, x);
    }
    float GetCheckSectionSKO(int32_t type, double x) const
    {
        return Info().GetCheckSectionSKO(type, x);
    }
    std::wstring GetStationInfo(double x) const { return Info().GetStationInfo(x, 1, false); }
    int32_t GetHoleValue(double x) const { return Info().GetHole(x); }
    int32_t GetWayClass(double x) const { return Info().GetWayClass(x); }
    int32_t GetTempSpeedReason(double x) const { return Info().GetTempSpeedReasonId(x); }
    // 9 -> 1, 10 -> 2, 11 -> 3, 12 -> 4, else 0.
    int32_t GetTempSpeedReasonClass(double x) const;
    bool GetSubgradeFlag(double x) const { return Info().IsSubgrade(x); }
    bool IsOnLongBridgeOrTunnel(double x) const;
    bool IsOnWob(double x, int32_t side) const;
    std::wstring GetAprinfoVersionText() const;
    VDateTime GetRideDate() const { return Info().dateRide; }

    // --- Range queries: copies of the records overlapping [a, b]
    VAprinfoParameter<VAprinfoDivisionRecord> GetDivisions(double a, double b) const;
    VAprinfoParameter<VAprinfoPlanCurve> GetPassportCurves(double a, double b) const;
    VAprinfoParameter<VAprinfoObjectDescrRecord> GetSubgrades(double a, double b) const;
    VAprinfoParameter<VAprinfoPntRecord> GetStations(double a, double b) const;
    VAprinfoParameter<VAprinfoRailRecord> GetRailTypes(double a, double b) const;
    VAprinfoParameter<VAprinfoRepairRecord> GetRepairs(double a, double b) const;
    VAprinfoParameter<VAprinfoSpeedRecord> GetSpeedRecords(double a, double b) const;
    VAprinfoParameter<VAprinfoTestrunRecord> GetTestruns(double a, double b) const;
    VAprinfoParameter<VAprinfoTempSpeedRecord> GetTempSpeedRecords(double a, double b) const;
    VAprinfoParameter<VAprinfoWobRecord> GetWobs(double a, double b, int32_t side) const;

    // --- Switches and joints (ride thread; situation_switches.cpp)

    // Attaches a found switch point to the nearest switch within
    // MAX_SWITCH_CORRECTION_DISTANCE (raises the options' error when that
    // is no number); logs either way at debug level.
    void CorrectSwitch(const VSwitchCorrection& correction);
    VSwitchAnswer FindSwitch(const VInterval& interval, int32_t side, bool intersect) const;
    VSwitchAnswer FindSwitchInRange(const VInterval& interval) const;
    VSwitchAnswer FindSwitchAt(double x) const;
    VSwitchAnswer FindSwitch1to22(const VInterval& interval) const;
    VSwitchAnswer GetSwitchSideCorrection(const VInterval& interval, int32_t side,
                                          bool intersect) const;
    bool IsSwitchOnSide(const VInterval& interval, int32_t side) const;
    bool IsSwitchFrontInRange(const VInterval& interval) const;
    bool IsSwitchRearInRange(const VInterval& interval, int32_t side) const;
    bool IsOnSwitchPoints(const VInterval& interval) const;
    bool IsOutsideFrogZone(double x) const;
    bool IsOutsideFrogZone(const VInterval& interval) const;
    std::vector<VSituationSwitch> GetSwitches(const VInterval& interval) const;
    std::pair<bool, size_t> IsNearSwitchPointMark(double x) const;
    // The table of the corrected switches; a path that cannot be written is
    // skipped without a message.
    void WriteSwitches(const std::wstring& path) const;
    // Moves an insulated-joint label found 1 to 6 m off to x, once per
    // label, and marks the correction.
    void CorrectInsulatedJoint(double x, int32_t side);
    size_t GetPointCount() const { return joints->marks.size(); }
    // std::out_of_range for an index not below the count.
    std::pair<double, std::wstring> GetPoint(size_t index) const;
    std::pair<bool, size_t> FindZeroLineSection(double x) const;
    bool IsOutsideZeroLineSections(double x) const;
    // Refit the level (plan) zero line over the frames of one detected curve
    // (in ride order, either direction) for side s; mainRepository lets the
    // passport lines compete. Nothing changes when no frame has the side (any
    // side) mark, and the level line also not when the level stays below
    // MIN_LEVEL on all but 99 frames and the passport has no level of the
    // side there. The detection options must be loaded.
    void BuildLevelZeroLine(const std::deque<VRtParameterPtr>& frames, int32_t side,
                            bool mainRepository);
    void BuildPlanZeroLine(const std::deque<VRtParameterPtr>& frames, int32_t side,
                           bool mainRepository);
    // The level and plan zero lines in the ride's zero-line file form
    // (VZeroLine::Dump).
    void SaveZeroLineLevel(const std::wstring& path) const;
    void SaveZeroLinePlan(const std::wstring& path) const;

    const VSituationSwitchList& GetSwitchList() const { return switches->list; }
    const std::vector<VAprinfoKmRecord>& GetSectionKms() const { return loaded->sectionKms; }
    const std::vector<VAprinfoBasicLabel>& GetInsulatedJointLabels() const
    {
        return joints->labels;
    }
    size_t GetPkSpeedsCount() const { return pkSpeeds.speeds.size(); }

private:
    // Keeps its own value when assigned, so that the current situation
    // stays initialised from the first ride on.
    struct VInitialisedFlag
    {
        bool value = false;
        VInitialisedFlag() = default;
        VInitialisedFlag(const VInitialisedFlag&) {}
        VInitialisedFlag& operator=(const VInitialisedFlag&) { return *this; }
    };

    bool InZeroLineSections(double x) const;
    double StraightLevel(double y, const VZeroLine& f) const;
    double SmoothedLevel(double x, const VZeroLine& f) const;
    double AnpBase(double x, bool mainSpeed) const;
    int32_t SleeperType(double x) const;
    // First switch whose larger end is not below l - 60 m.
    size_t SearchStart(double l) const;
    // One past the last switch that a query reaching up to the larger end of
    // the interval can still meet: every switch from there on lies wholly
    // above it, whatever its corrections, direction and side.
    size_t SearchEnd(const VInterval& interval) const;
    struct VSwitchState;
    // Recomputes the lowest reach of the switch at index upTo (of every
    // switch when upTo is past the last, as after loading) and the floors
    // from there down to the first.
    static void UpdateSwitchFloors(VSwitchState& state, size_t upTo);

    // What a load derives from the a-priori information and nothing changes
    // afterwards: held once and shared by every copy.
    struct VLoaded
    {
        VAprinfo aprinfo;
        bool highSpeedTrains = false;
        std::vector<VAprinfoKmRecord> sectionKms;
        std::vector<VAprinfoChamJointRecord> chamJoints;
        std::vector<VAprinfoGNSSLabel> gnssLabels;
        std::deque<VMarkerList> markerLists;
        VZeroLine passportLevel;
        VZeroLine passportPlan;
        VZeroLine widthNorm;
        VZeroLine wearNorm;
    };
    // The switches with their corrections, and per switch the lowest
    // coordinate any switch query can meet it at, and the least of those
    // from each switch to the list's end (never falls).
    struct VSwitchState
    {
        VSituationSwitchList list;
        std::vector<double> lows;
        std::vector<double> floors;
    };
    // The insulated-joint labels as corrected so far, the coordinates they
    // were moved to and the marks of the corrections.
    struct VJointState
    {
        std::vector<VAprinfoBasicLabel> labels;
        std::unordered_set<double> corrected;
        std::deque<VCorrectionMark> marks;
    };
    // A copy starts empty: the speeds are computed again from the same
    // information on demand.
    struct VPkSpeedCache
    {
        std::map<std::pair<int32_t, int32_t>, VSpeeds> speeds;
        VPkSpeedCache() = default;
        VPkSpeedCache(const VPkSpeedCache&) {}
        VPkSpeedCache& operator=(const VPkSpeedCache&)
        {
            speeds.clear();
            return *this;
        }
    };

    const VAprinfo& Info() const { return loaded->aprinfo; }

    std::wstring vps;
    std::wstring vpsVendor;
    std::wstring vpsModel;
    // Never null.
    std::shared_ptr<const VLoaded> loaded;
    int32_t carOrientation = 0;
    int32_t moveDirection = 0;
    double startClock = 0.0;
    uint32_t startTime = 0;
    int32_t rideKind = -1;
    std::wstring outputFolder;
    std::wstring dataFileName;
    VRecordCache<VAprinfoKmRecord> kmCache;
    VRecordCache<VAprinfoDivisionRecord> divisionCache;
    VRecordCache<VAprinfoSpeedRecord> speedCache;
    std::shared_ptr<VSpeeds> speedOverride;
    std::deque<VInterval> zeroLineSections;
    // What the ride changes, in place; copies read snapshots of it.
    VSnapshotPart<VSwitchState> switches;
    VSnapshotPart<VJointState> joints;
    VSnapshotPart<VZeroLine> zeroLineLevel;
    VSnapshotPart<VZeroLine> zeroLinePlan;
    // Filled on demand by GetSpeedsAtPk on the thread that owns the copy.
    mutable VPkSpeedCache pkSpeeds;
    VInitialisedFlag initialised;
};

// The situation that CheckedSituation answers on this thread while the
// object lives, in place of the process's: a thread that draws a finished
// km from its own copy of the situation reads nothing of the situation the
// ride goes on changing. Scopes nest; one thread only.
class VThreadSituation
{
public:
    explicit VThreadSituation(const VSituation& situation);
    ~VThreadSituation();
    VThreadSituation(const VThreadSituation&) = delete;
    VThreadSituation& operator=(const VThreadSituation&) = delete;

    // The one set on this thread, or null.
    static const VSituation* Get();

private:
    const VSituation* previous;
};

// The situation of this thread's VThreadSituation, else the process's;
// throws when it is not initialised.
const VSituation& CheckedSituation();
