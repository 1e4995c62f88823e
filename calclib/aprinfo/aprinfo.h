// VAprinfo: everything known in advance about one way of one direction for
// one ride: the header of the loaded section, about forty record lists, the
// check-section lists by type, the coordinate markers, the design data of a
// repair and the two curve sets.
//
// The container is a value: every member is owned, so a copy (the live
// situation's, a data set's, a measurement file's) lives on independently of
// the container it was copied from. It is filled by one thread (the loader or
// the reader of a stored container) and read afterwards; it takes no lock.
//
// Members are public and in the order of the container's keyed form. The
// operations are declared by concern; each group has a source file of its own
// (aprinfo.cpp: construction, reset and the few operations that change a
// loaded container; aprinfo_objects.cpp: queries about single kinds of track
// objects; aprinfo_km.cpp: kms, pickets and way coordinates;
// aprinfo_speeds.cpp: speed queries).
#pragma once

#include "baselib/date_time.h"
#include "baselib/way_coord.h"
#include "calclib/aprinfo/curve_set.h"
#include "calclib/aprinfo/curves.h"
#include "calclib/aprinfo/km_record.h"
#include "calclib/aprinfo/labels.h"
#include "calclib/aprinfo/parameter.h"
#include "calclib/aprinfo/repair_project.h"
#include "calclib/aprinfo/section_records.h"
#include "calclib/aprinfo/switch_record.h"
#include "calclib/live/coord_marker.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class VDataBlock;
class VDataSet;
class VFileName;
class VMultiData;
class VIBDatabase;
struct VIBTransaction;

// The tuning value of the length of a regular km (metres).
double GetDefaultKmLengthSetting();

// The check-section type of a measured data type (data-type registry code);
// a data type without check sections raises VSimpleException.
int32_t GetCheckSectionType(int32_t dataType);

class VAprinfo
{
public:
    bool isLoaded = false;
    std::wstring message;
    bool error = false;
    std::wstring mode;
    int32_t dirType = -1;
    // Metres of a regular km.
    int32_t defaultKmLength = 1000;
    // The constructor's argument; copied, read by nothing here.
    int32_t initValue = 1;
    std::wstring dirCode;
    std::wstring dirName;
    std::wstring stName;
    std::wstring stCode;
    std::wstring parkName;
    std::wstring fileName;
    std::wstring wayName;
    std::set<int32_t> checkSectionTypes;
    // Codes of the way in the operator's infrastructure system, by key.
    std::map<std::wstring, std::wstring> forsatWayCode;
    VWaySection section;
    double absCoordBase = 0.0;
    double absCoordEnd = 0.0;
    VDateTime dateComp;
    VDateTime dateRide;
    VDateTime dateMakeinfo;

    VAprinfoParameter<VAprinfoKmRecord> kmList;
    VAprinfoParameter<VAprinfoDistRecord> pchList;
    VAprinfoParameter<VAprinfoDivisionRecord> divisionList;
    VAprinfoParameter<VAprinfoIndexRecord> wayCatList;
    VAprinfoParameter<VAprinfoLineClassRecord> lineClassList;
    // Stations (isThere) and the stretches between them.
    VAprinfoParameter<VAprinfoPntRecord> pntList;
    VAprinfoParameter<VAprinfoIndexRecord> bridgeList;
    VAprinfoParameter<VAprinfoIndexRecord> tonnelList;
    VAprinfoParameter<VAprinfoSwitchRecord> switchList;
    VAprinfoParameter<VAprinfoSpeedRecord> speedList;
    VAprinfoParameter<VAprinfoSpeedRecord> speedExpList;
    VAprinfoParameter<VAprinfoTempSpeedRecord> speedTmpList;
    VAprinfoParameter<VAprinfoSpeedRecord> speedProjList;
    // 0 when the speeds are a default filling.
    int32_t speedStatus = 0;
    std::wstring speedDescription;
    VAprinfoParameter<VAprinfoIndexRecord> nwidthStraightList;
    VAprinfoParameter<VAprinfoIndexRecord> nlevelStraightList;
    VAprinfoParameter<VAprinfoIndexRecord> threadStraightList;
    VAprinfoParameter<VAprinfoSpalaRecord> spalaList;
    VAprinfoParameter<VAprinfoIndexRecord> holeList;
    VAprinfoParameter<VAprinfoBasicRecord> routeList;
    VAprinfoParameter<VAprinfoWobRecord> wobLeftList;
    VAprinfoParameter<VAprinfoWobRecord> wobRightList;
    VAprinfoParameter<VAprinfoProfLabel> profList;
    VAprinfoParameter<VAprinfoRepairRecord> repairList;
    VAprinfoParameter<VAprinfoCrossing> crossingList;
    VAprinfoParameter<VAprinfoChamJointRecord> chamJointList;
    VAprinfoParameter<VAprinfoTestrunRecord> testrunList;
    // 1 before the point where the ride leaves the way, -1 after it.
    VAprinfoParameter<VAprinfoIndexRecord> chrouteList;
    VAprinfoParameter<VAprinfoRailRecord> railsType;
    VAprinfoParameter<VAprinfoIndexDescrRecord> railsBrace;
    VAprinfoParameter<VAprinfoBasicLabel> insJointList;
    VAprinfoParameter<VAprinfoTrafficRecord> trafficList;
    VAprinfoParameter<VAprinfoRFID> rfidList;
    VAprinfoParameter<VAprinfoObjectDescrRecord> subgradeList;
    VAprinfoParameter<VAprinfoIndexRecord> wayClassList;
    // One list per check-section type.
    std::map<int32_t, VAprinfoParameter<VAprinfoControlAreaRecord>> checkSections;
    VMarkerList markers;
    VMarkerList markers_passport;
    VAprinfoParameter<VAprinfoGNSSLabel> gnssList;
    VAprinfoRepairProject repairProject;
    VAprinfoCurveSet crvFact;
    VAprinfoCurveSet crvPassport;
    // The data type it was read as from a measurement file: APRINFO (1)
    // from block 10, APRINFO_2 (2) from block 229; 0 otherwise.
    int32_t dataType = 0;

