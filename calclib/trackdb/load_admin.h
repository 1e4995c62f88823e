// The administrative steps 13 to 20 of the a-priori load, run by the loader
// entry after the list loading: track distances with their boundary check,
// the choice of the division source and the divisions, temporary speed
// restrictions, RFID labels, test runs, the coordinate markers of measured
// rides and of the passport, subgrade deformations.
//
// Each step follows the load's query pattern (VAprinfoLoadContext::Query);
// range lists are clamped to [absCoordBase, absCoordEnd] by their builders.
// Distances and divisions check both ends against the km list first and
// report wrong metres under a heading in message, with error set.
#pragma once

#include "calclib/trackdb/load.h"

// Step 13: track distances, each with the operator system's version of its
// road (a failure of that lookup only goes to the log).
void LoadDistanceStep(VAprinfoLoadContext& context);
// Step 14: brigade (ПДБ) sections unless tpl_pd_section has rows and
// USE_PDB is not "Да"; step 15: the divisions of the chosen source.
void ChooseDivisionSourceStep(VAprinfoLoadContext& context);
void LoadDivisionStep(VAprinfoLoadContext& context);
// Step 16: temporary speed restrictions; step 17: RFID labels (no section
// test); step 18: test runs as a chain of gaps and runs.
void LoadTempSpeedStep(VAprinfoLoadContext& context);
void LoadRfidStep(VAprinfoLoadContext& context);
void LoadTestrunStep(VAprinfoLoadContext& context);
// Step 19: the newest marker of each identity from the measured rides
// (codes bound), and the passport markers rebuilt from the container.
void LoadMarkerStep(VAprinfoLoadContext& context);
// Step 20: subgrade deformations as a chain of gaps and deformations.
void LoadSubgradeStep(VAprinfoLoadContext& context);
