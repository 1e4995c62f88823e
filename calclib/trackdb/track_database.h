// The track database of our own: an embedded WIN1251 database built from the
// scripts of calclib/trackdb (schema.sql, procedures.sql, fill.sql), which
// isql-fb runs unchanged as well. Tests, benchmarks and the demo run load
// their a-priori information from it.
#pragma once

#include <string>

// The folder of the scripts in the source tree.
std::string GetTrackDbScriptFolder();

struct VTrackDbOptions
{
    // Length of the synthetic way "1" in whole km (20 to
    // VAprinfoKmRecord::MAX_WAY_KMS).
    int wayKm = 30;
    // Runs fill.sql; without it the tables and procedures stay empty.
    bool fill = true;
    // Folder of the three scripts.
    std::string scriptFolder = GetTrackDbScriptFolder();
};

// Creates the database file at path with the embedded engine and the
// station's login of the database layer's settings, then runs the scripts,
// each in a transaction of its own. Throws when the file exists, when the
// database cannot be created or a statement of a script fails.
void CreateTrackDatabase(const std::string& path, const VTrackDbOptions& options = {});