    // --- Construction, reset, changes of a loaded container (aprinfo.cpp)

    // Not loaded: empty lists, the types 0..10 with an empty list each, the
    // km length of the tuning value.
    explicit VAprinfo(int32_t initValue = 1);
    // Copies, moves and destruction are those the compiler makes, defined
    // once in aprinfo.cpp: made inline, every unit that copies or destroys a
    // way would compile the code of its several dozen lists again.
    VAprinfo(const VAprinfo&);
    VAprinfo(VAprinfo&&);
    VAprinfo& operator=(const VAprinfo&);
    VAprinfo& operator=(VAprinfo&&) noexcept;
    ~VAprinfo();

    // Back to the not-loaded state. Keeps dirType, defaultKmLength,
    // initValue, stName, stCode, parkName, fileName, the check-section types
    // and entries (their lists emptied), forsatWayCode, dateRide,
    // dateMakeinfo, speedExpList, speedDescription, the markers, the repair
    // project, the curve sets' data sources and every isDefault flag.
    void Clear();

    // The route of the ride leaves the way at x: chrouteList becomes 1 up to
    // x and -1 from x on.
    void SetChroutePoint(double x);
    // Adds the types 0..10 to checkSectionTypes.
    void SetDefaultCheckSectionTypes();
    // An empty list for every type without one.
    void AddCheckSectionLists();

    double GetDefaultKmLength() const { return defaultKmLength; }
    // A pchList record covers x.
    bool IsInsideDirection(double x) const;
    // The kmList index of km number km, or BAD_INDEX. Searches in the
    // direction of the list's numbering, so downward-numbered ways work.
    size_t FindKmIndex(int32_t km) const;

    // --- Queries about single kinds of objects (aprinfo_objects.cpp)

    // The coordinate (base, coord) lies in [absCoordBase, absCoordEnd].
    bool IsLabelInside(const VAprinfoBasicRecord& record) const;
    bool IsLabelInside(const VAprinfoBasicLabel& label) const;

    // Value and length of the bridge at x; 0 when none.
    int32_t GetBridgeValue(double x) const;
    double GetBridgeLength(double x) const;
    // Bridges overlapping [a, b] (or the section): value 1, or 1 and 2 with
    // both set.
    VAprinfoParameter<VAprinfoIndexRecord> GetBridges(double a, double b, bool both) const;
    VAprinfoParameter<VAprinfoIndexRecord> GetBridges(bool both) const;
    // Joints with butt straps (value not 0) overlapping [a, b] or the section.
    VAprinfoParameter<VAprinfoChamJointRecord> GetChamJoints(double a, double b) const;
    VAprinfoParameter<VAprinfoChamJointRecord> GetChamJoints() const;
    // Level crossings in [a, b] or the section.
    VAprinfoParameter<VAprinfoCrossing> GetCrossings(double a, double b) const;
    VAprinfoParameter<VAprinfoCrossing> GetCrossings() const;
    // The route direction value at x; 0 when none.
    int32_t GetChrouteValue(double x) const;
    // Sleeper height: 30 for sleepers of kind 2, else 50.
    double GetSpalaHeight(double x) const;
    // Mean and deviation of the present check section of the type at x; 0
    // when none (also for a type without a list).
    float GetCheckSectionMO(int32_t type, double x) const;
    float GetCheckSectionSKO(int32_t type, double x) const;
    // "A - B": the stations at or beyond both ends of the run from a to b.
    std::wstring GetStationSpan(double a, double b) const;

