// The list steps 3 to 17 and 19 to 26 of the a-priori load: track objects
// of a way.
//
// Each step writes its statement into the context, runs it through
// VAprinfoLoadContext::Query (a failure is a message and no rows), turns the
// rows into records, drops what lies outside the loaded section and, where
// the list is one of ranges, completes it over [absCoordBase, absCoordEnd]
// with its builder. Point lists (joints, profile marks, crossings, switches)
// keep the order of the rows.
#pragma once

#include "calclib/trackdb/load.h"

// Steps 3 and 4: gauge and level norms of straight track; step 5: the check
// sections of the eleven measured quantities (aprinfo_load_objects_norms.cpp).
void LoadWidthNormStep(VAprinfoLoadContext& context);
void LoadLevelNormStep(VAprinfoLoadContext& context);
void LoadCheckSectionStep(VAprinfoLoadContext& context);

// Step 6: stations and the stages between them; step 7: speeds by order
// (aprinfo_load_objects_stations.cpp).
void LoadStationStep(VAprinfoLoadContext& context);
void LoadSpeedStep(VAprinfoLoadContext& context);

// Steps 8 and 9: bridges and tunnels with their protection zones; 10 to 12:
// insulated joints, profile marks, level crossings
// (aprinfo_load_objects_structures.cpp).
void LoadBridgeStep(VAprinfoLoadContext& context);
void LoadTunnelStep(VAprinfoLoadContext& context);
void LoadInsulatedJointStep(VAprinfoLoadContext& context);
void LoadProfileMarkStep(VAprinfoLoadContext& context);
void LoadCrossingStep(VAprinfoLoadContext& context);

// Step 13: switches; step 14: long rails of both threads
// (aprinfo_load_objects_switches.cpp).
void LoadSwitchStep(VAprinfoLoadContext& context);
void LoadLongRailStep(VAprinfoLoadContext& context);

// Steps 15 to 17: sleeper classes, the straight side, the bolt-hole norm
// (aprinfo_load_objects_crossties.cpp).
void LoadCrosstieStep(VAprinfoLoadContext& context);
void LoadStraightSideStep(VAprinfoLoadContext& context);
void LoadBoltHoleStep(VAprinfoLoadContext& context);

// Step 19: repairs, from get_repair_sections when fromSections, else from
// repair_project keeping only projects that no later-starting project of the
// way overlaps; LoadRepairStep chooses by LOAD_OLD_REPAIRS. Steps 20 to 24:
// rail types, rail fastenings, joint sections, traffic, way class; steps 25
// and 26: line classes with their names, GNSS labels
// (aprinfo_load_objects_rails.cpp).
void LoadRepairs(VAprinfoLoadContext& context, bool fromSections);
void LoadRepairStep(VAprinfoLoadContext& context);
void LoadRailTypeStep(VAprinfoLoadContext& context);
void LoadRailFasteningStep(VAprinfoLoadContext& context);
void LoadJointSectionStep(VAprinfoLoadContext& context);
void LoadTrafficStep(VAprinfoLoadContext& context);
void LoadWayClassStep(VAprinfoLoadContext& context);
void LoadLineClassStep(VAprinfoLoadContext& context);
void LoadGnssStep(VAprinfoLoadContext& context);
