// A zero line of a ride (plan, level, left and right alignment) as stored in
// the measurement file: point sequences over the absolute coordinate or the
// odometer count. The block form arrives with the zero-line calculations;
// until then LoadFromFile and SaveToFile answer false.
#pragma once

#include "o5flib/status_texts.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class VDataSet;

class VZeroLineModel
{
public:
    using Segment = std::vector<std::pair<double, double>>;

    // More than two points.
    bool HasData() const;
    const std::vector<Segment>& GetSegments() const { return segments; }
    // 0 or 1: absolute coordinate; otherwise odometer count.
    int32_t GetCoordinateKind() const { return coordinateKind; }
    bool IsLoaded() const { return loaded; }
    const std::wstring& GetStatus() const { return status; }
    void Unload();
    // The line made of these (coordinate, value) points, in their order, as
    // one segment over the absolute coordinate; marks the line loaded.
    template <class Points> void SetPoints(const Points& points)
    {
        segments.assign(1, Segment(points.begin(), points.end()));
        coordinateKind = 0;
        loaded = true;
        status = StatusText(STATUS_OK);
    }

    bool LoadFromFile(VDataSet& dataSet, int32_t type);
    bool SaveToFile(VDataSet& dataSet, int32_t type);

private:
    int32_t coordinateKind = 0;
    std::vector<Segment> segments;
    bool loaded = false;
    std::wstring status = StatusText(STATUS_NOT_LOADED);
};