    // --- Kms, pickets and way coordinates (aprinfo_km.cpp)
    //
    // Where kmList has no record the queries make up regular kms of 1000 m
    // that continue the list's numbering: beyond the section they are
    // anchored at absCoordBase and absCoordEnd (way coordinates), beyond the
    // list at its first base and last end (km numbers). A made-up km's len
    // is 1000 when direction * km >= 0, else -1000.

    // 1 when km numbers grow along the way, -1 when they fall, 0 for an
    // empty kmList.
    int32_t GetKmDirection() const;
    // The kmList record numbered km, or a made-up km. A number inside the
    // list's range that the list lacks gets a 1000 m km following the
    // nearest record numbered before it.
    VAprinfoKmRecord GetKm(int32_t km) const;
    // The len of a km of the list; direction * 1000 outside the list. A
    // number inside the list's range that the list lacks raises
    // VSimpleException.
    float GetKmLength(int32_t km) const;
    // km 0, 0 m for a NaN. A coordinate inside the section that no record
    // covers answers the record before it, clamped to its end.
    VWayCoord GetRealCoord(double x) const;
    VWaySection GetRealCoordRange(const VCoordRange& range) const;
    double GetAbsCoord(const VWayCoord& coord, bool noClamp = false) const;
    // km lies between the first and the last km of the list, both included.
    bool IsKmInside(int32_t km) const;
    bool IsFirstKm(int32_t km) const;
    bool IsLastKm(int32_t km) const;
    // Records with len > 0 overlapping [a, b], cut to it with clip.
    VAprinfoParameter<VAprinfoKmRecord> GetKms(double a, double b, bool clip) const;
    // Records with len > 0 overlapping the section, uncut.
    VAprinfoParameter<VAprinfoKmRecord> GetSectionKms() const;
    std::vector<VPkInfo> GetKmPickets(int32_t km) const;
    // Pickets overlapping [a, b] km by km; with clip the first and the last
    // are cut to the range. Empty for a > b.
    std::vector<VPkInfo> GetKmRecords(double a, double b, bool clip) const;
    // The picket containing x; the default descriptor when none.
    VPkInfo GetPk(double x) const;
    // "1 км 0 м - 4 км 0 м": the way coordinates of the section's ends.
    std::wstring GetSectionDescription() const;

    // --- Speeds (aprinfo_speeds.cpp)
    //
    // Point queries answer the record covering x: an empty set, -1 or 0 when
    // none. Range queries take the records overlapping [a, b] (touching is
    // not overlapping).

    VSpeeds GetSpeeds(double x) const;
    int32_t GetSpeed(VTrainCategory category, double x) const;
    // The speed at x with ramps of at least 0.5 km/h per metre down to lower
    // neighbouring speeds; -1 outside every record.
    int32_t GetSmoothedSpeed(VTrainCategory category, double x) const;
    // Highest / lowest set speed; -1 when none.
    int32_t GetMaxSpeed(VTrainCategory category, double a, double b) const;
    int32_t GetMinSpeed(VTrainCategory category, double a, double b) const;
    VSpeeds GetMaxSpeeds(double a, double b) const;
    VSpeeds GetMinSpeeds(double a, double b) const;
    int32_t GetMaxSpeedOf(const VTrainCategorySet& categories, double a, double b) const;
    int32_t GetMinSpeedOf(const VTrainCategorySet& categories, double a, double b) const;
    VAprinfoParameter<VAprinfoSpeedRecord> GetSpeedRecords(double a, double b, bool clip) const;
    // A record of speedList overlapping [from, to] has a set speed.
    bool HasSpeedsOn(double from, double to) const;
    VAprinfoParameter<VAprinfoSpeedRecord> GetSectionSpeedRecords() const;
    bool HasHighSpeedTrains() const;
    // Records touching the range count here.
    bool HasHighSpeedTrainsOn(double a, double b) const;
    // The parts of range covered by records without a passenger or freight
    // speed, in list order.
    std::vector<VCoordRange> GetSpeedGaps(const VCoordRange& range) const;

