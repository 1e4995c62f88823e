// What the option-file watcher does on a change of the configuration
// folder: the calculation, detection and export options read again from
// ".calcoptions", ".detectoptions" and ".exportoptions" of that folder.
// The report options and the live settings are never reloaded.
//
// A ride thread may look the same groups up meanwhile: each group publishes
// a whole new registry per reload, so a reader sees the old or the new
// values of a file, never a mix (calclib/options/options.h).
#pragma once

#include <string>

// The groups must have been loaded (the main frame's start-up); a file that
// cannot be opened leaves its group as it was, a value outside its list
// gets the group's own handling.
void ReloadOptionGroups(const std::wstring& configFolder);
