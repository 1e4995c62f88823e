// The order of the loading steps. Each list loader puts its step here, in
// its place by number.
#include "calclib/trackdb/load.h"
#include "calclib/trackdb/load_admin.h"
#include "calclib/trackdb/load_curves.h"
#include "calclib/trackdb/load_objects.h"

const std::vector<VAprinfoLoadStep>& GetListLoadSteps()
{
    static const std::vector<VAprinfoLoadStep> steps = {
        {1, LoadModeStep},
        {2, LoadKmListStep},
        {3, LoadWidthNormStep},       // nwidthStraightList
        {4, LoadLevelNormStep},       // nlevelStraightList
        {5, LoadCheckSectionStep},    // checkSections
        {6, LoadStationStep},         // pntList
        {7, LoadSpeedStep},           // speedList, speedStatus
        {8, LoadBridgeStep},          // bridgeList
        {9, LoadTunnelStep},          // tonnelList
        {10, LoadInsulatedJointStep}, // insJointList
        {11, LoadProfileMarkStep},    // profList
        {12, LoadCrossingStep},       // crossingList
        {13, LoadSwitchStep},         // switchList
        {14, LoadLongRailStep},       // wobLeftList, wobRightList
        {15, LoadCrosstieStep},       // spalaList
        {16, LoadStraightSideStep},   // threadStraightList
        {17, LoadBoltHoleStep},       // holeList
        {18, LoadPassportCurvesStep}, // crvPassport
        {19, LoadRepairStep},         // repairList
        {20, LoadRailTypeStep},       // railsType
        {21, LoadRailFasteningStep},  // railsBrace
        {22, LoadJointSectionStep},   // chamJointList
        {23, LoadTrafficStep},        // trafficList
        {24, LoadWayClassStep},       // wayClassList
        {25, LoadLineClassStep},      // lineClassList
        {26, LoadGnssStep},           // gnssList
    };
    return steps;
}

const std::vector<VAprinfoLoadStep>& GetAdminLoadSteps()
{
    static const std::vector<VAprinfoLoadStep> steps = {
        {13, LoadDistanceStep},         // pchList
        {14, ChooseDivisionSourceStep}, // ПДБ or ПД
        {15, LoadDivisionStep},         // divisionList
        {16, LoadTempSpeedStep},        // speedTmpList
        {17, LoadRfidStep},             // rfidList
        {18, LoadTestrunStep},          // testrunList
        {19, LoadMarkerStep},           // markers, markers_passport
        {20, LoadSubgradeStep},         // subgradeList
    };
    return steps;
}