    VSpeeds GetTempSpeeds(double x) const;
    int32_t GetTempSpeedReasonId(double x) const;
    int32_t GetMinTempSpeed(VTrainCategory category, double a, double b) const;
    VSpeeds GetMinTempSpeeds(double a, double b) const;
    // Restrictions with a passenger or freight speed.
    VAprinfoParameter<VAprinfoTempSpeedRecord> GetTempSpeedRecords(double a, double b,
                                                                   bool clip) const;

    VSpeeds GetTestrunSpeeds(double x) const;
    int32_t GetTestrunMachine(double x) const;
    // Present test runs overlapping [a, b], uncut.
    VAprinfoParameter<VAprinfoTestrunRecord> GetTestruns(double a, double b) const;

    // --- Texts, point and range queries (aprinfo_points.cpp)
    //
    // A point query answers one field of the record covering x, or its fixed
    // answer when none does (also for a NaN).

    // "Ст. Б [ещё 0.80 км]" or the span's name in the direction of travel
    // (1 forward); the distance to the record's end only with withDistance.
    std::wstring GetStationInfo(double x, int32_t direction, bool withDistance) const;
    // "12001-2 (А - Б)".
    std::wstring GetWayDescription() const;
    std::wstring GetPchNum(double x) const;
    // The texts that are a record's own field answer that field (or a fixed
    // text), valid while the a-priori data stays as it is.
    const std::wstring& GetPchName(double x) const;
    const std::wstring& GetPchCode(double x) const;
    const std::wstring& GetRoadName(double x) const;
    std::wstring GetRoadCode(double x) const;
    // The same texts written over text: the ride asks for them at every
    // frame, and a text that keeps its room needs no new memory.
    void GetStationInfo(double x, int32_t direction, bool withDistance, std::wstring& text) const;
    void GetPchNum(double x, std::wstring& text) const;
    void GetRoadCode(double x, std::wstring& text) const;
    std::wstring GetForsatCode(const std::wstring& key) const;
    // The greatest version text of the distances.
    std::wstring GetForsatVersion() const;
    const std::wstring& GetLineClassDescr(double x) const;
    const std::wstring& GetLineSpecDescr(double x) const;
    const std::wstring& GetWobLeftNum(double x) const;
    const std::wstring& GetWobRightNum(double x) const;

    int32_t GetStationCode(double x) const;
    int32_t GetNormWidthStraight(double x) const;
    int32_t GetNormLevelStraight(double x) const;
    int32_t GetThreadStraight(double x) const;
    // The passport thread, else the thread of straight track, else 1.
    int32_t GetThread(double x) const;
    int32_t GetHole(double x) const;
    int32_t GetSpalaType(double x) const;
    int32_t GetSpalaOriginal(double x) const;
    int32_t GetRailType(double x) const;
    // Rail height in mm by the rail type; 180 for an unknown type.
    double GetRailHeight(double x) const;
    std::pair<double, double> GetP50Correction(double x) const;
    int32_t GetTunnelValue(double x) const;
    double GetTunnelLength(double x) const;
    int32_t GetWayClass(double x) const;
    bool IsOnSwitch(double x) const;
    bool IsWobLeft(double x) const;
    bool IsWobRight(double x) const;
    bool IsSubgrade(double x) const;
    bool GetCheckSectionFlag(int32_t type, double x) const;

    // A joint with x - d <= coord < x + d.
    bool IsNearInsulatedJoint(double x, double d) const;
    // The way coordinate of the first such joint; km 0, 0 m when none.
    VWayCoord GetNearInsulatedJointCoord(double x, double d) const;

    // The passport plan curve at x.
    int64_t GetPassportCurveId(double x) const;
    int32_t GetCurveOrientation(double x) const;
    int32_t GetOppositeCurveOrientation(double x) const;
    // The radius of the circular part or transition at x; 50000 off the
    // curves, and for a curve whose labels and radius parts disagree (then
    // with a warning in the log).
    float GetPassportRadius(double x) const;
    size_t GetPassportRadiusCount(double x) const;
    // The radius part of the circular part containing x; raises
    // VSimpleException "Ошибка Aprinfo" elsewhere.
    VAprinfoPlanRadius GetPassportRadiusPart(double x) const;
    float GetPassportZeroLevel(double x) const;
    int32_t GetPassportLevelType(double x) const;
    int32_t GetPassportPlanType(double x) const;
    bool IsOnPassportLevelCurve(double x) const;

