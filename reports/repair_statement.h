// The statement of the design data of a track repair (the repair project):
// where and when the repair takes place, its kind, the way category before
// and after, the design speeds, curves, level norms on straights, profile
// marks and km ratings. The a-priori report embeds it for a ride that
// evaluates a repair. Texts from the track database are escaped.
#pragma once

#include "calclib/aprinfo/repair_project.h"

#include <string>

// The statement; page: a whole page with its head and end, else the block to
// embed.
std::wstring WriteRepairDesignHtml(const VAprinfoRepairProject& project, bool page);
// The dates, bounds and kind lines of the statement.
std::wstring WriteRepairSummaryHtml(const VAprinfoRepairProject& project);
