/*
 * Counts points over all segments together, so several short segments can pass where none would
 * alone, and empties the line on unload.
 */
#include "calclib/calc/zero_line_model.h"

bool VZeroLineModel::HasData() const
{
    size_t points = 0;
    for (const Segment& s : segments)
        points += s.size();
    return points > 2;
}

void VZeroLineModel::Unload()
{
    segments.clear();
    loaded = false;
    status = StatusText(STATUS_NOT_LOADED);
}

bool VZeroLineModel::LoadFromFile(VDataSet&, int32_t)
{
    return false;
}
bool VZeroLineModel::SaveToFile(VDataSet&, int32_t)
{
    return false;
}