    VAprinfoParameter<VAprinfoDivisionRecord> GetDivisions(double a, double b, bool clip) const;
    VAprinfoParameter<VAprinfoDivisionRecord> GetSectionDivisions() const;
    VAprinfoParameter<VAprinfoObjectDescrRecord> GetSubgrades(double a, double b) const;
    VAprinfoParameter<VAprinfoPntRecord> GetStations(double a, double b) const;
    VAprinfoParameter<VAprinfoRepairRecord> GetRepairs(double a, double b, bool clip) const;
    VAprinfoParameter<VAprinfoIndexDescrRecord> GetRailsBrace(double a, double b, bool clip) const;
    VAprinfoParameter<VAprinfoRailRecord> GetRailTypes(double a, double b, bool clip) const;
    VAprinfoParameter<VAprinfoIndexRecord> GetNormLevelStraights(double a, double b,
                                                                 bool clip) const;
    // Tunnels of value 1 and 2 with both, else of any value but 0.
    VAprinfoParameter<VAprinfoIndexRecord> GetTunnels(double a, double b, bool both) const;
    VAprinfoParameter<VAprinfoIndexRecord> GetSectionTunnels(bool both) const;
    VAprinfoParameter<VAprinfoSwitchRecord> GetSectionSwitches() const;
    VAprinfoParameter<VAprinfoWobRecord> GetWobLeft(double a, double b) const;
    VAprinfoParameter<VAprinfoWobRecord> GetWobRight(double a, double b) const;
    VAprinfoParameter<VAprinfoPlanCurve> GetPassportPlanCurves(double a, double b) const;
    VAprinfoParameter<VAprinfoPlanCurve> GetSectionPassportPlanCurves() const;
    VAprinfoParameter<VAprinfoLevelCurve> GetSectionPassportLevelCurves() const;
    VAprinfoParameter<VAprinfoWidthRecord> GetSectionPassportWidths() const;
    VAprinfoParameter<VAprinfoGNSSLabel> GetGnssLabels(double a, double b) const;
    VAprinfoParameter<VAprinfoGNSSLabel> GetSectionGnssLabels() const;
    VAprinfoParameter<VAprinfoBasicLabel> GetSectionInsulatedJoints() const;
    VAprinfoParameter<VAprinfoProfLabel> GetProfileLabels(double a, double b) const;
    // Line-class records with a line speciality, cut to [a, b].
    VAprinfoParameter<VAprinfoLineClassRecord> GetLineSpecs(double a, double b) const;

    // --- Stored a-priori information of a measurement file

    // Reads the block of the type from the data set's file for the ride
    // date (data_set_member_loaders.cpp); true at once when loaded. A block
    // that cannot be read leaves its status text in message.
    bool LoadFromBlock(VDataSet& dataSet, const VDateTime& rideDate, int32_t blockType);
    // Fills the container from a loaded, unpacked block of type 10 or 229
    // (aprinfo_block.cpp): the keyed form, or the binary forms "APRINFO "
    // of versions 1 and 2. True at once when already loaded. A binary load
    // takes rideDate as dateRide, fills the defaults and sets speedStatus 3.
    // Every form refuses a km list whose numbers turn back.
    bool ReadBlock(VDataBlock& block, const VDateTime& rideDate);
    // Writes the keyed form as block blockType of the data set's file and
    // then removes a block 229 (aprinfo_block.cpp). message becomes empty,
    // or "Не удалось записать блок в файл" with the file as it was.
    bool SaveBlock(VDataSet& dataSet, int32_t blockType);
    // The binary forms from offset 12 on (aprinfo_block_v1.cpp,
    // aprinfo_block_v2.cpp). Every read stays inside the block's data.
    bool ReadBlockV1(const VDataBlock& block, uint64_t offset);
    bool ReadBlockV2(VDataBlock& block, uint64_t offset);

    // --- Keyed form (aprinfo_keys.cpp)

    // Clears data and writes every member of the keyed form into it.
    bool WriteKeys(VMultiData& data) const;
    // Replaces the members of the keyed form from data and marks the
    // container loaded; absent keys read as their kind's empty value. A km
    // list whose numbers turn back is refused: false, container cleared.
    bool ReadKeys(const VMultiData& data);

    // --- The a-priori file of a ride directory (aprinfo_file.cpp)

    // The key count (32 bits) and the unpacked keyed form. Written to a
    // temporary file of the same folder and renamed over path: false, with
    // an existing file intact, when any step fails.
    bool SaveFile(const VFileName& path) const;
    // False, container untouched, for a missing, empty or unreadable file;
    // otherwise the container is cleared and read from the records up to
    // the last whole one.
    bool LoadFile(const VFileName& path);

    // --- Loading from the track database (aprinfo_load.cpp, aprinfo_load.h)

    // The a-priori information of way wayCode of direction dirCode on date,
    // for the way that overlaps section. True when the load completed;
    // isLoaded, error and message tell the rest.
    bool LoadFromDatabase(VIBDatabase& db, const std::wstring& dirCode, const std::wstring& wayCode,
                          const VWaySection& section, const VDateTime& date);
    // The mode, the km list and the record lists of the way, in the
    // transaction of the load; true when it ran to its end.
    bool LoadLists(VIBDatabase& db, VIBTransaction& transaction, int64_t wayId,
                   const std::wstring& dateText, bool instruction436p);
    // base < absCoordEnd and absCoordBase < end.
    bool IsRecordInside(const VAprinfoBasicRecord& record) const;
    // Empty when the metres of coord lie within its km (GetKm, made up for a
    // km outside the list, which is logged at debug level); else the
    // coordinate's text and ": некорректный метр на км"
    // (aprinfo_load_admin.cpp).
    std::wstring CheckWayCoord(const VWayCoord& coord) const;
    // True for no messages; else each goes to the log at error level and to
    // text with a line feed, and the answer is false.
    static bool AppendLoadMessages(const std::vector<std::wstring>& messages, std::wstring& text);
    // Passport curve sets of the way (aprinfo_load_curves*.cpp): the station
    // model's curve tables, the operator system's curve points, the zero
    // lines of the infrastructure directorate. Failures go to message/error.
    VAprinfoCurveSet LoadStationModelCurves(VIBDatabase& db, VIBTransaction& transaction,
                                            int64_t wayId, const std::wstring& dateText);
    VAprinfoCurveSet LoadOperatorCurves(VIBDatabase& db, VIBTransaction& transaction,
                                        int64_t wayId);
    VAprinfoCurveSet LoadZlineCurves(VIBDatabase& db, VIBTransaction& transaction, int64_t wayId,
                                     const std::wstring& dateText);

    // --- Default filling and coverage (aprinfo_defaults.cpp)

    // One default record over the section for every list left empty (the
    // curve sets through their checks); nothing without kms. Lists that hold
    // records are left as they are, so a second call adds nothing.
    void FillDefaults();
    // Where r lacks speeds by order or divisions, for the operator; empty
    // when nothing is missing.
    std::wstring CheckCoverage(const VCoordRange& r) const;
    // Divisions without any code, cut to r, in list order.
    std::vector<VCoordRange> GetMissingDivisions(const VCoordRange& r) const;

private:
    const VAprinfoControlAreaRecord* FindCheckSection(int32_t type, double x) const;
    // The stored forms end with this: km numbers must run one way along the
    // list (repeats allowed), as the number searches assume; otherwise the
    // container is cleared, message names the first turn, the line goes to
    // the log at level 1, and the read fails.
    bool RefuseUnorderedKms();
    // The binary forms, once their km list is read and before any picket
    // joins a km: a km number met twice is refused as RefuseUnorderedKms
    // refuses a turn (the pickets of a number would go to every km of it),
    // and so is a list of more kms than a way holds.
    bool RefuseRepeatedKms();
    // Before that: a km no way can hold (VAprinfoKmRecord::IsPlausible) is
    // left out with its number in the log at level 1; the rest are kept.
    void RefuseImplausibleKms();
};

// The refusal of a km list of more kms than a way holds
// (VAprinfoKmRecord::MAX_WAY_KMS).
std::wstring TooManyKmsText(uint64_t kms);

// One byte taken as a character: '0' to '9' give 0 to 9, anything else -1
// (unset), the sign characters included.
int32_t ParseDigitChar(char c);

// "125:307": the km and the metres rounded to a whole number.
std::wstring WayCoordToShortString(const VWayCoord& coord);

// Present curves of a plan-curve list.
size_t CountPresentCurves(const VAprinfoParameter<VAprinfoPlanCurve>& curves);
// Greatest end minus smallest base of the present curves; 0 without any.
double GetCurvesExtent(const VAprinfoParameter<VAprinfoPlanCurve>& curves);
